#!/usr/bin/env python3
"""The table of scripts/bench: speed of the program as a user feels it, next to scrot and
flameshot on the same screen.

  benchtable.py row BUILD SIZE CONTENT RUNS   measures one desktop size and content in the current
                                              private session (scripts/bench starts one per row)
                                              and prints it as one line of JSON
  benchtable.py print ROWS                    prints the tables of a file of such lines

A row puts the picture on the root window, starts the program ("Save to file" into a private
folder, no update check) and drives it with real X input:

  hotkey->overlay  Ctrl+Shift+Print to the darkened overlay complete on screen (pixel probes of the
                   root at two corners, polled every 0.2 ms; the key event is the moment the probe
                   tool sends it through XTest)
  send->file       Return on a full-screen selection to the file written and closed (inotify)
  return->link     Return on a full-screen selection to the link on the clipboard, uploading to
                   the reference server of server/ (PHP's built-in server on 127.0.0.1)
  bare encode      the same desktop encoded alone: exact palette PNG (flat) or JPEG at the saved
                   quality (photo-like), to a file
  scrot, flameshot whole-process time of `scrot -o FILE` and `flameshot full -p DIR`
  first, after idle hotkey->overlay for the first capture after start, and for captures after a
                   pause longer than the program's keep time (GLIMRA_KEEP_SECONDS, set short)
  memory           resident set of the program: idle after start, peak (VmHWM) over the captures,
                   the peak allowed: idle + 3 x the desktop's bytes, and idle once the program has
                   given its kept capture memory back
"""

import contextlib
import json
import math
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import time

# How long the program keeps its capture memory after a capture (GLIMRA_KEEP_SECONDS); the
# after-idle runs wait past it. scripts/bench --keep sets it; the program's own is a minute.
KEEP_SECONDS = int(os.environ.get("GLIMRA_BENCH_KEEP_SECONDS", "5"))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
QUALITY = 100  # "SaveToFileQuality" as the settings file below leaves it
PROGRAM = TOOL = None  # set from BUILD by main()


def tool(env, *args):
    out = subprocess.run([TOOL, *map(str, args)], env=env, capture_output=True, text=True,
                         timeout=900).stdout
    return out.split("\n")


def named_figures(lines):
    figures = {}
    for line in lines:
        parts = line.split()
        if len(parts) == 2:
            figures[parts[0]] = float(parts[1])
    return figures


def median(values):
    values = [v for v in values if not math.isnan(v)]
    return statistics.median(values) if values else math.nan


def per_run(lines):
    """The last figure of each line: one run's milliseconds."""
    return [float(line.split()[-1]) for line in lines if line.strip()]


STAGES = ["key", "hotkey", "grabbed", "shown", "paint", "on screen"]


def stage_steps(runs, trace_file):
    """Splits each hotkey run at the program's GLIMRA_TRACE marks: median milliseconds from each
    stage to the next, over the runs."""
    marks = []
    with open(trace_file, errors="replace") as trace:
        for line in trace:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "glimra-trace":
                marks.append((float(parts[1]), parts[2]))
    steps = {}
    for line in runs:
        start, total = map(float, line.split())
        times = {"key": start, "on screen": start + total}
        for moment, stage in marks:
            if start <= moment <= start + total:
                times.setdefault(stage, moment)
        present = [stage for stage in STAGES if stage in times]
        for before, after in zip(present, present[1:]):
            steps.setdefault(f"{before}→{after}", []).append(times[after] - times[before])
    return {step: median(values) for step, values in steps.items()}


def timed_process(command, env, runs, rest=0.0):
    """Median whole-process milliseconds of command; rest seconds before each run."""
    times = []
    for _ in range(runs):
        time.sleep(rest)
        start = time.monotonic()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        times.append((time.monotonic() - start) * 1000.0)
    return median(times)


def memory_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return math.nan


def write_settings(home, lines):
    folder = os.path.join(home, "Application Data", "Glimra")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "glimra.ini"), "w") as ini:
        ini.write("[General]\nCheckUpdates=false\n" + "".join(f"{line}\n" for line in lines))


