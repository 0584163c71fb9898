#!/usr/bin/env python3
"""The KDE Plasma and GNOME table of scripts/bench: the program on the real desktops, headless, in
private sessions (scripts/lib/desktop-session.py), beside the bare screenshot calls that each
desktop allows, measured in the same session.

  benchdesktops.py row BUILD DESKTOP SIZE RUNS   measures one desktop (kde, gnome) at one size
                                                 and prints it as one line of JSON
  benchdesktops.py print ROWS                    prints the table of a file of such lines

Per desktop and size (the desktop as it starts: black on KDE without its workspace, GNOME's own
background):

  request->overlay  `glimra --capture` started to the overlay's first frame painted (the program's
                    GLIMRA_TRACE "paint" mark, same monotonic clock): the compositor's own
                    presentation is not probed here, as no screen copy of ours runs on these
                    desktops. Median of the captures after the first; Esc closes each.
  first capture     the same for the first capture after the program started
  portal call       the Screenshot portal, interactive=false, from request to the file read and
                    deleted (without the PNG decode, which the program adds)
  KWin ScreenShot2  CaptureWorkspace into a pipe, raw pixels read whole (KDE; granted to this
                    interpreter by a desktop file in the session)
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import threading
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from benchtable import cell, median, ratio, running, table, write_settings

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def session_env(runtime):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    with open(os.path.join(runtime, "session.env")) as file:
        for line in file:
            name, _, value = line.strip().partition("=")
            if name:
                env[name] = value
    return env


def portal_call(bus, timeout=30):
    """Seconds from the request to the picture read (and its file deleted); None on failure."""
    name = bus.get_unique_name()[1:].replace(".", "_")
    token = f"b{time.monotonic_ns()}"
    path = f"/org/freedesktop/portal/desktop/request/{name}/{token}"
    loop = GLib.MainLoop()
    answer = {}

    def response(code, results):
        answer["code"], answer["uri"] = code, results.get("uri", "")
        loop.quit()

    match = bus.add_signal_receiver(response, "Response", "org.freedesktop.portal.Request",
                                    path=path)
    portal = dbus.Interface(bus.get_object("org.freedesktop.portal.Desktop",
                                           "/org/freedesktop/portal/desktop"),
                            "org.freedesktop.portal.Screenshot")
    start = time.monotonic()
    portal.Screenshot("", {"handle_token": token, "interactive": False})
    timer = GLib.timeout_add(timeout * 1000, loop.quit)
    loop.run()
    if "code" in answer:
        GLib.source_remove(timer)
    match.remove()
    if answer.get("code") != 0:
        return None
    file = answer["uri"].removeprefix("file://")
    with open(file, "rb") as picture:
        picture.read()
    os.remove(file)
    return time.monotonic() - start


def kwin_call(bus):
    """Seconds for ScreenShot2's CaptureWorkspace with the pixels read whole; None on failure."""
    screenshot = dbus.Interface(bus.get_object("org.kde.KWin.ScreenShot2",
                                               "/org/kde/KWin/ScreenShot2"),
                                "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    data = []
    reader = threading.Thread(target=lambda: data.append(read_all(read_end)))
    start = time.monotonic()
    reader.start()
    try:
        results = screenshot.CaptureWorkspace({"native-resolution": True},
                                              dbus.types.UnixFd(write_end))
    except dbus.DBusException:
        os.close(write_end)
        reader.join()
        os.close(read_end)
        return None
    os.close(write_end)
    reader.join()
    os.close(read_end)
    elapsed = time.monotonic() - start
    expected = int(results["stride"]) * int(results["height"])
    return elapsed if len(data[0]) >= expected else None


def read_all(fd):
    chunks = []
    while True:
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)


class Keys:
    """Esc for the overlay: KWin's fake input, or Mutter's remote desktop session."""

    def __init__(self, desktop, env, bus, kdeinput):
        self.process = self.session = None
        if desktop == "kde":
            self.process = subprocess.Popen([kdeinput], env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True)
        else:
            remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                   "/org/gnome/Mutter/RemoteDesktop"),
                                    "org.gnome.Mutter.RemoteDesktop")
            self.session = dbus.Interface(
                bus.get_object("org.gnome.Mutter.RemoteDesktop", remote.CreateSession()),
                "org.gnome.Mutter.RemoteDesktop.Session")
            self.session.Start()
            # Mutter loses the first event of a new virtual device.
            self.key(42)
            time.sleep(0.3)

    def key(self, code):
        for pressed in (True, False):
            if self.process:
                self.process.stdin.write(f"{'press' if pressed else 'release'} {code}\n")
                self.process.stdin.flush()
                self.process.stdout.readline()
            else:
                self.session.NotifyKeyboardKeycode(dbus.UInt32(code), pressed)

    def close(self):
        if self.process:
            self.process.stdin.close()
            self.process.wait()
        elif self.session:
            self.session.Stop()


