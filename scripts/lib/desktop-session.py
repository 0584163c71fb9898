#!/usr/bin/env python3
"""Runs a private headless KDE Plasma or GNOME session and stays its parent until told to stop.

Usage: desktop-session.py kde|gnome RUNTIME_DIR WIDTHxHEIGHT [--outputs N]
       [--trust EXECUTABLE[=ID]]... [--qml DIR]

The real compositor (kwin_wayland --virtual, gnome-shell --headless), a private session bus (and,
for GNOME Shell, an empty private system bus), and the real xdg-desktop-portal that sees only this
desktop's backend (and, for GNOME, gsd-media-keys, which runs the commands of custom shortcuts,
and PipeWire for Mutter's screen casts),
on N virtual outputs of WIDTHxHEIGHT each (1 unless told), side by side from left to right.
Home, runtime and data folders are private, below RUNTIME_DIR. On KDE every
--trust executable is given the restricted interfaces that KWin grants by desktop file (its
fake input and screenshot interfaces), and --qml is put on the QML import path (the stand-in for
Plasma's dialogs). With --with-parent the session also ends when the process that started it
ends (a test that crashed). Once the portal answers it writes RUNTIME_DIR/session.env (NAME=VALUE lines, the
environment of a program in the session) and RUNTIME_DIR/ready. SIGTERM or SIGINT, or the
compositor ending, ends every process below it by PID and unmounts the portal's FUSE folder.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

from sessionkeeper import (become_subreaper, end_all, end_with_parent, reap, stop_on_signals,
                           unmount_fuse, wait_for)

DISPLAY_NAME = "wayland-desktop"
# A portal frontend that does not answer in this time is taken as broken.
READY_SECONDS = 60


def log(text):
    print(f"desktop-session: {text}", file=sys.stderr, flush=True)


def has_owner(env, name):
    # Asked of the bus itself: a call to the service would start a second copy of it.
    answer = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        env=env, capture_output=True, text=True)
    return answer.stdout.rstrip().endswith("true")


def libexec(name):
    for folder in ("/usr/libexec", "/usr/lib/x86_64-linux-gnu/libexec"):
        path = os.path.join(folder, name)
        if os.access(path, os.X_OK):
            return path
    return name


def trust(env, executables):
    """Desktop files that give each executable KWin's restricted interfaces; EXECUTABLE=ID names
    the file ID.desktop, the entry that the program tells the portals it is."""
    folder = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(folder, exist_ok=True)
    for number, executable in enumerate(executables):
        executable, _, entry = executable.partition("=")
        entry = entry or f"glimra-trusted-{number}"
        with open(os.path.join(folder, f"{entry}.desktop"), "w") as file:
            file.write("[Desktop Entry]\nType=Application\nName=Trusted\nNoDisplay=true\n"
                       f"Exec={os.path.realpath(executable)}\n"
                       "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
                       "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n")
    # KDE Frameworks 5 or 6, as KWin's release.
    builder = shutil.which("kbuildsycoca6") or shutil.which("kbuildsycoca5") or "kbuildsycoca5"
    subprocess.run([builder, "--noincremental"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def copy_kwin(runtime):
    """A copy of kwin_wayland: the installed binary carries a file capability that a container may
    not grant; a copy carries none. It keeps its name, which KWin 6 needs."""
    kwin = os.path.join(runtime, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland") or "/usr/bin/kwin_wayland", kwin)
    return kwin


def kwin_major(runtime):
    """The major release of the installed KWin (5 or 6); 5 when it does not say."""
    answer = subprocess.run([copy_kwin(runtime), "--version"], capture_output=True, text=True)
    words = answer.stdout.split()
    release = words[-1] if words else ""
    return release.split(".")[0] if release[:1].isdigit() else "5"


KDE_ENVIRONMENT = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true"}
GNOME_ENVIRONMENT = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome"}
# GNOME Shell's screen recorder (a gjs service started through the bus) hangs in a headless
# session, and GNOME Shell and its portal backend wait for it at start: the bus is told it cannot
# start it, as when gjs is not installed.
GNOME_UNSTARTABLE = ["org.gnome.Shell.Screencast"]


def make_unstartable(env, names):
    """Service files of the session's own data folder that shadow the system's: each fails."""
    folder = os.path.join(env["XDG_DATA_HOME"], "dbus-1", "services")
    os.makedirs(folder, exist_ok=True)
    for name in names:
        with open(os.path.join(folder, f"{name}.service"), "w") as file:
            file.write(f"[D-BUS Service]\nName={name}\nExec=/bin/false\n")


def kde(runtime, env, width, height, options, quiet):
    """Starts KWin; its processes, the name of its portal backend, the backend's portal files,
    and the bus name the compositor takes once it is up."""
    kwin = copy_kwin(runtime)
    compositor = subprocess.Popen(
        [kwin, "--virtual", "--width", str(width), "--height", str(height),
         "--output-count", str(options.outputs), "--socket", DISPLAY_NAME, "--no-lockscreen"],
        env=env, stdout=quiet, stderr=quiet)
    return [compositor], "kde", "kde.portal", "org.kde.KWin"


def gnome(runtime, env, width, height, options, quiet):
    """Starts GNOME Shell (and the system bus it needs); as kde()."""
    system_bus = os.path.join(runtime, "system_bus")
    config = os.path.join(runtime, "system-bus.conf")
    with open(config, "w") as file:
        file.write("<busconfig><type>system</type><auth>EXTERNAL</auth>"
                   f"<listen>unix:path={system_bus}</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
    system = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork",
                               "--nopidfile"], env=env, stdout=quiet, stderr=quiet)
    if not wait_for(lambda: os.path.exists(system_bus), 5):
        log("the private system bus did not start")
    env = dict(env, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={system_bus}")
    # GNOME 50 opens the overview when the pointer passes the top left corner, as the journeys'
    # pointer does; a setting since GNOME 3.34.
    subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "enable-hot-corners",
                    "false"], env=env, stdout=quiet, stderr=quiet)
    monitors = ["--virtual-monitor", f"{width}x{height}"] * options.outputs
    compositor = subprocess.Popen(
        ["gnome-shell", "--headless", "--wayland", "--no-x11", *monitors, "--wayland-display",
         DISPLAY_NAME], env=env, stdout=quiet, stderr=quiet)
    # Mutter's screen casts, which its remote desktop needs to put the pointer at a point.
    pipewire = subprocess.Popen(["pipewire"], env=env, stdout=quiet, stderr=quiet)
    return [compositor, system, pipewire], "gnome", "gnome*.portal", "org.gnome.Shell"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("desktop", choices=("kde", "gnome"))
    parser.add_argument("runtime")
    parser.add_argument("size")
    parser.add_argument("--outputs", type=int, default=1)
    parser.add_argument("--trust", action="append", default=[])
    parser.add_argument("--qml")
    parser.add_argument("--with-parent", action="store_true",
                        help="end the session when the process that started it ends")
    options = parser.parse_args()
    runtime = options.runtime
    width, height = (int(n) for n in options.size.split("x"))
    if not become_subreaper():
        log("cannot become a subreaper")
        return 1
    stopping = stop_on_signals()
    if options.with_parent:
        end_with_parent()

    home = os.path.join(runtime, "home")
    # The KDE backend saves its pictures there, and fails when it does not exist.
    os.makedirs(os.path.join(home, "Pictures"), exist_ok=True)
    portals = os.path.join(runtime, "portals")
    os.makedirs(portals, exist_ok=True)
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "I3SOCK", "DBUS_SYSTEM_BUS_ADDRESS",
                 "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    bus = os.path.join(runtime, "bus")
    env.update({
        "XDG_RUNTIME_DIR": runtime,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_SESSION_TYPE": "wayland",
        "NO_AT_BRIDGE": "1",
        "DBUS_SESSION_BUS_ADDRESS": f"unix:path={bus}",
        # Only this desktop's backend: the frontend otherwise falls back to any installed one.
        "XDG_DESKTOP_PORTAL_DIR": portals,
    })
    env.update(KDE_ENVIRONMENT if options.desktop == "kde" else GNOME_ENVIRONMENT)
    if options.desktop == "kde":
        env["KDE_SESSION_VERSION"] = kwin_major(runtime)
    if options.desktop == "gnome":
        make_unstartable(env, GNOME_UNSTARTABLE)
    if options.qml:
        env["QML2_IMPORT_PATH"] = options.qml
    quiet = open(os.path.join(runtime, "session.log"), "w")
    # The bus first: both compositors own names on it. Services it starts inherit its environment,
    # which already names the display that the compositor is about to open.
    bus_env = dict(env, WAYLAND_DISPLAY=DISPLAY_NAME, QT_QPA_PLATFORM="wayland")
    started = [subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"],
        env=bus_env, stdout=quiet, stderr=quiet)]
    if not wait_for(lambda: os.path.exists(bus), 5):
        log("the session bus did not start")
        end_all(started)
        return 1
    # The portals look up a program's entry too (by the id it tells them).
    trust(env, options.trust)
    start_compositor = kde if options.desktop == "kde" else gnome
    processes, backend, portal_files, compositor_name = start_compositor(
        runtime, env, width, height, options, quiet)
    compositor = processes[0]
    started = processes + started
    for path in glob.glob(f"/usr/share/xdg-desktop-portal/portals/{portal_files}"):
        shutil.copy(path, portals)
    display = os.path.join(runtime, DISPLAY_NAME)
    if not wait_for(lambda: compositor.poll() is not None or (
            os.path.exists(display) and has_owner(bus_env, compositor_name)), READY_SECONDS) \
            or compositor.poll() is not None:
        log(f"the compositor did not start; its log: {quiet.name}")
        end_all(started)
        return 1
    # The portals talk to the compositor: they start once it runs, the backend before the
    # frontend, which would otherwise start a second copy of it through the bus. A backend that
    # gives up at start (GTK's once found the display not ready) is started again.
    for program, name in ((f"xdg-desktop-portal-{backend}",
                           f"org.freedesktop.impl.portal.desktop.{backend}"),
                          ("xdg-desktop-portal", "org.freedesktop.portal.Desktop")):
        for attempt in range(3):
            process = subprocess.Popen([libexec(program)], env=bus_env, stdout=quiet,
                                       stderr=quiet)
            started.append(process)
            if wait_for(lambda: process.poll() is not None or has_owner(bus_env, name),
                        READY_SECONDS) and process.poll() is None:
                break
            if process.poll() is None:
                # Hung at start: a copy left running would hold up the next.
                log(f"{program} did not answer in {READY_SECONDS} s; starting it again")
                process.terminate()
                try:
                    process.wait(2)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            else:
                log(f"{program} ended at start ({process.poll()}); starting it again")
            time.sleep(0.5)
        if not has_owner(bus_env, name):
            kept = shutil.copy(quiet.name, f"/tmp/glimra-{options.desktop}-failed-session.log")
            log(f"{program} did not start; the session's log: {kept}")
            end_all(started)
            unmount_fuse(runtime)
            return 1
    if options.desktop == "gnome":
        # GNOME's settings daemon for keys runs the commands of custom shortcuts (Settings →
        # Keyboard); it grabs their keys through the shell, so it starts once the shell is up.
        media_keys = subprocess.Popen(
            [libexec("gsd-media-keys")],
            env=dict(bus_env, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={runtime}/system_bus"),
            stdout=quiet, stderr=quiet)
        started.append(media_keys)
        if not wait_for(lambda: media_keys.poll() is not None or has_owner(
                bus_env, "org.gnome.SettingsDaemon.MediaKeys"), READY_SECONDS):
            log("gsd-media-keys did not start: custom shortcuts do nothing")
    with open(os.path.join(runtime, "session.env"), "w") as file:
        for name in ("XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                     "XDG_CACHE_HOME", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                     "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM",
                     "NO_AT_BRIDGE"):
            file.write(f"{name}={bus_env[name]}\n")
        # Whole, so that a client with a runtime folder of its own still finds it.
        file.write(f"WAYLAND_DISPLAY={display}\n")
        file.write(f"DESKTOP_SESSION_PID={compositor.pid}\n")
    open(os.path.join(runtime, "ready"), "w").close()

    while not stopping and compositor.poll() is None:
        reap()
        time.sleep(0.05)
    if not stopping:
        log("the compositor ended by itself")
    end_all(started)
    unmount_fuse(runtime)
    return 0


if __name__ == "__main__":
    sys.exit(main())
