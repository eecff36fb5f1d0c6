#!/usr/bin/env bash
# Runs one test program (or its test listing) for ctest. On some machines the
# leak checker that runs at exit crashes by itself after every test of the
# program has passed ("Tracer caught signal 11", then "LeakSanitizer has
# encountered a fatal error"): it meets a bogus memory range among the
# engine's threads. Only then is the program run once more without the leak
# check, and that run decides. A leak report, a failed test, a crash of the
# program itself and every other outcome stand as they are.
set -uo pipefail

saida=$(mktemp "${TMPDIR:-/tmp}/dar-run-test-XXXXXX")
trap 'rm -f "$saida"' EXIT

"$@" 2>&1 | tee "$saida"
codigo=${PIPESTATUS[0]}

if [ "$codigo" -ne 0 ] &&
  grep -q "LeakSanitizer has encountered a fatal error" "$saida" &&
  ! grep -q "LeakSanitizer: detected memory leaks" "$saida" &&
  grep -q '^\[  PASSED  \]' "$saida" &&
  ! grep -q '^\[  FAILED  \]' "$saida"; then
  echo "run-test.sh: the leak checker crashed after the tests passed; running them again without it"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$@"
  exit $?
fi
exit "$codigo"
