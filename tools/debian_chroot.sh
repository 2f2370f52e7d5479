#!/usr/bin/env bash
# Runs a command in a fresh minimal Debian system, as root, with nothing installed beyond the
# base: checks that the project's own scripts set up everything they need.
#
#   tools/debian_chroot.sh [--copy FILE]... [--out DIR] [--arch ARCH | --emulate ARCH]
#                          [--fresh] RELEASE [COMMAND [ARGS...]]
#
# RELEASE is a Debian code name (bookworm, trixie). The system is made with debootstrap
# (minbase) from the mirror this machine's apt sources name, then a clean clone of this
# repository's HEAD is put in /root/smoke and COMMAND (default: tools/test.sh, the README's test
# command) runs there. Each --copy FILE is put in /root/; the folder DIR, made when missing, is
# /root/out inside, for what the command leaves. Exits with the command's status.
#
# --arch arm64 makes an arm64 system on this amd64 machine, in debootstrap's two stages: the
# second runs under qemu-user-static, which binfmt_misc starts for every arm64 program
# (installed and registered here when missing). Without --arch the system is this machine's;
# --emulate ARCH sets up the same emulation for it, so that a cross-build can run what it builds.
#
# Needs root; installs debootstrap and git when missing. The bootstrapped base is kept in
# SMOKE_CHROOT_CACHE (default /var/cache/smoke-chroot) and reused for a week, together with
# the packages apt downloaded; every run starts from an untouched copy of it. --fresh rebuilds
# the base.
set -euo pipefail

usage() {
  echo "usage: $0 [--copy FILE]... [--out DIR] [--arch ARCH] [--fresh] RELEASE [COMMAND [ARGS...]]" >&2
  exit 2
}

