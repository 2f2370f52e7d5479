#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop finds there: the program,
# its sprite, and a valid desktop entry that starts the program in the sprite's folder.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$prefix/bin/smoke" ] || fail "no program in bin/"
cmp -s "$prefix/share/smoke/smoke.jpg" "$(dirname "$0")/../../assets/smoke.jpg" ||
  fail "the sprite is not in share/smoke/"
entry="$prefix/share/applications/smoke.desktop"
[ -f "$entry" ] || fail "no desktop entry"
grep -qx "Exec=$prefix/bin/smoke" "$entry" || fail "Exec does not name the installed program"
grep -qx "Path=$prefix/share/smoke" "$entry" || fail "Path is not the sprite's folder"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi
echo "installed and checked under $prefix"
