# shellcheck shell=bash
# What the bench scripts share to make their tables from the runs' result files: each file,
# $work/LABEL, holds one line a run, its figures in columns.

median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# column_of LABEL COLUMN: the median of that column over the runs.
# shellcheck disable=SC2154 # work: the calling script's folder of results
column_of() { awk -v c="$2" '{ print $c }' "$work/$1" | median; }

# fixed VALUE DIGITS: the value with that many digits after the point.
fixed() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f\n", d, v }'; }