@contextlib.contextmanager
def running(command, env, stderr=subprocess.DEVNULL):
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=stderr,
                               start_new_session=True)
    try:
        yield process
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def measure_link(env, home, runs, row):
    """Return to link against the reference upload server (server/), served from a copy."""
    server = os.path.join(home, "server")
    shutil.copytree(os.path.join(ROOT, "server"), server)
    port = free_port()
    write_settings(home, ["DefaultUploader=Upload to custom server",
                          f"CustomServerUrl=http://127.0.0.1:{port}/glimra/"])
    with running(["php", "-d", "upload_max_filesize=512M", "-d", "post_max_size=600M", "-S",
                  f"127.0.0.1:{port}", "-t", server], env), running([PROGRAM], env):
        time.sleep(2.0)
        row["link"] = median(per_run(tool(env, "link", runs + 1))[1:])
        link = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env,
                              capture_output=True, text=True, timeout=10).stdout
        row["link_text"] = link.strip()


def measure_after_idle(env, program, runs, trace_file, row):
    """The capture a user makes after a pause: each run waits past the program's keep time, so
    that it has given its overlay window and grab memory back, then presses the hotkey."""
    idle_runs = []
    released = []
    for _ in range(runs):
        # The grab's memory goes a keep time after its image, which the popup may hold a few
        # seconds past the capture.
        time.sleep(KEEP_SECONDS + 8.0)
        released.append(memory_kib(program.pid, "VmRSS") / 1024.0)
        idle_runs += [line for line in tool(env, "hotkey", 1) if line.strip()]
    row["released"] = median(released)
    row["hotkey_idle"] = median(per_run(idle_runs))
    row["idle_steps"] = stage_steps(idle_runs, trace_file)


def start_row(size, content):
    """What a row starts from, in the private session that this process's environment names: the
    environment, the home, a folder for the program's files and one for the others', the
    desktop's width and height, and the row itself."""
    env = dict(os.environ)
    home = env["HOME"]
    shots = os.path.join(home, "shots")
    others = os.path.join(home, "others")
    os.makedirs(shots)
    os.makedirs(others)
    width, height = map(int, size.split("x"))
    return env, home, shots, others, width, height, {"size": size, "content": content}


def measure(size, content, runs):
    """One row, in the private session that this process runs in (HOME, DISPLAY, tray)."""
    env, home, shots, others, width, height, row = start_row(size, content)
    row["colours"] = int(named_figures(tool(env, "desktop", content)).get("colours", 0))
    row.update(named_figures(tool(env, "steps", runs)))
    encode = named_figures(tool(env, "encode", others, QUALITY, runs))
    row["encode"] = encode.get("encode_png", encode.get("encode_jpg", math.nan))
    row["scrot"] = timed_process(["scrot", "-o", os.path.join(others, "scrot.png")], env, runs)
    row["flameshot"] = timed_process(["flameshot", "full", "-p", others], env, runs)

    write_settings(home, ["DefaultUploader=Save to file", f"SaveToFilePath={shots}"])
    trace_file = os.path.join(home, "trace.log")
    program_env = dict(env, GLIMRA_TRACE="1", GLIMRA_KEEP_SECONDS=str(KEEP_SECONDS))
    with open(trace_file, "w") as trace, \
            running([PROGRAM], program_env, stderr=trace) as program:
        time.sleep(2.0)
        row["idle"] = memory_kib(program.pid, "VmRSS") / 1024.0
        hotkey_runs = [line for line in tool(env, "hotkey", runs + 1) if line.strip()]
        row["steps"] = stage_steps(hotkey_runs[1:], trace_file)
        row["first_steps"] = stage_steps(hotkey_runs[:1], trace_file)
        hotkey = per_run(hotkey_runs)
        row["hotkey_first"] = hotkey[0] if hotkey else math.nan
        row["hotkey"] = median(hotkey[1:])
        if not math.isnan(row["hotkey"]):
            row["send"] = median(per_run(tool(env, "send", shots, runs + 1))[1:])
        row["peak"] = memory_kib(program.pid, "VmHWM") / 1024.0
        row["idle_after"] = memory_kib(program.pid, "VmRSS") / 1024.0
        if not math.isnan(row["hotkey"]):
            measure_after_idle(env, program, runs, trace_file, row)
    if not math.isnan(row["hotkey"]) and os.path.exists(f"{ROOT}/server/glimra/put.php"):
        measure_link(env, home, runs, row)
    row["allowed_peak"] = row["idle"] + 3 * width * height * 4 / 2 ** 20
    return row


def cell(value, digits=1):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "—"
    return f"{value:.{digits}f}"


def ratio(over, under):
    if over is None or under is None or math.isnan(over) or math.isnan(under) or under == 0:
        return "—"
    return f"{over / under:.2f}"


