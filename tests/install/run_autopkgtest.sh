#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests/) with autopkgtest itself, on this system
# (the null runner): meant for a fresh Debian system as root, which package_test.sh makes. The
# tests run against PACKAGE.deb, installed by autopkgtest with what the tests depend on.
#
#   run_autopkgtest.sh PACKAGE.deb
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
deb=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=tools/packages.sh
source "$root/tools/packages.sh"
# A throwaway system: dpkg need not sync each file, and the manual pages' index, slow to
# rebuild under emulation, is of no use to the tests.
echo force-unsafe-io >/etc/dpkg/dpkg.cfg.d/smoke-test-unsafe-io
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections
install_missing "${deb_autopkgtest_packages[@]}"

output=$(mktemp -d)
status=0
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
