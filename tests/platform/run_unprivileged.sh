#!/bin/sh
# Runs the card-access tests as a normal user would: under root (as CI runs)
# they drop to the unprivileged uid 65534 with no groups, from copies that
# this user can read wherever the build folder lies; the udisks2 stand-in must
# start (a missing one fails instead of skipping).
# usage: run_unprivileged.sh TEST_BINARY MOCK_TEMPLATE GTEST_FILTER
set -eu
binary=$1
mock=$2
filter=$3
export ZR_REQUIRE_UDISKS_MOCK=1
if [ "$(id -u)" -ne 0 ]; then
  ZR_UDISKS_MOCK=$mock exec "$binary" --gtest_filter="$filter"
fi
copies=$(mktemp -d /tmp/zurizo-unprivileged.XXXXXX)
trap 'rm -rf "$copies"' EXIT
cp "$binary" "$copies/test"
cp "$mock" "$copies/udisks2_mock.py"
chmod 755 "$copies" "$copies/test"
chmod 644 "$copies/udisks2_mock.py"
cd /tmp
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME=/tmp TMPDIR=/tmp ZR_UDISKS_MOCK="$copies/udisks2_mock.py" \
  "$copies/test" --gtest_filter="$filter"
