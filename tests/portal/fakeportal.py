#!/usr/bin/python3
"""GlobalShortcuts and Screenshot backends for the real xdg-desktop-portal frontend, for tests.

Shortcuts: it binds whatever it is asked to; a test "presses" a bound shortcut through the control
object /org/glimra/test (method Press) and reads the bindings (method Bindings, JSON).
SetKeysElsewhere(true) answers BindShortcuts with nothing bound, as a desktop that leaves the key
to its own settings.
Screenshot: SetScreenshot(mode, path, delay_ms) decides the next answers. "copy" answers with a
fresh copy of the PNG at path, "existing" with path itself, "refuse" with response 2; delay_ms
holds the answer back. Access: every dialog is answered yes.
"""
import json
import os
import shutil
import sys
import tempfile

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.impl.portal.desktop.glimratest"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
PATH = "/org/freedesktop/portal/desktop"


def described(shortcuts):
    return dbus.Array(
        [dbus.Struct((sid, {"description": props.get("description", ""),
                            "trigger_description": props.get("preferred_trigger", "")}),
                     signature="sa{sv}")
         for sid, props in shortcuts],
        signature="(sa{sv})")


class Session(dbus.service.Object):
    def __init__(self, bus, path, owner):
        super().__init__(bus, path)
        self.owner = owner
        self.path = path

    @dbus.service.method("org.freedesktop.impl.portal.Session", in_signature="", out_signature="")
    def Close(self):
        self.owner.sessions.pop(self.path, None)
        self.remove_from_connection()


class Shortcuts(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.sessions = {}   # session path -> list of (id, trigger)
        self.bindings = []   # every BindShortcuts call, in order
        self.keys_elsewhere = False  # answer with nothing bound, as a desktop whose settings do it

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        Session(self.bus, str(session_handle), self)
        self.sessions[str(session_handle)] = []
        # xdg-desktop-portal 1.16 reads a shortcuts entry here.
        return 0, {"session_handle": session_handle, "shortcuts": described([])}

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        bound = [(str(sid), {str(k): str(v) for k, v in props.items()}) for sid, props in shortcuts]
        self.sessions[str(session_handle)] = bound
        self.bindings.append({"session": str(session_handle),
                              "shortcuts": [{"id": sid, **props} for sid, props in bound]})
        return 0, {"shortcuts": described([] if self.keys_elsewhere else bound)}

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        return 0, {"shortcuts": described(self.sessions.get(str(session_handle), []))}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return dbus.UInt32(1)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)}

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method("org.freedesktop.impl.portal.Screenshot", in_signature="ossa{sv}",
                         out_signature="ua{sv}", async_callbacks=("reply", "error"))
    def Screenshot(self, handle, app_id, parent_window, options, reply, error):
        mode, path, delay = self.screenshot_mode

        def answer():
            reply(*screenshot_answer(mode, path))
            return False

        if delay > 0:
            GLib.timeout_add(delay, answer)
        else:
            answer()

    @dbus.service.method("org.freedesktop.impl.portal.Access", in_signature="osssssa{sv}",
                         out_signature="ua{sv}")
    def AccessDialog(self, handle, app_id, parent_window, title, subtitle, body, options):
        return 0, {}


def screenshot_answer(mode, path):
    if mode == "refuse":
        return 2, {}
    if mode == "copy":
        handle, fresh = tempfile.mkstemp(prefix="screenshot-", suffix=".png")
        os.close(handle)
        shutil.copyfile(path, fresh)
        path = fresh
    return 0, {"uri": "file://" + path}


class Control(dbus.service.Object):
    def __init__(self, bus, shortcuts):
        super().__init__(bus, "/org/glimra/test")
        self.shortcuts = shortcuts
        shortcuts.screenshot_mode = ("refuse", "", 0)

    @dbus.service.method("org.glimra.Test", in_signature="ssi", out_signature="")
    def SetScreenshot(self, mode, path, delay_ms):
        self.shortcuts.screenshot_mode = (str(mode), str(path), int(delay_ms))

    @dbus.service.method("org.glimra.Test", in_signature="b", out_signature="")
    def SetKeysElsewhere(self, elsewhere):
        self.shortcuts.keys_elsewhere = bool(elsewhere)

    @dbus.service.method("org.glimra.Test", in_signature="s", out_signature="b")
    def Press(self, shortcut_id):
        pressed = False
        for session, bound in list(self.shortcuts.sessions.items()):
            if any(sid == shortcut_id for sid, _ in bound):
                stamp = dbus.UInt64(GLib.get_monotonic_time() // 1000)
                self.shortcuts.Activated(dbus.ObjectPath(session), shortcut_id, stamp, {})
                self.shortcuts.Deactivated(dbus.ObjectPath(session), shortcut_id, stamp, {})
                pressed = True
        return pressed

    @dbus.service.method("org.glimra.Test", in_signature="", out_signature="s")
    def Bindings(self):
        return json.dumps(self.shortcuts.bindings)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    shortcuts = Shortcuts(bus)
    Control(bus, shortcuts)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del name


if __name__ == "__main__":
    sys.exit(main())
