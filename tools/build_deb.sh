#!/usr/bin/env bash
# Builds the Debian source package (debian/) and the package smoke_<version>_<arch>.deb for a
# Debian release, in a fresh minimal system of that release (tools/debian_chroot.sh), so that
# each release gets its own compiler, libraries and hardening flags. The results (the .deb and
# its -dbgsym, the .dsc with its tarballs, .buildinfo and .changes) go to
# build-deb/RELEASE-ARCH/, whose .deb files are printed. It builds the committed tree, HEAD.
#
#   tools/build_deb.sh [--check] [--arch arm64] [RELEASE]
#
# RELEASE is bookworm or trixie; the default is this machine's release when it is one of them,
# else trixie. --arch arm64 cross-builds with Debian's cross toolchain and runs the build's
# tests under qemu-user. --check builds twice and compares, and runs lintian and appstreamcli
# (tools/build_deb_inside.sh). Needs root, or sudo; on a fresh machine it installs what it
# needs (debootstrap, git, and for arm64 qemu-user-static).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() {
  echo "usage: $0 [--check] [--arch arm64] [RELEASE]" >&2
  exit 2
}
inside=()
arch=$(dpkg --print-architecture)
while [ $# -gt 0 ]; do
  case $1 in
    --check) inside+=(--check) && shift ;;
    --arch)
      [ $# -ge 2 ] || usage
      arch=$2
      shift 2
      ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -le 1 ] || usage
release=${1:-}
if [ -z "$release" ]; then
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  case $release in bookworm | trixie) ;; *) release=trixie ;; esac
fi
case $release in bookworm | trixie) ;; *) usage ;; esac

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "build_deb: run it as root, or install sudo" >&2; exit 1; }
  exec sudo "$0" "${inside[@]}" --arch "$arch" "$release"
fi

emulate=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  inside+=(--arch "$arch")
  emulate=(--emulate "$arch")
fi
out=$root/build-deb/$release-$arch
rm -rf "$out"
"$root/tools/debian_chroot.sh" --out "$out" "${emulate[@]}" "$release" \
  tools/build_deb_inside.sh "${inside[@]}" /root/out
# Given back to whoever ran it through sudo.
[ -z "${SUDO_UID:-}" ] || chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$root/build-deb"
ls "$out"/*.deb
