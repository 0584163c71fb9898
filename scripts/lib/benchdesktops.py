#!/usr/bin/env python3
"""The KDE Plasma and GNOME table of scripts/bench: the program on the real desktops, headless, in
private sessions (scripts/lib/desktop-session.py), beside the bare screenshot calls that each
desktop allows, measured in the same session.

  benchdesktops.py row BUILD DESKTOP SIZE RUNS   measures one desktop (kde, gnome) at one size
                                                 and prints it as one line of JSON
  benchdesktops.py print ROWS                    prints the table of a file of such lines

Per desktop and size (the desktop as it starts: black on KDE without its workspace, GNOME's own
background), with a small window of glimra-waybench holding the focus:

  request->overlay  `glimra --capture` started to the overlay on screen: the moment the compositor
                    takes the focus from that window to give it to the overlay, which it does when
                    it maps the overlay (no screen copy of ours runs on these desktops, so the
                    focus is the probe). Median of the captures after the first; Esc closes each.
  first paint       the same to the overlay's first frame painted in the program (its GLIMRA_TRACE
                    "paint" mark), for comparison
  first capture     request->overlay for the first capture after the program started
  send->file        Return on a selection of the screen but its top row and left column (dragged
                    by the session's input; the top left corner opens GNOME's overview) to the file
                    written and closed (inotify); the first send, which pays for memory new to the
                    process, left out
  bare encode       the screen grabbed once and encoded alone, as the program saves it
  idle memory       resident set of the program two seconds after start, and once it has given
                    back the memory of the last capture (keep time 5 s)
  portal call       the Screenshot portal, interactive=false, from request to the file read and
                    deleted (without the PNG decode, which the program adds)
  KWin ScreenShot2  CaptureWorkspace into a pipe, raw pixels read whole (KDE; granted to this
                    interpreter by a desktop file in the session)
"""

import ctypes
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from benchtable import (QUALITY, cell, median, memory_kib, named_figures, ratio, running, table,
                        write_settings)

KEEP_SECONDS = 5  # the program's keep time for the memory of a capture; its own is a minute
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
    reader = threading.Thread(target=lambda: data.append(read_all(read_end)), daemon=True)
    start = time.monotonic()
    reader.start()
    try:
        results = screenshot.CaptureWorkspace({"native-resolution": True},
                                              dbus.types.UnixFd(write_end))
    except dbus.DBusException as error:
        print(f"KWin's ScreenShot2: {error}", file=sys.stderr, flush=True)
        os.close(write_end)
        # KWin may keep the pipe's end of a refused request open: the reader is left behind.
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


