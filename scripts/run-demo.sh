#!/usr/bin/env bash
# make demo: serves demo/ on the demo build's loopback app origin, starts that
# build's shell on it, and stops the server when the shell ends. The shell
# keeps its site data and window sizes under the build tree, apart from a
# real Orvix's, and runs on a session bus of its own, so that a running Orvix
# (one per channel in a session) does not take its launch for a second one.
# Backups go to the user's real "Orvix Backups" folder.
# Usage: scripts/run-demo.sh BUILD_DIR [shell arguments...]
set -euo pipefail

build_dir=$(cd "${1:?usage: scripts/run-demo.sh BUILD_DIR [arguments...]}" && pwd)
shift
top=$(cd "$(dirname "$0")/.." && pwd)

# The app URL is defined once, in the build's configuration.
url=$(sed -n 's/^ORVIX_PRODUCTION_URL:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
port=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.urlsplit(sys.argv[1]).port)' "$url")

python3 "$top/scripts/demo_server.py" --port "$port" --directory "$top/demo" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    if ! kill -0 "$server" 2>/dev/null; then
        echo "run-demo: the demo server could not start on 127.0.0.1:$port" >&2
        exit 1
    fi
    if python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 0.2)' "$port" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

echo "run-demo: the demo app is at $url; quit the shell to stop it"
profile="$build_dir/demo-profile"
XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache" XDG_STATE_HOME="$profile/state" \
    dbus-run-session -- "$build_dir/desktop/orvix" "$@"
