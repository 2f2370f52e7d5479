#!/usr/bin/env bash
# The Windows build's tests in the Linux suite. Each step ends with 77 (a skip) and the reason
# when what it needs is not installed: the cross compiler to build, Wine to run.
#
#   windows_suite.sh build   ARCH TREE                     cross-builds into TREE
#   windows_suite.sh unit    ARCH TREE                     the tests built for Windows
#   windows_suite.sh program ARCH TREE WINE_PROGRAM_TEST   smoke.exe from the zip
#   windows_suite.sh frames  ARCH TREE FRAME_DUMP          frames against the Linux build's
#   windows_suite.sh resources ARCH TREE                   smoke.exe's resources, as shipped
#
# The Wine prefix is TREE's sibling wineprefix, shared by both architectures.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 build|unit|program|frames ARCH TREE [TOOL]" >&2
  exit 2
fi
step=$1
arch=$2
tree=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
export WINEPREFIX
WINEPREFIX=$(dirname "$tree")/wineprefix

skip() {
  echo "skipped: $*"
  exit 77
}

# Building needs the cross compiler; running, Wine (its 32-bit side for the 32-bit build).
command -v "$arch-w64-mingw32-g++-posix" >/dev/null ||
  skip "no MinGW-w64 cross compiler for $arch (tools/build_windows.sh --arch $arch installs it)"
[ -d /usr/src/googletest ] || skip "no GoogleTest sources in /usr/src/googletest"
if [ "$step" != build ] && [ "$step" != resources ]; then
  command -v wine >/dev/null || skip "Wine is not installed (tools/build_windows.sh installs it)"
  if [ "$arch" = i686 ] &&
    ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
    skip "no 32-bit Wine (wine32:i386; tools/build_windows.sh --arch i686 says how to get it)"
  fi
fi

# A Windows path for a Linux one: Wine's drive Z: is the Linux root.
windows_path() {
  echo "Z:${1//\//\\}"
}

case "$step" in
  build)
    exec "$root/tools/build_windows.sh" --no-install --arch "$arch" --build "$tree"
    ;;
  unit)
    exec ctest --test-dir "$tree/smoke" --output-on-failure
    ;;
  program)
    # The program as a user gets it: unpacked from the zip.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && cmake -E tar xf "$tree/smoke-windows-$arch.zip")
    "$here/wine_run.sh" --prepare
    export SMOKE_EXE=$work/smoke/smoke.exe SMOKE_SPRITE=$work/smoke/smoke.jpg
    export SMOKE_STARTUP_FAILURE_EXE=$tree/smoke/tests/windows/startup_failure.exe
    "$4"
    ;;
  frames)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/sprite" "$work/checkerboard"
    cp "$root/assets/smoke.jpg" "$work/sprite/"
    status=0
    for sprite in sprite checkerboard; do
      mkdir -p "$work/linux-$sprite" "$work/windows-$sprite"
      "$4" "$work/$sprite" "$work/linux-$sprite"
      "$here/wine_run.sh" "$tree/smoke/tests/windows/frame_dump.exe" \
        "$(windows_path "$work/$sprite")" "$(windows_path "$work/windows-$sprite")"
      echo "with the $sprite:"
      "$4" --compare "$work/linux-$sprite" "$work/windows-$sprite" || status=1
    done
    exit "$status"
    ;;
  resources)
    # The shipped (stripped) smoke.exe read back with the MinGW tools: a resource directory,
    # the icon in six sizes, the version information and the manifest with its DPI choice; and
    # the resources decompiled, compiled again and decompiled once more come out the same.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && cmake -E tar xf "$tree/smoke-windows-$arch.zip")
    exe=$work/smoke/smoke.exe
    "$arch-w64-mingw32-objdump" -p "$exe" | grep 'Resource Directory \[\.rsrc\]' >/dev/null ||
      { echo "no resource directory in smoke.exe"; exit 1; }
    windres=$arch-w64-mingw32-windres
    "$windres" -i "$exe" -O rc -o "$work/exe.rc"
    status=0
    expect() {
      local count
      count=$(grep -c -- "$2" "$work/exe.rc") || true
      if [ "$count" -ne "$1" ]; then
        echo "expected $1 line(s) with '$2' in the resources, found $count"
        status=1
      fi
    }
    expect 6 '^[0-9]* 3 /\* RT_ICON \*/'
    expect 1 '^1 14 /\* RT_GROUP_ICON \*/'
    expect 1 '^1 VERSIONINFO'
    expect 1 'VALUE "ProductName", "Smoke"'
    expect 1 '^1 24 /\* RT_MANIFEST \*/'
    expect 1 '>unaware</dpiAwareness>'
    "$windres" -i "$work/exe.rc" -O res -o "$work/again.res"
    "$windres" -i "$work/again.res" -O rc -o "$work/again.rc"
    # An executable keeps no memory flags, and a .res file no language for the first block's
    # header line: those are left out of the comparison.
    comparable() {
      sed -E 's/ (MOVEABLE|FIXED|PURE|IMPURE|PRELOAD|LOADONCALL|DISCARDABLE)//g; /^LANGUAGE/d' "$1"
    }
    if ! diff <(comparable "$work/exe.rc") <(comparable "$work/again.rc") >/dev/null; then
      echo "the resources changed through windres and back"
      status=1
    fi
    [ "$status" -eq 0 ] && echo "smoke.exe's resources are whole"
    exit "$status"
    ;;
  *)
    echo "unknown step: $step" >&2
    exit 2
    ;;
esac
