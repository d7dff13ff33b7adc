#!/usr/bin/env python3
"""Turns the JSON output of scripts/bench's benchmark runs into
docs/performance.md, its two plots (through gnuplot) and the table of the
README's "Performance" section."""

import argparse
import datetime
import glob
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOW_COUNTS = (20, 200, 1000)
# The floor client is woken by the trigger key as the programs are; "floor"
# is the older floor, timed from its own map request.
PROGRAMS = ("rondure", "gnome-pie", "floor-woken")
MAP_AND_PUT = "floor"
README_BEGIN = "<!-- performance table: written by scripts/bench -->"
README_END = "<!-- end of the performance table -->"


class Results:
    """Every repetition of every benchmark, by run name without the suffixes
    Google Benchmark adds ("/iterations:15/manual_time")."""

    def __init__(self, folder):
        self.runs = {}
        self.failures = []
        self.contexts = []
        for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
            with open(path) as file:
                data = json.load(file)
            self.contexts.append(data["context"])
            for entry in data["benchmarks"]:
                if entry.get("run_type") != "iteration":
                    continue
                name = entry["run_name"].split("/iterations:")[0].split("/real_time")[0]
                if entry.get("error_occurred"):
                    self.failures.append(f"{name}: {entry.get('error_message', 'failed')}")
                    continue
                self.runs.setdefault(name, []).append(entry)

    def median(self, name, field):
        """The median over the repetitions, or None when nothing was measured."""
        values = [entry[field] for entry in self.runs.get(name, []) if field in entry]
        return statistics.median(values) if values else None

    def median_sum(self, name, fields):
        values = [sum(entry[f] for f in fields) for entry in self.runs.get(name, [])]
        return statistics.median(values) if values else None


def milliseconds(us):
    if us is None:
        return "–"
    ms = us / 1000
    return f"{ms:.2f} ms" if ms < 10 else f"{ms:.1f} ms" if ms < 100 else f"{ms:,.0f} ms"


def mebibytes(kib):
    return "–" if kib is None else f"{kib / 1024:.1f} MiB"


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator <= 0:
        return "–"
    return f"{numerator / denominator:.1f}×"


def count(value):
    return "–" if value is None else f"{value:,.0f}"


def processor():
    try:
        with open("/proc/cpuinfo") as file:
            for line in file:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def package_version(name):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "not installed"


