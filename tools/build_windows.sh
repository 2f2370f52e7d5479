#!/usr/bin/env bash
# Cross-builds the program for Windows with MinGW-w64 and packs smoke.exe with its sprite into
# a zip; with --test, also runs the Windows tests under Wine.
#
#   tools/build_windows.sh [--arch x86_64|i686] [--build DIR] [--no-install] [--test]
#
# libjpeg-turbo has no MinGW package: it is built once from Debian's source package, for the
# same sources the machine's apt uses, and kept in DIR/libjpeg-turbo. The program is built in
# DIR/smoke and the zip written to DIR/smoke-windows-ARCH.zip. DIR defaults to
# build/windows-ARCH; the tests' Wine prefix is made beside it, in wineprefix, and serves both
# architectures.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"

arch=x86_64
build=
install=1
run_tests=0
while [ $# -gt 0 ]; do
  case "$1" in
    --arch)
      arch=$2
      shift
      ;;
    --build)
      build=$2
      shift
      ;;
    --no-install) install=0 ;;
    --test) run_tests=1 ;;
    *)
      echo "usage: $0 [--arch x86_64|i686] [--build DIR] [--no-install] [--test]" >&2
      exit 2
      ;;
  esac
  shift
done
case "$arch" in
  x86_64 | i686) ;;
  *)
    echo "unknown architecture: $arch (x86_64 or i686)" >&2
    exit 2
    ;;
esac
build=${build:-$root/build/windows-$arch}
mkdir -p "$build"
build=$(cd "$build" && pwd)
toolchain=$root/cmake/mingw-w64.cmake
jpeg=$build/libjpeg-turbo

if [ "$install" -eq 1 ]; then
  install_missing "${windows_packages[@]}"
  # Running the 32-bit build needs Wine's 32-bit side, which comes only with Debian's i386
  # architecture; adding that is left to the machine's owner.
  if [ "$arch" = i686 ]; then
    if dpkg --print-foreign-architectures | grep -qx i386; then
      install_missing "${windows_i386_packages[@]}"
    else
      echo "note: without the i386 architecture (as root: dpkg --add-architecture i386;" \
        "apt-get update) there is no 32-bit Wine, and the 32-bit tests are skipped" >&2
    fi
  fi
fi

# The machine's apt sources as deb-src entries: deb822 stanzas get the deb-src type, one-line
# entries the deb-src keyword.
write_source_entries() {
  local folder=$1 file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$file" >"$folder/$(basename "$file")"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$file" >"$folder/$(basename "$file")"
  done
}

# Unpacks Debian's libjpeg-turbo source package into $jpeg/source with an apt state of its
# own, so the machine's apt configuration is left as it is.
fetch_jpeg_source() {
  local apt=$jpeg/apt
  rm -rf "$apt" "$jpeg/unpack"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial" "$jpeg/unpack"
  write_source_entries "$apt/sources"
  local options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1)
  apt-get "${options[@]}" -qq update
  (cd "$jpeg/unpack" && apt-get "${options[@]}" -qq source libjpeg-turbo >/dev/null)
  local unpacked
  unpacked=$(find "$jpeg/unpack" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
  rm -rf "$jpeg/source"
  mv "$unpacked" "$jpeg/source"
  rm -rf "$apt" "$jpeg/unpack"
}

# The static libjpeg (the libjpeg 6.2 interface, as Debian's libjpeg62-turbo) for MinGW.
build_jpeg() {
  [ -f "$jpeg/prefix/lib/libjpeg.a" ] && return 0
  echo "building libjpeg-turbo for $arch-w64-mingw32"
  [ -f "$jpeg/source/CMakeLists.txt" ] || fetch_jpeg_source
  local simd=1
  command -v nasm >/dev/null || simd=0
  cmake -S "$jpeg/source" -B "$jpeg/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSMOKE_WINDOWS_ARCH="$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$jpeg/prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD="$simd" >/dev/null
  cmake --build "$jpeg/build" -j "$(nproc)" >/dev/null
  cmake --install "$jpeg/build" >/dev/null
}

build_smoke() {
  cmake -S "$root" -B "$build/smoke" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DSMOKE_WINDOWS_ARCH="$arch" -DJPEG_INCLUDE_DIR="$jpeg/prefix/include" \
    -DJPEG_LIBRARY="$jpeg/prefix/lib/libjpeg.a" -DSMOKE_BUILD_TESTS=ON \
    -DSMOKE_WINEPREFIX="$(dirname "$build")/wineprefix" >/dev/null
  cmake --build "$build/smoke" -j "$(nproc)"
}

# smoke/smoke.exe and smoke/smoke.jpg: unpacked anywhere, the program finds its sprite in the
# folder it starts in.
pack_zip() {
  local stage=$build/package
  rm -rf "$stage"
  mkdir -p "$stage/smoke"
  "$arch-w64-mingw32-strip" -o "$stage/smoke/smoke.exe" "$build/smoke/smoke.exe"
  cp "$root/assets/smoke.jpg" "$stage/smoke/"
  rm -f "$build/smoke-windows-$arch.zip"
  (cd "$stage" && cmake -E tar cf "$build/smoke-windows-$arch.zip" --format=zip smoke)
  echo "packed $build/smoke-windows-$arch.zip"
}

build_jpeg
build_smoke
pack_zip
if [ "$run_tests" -eq 1 ]; then
  # The tests built for Windows; those that drive smoke.exe from Linux are in the Linux suite.
  ctest --test-dir "$build/smoke" --output-on-failure
fi
