#!/usr/bin/env bash
# Measures the program beside its anchors and prints one table. Each row's two sides are
# measured in this run, on this machine, alternately where they are separate processes, and
# each figure is the median of several runs.
#
#   bench/run.sh
#
# Settings, from the environment: FRAMES (frames the rate is taken over, 3000), RUNS (runs of
# each program, 3), DJPEG_RUNS (runs of djpeg per file, 15), SIDE (the test JPEG's side, 4096),
# SMOKE_BENCH_BUILD (the build folder, build-bench/).
#
# The frame rows run the program and Mesa's glxgears in 640x480 windows on a private Xvfb with
# Mesa's llvmpipe. Frame times come from their own glXSwapBuffers calls, through the swap timer
# (bench/swap_timer.cpp, an LD_PRELOAD library); memory is GNU time's peak resident set. The
# program is closed with WM_DELETE_WINDOW and must exit 0; glxgears is closed with Escape.
#
# After its table comes bench/wayland.sh's: the program on sway natively, through Xwayland and
# beside a direct EGL client (its own settings are named there; RUNS is shared).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# shellcheck source=tools/x/x_session.sh
source "$root/tools/x/x_session.sh"
# shellcheck source=bench/table.sh
source "$root/bench/table.sh"

frames=${FRAMES:-3000}
runs=${RUNS:-3}
djpeg_runs=${DJPEG_RUNS:-15}
side=${SIDE:-4096}
build=${SMOKE_BENCH_BUILD:-$root/build-bench}

install_missing "${build_packages[@]}" xvfb mesa-utils libjpeg-turbo-progs time libbenchmark-dev \
  xdotool

echo "building into $build ..." >&2
cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The Windows build, for its frame rate under Wine beside the Linux build's.
echo "building the Windows program into $build/windows-x86_64 ..." >&2
bash "$root/tools/build_windows.sh" --build "$build/windows-x86_64" >/dev/null
smoke_exe=$build/windows-x86_64/smoke/smoke.exe

begin_program_run
work=$WORK

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
xwin=$build/main/tools/x/smoke_xwin
start_x_session "$xwin" 1024x768x24
# Wine's prefix for the bench, made once; Wine's opengl32 draws through the same host GLX, so
# the swap timer (its build that answers lookups by handle) counts smoke.exe's frames as it
# counts the Linux build's.
export WINEPREFIX=$build/wineprefix
WINE_RUN_DISPLAY=1 bash "$root/tests/windows/wine_run.sh" --prepare

# run_frames LABEL WINDOW_NAME CLOSE_COMMAND SIZE PROGRAM...: one timed run of a program;
# appends "first_swap_ms fps peak_kb lit_pixels" to $work/LABEL. SIZE is WIDTHxHEIGHT to resize the window
# to once it is shown (the rate then leaves out the first 500 frames), or - to leave it.
run_frames() {
  local label=$1 name=$2 close=$3 size=$4
  shift 4
  local out=$work/$label.swap skip=60
  [ "$size" = - ] || skip=500
  rm -f "$out" "$work/$label.time"
  SWAP_TIMER_OUT=$out SWAP_TIMER_SKIP=$skip SWAP_TIMER_FRAMES=$frames \
    LD_PRELOAD=${SWAP_TIMER_LIBRARY:-$build/libswap_timer.so} \
    /usr/bin/time -f %M -o "$work/$label.time" "$build/bench_launch" "$@" \
    >"$work/$label.log" 2>&1 &
  local pid=$!
  local window
  if ! window=$("$xwin" find-name "$name" 20000); then
    echo "$label: no window" >&2
    cat "$work/$label.log" >&2
    stop_pid "$pid"
    return 1
  fi
  if [ "$size" != - ]; then
    "$xwin" resize "$window" "${size%x*}" "${size#*x}"
  fi
  local waited=0
  while [ ! -f "$out" ]; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$waited" -ge 1200 ]; then
      echo "$label: no $frames frames after $((waited / 10)) s" >&2
      cat "$work/$label.log" >&2
      stop_pid "$pid"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # How much of the window the picture lights, for the notes under the table.
  local lit
  lit=$("$xwin" grab "$window" | cut -d' ' -f2)
  "$xwin" "$close" "$window"
  local status=0
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$label exited with status $status" >&2
    cat "$work/$label.log" >&2
    return 1
  fi
  local first fps
  first=$(sed -n 's/^first_swap_ms=//p' "$out")
  fps=$(sed -n 's/^fps=//p' "$out")
  echo "$first $fps $(tail -n 1 "$work/$label.time") $lit" >>"$work/$label"
}

