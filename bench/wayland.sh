#!/usr/bin/env bash
# The Wayland rows: in one headless sway with Xwayland, the program as a native Wayland client,
# the same program through Xwayland, and the anchor, a direct EGL Wayland client drawing the
# same frame with the effect's own code (bench/egl_anchor.cpp), run alternately, RUNS times
# each; prints one table. bench/run.sh runs it after its own rows; it also runs alone.
#
#   bench/wayland.sh
#
# Settings, from the environment: WAYLAND_FRAMES (frames the rate is taken over at 60 Hz, 300),
# WAYLAND_FAST_FRAMES (the same at 1000 Hz, 2000), RUNS (runs of each, 3), MINIMISED_SECONDS
# (the hidden CPU's span, 5), SMOKE_BENCH_BUILD (the build folder, build-bench/).
#
# sway runs headless with the pixman renderer and one output of 1024x768, Xwayland started with
# it, every window floating with no border, so all three draw 640x480 and sway composites the
# same. The native program and the anchor draw a frame each time sway has taken the last (a
# frame callback), so sway's output rate paces them: each round runs the three at 60 Hz, as a
# desktop would, then at 1000 Hz (wlroots' headless output takes any rate), where the pacing
# no longer limits them and what the frame costs does. sway refuses to run as root: as root,
# sway and the clients run as nobody, from copies in a folder of their own. Frames come from
# the clients' own swaps through the swap timer (eglSwapBuffers natively, glXSwapBuffers
# through Xwayland); a window is hidden with sway's "move scratchpad" and closed with its
# "kill", and each client must then exit 0.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# shellcheck source=tools/x/x_session.sh
source "$root/tools/x/x_session.sh"
# shellcheck source=bench/table.sh
source "$root/bench/table.sh"

frames=${WAYLAND_FRAMES:-300}
fast_frames=${WAYLAND_FAST_FRAMES:-2000}
runs=${RUNS:-3}
hidden_seconds=${MINIMISED_SECONDS:-5}
build=${SMOKE_BENCH_BUILD:-$root/build-bench}

install_missing "${build_packages[@]}" sway xwayland python3
echo "building into $build ..." >&2
cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

begin_program_run
work=$WORK
SWAY_PID=
end_wayland_run() {
  stop_pid "$SWAY_PID"
  end_program_run
}
trap end_wayland_run EXIT

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run_dir=$work/run
mkdir -p "$run_dir" "$work/home" "$work/bin" "$work/assets" "$work/out"
chmod 700 "$run_dir"
cp "$build/main/smoke" "$build/bench_egl_anchor" "$build/bench_launch" "$build/libswap_timer.so" \
  "$work/bin/"
cp "$root/assets/smoke.jpg" "$work/assets/"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work"

unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET SWAYSOCK SESSION_MANAGER
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$run_dir
# No session bus: libdecor finds none rather than starting one that would outlive the run.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run_dir/no-session-bus
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman

as() { "${as_user[@]}" "$@"; }

# "xwayland force" starts Xwayland with sway rather than at its first client, so no client's
# first frame waits for the X server to start.
cat >"$work/sway.config" <<'EOF'
output HEADLESS-1 mode 1024x768@60Hz
xwayland force
default_border none
default_floating_border none
for_window [title=".*"] floating enable
EOF

"${as_user[@]}" env sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
SWAY_PID=$!
socket='' ipc=''
deadline=$((SECONDS + 30))
until [ -n "$socket" ] && [ -n "$ipc" ]; do
  kill -0 "$SWAY_PID" 2>/dev/null || fail_run "sway did not start: $(tail -n 5 "$work/sway.log")"
  [ "$SECONDS" -lt "$deadline" ] || fail_run "sway made no sockets"
  sleep 0.05
  socket=$(find "$run_dir" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
  ipc=$(find "$run_dir" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
done
swaymsg_() { as env SWAYSOCK="$ipc" swaymsg "$@"; }

# Xwayland's display, as sway gives it to what it starts.
rm -f "$work/out/display"
swaymsg_ exec "printenv DISPLAY >$work/out/display.part && mv $work/out/display.part $work/out/display" \
  >/dev/null
deadline=$((SECONDS + 10))
until [ -s "$work/out/display" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail_run "sway gave no Xwayland display"
  sleep 0.05
done
x_display=$(cat "$work/out/display")
[ -n "$x_display" ] || fail_run "sway runs no Xwayland"
# wlroots starts Xwayland through a second fork, so it is no child of sway: it is found by its
# display, its first argument.
xwayland_pid=
for pid in $(pgrep -x Xwayland || true); do
  if [ "$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n 2p)" = "$x_display" ]; then
    xwayland_pid=$pid
  fi
done
[ -n "$xwayland_pid" ] || fail_run "no Xwayland process for $x_display"

# The environment of each kind of client: a native one sees only the compositor, one through
# Xwayland only the X server.
client_env() {
  case $1 in
    xwayland) echo "DISPLAY=$x_display" ;;
    *) echo "WAYLAND_DISPLAY=$socket" ;;
  esac
}

client_program() {
  case $1 in
    anchor) echo "$work/bin/bench_egl_anchor" ;;
    *) echo "$work/bin/smoke" ;;
  esac
}

