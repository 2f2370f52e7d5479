#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests/) against PACKAGE.deb on this system: meant for
# a fresh Debian system as root, which package_test.sh makes.
#
#   run_autopkgtest.sh [--without-autopkgtest] PACKAGE.deb
#
# By default autopkgtest itself runs the tests (its null runner), installing the package with
# what the tests depend on. With --without-autopkgtest the same tests run as that runner would
# run them, without autopkgtest: the package and each test's Depends are installed with apt and
# each test runs with AUTOPKGTEST_TMP set, failing by its status (the control file allows
# output on standard error). That is for a system of another architecture under emulation,
# where installing autopkgtest and its Python costs more than the tests.
set -euo pipefail

usage() {
  echo "usage: $0 [--without-autopkgtest] PACKAGE.deb" >&2
  exit 2
}
runner=autopkgtest
if [ "${1:-}" = --without-autopkgtest ]; then
  runner=direct
  shift
fi
[ $# -eq 1 ] || usage
deb=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# A throwaway system: dpkg need not sync each file, and the manual pages' index, slow to
# rebuild under emulation, is of no use to the tests.
echo force-unsafe-io >/etc/dpkg/dpkg.cfg.d/smoke-test-unsafe-io
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

with_autopkgtest() {
  install_missing "${deb_autopkgtest_packages[@]}"
  local output status=0
  output=$(mktemp -d)
  # The source tree gives the tests; the package is the one under test, not built again (-B).
  autopkgtest -B --output-dir="$output/results" "$deb" "$root/" -- null >"$output/log" 2>&1 ||
    status=$?
  # Each test's own output, and autopkgtest's verdict on it.
  cat "$output"/results/*-stdout 2>/dev/null || true
  grep -E '^[a-z-]+ +(PASS|FAIL|SKIP)' "$output/log" | awk '!seen[$0]++' || true
  if [ "$status" -ne 0 ]; then
    cat "$output"/results/*-stderr 2>/dev/null || tail -n 40 "$output/log"
    echo "autopkgtest failed with status $status; its output is in $output" >&2
    exit 1
  fi
  rm -rf "$output"
}

# One line a stanza of debian/tests/control: the tests, a tab, their Depends, the fields'
# continuation lines joined.
stanzas() {
  awk '
    function flush() { if (tests != "") print tests "\t" depends; tests = ""; depends = "" }
    /^#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[A-Za-z-]+:/ { field = tolower($1); sub(/^[^:]*:[[:space:]]*/, "") }
    { if (field == "tests:") tests = tests " " $0; if (field == "depends:") depends = depends " " $0 }
    END { flush() }' "$root/debian/tests/control"
}

without_autopkgtest() {
  local package status=0 tests depends need test work
  package=$(dpkg-deb -f "$deb" Package)
  while IFS=$'\t' read -r tests depends; do
    case $depends in
      *'|'* | *'('* | *'['*)
        echo "run_autopkgtest: only plain package names are understood in Depends" >&2
        exit 2
        ;;
    esac
    # The package under test is the .deb given.
    local needs=("$deb")
    for need in ${depends//,/ }; do
      [ "$need" = "$package" ] || [ "$need" = @ ] || needs+=("$need")
    done
    install_missing "${needs[@]}"
    for test in $tests; do
      work=$(mktemp -d)
      if AUTOPKGTEST_TMP=$work "$root/debian/tests/$test"; then
        echo "$test PASS"
      else
        echo "$test FAIL"
        status=1
      fi
      rm -rf "$work"
    done
  done < <(stanzas)
  [ "$status" -eq 0 ] || exit 1
}

if [ "$runner" = autopkgtest ]; then
  with_autopkgtest
else
  without_autopkgtest
fi