def tables(results):
    """The two tables, as Markdown lines."""
    lines = ["| | rondure | Gnome-Pie | Gnome-Pie ÷ rondure | floor client | rondure ÷ floor | "
             "map and put, from the map request |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for windows in WINDOW_COUNTS:
        ours, peer, floor, mapped = (
            results.median(f"FirstFrame/{p}/default/{windows}", "median_frame_us")
            for p in PROGRAMS + (MAP_AND_PUT,))
        lines.append(f"| Trigger to first frame, {windows} windows | {milliseconds(ours)} | "
                     f"{milliseconds(peer)} | {ratio(peer, ours)} | {milliseconds(floor)} | "
                     f"{ratio(ours, floor)} | {milliseconds(mapped)} |")
    ours, peer = (results.median(f"StartToFirstFrame/{p}/20", "median_start_us") for p in PROGRAMS[:2])
    lines.append(f"| Start to first frame, 20 windows | {milliseconds(ours)} | {milliseconds(peer)} | "
                 f"{ratio(peer, ours)} | | | |")
    for desktop, field, what in (
            ("papirus", "rss_start_kib", "Resident memory at start, Papirus icons"),
            ("papirus", "rss_kib", "Resident memory after ten openings, Papirus icons"),
            ("papirus-new-server", "rss_kib", "After ten openings, as the first program on a new X server")):
        ours, peer = (results.median(f"ResidentSet/{p}/{desktop}/20", field) for p in PROGRAMS[:2])
        lines.append(f"| {what} | {mebibytes(ours)} | {mebibytes(peer)} | {ratio(peer, ours)} | | | |")
    ours, peer = (results.median_sum(f"Resting/{p}/20", ("voluntary", "involuntary"))
                  for p in PROGRAMS[:2])
    lines.append(f"| Wake-ups in 10 s, a ring open and resting | {count(ours)} | {count(peer)} | | | | |")
    ours, peer = (results.median(f"Resting/{p}/20", "cpu_ms") for p in PROGRAMS[:2])
    lines.append(f"| Processor time in those 10 s | {milliseconds(None if ours is None else ours * 1000)} | "
                 f"{milliseconds(None if peer is None else peer * 1000)} | | | | |")
    lines += ["", "| | rondurectl -l | wmctrl -l | wmctrl ÷ rondurectl |", "|---|---:|---:|---:|"]
    ours, theirs = (results.median(name, "real_time") for name in ("BM_RondurectlList", "BM_WmctrlList"))
    ours, theirs = (None if v is None else v * 1000 for v in (ours, theirs))
    lines.append(f"| Listing 500 managed windows, whole process | {milliseconds(ours)} | "
                 f"{milliseconds(theirs)} | {ratio(theirs, ours)} |")
    return lines


def plot(results, folder, docs):
    latency = os.path.join(folder, "latency.dat")
    with open(latency, "w") as file:
        file.write("# windows rondure gnome-pie floor-client map-and-put (ms)\n")
        for windows in WINDOW_COUNTS:
            values = [results.median(f"FirstFrame/{p}/default/{windows}", "median_frame_us")
                      for p in PROGRAMS + (MAP_AND_PUT,)]
            file.write(f"{windows} " + " ".join("NaN" if v is None else f"{v / 1000:.4f}" for v in values)
                       + "\n")
    memory = os.path.join(folder, "memory.dat")
    with open(memory, "w") as file:
        file.write("# program start after-ten-openings the-same-first-on-a-new-server (MiB)\n")
        for program, title in (("rondure", "rondure"), ("gnome-pie", "Gnome-Pie")):
            values = [results.median(f"ResidentSet/{program}/{desktop}/20", f)
                      for desktop, f in (("papirus", "rss_start_kib"), ("papirus", "rss_kib"),
                                         ("papirus-new-server", "rss_kib"))]
            file.write(f'"{title}" ' + " ".join("NaN" if v is None else f"{v / 1024:.4f}" for v in values)
                       + "\n")
    for script, data, picture in (("latency.gp", latency, "performance-latency.png"),
                                  ("memory.gp", memory, "performance-memory.png")):
        subprocess.run(["gnuplot", "-e", f"data='{data}'; output='{os.path.join(docs, picture)}'",
                        os.path.join(HERE, script)], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", required=True, help="folder of the benchmarks' JSON output")
    parser.add_argument("--docs", required=True, help="where performance.md and the plots go")
    parser.add_argument("--readme", help="README whose marked table is replaced")
    parser.add_argument("--repetitions", type=int, required=True)
    arguments = parser.parse_args()

    results = Results(arguments.results)
    with open(os.path.join(arguments.results, "commands.txt")) as file:
        commands = file.read().strip().splitlines()
    table = tables(results)
    plot(results, arguments.results, arguments.docs)

    loads = [context["load_avg"][0] for context in results.contexts if context.get("load_avg")]
    processors = os.cpu_count() or 1
    dates = sorted(context["date"] for context in results.contexts if "date" in context)
    day = dates[0][:10] if dates else datetime.date.today().isoformat()
    repeated = ("one repetition (scripts/bench --quick)" if arguments.repetitions == 1 else
                f"the median of {arguments.repetitions} repetitions")
    megahertz = next((c["mhz_per_cpu"] for c in results.contexts if c.get("mhz_per_cpu")), None)
    clock = f" at {megahertz} MHz" if megahertz else ""
    machine = [f"Processor: {processor()}{clock}, {processors} processors. Date: {day}. "
               f"Gnome-Pie {package_version('gnome-pie')}, Xvfb with openbox."]
    # The benchmarks themselves keep about two processors busy.
    shared = bool(loads) and max(loads) >= 3
    if loads:
        machine.append(f"The load average over one minute went from {min(loads):.1f} to {max(loads):.1f} "
                       "at the start of the steps.")
        if shared:
            machine.append("The machine was shared: other work ran beside the benchmarks, which makes "
                           "absolute times longer and noisier; the ratios suffer less, since the "
                           "programs compared met the same desktop in turn within minutes.")
    summary = (f"From {'one quick run' if arguments.repetitions == 1 else 'a run'} of {day} on "
               f"{processors} processors ({processor()})"
               + (", shared with other work" if shared else "") + ".")

    text = ["# Performance", "",
            "rondure measured by `scripts/bench` beside Gnome-Pie (the same launchers, triggers and "
            "windows, on the same private X server) and beside a floor client that, woken by the same "
            "key, does nothing but map a window and put one image; and `rondurectl -l` beside "
            "`wmctrl -l`. Absolute times "
            "depend on the machine; the ratios are the point.", "",
            " ".join(machine), "",
            f"Each figure is {repeated}; within a repetition, an opening figure is the median of 15 "
            "openings, a start figure the median of 3 starts.", ""]
    text += table
    if results.failures:
        text += ["", "Failed in this run:", ""] + [f"- {failure}" for failure in results.failures]
    text += ["",
             "![Trigger to first frame against the number of windows](performance-latency.png)",
             "![Resident memory at start and after ten openings](performance-memory.png)", "",
             "## What is measured", "",
             "- **Trigger to first frame**: a separate X client rests the pointer, presses the "
             "trigger key through XTest and waits for the menu window's map and its first DAMAGE "
             "report; the menu shows twelve launchers and the open windows, under openbox with 20, "
             "200 or 1000 client windows. The menu is closed with Escape between openings.",
             "- **Floor client**: a program that waits in poll for the trigger key grabbed on the "
             "root, as rondure waits for its trigger, and at the press maps a bare override-redirect "
             "window of the size and place of rondure's menu and puts one image of that size "
             "(XPutImage, at the screen's depth); timed as the menus are, from the key press to the "
             "first DAMAGE report. It pays the key's delivery and the wake-up, as every menu does.",
             "- **Map and put, from the map request**: the same window and image by a client timed "
             "from its own map request to its first DAMAGE report, without the key's delivery and "
             "the wake-up: what the X server alone costs any client showing such a window (the "
             "floor of earlier runs).",
             "- **Start to first frame**: from starting the program until the first frame of its first "
             "opening; the trigger is pressed every 50 ms until a menu maps.",
             "- **Resident memory**: VmRSS of the process, just started and after ten openings, on a "
             "desktop of 20 windows whose icons come from the Papirus theme, on an X server where the "
             "program has started once before. The first GTK program on an X server probes OpenGL to "
             "choose its visual, which maps the GL driver (under Xvfb the software one), and leaves "
             "the choice on the root window for the GTK programs after it; the last memory row is "
             "the program started as the first on a new X server.",
             "- **Wake-ups and processor time**: voluntary and involuntary context switches and "
             "scheduler time of all the process's threads during 10 s with the menu open and the "
             "pointer resting on it, once the opening animation is over.",
             "- **Listing windows**: the whole process of `rondurectl -l` and of `wmctrl -l`, "
             "started again and again, over the same 500 windows managed by openbox.", "",
             "## Commands", "",
             "`scripts/bench" + (" --quick" if arguments.repetitions == 1 else "") + "` installed the "
             "packages (`scripts/install-deps --bench`), built Release into `build-bench/` with "
             "`cmake -DCMAKE_BUILD_TYPE=Release -DRONDURE_BENCHMARKS=ON -DRONDURE_TESTS=ON`, and ran, "
             "from the top of the work tree:", "", "```sh"] + commands + ["```", ""]
    with open(os.path.join(arguments.docs, "performance.md"), "w") as file:
        file.write("\n".join(text))

    if arguments.readme:
        with open(arguments.readme) as file:
            readme = file.read()
        begin, end = readme.find(README_BEGIN), readme.find(README_END)
        if begin < 0 or end < begin:
            print(f"{arguments.readme} has no marked performance table; left alone", file=sys.stderr)
        else:
            readme = (readme[:begin + len(README_BEGIN)] + "\n" + "\n".join(table) + "\n\n" + summary +
                      "\n" + readme[end:])
            with open(arguments.readme, "w") as file:
                file.write(readme)
    if results.failures:
        print("some measurements failed:\n  " + "\n  ".join(results.failures), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
