#!/usr/bin/python3
"""A user's keyboard, mouse and display settings on GNOME's Wayland
compositor, for the real-window tests: Wayland lets no client type into
another, so the input goes through mutter's remote-desktop interface on the
session bus, and the monitor's scale through its display configuration.

mutter ends a remote-desktop session as soon as the client that made it goes,
so this process holds one session for as long as it runs. It reads commands
from standard input, one per line, and answers each with "ok" or
"error: REASON" on standard output:
  key CHORD...    presses and releases each chord in turn, such as
                  "ctrl+f", "Escape" or "shift+Tab" (xdotool's key names)
  type TEXT       types the text, one character after the other
  click BUTTON [TIMES]  clicks mouse button 1, 2 or 3 where the pointer is,
                  TIMES times (once unless given), 30 ms apart
  corner          moves the pointer to the top left corner of the monitor
  move DX DY      moves the pointer by DX, DY logical pixels
  scale N         sets the monitor's scale to N, as the desktop's display
                  settings do (N among the scales the monitor supports)
It prints "ready" once the session has started.

Run by Debian's Python, which has GLib's bindings."""

import sys
import time

from gi.repository import Gio, GLib

NAMED_KEYSYMS = {
    "BackSpace": 0xFF08,
    "Tab": 0xFF09,
    "Return": 0xFF0D,
    "Escape": 0xFF1B,
    "Delete": 0xFFFF,
    "Home": 0xFF50,
    "Left": 0xFF51,
    "Up": 0xFF52,
    "Right": 0xFF53,
    "Down": 0xFF54,
    "End": 0xFF57,
    "space": 0x20,
    "plus": 0x2B,
    "minus": 0x2D,
    "equal": 0x3D,
    "shift": 0xFFE1,
    "ctrl": 0xFFE3,
    "Control_L": 0xFFE3,
    "alt": 0xFFE9,
    "super": 0xFFEB,
    "KP_Enter": 0xFF8D,
    "KP_Add": 0xFFAB,
    "KP_Subtract": 0xFFAD,
}
NAMED_KEYSYMS.update({f"KP_{n}": 0xFFB0 + n for n in range(10)})
NAMED_KEYSYMS.update({f"F{n}": 0xFFBE + n - 1 for n in range(1, 13)})

# The kernel's codes of the mouse buttons, which the interface takes.
BUTTONS = {"1": 0x110, "2": 0x112, "3": 0x111}
# Delays that let the page's script see each event on its own.
KEY_DELAY = 0.05
CLICK_DELAY = 0.03


def keysym(name):
    if name in NAMED_KEYSYMS:
        return NAMED_KEYSYMS[name]
    if len(name) == 1:
        # The keysyms of Latin-1 are its code points; those of the rest of
        # Unicode are the code point with 0x01000000 set.
        code = ord(name)
        return code if code < 0x100 else 0x01000000 | code
    raise ValueError(f"no key named {name!r}")


class RemoteDesktop:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        path = self.call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                         "CreateSession", None, "(o)")[0]
        self.session = path
        self.session_call("Start", None)
        # The compositor adds the session's keyboard and pointer to its seat
        # a moment after the start, and drops the first key it gets from
        # the new keyboard: a Shift pressed and released goes first.
        time.sleep(0.5)
        self.chord([NAMED_KEYSYMS["shift"]])
        time.sleep(0.5)

    def call(self, path, interface, method, parameters, reply_type=None):
        reply = self.bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, parameters,
                                   GLib.VariantType(reply_type) if reply_type else None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    def session_call(self, method, parameters):
        return self.call(self.session, "org.gnome.Mutter.RemoteDesktop.Session", method, parameters)

    def keysym(self, value, pressed):
        self.session_call("NotifyKeyboardKeysym", GLib.Variant("(ub)", (value, pressed)))

    def chord(self, keys):
        for value in keys:
            self.keysym(value, True)
        for value in reversed(keys):
            self.keysym(value, False)
        time.sleep(KEY_DELAY)

    def click(self, button, times):
        code = BUTTONS[button]
        for _ in range(times):
            self.session_call("NotifyPointerButton", GLib.Variant("(ib)", (code, True)))
            self.session_call("NotifyPointerButton", GLib.Variant("(ib)", (code, False)))
            time.sleep(CLICK_DELAY)

    def move(self, dx, dy):
        self.session_call("NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))
        time.sleep(KEY_DELAY)


def set_monitor_scale(bus, scale):
    def call(method, parameters, reply_type=None):
        reply = bus.call_sync("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                              "org.gnome.Mutter.DisplayConfig", method, parameters,
                              GLib.VariantType(reply_type) if reply_type else None,
                              Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack() if reply is not None else None

    serial, monitors, logical_monitors, _ = call("GetCurrentState", None)
    configured = []
    for x, y, _, transform, primary, assigned, _ in logical_monitors:
        outputs = []
        for connector, *_ in assigned:
            modes = next(modes for (name, *_), modes, _ in monitors if name == connector)
            mode = next(mode for mode in modes if mode[6].get("is-current"))
            if not any(abs(supported - scale) < 0.01 for supported in mode[5]):
                raise ValueError(f"{connector} in mode {mode[0]} supports the scales {mode[5]}, not {scale}")
            outputs.append((connector, mode[0], {}))
        configured.append((x, y, scale, transform, primary, outputs))
    # Method 1 applies the configuration for this session only.
    call("ApplyMonitorsConfig", GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, configured, {})))


def main():
    desktop = RemoteDesktop()
    print("ready", flush=True)
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        try:
            if command == "key":
                for chord in rest.split():
                    desktop.chord([keysym(name) for name in chord.split("+")])
            elif command == "type":
                for character in rest:
                    desktop.chord([keysym(character)])
            elif command == "click":
                button, _, times = rest.partition(" ")
                desktop.click(button, int(times or "1"))
            elif command == "corner":
                desktop.move(-100000, -100000)
            elif command == "scale":
                set_monitor_scale(desktop.bus, float(rest))
            elif command == "move":
                dx, dy = rest.split()
                desktop.move(float(dx), float(dy))
            else:
                raise ValueError(f"unknown command {command!r}")
            print("ok", flush=True)
        except (ValueError, KeyError, StopIteration, GLib.Error) as error:
            print(f"error: {error}", flush=True)


if __name__ == "__main__":
    main()
