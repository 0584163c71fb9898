#!/usr/bin/env python3
"""The Wayland table of scripts/bench: speed of the program on headless sway as a user feels it,
and its screen copy next to grim's on the same screen.

  benchwayland.py row BUILD SIZE CONTENT RUNS   measures one output size and content in the sway
                                                session of this process's environment
                                                (scripts/bench wayland starts one per row) and
                                                prints it as one line of JSON
  benchwayland.py print ROWS                    prints the tables of a file of such lines

A row shows the picture in two windows of glimra-waybench (the whole output, and a focused window
over a part of it, which the overlay starts with as its selection; sway floats both without frames
and the bar is hidden), starts the program ("Save to file" into a private folder, no update
check) and drives it through the compositor:

  request->overlay  the capture request, written to the program's socket as `glimra --capture`
                    writes it, to the darkened overlay complete on screen. The probe reads two
                    corner pixels through wlr-screencopy at each frame that changes anything
                    (copies with damage, asked for before the request so that the probe makes
                    sway draw no frame of its own meanwhile); "on screen" is the time at which sway
                    presented the first frame with both corners darkened. The headless output
                    refreshes at 60 Hz, as a common screen does.
  key->overlay      the same from Ctrl+Shift+Print pressed on a virtual keyboard, bound in sway to
                    `exec glimra --capture`: sway starts a shell and a second copy of the program,
                    whose start-up is most of this figure, so request->overlay is the program's own
  send->file        Return on a full-screen selection (virtual keyboard and pointer) to the file
                    written and closed (inotify)
  bare encode       the same screen encoded alone: exact palette PNG (flat) or JPEG at the saved
                    quality (photo-like), to a file
  our grab          the program's own screen copy (wlr-screencopy of the output, in process), each
                    after 50 ms of rest; the first in a process apart (it connects to the display)
  grim              whole-process time of `grim -t ppm FILE` and `grim FILE` (PNG), each after
                    50 ms of rest
"""

import contextlib
import json
import math
import os
import shlex
import signal
import subprocess
import sys
import time

from benchtable import (QUALITY, cell, command_line, median, named_figures, per_run, ratio,
                        running, stage_steps, start_row, steps_table, table, timed_process,
                        write_settings)

# The windows of glimra-waybench, by their titles (bench/waylanddesktop.h).
DESKTOP_TITLE = "Bench desktop"
DOCUMENT_TITLE = "Bench document"
REST = 0.05  # seconds: a compositor that just drew a frame draws the next at the next refresh
PROGRAM = TOOL = None  # set from BUILD by main()


def tool(env, *args):
    out = subprocess.run([TOOL, *map(str, args)], env=env, capture_output=True, text=True,
                         timeout=900).stdout
    return [line for line in out.split("\n") if line.strip()]


def swaymsg(env, *command):
    # "--" keeps the command's own options (exec PROGRAM --capture) from swaymsg.
    answer = subprocess.run(["swaymsg", "--", *command], env=env, capture_output=True, text=True,
                            timeout=30)
    if answer.returncode != 0:
        print(f"swaymsg {' '.join(command)}: {answer.stdout.strip()} {answer.stderr.strip()}",
              file=sys.stderr)
    return answer


def sway_tree(env):
    answer = subprocess.run(["swaymsg", "-r", "-t", "get_tree"], env=env, capture_output=True,
                            text=True, timeout=30)
    try:
        return json.loads(answer.stdout)
    except ValueError:
        return {}


def place_windows(env, width, height):
    """Sway's rules for the picture's windows: floating, frameless, where the picture has them."""
    swaymsg(env, "bar", "mode", "invisible")
    # DesktopContent::activeWindowRect
    x, y = width // 4, height // 4
    for title, position in ((DESKTOP_TITLE, "0 0"), (DOCUMENT_TITLE, f"{x} {y}")):
        # Quoted, the commas stay in the rule rather than ending it.
        swaymsg(env, f'for_window [title="^{title}$"] '
                     f'"floating enable, border none, move absolute position {position}"')


@contextlib.contextmanager
def desktop(env, content):
    """The picture on screen for the row; yields its number of colours, or None when the screen
    does not show it."""
    # Qt warns of keyboard focus it did not expect each time the probe's keyboard goes.
    quiet = dict(env, QT_LOGGING_RULES="qt.qpa.wayland.warning=false")
    process = subprocess.Popen([TOOL, "desktop", content], env=quiet, stdout=subprocess.PIPE,
                               text=True, start_new_session=True)
    try:
        colours, shown = None, False
        for line in process.stdout:
            words = line.split()
            if words[:1] == ["colours"]:
                colours = int(words[1])
            elif words in (["ready"], ["mismatch"]):
                shown = words == ["ready"]
                break
        yield colours if shown else None
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait()


