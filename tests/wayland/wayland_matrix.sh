#!/usr/bin/env bash
# The compositor matrix: the real program as a native Wayland client under each headless
# compositor of the table below, one row per run, each with its own runtime folder.
#
#   wayland_matrix.sh --rows
#   wayland_matrix.sh ROW SMOKE SWAP_TIMER_LIB VIEWPORT_LOG_LIB XWIN ASSETS_DIR
#
# Frames are counted by the swap timer (bench/swap_timer.cpp, preloaded; it counts
# eglSwapBuffers), the sizes the program is told by tests/desktop/viewport_log.cpp. sway and
# cage refuse to run as root: as root, the compositor and the program run as nobody, in a
# folder of its own. A row whose compositor is not installed is skipped (status 77), never
# failed. Nothing asserts how long anything took; the only clock in a check is the hidden
# program's CPU time, with a wide margin.
set -euo pipefail

# kind     what the row checks
# weston   with an Xvfb beside it, it is a Wayland client (no X window); frames, a lit
#          screenshot (weston-screenshooter), the window 640x480 on screen, in a frame of our
#          own, its content the size told; the compositor killed: the lost-connection line,
#          status 1
# sway     frames, a lit screenshot (grim), app id and title, the size told is sway's tile,
#          in the scratchpad no frames and asleep, shown again frames, sway's kill: status 0;
#          then a second run, sway killed: status 1
# scale    sway on an output of scale 2: the size told is twice sway's tile, and the picture is
#          sharp (drawn at the output's pixels, not doubled up by the compositor); the output
#          turned to scale 1 and back: the size told follows; sway's kill: status 0
# mutter   frames, the size told is the content inside a frame of our own (mutter offers no
#          server-side frame) of a window 640 wide, the window 640x480 on a lit screenshot
#          (mutter's screen cast); minimised (Super+h, typed through mutter's RemoteDesktop) no
#          frames and asleep, shown again (Alt+Tab) frames, Alt+F4: status 0; then a second
#          run, mutter killed: status 1
# cage     frames, a lit screenshot (grim), the size told is the whole output; cage killed:
#          status 1
# kwin     frames, a lit screenshot (ScreenShot2), app id and title, KWin's own frame about
#          content of the size asked for, minimised (a KWin script) no frames and asleep,
#          restored frames, KWin's closeWindow(): status 0; then a second run, KWin killed:
#          status 1
# mutterbox mutter, with EGL unable to start: the Fatal Blow box in a frame of our own
#          (libdecor's), on the screen and drawn; a key that is no answer leaves it up, Return
#          (typed through mutter's RemoteDesktop) ends it: status 1
# box      sway, with EGL unable to start: the Fatal Blow box of our own (title, app id,
#          floating, drawn), a key that is no answer leaves it up, Return, Escape (typed with
#          wtype's virtual keyboard) and sway's kill each end it: status 1
# boxscale the box on sway, its output turned from scale 1 to 2 under it: drawn again, sharp (as
#          the scale row measures it) at the same size on the output as at scale 1
# boxclick the box on sway, clicked with virtual pointers (tests/wayland/wl_pointer.cpp): a press
#          on OK let go elsewhere and a press elsewhere let go on OK leave it up; a click on OK
#          ends it: status 1
# fatal    no compositor and no X server: both reasons, the Fatal Blow line, status 1
#
# Columns: row | kind | compositor | WAYLAND_DISPLAY for fatal rows | the Wayland line expected.
ROWS='
weston    |weston|weston|-         |
sway      |sway  |sway  |-         |
scale2    |scale |sway  |-         |
mutter    |mutter|mutter|-         |
box       |box   |sway  |-         |
boxscale2 |boxscale|sway|-         |
boxclick  |boxclick|sway|-         |
mutterbox |mutterbox|mutter|-       |
cage      |cage  |cage  |-         |
kwin      |kwin  |kwin_wayland|-   |
none      |fatal |-     |unset     |Wayland: no compositor (WAYLAND_DISPLAY is not set)
nosocket  |fatal |-     |wayland-9 |Wayland: no compositor at "@RUN@/wayland-9"
'

# shellcheck source=tests/support/matrix_rows.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/matrix_rows.sh" "$@"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/x/x_session.sh
source "$here/../../tools/x/x_session.sh"

kind='' compositor='' socket='' expect=''
while IFS='|' read -r name k c s e; do
  if [ "$(trim "$name")" = "$row" ]; then
    kind=$(trim "$k")
    compositor=$(trim "$c")
    socket=$(trim "$s")
    expect=$(trim "$e")
  fi
