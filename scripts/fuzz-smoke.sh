#!/usr/bin/env bash
# Runs every fuzz target briefly from its seed corpus, in a scratch corpus
# directory so the committed seeds stay as they are.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail

build_dir=${1:?usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS}
seconds=${2:-30}
top=$(cd "$(dirname "$0")/.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

declare -A seeds=([url_parse_fuzzer]=url [bridge_request_fuzzer]=bridge_request [page_args_fuzzer]=page_args)
for target in "${!seeds[@]}"; do
    echo "fuzz: $target for ${seconds}s"
    mkdir -p "$scratch/$target"
    "$build_dir/fuzz/$target" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
        -artifact_prefix="$scratch/$target-" "$scratch/$target" "$top/fuzz/corpus/${seeds[$target]}" 2>&1 | tail -n 6
done
echo "fuzz: no crash"
