#!/usr/bin/env bash
# Installs the pinned npm packages of the real-window tests (the official MCP
# SDK for the MCP client) into the build tree, from the lock file, and only
# when the lock file changed since the last install.
# Usage: scripts/install-node-packages.sh BUILD_DIR
set -euo pipefail

build_dir=${1:?usage: scripts/install-node-packages.sh BUILD_DIR}
top=$(cd "$(dirname "$0")/.." && pwd)
source_dir="$top/tests/e2e/mcp_client"
dest="$build_dir/node/mcp_client"

mkdir -p "$dest"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$source_dir/client.mjs" "$dest/"
if cmp -s "$source_dir/package-lock.json" "$dest/installed-lock.json" && [ -d "$dest/node_modules" ]; then
    exit 0
fi
echo "install-node-packages: npm ci in $dest"
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
cp "$source_dir/package-lock.json" "$dest/installed-lock.json"
