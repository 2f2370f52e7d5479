#!/usr/bin/env bash
# Shows that the memcheck harness fails runs for errors made by project code: each faulty mode
# of memcheck_canary must end with memcheck's error status and the expected report, and the
# clean sprite load must pass. Guards system.supp against suppressing more than it should.
# Skips (77) without valgrind.
#
#   canary_test.sh MEMCHECK_CANARY SPRITE.jpg
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 MEMCHECK_CANARY SPRITE.jpg" >&2
  exit 2
fi
canary=$1
sprite=$2
if ! command -v valgrind >/dev/null; then
  echo "SKIP: valgrind is not installed"
  exit 77
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/memcheck/memcheck.sh
source "$here/memcheck.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mode, the status memcheck must end with, and a line its report must hold.
cases=(
  "clean|0|ERROR SUMMARY: 0 errors"
  "read-past-end|99|Invalid read of size 1"
  "uninitialised|99|Conditional jump or move depends on uninitialised value"
  "leak|99|64 bytes in 1 blocks are definitely lost"
  "decode-short-buffer|99|Invalid write of size"
  "upload-short-buffer|99|Invalid read of size"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r mode want_status want_line <<<"$entry"
  log=$work/$mode.log
  status=0
  memcheck_command "$log"
  "${memcheck_cmd[@]}" "$canary" "$mode" "$sprite" >/dev/null 2>&1 || status=$?
  if [ "$status" -ne "$want_status" ] || ! grep -q "$want_line" "$log"; then
    echo "FAIL: $mode: status $status (want $want_status), report without \"$want_line\"" >&2
    memcheck_show "$log"
    failures=$((failures + 1))
  else
    echo "ok: $mode"
  fi
done
[ "$failures" -eq 0 ]
