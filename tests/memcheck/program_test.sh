#!/usr/bin/env bash
# The real program under Valgrind's memcheck on its own Xvfb: a few hundred frames, a resize
# and a close through WM_DELETE_WINDOW. Fails on any invalid read or write, use of an
# uninitialised value or definite leak that the system suppressions (system.supp) do not
# account for, and when the program does not exit 0. Skips (77) without valgrind.
#
#   program_test.sh SMOKE SWAP_TIMER_LIB XWIN ASSETS_DIR
#
# FRAMES (300) sets how many frames are drawn; the first 50 at the window's own 640x480, the
# rest after a resize to 160x120, which drives a WM_SIZE through the program and keeps the
# rasteriser, by far the slowest part under valgrind, from taking minutes.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 SMOKE SWAP_TIMER_LIB XWIN ASSETS_DIR" >&2
  exit 2
fi
smoke=$1
swap_timer=$2
xwin=$3
assets=$4
frames=${FRAMES:-300}
full_size_frames=$((frames < 50 ? frames : 50))

if ! command -v valgrind >/dev/null; then
  echo "SKIP: valgrind is not installed"
  exit 77
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/memcheck/memcheck.sh
source "$here/memcheck.sh"
# shellcheck source=tools/x/x_session.sh
source "$here/../../tools/x/x_session.sh"

begin_program_run
fail() {
  [ -f "$WORK/memcheck.log" ] && memcheck_show "$WORK/memcheck.log"
  fail_run "$@"
}

start_x_session "$xwin" 1024x768x24 || fail_run "no X session"

# swaps: the frames presented so far, as the swap timer counts them.
swaps() {
  local count
  count=$(tr -dc '0-9' <"$WORK/swaps" 2>/dev/null || true)
  echo $((10#${count:-0}))
}

# wait_for_swaps N SECONDS: until N frames are presented, while the program lives.
wait_for_swaps() {
  local want=$1 deadline=$((SECONDS + $2))
  while [ "$(swaps)" -lt "$want" ]; do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail "the program ended after $(swaps) frames"
    [ "$SECONDS" -lt "$deadline" ] || fail "only $(swaps) of $want frames in $2 s"
    sleep 1
  done
}

cd "$assets"
memcheck_command "$WORK/memcheck.log"
# valgrind runs the program in its own process, so this is the program's id (its _NET_WM_PID).
SWAP_TIMER_COUNT=$WORK/swaps LD_PRELOAD=$swap_timer \
  "${memcheck_cmd[@]}" "$smoke" >"$WORK/stdout" 2>"$WORK/stderr" &
PROGRAM_PID=$!

# Under valgrind the program takes tens of seconds to its first frame.
window=$("$xwin" find-pid "$PROGRAM_PID" 180000) || fail "no window appeared"
wait_for_swaps "$full_size_frames" 400
"$xwin" resize "$window" 160 120 || fail "cannot resize the window"
wait_for_swaps "$frames" 300
echo "drew $(swaps) frames; closing the window"
"$xwin" close "$window" || fail "cannot send WM_DELETE_WINDOW"

status=0
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=
case $status in
  0) ;;
  99) fail "memcheck found errors" ;;
  *) fail "the program exited with status $status" ;;
esac
grep -q '^PixelFormat Selected: [1-9]' "$WORK/stderr" || fail "no pixel format line on stderr"
grep -q 'ERROR SUMMARY: 0 errors' "$WORK/memcheck.log" || fail "memcheck's summary is not clean"
grep -E 'ERROR SUMMARY|definitely lost|in use at exit' "$WORK/memcheck.log" | sed 's/^==[0-9]*== *//'
echo "PASS"
