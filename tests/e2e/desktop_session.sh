#!/usr/bin/env bash
# Runs a command inside a desktop session as users meet one, on the session
# bus that dbus-run-session gave the caller:
#   x11      GNOME's mutter as the window manager of the X display in DISPLAY
#            (Xvfb's, from xvfb-run);
#   wayland  GNOME's mutter as a headless Wayland compositor with one virtual
#            monitor of 1280x800, no X server at all, on a runtime folder of
#            its own; the command gets GDK_BACKEND=wayland.
# The command's exit status is the script's; the compositor ends with it.
# Usage: desktop_session.sh x11|wayland COMMAND [ARGUMENT...]
set -euo pipefail

kind=${1:?usage: desktop_session.sh x11|wayland COMMAND [ARGUMENT...]}
shift
log=$(mktemp -t orvix-desktop-session.XXXXXX)
compositor=

finish() {
    if [ -n "$compositor" ]; then
        kill "$compositor" 2>/dev/null || true
        wait "$compositor" 2>/dev/null || true
    fi
    if [ -n "${runtime:-}" ]; then
        rm -rf "$runtime"
    fi
    rm -f "$log"
}
trap finish EXIT

wait_until() {
    for _ in $(seq 300); do
        if "$@"; then
            return 0
        fi
        if ! kill -0 "$compositor" 2>/dev/null; then
            echo "desktop_session.sh: mutter ended before the session was ready:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "desktop_session.sh: the $kind session was not ready within 30 s:" >&2
    cat "$log" >&2
    exit 1
}

case "$kind" in
x11)
    : "${DISPLAY:?the x11 session needs an X display in DISPLAY}"
    # The check window that a window manager names on the root window stays
    # named after it ends: forget an earlier one's first.
    xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
    mutter --x11 --replace --sm-disable >"$log" 2>&1 </dev/null &
    compositor=$!
    managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_until managed
    export ORVIX_E2E_SESSION=x11
    ;;
wayland)
    runtime=$(mktemp -d -t orvix-wayland.XXXXXX)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR=$runtime
    unset DISPLAY
    mutter --headless --wayland --no-x11 --virtual-monitor 1280x800 --wayland-display orvix-wayland \
        >"$log" 2>&1 </dev/null &
    compositor=$!
    # The remote-desktop interface is the last thing mutter puts on the bus.
    listening() {
        [ -S "$runtime/orvix-wayland" ] && gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
            --object-path /org/gnome/Mutter/RemoteDesktop >/dev/null 2>&1
    }
    wait_until listening
    export WAYLAND_DISPLAY=orvix-wayland GDK_BACKEND=wayland ORVIX_E2E_SESSION=wayland
    ;;
*)
    echo "desktop_session.sh: unknown session \"$kind\"; x11 or wayland" >&2
    exit 2
    ;;
esac

status=0
"$@" || status=$?
exit "$status"
