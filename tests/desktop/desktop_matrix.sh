#!/usr/bin/env bash
# The desktop matrix: the real program on its own Xvfb under each common window manager, and
# on the X servers it meets, one row of the table below per run.
#
#   desktop_matrix.sh --rows
#   desktop_matrix.sh ROW SMOKE SWAP_TIMER_LIB VIEWPORT_LOG_LIB XWIN ASSETS_DIR
#
# Frames are counted by the swap timer (bench/swap_timer.cpp, preloaded); the viewports the
# program sets, one per WM_SIZE it gets, by tests/desktop/viewport_log.cpp (preloaded too).
# Nothing here asserts how long anything took: waits have generous deadlines, and the only
# clock in a check is the minimised program's CPU time, with a wide margin.
set -euo pipefail

# kind       what the row checks
# desktop    under the manager: first frames (the time to the first is printed, not checked),
#            WM_CLASS, outer size (when the row gives one), the sizes the program was told
#            before minimising (no 0 by 0, never back to a size it left), minimise (no frames,
#            asleep), restore (frames again, the client size back), WM_DELETE_WINDOW (status 0)
# late       the same, with the manager started once the program draws
# tiled      drawing and WM_DELETE_WINDOW (status 0) only
# draws      drawing (frames, lit pixels) and WM_DELETE_WINDOW (status 0)
# nested     drawing and WM_DELETE_WINDOW inside Xephyr, itself on the Xvfb
# destroyed  another client destroys the window: status 0
# fatal      no OpenGL or no display: the reason line, the box (when there is a display), the
#            Fatal Blow on standard error, status 1
# orphaned   minimised under the manager, which is then killed: the server maps the window
#            back and it draws again, though the dead manager's iconic state stays on it
# adopted    the manager is killed and the one in the last column takes the window over: the
#            outer size is fitted to the new frame
# unseen     no frames and asleep while wholly covered by another window (no compositing
#            manager) and while wholly off the screen; frames again when uncovered, or back
#
# Columns: row | kind | Xvfb screen and options (or how the display is given) | manager |
# outer size | minimise and restore | the line the program must write to standard error.
ROWS='
openbox   |desktop  |1024x768x24                  |openbox --sm-disable                  |640x480|iconify activate|
fluxbox   |desktop  |1024x768x24                  |fluxbox                               |640x480|iconify activate|
icewm     |desktop  |1024x768x24                  |icewm                                 |640x480|iconify activate|
xfwm4     |desktop  |1024x768x24                  |xfwm4 --compositor=off --sm-client-disable|640x480|iconify activate|
metacity  |desktop  |1024x768x24                  |metacity --sm-disable                 |640x480|iconify activate|
mutter    |desktop  |1024x768x24                  |dbus-run-session -- mutter --x11 --sm-disable|640x480|iconify activate|
twm       |desktop  |1024x768x24                  |twm -f @HERE@/twmrc                   |640x480|iconify map|
i3        |tiled    |1024x768x24                  |i3 -c @HERE@/i3.config                |-      |-|
late      |late     |1024x768x24                  |openbox --sm-disable                  |640x480|iconify activate|
bare      |desktop  |1024x768x24                  |-                                     |640x480|unmap map|
depth16   |draws    |1024x768x16                  |-                                     |-      |-|
depth30   |draws    |1024x768x30                  |-                                     |-      |-|
xephyr    |nested   |1280x1024x24                 |-                                     |-      |-|
destroyed |destroyed|1024x768x24                  |-                                     |-      |-|
depth8    |fatal    |1024x768x8                   |-                                     |-      |-|GLX: the X server has no GLX extension (its screen is 8 bits deep)
noglx     |fatal    |1024x768x24 -- -extension GLX|-                                     |-      |-|GLX: the X server has no GLX extension
nodisplay |fatal    |unset                        |-                                     |-      |-|X11: DISPLAY is not set
baddisplay|fatal    |:999                         |-                                     |-      |-|X11: cannot open display ":999"
orphaned  |orphaned |1024x768x24                  |openbox --sm-disable                  |640x480|iconify activate|
adopted   |adopted  |1024x768x24                  |openbox --sm-disable                  |640x480|-|icewm
adopted2  |adopted  |1024x768x24                  |icewm                                 |640x480|-|openbox --sm-disable
unseen    |unseen   |1024x768x24                  |-                                     |-      |-|
'

