#!/usr/bin/env bash
# End to end: the Windows build under wine against the Linux build, on the
# same input in folders of the same name. Answers are given on the command
# line (no terminal: both builds write the question to the standard output),
# then typed as single keys in a pseudo-terminal (the screen is not compared:
# wine draws its console itself); each step compares the exit code, the
# standard output byte for byte and every file left. Then piece sets cut by
# one build are restored by the other.
# Usage: compare_builds.sh LINUX_SPLIX WINDOWS_SPLIX_EXE WORK_FOLDER
# (WINE, WINEPREFIX from the environment). Exit 77 when there is no Linux build.
set -uo pipefail
linux=$(realpath -m "$1") windows=$(realpath -m "$2") work=$(realpath -m "$3")
wine=${WINE:-wine}
if [ ! -x "$linux" ]; then
  echo "no Linux build at $linux: build the default preset first"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work/lin" "$work/win" "$work/input" || exit 1
failed=0

# Inputs: random bytes, and a CR LF text that the cut ends between lines.
head -c 250000 /dev/urandom >"$work/input/big.zip"
for i in $(seq 1 4000); do printf 'line %05d of the text\r\n' "$i"; done >"$work/input/notes.txt"

keys=$(realpath "$(dirname "$0")/pty_keys.py")
windows_path=$(WINEDEBUG=-all "${WINEPATH:-winepath}" -w "$windows" 2>/dev/null)

# Runs one step in both folders: `step LABEL SETUP ARGS...`, SETUP being shell
# code run in each folder first. With ANSWERS set, the step runs in a
# pseudo-terminal and types them (pty_keys.py); wine gives the program a
# console there only when its own standard handles are that terminal, so
# cmd redirects the program's standard output instead.
# Waits, at most 10 s, until no process works in folder $1: under cmd, wine
# may tell that cmd ended before the program cmd started has (an interrupt's
# handler still removing its partial result).
settle() {
  local dir i p busy
  dir=$(cd "$1" && pwd -P)
  for i in $(seq 100); do
    busy=
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/cwd" 2>/dev/null)" = "$dir" ] && busy=1 && break
    done
    [ -z "$busy" ] && return 0
    sleep 0.1
  done
}

