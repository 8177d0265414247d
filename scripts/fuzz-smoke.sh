#!/usr/bin/env bash
# Runs every fuzz target briefly from its seeds, with its dictionary, in a
# scratch corpus directory so the committed seeds stay as they are.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail

build_dir=${1:?usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS}
seconds=${2:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/fuzz-targets.sh
source "$top/scripts/fuzz-targets.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
url_conformance_seeds "$top" "$scratch/wpt-seeds"

for target in "${!fuzz_seeds[@]}"; do
    echo "fuzz: $target for ${seconds}s"
    mkdir -p "$scratch/$target"
    mapfile -t seeds < <(seed_dirs "$top" "$target" "$scratch")
    "$build_dir/fuzz/$target" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
        -dict="$top/fuzz/dictionaries/${fuzz_seeds[$target]}.dict" \
        -artifact_prefix="$scratch/$target-" "$scratch/$target" "${seeds[@]}" 2>&1 | tail -n 6
done
echo "fuzz: no crash"