# shellcheck source=tests/support/matrix_rows.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/matrix_rows.sh" "$@"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/x/x_session.sh
source "$here/../../tools/x/x_session.sh"

kind='' screen='' manager='' outer='' moves='' expect=''
while IFS='|' read -r name k s m o v e; do
  if [ "$(trim "$name")" = "$row" ]; then
    kind=$(trim "$k")
    screen=$(trim "$s")
    manager=$(trim "$m")
    manager=${manager//@HERE@/$here}
    outer=$(trim "$o")
    moves=$(trim "$v")
    expect=$(trim "$e")
  fi
done <<<"$ROWS"
[ -n "$kind" ] || {
  echo "no row $row" >&2
  exit 2
}

begin_program_run
MANAGER_PID=
NESTED_PID=
COVER_PID=
WATCHDOG_PID=
# Every process the row starts is stopped with its descendants (the session bus that
# dbus-run-session starts for a manager among them) however the row ends.
end_row() {
  stop_pid "$WATCHDOG_PID"
  stop_pid "$PROGRAM_PID"
  stop_pid "$MANAGER_PID"
  stop_pid "$NESTED_PID"
  stop_pid "$COVER_PID"
  end_program_run
}
trap end_row EXIT
# The row ends itself before CTest's deadline (180 s), which would kill it with no chance to
# run end_row.
row_deadline=${DESKTOP_ROW_DEADLINE:-150}
trap 'fail_run "the row did not end within $row_deadline s"' TERM
sleep "$row_deadline" && kill -TERM $$ &
WATCHDOG_PID=$!

# The managers write their settings under HOME; they get a fresh one, and no session to join.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# An X11 client, even when the tests run inside a Wayland session.
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY WAYLAND_SOCKET
# A sanitized program takes the preloaded libraries ahead of its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# Rows run side by side: a few rasteriser threads each are plenty for a 640x480 window.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

note() { echo "$row: $*"; }

# ---------------------------------------------------------------------------------------------
# Looking at the program.

# shellcheck source=tests/support/program_watch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/program_watch.sh"
# shellcheck disable=SC2034 # read by expect_status
ERROR_LINES='^(X11|GLX):'

client_size() {
  xwininfo -id "$WINDOW" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'
}

wm_state() { xprop -id "$WINDOW" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }

state_is() { [ "$(wm_state)" = "$1" ]; }

# The outer size as the manager has it: the client and _NET_FRAME_EXTENTS when the manager
# says how big its frame is (the frame window of some managers also holds invisible resize
# borders), else the top-level window that holds the client, border included.
outer_size() {
  local extents
  extents=$(xprop -id "$WINDOW" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  if [ -n "$extents" ]; then
    local left right top bottom width height
    IFS=, read -r left right top bottom <<<"$extents"
    IFS=x read -r width height <<<"$(client_size)"
    echo "$((width + left + right))x$((height + top + bottom))"
    return
  fi
  local frame=$WINDOW parent root
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  while parent=$(xwininfo -children -id "$frame" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
    [ -n "$parent" ] && [ $((parent)) -ne $((root)) ]; do
    frame=$parent
  done
  xwininfo -id "$frame" |
    awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } /Border width:/ { b = $3 }
         END { print w + 2 * b "x" h + 2 * b }'
}

outer_is() { [ "$(outer_size)" = "$1" ]; }

viewports() { cat "$WORK/viewports" 2>/dev/null || true; }

last_viewport_is() { [ "$(viewports | tail -n 1)" = "$1" ]; }

viewport_seen_since() { tail -n "+$(($1 + 1))" "$WORK/viewports" | grep -qx "$2"; }

# The sizes the program was told while shown: never 0 by 0 (a reparenting or a synthetic
# event read as a minimise), never back to a size it had left (a synthetic ConfigureNotify's
# stale size read as real), and the last one the client's size.
check_sizes_told() {
  local told
  told=$(viewports)
  if grep -q '^0 ' <<<"$told"; then
    fail_run "told it was minimised while shown; viewports: $(tr '\n' ',' <<<"$told")"
  fi
  if ! awk 'seen[$0] && $0 != last { exit 1 } { seen[$0] = 1; last = $0 }' <<<"$told"; then
    fail_run "told a size it had left again; viewports: $(tr '\n' ',' <<<"$told")"
  fi
  local size
  size=$(client_size)
  [ "$(tail -n 1 <<<"$told")" = "${size/x/ }" ] ||
    fail_run "the last size told is $(tail -n 1 <<<"$told"), the client is $size"
  note "sizes told: $(tr '\n' ',' <<<"$told")"
}

# ---------------------------------------------------------------------------------------------
# Driving it.

start_manager() {
  [ "$manager" != - ] || return 0
  # shellcheck disable=SC2086 # the row's command and its arguments
  $manager >"$WORK/manager.log" 2>&1 &
  MANAGER_PID=$!
  "$xwin" wait-wm 30000 ||
    fail_run "the manager frames no window: $(tail -n 5 "$WORK/manager.log")"
}

start_program() {
  cd "$assets"
  SWAP_TIMER_COUNT=$WORK/swaps SWAP_TIMER_OUT=$WORK/first SWAP_TIMER_SKIP=1 SWAP_TIMER_FRAMES=1 \
    VIEWPORT_LOG=$WORK/viewports LD_PRELOAD="$swap_timer $viewport_log" \
    "$smoke" >"$WORK/stdout" 2>"$WORK/stderr" &
  PROGRAM_PID=$!
  cd - >/dev/null
}

find_window() {
  WINDOW=$("$xwin" find-pid "$PROGRAM_PID" 20000) || fail_run "no window appeared"
}

first_frames() {
  await 20 "first frame" more_swaps_than 0
  await 20 "second frame" test -s "$WORK/first"
  note "first frame $(sed -n 's/^first_swap_ms=//p' "$WORK/first") ms after start (not checked)"
  draws
}

managed() { await 20 "WM_STATE Normal" state_is Normal; }

# ICCCM: the program's name as the instance, the application's class.
check_class() {
  local class
  class=$(xprop -id "$WINDOW" WM_CLASS | sed -n 's/.* = //p')
  [ "$class" = "\"${smoke##*/}\", \"Smoke\"" ] || fail_run "WM_CLASS is $class"
}

check_outer() {
  [ "$outer" != - ] || return 0
  local deadline=$((SECONDS + 10))
  until outer_is "$outer"; do
    [ "$SECONDS" -lt "$deadline" ] || fail_run "the outer size is $(outer_size), not $outer"
    sleep 0.05
  done
  note "outer size $outer (client $(client_size))"
}

minimise() {
  case ${moves% *} in
    iconify) xdotool windowminimize "$WINDOW" ;;
    unmap) xdotool windowunmap "$WINDOW" ;;
  esac
}

