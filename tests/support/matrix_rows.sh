# shellcheck shell=bash
# What the matrix scripts share, sourced with the script's own arguments once its table ROWS
# is set: with --rows it prints the rows' names and exits; otherwise it takes the row and the
# programs the row runs (row, smoke, swap_timer, viewport_log, xwin, assets).
#
#   source matrix_rows.sh "$@"

# trim VALUE: the value without the blanks about it.
trim() {
  local value=$1
  value=${value#"${value%%[![:space:]]*}"}
  echo "${value%"${value##*[![:space:]]}"}"
}

if [ "${1:-}" = --rows ]; then
  while IFS='|' read -r name _; do
    name=$(trim "$name")
    [ -n "$name" ] && echo "$name"
  done <<<"$ROWS"
  exit 0
fi
if [ $# -ne 6 ]; then
  echo "usage: $0 --rows | ROW SMOKE SWAP_TIMER_LIB VIEWPORT_LOG_LIB XWIN ASSETS_DIR" >&2
  exit 2
fi
# shellcheck disable=SC2034 # used by the script that sources this
row=$1 smoke=$2 swap_timer=$3 viewport_log=$4 xwin=$5 assets=$6
