#!/usr/bin/env bash
# The soak runs (make soak; not part of make test): the backup crash test
# with 200 writers killed mid-write, the MCP bridge under sustained load from
# a real page for SOAK_MINUTES (10), and 500 windows opened and closed and
# 100,000 page calls, with threads, descriptors and memory sampled, and the
# real-window tests with the shell (the UI process) under AddressSanitizer
# and UndefinedBehaviorSanitizer; web processes, which have no sanitizer
# runtime, load a web-process extension built without them; and every
# real-window test on GNOME's headless Wayland compositor (make test runs
# the ones that meet the display server there). Each prints its
# figures and fails on a lost or torn file, an unanswered call, growth, or a
# sanitizer's report.
# Usage: scripts/soak.sh DEV_BUILD_DIR E2E_BUILD_DIR E2E_ASAN_BUILD_DIR
set -euo pipefail

usage="usage: scripts/soak.sh DEV_BUILD_DIR E2E_BUILD_DIR E2E_ASAN_BUILD_DIR"
dev=${1:?$usage}
e2e=${2:?$usage}
e2e_asan=${3:?$usage}
minutes=${SOAK_MINUTES:-10}
display=(xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session --)
session="$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/desktop_session.sh"

echo "soak: 200 backup writers killed mid-write"
ORVIX_SOAK_KILLS=200 "$dev/tests/orvix_core_tests" --gtest_filter='BackupCrashSafety.*'

echo "soak: the MCP bridge under load for $minutes minutes"
"${display[@]}" "$e2e/desktop/bridge_soak" "$minutes" 2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)

echo "soak: 500 windows opened and closed, then 100,000 page calls"
"${display[@]}" "$e2e/desktop/window_soak" 500 100000 2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)
echo "soak: the real-window tests with the shell under AddressSanitizer"
# The preset leaves out UndefinedBehaviorSanitizer's vptr check: it cannot
# identify objects whose vtables live in uninstrumented libraries (a
# shared_ptr control block of libstdc++ released from WebKit's run loop was
# reported as having an "invalid vptr").
# Reports go to files, so that one from a shell that a test ended on
# purpose is not lost with its output. Leaks are not checked: GTK, fontconfig
# and WebKit keep allocations for the life of the process by design.
reports="$e2e_asan/asan-reports"
rm -rf "$reports"
mkdir -p "$reports"
ASAN_OPTIONS="detect_leaks=0:log_path=$reports/report" UBSAN_OPTIONS="print_stacktrace=1:log_path=$reports/report" \
    xvfb-run -a -s "-screen 0 2800x1800x24" dbus-run-session -- "$session" x11 \
    "$e2e_asan/tests/e2e/orvix_e2e_tests" --gtest_brief=1 2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)
if [ -n "$(ls -A "$reports")" ]; then
    echo "soak: sanitizer reports in $reports:" >&2
    head -n 40 "$reports"/* >&2
    exit 1
fi

echo "soak: every real-window test on GNOME's headless Wayland compositor"
dbus-run-session -- "$session" wayland "$e2e/tests/e2e/orvix_e2e_tests" --gtest_brief=1 \
    2> >(grep -v -e dbus -e a11y -e SpiRegistry >&2)
echo "soak: passed"
