#!/usr/bin/env bash
# Builds the JPEG fuzzer with clang, makes its seed corpus and fuzzes for the given number of
# seconds (default 60). Crashes, leaks and timeouts are left in build-fuzz/artifacts/.
#
#   tools/run_fuzzer.sh [seconds [libFuzzer flags...]]
set -euo pipefail

seconds=${1:-60}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
install_missing "$(clang_runtime_package)"
build=${SMOKE_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j"$(nproc)"

# Seeds are regenerated each run; what the fuzzer finds accumulates in corpus/.
mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"
"$build/jpeg_fuzz_corpus" "$build/seeds"

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks are still found, except those the system's libraries make (tools/lsan.supp).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"

# With -jobs, libFuzzer writes its logs into the current directory.
cd "$build"
exec "$build/jpeg_fuzzer" "$build/corpus" "$build/seeds" \
  -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -dict="$root/tests/fuzz/jpeg.dict" -artifact_prefix="$build/artifacts/" "$@"
