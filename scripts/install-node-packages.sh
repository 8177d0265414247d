#!/usr/bin/env bash
# Installs the pinned npm packages of the tests into the build tree, each from
# its lock file and only when the lock file changed since its last install:
# the official MCP SDK for the real-window tests' MCP client, and the
# TypeScript compiler that checks the demo against the page API's types.
# Usage: scripts/install-node-packages.sh BUILD_DIR
set -euo pipefail

build_dir=${1:?usage: scripts/install-node-packages.sh BUILD_DIR}
top=$(cd "$(dirname "$0")/.." && pwd)

install_package() {
    local source_dir=$1 dest=$2
    shift 2
    mkdir -p "$dest"
    cp "$source_dir/package.json" "$source_dir/package-lock.json" "$@" "$dest/"
    if cmp -s "$source_dir/package-lock.json" "$dest/installed-lock.json" && [ -d "$dest/node_modules" ]; then
        return
    fi
    echo "install-node-packages: npm ci in $dest"
    (cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$source_dir/package-lock.json" "$dest/installed-lock.json"
}

install_package "$top/tests/e2e/mcp_client" "$build_dir/node/mcp_client" "$top/tests/e2e/mcp_client/client.mjs"
install_package "$top/tests/typecheck" "$build_dir/node/typecheck"