def windows(node):
    if "pid" in node:
        yield node
    for children in ("nodes", "floating_nodes"):
        for child in node.get(children, []):
            yield from windows(child)


def has_popup(env, pid):
    return any(node.get("pid") == pid and node.get("name") == "Glimra"
               for node in windows(sway_tree(env)))


def wait_until(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.05)
    return False


def wait_for_program(env, pid):
    """Until the program listens for requests and its word at start (no hotkey can be had on
    sway) has gone again; False when it does not come up."""
    socket_path = os.path.join(env["XDG_RUNTIME_DIR"], "glimra.socket")
    if not wait_until(lambda: os.path.exists(socket_path), 10):
        return False
    if wait_until(lambda: has_popup(env, pid), 3):
        wait_until(lambda: not has_popup(env, pid), 15)
    time.sleep(0.5)
    return True


def measure(size, content, runs):
    """One row, in the private session that this process's environment names."""
    env, home, shots, others, width, height, row = start_row(size, content)
    place_windows(env, width, height)
    with desktop(env, content) as colours:
        if colours is None:
            row["note"] = "the screen did not show the picture"
            return row
        row["colours"] = colours
        row.update(named_figures(tool(env, "grab", runs)))
        encode = named_figures(tool(env, "encode", others, QUALITY, runs))
        row["encode"] = encode.get("encode_png", encode.get("encode_jpg", math.nan))
        row["grim_ppm"] = timed_process(["grim", "-t", "ppm", os.path.join(others, "grim.ppm")],
                                        env, runs, REST)
        row["grim_png"] = timed_process(["grim", os.path.join(others, "grim.png")], env, runs,
                                        REST)

        write_settings(home, ["DefaultUploader=Save to file", f"SaveToFilePath={shots}"])
        trace_file = os.path.join(home, "trace.log")
        with open(trace_file, "w") as trace, \
                running([PROGRAM], dict(env, GLIMRA_TRACE="1"), stderr=trace) as program:
            if not wait_for_program(env, program.pid):
                row["note"] = "the program did not start listening"
                return row
            requests = tool(env, "request", runs + 1)
            row["steps"] = stage_steps(requests, trace_file)
            request = per_run(requests)
            row["request_first"] = request[0] if request else math.nan
            row["request"] = median(request[1:])
            swaymsg(env, "bindsym", "Ctrl+Shift+Print", "exec", shlex.quote(PROGRAM), "--capture")
            row["key"] = median(per_run(tool(env, "key", runs)))
            if not math.isnan(row["request"]):
                row["send"] = median(per_run(tool(env, "send", shots, runs + 1))[1:])
    return row


def print_tables(rows):
    table("Wayland (headless sway), as the user feels it (medians, ms)",
          ["size", "content", "colours", "request→overlay", "first capture",
           "key→overlay (sway exec)", "send→file", "bare encode", "send/encode"],
          [[r["size"], r["content"], r.get("colours", "—"), cell(r.get("request")),
            cell(r.get("request_first")), cell(r.get("key")), cell(r.get("send")),
            cell(r.get("encode")), ratio(r.get("send"), r.get("encode"))] for r in rows])
    table("Screen copy: ours in process against grim's whole process (medians, ms)",
          ["size", "content", "our grab", "first in a process", "grim -t ppm", "grim (PNG)",
           "grim ppm/ours", "grim PNG/ours", "darkened paint"],
          [[r["size"], r["content"], cell(r.get("grab")), cell(r.get("grab_first")),
            cell(r.get("grim_ppm")), cell(r.get("grim_png")), ratio(r.get("grim_ppm"), r.get("grab")),
            ratio(r.get("grim_png"), r.get("grab")), cell(r.get("darken_paint"))] for r in rows])
    # The first stage is the request here.
    steps_table("Request→overlay by step, from the program's GLIMRA_TRACE marks (medians, ms)",
                "request→hotkey", rows, [("steps", None)])
    for r in rows:
        if r.get("note"):
            print(f"\n{r['size']} {r['content']}: {r['note']}")
    print("\n— : not measured (the program did not show its overlay or write a file).")


def use_build(build):
    global PROGRAM, TOOL
    PROGRAM = os.path.join(build, "glimra")
    TOOL = os.path.join(build, "bench", "glimra-waybench")


def main():
    return command_line(__doc__, measure, print_tables, use_build)


if __name__ == "__main__":
    sys.exit(main())