step() {
  local label=$1 setup=$2
  shift 2
  local side
  for side in lin win; do
    (
      cd "$work/$side" || exit 1
      eval "$setup"
      if [ -n "${ANSWERS:-}" ]; then
        if [ $side = lin ]; then
          python3 "$keys" "$ANSWERS" "../$side.out" "../$side.err" "$linux" "$@" >"../$side.rc"
        else
          python3 "$keys" "$ANSWERS" /dev/tty "../$side.err" "$wine" cmd /c \
            "$windows_path $* >..\\$side.out" >"../$side.rc"
        fi
        exit
      fi
      if [ $side = lin ]; then
        setsid "$linux" "$@" </dev/null >"../$side.out" 2>"../$side.err"
      else
        setsid "$wine" "$windows" "$@" </dev/null >"../$side.out" 2>"../$side.err"
      fi
      echo $? >"../$side.rc"
    )
  done
  settle "$work/win"
  local why=()
  [ -s "$work/lin.rc" ] && [ -s "$work/win.rc" ] || why+=("a run did not end")
  # An interrupt ends each build its host's way (130; STATUS_CONTROL_C_EXIT,
  # which cmd does not hand on).
  [ -n "${INTERRUPT:-}" ] || cmp -s "$work/lin.rc" "$work/win.rc" ||
    why+=("exit $(cat "$work/lin.rc") vs $(cat "$work/win.rc")")
  # With SEPARATORS set, the names to type again are written with each host's
  # own separator (sub/big.sum, sub\big.sum): compared with both made `/`.
  if [ -n "${SEPARATORS:-}" ]; then
    tr '\\' / <"$work/lin.out" >"$work/lin.cmp"
    tr '\\' / <"$work/win.out" >"$work/win.cmp"
  else
    cp "$work/lin.out" "$work/lin.cmp" && cp "$work/win.out" "$work/win.cmp"
  fi
  cmp -s "$work/lin.cmp" "$work/win.cmp" || why+=("standard output differs")
  local lin_files win_files
  lin_files=$(cd "$work/lin" && find . -type f | sort | xargs -r sha256sum)
  win_files=$(cd "$work/win" && find . -type f | sort | xargs -r sha256sum)
  [ "$lin_files" = "$win_files" ] || why+=("files differ")
  if [ ${#why[@]} -eq 0 ]; then
    echo "same: $label (exit $(cat "$work/lin.rc"))"
  else
    echo "DIFFERENT: $label: ${why[*]}"
    diff <(od -c "$work/lin.out") <(od -c "$work/win.out") | head -n 20
    diff <(echo "$lin_files") <(echo "$win_files")
    failed=1
  fi
}

both() { cp "$work/input/$1" "$work/lin/$2" && cp "$work/input/$1" "$work/win/$2"; }

both big.zip big.zip
step "cut, original kept" "" /c big.zip 100 /N
step "the pieces there already" "" /c big.zip 100 /N
step "the restore refuses an existing file" "" /r big.zip /Y
step "cut again, original deleted" "rm -f big.0* big.sum" /C big.zip 60 /Y
step "restore, pieces kept" "" /r BIG.ZIP /N
step "restore, pieces deleted" "rm BIG.ZIP" /r big.zip /Y
step "cut in the letter case typed" "rm -f big.zip; cp ../input/big.zip Big.Zip" /c Big.Zip 100 /N
step "a missing fragment stops the restore" "rm Big.Zip Big.002" /r big.zip /Y
step "a text cut between lines" "rm -f *; cp ../input/notes.txt notes.txt" /c notes.txt 20 /Y
step "the text restored" "" /r NOTES.TXT /Y
SEPARATORS=1 step "a file in a sub folder" "rm -f *; mkdir -p sub; cp ../input/big.zip sub/big.zip" /c 'sub\big.zip' 100 /N
step "restore from there with /" "rm sub/big.zip" /r sub/big.zip /Y
# A file-size limit (ulimit -f) is not compared: the Linux build refuses at
# the start a piece or a restored file beyond it, while a Windows program
# cannot see a limit of the process (wine fails its WriteFile at the limit).
# Names go to Windows as UTF-8 made UTF-16; wine reads its arguments in the
# locale's character set.
u=$(printf 'gr\xc3\xbc\xc3\x9fe')
step "a name beyond ASCII" "rm -rf sub; rm -f *; cp ../input/big.zip $u.zip; export LC_ALL=C.UTF-8" /c "$u.zip" 100 /Y
step "restored under that name" "export LC_ALL=C.UTF-8" /r "$u.ZIP" /Y
step "a device name is no file" "rm -f *" /c NUL 1 /N
step "a file that is not there" "" /r none.zip /Y
step "usage" "" /x
step "help" "" /?
step "version" "" --version

# Single keys at the questions, in a pseudo-terminal: a refused cursor key
# (its beep goes to the standard output), a refused letter, N and Y.
if ! command -v python3 >/dev/null || [ -z "$windows_path" ]; then
  echo "skipped the answers typed at a terminal: no python3 or winepath"
else
  export ANSWERS
  ANSWERS='\x1b[A|n' step "keys: cut, a cursor key refused, N" "rm -f *; cp ../input/big.zip big.zip" /c big.zip 100
  ANSWERS='n' step "keys: restore, pieces kept" "rm big.zip" /r big.zip
  ANSWERS='x|y' step "keys: restore, a letter refused, pieces deleted" "rm big.zip" /r big.zip
  ANSWERS='y' step "keys: cut, original deleted" "" /c big.zip 100
  ANSWERS='y,y' step "keys: a missing fragment left away, pieces deleted" "rm big.002" /r big.zip
  ANSWERS='y' step "keys: cut again" "" /c big.zip 100
  ANSWERS='n' step "keys: a missing fragment refused" "rm big.002" /r big.zip
  ANSWERS='y' step "keys: cut for the interrupt" "cp ../input/big.zip big.zip; rm -f big.0* big.sum" /c big.zip 100
  INTERRUPT=1 ANSWERS='\x03' step "keys: Ctrl-C at a missing fragment removes the partial result" \
    "rm big.002" /r big.zip
  unset ANSWERS
fi

# Piece sets cut by one build restore with the other.
for way in "lin win" "win lin"; do
  set -- $way
  rm -rf "$work/lin" "$work/win" && mkdir -p "$work/lin" "$work/win"
  cp "$work/input/big.zip" "$work/$1/big.zip"
  (cd "$work/$1" && if [ "$1" = lin ]; then "$linux" /c big.zip 30 /Y; else "$wine" "$windows" /c big.zip 30 /Y; fi) </dev/null >/dev/null 2>&1
  mv "$work/$1"/big.* "$work/$2/"
  (cd "$work/$2" && if [ "$2" = lin ]; then "$linux" /r big.zip /Y; else "$wine" "$windows" /r big.zip /Y; fi) </dev/null >/dev/null 2>&1
  rc=$?
  if [ $rc -eq 0 ] && cmp -s "$work/input/big.zip" "$work/$2/big.zip" && [ "$(ls "$work/$2")" = big.zip ]; then
    echo "same: cut by $1, restored by $2"
  else
    echo "DIFFERENT: cut by $1, restored by $2 (exit $rc)"
    ls -l "$work/$2"
    failed=1
  fi
done
exit $failed
