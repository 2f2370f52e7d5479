#!/usr/bin/env bash
# Shows that LeakSanitizer, with the sanitizer suite's suppressions, fails a run for a leak made
# by project code: memcheck_canary's "leak" mode must end with LeakSanitizer's report naming the
# canary's own frame, and its "clean" mode (the program's sprite load on a real Mesa context)
# must pass, so the system libraries leave nothing unsuppressed. Run in a sanitizer build.
#
#   lsan_canary_test.sh MEMCHECK_CANARY SPRITE.jpg LSAN_SUPPRESSIONS
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 MEMCHECK_CANARY SPRITE.jpg LSAN_SUPPRESSIONS" >&2
  exit 2
fi
canary=$1
sprite=$2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$3:print_suppressions=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
status=0
"$canary" clean "$sprite" >"$work/clean.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: clean: status $status (want 0)" >&2
  head -n 60 "$work/clean.log" >&2
  failures=$((failures + 1))
else
  echo "ok: clean"
fi

status=0
"$canary" leak "$sprite" >"$work/leak.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] || ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$work/leak.log" ||
  ! grep -q "Direct leak of 64 byte(s) in 1 object(s)" "$work/leak.log" ||
  ! grep -q "canary.cpp" "$work/leak.log"; then
  echo "FAIL: leak: status $status, want LeakSanitizer's report of 64 bytes from canary.cpp" >&2
  head -n 60 "$work/leak.log" >&2
  failures=$((failures + 1))
else
  echo "ok: leak"
fi
[ "$failures" -eq 0 ]