# ms_of_run COMMAND...: wall time of one run in milliseconds.
ms_of_run() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

echo "frames: $runs runs each of the program, glxgears and the Windows program under Wine," \
  "$frames frames a run ..." >&2
for _ in $(seq "$runs"); do
  (cd "$root/assets" && run_frames smoke Smoke close - "$build/main/smoke")
  run_frames glxgears glxgears escape - glxgears -geometry 640x480
  (cd "$root/assets" && SWAP_TIMER_LIBRARY=$build/libswap_timer_by_handle.so \
    run_frames smoke_wine Smoke close - wine "$smoke_exe")
done
wineserver -k 2>/dev/null || true
# The same at a quarter of the pixels: a program bound by filling pixels gains the most.
for _ in $(seq "$runs"); do
  (cd "$root/assets" && run_frames smoke_small Smoke close 320x240 "$build/main/smoke")
  run_frames glxgears_small glxgears escape - glxgears -geometry 320x240
done

# run_minimised LABEL WINDOW_NAME CLOSE_COMMAND PROGRAM...: the CPU a program uses over
# MINIMISED_SECONDS (5) while its window is unmapped, as minimising it without a window manager
# does; appends the share of one core, in per cent, to $work/LABEL.
run_minimised() {
  local label=$1 name=$2 close=$3
  shift 3
  "$@" >"$work/$label.log" 2>&1 &
  local pid=$! window
  if ! window=$("$xwin" find-name "$name" 20000); then
    echo "$label: no window" >&2
    stop_pid "$pid"
    return 1
  fi
  sleep 1
  xdotool windowunmap "$window"
  sleep 0.5
  local seconds=${MINIMISED_SECONDS:-5} before after
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  "$xwin" "$close" "$window"
  wait "$pid" || true
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.1f\n", 100 * t / (hz * s) }' >>"$work/$label"
}

echo "minimised: $runs runs each of the program and glxgears ..." >&2
for _ in $(seq "$runs"); do
  (cd "$root/assets" && run_minimised smoke_minimised Smoke close "$build/main/smoke")
  run_minimised glxgears_minimised glxgears escape glxgears -geometry 640x480
done

# The two dearest legal sprites (the JPEG layer's hostile table) in place of the shipped one:
# what each costs the program in peak memory and in time to its first frame.
echo "hostile sprites: the program started with each as its smoke.jpg ..." >&2
"$build/bench_make_hostile" "$work"
for _ in $(seq "$runs"); do
  for name in large_444 many_scans; do
    mkdir -p "$work/sprite_$name"
    cp "$work/$name.jpg" "$work/sprite_$name/smoke.jpg"
    (cd "$work/sprite_$name" && frames=300 run_frames "hostile_$name" Smoke close - \
      "$build/main/smoke")
  done
done

echo "decode: a ${side}x${side} colour JPEG ..." >&2
large=$work/large.jpg
sprite=$root/assets/smoke.jpg
"$build/bench_make_photo" "$side" "$side" "$work/large.ppm"
cjpeg -quality 90 -outfile "$large" "$work/large.ppm"
rm -f "$work/large.ppm"
for _ in $(seq "$djpeg_runs"); do
  ms_of_run djpeg -outfile /dev/null "$large" >>"$work/djpeg_large"
  ms_of_run djpeg -outfile /dev/null "$sprite" >>"$work/djpeg_sprite"
