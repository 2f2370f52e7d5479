# The Debian packages the project needs, and a function that installs those missing.
# Sourced by the project's scripts.

# To build and run the program.
build_packages=(cmake make g++ pkg-config libgl-dev libglu1-mesa-dev libegl-dev libx11-dev
  libjpeg62-turbo-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0)
# To run the tests: GoogleTest, an X server and a window manager for the window's tests,
# tools to look at and drive a window, and gdb to read the running program's start-up state.
test_packages=(libgtest-dev xvfb xauth openbox x11-utils x11-apps xdotool imagemagick
  desktop-file-utils valgrind gdb
  fluxbox icewm xfwm4 metacity mutter twm i3-wm xserver-xephyr dbus dbus-x11)
# To cross-build for Windows and test under Wine: MinGW-w64, the libjpeg-turbo source package's
# tools, Wine, and an X server with tools to drive and look at its window.
windows_packages=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix cmake make dpkg-dev nasm
  googletest wine wine64 xvfb xauth)
# To test the 32-bit build: Wine's 32-bit side and 32-bit Mesa (Debian's i386 architecture).
windows_i386_packages=(wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  libxrandr2:i386 libxrender1:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
  libxcomposite1:i386 libxxf86vm1:i386)
# To fuzz: clang with its libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)

# install_missing PACKAGE...: apt-get installs those not installed yet, as root or through sudo.
install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing packages: ${missing[*]}; install them as root" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
