#!/usr/bin/python3
# A desktop settings portal of just the colour scheme, for the launcher's
# window tests. Run inside a private session bus (dbus-run-session):
#   fake_portal.py SCHEME [CHANGE_AFTER_MS NEW_SCHEME] -- PROGRAM ARGS...
# It owns org.freedesktop.portal.Desktop, answers Settings.Read for
# org.freedesktop.appearance color-scheme (1 dark, 2 light), optionally
# announces a change with SettingChanged that many milliseconds after the
# program first read the scheme, runs the program and exits with its exit
# code.
import subprocess
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SETTINGS = "org.freedesktop.portal.Settings"


class Portal(dbus.service.Object):
    def __init__(self, bus, scheme, change):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme
        self.pending = change  # (after_ms, scheme) or None

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            if self.pending:
                GLib.timeout_add(self.pending[0], self.change, self.pending[1])
                self.pending = None
            return dbus.UInt32(self.scheme, variant_level=2)  # the portal wraps it twice
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {"org.freedesktop.appearance": {"color-scheme": dbus.UInt32(self.scheme)}}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def change(self, scheme):
        self.scheme = scheme
        self.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(scheme))
        return False


def main():
    split = sys.argv.index("--")
    options, program = sys.argv[1:split], sys.argv[split + 1:]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    change = (int(options[1]), int(options[2])) if len(options) >= 3 else None
    portal = Portal(bus, int(options[0]), change)
    loop = GLib.MainLoop()
    child = subprocess.Popen(program)

    def poll():
        if child.poll() is None:
            return True
        loop.quit()
        return False

    GLib.timeout_add(20, poll)
    loop.run()
    del name
    sys.exit(child.returncode)


main()
