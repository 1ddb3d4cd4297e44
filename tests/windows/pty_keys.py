#!/usr/bin/env python3
"""Runs a program in a pseudo-terminal, its standard output and error sent to
files, and types each answer once its question is on the screen.

Usage: pty_keys.py ANSWERS OUT ERR PROGRAM ARGS...
ANSWERS: the keys for each question in turn, separated by commas, with
Python escapes (\\x1b[A is the cursor-up key). Prints the exit code.
"""
import os
import pty
import select
import sys
import time

answers = [a.encode().decode("unicode_escape").encode("latin-1")
           for a in sys.argv[1].split(",") if a]
out_path, err_path, argv = sys.argv[2], sys.argv[3], sys.argv[4:]
pid, fd = pty.fork()
if pid == 0:
    out = os.open(out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    err = os.open(err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(out, 1)
    os.dup2(err, 2)
    os.execvp(argv[0], argv)
screen = b""
asked = 0
deadline = time.time() + float(os.environ.get("PTY_KEYS_WAIT", "60"))
while time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        screen += data
    if asked < len(answers) and screen.count(b"[Y/N]") > asked:
        time.sleep(0.3)  # the keyboard is read once the question is out
        for key in answers[asked].split(b"|"):
            os.write(fd, key)
            time.sleep(0.3)
        asked += 1
else:
    os.kill(pid, 9)
_, status = os.waitpid(pid, 0)
print(os.waitstatus_to_exitcode(status))
if os.environ.get("PTY_KEYS_SHOW"): sys.stderr.write(repr(screen) + "\n")