# ticks_of PID WHAT: its user and system time so far, in clock ticks.
ticks_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || fail_run "$2 (process $1) ended while measured"
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' <<<"$stat"
}

swaps_of() {
  local count
  count=$(tr -dc '0-9' <"$1" 2>/dev/null || true)
  echo $((10#${count:-0}))
}

# Share of one core, in per cent, of TICKS over SECONDS.
core_share() {
  awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.1f\n", 100 * t / (hz * s) }'
}

# The client's window in sway's tree: "width height" of its content.
window_size() {
  swaymsg_ -r -t get_tree | python3 "$root/tools/wayland/sway_window.py" "$1" |
    awk 'NR == 1 { print $3, $4 }'
}

# run_client KIND FRAMES [LABEL]: one run of the kind (native, xwayland or anchor). It draws
# until the swap timer has timed FRAMES swaps after the first 60; then, unless LABEL is given,
# it is hidden in the scratchpad for MINIMISED_SECONDS; then it is closed. Appends
# "first_swap_ms fps width height" and, when hidden, "hidden_cpu_percent frames_while_hidden
# xwayland_cpu_percent" to $work/LABEL (KIND by default). With FRAMES 0 it is only started,
# shown for 60 frames and closed: a warm-up, which fills Mesa's shader cache.
run_client() {
  local kind=$1 count=$2 label=${3:-$1}
  local out=$work/out/$kind.swap swaps=$work/out/$kind.count
  rm -f "$out" "$swaps"
  local -a environment
  read -r -a environment <<<"$(client_env "$kind")"
  cd "$work/assets"
  "${as_user[@]}" env "${environment[@]}" SWAP_TIMER_OUT="$out" SWAP_TIMER_SKIP=60 \
    SWAP_TIMER_FRAMES="$((count > 0 ? count : 1))" SWAP_TIMER_COUNT="$swaps" \
    LD_PRELOAD="$work/bin/libswap_timer.so" "$work/bin/bench_launch" "$(client_program "$kind")" \
    >"$work/out/$kind.log" 2>&1 &
  PROGRAM_PID=$!
  cd - >/dev/null
  local deadline=$((SECONDS + 120))
  until [ -f "$out" ]; do
    kill -0 "$PROGRAM_PID" 2>/dev/null || fail_run "$kind ended early: $(tail -n 5 "$work/out/$kind.log")"
    [ "$SECONDS" -lt "$deadline" ] || fail_run "$kind: no $count frames in 120 s"
    sleep 0.1
  done
  local result
  result="$(sed -n 's/^first_swap_ms=//p' "$out") $(sed -n 's/^fps=//p' "$out")"
  result+=" $(window_size "$PROGRAM_PID")"
  [ "$count" -eq 0 ] || [ "$label" != "$kind" ] || result+=" $(hidden_use "$kind" "$swaps")"
  swaymsg_ "[pid=$PROGRAM_PID] kill" >/dev/null
  local status=0 closing=$((SECONDS + 10))
  while kill -0 "$PROGRAM_PID" 2>/dev/null; do
    [ "$SECONDS" -lt "$closing" ] || fail_run "$kind still runs 10 s after sway's kill"
    sleep 0.05
  done
  wait "$PROGRAM_PID" || status=$?
  PROGRAM_PID=
  [ "$status" -eq 0 ] || fail_run "$kind exited with status $status: $(tail -n 5 "$work/out/$kind.log")"
  [ "$count" -eq 0 ] || echo "$result" >>"$work/$label"
}

# hidden_use KIND SWAP_COUNT_FILE: hides the running client in the scratchpad and prints its
# CPU over MINIMISED_SECONDS (% of one core), the frames it drew meanwhile, and Xwayland's CPU.
hidden_use() {
  swaymsg_ "[pid=$PROGRAM_PID] move scratchpad" >/dev/null
  # What was on its way to the screen lands first.
  sleep 0.5
  local ticks xticks drawn
  ticks=$(ticks_of "$PROGRAM_PID" "$1")
  xticks=$(ticks_of "$xwayland_pid" Xwayland)
  drawn=$(swaps_of "$2")
  sleep "$hidden_seconds"
  local ticks_after xticks_after drawn_after
  ticks_after=$(ticks_of "$PROGRAM_PID" "$1")
  xticks_after=$(ticks_of "$xwayland_pid" Xwayland)
  drawn_after=$(swaps_of "$2")
  echo "$(core_share $((ticks_after - ticks)) "$hidden_seconds") $((drawn_after - drawn))" \
    "$(core_share $((xticks_after - xticks)) "$hidden_seconds")"
}

set_refresh() { swaymsg_ "output HEADLESS-1 mode 1024x768@${1}Hz" >/dev/null; }

kinds=(native xwayland anchor)
echo "wayland: a warm-up of each, then $runs rounds of the program (native and through" \
  "Xwayland) and the EGL anchor in sway, $frames frames at 60 Hz with the hidden CPU, then" \
  "$fast_frames at 1000 Hz ..." >&2
for kind in "${kinds[@]}"; do
  run_client "$kind" 0
done
for _ in $(seq "$runs"); do
  set_refresh 60
  for kind in "${kinds[@]}"; do
    run_client "$kind" "$frames"
  done
  set_refresh 1000
  for kind in "${kinds[@]}"; do
    run_client "$kind" "$fast_frames" "${kind}_fast"
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b + 0 != 0) ? sprintf("%.2f", a / b) : "-" }'; }