done <<<"$ROWS"
[ -n "$kind" ] || {
  echo "no row $row" >&2
  exit 2
}

note() { echo "$row: $*"; }

skip_row() {
  echo "SKIP: $row: $*"
  exit 77
}

if [ "$compositor" != - ]; then
  command -v "$compositor" >/dev/null || skip_row "$compositor is not installed"
fi
case $kind in
  weston) tools=(weston-screenshooter Xvfb convert) ;;
  sway | scale) tools=(swaymsg grim convert compare python3) ;;
  cage) tools=(grim convert) ;;
  kwin) tools=(dbus-run-session convert) ;;
  mutter | mutterbox)
    tools=(dbus-run-session /usr/bin/python3 pipewire wireplumber gst-launch-1.0 convert compare)
    ;;
  box) tools=(swaymsg grim convert python3 wtype) ;;
  boxscale) tools=(swaymsg grim convert compare python3) ;;
  boxclick) tools=(swaymsg python3) ;;
  *) tools=() ;;
esac
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || skip_row "$tool is not installed"
done

begin_program_run
COMPOSITOR_PID=
# The compositor and what it started itself (cage's application, weston's shell clients).
stop_compositor() {
  [ -n "$COMPOSITOR_PID" ] || return 0
  local children
  children=$(pgrep -P "$COMPOSITOR_PID" || true)
  stop_pid "$COMPOSITOR_PID"
  COMPOSITOR_PID=
  local child
  for child in $children; do
    stop_pid "$child"
  done
}
end_row() {
  stop_pid "$PROGRAM_PID"
  stop_compositor
  end_program_run
}
trap end_row EXIT

