#!/usr/bin/env bash
# Runs the program under a private Xvfb for about two seconds and saves a PNG of its window.
#   tools/screenshot.sh OUT.png
# The program is BUILD_DIR/smoke (BUILD_DIR defaults to build/), run from assets/, with the X
# helper BUILD_DIR/tools/x/smoke_xwin. Needs Xvfb (xvfb) and convert (imagemagick).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT.png" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
build=$(realpath -m "${BUILD_DIR:-$root/build}")
binary=$build/smoke
xwin=$build/tools/x/smoke_xwin
for built in "$binary" "$xwin"; do
  if [ ! -x "$built" ]; then
    echo "screenshot.sh: $built is missing; build the program first" >&2
    exit 1
  fi
done
# shellcheck source=tools/x/x_session.sh
source "$root/tools/x/x_session.sh"

begin_program_run
start_x_session "$xwin" 1280x1024x24 || fail_run "Xvfb did not start"

(cd "$root/assets" 2>/dev/null || cd "$WORK"; exec "$binary") 2>"$WORK/stderr" &
PROGRAM_PID=$!
window=$("$xwin" find-pid "$PROGRAM_PID" 10000) || fail_run "the program showed no window"

sleep 2
"$xwin" save "$window" "$WORK/window.ppm" || fail_run "cannot read the window"
convert "$WORK/window.ppm" "png:$out"
echo "$out"