def table(title, headers, lines):
    """Prints a Markdown table under its title: the header row, its rule, one row per line of
    cells."""
    print(f"\n{title}\n")
    print("| " + " | ".join(headers) + " |")
    print("|" + "---|" * len(headers))
    for line in lines:
        print("| " + " | ".join(str(value) for value in line) + " |")


def steps_table(title, first_header, rows, captures):
    """The hotkey (or request) to overlay split at the program's GLIMRA_TRACE marks: one line per
    row and each (key, name) of captures, name in a column of its own when it is given."""
    steps = [f"{a}→{b}" for a, b in zip(STAGES, STAGES[1:])]
    named = any(name for _, name in captures)
    headers = ["size", "content"] + (["capture"] if named else []) + [first_header] + steps[1:]
    lines = []
    for r in rows:
        for key, name in captures:
            found = r.get(key, {})
            lines.append([r["size"], r["content"]] + ([name] if named else [])
                         + [cell(found.get(step)) for step in steps])
    table(title, headers, lines)


def print_tables(rows):
    table("As the user feels it (medians, ms; memory in MiB)",
          ["size", "content", "colours", "hotkey→overlay", "first capture", "send→file",
           "bare encode", "send/encode", "scrot", "flameshot", "scrot/ours", "flameshot/ours",
           "return→link", "idle", "peak", "peak allowed", "idle after"],
          [[r["size"], r["content"], r["colours"], cell(r.get("hotkey")),
            cell(r.get("hotkey_first")), cell(r.get("send")), cell(r.get("encode")),
            ratio(r.get("send"), r.get("encode")), cell(r.get("scrot")), cell(r.get("flameshot")),
            ratio(r.get("scrot"), r.get("send")), ratio(r.get("flameshot"), r.get("send")),
            cell(r.get("link")), cell(r.get("idle")), cell(r.get("peak")),
            cell(r.get("allowed_peak")), cell(r.get("idle_after"))] for r in rows])
    table(f"The capture after a pause (medians, ms; memory in MiB; the program keeps its capture "
          f"memory {KEEP_SECONDS} s)",
          ["size", "content", "warm", "first after start", "first/warm", "after idle", "idle/warm",
           "idle at start", "idle after the memory is given back"],
          [[r["size"], r["content"], cell(r.get("hotkey")), cell(r.get("hotkey_first")),
            ratio(r.get("hotkey_first"), r.get("hotkey")), cell(r.get("hotkey_idle")),
            ratio(r.get("hotkey_idle"), r.get("hotkey")), cell(r.get("idle")),
            cell(r.get("released"))] for r in rows])
    table("Single steps in the program's own code (medians, ms)",
          ["size", "content", "grab shm", "grab shm, new segment", "grab GetImage", "grab Qt",
           "darkened paint"],
          [[r["size"], r["content"], cell(r.get("grab_shm")),
            cell(r.get("grab_shm_fresh_segment")), cell(r.get("grab_getimage")),
            cell(r.get("grab_qt")), cell(r.get("darken_paint"))] for r in rows])
    steps_table("Hotkey→overlay by step, from the program's GLIMRA_TRACE marks (medians, ms)",
                "key→hotkey", rows,
                [("steps", "warm"), ("first_steps", "first after start"),
                 ("idle_steps", "after idle")])
    for r in rows:
        if r.get("link_text"):
            print(f"\nlast link on the clipboard ({r['size']} {r['content']}): {r['link_text']}")
    print("\n— : not measured (the program did not show its overlay, write a file or upload).")


def command_line(usage, measure, print_tables, use_build):
    """The two commands of a table script: "row BUILD SIZE CONTENT RUNS" measures one row with
    the programs of BUILD (handed to use_build first) and prints it as a line of JSON; "print
    ROWS" prints the tables of a file of such lines. Returns the exit code."""
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "row" and len(sys.argv) == 6:
        build, size, content, runs = sys.argv[2:]
        use_build(build)
        print(json.dumps(measure(size, content, int(runs))))
        return 0
    if command == "print" and len(sys.argv) == 3:
        with open(sys.argv[2]) as rows:
            print_tables([json.loads(line) for line in rows if line.strip()])
        return 0
    print(usage, file=sys.stderr)
    return 2


def use_build(build):
    global PROGRAM, TOOL
    PROGRAM, TOOL = os.path.join(build, "glimra"), os.path.join(build, "bench", "glimra-bench")


def main():
    return command_line(__doc__, measure, print_tables, use_build)


if __name__ == "__main__":
    sys.exit(main())
