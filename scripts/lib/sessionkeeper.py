"""What the private session keepers of scripts/lib share: they stay the parent (a child subreaper)
of everything their session starts, and end it all by PID."""

import ctypes
import glob
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
PR_SET_PDEATHSIG = 1


def become_subreaper():
    """Orphans of the session (services the bus starts, double-forked programs) come here."""
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0


def end_with_parent():
    """SIGTERM when the parent ends, as when it is asked to stop."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def stop_on_signals():
    """A list that gets an entry on SIGTERM or SIGINT."""
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    return stopping


def children():
    pids = set()
    for path in glob.glob(f"/proc/{os.getpid()}/task/*/children"):
        try:
            with open(path) as file:
                pids.update(int(pid) for pid in file.read().split())
        except OSError:
            pass
    return pids


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def wait_for(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        reap()
        time.sleep(0.01)
    return False


def end_all(first):
    """Ends the processes below this one: those in first in order, then every other child."""
    for process in first:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(2)
            except subprocess.TimeoutExpired:
                process.kill()
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in children():
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        if wait_for(lambda: not children(), 3):
            break
    reap()


def unmount_fuse(runtime):
    for mount in ("doc",):
        path = os.path.join(runtime, mount)
        if os.path.ismount(path):
            subprocess.run(["fusermount3", "-u", "-z", path], stderr=subprocess.DEVNULL)
            if os.path.ismount(path):
                subprocess.run(["fusermount", "-u", "-z", path], stderr=subprocess.DEVNULL)