copies=()
fresh=0
out=
arch=
emulate=
while [ $# -gt 0 ]; do
  case $1 in
    --copy)
      [ $# -ge 2 ] || usage
      copies+=("$(realpath "$2")")
      shift 2
      ;;
    --fresh)
      fresh=1
      shift
      ;;
    --out)
      [ $# -ge 2 ] || usage
      mkdir -p "$2"
      out=$(realpath "$2")
      shift 2
      ;;
    --arch)
      [ $# -ge 2 ] || usage
      arch=$2
      emulate=$2
      shift 2
      ;;
    --emulate)
      [ $# -ge 2 ] || usage
      emulate=$2
      shift 2
      ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
release=$1
shift
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(tools/test.sh)

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=$(dpkg --print-architecture)
[ "$arch" != "$native" ] || arch=
[ "$emulate" != "$native" ] || emulate=
cache=${SMOKE_CHROOT_CACHE:-/var/cache/smoke-chroot}/$release${arch:+-$arch}

say() { echo "debian_chroot: $*"; }
die() {
  echo "debian_chroot: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mount need it)"
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
install_missing "${chroot_packages[@]}"
# enable_emulation ARCH: lets the kernel run ARCH's programs through qemu-user-static, here and
# inside a chroot: the interpreter is opened when it is registered (flag F).
enable_emulation() {
  local name=$1
  [ "$name" != arm64 ] || name=aarch64
  local entry=/proc/sys/fs/binfmt_misc/qemu-$name
  if [ ! -e "$entry" ]; then
    mountpoint -q /proc/sys/fs/binfmt_misc ||
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || return 1
    [ -e "$entry" ] || cat "/usr/lib/binfmt.d/qemu-$name.conf" >/proc/sys/fs/binfmt_misc/register ||
      return 1
  fi
  grep -qx enabled "$entry" && grep -q '^flags: .*F' "$entry"
}
if [ -n "$emulate" ]; then
  install_missing "${emulation_packages[@]}"
  enable_emulation "$emulate" || die "cannot run $emulate programs here (binfmt_misc, qemu-user)"
fi

# --- The mirror, from this machine's apt sources ---------------------------------------------

# Prints "URI SUITE" for each enabled "deb" source, from deb822 .sources files and one-line
# .list files alike.
apt_sources() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    # deb [options] URI SUITE COMPONENT...
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no")
          for (i = 1; i <= n; i++) print uri, suites[i]
        types = ""; uri = ""; enabled = ""; n = 0
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { types = ""; for (i = 2; i <= NF; i++) types = types " " $i " " }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      tolower($1) == "suites:" { n = 0; for (i = 2; i <= NF; i++) suites[++n] = $i }
      END { flush() }
    ' "$file"
  done
}

# The archive's URI: the first source whose suite is a release, not its security or updates.
# The security archive's URI: the first source of a "-security" suite, when there is one.
mirror=
security=
while read -r uri suite; do
  case $uri in http://* | https://* | ftp://* | file:/*) ;; *) continue ;; esac
  case $suite in
    */* | *-backports | *-proposed-updates | *-updates) ;;
    *-security) [ -n "$security" ] || security=${uri%/} ;;
    *) [ -n "$mirror" ] || mirror=${uri%/} ;;
  esac
done < <(apt_sources)
[ -n "$mirror" ] || die "no Debian archive found in /etc/apt/sources.list or sources.list.d/"

# --- The base system, made once and kept -----------------------------------------------------

mkdir -p "$cache/archives/partial"
# One run per release at a time: they share the base and the downloaded packages.
exec 8>"$cache/lock"
flock 8

base=$cache/base
stamp=$cache/base.ok
if [ "$fresh" -eq 1 ] || [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mtime +6)" ]; then
  rm -rf --one-file-system "$base" "$stamp"
  log=$cache/debootstrap.log
  say "bootstrapping Debian $release${arch:+ $arch} (minbase)..."
  started=$SECONDS
  stages=(debootstrap --variant=minbase --cache-dir="$cache/archives")
  # A foreign system: the first stage unpacks, the second configures under emulation.
  [ -z "$arch" ] || stages+=(--arch="$arch" --foreign)
  if ! { "${stages[@]}" "$release" "$base" "$mirror" >"$log" 2>&1 &&
    { [ -z "$arch" ] || chroot "$base" /debootstrap/debootstrap --second-stage >>"$log" 2>&1; }; }; then
    tail -n 20 "$log" >&2
    die "debootstrap failed; its log is $log"
  fi
  {
    echo "deb $mirror $release main"
    echo "deb $mirror $release-updates main"
    [ -z "$security" ] || echo "deb $security $release-security main"
  } >"$base/etc/apt/sources.list"
  touch "$stamp"
  say "bootstrapped in $((SECONDS - started)) s"
fi

# --- A fresh copy for this run ---------------------------------------------------------------

# remove_run DIR: stops what still runs inside a run's copy (by process id), unmounts all
# that is mounted under it, deepest first, and removes it.
remove_run() {
  local dir=$1 link pid mount_point
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$dir/system" ] || continue
    pid=${link#/proc/}
    pid=${pid%/root}
    kill -9 "$pid" 2>/dev/null || true
  done
  awk -v dir="$dir/" 'index($5, dir) == 1 { print $5 }' /proc/self/mountinfo | sort -r |
    while read -r mount_point; do
      umount "$mount_point" 2>/dev/null || umount -l "$mount_point" || true
    done
  if grep -q " $dir/" /proc/self/mountinfo; then
    echo "debian_chroot: still mounted under $dir; left in place" >&2
  else
    rm -rf --one-file-system "$dir"
  fi
}
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  local status=$?
  remove_run "$run"
  exit "$status"
}

# Holding the lock, no other run of this release is going on: what is left of one was cut
# short.
for stale in "$cache"/run.*; do
  [ ! -d "$stale" ] || remove_run "$stale"
done
run=$(mktemp -d "$cache/run.XXXXXX")
trap cleanup EXIT
trap 'exit 130' INT TERM

system=$run/system
started=$SECONDS
cp -a "$base" "$system"
cp -L /etc/resolv.conf "$system/etc/resolv.conf"
# A chroot has no init: keep package scripts from starting services.
printf '#!/bin/sh\nexit 101\n' >"$system/usr/sbin/policy-rc.d"
chmod 755 "$system/usr/sbin/policy-rc.d"

# mount_in TARGET MOUNT-ARGS...: mounts inside the copy.
mount_in() {
  local target=$system/$1
  shift
  mount "$@" "$target"
}
mount_in proc -t proc proc
mount_in dev --bind /dev
mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mount_in tmp -t tmpfs -o mode=1777,nosuid,nodev tmpfs
mount_in var/cache/apt/archives --bind "$cache/archives"
if [ -n "$out" ]; then
  mkdir -p "$system/root/out"
  mount_in root/out --bind "$out"
fi

git clone --quiet --no-hardlinks "$root" "$system/root/smoke"
git -C "$system/root/smoke" checkout --quiet --detach "$(git -C "$root" rev-parse HEAD)"
for file in "${copies[@]}"; do
  cp "$file" "$system/root/"
done
say "fresh Debian $release${arch:+ $arch} ready in $((SECONDS - started)) s; running: ${command[*]}"

started=$SECONDS
status=0
chroot "$system" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM="${TERM:-dumb}" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd /root/smoke && exec "$@"' bash "${command[@]}" || status=$?
say "${command[*]} ended with status $status after $((SECONDS - started)) s"
exit "$status"
