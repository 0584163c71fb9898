#!/usr/bin/env python3
"""The scaled row of scripts/bench: hotkey->overlay on the same 3840x2160 X screen unscaled and at
200 % (the desktop's Xft.dpi 192), measured as in the table (benchtable.py), one program after
the other in one session, so that the two figures compare.

  benchscaled.py BUILD RUNS    prints the two medians and their ratio
"""

import subprocess
import sys
import time

import benchtable

SIZE = "3840x2160"
SCALES = [("100 %", None), ("200 %", 192)]


def set_dpi(env, dpi):
    if dpi is None:
        subprocess.run(["xrdb", "-remove"], env=env, check=True)
    else:
        subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, env=env,
                       check=True)


def hotkey_median(env, runs):
    with benchtable.running([benchtable.PROGRAM], env):
        time.sleep(2.0)
        lines = [line for line in benchtable.tool(env, "hotkey", runs + 1) if line.strip()]
    # The first capture after start is not a warm one.
    return benchtable.median(benchtable.per_run(lines)[1:])


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, runs = sys.argv[1], int(sys.argv[2])
    benchtable.use_build(build)
    env, home, shots, _others, _width, _height, _row = benchtable.start_row(SIZE, "photo")
    benchtable.tool(env, "desktop", "photo")
    benchtable.write_settings(home, ["DefaultUploader=Save to file", f"SaveToFilePath={shots}"])
    figures = {}
    for label, dpi in SCALES:
        set_dpi(env, dpi)
        figures[label] = hotkey_median(env, runs)
    set_dpi(env, None)
    print(f"\nhotkey->overlay at {SIZE}, photo (medians of {runs}, ms):")
    for label, _dpi in SCALES:
        print(f"  {label:>6}  {benchtable.cell(figures[label])}")
    print(f"  200 % / 100 %: {benchtable.ratio(figures['200 %'], figures['100 %'])}"
          " (target: within 1.1)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
