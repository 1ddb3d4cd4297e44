#!/bin/sh
# The commands that README.md and the man page give for joining a set
# without splix, run as written on a set that splix cut: each must give the
# original back, byte for byte. Usage: join_by_hand_test.sh SPLIX SOURCE_DIR
set -eu
splix=$1
src=$2
command -v xxhsum >/dev/null || { echo "xxhsum is missing: skipped"; exit 77; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 250000 /dev/urandom > big.iso
cp big.iso original
"$splix" /C big.iso 100 /N < /dev/null > cut.out
[ -f big.000 ] && [ -f big.003 ] && [ -f big.sum ] || { cat cut.out; exit 1; }

# The Linux block of the README: the lines between the first fence after the
# heading and the next fence; each of its joins is run alone.
awk '/^## Joining a set without splix/{on=1} on&&/^```/{n++; next} on&&n==1{print} n>=2{exit}' \
  "$src/README.md" > readme.sh
# The man page's two joins, as man renders them.
man -l "$src/docs/splix.1" 2>/dev/null | sed -n '/^JOINING WITHOUT SPLIX/,/^EXAMPLE/p' |
  sed 's/^       //' > man.txt

run() { # name, script text
  rm -f big.iso
  printf '%s\n' "$2" > "$1.sh"
  sh "$1.sh" > "$1.out" 2>&1 || { echo "$1 failed:"; cat "$1.sh" "$1.out"; exit 1; }
  cmp big.iso original || { echo "$1 did not give the original back:"; cat "$1.sh"; exit 1; }
  echo "$1: ok"
}
check_and_sum=$(sed -n '/^xxhsum -c/,/^sed /p' readme.sh)
over_log=$(sed -n '/^tr -d/,/^done/p' readme.sh)
[ -n "$check_and_sum" ] && [ -n "$over_log" ] || { echo "README has no join commands"; exit 1; }
run readme-check-file "$check_and_sum"
run readme-log "$over_log"
if command -v man >/dev/null && [ -s man.txt ]; then
  run man-check-file "$(sed -n '/^xxhsum -c/,/^sed /p' man.txt)"
  run man-log "$(sed -n '/^tr -d/,/^done/p' man.txt)"
fi
# A damaged piece is found by the check.
printf 'x' | dd of=big.002 bs=1 seek=10 conv=notrunc 2>/dev/null
if xxhsum -c big.sum > damaged.out 2>&1; then
  echo "xxhsum -c passed a damaged piece"; exit 1
fi
echo "a damaged piece: found"
