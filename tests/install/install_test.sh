#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop finds there: the command
# that starts the program, its sprite, a valid desktop entry that starts the command in the
# sprite's folder, its icon, the AppStream metainfo and the manual page.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$prefix/libexec/smoke/smoke" ] || fail "no program in libexec/smoke/"
head -n 1 "$prefix/bin/smoke" | grep -qx '#!/bin/sh' || fail "bin/smoke is not the start script"
sh -n "$prefix/bin/smoke" || fail "the start script does not parse"
cmp -s "$prefix/share/smoke/smoke.jpg" "$(dirname "$0")/../../assets/smoke.jpg" ||
  fail "the sprite is not in share/smoke/"
entry="$prefix/share/applications/smoke.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/smoke" "$entry" || fail "Exec does not name the installed program"
grep -qx "Path=$prefix/share/smoke" "$entry" || fail "Path is not the sprite's folder"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/128x128/apps/$icon.png" ] ||
  fail "no hicolor icon named \"$icon\""
grep -qx "StartupWMClass=Smoke" "$entry" || fail "StartupWMClass is not the window's class, Smoke"
compgen -G "$prefix/share/metainfo/*.metainfo.xml" >/dev/null || fail "no AppStream metainfo"
[ -f "$prefix/share/man/man6/smoke.6.gz" ] || fail "no manual page in section 6"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi
echo "installed and checked under $prefix"
