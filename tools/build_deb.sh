#!/usr/bin/env bash
# Builds the Debian package, smoke_<version>_<arch>.deb, in build-deb/ and prints its path. On a
# fresh Debian machine it first installs what the build needs and is missing, as root or
# through sudo. The compiler and linker flags are Debian's own (dpkg-buildflags), hardening
# included.
#
#   tools/build_deb.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
install_missing "${build_packages[@]}" "${deb_packages[@]}"

build=$root/build-deb
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

log=$(mktemp "${TMPDIR:-/tmp}/smoke-deb.XXXXXX.log")
step() {
  if ! "$@" >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "build_deb: $* failed; its output is in $log" >&2
    exit 1
  fi
}
echo "building the package in $build..."
# A fresh configuration each time, so that the flags above are the ones used.
rm -f "$build/CMakeCache.txt"
step cmake -S "$root" -B "$build" -DSMOKE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr
step cmake --build "$build" -j "$(nproc)"
rm -f "$build"/smoke_*.deb
(cd "$build" && step cpack -G DEB)
rm -f "$log"
ls "$build"/smoke_*.deb
