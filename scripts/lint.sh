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

# clang-tidy's clean verdicts are kept by the key of what it read (see
# scripts/lint-keys.py), like the compiler cache keeps objects: a unit whose
# key has a clean verdict is not checked again, here or in a clone elsewhere.
cache=${ORVIX_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvix-clang-tidy}
mkdir -p "$cache"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tidy_version=$(clang-tidy-19 --version)

# Checks one unit; its output goes to its own log, and a clean verdict to the cache.
# Usage: tidy_one KEY FILE BUILD_DIR [EXTRA_ARG]
tidy_one() {
    local key=$1 file=$2 build=$3 log
    log="$work/$(printf '%s' "$file" | tr '/' '_').log"
    local status=0
    clang-tidy-19 -p "$build" --quiet ${4:+"$4"} "$file" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || grep -qE 'Error parsing|error:|warning:' "$log"; then
        echo "status $status" >>"$log"
        return 0
    fi
    rm -f "$log"
    if [ "$key" != - ]; then
        touch "$cache/$key"
    fi
}
export -f tidy_one
export work cache

# Checks the units that have no clean verdict yet.
# Usage: tidy BUILD_DIR EXTRA_ARG FILE...
tidy() {
    local build=$1 extra=$2
    shift 2
    scripts/lint-keys.py "$top" "$build" "$tidy_version" "$@" >"$work/keys"
    local total=$# cached=0
    : >"$work/todo"
    while read -r key file; do
        if [ "$key" != - ] && [ -e "$cache/$key" ]; then
            cached=$((cached + 1))
        else
            printf '%s %s\n' "$key" "$file" >>"$work/todo"
        fi
    done <"$work/keys"
    echo "lint: clang-tidy on $total files ($cached clean before)"
    # Each line of the list is "KEY FILE", which xargs adds after the build and extra argument.
    # shellcheck disable=SC2016
    xargs -P "$(nproc)" -L 1 bash -c 'tidy_one "$3" "$4" "$1" "$2"' _ "$build" "$extra" <"$work/todo"
}

tidy "$build_dir" "" "${units[@]}"
if [ -n "$e2e_build_dir" ] && [ "${#e2e_units[@]}" -gt 0 ]; then
    echo "lint: the real-window tests and the benchmarks:"
    tidy "$e2e_build_dir" --extra-arg=-Wno-unknown-warning-option "${e2e_units[@]}"
fi
if compgen -G "$work/*.log" >/dev/null; then
    cat "$work"/*.log | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed|^Use -header-filter' || true
    echo "lint: clang-tidy found problems" >&2
    exit 1
fi
echo "lint: clean"