restore() {
  case ${moves#* } in
    activate) xdotool windowactivate "$WINDOW" 2>/dev/null || true ;;
    map) xdotool windowmap "$WINDOW" ;;
  esac
}

# Minimised: told so (a 0 by 0 size), then no frames and next to no CPU for two seconds.
# Restored: frames again, and the client's size told back.
check_minimise_and_restore() {
  local told
  told=$(viewports | wc -l)
  minimise
  await 10 "minimised size (WM_SIZE 0 by 0)" viewport_seen_since "$told" "0 1"
  local size
  size=$(client_size)
  check_asleep minimised
  local frames_after=$FRAMES_AFTER
  told=$(viewports | wc -l)
  restore
  await 10 "frames after restoring" more_swaps_than "$frames_after"
  await 10 "the client size after restoring" viewport_seen_since "$told" "${size/x/ }"
  draws
  note "restored: drawing at $(client_size)"
}

close_window() {
  "$xwin" close "$WINDOW" || fail_run "cannot send WM_DELETE_WINDOW"
  expect_status 0 "after WM_DELETE_WINDOW"
}

lit_pixels() { "$xwin" grab "$WINDOW" | cut -d' ' -f2; }

check_lit() {
  local deadline=$((SECONDS + 20))
  until [ "$(lit_pixels)" -gt 1000 ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail_run "the window stays black"
    sleep 0.2
  done
  note "$(lit_pixels) pixels lit"
}

# ---------------------------------------------------------------------------------------------
# The rows.

start_server() {
  case $screen in
    unset) unset DISPLAY ;;
    :*) export DISPLAY=$screen ;;
    *)
      # shellcheck disable=SC2086 # the screen and any extra server options
      start_x_session "$xwin" $screen || fail_run "Xvfb $screen did not start"
      ;;
  esac
}

