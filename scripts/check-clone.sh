#!/usr/bin/env bash
# Clones the checkout's committed state into an empty folder and runs the URL
# conformance tests there, with ORVIX_URL_TESTDATA_DIR unset: the repository
# alone holds what its tests read. The clone builds with the dev preset, so
# the compiler cache serves every object that the dev build compiled, and it
# shows that a clone in another folder hits the cache.
# Usage: scripts/check-clone.sh
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
if ! git -C "$top" rev-parse --verify --quiet HEAD >/dev/null; then
    echo "check-clone: skipped: $top is not a Git checkout with a commit"
    exit 0
fi

empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
git clone --quiet "$top" "$empty/orvix"
cd "$empty/orvix"
cmake --preset dev >/dev/null
cmake --build --preset dev --target orvix_core_tests
env -u ORVIX_URL_TESTDATA_DIR build/dev/tests/orvix_core_tests --gtest_filter='UrlConformance.*' --gtest_brief=1
echo "check-clone: a clone in an empty folder passes the URL conformance tests"
