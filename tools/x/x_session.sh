# shellcheck shell=bash
# A private X session for the scripts that drive a program: an Xvfb of its own on a free
# display and, when asked, openbox on it, both run by "xwin x-session" (tools/x/xwin.cpp).
# Sourced; the caller stops what it started with stop_x_session (an EXIT trap is the usual
# place).
#
#   start_x_session XWIN [WIDTHxHEIGHTxDEPTH] [--openbox]
#                                     exports DISPLAY once the server (and openbox, asked for)
#                                     is ready; sets X_SESSION_PID
#   stop_x_session
#   stop_pid PID                      asks a process and its descendants to end, then insists
#   begin_program_run                 a scratch folder in WORK, and an EXIT trap that stops the
#                                     program (PROGRAM_PID) and the session and removes WORK
#   fail_run REASON...                ends the run as failed, with the program's stderr

X_SESSION_PID=

start_x_session() {
  local xwin=$1
  shift
  local ready
  ready=$(mktemp)
  "$xwin" x-session "$@" >"$ready" &
  X_SESSION_PID=$!
  local tries=0
  until [ -s "$ready" ]; do
    if ! kill -0 "$X_SESSION_PID" 2>/dev/null || [ "$tries" -ge 600 ]; then
      echo "the X session did not start" >&2
      rm -f "$ready"
      return 1
    fi
    sleep 0.05
    tries=$((tries + 1))
  done
  read -r DISPLAY <"$ready"
  export DISPLAY
  # What runs on this server is an X11 client, even inside a Wayland session.
  unset WAYLAND_DISPLAY WAYLAND_SOCKET
  rm -f "$ready"
}

# The process and all its descendants, one id a line, from /proc (a process's name, in
# parentheses, may hold blanks: the parent's id is the second field after it). Processes that
# end while it reads are no failure.
process_tree() {
  { cat /proc/[0-9]*/stat 2>/dev/null || true; } | awk -v root="$1" '
    { pid = $1; sub(/^.*\) /, ""); children[$2] = children[$2] " " pid }
    END {
      queue[1] = root; n = 1
      for (i = 1; i <= n; i++) {
        print queue[i]
        count = split(children[queue[i]], found, " ")
        for (j = 1; j <= count; j++) queue[++n] = found[j]
      }
    }'
}

any_running() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null && return 0
  done
  return 1
}

# Stops a process this script started, by its id, and whatever it started in turn (the bus
# that dbus-run-session starts outlives it otherwise): asks them all, then insists.
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  local tree
  tree=$(process_tree "$pid") || tree=$pid
  # shellcheck disable=SC2086 # one id a word
  kill $tree 2>/dev/null || true
  local tries=0
  # shellcheck disable=SC2086
  while [ "$tries" -lt 50 ] && any_running $tree; do
    sleep 0.1
    tries=$((tries + 1))
  done
  # shellcheck disable=SC2086
  kill -9 $tree 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

stop_x_session() {
  stop_pid "$X_SESSION_PID"
  X_SESSION_PID=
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
