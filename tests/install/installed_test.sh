#!/usr/bin/env bash
# The Debian package as a user meets it, in a fresh Debian system as root (package_test.sh
# runs this in one): apt installs the package and brings in its dependencies by itself; the
# program starts the way a desktop starts it, from the installed entry's Exec in its Path,
# under Xvfb; it draws, carries the entry's StartupWMClass and exits 0 on WM_DELETE_WINDOW;
# then apt purges it and nothing of it is left.
#
#   installed_test.sh PACKAGE.deb XWIN
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PACKAGE.deb XWIN" >&2
  exit 2
fi
deb=$(realpath "$1")
xwin=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tools/x/x_session.sh
source "$here/../../tools/x/x_session.sh"

begin_program_run
say() { echo "package test: $*"; }
apt_quietly() {
  DEBIAN_FRONTEND=noninteractive apt-get -q -y "$@" >>"$WORK/apt.log" 2>&1 ||
    { tail -n 30 "$WORK/apt.log" >&2; fail_run "apt-get $* failed"; }
}

# Every path outside the mounted and scratch folders and apt's own downloads and records, to
# compare before and after.
snapshot() {
  find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /tmp -o -path /root \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt \) -prune -o -print |
    sort
}
# A desktop has systemd and the system and session buses already (libdecor's plugins bring them
# in on a bare system); they are installed before the first look, so that the state they leave
# of their own after a purge is not counted as the package's.
apt_quietly update
apt_quietly install systemd dbus dbus-user-session libpam-systemd
snapshot >"$WORK/before"

say "installing $(basename "$deb") with apt..."
apt_quietly install "$deb"
dpkg-query -W -f='${Status}\n' smoke | grep -qx "install ok installed" ||
  fail_run "the package is not installed"
if ldd /usr/libexec/smoke/smoke | grep 'not found'; then
  fail_run "libraries the program needs did not come with the package"
fi
say "installed with $(grep -c '^Setting up ' "$WORK/apt.log") packages set up"
dpkg-query -L smoke >"$WORK/files"

# What the test itself needs to watch the program, installed after the package so that they
# bring in nothing the package should have.
apt_quietly install --no-install-recommends xvfb xauth x11-utils

entry=/usr/share/applications/smoke.desktop
[ -f "$entry" ] || fail_run "no desktop entry"
field() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
exec_line=$(field Exec)
path=$(field Path)
icon=$(field Icon)
wm_class=$(field StartupWMClass)
if [ -z "$exec_line" ] || [ ! -d "$path" ]; then
  fail_run "the entry's Exec or Path is missing"
fi
compgen -G "/usr/share/icons/hicolor/*/apps/$icon.png" >/dev/null ||
  fail_run "no hicolor icon named $icon"
# The entry's field codes (%f, %u and the like) stand for nothing here.
read -r -a command <<<"${exec_line//%[a-zA-Z]/}"

start_x_session "$xwin" 1024x768x24 || fail_run "Xvfb did not start"
(cd "$path" && exec "${command[@]}") >"$WORK/stdout" 2>"$WORK/stderr" &
PROGRAM_PID=$!
window=$("$xwin" find-pid "$PROGRAM_PID" 20000) || fail_run "no window appeared"
xprop -id "$window" WM_CLASS | grep -q ", \"$wm_class\"\$" ||
  fail_run "the window's class is not StartupWMClass=$wm_class: $(xprop -id "$window" WM_CLASS)"

# The first frame is black by design; the cloud is drawn from the next on.
lit=0
for _ in $(seq 100); do
  kill -0 "$PROGRAM_PID" 2>/dev/null || fail_run "the program ended before it drew"
  grab=$("$xwin" grab "$window") || fail_run "cannot grab the window"
  lit=$(echo "$grab" | cut -d' ' -f2)
  [ "$lit" -gt 1000 ] && break
  sleep 0.1
done
[ "$lit" -gt 1000 ] || fail_run "the window stayed black: $grab"
say "started from $entry in $path; draws ($lit pixels lit)"

"$xwin" close "$window" || fail_run "cannot send WM_DELETE_WINDOW"
for _ in $(seq 100); do
  kill -0 "$PROGRAM_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$PROGRAM_PID" 2>/dev/null && fail_run "the program did not exit after WM_DELETE_WINDOW"
status=0
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=
[ "$status" -eq 0 ] || fail_run "the program exited with status $status"
stop_x_session
say "closed with status 0"

# Every package that came only for these goes with them, even one that something kept merely
# recommends or suggests.
purge=(purge --autoremove -o APT::AutoRemove::RecommendsImportant=false
  -o APT::AutoRemove::SuggestsImportant=false)
apt_quietly "${purge[@]}" smoke
apt_quietly "${purge[@]}" xvfb xauth x11-utils
if dpkg-query -W -f='${Status}\n' smoke 2>/dev/null | grep -qv "not-installed"; then
  fail_run "dpkg still knows the package: $(dpkg-query -W -f='${Status}' smoke)"
fi
left=0
while read -r file; do
  if [ -e "$file" ] && [ ! -d "$file" ]; then
    echo "left behind: $file" >&2
    left=1
  fi
done <"$WORK/files"
for folder in /usr/share/smoke /usr/share/doc/smoke; do
  [ ! -e "$folder" ] || { echo "left behind: $folder" >&2; left=1; }
done
snapshot >"$WORK/after"
if comm -13 "$WORK/before" "$WORK/after" | grep .; then
  echo "the paths above were not there before the package was installed" >&2
  left=1
fi
[ "$left" -eq 0 ] || fail_run "the purge left files behind"
say "purged; nothing of it is left"
echo "PASS"