def paint_marks(trace_file):
    marks = []
    with open(trace_file) as file:
        for line in file:
            words = line.split()
            if len(words) == 3 and words[0] == "glimra-trace" and words[2] == "paint":
                marks.append(float(words[1]))
    return marks


def measure_program(program, env, home, keys, runs):
    """request->overlay of each capture, in ms."""
    shots = tempfile.mkdtemp(dir=home)
    write_settings(home, ["DefaultUploader=Save to file", f"SaveToFilePath={shots}"])
    trace_file = os.path.join(home, "trace.log")
    runtime = tempfile.mkdtemp(dir=home)
    os.chmod(runtime, 0o700)
    env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=runtime, GLIMRA_TRACE="1")
    figures = []
    with open(trace_file, "w") as trace, running([program], env, stderr=trace):
        socket = os.path.join(runtime, "glimra.socket")
        deadline = time.monotonic() + 20
        while not os.path.exists(socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(2)  # its word at start, if any, comes and goes
        for _ in range(runs + 1):
            before = len(paint_marks(trace_file))
            asked = time.monotonic() * 1000
            subprocess.run([program, "--capture"], env=env, stdout=subprocess.DEVNULL)
            deadline = time.monotonic() + 20
            while len(paint_marks(trace_file)) == before and time.monotonic() < deadline:
                time.sleep(0.01)
            marks = paint_marks(trace_file)
            figures.append(marks[before] - asked if len(marks) > before else float("nan"))
            time.sleep(0.5)
            keys.key(1)  # Esc
            time.sleep(1.0)
    return figures


def measure(build, desktop, size, runs):
    program = os.path.join(build, "glimra")
    kdeinput = os.path.join(build, "tests", "kdeinput")
    row = {"desktop": desktop, "size": size}
    runtime = tempfile.mkdtemp(prefix=f"glimra-bench-{desktop}.")
    os.chmod(runtime, 0o700)
    session = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "desktop-session.py"), desktop, runtime, size,
         "--with-parent", "--qml", os.path.join(ROOT, "tests", "desktops", "qml"),
         "--trust", os.path.realpath(sys.executable), "--trust", kdeinput,
         "--trust", program], stdout=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        while not os.path.exists(os.path.join(runtime, "ready")):
            if session.poll() is not None or time.monotonic() > deadline:
                row["note"] = "the session did not start"
                return row
            time.sleep(0.1)
        env = session_env(runtime)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        DBusGMainLoop(set_as_default=True)
        bus = dbus.bus.BusConnection(env["DBUS_SESSION_BUS_ADDRESS"])
        if desktop == "gnome":
            store = dbus.Interface(bus.get_object("org.freedesktop.impl.portal.PermissionStore",
                                                  "/org/freedesktop/impl/portal/PermissionStore"),
                                   "org.freedesktop.impl.portal.PermissionStore")
            store.SetPermission("screenshot", True, "screenshot", "", ["yes"])
            shell = bus.get_object("org.gnome.Shell", "/org/gnome/Shell")
            shell.Set("org.gnome.Shell", "OverviewActive", False,
                      dbus_interface="org.freedesktop.DBus.Properties")
            time.sleep(1)
        portal_call(bus)  # the backend's first answer is slow
        row["portal"] = median([1000 * t for t in (portal_call(bus) for _ in range(runs))
                                if t is not None])
        if desktop == "kde":
            row["kwin"] = median([1000 * t for t in (kwin_call(bus) for _ in range(runs))
                                  if t is not None])
        keys = Keys(desktop, env, bus, kdeinput)
        try:
            home = tempfile.mkdtemp(dir=runtime)
            figures = measure_program(program, env, home, keys, runs)
        finally:
            keys.close()
        row["first"] = figures[0] if figures else float("nan")
        row["request"] = median(figures[1:])
        bus.close()
    finally:
        session.terminate()
        session.wait()
        subprocess.run(["rm", "-rf", runtime])
    return row


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "row":
        build, desktop, size, runs = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
        print(json.dumps(measure(build, desktop, size, runs)), flush=True)
        return 0
    if len(sys.argv) != 3 or sys.argv[1] != "print":
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[2]) as file:
        rows = [json.loads(line) for line in file if line.strip()]

    def floor(r):
        return min(r.get("kwin", math.inf), r.get("portal", math.inf))

    table("KDE Plasma and GNOME (headless, private sessions), as the user feels it (medians, ms)",
          ["desktop", "size", "request→overlay", "first capture", "portal call",
           "KWin ScreenShot2", "overlay/fastest call"],
          [[r["desktop"], r["size"], cell(r.get("request")), cell(r.get("first")),
            cell(r.get("portal")), cell(r.get("kwin")),
            ratio(r.get("request"), floor(r)) if "request" in r else "—"] for r in rows])
    for r in rows:
        if r.get("note"):
            print(f"\n{r['desktop']} {r['size']}: {r['note']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