# As root, everything the row starts runs as nobody; WORK is made theirs.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
RUN=$WORK/run
mkdir -p "$RUN" "$WORK/home" "$WORK/shots"
chmod 700 "$RUN"
# The build may lie where nobody cannot reach it (under /root, say): the program, the
# preloaded libraries and the sprite run from copies in WORK.
mkdir -p "$WORK/bin" "$WORK/assets"
cp "$smoke" "$swap_timer" "$viewport_log" "$WORK/bin/"
cp "$assets/smoke.jpg" "$WORK/assets/"
smoke=$WORK/bin/${smoke##*/}
swap_timer=$WORK/bin/${swap_timer##*/}
viewport_log=$WORK/bin/${viewport_log##*/}
assets=$WORK/assets
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$WORK"
# The environment everything here starts with: no session of the caller's, no X server unless
# the row starts one.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK SESSION_MANAGER
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$RUN
# No session bus: what asks for one (libdecor reads the desktop's settings) finds none, rather
# than starting one of its own (dbus-launch) that would outlive the row.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$RUN/no-session-bus
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
# wlroots compositors with no GPU and no input devices.
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman

# For commands run in the foreground; what runs in the background is started with as_user
# itself, so that $! is its process.
as() { "${as_user[@]}" "$@"; }

# ---------------------------------------------------------------------------------------------
# Looking at the program.

# shellcheck source=tests/support/program_watch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/program_watch.sh"
# shellcheck disable=SC2034 # read by expect_status
ERROR_LINES='^(Wayland|EGL):'

last_viewport() { tail -n 1 "$WORK/viewports" 2>/dev/null || true; }

last_viewport_is() { [ "$(last_viewport)" = "$1" ]; }

# Pixels of the screenshot brighter than half, inside the geometry given (WxH+X+Y), if any.
lit_pixels() {
  local shot=$1 crop=${2:+-crop $2}
  # shellcheck disable=SC2086 # the crop option and its geometry
  convert "$shot" $crop -colorspace gray -threshold 50% -format '%[fx:round(mean*w*h)]' info:
}

check_lit() {
  local lit
  lit=$(lit_pixels "$@")
  [ "$lit" -gt 1000 ] || fail_run "the screenshot shows $lit lit pixels of the window"
  note "$lit pixels lit in the screenshot"
}

# ---------------------------------------------------------------------------------------------
# Driving it.

# start_compositor COMMAND...: runs it as the row's user and waits for its socket.
start_compositor() {
  # Started as a plain command, not through a function, so that $! is the compositor itself.
  "${as_user[@]}" env "$@" >"$WORK/compositor.log" 2>&1 &
  COMPOSITOR_PID=$!
  local deadline=$((SECONDS + 30))
  until SOCKET=$(find "$RUN" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1) &&
    [ -n "$SOCKET" ]; do
    kill -0 "$COMPOSITOR_PID" 2>/dev/null ||
      fail_run "$compositor did not start: $(tail -n 5 "$WORK/compositor.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail_run "$compositor made no socket"
    sleep 0.05
  done
  note "$compositor listens on $SOCKET"
}

# mutter and KWin are driven through their D-Bus APIs, on a session bus of the compositor's
# own, by scripts run with the system's python3, whose modules python3-gi adds to (one earlier
# on PATH, a virtualenv's say, may lack them).
system_python=/usr/bin/python3

# start_compositor_on_its_bus [VARIABLE=VALUE...] COMMAND...: start_compositor, with the
# compositor on a session bus of its own, whose address the shell that starts it leaves in
# $WORK/compositor-bus.
start_compositor_on_its_bus() {
  local settings=()
  while [[ ${1:-} == *=* ]]; do
    settings+=("$1")
    shift
  done
  # shellcheck disable=SC2016 # expanded by that shell, inside the session
  start_compositor "${settings[@]}" dbus-run-session -- \
    sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0" && exec "$@"' "$WORK/compositor-bus" "$@"
}

# compositor_remote SCRIPT COMMAND ARGS...: tests/wayland/SCRIPT on that bus, as the row's
# user; the script is read from standard input, since that user may not reach the source tree.
compositor_remote() {
  local script=$1
  shift
  as env DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/compositor-bus")" "$system_python" - "$@" \
    <"$here/$script"
}

# start_program [VARIABLE=VALUE...]: the program, with the variables given added.
start_program() {
  rm -f "$WORK/swaps" "$WORK/viewports"
  cd "$assets"
  "${as_user[@]}" env "$@" WAYLAND_DISPLAY="${SOCKET:-}" SWAP_TIMER_COUNT="$WORK/swaps" SWAP_TIMER_SKIP=1 \
    VIEWPORT_LOG="$WORK/viewports" LD_PRELOAD="$swap_timer $viewport_log" \
    "$smoke" >"$WORK/stdout" 2>"$WORK/stderr" &
  PROGRAM_PID=$!
  cd - >/dev/null
}

first_frames() {
  await 30 "first frame" more_swaps_than 0
  draws
}

# The compositor goes away under the program: one line, status 1, no spin.
kill_compositor() {
  # mutter and KWin run on a session bus of their own: the compositor is dbus-run-session's child.
  local inner
  inner=$(pgrep -P "$COMPOSITOR_PID" -x "$compositor" || true)
  [ -z "$inner" ] || stop_pid "$inner"
  stop_compositor
  expect_status 1 "after $compositor was killed"
  grep -qxF "Wayland: connection to the compositor was lost" "$WORK/stderr" ||
    fail_run "no lost-connection line on standard error"
}

# ---------------------------------------------------------------------------------------------
# weston: with an X server beside it, still a Wayland client.

# box SHOT LEVEL: the box of what is darker than LEVEL on weston's screenshot. Weston's
# background is a light grey, the frame's title bar dark grey (the frame's shadow lies between
# the two), the window's content black. The panel along the top, whose clock has dark edges,
# is left out.
box() {
  local panel=40
  convert "$1" -crop "1024x$((768 - panel))+0+$panel" +repage -colorspace gray -threshold "$2" \
    -negate -trim -format "%wx%h%X+%[fx:page.y + $panel]" info:
}

run_weston() {
  start_x_session "$xwin" 1024x768x24 || fail_run "Xvfb did not start"
  as xdpyinfo >/dev/null 2>&1 || fail_run "the row's user cannot reach the X server"
  start_compositor weston --backend=headless-backend.so --use-gl --idle-time=0 --debug \
    --width=1024 --height=768 --socket=wayland-smoke
  start_program
  first_frames
  if "$xwin" find-pid "$PROGRAM_PID" 1000 >/dev/null 2>&1; then
    fail_run "with DISPLAY=$DISPLAY and a compositor, it made an X window"
  fi
  note "a Wayland client beside DISPLAY=$DISPLAY"
  (cd "$WORK/shots" && as env WAYLAND_DISPLAY="$SOCKET" weston-screenshooter) ||
    fail_run "weston-screenshooter failed"
  local shot window content
  shot=$(find "$WORK/shots" -name '*.png' | head -n 1)
  window=$(box "$shot" 25%)
  content=$(box "$shot" 3%)
  [ "${window%%+*}" = 640x480 ] || fail_run "the window is ${window%%+*} on screen, not 640x480"
  local width height
  IFS=x read -r width height <<<"${content%%+*}"
  [ "$height" -lt 480 ] || fail_run "no frame: the content is ${content%%+*}, the whole window"
  last_viewport_is "$width $height" ||
    fail_run "told $(last_viewport), the content is ${content%%+*}"
  note "the window is 640x480 on screen at ${window#*+}, framed; the content ${content%%+*}"
  check_lit "$shot" "$content"
  kill_compositor
}

# ---------------------------------------------------------------------------------------------
# sway: tiled, hidden in the scratchpad, shown, closed by the compositor.

swaymsg_() {
  as env SWAYSOCK="$(find "$RUN" -maxdepth 1 -name 'sway-ipc.*' | head -n 1)" swaymsg "$@"
}

# The program's window in sway's tree: "app_id title width height type x y"
# (tools/wayland/sway_window.py says what each is).
sway_window() {
  swaymsg_ -r -t get_tree | python3 "$here/../../tools/wayland/sway_window.py" "$PROGRAM_PID"
}

# start_sway [SCALE]: one headless output of 1024x768 logical pixels.
start_sway() {
  local scale=${1:-1}
  printf 'output HEADLESS-1 resolution %dx%d scale %d\n' $((1024 * scale)) $((768 * scale)) \
    "$scale" >"$WORK/sway.config"
  start_compositor sway -c "$WORK/sway.config"
}

run_sway() {
  start_sway
  start_program
  first_frames
  local app title width height
  read -r app title width height _ <<<"$(sway_window)"
  if [ "$app" != smoke ] || [ "$title" != Smoke ]; then
    fail_run "app id '$app', title '$title'"
  fi
  await 10 "the tile's size ($width by $height) told" last_viewport_is "$width $height"
  note "app id $app, title $title, tiled at ${width}x${height}"
  as env WAYLAND_DISPLAY="$SOCKET" grim "$WORK/shots/sway.png" || fail_run "grim failed"
  check_lit "$WORK/shots/sway.png"

  swaymsg_ "[pid=$PROGRAM_PID] move scratchpad" >/dev/null
  check_asleep "in the scratchpad" 0.3
  swaymsg_ "[pid=$PROGRAM_PID] scratchpad show" >/dev/null
  await 10 "frames when shown again" more_swaps_than "$FRAMES_AFTER"
  draws
  note "shown again: drawing"

  swaymsg_ "[pid=$PROGRAM_PID] kill" >/dev/null
  expect_status 0 "after sway's kill"

  start_program
  first_frames
  kill_compositor
}

# ---------------------------------------------------------------------------------------------
# sway at scale 2.

# Pixels of a crop that differ from the crop sampled down to half and back up: none for a
# picture the compositor doubled up from half the pixels, many for one drawn at full scale.
unshared_pixels() {
  local crop=$WORK/shots/crop.png
  convert "$1" -crop "$2" +repage "$crop"
  convert "$crop" -sample 50% -sample 200% "$WORK/shots/halved.png"
  compare -metric AE -fuzz 1% "$crop" "$WORK/shots/halved.png" null: 2>&1 || true
}

run_scale() {
  start_sway 2
  start_program
  first_frames
  local app title width height
  read -r app title width height _ <<<"$(sway_window)"
  await 10 "twice the tile's size ($width by $height) told" \
    last_viewport_is "$((2 * width)) $((2 * height))"
  note "tiled at ${width}x${height}, drawing $((2 * width))x$((2 * height)) pixels"
  draws
  as env WAYLAND_DISPLAY="$SOCKET" grim "$WORK/shots/scale2.png" || fail_run "grim failed"
  check_lit "$WORK/shots/scale2.png"
  # 600 by 600 output pixels about the middle of the tile, where the cloud is.
  local unshared
  unshared=$(unshared_pixels "$WORK/shots/scale2.png" 600x600+724+500)
  [ "$unshared" -gt 18000 ] ||
    fail_run "blurred: only $unshared of 360000 pixels differ from the picture at half scale"
  note "sharp: $unshared of 360000 pixels differ from the picture at half scale"
  # The output's scale changed under the window, which stays on it: it follows each way.
  output_scale 1
  await 10 "size told at scale 1 ($width by $height)" last_viewport_is "$width $height"
  output_scale 2
  await 10 "size told at scale 2 again ($((2 * width)) by $((2 * height)))" \
    last_viewport_is "$((2 * width)) $((2 * height))"
  draws
  note "followed the output to scale 1 and back to 2"
  swaymsg_ "[pid=$PROGRAM_PID] kill" >/dev/null
  expect_status 0 "after sway's kill"
}

# ---------------------------------------------------------------------------------------------
# mutter: headless, with a session bus of its own, driven through mutter's D-Bus API
# (tests/wayland/mutter_remote.py): keys through RemoteDesktop's virtual keyboard, which needs
# no screen cast, and a screenshot through ScreenCast, which needs PipeWire.

start_mutter() {
  start_compositor_on_its_bus mutter --wayland --headless --no-x11 --virtual-monitor 1024x768
}

# PipeWire and its session manager, on mutter's bus, for the screen cast. They are the row's own
# children, not mutter's, so that the row reaps them when they end.
PIPEWIRE_PIDS=()
start_on_mutters_bus() {
  "${as_user[@]}" env DBUS_SESSION_BUS_ADDRESS="$(cat "$WORK/compositor-bus")" "$1" \
    >"$WORK/$1.log" 2>&1 &
  PIPEWIRE_PIDS+=("$!")
}
start_pipewire() {
  trap 'stop_pipewire; end_row' EXIT
  start_on_mutters_bus pipewire
  # The session manager connects to PipeWire once, when it starts.
  local deadline=$((SECONDS + 10))
  until [ -S "$RUN/pipewire-0" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail_run "PipeWire made no socket"
    sleep 0.05
  done
  start_on_mutters_bus wireplumber
}
stop_pipewire() {
  local pid
  for pid in "${PIPEWIRE_PIDS[@]}"; do
    stop_pid "$pid"
  done
  PIPEWIRE_PIDS=()
}

mutter_remote() { compositor_remote mutter_remote.py "$@"; }

press_keys() { mutter_remote keys "$@" || fail_run "mutter took no keys ($*)"; }

# mutter_screenshot PNG: the 1024x768 monitor, made into a picture.
mutter_screenshot() {
  local raw=$WORK/shots/mutter.bgrx
  mutter_remote screenshot "$raw" || fail_run "no screenshot through mutter's screen cast"
  [ "$(stat -c %s "$raw")" -eq $((1024 * 768 * 4)) ] ||
    fail_run "the screen cast's frame is $(stat -c %s "$raw") bytes, not 1024x768 BGRx"
  convert -size 1024x768 -depth 8 "bgra:$raw" -alpha off "$1"
}

# No frame for half a second: what the compositor had asked for before hiding the window has
# come.
frames_stopped() {
  local before
  before=$(swaps)
  sleep 0.5
  [ "$(swaps)" -eq "$before" ]
}

run_mutter() {
  "$system_python" -c 'from gi.repository import Gio' 2>/dev/null ||
    skip_row "python3-gi is not installed"
  start_mutter
  start_pipewire
  start_program
  first_frames
  local width height
  read -r width height <<<"$(last_viewport)"
  if [ "$width" != 640 ] || [ "$height" -ge 480 ]; then
    fail_run "told $width by $height: not the content of a framed window 640 wide"
  fi
  note "framed by us: the content is ${width}x${height}"
  # The window, title bar and all, is what is darker than mutter's background.
  local shot=$WORK/shots/mutter.png window
  mutter_screenshot "$shot"
  window=$(convert "$shot" -colorspace gray -threshold 10% -negate -trim -format '%wx%h%X%Y' info:)
  [ "${window%%[+-]*}" = 640x480 ] ||
    fail_run "the window is ${window%%[+-]*} on screen, not 640x480"
  note "the window is 640x480 on screen, at ${window#640x480}"
  check_lit "$shot" "$window"

  # mutter's own key bindings: Super+h minimises, Alt+Tab switches to (and so shows) the
  # window, Alt+F4 closes it.
  press_keys Super_L h
  await 10 "frames to stop when minimised" frames_stopped
  check_asleep "minimised" 0
  # mutter 46 and later suspend a window hidden for three seconds (xdg_toplevel's suspended
  # state, with a configure); mutter 43 has no such state.
  check_asleep "minimised for longer" 1
  press_keys Alt_L Tab
  await 10 "frames when shown again" more_swaps_than "$FRAMES_AFTER"
  draws
  note "shown again (Alt+Tab): drawing"
  press_keys Alt_L F4
  expect_status 0 "after Alt+F4"

  start_program
  first_frames
  kill_compositor
}

# ---------------------------------------------------------------------------------------------
# The Fatal Blow box on sway.

# With no EGL vendor library, EGL cannot start, the window cannot be made and the box comes up.
start_failing_program() {
  start_program __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json
}

box_up() { [ "$(sway_window | cut -d' ' -f2)" = Fatal_Blow ]; }

type_keys() { as env WAYLAND_DISPLAY="$SOCKET" wtype -s 300 "$@"; }

expect_fatal_blow() {
  expect_status 1 "$1"
  grep -qxF "Fatal Blow: Failed to create the effect window." "$WORK/stderr" ||
    fail_run "no Fatal Blow line on standard error"
}

run_box() {
  start_sway
  start_failing_program
  await 20 "the Fatal Blow box" box_up
  local app title width height type
  read -r app title width height type _ <<<"$(sway_window)"
  [ "$app" = smoke ] || fail_run "the box's app id is '$app'"
  [ "$type" = floating_con ] || fail_run "the box is $type, not floating"
  as env WAYLAND_DISPLAY="$SOCKET" grim "$WORK/shots/box.png" || fail_run "grim failed"
  check_lit "$WORK/shots/box.png"
  note "the box is up: ${width}x${height}, floating, drawn"
  type_keys -k a
  sleep 0.5
  alive || fail_run "a key that is no answer ended the box"
  type_keys -k Return
  expect_fatal_blow "after Return in the box"
  local key
  for key in Escape kill; do
    start_failing_program
    await 20 "the Fatal Blow box" box_up
    if [ "$key" = kill ]; then
      swaymsg_ "[pid=$PROGRAM_PID] kill" >/dev/null
    else
      type_keys -k "$key"
    fi
    expect_fatal_blow "after $key in the box"
  done
}

# The box's content in sway's layout, in logical pixels: WxH+X+Y.
box_geometry() {
  local width height x y
  read -r _ _ width height _ x y <<<"$(sway_window)"
  echo "${width}x${height}+${x}+${y}"
}

# box_sharp_at SCALE: a screenshot of the box's pixels on an output of that scale has more than
# 1 in 100 pixels of its own, as the scale row measures it; BOX_UNSHARED keeps the count.
box_sharp_at() {
  local geometry width height x y
  geometry=$(box_geometry)
  IFS='x+' read -r width height x y <<<"$geometry"
  as env WAYLAND_DISPLAY="$SOCKET" grim "$WORK/shots/boxscale.png" || return 1
  BOX_UNSHARED=$(unshared_pixels "$WORK/shots/boxscale.png" \
    "$((width * $1))x$((height * $1))+$((x * $1))+$((y * $1))")
  [ "$((BOX_UNSHARED * 100))" -gt "$((width * height * $1 * $1))" ]
}

box_size_is() { [ "$(box_geometry | cut -d+ -f1)" = "$1" ]; }

# output_scale SCALE: the output at that scale, still 1024x768 logical pixels.
output_scale() {
  swaymsg_ "output HEADLESS-1 resolution $((1024 * $1))x$((768 * $1)) scale $1" >/dev/null
}

run_boxscale() {
  start_sway
  start_failing_program
  await 20 "the Fatal Blow box" box_up
  local size
  size=$(box_geometry | cut -d+ -f1)
  # Turned under the box, which stays on the output: no enter or leave comes, only the
  # output's new scale (or, from wl_surface 6, the preferred buffer scale).
  output_scale 2
  await 10 "sharp box at scale 2" box_sharp_at 2
  box_size_is "$size" || fail_run "at scale 2 the box is $(box_geometry), at scale 1 ${size}"
  note "at scale 2: ${size} on the output as at scale 1, sharp: $BOX_UNSHARED pixels differ" \
    "from the box at half scale"
  type_keys -k Return
  expect_fatal_blow "after Return in the box"
}

seat_has_pointer() {
  swaymsg_ -r -t get_seats | python3 -c '
import json, sys
sys.exit(0 if any(seat["capabilities"] & 1 for seat in json.load(sys.stdin)) else 1)'
}

# drag X1 Y1 X2 Y2: button 1 pressed at one point of sway's 1024x768 layout and let go at the
# other, by a virtual pointer of its own. (sway's `seat - cursor set` holds back the motion
# under a pressed button until it is let go.)
drag() { as env WAYLAND_DISPLAY="$SOCKET" "$WORK/bin/wl_pointer" drag 1024 768 "$@"; }

run_boxclick() {
  [ -x "${SMOKE_WL_POINTER:-}" ] || skip_row "SMOKE_WL_POINTER names no wl_pointer"
  cp "$SMOKE_WL_POINTER" "$WORK/bin/wl_pointer"
  start_sway
  # Held from before the box, so that the seat has a pointer when the box opens and keeps one
  # while each drag's own pointer comes and goes.
  "${as_user[@]}" env WAYLAND_DISPLAY="$SOCKET" "$WORK/bin/wl_pointer" hold &
  POINTER_PID=$!
  local deadline=$((SECONDS + 10))
  until seat_has_pointer; do
    [ "$SECONDS" -lt "$deadline" ] || fail_run "the virtual pointer gave the seat no pointer"
    sleep 0.05
  done
  start_failing_program
  await 20 "the Fatal Blow box" box_up
  local width height x y ok_x ok_y
  IFS='x+' read -r width height x y <<<"$(box_geometry)"
  read -r ok_x ok_y <<<"$("$WORK/bin/wl_pointer" ok "$width" "$height")"
  local ok="$((x + ok_x)) $((y + ok_y))" corner="$((x + 4)) $((y + 4))"
  note "the box at ${width}x${height}+$x+$y, OK's middle at $ok"
  # shellcheck disable=SC2086 # each point is its two coordinates
  drag $ok $corner
  sleep 0.5
  alive || fail_run "a press on OK let go elsewhere ended the box"
  # shellcheck disable=SC2086
  drag $corner $ok
  sleep 0.5
  alive || fail_run "a press elsewhere let go on OK ended the box"
  note "a press on OK let go elsewhere, and a press elsewhere let go on OK: still up"
  # shellcheck disable=SC2086
  drag $ok $ok
  expect_fatal_blow "after a click on OK"
  stop_pid "$POINTER_PID"
}

# ---------------------------------------------------------------------------------------------
# The Fatal Blow box on mutter, in a frame of our own (libdecor's).

# What changed on the screen since EMPTY, as WxH+X+Y: the box and its frame, the faint shadow
# left out.
changed_region() {
  compare -fuzz 12% -compose src -highlight-color white -lowlight-color black "$1" "$2" \
    "$WORK/shots/changed.png" 2>/dev/null || true
  convert "$WORK/shots/changed.png" -trim -format '%wx%h%X%Y' info:
}

BOX_REGION=
box_on_mutter() {
  mutter_screenshot "$WORK/shots/mutterbox.png"
  BOX_REGION=$(changed_region "$WORK/shots/empty.png" "$WORK/shots/mutterbox.png")
  local width height
  IFS=x read -r width height <<<"${BOX_REGION%%[+-]*}"
  # The box's 299x106 content, with libdecor's title bar above it.
  [ "$width" -ge 299 ] && [ "$width" -le 320 ] && [ "$height" -gt 106 ] && [ "$height" -le 160 ]
}

run_mutterbox() {
  "$system_python" -c 'from gi.repository import Gio' 2>/dev/null ||
    skip_row "python3-gi is not installed"
  start_mutter
  start_pipewire
  mutter_screenshot "$WORK/shots/empty.png"
  start_failing_program
  await 20 "box in a frame on the screen" box_on_mutter
  note "the box is up in our frame: ${BOX_REGION}"
  check_lit "$WORK/shots/mutterbox.png" "$BOX_REGION"
  press_keys a
  sleep 0.5
  alive || fail_run "a key that is no answer ended the box"
  press_keys Return
  expect_fatal_blow "after Return in the box"
}

# ---------------------------------------------------------------------------------------------
# cage: one fullscreen client.

run_cage() {
  # cage runs one application of its own; the program joins it as a second client, which cage
  # shows fullscreen on top.
  start_compositor cage -- sleep 600
  start_program
  first_frames
  await 10 "the output's size told" last_viewport_is "1280 720"
  note "fullscreen at 1280x720"
  as env WAYLAND_DISPLAY="$SOCKET" grim "$WORK/shots/cage.png" || fail_run "grim failed"
  check_lit "$WORK/shots/cage.png"
  kill_compositor
}

# ---------------------------------------------------------------------------------------------
# KWin: framed by the compositor, minimised and restored, closed, all through KWin's session
# bus.

# The packaged kwin_wayland carries a file capability, which a container refuses to exec;
# a copy of it has none. It keeps its name: KWin finds its parts by it.
start_kwin() {
  mkdir -p "$WORK/bin/kwin"
  cp "$(command -v kwin_wayland)" "$WORK/bin/kwin/kwin_wayland"
  [ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$WORK/bin/kwin"
  start_compositor_on_its_bus KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    QT_LOGGING_RULES='js.debug=true' "$WORK/bin/kwin/kwin_wayland" --virtual --no-lockscreen \
    --width 1024 --height 768 --socket wayland-smoke
}

kwin_remote() { compositor_remote kwin_remote.py "$@"; }

KWIN_SCRIPTS=0
# kwin_do STATEMENTS: runs them in a KWin script, with w the program's window.
kwin_do() {
  KWIN_SCRIPTS=$((KWIN_SCRIPTS + 1))
  local script=$WORK/kwin-$KWIN_SCRIPTS.js
  cat >"$script" <<JS
var mark = "smoke-kwin $KWIN_SCRIPTS";
var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < windows.length; i++) {
  var w = windows[i];
  if (w.pid == $PROGRAM_PID) {
    $1
  }
}
print(mark + " done");
JS
  [ ${#as_user[@]} -eq 0 ] || chown nobody:nogroup "$script"
  kwin_remote script "$script" || fail_run "KWin did not run a script"
  await 10 "KWin's script $KWIN_SCRIPTS" grep -q "smoke-kwin $KWIN_SCRIPTS done" "$WORK/compositor.log"
}

# The program's window as KWin has it, in KWIN_WINDOW: "app_id title frame_geometry
# content_geometry", each geometry WxH+X+Y, the title's blanks as underscores.
kwin_window() {
  kwin_do '
    var f = w.frameGeometry, b = w.bufferGeometry;
    print(mark + " window " + w.resourceClass + " " + w.caption.replace(/ /g, "_") + " " +
          f.width + "x" + f.height + "+" + f.x + "+" + f.y + " " +
          b.width + "x" + b.height + "+" + b.x + "+" + b.y);'
  KWIN_WINDOW=$(grep -o "smoke-kwin $KWIN_SCRIPTS window .*" "$WORK/compositor.log" |
    head -n 1 | cut -d' ' -f4-)
}

run_kwin() {
  "$system_python" -c 'from gi.repository import Gio' 2>/dev/null ||
    skip_row "python3-gi is not installed"
  start_kwin
  start_program
  first_frames
  local app title frame content
  kwin_window
  read -r app title frame content <<<"$KWIN_WINDOW"
  if [ "$app" != smoke ] || [ "$title" != Smoke ]; then
    fail_run "app id '$app', title '$title'"
  fi
  await 10 "the size asked for told" last_viewport_is "640 480"
  [ "${content%%+*}" = 640x480 ] || fail_run "the content is $content, not 640x480"
  local frame_height=${frame#*x}
  frame_height=${frame_height%%+*}
  [ "$frame_height" -gt 480 ] || fail_run "no frame of KWin's: the window is $frame"
  note "app id $app, title $title: content $content in KWin's frame $frame"
  local shot=0
  kwin_remote screenshot "$WORK/shots/kwin.ppm" >"$WORK/kwin-shot.log" || shot=$?
  case $shot in
    0) check_lit "$WORK/shots/kwin.ppm" "$content" ;;
    3) note "no screenshot: $(cat "$WORK/kwin-shot.log")" ;;
    *) fail_run "KWin's screenshot failed" ;;
  esac

  kwin_do 'w.minimized = true;'
  check_asleep "minimised" 0.3
  kwin_do 'w.minimized = false;'
  await 10 "frames when restored" more_swaps_than "$FRAMES_AFTER"
  draws
  note "restored: drawing"

  kwin_do 'w.closeWindow();'
  expect_status 0 "after KWin's closeWindow()"

  start_program
  first_frames
  kill_compositor
}

# ---------------------------------------------------------------------------------------------
# No compositor and no X server.

run_fatal() {
  if [ "$socket" != unset ]; then
    SOCKET=$socket
  fi
  start_program
  expect_status 1 "with no compositor and no X server"
  expect=${expect//@RUN@/$RUN}
  for line in "$expect" "X11: DISPLAY is not set" "Fatal Blow: Failed to create the effect window."; do
    grep -qxF "$line" "$WORK/stderr" || fail_run "no line '$line' on standard error"
  done
  note "said: $(tr '\n' '|' <"$WORK/stderr")"
}


SOCKET=
"run_$kind"
echo "PASS: $row"
