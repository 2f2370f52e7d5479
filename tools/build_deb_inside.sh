#!/usr/bin/env bash
# Builds the Debian source package and the binary packages from the tree it runs in, as root in
# a fresh Debian system (tools/build_deb.sh runs it in a chroot of the release asked for), and
# copies them to OUT. It first installs dpkg-dev, debhelper and debian/control's
# Build-Depends, for ARCH when cross-building. With --check it builds a second time in another
# folder and requires byte-identical .deb files, then checks the packages: lintian --pedantic
# with no error or warning, appstreamcli and desktop-file-validate on what the package ships.
#
#   tools/build_deb_inside.sh [--check] [--arch ARCH] OUT
set -euo pipefail

check=0
arch=$(dpkg --print-architecture)
while [ $# -gt 1 ]; do
  case $1 in
    --check) check=1 && shift ;;
    --arch) arch=$2 && shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "usage: $0 [--check] [--arch ARCH] OUT" >&2
  exit 2
fi
out=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"

say() { echo "build_deb: $*"; }
fail() {
  echo "build_deb: $*" >&2
  exit 1
}
log=$(mktemp)
# quietly COMMAND...: runs it with its output in the log, shown when it fails.
quietly() {
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "$* failed"
  fi
}

cross=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  cross=(-a "$arch")
  dpkg --add-architecture "$arch"
  install_missing "${deb_packages[@]}" "${deb_cross_packages[@]}"
else
  install_missing "${deb_packages[@]}"
fi
say "installing the Build-Depends${cross:+ for $arch}..."
started=$SECONDS
quietly env DEBIAN_FRONTEND=noninteractive apt-get -q -y --no-install-recommends build-dep \
  "${cross[@]}" "$root/"
say "installed in $((SECONDS - started)) s"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
upstream=${version%-*}
# The time of every file: the last entry of debian/changelog, as dpkg-buildpackage sets it.
epoch=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Timestamp)
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6

# build_in FOLDER: the upstream tarball (the tree without debian/, named and timed
# reproducibly), unpacked beside debian/, built into the source and binary packages.
build_in() {
  local folder=$1
  local tree=$folder/smoke-$upstream
  mkdir -p "$folder"
  tar -C "$(dirname "$root")" --sort=name --mtime="@$epoch" --owner=0 --group=0 \
    --numeric-owner --exclude-vcs --exclude="$(basename "$root")/debian" \
    --transform="s,^$(basename "$root"),smoke-$upstream," -cf - "$(basename "$root")" |
    xz -6 -T1 >"$folder/smoke_$upstream.orig.tar.xz"
  tar -C "$folder" -xf "$folder/smoke_$upstream.orig.tar.xz"
  cp -a "$root/debian" "$tree/"
  say "building smoke $version for $arch in $tree..."
  started=$SECONDS
  (cd "$tree" && quietly env DEB_BUILD_OPTIONS="parallel=$jobs" \
    dpkg-buildpackage -us -uc "${cross[@]}")
  say "built in $((SECONDS - started)) s"
}

first=/build/first
build_in "$first"
deb=$first/smoke_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"

if [ "$check" -eq 1 ]; then
  # Another folder, so that the build's own path cannot leak into the packages either.
  second=/build/second
  build_in "$second"
  for package in "$first"/*.deb; do
    cmp "$package" "$second/$(basename "$package")" ||
      fail "$(basename "$package") differs between two builds of the same tree"
  done
  say "two builds gave byte-identical packages: $(cd "$first" && echo *.deb)"

  install_missing "${deb_check_packages[@]}"
  files=$(mktemp -d)
  dpkg-deb -x "$deb" "$files"
  for file in usr/bin/smoke usr/libexec/smoke/smoke usr/share/smoke/smoke.jpg \
    usr/share/applications/smoke.desktop usr/share/icons/hicolor/128x128/apps/smoke.png \
    usr/share/man/man6/smoke.6.gz usr/share/doc/smoke/copyright; do
    [ -f "$files/$file" ] || fail "the package has no /$file"
  done
  dpkg-deb -f "$deb" Depends | grep -q libjpeg62-turbo || fail "no dependencies worked out"
  # The build keeps every multiply and add apart (-ffp-contract=off): the program must hold no
  # fused multiply-add, which arm64 has (and x86-64 beyond its baseline).
  objdump=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)-objdump
  fused=$("$objdump" -d "$files/usr/libexec/smoke/smoke" |
    grep -cE '\s(v?fn?m(add|sub)|fml[as])') || true
  [ "$fused" -eq 0 ] || fail "the program holds $fused fused multiply-add instructions"
  say "no fused multiply-add in the $arch program"
  appstream_version=$(appstreamcli --version | sed -n 's/.*: //p' | head -n 1)
  say "appstreamcli $appstream_version:"
  # AppStream 1.0 warns of a missing homepage URL. The project has no home page yet; until it
  # has, saying so is the answer, not a made-up address.
  overrides=()
  if dpkg --compare-versions "$appstream_version" ge 1.0; then
    overrides=(--override=url-homepage-missing=info)
  fi
  appstreamcli validate --no-net --explain "${overrides[@]}" \
    "$files"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli does not accept the metainfo"
  desktop-file-validate "$files/usr/share/applications/smoke.desktop" ||
    fail "the desktop entry is not valid"
  # Informational and pedantic tags are shown too; errors and warnings fail.
  status=0
  lintian --pedantic --display-info --fail-on error,warning "$first"/*.changes >"$log" 2>&1 ||
    status=$?
  say "lintian $(lintian --version | sed 's/^Lintian v//') --pedantic on the source and binary packages:"
  grep -v '^running with root privileges' "$log" || echo "(nothing)"
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
fi

mkdir -p "$out"
cp "$first"/*.deb "$first"/*.dsc "$first"/*.tar.xz "$first"/*.buildinfo "$first"/*.changes \
  "$out/"
record=$first/smoke-$upstream/obj-$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)/smoke-frame-record.txt
[ ! -f "$record" ] || cp "$record" "$out/"
rm -f "$log"
