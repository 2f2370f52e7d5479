#!/usr/bin/env bash
# A resize storm on the real program's window under its own Xvfb, bare or with openbox:
# hundreds of size changes (1-pixel sides, X's smallest, and sizes far beyond the screen
# included), minimise and restore, unmap and map, resizes while hidden. Afterwards the program
# must still draw, fill a window of the size it was given last (its viewport followed), report
# no X or GLX error, and exit 0 when sent WM_DELETE_WINDOW.
#
#   resize_storm_test.sh SMOKE XWIN ASSETS_DIR [--openbox]
#
# STORM (400) sets how many resizes the helper makes in a row; SEED (1) their random sizes.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ] || { [ $# -eq 4 ] && [ "$4" != --openbox ]; }; then
  echo "usage: $0 SMOKE XWIN ASSETS_DIR [--openbox]" >&2
  exit 2
fi
smoke=$1
xwin=$2
assets=$3
manager=${4:-}
storm=${STORM:-400}
seed=${SEED:-1}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/x/x_session.sh
source "$here/../../tools/x/x_session.sh"

begin_program_run

alive() {
  kill -0 "$PROGRAM_PID" 2>/dev/null || fail_run "the program ended during: $1"
}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail_run "$tool is not installed"
done
if [ "$manager" = --openbox ]; then
  command -v openbox >/dev/null || fail_run "openbox is not installed"
fi
# shellcheck disable=SC2086 # no flag, or one
start_x_session "$xwin" 1024x768x24 $manager || fail_run "no X session"

cd "$assets"
"$smoke" >"$WORK/stdout" 2>"$WORK/stderr" &
PROGRAM_PID=$!
window=$("$xwin" find-pid "$PROGRAM_PID" 20000) || fail_run "no window appeared"

# still_drawing: two grabs a moment apart differ, and the picture is not all black.
still_drawing() {
  local first second tries=0
  first=$("$xwin" grab "$window") || fail_run "cannot grab the window"
  while :; do
    sleep 0.2
    second=$("$xwin" grab "$window") || fail_run "cannot grab the window"
    if [ "${first%% *}" != "${second%% *}" ] && [ "$(echo "$second" | cut -d' ' -f2)" -gt 0 ]; then
      echo "$second"
      return 0
    fi
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || fail_run "the window's pixels stopped changing: $second"
    first=$second
  done
}

# centroid: the brightness-weighted centre of the window's picture, "X Y" in pixels from its
# top left corner (the image moments of its grey image, from ImageMagick).
centroid() {
  import -window "$window" "png:$WORK/picture.png" 2>/dev/null || fail_run "cannot capture the window"
  convert "$WORK/picture.png" -colorspace gray -verbose -moments info: |
    sed -n 's/^ *Centroid: *\([0-9.]*\), *\([0-9.]*\)$/\1 \2/p' | head -n 1
}

# fills WIDTH HEIGHT: after a resize to this size the viewport follows the client area, so the
# picture fills the window, centred on it: the cloud turns about its centre, and a correct
# viewport puts that centre in the middle of the window. A stale viewport, larger or smaller,
# leaves the picture anchored at the window's bottom left corner, its centre elsewhere. The
# check is on where the picture's brightness is centred, averaged over four frames, not on how
# far the cloud reaches, which depends on where its particles stand in their lives.
fills() {
  local width=$1 height=$2
  "$xwin" resize "$window" "$width" "$height" || fail_run "cannot resize to ${width}x${height}"
  "$xwin" wait-size "$window" "$width" "$height" 5000 || fail_run "the window is not ${width}x${height}"
  sleep 0.3
  local grab size sum_x=0 sum_y=0 x y
  for _ in 1 2 3 4; do
    grab=$(still_drawing)
    read -r _ _ size _ <<<"$grab"
    [ "$size" = "${width}x${height}" ] || fail_run "grabbed $size, not ${width}x${height}"
    read -r x y <<<"$(centroid)"
    [ -n "$y" ] || fail_run "no centroid for the picture at ${width}x${height}"
    sum_x=$(awk -v s="$sum_x" -v v="$x" 'BEGIN { print s + v }')
    sum_y=$(awk -v s="$sum_y" -v v="$y" 'BEGIN { print s + v }')
  done
  # Within a twentieth of the window of its middle: a healthy picture stays within about 3 %.
  if ! awk -v x="$sum_x" -v y="$sum_y" -v w="$width" -v h="$height" 'BEGIN {
      dx = x / 4 - w / 2; dy = y / 4 - h / 2
      exit !(dx * dx * 400 <= w * w && dy * dy * 400 <= h * h) }'; then
    fail_run "at ${width}x${height} the picture is centred at" \
      "$(awk -v x="$sum_x" -v y="$sum_y" 'BEGIN { printf "%.0f,%.0f", x / 4, y / 4 }'), not" \
      "$((width / 2)),$((height / 2))"
  fi
  echo "ok: draws across ${width}x${height}, centred at" \
    "$(awk -v x="$sum_x" -v y="$sum_y" 'BEGIN { printf "%.1f,%.1f", x / 4, y / 4 }')"
}

still_drawing >/dev/null
echo "ok: drawing at start"

# A run of unpaced resizes from the helper, then sizes from xdotool, one at a time.
"$xwin" storm "$window" "$storm" "$seed" >/dev/null || fail_run "the storm stopped"
alive "the resize storm"
for size in "1 1" "1 768" "1024 1" "2 2" "1 1" "3000 3000" "1 1" "640 480"; do
  # shellcheck disable=SC2086 # two numbers
  xdotool windowsize "$window" $size
done
alive "xdotool's resizes"
echo "ok: $storm + 8 resizes"

# Hidden and shown again, with resizes while hidden: minimise and restore through the window
# manager (without one, the request goes unanswered), then withdraw and map directly.
for round in 1 2 3 4 5; do
  xdotool windowminimize "$window" || true
  sleep 0.1
  "$xwin" resize "$window" "$((round * 50))" 1 || fail_run "cannot resize the minimised window"
  xdotool windowmap "$window"
  xdotool windowactivate "$window" 2>/dev/null || true
  xdotool windowunmap "$window"
  "$xwin" resize "$window" 1 "$((round * 40))" || fail_run "cannot resize the unmapped window"
  xdotool windowmap "$window"
  sleep 0.1
  alive "minimise, unmap and map round $round"
done
echo "ok: 5 rounds of minimise, restore, unmap and map"

# Let the window be shown again before looking at it.
window_shown() {
  local tries=0
  until "$xwin" grab "$window" >/dev/null 2>&1; do
    alive "waiting for the window to be shown again"
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || fail_run "the window is not viewable again"
    xdotool windowmap "$window"
    sleep 0.1
  done
}
window_shown

fills 320 240
fills 640 480

if grep -E '^(X11|GLX):' "$WORK/stderr" >&2; then
  fail_run "the program reported X or GLX errors"
fi

"$xwin" close "$window" || fail_run "cannot send WM_DELETE_WINDOW"
status=0
for _ in $(seq 100); do
  kill -0 "$PROGRAM_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$PROGRAM_PID" 2>/dev/null && fail_run "the program did not exit after WM_DELETE_WINDOW"
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=
[ "$status" -eq 0 ] || fail_run "the program exited with status $status after WM_DELETE_WINDOW"
echo "PASS: closed with status 0"