# row MEASURE COLUMN DIGITS [SUFFIX]: the three medians side by side (of the runs labelled
# KIND SUFFIX), and native beside the anchor.
row() {
  local native xwayland anchor
  native=$(fixed "$(column_of "native${4:-}" "$2")" "$3")
  xwayland=$(fixed "$(column_of "xwayland${4:-}" "$2")" "$3")
  anchor=$(fixed "$(column_of "anchor${4:-}" "$2")" "$3")
  echo "| $1 | $native | $xwayland | $anchor | $(ratio "$native" "$anchor") |"
}

echo
echo "Wayland: sway $(sway --version 2>/dev/null | awk '{ print $3 }'), headless, pixman;" \
  "Xwayland $(dpkg-query -W -f='${Version}' xwayland 2>/dev/null); median of $runs runs," \
  "$frames frames each after the first 60 at 60 Hz, $fast_frames at 1000 Hz; hidden for" \
  "$hidden_seconds s; load average when done: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| measure | smoke, native Wayland | smoke through Xwayland | EGL anchor | native / anchor |"
echo "|---|---|---|---|---|"
row "frames per second, 640x480 window, sway's output at 60 Hz" 2 0
row "frames per second, 640x480 window, sway's output at 1000 Hz" 2 0 _fast
row "process start to first presented frame, ms" 1 1
row "CPU while hidden (sway's scratchpad), % of one core" 5 1
echo
echo "Notes, from the same run:"
echo "- Frames drawn while hidden (median): native $(column_of native 6)," \
  "through Xwayland $(column_of xwayland 6), anchor $(column_of anchor 6)."
echo "- Xwayland's own CPU over the same seconds, % of one core: while the program through it" \
  "was hidden $(column_of xwayland 7), while the native program was $(column_of native 7)."
echo "- Window content in sway's tree: native $(column_of native 3)x$(column_of native 4)," \
  "through Xwayland $(column_of xwayland 3)x$(column_of xwayland 4)," \
  "anchor $(column_of anchor 3)x$(column_of anchor 4)."
runs_of() { awk -v c="$2" '{ printf "%s%.0f", (NR > 1 ? ", " : ""), $c }' "$work/$1"; }
echo "- Process start to first presented frame, each run in turn, ms: native $(runs_of native 1);" \
  "through Xwayland $(runs_of xwayland 1); anchor $(runs_of anchor 1)."
echo "- Process start to first presented frame at 1000 Hz: native" \
  "$(fixed "$(column_of native_fast 1)" 1), through Xwayland" \
  "$(fixed "$(column_of xwayland_fast 1)" 1), anchor $(fixed "$(column_of anchor_fast 1)" 1) ms."