done
"$build/jpeg_bench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=csv "$large" "$sprite" >"$work/bench.csv" 2>"$work/bench.log" || {
  cat "$work/bench.log" >&2
  exit 1
}

echo "frame: the effect's own frame, offscreen ..." >&2
(cd "$root/assets" && "$build/frame_bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv "$root/assets") \
  >"$work/frame.csv" 2>"$work/frame.log" || {
  cat "$work/frame.log" >&2
  exit 1
}

# bench_value NAME UNIT [CSV]: the median real time of a Google Benchmark row, in UNIT (ms or
# us), from jpeg_bench's results or the CSV given.
bench_value() {
  awk -F, -v name="\"$1_median\"" -v want="$2" '
    $1 == name {
      scale = 1
      if ($5 == "ms" && want == "us") scale = 1000
      if ($5 == "us" && want == "ms") scale = 0.001
      if ($5 == "ns") scale = (want == "us") ? 0.001 : 0.000001
      printf "%.3f\n", $3 * scale
    }' "${3:-$work/bench.csv}"
}

# frame_counter NAME COLUMN: a user counter (fragments, overdraw) of a frame_bench median row.
frame_counter() {
  awk -F, -v name="\"$1_median\"" -v column="$2" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"" column "\"" || $i == column) c = i }
    $1 == name { printf "%.2f\n", $c }' "$work/frame.csv"
}


smoke_first=$(column_of smoke 1)
smoke_fps=$(column_of smoke 2)
smoke_kb=$(column_of smoke 3)
gears_first=$(column_of glxgears 1)
gears_fps=$(column_of glxgears 2)
gears_kb=$(column_of glxgears 3)
smoke_small_fps=$(column_of smoke_small 2)
large_first=$(column_of hostile_large_444 1)
large_kb=$(column_of hostile_large_444 3)
scans_first=$(column_of hostile_many_scans 1)
scans_kb=$(column_of hostile_many_scans 3)
gears_small_fps=$(column_of glxgears_small 2)
wine_fps=$(column_of smoke_wine 2)

row() {
  awk -v m="$1" -v a="$2" -v an="$3" -v b="$4" 'BEGIN {
    ratio = (b + 0 != 0) ? sprintf("%.2f", a / b) : "-"
    printf "| %s | %s | %s | %s | %s |\n", m, a, an, b, ratio
  }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f\n", k / 1024 }'; }

mesa=$(glxinfo -B 2>/dev/null | sed -n 's/^OpenGL version string: //p' | head -n 1)
renderer=$(glxinfo -B 2>/dev/null | sed -n 's/^OpenGL renderer string: //p' | head -n 1)
echo
echo "Machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)"
echo "Mesa: $mesa; $renderer, ${LP_NUM_THREADS:-default} rasteriser threads"
echo "libjpeg-turbo: $(dpkg-query -W -f='${Version}' libjpeg62-turbo 2>/dev/null)"
echo "Wine: $(wine --version 2>/dev/null)"
echo "Load average when done: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Frames: median of $runs runs, $frames frames each after the first 60 (500 where resized);" \
  "decode: median of 9 repetitions, interleaved (Google Benchmark), and of $djpeg_runs djpeg runs"
echo
echo "| measure | smoke | anchor | anchor's value | smoke / anchor |"
echo "|---|---|---|---|---|"
row "frames per second, 640x480 window" "$(fixed "$smoke_fps" 0)" \
  "glxgears -geometry 640x480" "$(fixed "$gears_fps" 0)"
row "frames per second, 640x480 window, the Windows build under Wine" "$(fixed "$wine_fps" 0)" \
  "the Linux build, 640x480" "$(fixed "$smoke_fps" 0)"
