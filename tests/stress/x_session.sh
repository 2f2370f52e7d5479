# shellcheck shell=bash
# A private X session for the scripts that drive the program: an Xvfb of its own on a free
# display and, when asked, openbox on it. Sourced; the caller stops what it started with
# stop_x_session (an EXIT trap is the usual place).
#
#   start_xvfb [WIDTHxHEIGHTxDEPTH [OPTION...]]   exports DISPLAY; sets XVFB_PID
#   start_openbox XWIN                waits (through the xwin helper) until it manages the screen
#   stop_x_session
#   begin_program_run                 a scratch folder in WORK, and an EXIT trap that stops the
#                                     program (PROGRAM_PID) and the session and removes WORK
#   fail_run REASON...                ends the run as failed, with the program's stderr

XVFB_PID=
OPENBOX_PID=

start_xvfb() {
  local screen=${1:-1024x768x24}
  [ $# -eq 0 ] || shift
  local number_file
  number_file=$(mktemp)
  # -displayfd makes Xvfb pick a free display and write its number once it accepts clients,
  # so parallel runs never race for one.
  Xvfb -displayfd 9 -screen 0 "$screen" -nolisten tcp -noreset "$@" 9>"$number_file" \
    >/dev/null 2>&1 &
  XVFB_PID=$!
  local tries=0
  while ! grep -q '[0-9]' "$number_file" 2>/dev/null; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || [ "$tries" -ge 200 ]; then
      echo "Xvfb did not start" >&2
      rm -f "$number_file"
      return 1
    fi
    sleep 0.05
    tries=$((tries + 1))
  done
  DISPLAY=":$(tr -dc '0-9' <"$number_file")"
  export DISPLAY
  rm -f "$number_file"
}

start_openbox() {
  local xwin=$1
  openbox --sm-disable >/dev/null 2>&1 &
  OPENBOX_PID=$!
  if ! "$xwin" wait-wm 10000; then
    echo "openbox did not take the screen" >&2
    return 1
  fi
}

# Stops a process this script started, by its id: asks, then insists.
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  local tries=0
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

stop_x_session() {
  stop_pid "$OPENBOX_PID"
  OPENBOX_PID=
  stop_pid "$XVFB_PID"
  XVFB_PID=
}

begin_program_run() {
  WORK=$(mktemp -d)
  PROGRAM_PID=
  trap end_program_run EXIT
}

end_program_run() {
  stop_pid "$PROGRAM_PID"
  stop_x_session
  rm -rf "$WORK"
}

fail_run() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/stderr" ] && sed 's/^/program: /' "$WORK/stderr" >&2
  exit 1
}
