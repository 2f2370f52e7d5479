# shellcheck shell=bash
# The memcheck settings both memcheck tests run with. Sourced.
#
#   memcheck_command LOG   sets the array memcheck_cmd to a valgrind command line that writes
#                          its report to LOG; run it as "${memcheck_cmd[@]}" PROGRAM ARGS...
#                          It exits 99 when memcheck found an error (a definite leak counts),
#                          else with the program's own status.
#
# Add options in MEMCHECK_EXTRA, for example MEMCHECK_EXTRA=--track-origins=yes to learn where
# an uninitialised value came from (the run then takes about twice as long). GALLIUM_DRIVER=
# softpipe renders without llvmpipe's generated code, should that ever confuse memcheck; it is
# as clean here, and slower.

memcheck_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Mesa on the CPU, rendering on the calling thread: valgrind runs one thread at a time anyway,
# and handing every tile to a worker thread only adds switches.
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=${GALLIUM_DRIVER:-llvmpipe} LP_NUM_THREADS=0

# shellcheck disable=SC2034 # the array is the result, read by the caller
memcheck_command() {
  local extra=()
  if [ -n "${MEMCHECK_EXTRA:-}" ]; then
    read -r -a extra <<<"$MEMCHECK_EXTRA"
  fi
  memcheck_cmd=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
    --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40
    --suppressions="$memcheck_dir/system.supp" --gen-suppressions=all --log-file="$1"
    "${extra[@]}")
}

# Prints a memcheck report without its blank lines, cut at 400 lines.
memcheck_show() {
  grep -v '^==[0-9]*== *$' "$1" | head -n 400 >&2
}
