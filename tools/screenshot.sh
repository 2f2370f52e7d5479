#!/usr/bin/env bash
# Runs the program under a private Xvfb for about two seconds and saves a PNG of its window.
#   tools/screenshot.sh OUT.png
# The program is BUILD_DIR/smoke (BUILD_DIR defaults to build/), run from assets/. Needs
# Xvfb (xvfb), xwininfo (x11-utils), xwd (x11-apps) and convert (imagemagick).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT.png" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
binary=$(realpath -m "${BUILD_DIR:-$root/build}/smoke")
if [ ! -x "$binary" ]; then
  echo "screenshot.sh: $binary is missing; build the program first" >&2
  exit 1
fi

work=$(mktemp -d)
server=""
program=""
cleanup() {
  for pid in $program $server; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
  >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
display=":$(head -n1 "$work/display")"
[ "$display" != ":" ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=$display

(cd "$root/assets" 2>/dev/null || cd "$work"; exec "$binary") 2>"$work/stderr" &
program=$!

window=""
for _ in $(seq 100); do
  window=$(xwininfo -name Smoke 2>/dev/null | awk '/Window id:/ { print $4 }') || true
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot.sh: the program showed no window" >&2
  cat "$work/stderr" >&2
  exit 1
fi

sleep 2
xwd -silent -id "$window" | convert xwd:- "png:$out"
echo "$out"
