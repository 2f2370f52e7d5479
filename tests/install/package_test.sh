#!/usr/bin/env bash
# The Debian package for one release and architecture, as Debian would check it:
# tools/build_deb.sh --check builds the source package twice in a fresh system of the release
# and requires byte-identical .deb files, lintian --pedantic with no error or warning and
# appstreamcli's approval; then, in another fresh system of the release, autopkgtest runs
# debian/tests/ against the package (for arm64, in a fresh arm64 system under qemu-user, the
# same tests run without autopkgtest, as its null runner runs them).
# With XWIN (tools/x, amd64 only) installed_test.sh also installs the package with apt, runs it
# from its desktop entry and purges it, leaving nothing behind. For arm64 the frame record of
# the build's tests must equal the amd64 build's, bit for bit: run the amd64 test first.
# Needs root.
#
#   package_test.sh [--arch arm64] [--xwin XWIN] RELEASE
set -euo pipefail

usage() {
  echo "usage: $0 [--arch arm64] [--xwin XWIN] RELEASE" >&2
  exit 2
}
native=$(dpkg --print-architecture)
arch=$native
xwin=
while [ $# -gt 1 ]; do
  case $1 in
    --arch) arch=$2 && shift 2 ;;
    --xwin) xwin=$(realpath "$2") && shift 2 ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
release=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# leg NAME COMMAND...: runs one step and says what it took.
leg() {
  local name=$1 started=$SECONDS
  shift
  "$@" || fail "$name"
  echo "package test: $name took $((SECONDS - started)) s"
}

leg "the build of $release $arch, twice, with lintian and appstreamcli" \
  "$root/tools/build_deb.sh" --check --arch "$arch" "$release"
out=$root/build-deb/$release-$arch
version=$(sed -n '1s/^smoke (\([^)]*\)).*/\1/p' "$root/debian/changelog")
deb=$out/smoke_${version}_$arch.deb

if [ "$arch" != "$native" ]; then
  reference=$root/build-deb/$release-$native/smoke-frame-record.txt
  [ -f "$reference" ] || fail "no $reference: run $0 $release first"
  cmp "$reference" "$out/smoke-frame-record.txt" ||
    fail "the frame dump's record on $arch differs from $native's"
  echo "package test: the frame dump's record on $arch equals $native's bit for bit"
fi

if [ "$arch" = "$native" ]; then
  leg "the autopkgtest in a fresh $release $arch" \
    "$root/tools/debian_chroot.sh" --copy "$deb" "$release" \
    tests/install/run_autopkgtest.sh "/root/$(basename "$deb")"
else
  # Under emulation, installing autopkgtest and its Python takes most of the time: the same
  # tests run without it.
  leg "the package's tests in a fresh $release $arch" \
    "$root/tools/debian_chroot.sh" --copy "$deb" --arch "$arch" "$release" \
    tests/install/run_autopkgtest.sh --without-autopkgtest "/root/$(basename "$deb")"
fi

if [ -n "$xwin" ]; then
  leg "the install, run and purge in a fresh $release" \
    "$root/tools/debian_chroot.sh" --copy "$deb" --copy "$xwin" "$release" \
    tests/install/installed_test.sh "/root/$(basename "$deb")" "/root/$(basename "$xwin")"
fi
echo "PASS: the package for $release $arch"