start_nested() {
  local number_file=$WORK/nested_display
  Xephyr -displayfd 9 -screen 800x600x24 -nolisten tcp -noreset 9>"$number_file" \
    >"$WORK/xephyr.log" 2>&1 &
  NESTED_PID=$!
  local deadline=$((SECONDS + 20))
  until grep -q '[0-9]' "$number_file" 2>/dev/null; do
    kill -0 "$NESTED_PID" 2>/dev/null || fail_run "Xephyr did not start: $(tail -n 3 "$WORK/xephyr.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail_run "Xephyr did not start"
    sleep 0.05
  done
  DISPLAY=":$(tr -dc '0-9' <"$number_file")"
  export DISPLAY
}

for tool in Xvfb xdotool xprop xwininfo xlogo; do
  command -v "$tool" >/dev/null || fail_run "$tool is not installed"
done
for command in "$manager" "$( [ "$kind" = adopted ] && echo "$expect")"; do
  if [ -n "$command" ] && [ "$command" != - ]; then
    command -v "${command%% *}" >/dev/null || fail_run "${command%% *} is not installed"
  fi
done

start_server
case $kind in
  desktop)
    start_manager
    start_program
    find_window
    [ "$manager" = - ] || managed
    first_frames
    check_class
    check_outer
    check_sizes_told
    check_minimise_and_restore
    close_window
    ;;
  late)
    start_program
    find_window
    first_frames
    start_manager
    managed
    check_outer
    draws
    check_sizes_told
    check_minimise_and_restore
    close_window
    ;;
  tiled)
    start_manager
    start_program
    find_window
    managed
    first_frames
    note "tiled at $(client_size)"
    close_window
    ;;
  draws)
    start_program
    find_window
    first_frames
    check_lit
    close_window
    ;;
  nested)
    start_nested
    start_program
    find_window
    first_frames
    check_lit
    close_window
    ;;
  destroyed)
    start_program
    find_window
    first_frames
    xdotool windowclose "$WINDOW"
    expect_status 0 "after another client destroyed its window"
    ;;
  orphaned)
    start_manager
    start_program
    find_window
    managed
    first_frames
    told=$(viewports | wc -l)
    minimise
    await 10 "minimised size (WM_SIZE 0 by 0)" viewport_seen_since "$told" "0 1"
    check_asleep minimised
    frames=$FRAMES_AFTER
    kill -KILL "$MANAGER_PID"
    wait "$MANAGER_PID" 2>/dev/null || true
    MANAGER_PID=
    await 10 "frames once the manager died" more_swaps_than "$frames"
    draws
    note "the manager died: drawing again, WM_STATE still $(wm_state)"
    close_window
    ;;
  adopted)
    start_manager
    start_program
    find_window
    managed
    first_frames
    check_outer
    kill -KILL "$MANAGER_PID"
    wait "$MANAGER_PID" 2>/dev/null || true
    manager=$expect
    start_manager
    check_outer
    draws
    note "taken over by ${manager%% *}"
    close_window
    ;;
  unseen)
    start_program
    find_window
    first_frames
    xlogo -geometry 1024x768+0+0 >/dev/null 2>&1 &
    COVER_PID=$!
    cover_up() { "$xwin" find-name xlogo 100 >/dev/null 2>&1; }
    await 20 "the covering window" cover_up
    check_asleep "covered"
    stop_pid "$COVER_PID"
    COVER_PID=
    draws
    xdotool windowmove "$WINDOW" 1100 100
    check_asleep "off the screen"
    xdotool windowmove "$WINDOW" 100 100
    draws
    note "drawing again on the screen"
    close_window
    ;;
  fatal)
    start_program
    if [ -n "${DISPLAY:-}" ] && [ "$screen" != ":999" ]; then
      box_up() { WINDOW=$("$xwin" find-name "Fatal Blow" 100 2>/dev/null); }
      await 20 "message box" box_up
      note "the message box is up"
      "$xwin" close "$WINDOW" || fail_run "cannot close the message box"
    fi
    expect_status 1 "without OpenGL or display"
    grep -qxF "Fatal Blow: Failed to create the effect window." "$WORK/stderr" ||
      fail_run "no Fatal Blow line on standard error"
    grep -qxF "$expect" "$WORK/stderr" || fail_run "no line '$expect' on standard error"
    note "said: $(tr '\n' '|' <"$WORK/stderr")"
    ;;
esac
echo "PASS: $row"
