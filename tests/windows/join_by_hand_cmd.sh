#!/usr/bin/env bash
# The cmd commands that README.md gives for joining a set without splix,
# run as written by cmd under wine on a set that splix.exe cut: each must
# give the original back, byte for byte.
# Usage: join_by_hand_cmd.sh SPLIX_EXE README WORK_FOLDER (WINE, WINEPREFIX
# from the environment).
set -uo pipefail
program=$(realpath -m "$1") readme=$2 work=$(realpath -m "$3")
wine=${WINE:-wine}
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
head -c 250000 /dev/urandom >BIG.ISO
cp BIG.ISO original
"$wine" "$program" /C BIG.ISO 100 /N </dev/null >cut.out 2>&1
[ -f BIG.000 ] && [ -f BIG.003 ] || { cat cut.out; exit 1; }
rm BIG.ISO

# The cmd block: the second fenced block after the heading.
awk '/^## Joining a set without splix/{on=1} on&&/^```/{n++; next} on&&n==3{print} n>=4{exit}' \
  "$readme" >block.txt
plus=$(grep '^copy /b ' block.txt)
loop=$(sed -n '/^type nul/,/^for /p' block.txt)
[ -n "$plus" ] && [ -n "$loop" ] || { echo "README has no cmd join commands"; exit 1; }
failed=0
run() { # label, batch file lines (as typed at the prompt)
  rm -f BIG.ISO
  # In a batch file a loop variable is written %%f.
  printf '%s\r\n' "@echo off" "${2//%f/%%f}" >join.cmd
  "$wine" cmd /c join.cmd </dev/null >join.out 2>&1
  if cmp -s BIG.ISO original; then
    echo "$1: ok"
  else
    echo "$1: did not give the original back"; cat join.cmd join.out; failed=1
  fi
}
run "copy /b with +" "$plus"
run "the loop over the log" "$loop"
exit $failed
