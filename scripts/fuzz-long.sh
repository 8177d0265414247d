#!/usr/bin/env bash
# The long fuzz run: every target until 10^7 executions or the time limit,
# two at a time, each from its seeds and its own corpus under the build
# directory (kept between runs, so each run goes on where the last stopped),
# then one line per target: executions, coverage, features, and how many
# inputs the run added to the corpus. A crash keeps its input beside the
# corpus and fails the run.
# Usage: scripts/fuzz-long.sh BUILD_DIR [MINUTES_PER_TARGET] [TARGET...]
set -euo pipefail

build_dir=$(cd "${1:?usage: scripts/fuzz-long.sh BUILD_DIR [MINUTES] [TARGET...]}" && pwd)
minutes=${2:-20}
shift $(($# >= 2 ? 2 : 1))
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/fuzz-targets.sh
source "$top/scripts/fuzz-targets.sh"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    mapfile -t targets < <(printf '%s\n' "${!fuzz_seeds[@]}" | sort)
fi
work="$build_dir/fuzz-long"
mkdir -p "$work"
rm -rf "$work/wpt-seeds"
url_conformance_seeds "$top" "$work/wpt-seeds"

run_one() {
    local target=$1
    local corpus="$work/corpus/$target"
    mkdir -p "$corpus"
    local before
    before=$(find "$corpus" -type f | wc -l)
    mapfile -t seeds < <(seed_dirs "$top" "$target" "$work")
    local status=0
    "$build_dir/fuzz/$target" -runs=10000000 -max_total_time=$((minutes * 60)) -max_len=4096 \
        -print_final_stats=1 -dict="$top/fuzz/dictionaries/${fuzz_seeds[$target]}.dict" \
        -artifact_prefix="$work/$target-" "$corpus" "${seeds[@]}" >"$work/$target.log" 2>&1 || status=$?
    local after executions coverage features
    after=$(find "$corpus" -type f | wc -l)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
    coverage=$(grep -oE 'cov: [0-9]+' "$work/$target.log" | tail -n 1 | cut -d' ' -f2)
    features=$(grep -oE 'ft: [0-9]+' "$work/$target.log" | tail -n 1 | cut -d' ' -f2)
    local verdict="no crash"
    [ "$status" -eq 0 ] || verdict="FAILED (status $status; see $work/$target.log)"
    printf '%-28s executions %10s  cov %6s  ft %7s  corpus +%s (%s in all)  %s\n' "$target" "${executions:-?}" \
        "${coverage:-?}" "${features:-?}" "$((after - before))" "$after" "$verdict"
    [ "$status" -eq 0 ]
}
export -f run_one seed_dirs
export build_dir minutes top work

# Two at a time: xargs runs run_one for each target in a fresh bash, which
# sources the target table again.
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'source "$top/scripts/fuzz-targets.sh"; run_one "$1"' _ {}
