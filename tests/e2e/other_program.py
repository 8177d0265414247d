#!/usr/bin/python3
"""Another desktop program beside the shell, for the real-window tests: one
plain window titled "Other program" that asks for the input focus as it
opens, on X11 or Wayland as GDK_BACKEND says. It prints "focused" each time
it gets the focus and ends when its standard input does.

Run by Debian's Python, which has GTK's bindings."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Other program")
    window.set_default_size(400, 300)

    def focused(*_):
        print("focused", flush=True)
        return False

    window.connect("focus-in-event", focused)
    window.show_all()
    window.present()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda *_: Gtk.main_quit())
    Gtk.main()


if __name__ == "__main__":
    main()
