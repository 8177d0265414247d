#!/usr/bin/env bash
# Lint: clang-format must leave every source as it is, and clang-tidy-19 must
# report nothing. clang-tidy exits 0 after "Error parsing" a file (it then
# checked nothing), so its output is read as well as its exit status.
# Usage: scripts/lint.sh BUILD_DIR [E2E_BUILD_DIR]
#   BUILD_DIR: a configured clang build with compile_commands.json;
#   E2E_BUILD_DIR: the e2e preset's build, for the real-window tests and the benchmarks it compiles.
set -euo pipefail

build_dir=${1:?usage: scripts/lint.sh BUILD_DIR [E2E_BUILD_DIR]}
e2e_build_dir=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' | grep -E '^(core|desktop|tests|fuzz|bench)/')
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '\.cpp$' | grep -vE '^(tests/e2e|bench)/')
mapfile -t e2e_units < <(printf '%s\n' "${sources[@]}" | grep -E '^(tests/e2e|bench)/.*\.cpp$')

echo "lint: clang-format on ${#sources[@]} files"
clang-format-19 --dry-run -Werror "${sources[@]}"

echo "lint: clang-tidy on ${#units[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${units[@]}" \
    | xargs -P "$(nproc)" -n 1 clang-tidy-19 -p "$build_dir" --quiet >"$log" 2>&1 || status=$?
if [ -n "$e2e_build_dir" ] && [ "${#e2e_units[@]}" -gt 0 ]; then
    echo "lint: clang-tidy on ${#e2e_units[@]} real-window test and benchmark files"
    printf '%s\n' "${e2e_units[@]}" \
        | xargs -P "$(nproc)" -n 1 clang-tidy-19 -p "$e2e_build_dir" --quiet \
            --extra-arg=-Wno-unknown-warning-option >>"$log" 2>&1 || status=$?
fi
if grep -qE 'Error parsing|error:|warning:' "$log" || [ "$status" -ne 0 ]; then
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed|^Use -header-filter' "$log" || true
    echo "lint: clang-tidy found problems" >&2
    exit 1
fi
echo "lint: clean"
