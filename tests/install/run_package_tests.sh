#!/usr/bin/env bash
# Runs the package's tests (debian/tests/control) as autopkgtest's null runner would, without
# autopkgtest itself: for a fresh system of another architecture under emulation, where
# installing autopkgtest (Python with it) costs more than the tests. Installs PACKAGE.deb and
# each test's Depends with apt, then runs each test with AUTOPKGTEST_TMP set; a test fails by
# its status (the control file allows output on standard error). Meant for a fresh Debian
# system as root, which package_test.sh makes.
#
#   run_package_tests.sh PACKAGE.deb
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
control=$root/debian/tests/control
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
echo force-unsafe-io >/etc/dpkg/dpkg.cfg.d/smoke-test-unsafe-io
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

# One line a stanza: the tests, a tab, their Depends, the fields' continuation lines joined.
stanzas() {
  awk '
    function flush() { if (tests != "") print tests "\t" depends; tests = ""; depends = "" }
    /^#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[A-Za-z-]+:/ { field = tolower($1); sub(/^[^:]*:[[:space:]]*/, "") }
    { if (field == "tests:") tests = tests " " $0; if (field == "depends:") depends = depends " " $0 }
    END { flush() }' "$control"
}

package=$(dpkg-deb -f "$deb" Package)
status=0
while IFS=$'\t' read -r tests depends; do
  case $depends in
    *'|'* | *'('* | *'['*)
      echo "run_package_tests: only plain package names are understood in Depends" >&2
      exit 2
      ;;
  esac
  needs=("$deb")
  for need in ${depends//,/ }; do
    # The package under test is the .deb given.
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
exit "$status"