row "frames per second, 320x240 window" "$(fixed "$smoke_small_fps" 0)" \
  "glxgears -geometry 320x240" "$(fixed "$gears_small_fps" 0)"
row "process start to first presented frame, ms" "$(fixed "$smoke_first" 1)" \
  "glxgears" "$(fixed "$gears_first" 1)"
row "peak resident memory, MiB" "$(mib "$smoke_kb")" "glxgears" "$(mib "$gears_kb")"
row "CPU while minimised (unmapped), % of one core" "$(median <"$work/smoke_minimised")" \
  "glxgears, unmapped" "$(median <"$work/glxgears_minimised")"
row "peak resident memory, 9000x9000 progressive 4:4:4 sprite (0.5 MB), MiB" "$(mib "$large_kb")" \
  "the shipped sprite" "$(mib "$smoke_kb")"
row "process start to first presented frame, 9000x9000 progressive 4:4:4 sprite, ms" \
  "$(fixed "$large_first" 1)" "the shipped sprite" "$(fixed "$smoke_first" 1)"
row "peak resident memory, 4096x4096 sprite in 1513 scans, MiB" "$(mib "$scans_kb")" \
  "the shipped sprite" "$(mib "$smoke_kb")"
row "process start to first presented frame, 4096x4096 sprite in 1513 scans, ms" \
  "$(fixed "$scans_first" 1)" "the shipped sprite" "$(fixed "$smoke_first" 1)"
row "decode ${side}x${side} colour JPEG, ms (ijlRead, in process)" \
  "$(bench_value ijl_decode/large ms)" "djpeg -outfile /dev/null (whole process)" \
  "$(median <"$work/djpeg_large")"
row "decode ${side}x${side} colour JPEG, ms (ijlRead, in process)" \
  "$(bench_value ijl_decode/large ms)" "libjpeg-turbo's decode loop, in process" \
  "$(bench_value libjpeg_decode/large ms)"
row "sprite load, assets/smoke.jpg, us (Texture::LoadJpeg)" \
  "$(bench_value texture_load/sprite us)" "djpeg -outfile /dev/null (whole process)" \
  "$(awk -v m="$(median <"$work/djpeg_sprite")" 'BEGIN { printf "%.1f\n", m * 1000 }')"
row "sprite decode alone, us (ijlRead)" "$(bench_value ijl_decode/sprite us)" \
  "libjpeg-turbo's decode loop, in process" "$(bench_value libjpeg_decode/sprite us)"
row "sprite mipmaps alone, us (gluBuild2DMipmaps)" "$(bench_value mipmaps/sprite us)" \
  "sprite load (Texture::LoadJpeg)" "$(bench_value texture_load/sprite us)"
pixels=$((640 * 480))
echo
echo "Notes, from the same run:"
echo "- The effect's frame drawn offscreen (EGL pbuffer, no window, no swap), to glFinish:" \
  "$(bench_value render_frame/640/480 us "$work/frame.csv") us at 640x480," \
  "$(bench_value render_frame/320/240 us "$work/frame.csv") us at 320x240. It shades" \
  "$(frame_counter render_frame/640/480 fragments | awk '{ printf "%.0f", $1 }') fragments a frame" \
  "at 640x480, $(frame_counter render_frame/640/480 overdraw)x the window's pixels."
echo "- Lit (not black) pixels at the end of a 640x480 run: smoke $(column_of smoke 4)," \
  "glxgears $(column_of glxgears 4), of $pixels."
echo "- The sprite's parameter read alone (ijlRead READPARAMS, which Texture::LoadJpeg makes before" \
  "the whole-image read parses the header again): $(bench_value ijl_params/sprite us) us."

# The Wayland rows, in a sway of their own; this run's Xvfb stays out of it.
echo
SMOKE_BENCH_BUILD=$build RUNS=$runs bash "$root/bench/wayland.sh"
