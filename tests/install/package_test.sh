#!/usr/bin/env bash
# Checks the Debian package: lintian finds no error or warning, appstreamcli accepts its
# metainfo and desktop-file-validate its entry, it holds what it must; then, in a fresh Debian
# RELEASE (tools/debian_chroot.sh), installed_test.sh installs it with apt, runs it from its
# desktop entry and purges it. Needs root for the fresh system.
#
#   package_test.sh PACKAGE.deb XWIN [RELEASE]     RELEASE defaults to trixie
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 PACKAGE.deb XWIN [RELEASE]" >&2
  exit 2
fi
deb=$(realpath "$1")
xwin=$(realpath "$2")
release=${3:-trixie}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
install_missing "${deb_check_packages[@]}"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/files"
for file in usr/bin/smoke usr/share/smoke/smoke.jpg usr/share/applications/smoke.desktop \
  usr/share/icons/hicolor/128x128/apps/smoke.png usr/share/man/man6/smoke.6.gz \
  usr/share/doc/smoke/copyright usr/share/doc/smoke/changelog.gz; do
  [ -f "$work/files/$file" ] || fail "the package has no /$file"
done
compgen -G "$work/files/usr/share/metainfo/*.metainfo.xml" >/dev/null || fail "no metainfo"
dpkg-deb -f "$deb" Depends | grep -q libjpeg62-turbo || fail "no dependencies worked out"

appstreamcli validate --no-net "$work"/files/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli does not accept the metainfo"
desktop-file-validate "$work/files/usr/share/applications/smoke.desktop" ||
  fail "the desktop entry is not valid"
# Informational tags are shown too; errors and warnings fail.
status=0
lintian --display-info --fail-on error,warning "$deb" >"$work/lintian" 2>&1 || status=$?
echo "lintian $(basename "$deb"):"
grep -v '^running with root privileges' "$work/lintian" || echo "(nothing)"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

"$root/tools/debian_chroot.sh" --copy "$deb" --copy "$xwin" "$release" \
  tests/install/installed_test.sh "/root/$(basename "$deb")" "/root/$(basename "$xwin")"
