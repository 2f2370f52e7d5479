# shellcheck shell=bash
# What the matrix scripts share to look at the program a row runs: its frames (counted by the
# swap timer into $WORK/swaps), whether it still runs ($PROGRAM_PID), bounded waits, how it
# ends, and the check that it sleeps. Uses fail_run from tools/x/x_session.sh and the row's
# note; ERROR_LINES, set by the script, matches the lines its window layer reports errors with.

swaps() {
  local count
  count=$(tr -dc '0-9' 2>/dev/null <"$WORK/swaps" || true)
  echo $((10#${count:-0}))
}

alive() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

# await SECONDS WHAT COMMAND...: polls until the command succeeds, failing the row when the
# program ends or the deadline passes first.
await() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    alive || fail_run "the program ended while waiting for $what"
    [ "$SECONDS" -lt "$deadline" ] || fail_run "no $what after $seconds s"
    sleep 0.05
  done
}

# expect_status CODE WHEN: the program ends, by itself, with that status; when it ends well, its
# standard error holds none of the window layer's error lines.
expect_status() {
  local deadline=$((SECONDS + 20))
  while alive; do
    [ "$SECONDS" -lt "$deadline" ] || fail_run "still running $2"
    sleep 0.05
  done
  local status=0
  wait "$PROGRAM_PID" || status=$?
  PROGRAM_PID=
  [ "$status" -eq "$1" ] || fail_run "status $status $2, not $1"
  if [ "$1" -eq 0 ] && grep -E "$ERROR_LINES" "$WORK/stderr" >&2; then
    fail_run "the program reported errors (above) $2"
  fi
  note "status $1 $2"
}

more_swaps_than() { [ "$(swaps)" -gt "$1" ]; }

# draws: frames keep coming.
draws() {
  local before
  before=$(swaps)
  await 20 "frames (still $before)" more_swaps_than "$((before + 10))"
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PROGRAM_PID/stat"; }

# check_asleep WHEN [SETTLE_SECONDS]: no frames and next to no CPU for two seconds, once what
# was already on its way to the screen has landed. Leaves the frame count in FRAMES_AFTER.
check_asleep() {
  sleep "${2:-0.2}"
  local frames ticks
  frames=$(swaps)
  ticks=$(cpu_ticks)
  sleep 2
  local ticks_after hz
  FRAMES_AFTER=$(swaps)
  ticks_after=$(cpu_ticks)
  hz=$(getconf CLK_TCK)
  [ "$FRAMES_AFTER" -eq "$frames" ] ||
    fail_run "$1, it drew $((FRAMES_AFTER - frames)) frames in two seconds"
  # Under a quarter of a core: 2 s * hz / 4 ticks.
  [ $((ticks_after - ticks)) -lt $((hz / 2)) ] ||
    fail_run "$1, it used $((ticks_after - ticks)) of $((2 * hz)) CPU ticks in two seconds"
  note "$1: no frames, $((ticks_after - ticks)) CPU ticks of $((2 * hz)) in two seconds"
}
