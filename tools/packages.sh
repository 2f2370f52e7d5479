# The Debian packages the project needs, and a function that installs those missing.
# Sourced by the project's scripts.

# To build and run the program: X11 with GLX, Wayland with EGL (the protocol files and the
# scanner make its xdg-shell code), libdecor with its plugin, which draws the frame where
# the compositor draws none, and cairo, pango and xkbcommon for the message box.
build_packages=(cmake make g++ pkg-config libgl-dev libglu1-mesa-dev libegl-dev libx11-dev
  libjpeg62-turbo-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libcairo2-dev libpango1.0-dev
  fonts-dejavu-core libwayland-dev wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo
  libxkbcommon-dev)
# To run the tests: GoogleTest, an X server and a window manager for the window's tests,
# tools to look at and drive a window, and gdb to read the running program's start-up state;
# headless compositors for the Wayland matrix (cage starts only with Xwayland there), grim for
# screenshots of the wlroots ones, wtype to type into the message box; python3-gi to press keys
# and take a screenshot through mutter's D-Bus API, the latter a screen cast through PipeWire
# (with WirePlumber to link its streams) that gst-launch-1.0 reads; KWin with its Breeze frame,
# driven over D-Bus the same way.
test_packages=(libgtest-dev xvfb xauth openbox x11-utils x11-apps xdotool imagemagick
  desktop-file-utils valgrind gdb
  fluxbox icewm xfwm4 metacity mutter twm i3-wm xserver-xephyr dbus dbus-x11
  weston sway cage xwayland grim wtype python3-gi pipewire wireplumber gstreamer1.0-pipewire
  gstreamer1.0-tools kwin-wayland kwin-style-breeze)
# To cross-build for Windows and test under Wine: MinGW-w64, the libjpeg-turbo source package's
# tools, the native compiler and libjpeg for the icon maker the build runs, Wine, and an X
# server with tools to drive and look at its window.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix cmake make dpkg-dev nasm
  g++ libjpeg62-turbo-dev googletest wine wine64 xvfb xauth)
# To test the 32-bit build: Wine's 32-bit side and 32-bit Mesa (Debian's i386 architecture).
windows_i386_packages=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  libxrandr2:i386 libxrender1:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
  libxcomposite1:i386 libxxf86vm1:i386)
# To build the Debian package, in a fresh system of the release (tools/build_deb.sh): the rest
# comes from debian/control's Build-Depends. To cross-build it for arm64, Debian's cross
# toolchain.
deb_packages=(dpkg-dev debhelper)
deb_cross_packages=(crossbuild-essential-arm64)
# To check the package: lintian, and appstreamcli for its metainfo; and to run its tests as
# installed (debian/tests/).
deb_check_packages=(lintian appstream desktop-file-utils)
deb_autopkgtest_packages=(autopkgtest)
# To make a fresh Debian system and put a clone of the project in it; and to run another
# architecture's programs (a foreign system, a cross-build's tests) under emulation.
chroot_packages=(debootstrap git)
emulation_packages=(qemu-user-static)
# To fuzz: clang, and then its libFuzzer and sanitizer runtimes (clang_runtime_package).
fuzz_packages=(clang)

# clang_runtime_package: the runtime package of the installed clang, libclang-rt-N-dev for clang
# N, since each release ships its own clang.
clang_runtime_package() {
  echo "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}

# install_missing PACKAGE...: installs those not installed yet with apt-get, as root or through
# sudo. Prints one line per step; apt's and dpkg's output goes to a log, kept and named only
# when a step fails.
install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local by_hand="apt-get install --no-install-recommends ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      printf 'missing packages: %s\nas root, run:\n  %s\n' "${missing[*]}" "$by_hand" >&2
      return 1
    fi
    sudo=(sudo)
    by_hand="sudo $by_hand"
  fi
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/smoke-apt.XXXXXX.log")
  # Waits for a package manager that another program is running instead of failing at once.
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=300)
  echo "updating the package lists..."
  if ! "${apt[@]}" update >>"$log" 2>&1; then
    install_failed "$log" "the package lists could not be updated" "$by_hand"
    return 1
  fi
  local plan count
  if ! plan=$("${apt[@]}" -s install --no-install-recommends "${missing[@]}" 2>>"$log"); then
    install_failed "$log" "apt cannot install them" "$by_hand"
    return 1
  fi
  count=$(grep -c '^Inst ' <<<"$plan") || true
  echo "installing $count packages (for ${missing[*]})..."
  if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
    install_failed "$log" "the packages could not be installed" "$by_hand"
    return 1
  fi
  rm -f "$log"
}

# install_failed LOG REASON COMMAND: says what failed, shows apt's errors and how to retry.
install_failed() {
  {
    echo "$2; apt's output is in $1"
    grep -E '^(E|W): ' "$1" | head -n 10
    printf 'to install them yourself, run:\n  %s\n' "$3"
  } >&2
}
