#!/usr/bin/env bash
# Builds the program and runs it from assets/, the folder that holds smoke.jpg. On a fresh
# Debian 12 machine it first installs what the build needs and is missing, as root or through
# sudo.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
packages=(build-essential cmake g++ libgl-dev libglu1-mesa-dev libx11-dev libjpeg62-turbo-dev)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "run.sh: installing ${missing[*]} needs root or sudo" >&2
    exit 1
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests are built and run by the project's test script; the program needs none of them.
cmake -S "$root" -B "$root/build" -DSMOKE_BUILD_TESTS=OFF
cmake --build "$root/build" -j"$(nproc)"

# The sprite is read from the current folder; without it the program draws a checkerboard.
cd "$root/assets" 2>/dev/null || cd "$root"
exec "$root/build/smoke"
