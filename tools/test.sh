#!/usr/bin/env bash
# Installs whatever Debian packages are missing, configures, builds and runs every test.
#
#   tools/test.sh              the normal build, in build/
#   tools/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   tools/test.sh --clang      built with clang, in build-clang/
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"

build="$root/build"
options=(-DSMOKE_BUILD_TESTS=ON)
compiler_packages=()
case "${1:-}" in
  "") ;;
  --sanitize)
    build="$root/build-sanitize"
    options+=(-DSMOKE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
    ;;
  --clang)
    build="$root/build-clang"
    options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    compiler_packages=(clang)
    ;;
  *)
    echo "usage: $0 [--sanitize | --clang]" >&2
    exit 2
    ;;
esac

install_missing "${build_packages[@]}" "${test_packages[@]}" "${compiler_packages[@]}"

cmake -S "$root" -B "$build" "${options[@]}"
cmake --build "$build" -j "$(nproc)"
# Sanitizer runs check for leaks as well; the system libraries' own are suppressed by library
# in tools/lsan.supp.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
