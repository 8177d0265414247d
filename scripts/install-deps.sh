#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building and testing the
# shell need; with the argument "bench", also the benchmarks' peer, Chromium.
# Quick when everything is present: it only asks dpkg then.
# Usage: scripts/install-deps.sh [bench]
set -euo pipefail

packages=(
    # Toolchains and build.
    g++ cmake ninja-build pkg-config make git
    # The compiler cache, which every preset launches the compilers through.
    ccache
    clang-19 clang-tidy-19 clang-format-19 libclang-rt-19-dev
    # The symbolizer that the sanitizers' reports name functions and lines with.
    llvm-19
    # Libraries.
    libicu-dev nlohmann-json3-dev libsimdjson-dev libbrotli-dev
    libgtest-dev libgmock-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev libsqlite3-dev
    # Spell checking in the page's fields: Enchant's Hunspell provider and
    # the English dictionary (the tests check spelling in en_US); users add
    # the hunspell-* package of their languages.
    libenchant-2-2 hunspell-en-us
    # Real windows in tests: a virtual display, a session bus, the web
    # process sandbox, screenshots, pkill to end a web process, xdotool
    # for the mouse clicks and keys of a user, xclip to read the clipboard,
    # and dbus-monitor (dbus-bin) to watch the desktop notifications sent.
    xvfb xauth dbus-daemon dbus-bin bubblewrap imagemagick procps xdotool xclip
    # GNOME's window manager, for the tests of what only a managed window
    # does (full screen, closing through the window manager, focus), and
    # xprop (x11-utils) to see that it manages the display.
    mutter x11-utils
    # Debian's Python with GLib's and GTK's bindings, for the fake settings
    # portal that the real-window tests put on their session bus, the
    # Wayland session's keyboard and mouse, and another program's window.
    python3-gi gir1.2-glib-2.0 gir1.2-gtk-3.0
    # The accessibility bus and its registry, and the bindings with which a
    # test reads the windows' accessibility tree as a screen reader does.
    at-spi2-core gir1.2-atspi-2.0
    # The installed tree and the Debian package: their validators, the
    # desktop's link opener, and what cpack needs to find dependencies.
    desktop-file-utils appstream lintian xdg-utils dpkg-dev file
)

# Node and npm run the MCP client of the real-window tests and the type
# check of the demo, and Python serves the demo web app: the machine's own
# when it has them, Debian's otherwise.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
command -v python3 >/dev/null 2>&1 || packages+=(python3)

# The start-up benchmark measures Chromium's app window beside the shell.
if [ "${1:-}" = bench ]; then
    packages+=(chromium)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
