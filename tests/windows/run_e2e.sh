#!/usr/bin/env bash
# The end-to-end suites of the Linux test program, run against the Windows
# build under wine through the launcher. Each test named in the differences
# file (NAME  # reason, one a line, `*` as in --gtest_filter) is left out
# with its reason shown; everything else must pass.
# Usage: run_e2e.sh LINUX_SPLIX_TESTS SPLIX_EXE LAUNCHER_EXE DIFFERENCES
# (WINEPREFIX, SPLIX_E2E_WINE from the environment). Exit 77 when there are
# no Linux tests.
set -uo pipefail
tests=$1 program=$2 launcher=$3 differences=$4
if [ ! -x "$tests" ]; then
  echo "no Linux tests at $tests: build the default preset first"
  exit 77
fi
suites=$(grep -ho '^TEST\(_F\|_P\)\?([A-Za-z0-9]*' "$(dirname "$0")"/../*_e2e_test.cc |
  sed 's/.*(//' | sort -u | sed 's/$/.*/' | paste -sd:)
# Parameterized suites carry their instantiation's prefix.
suites="$suites:$(sed 's/\([^:]*\)/*\/\1/g' <<<"$suites")"
left_out=$(sed -n 's/^\([^#[:space:]]\+\)[[:space:]]*#[[:space:]]*\(.*\)/\1/p' "$differences" | paste -sd:)
echo "left out under wine:"
sed -n 's/^\([^#[:space:]]\+\)[[:space:]]*#[[:space:]]*\(.*\)/  \1: \2/p' "$differences"
export SPLIX_E2E_PROGRAM=$program SPLIX_E2E_LAUNCHER=$launcher
exec "$tests" --gtest_brief=1 "--gtest_filter=$suites-$left_out"
