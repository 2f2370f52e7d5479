#!/usr/bin/env bash
# Runs a Windows program under Wine on a private Xvfb (xvfb-run's) and ends with the program's
# status.
#
#   wine_run.sh PROGRAM.exe [ARGUMENT...]
#   wine_run.sh --prepare                 only makes the prefix
#
# WINEPREFIX names the prefix, made on first use, with Wine's relay trace limited to the few
# calls the tests read; WINEDEBUG defaults to all channels off. The Wine tests share the prefix
# under ctest's RESOURCE_LOCK, so this script may stop the prefix's wineserver when the program
# is done, and with it any process the program left behind.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [ARGUMENT...] | --prepare" >&2
  exit 2
fi
: "${WINEPREFIX:?set WINEPREFIX to the prefix in the build tree}"
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}

if [ -z "${WINE_RUN_DISPLAY:-}" ]; then
  WINE_RUN_DISPLAY=1 exec xvfb-run --auto-servernum \
    --server-args="-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

trap 'wineserver -k 2>/dev/null || true' EXIT
# A prefix made before 32-bit Wine was installed has no 32-bit system folder, and Wine does not
# add one by itself: such a prefix is made again.
wine32=$(dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null |
  grep -c "install ok installed") || true
if [ "$wine32" -eq 1 ] && [ -f "$WINEPREFIX/system.reg" ] &&
  [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
    /d 'user32.RegisterClassA;user32.CreateWindowExA;user32.MessageBoxA;gdi32.SwapBuffers' /f >/dev/null 2>&1
  wineserver -w
fi
[ "$1" = --prepare ] && exit 0
status=0
wine "$@" || status=$?
exit "$status"
