#!/usr/bin/python3
"""Another desktop program beside the shell, for the real-window tests: one
plain window titled "Other program" that asks for the input focus as it
opens, on X11 or Wayland as GDK_BACKEND says. It prints "focused" each time
it gets the focus and ends when its standard input does. A line "launch" on
its input asks it for what a program it launches gets from it, as a file
manager or a mail program does when the user opens a link: it answers
"launch TOKEN", the startup notification or Wayland activation token. A
line "copy TEXT" puts the text on the clipboard, as a user's Copy in it
does, and answers "copied"; the text stays offered while it runs.

Run by Debian's Python, which has GTK's bindings."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title="Other program")
    window.set_default_size(400, 300)

    def focused(*_):
        print("focused", flush=True)
        return False

    window.connect("focus-in-event", focused)
    window.show_all()
    window.present()
    def command(channel, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        if line.startswith("copy "):
            clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
            clipboard.set_text(line[len("copy "):].rstrip("\n"), -1)
            print("copied", flush=True)
        elif line.strip() == "launch":
            launched = Gio.AppInfo.create_from_commandline("orvix", "orvix", Gio.AppInfoCreateFlags.NONE)
            context = window.get_display().get_app_launch_context()
            print(f"launch {context.get_startup_notify_id(launched, []) or ''}", flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
    Gtk.main()


if __name__ == "__main__":
    main()