class Input:
    """Keys and the pointer: KWin's fake input, or Mutter's remote desktop session."""

    def __init__(self, desktop, env, bus, kdeinput, size):
        self.process = self.session = None
        width, height = size
        self.position = (width - 1, height - 1)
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
            # It keeps the pointer on the screen: far to the bottom right, it is in the corner.
            # (The top left corner would open the Activities overview.)
            for _ in range(60):
                self.session.NotifyPointerMotionRelative(200.0, 200.0)

    def kde(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        self.process.stdout.readline()

    def key(self, code):
        for pressed in (True, False):
            if self.process:
                self.kde(f"{'press' if pressed else 'release'} {code}")
            else:
                self.session.NotifyKeyboardKeycode(dbus.UInt32(code), pressed)

    def move(self, x, y):
        if self.process:
            self.kde(f"move {x} {y}")
        else:
            # Small relative steps: none is cut at an edge or taken for a gesture.
            while self.position != (x, y):
                dx = max(-100, min(100, x - self.position[0]))
                dy = max(-100, min(100, y - self.position[1]))
                self.session.NotifyPointerMotionRelative(float(dx), float(dy))
                self.position = (self.position[0] + dx, self.position[1] + dy)
        time.sleep(0.02)

    def button(self, pressed):
        if self.process:
            self.kde("down" if pressed else "up")
        else:
            self.session.NotifyPointerButton(0x110, pressed)  # BTN_LEFT
        time.sleep(0.02)

    def drag(self, width, height):
        """The whole screen but the top left pixel, whose corner opens GNOME's overview."""
        self.move(width - 1, height - 1)
        self.button(True)
        self.move(width // 2, height // 2)
        self.move(1, 1)
        self.button(False)

    def close(self):
        if self.process:
            self.process.stdin.close()
            self.process.wait()
        elif self.session:
            self.session.Stop()


class FocusProbe:
    """glimra-waybench focus: when the compositor gives its window the focus and takes it away."""

    def __init__(self, waybench, env):
        self.process = subprocess.Popen([waybench, "focus"], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            words = line.split()
            if len(words) == 2:
                with self.lock:
                    self.events.append((words[0], float(words[1])))

    def wait(self, kind, after_ms, seconds):
        """The first change of that kind after the time given, in ms; None if none came."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                for event, at in self.events:
                    if event == kind and at >= after_ms:
                        return at
            time.sleep(0.005)
        return None

    def focused(self):
        with self.lock:
            return bool(self.events) and self.events[-1][0] == "in"

    def close(self):
        self.process.terminate()
        self.process.wait()


class FileWatch:
    """inotify on a folder: the next file written and closed there."""

    IN_CLOSE_WRITE, IN_MOVED_TO = 0x8, 0x80

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC | os.O_NONBLOCK)
        self.libc.inotify_add_watch(self.fd, folder.encode(),
                                    self.IN_CLOSE_WRITE | self.IN_MOVED_TO)

    def wait(self, seconds):
        """Monotonic ms at which a file was done; None after the time given."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                if os.read(self.fd, 4096):
                    return time.monotonic() * 1000
            except BlockingIOError:
                time.sleep(0.001)
        return None

    def close(self):
        os.close(self.fd)


def paint_marks(trace_file):
    marks = []
    with open(trace_file) as file:
        for line in file:
            words = line.split()
            if len(words) == 3 and words[0] == "glimra-trace" and words[2] == "paint":
                marks.append(float(words[1]))
    return marks


def request(program, env, probe):
    """`glimra --capture` and the overlay on screen: (ms to the focus taken, asked at)."""
    deadline = time.monotonic() + 5
    while not probe.focused() and time.monotonic() < deadline:
        time.sleep(0.01)
    asked = time.monotonic() * 1000
    subprocess.run([program, "--capture"], env=env, stdout=subprocess.DEVNULL)
    shown = probe.wait("out", asked, 20)
    return (shown - asked if shown else math.nan), asked


def measure_program(program, env, home, probe, user, size, runs, row):
    """request->overlay, first paint, first capture, send->file and idle memory, into row."""
    shots = tempfile.mkdtemp(dir=home)
    write_settings(home, ["DefaultUploader=Save to file", f"SaveToFilePath={shots}"])
    trace_file = os.path.join(home, "trace.log")
    runtime = tempfile.mkdtemp(dir=home)
    os.chmod(runtime, 0o700)
    env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=runtime, GLIMRA_TRACE="1", GLIMRA_KEEP_SECONDS=str(KEEP_SECONDS))
    width, height = map(int, size.split("x"))
    shown, painted, sent = [], [], []
    with open(trace_file, "w") as trace, running([program], env, stderr=trace) as process:
        socket = os.path.join(runtime, "glimra.socket")
        deadline = time.monotonic() + 20
        while not os.path.exists(socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(2)  # its word at start, if any, comes and goes
        row["idle_memory"] = memory_kib(process.pid, "VmRSS") / 1024.0
        for _ in range(runs + 1):
            before = len(paint_marks(trace_file))
            figure, asked = request(program, env, probe)
            shown.append(figure)
            time.sleep(0.5)
            marks = paint_marks(trace_file)
            painted.append(marks[before] - asked if len(marks) > before else math.nan)
            user.key(1)  # Esc
            probe.wait("in", asked, 5)
            time.sleep(0.5)
        for _ in range(runs + 1):
            figure, _ = request(program, env, probe)
            if math.isnan(figure):
                break
            time.sleep(0.5)
            user.drag(width, height)
            time.sleep(0.2)
            watch = FileWatch(shots)
            pressed = time.monotonic() * 1000
            user.key(28)  # Return
            done = watch.wait(30)
            watch.close()
            sent.append(done - pressed if done else math.nan)
            probe.wait("in", pressed, 5)
            time.sleep(0.5)
            for name in os.listdir(shots):
                os.remove(os.path.join(shots, name))
        time.sleep(KEEP_SECONDS + 2)  # past the time the program keeps the last capture's memory
        row["idle_after"] = memory_kib(process.pid, "VmRSS") / 1024.0
    row["first"] = shown[0] if shown else math.nan
    row["request"] = median(shown[1:])
    row["paint"] = median(painted[1:])
    row["send"] = median(sent[1:])  # the first pays for memory new to the process


def measure(build, desktop, size, runs):
    program = os.path.join(build, "glimra")
    waybench = os.path.join(build, "bench", "glimra-waybench")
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
        others = tempfile.mkdtemp(dir=runtime)
        encode = named_figures(subprocess.run(
            [waybench, "encode", others, str(QUALITY), str(runs)], env=env, capture_output=True,
            text=True, timeout=600).stdout.split("\n"))
        row["encode"] = encode.get("encode_png", encode.get("encode_jpg", math.nan))
        user = Input(desktop, env, bus, kdeinput, tuple(map(int, size.split("x"))))
        probe = FocusProbe(waybench, env)
        try:
            if probe.wait("in", 0, 10) is None:
                row["note"] = "the probe window never had the focus"
                return row
            home = tempfile.mkdtemp(dir=runtime)
            measure_program(program, env, home, probe, user, size, runs, row)
        finally:
            probe.close()
            user.close()
        bus.close()
    finally:
        session.terminate()
        session.wait()
        subprocess.run(["rm", "-rf", runtime])
    return row


def own_interpreter():
    """Runs this script again in a copy of its interpreter. KWin gives ScreenShot2 to the
    executable that a desktop entry names, and takes the first entry it finds for it: Debian's
    own entry for python3 names the same interpreter without the interface, and is found first
    at some starts of KWin and not at others. Only the session's entry names the copy."""
    folder = tempfile.mkdtemp(prefix="glimra-bench-python.")
    copy = os.path.join(folder, "python3")
    shutil.copy(os.path.realpath(sys.executable), copy)
    os.execve(copy, [copy, os.path.abspath(__file__), *sys.argv[1:]],
              dict(os.environ, GLIMRA_BENCH_PYTHON=folder, PYTHONHOME=sys.prefix))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "row":
        if "GLIMRA_BENCH_PYTHON" not in os.environ:
            own_interpreter()
        build, desktop, size, runs = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
        try:
            print(json.dumps(measure(build, desktop, size, runs)), flush=True)
        finally:
            shutil.rmtree(os.environ["GLIMRA_BENCH_PYTHON"])
        return 0
    if len(sys.argv) != 3 or sys.argv[1] != "print":
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[2]) as file:
        rows = [json.loads(line) for line in file if line.strip()]

    def floor(r):
        return min(r.get("kwin", math.inf), r.get("portal", math.inf))

    table("KDE Plasma and GNOME (headless, private sessions), as the user feels it (medians, ms)",
          ["desktop", "size", "request→overlay", "first paint", "first capture", "portal call",
           "KWin ScreenShot2", "overlay/fastest call", "send→file", "bare encode", "send/encode",
           "idle MiB", "idle after MiB"],
          [[r["desktop"], r["size"], cell(r.get("request")), cell(r.get("paint")),
            cell(r.get("first")), cell(r.get("portal")), cell(r.get("kwin")),
            ratio(r.get("request"), floor(r)) if "request" in r else "—", cell(r.get("send")),
            cell(r.get("encode")), ratio(r.get("send"), r.get("encode")),
            cell(r.get("idle_memory")), cell(r.get("idle_after"))] for r in rows])
    for r in rows:
        if r.get("note"):
            print(f"\n{r['desktop']} {r['size']}: {r['note']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
