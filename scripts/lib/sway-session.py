#!/usr/bin/env python3
"""Runs a private headless sway session and stays its parent until told to stop.

Usage: sway-session.py RUNTIME_DIR CONFIG

sway, the session bus and whatever they start live below this process. It is a child subreaper,
so the programs that sway's `exec` double-forks are reaped here rather than left as zombies. Once
the session is up it writes RUNTIME_DIR/session.env (shell assignments) and RUNTIME_DIR/ready.
SIGTERM or SIGINT ends every process below it (by PID), waits for them, and unmounts a FUSE file
system a portal left in the runtime folder.
"""

import glob
import os
import subprocess
import sys
import time

from sessionkeeper import (become_subreaper, end_all, reap, stop_on_signals, unmount_fuse,
                           wait_for)


def log(text):
    print(f"sway-session: {text}", file=sys.stderr, flush=True)


def main():
    runtime, config = sys.argv[1], sys.argv[2]
    if not become_subreaper():
        log("cannot become a subreaper")
        return 1
    stopping = stop_on_signals()

    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK"):
        env.pop(name, None)
    bus = os.path.join(runtime, "bus")
    env.update({
        "XDG_RUNTIME_DIR": runtime,
        "WLR_BACKENDS": "headless",
        "WLR_LIBINPUT_NO_DEVICES": "1",
        "WLR_RENDERER": "pixman",
        "XDG_CURRENT_DESKTOP": "sway",
        "XDG_SESSION_TYPE": "wayland",
        "QT_QPA_PLATFORM": "wayland",
        "NO_AT_BRIDGE": "1",
        "DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}",
        # No portal backend of another desktop installed here (KDE's, GNOME's) answers for sway.
        "XDG_DESKTOP_PORTAL_DIR": os.path.join(runtime, "portals"),
    })
    os.makedirs(env["XDG_DESKTOP_PORTAL_DIR"], exist_ok=True)
    started = []
    quiet = open(os.path.join(runtime, "session.log"), "w")
    # Services the bus starts inherit its environment.
    started.append(subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"],
        env=env, stdout=quiet, stderr=quiet))
    if not wait_for(lambda: os.path.exists(bus), 5):
        log("the session bus did not start")
        end_all(started)
        return 1
    # sway refuses to run as root; in a user namespace of its own it cannot become root and runs.
    command = ["sway", "-c", config]
    if os.geteuid() == 0:
        command = ["unshare", "--user"] + command
    started.insert(0, subprocess.Popen(command, env=env, stdout=quiet, stderr=quiet))

    def sockets():
        return (glob.glob(os.path.join(runtime, "wayland-*[0-9]")),
                glob.glob(os.path.join(runtime, "sway-ipc.*.sock")))

    if not wait_for(lambda: all(sockets()), 10):
        log("sway did not start; its log: " + os.path.join(runtime, "session.log"))
        end_all(started)
        return 1
    display, ipc = (sorted(found)[0] for found in sockets())

    # Tray icons register with the bar's watcher; a program started before it has none.
    def tray_ready():
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.kde.StatusNotifierWatcher"],
            env=env, capture_output=True, text=True).stdout.rstrip().endswith("true")

    if not wait_for(tray_ready, 10):
        log("the bar's tray did not come up")
    with open(os.path.join(runtime, "session.env"), "w") as file:
        file.write(f"SWAY_SESSION_WAYLAND_DISPLAY={display}\n"
                   f"SWAY_SESSION_SWAYSOCK={ipc}\n"
                   f"SWAY_SESSION_BUS=unix:path={bus}\n"
                   f"SWAY_SESSION_PID={started[0].pid}\n")
    open(os.path.join(runtime, "ready"), "w").close()

    while not stopping and started[0].poll() is None:
        reap()
        time.sleep(0.05)
    if not stopping:
        log("sway ended by itself")
    end_all(started)
    unmount_fuse(runtime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
