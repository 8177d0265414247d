#!/usr/bin/env bash
# The soak runs (make soak; not part of make test): the backup crash test
# with 200 writers killed mid-write, the MCP bridge under sustained load from
# a real page for SOAK_MINUTES (10), and 500 windows opened and closed and
# 100,000 page calls, with threads, descriptors and memory sampled. Each
# prints its figures and fails on a lost or torn file, an unanswered call,
# or growth.
# Usage: scripts/soak.sh DEV_BUILD_DIR E2E_BUILD_DIR
set -euo pipefail

dev=${1:?usage: scripts/soak.sh DEV_BUILD_DIR E2E_BUILD_DIR}
e2e=${2:?usage: scripts/soak.sh DEV_BUILD_DIR E2E_BUILD_DIR}
minutes=${SOAK_MINUTES:-10}
display=(xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --)

echo "soak: 200 backup writers killed mid-write"
ORVIX_SOAK_KILLS=200 "$dev/tests/orvix_core_tests" --gtest_filter='BackupCrashSafety.*'

echo "soak: the MCP bridge under load for $minutes minutes"
"${display[@]}" "$e2e/desktop/bridge_soak" "$minutes" 2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)

echo "soak: 500 windows opened and closed, then 100,000 page calls"
"${display[@]}" "$e2e/desktop/window_soak" 500 100000 2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)
echo "soak: passed"
