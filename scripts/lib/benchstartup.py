"""Start-up figures of scripts/bench startup: the built program on the current X display.

Time from launch to the hotkey being grabbed: the program runs under strace, and the first X
GrabKey request it writes (opcode 33, owner-events 1, length 4) marks the moment; strace's own
overhead makes this an upper bound. Resident memory is read from /proc one second after a launch
without strace. Each launch has a home of its own (in TMPDIR). Prints medians over N runs.

usage: benchstartup.py BINARY RUNS
"""
import os
import re
import statistics
import sys
import tempfile
import time

from benchtable import memory_kib, running, write_settings

GRAB_KEY = re.compile(r'\\x21\\x01\\x04\\x00')


def private_home():
    home = tempfile.mkdtemp(prefix="glimra-measure.")
    write_settings(home, [])
    return dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home)


def time_to_grab(binary):
    env = private_home()
    log = os.path.join(env["HOME"], "strace.log")
    with running(["strace", "-f", "-ttt", "-xx", "-s", "65536", "-o", log,
                  "-e", "trace=execve,writev,sendmsg,write", binary], env):
        time.sleep(2.0)
    start = None
    with open(log, errors="replace") as lines:
        for line in lines:
            stamp = float(line.split()[1])
            if start is None and "execve(" in line:
                start = stamp
            elif start is not None and GRAB_KEY.search(line):
                return (stamp - start) * 1000.0
    return float("nan")


def resident_mib(binary):
    with running([binary], private_home()) as process:
        time.sleep(1.0)
        return memory_kib(process.pid, "VmRSS") / 1024.0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, runs = sys.argv[1], int(sys.argv[2])
    grabs = [time_to_grab(binary) for _ in range(runs)]
    memory = [resident_mib(binary) for _ in range(runs)]
    print(f"launch to hotkey grabbed (under strace): median {statistics.median(grabs):.1f} ms, "
          f"min {min(grabs):.1f} ms over {runs} runs")
    print(f"resident memory 1 s after launch: median {statistics.median(memory):.1f} MiB")


if __name__ == "__main__":
    main()
