#!/usr/bin/python3
# A stand-in for the desktop's settings portal on the test's session bus, at
# version 1 as Debian 12's: Read answers org.freedesktop.appearance
# color-scheme wrapped in one more variant, as that version does. Each line
# on standard input is a new color scheme (0, 1 or 2), announced with
# SettingChanged.
# Usage: fake_settings_portal.py SCHEME
import sys

from gi.repository import Gio, GLib

INTERFACE = "org.freedesktop.portal.Settings"
PATH = "/org/freedesktop/portal/desktop"
XML = f"""<node><interface name="{INTERFACE}">
<method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
<signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
<property name="version" type="u" access="read"/>
</interface></node>"""

scheme = int(sys.argv[1])
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def method_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    if method == "Read" and parameters.unpack() == ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", scheme)),)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")


def get_property(_connection, _sender, _path, _interface, _name):
    return GLib.Variant("u", 1)


def on_input(stream, _condition):
    global scheme
    line = stream.readline()
    if not line:
        loop.quit()
        return False
    scheme = int(line)
    bus.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                    GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", GLib.Variant("u", scheme))))
    return True


node = Gio.DBusNodeInfo.new_for_xml(XML)
bus.register_object(PATH, node.interfaces[0], method_call, get_property, None)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, None, None)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
loop.run()
