#!/usr/bin/env bash
# Builds the program and runs it from assets/, the folder that holds smoke.jpg. On a fresh
# Debian 12 machine it first installs what the build needs and is missing, as root or through
# sudo.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
install_missing "${build_packages[@]}"

# The tests are built and run by the project's test script; the program needs none of them.
cmake -S "$root" -B "$root/build" -DSMOKE_BUILD_TESTS=OFF
cmake --build "$root/build" -j"$(nproc)"

# The sprite is read from the current folder; without it the program draws a checkerboard.
cd "$root/assets" 2>/dev/null || cd "$root"
exec "$root/build/smoke"
