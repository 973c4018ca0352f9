#!/usr/bin/env python3
"""Prints the benchmark tables from Google Benchmark JSON output.

    report.py RESULTS.json [RESULTS.json ...]

Reads the files that the snow_bench_* programs write with
--benchmark_out=FILE --benchmark_out_format=json. With repetitions the
median of each benchmark is used, otherwise the median of its runs.
Times are wall-clock times; with repetitions each is followed by its
coefficient of variation over the repetitions (e.g. "43.1 us ±2%"), which
shows how steady the machine was. Standard library only.
"""

import json
import statistics
import sys
from collections import defaultdict

FRAME_INTERVAL_MS = 42.0
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class Result:
    def __init__(self, name, real_ns, counters, label, repetitions, cv=None):
        self.name = name
        # Registration order; the runs themselves may come in random order.
        self.order = (counters.get("family_index", 0), counters.get("per_family_instance_index", 0))
        self.real_ns = real_ns
        self.counters = counters
        self.label = label
        self.repetitions = repetitions
        self.cv = cv  # coefficient of variation of real_time, a fraction

    def time(self):
        text = fmt_time(self.real_ns)
        return text if self.cv is None else f"{text} ±{self.cv * 100:.0f}%"


def load(paths):
    """Benchmark name -> Result, and the context of the first file."""
    medians = {}
    cvs = {}
    runs = defaultdict(list)
    context = None
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not text.strip():
            continue  # a program whose benchmarks the filter left out
        data = json.loads(text)
        context = context or data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                print(f"warning: {b['name']}: {b.get('error_message', 'error')}", file=sys.stderr)
                continue
            name = b.get("run_name", b["name"])
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b
                elif b.get("aggregate_name") == "cv":
                    cvs[name] = b["real_time"]
            else:
                runs[name].append(b)
    results = {}
    for name, group in runs.items():
        ns = statistics.median(r["real_time"] * TO_NS[r["time_unit"]] for r in group)
        results[name] = Result(name, ns, group[0], group[0].get("label", ""), len(group))
    for name, b in medians.items():
        reps = b.get("repetitions", 0)
        ns = b["real_time"] * TO_NS[b["time_unit"]]
        results[name] = Result(name, ns, b, b.get("label", ""), reps, cvs.get(name))
    return results, context or {}


def table(headers, rows, align=None):
    """Prints rows under headers; columns right-aligned except those in align."""
    align = align or set()
    cells = [headers] + [[str(c) for c in row] for row in rows]
    widths = [max(len(r[i]) for r in cells) for i in range(len(headers))]

    def line(row):
        out = []
        for i, c in enumerate(row):
            out.append(c.ljust(widths[i]) if i in align else c.rjust(widths[i]))
        return "  ".join(out).rstrip()

    print(line(headers))
    print("  ".join("-" * w for w in widths))
    for row in cells[1:]:
        print(line(row))
    print()


def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e3:.1f} us"


def split(results, prefix):
    """Results whose name starts with prefix/, as (name parts, result)."""
    out = []
    for name, r in sorted(results.items(), key=lambda kv: kv[1].order):
        parts = name.split("/")
        if parts[0] == prefix:
            out.append((parts[1:], r))
    return out


def order_of(values):
    seen = []
    for v in values:
        if v not in seen:
            seen.append(v)
    return seen


def report_copies(results):
    entries = split(results, "copy")
    if not entries:
        return
    by_case = defaultdict(dict)
    for (case, copier, *_), r in entries:
        by_case[case][copier] = r
    print("Row copiers against memcpy of the same rows")
    print("(time per iteration; ratio = copier time / memcpy time, above 1 is slower than memcpy)\n")
    rows = []
    for case in order_of(parts[0] for parts, _ in entries):
        copiers = by_case[case]
        base = copiers.get("memcpy")
        for copier in ["memcpy"] + [c for c in copiers if c != "memcpy"]:
            r = copiers[copier]
            c = r.counters
            gbps = c.get("bytes_per_second", 0.0) / 1e9
            ratio = f"{r.real_ns / base.real_ns:.2f}" if base else "-"
            rows.append([case if copier == "memcpy" else "", copier, int(c.get("rects", 0)),
                         int(c.get("bytes_per_row", 0)), r.time(), f"{gbps:.1f}", ratio])
    table(["case", "copier", "rects", "bytes/row", "time", "GB/s", "ratio to memcpy"], rows, {0, 1})


def ratio(a, b):
    """a's time over b's, or - when either is missing."""
    return f"{a.real_ns / b.real_ns:.2f}" if a and b and b.real_ns else "-"


def ratio_spread(a, b):
    """a's time over b's with its spread: the two coefficients of variation
    taken together (root of the sum of squares), or - when either is missing."""
    if not (a and b and b.real_ns):
        return "-"
    text = f"{a.real_ns / b.real_ns:.2f}"
    if a.cv is None or b.cv is None:
        return text
    return f"{text} ±{(a.cv ** 2 + b.cv ** 2) ** 0.5 * 100:.0f}%"


def report_compositing(results):
    entries = split(results, "composite")
    if not entries:
        return
    cell = {}
    for (size, front, blend, *_), r in entries:
        cell[(size, front, blend)] = r
    blends = order_of(parts[2] for parts, _ in entries)
    kernels = [b for b in blends if b not in ("DrawFlake", "per_byte", "pixman", "scalar")]
    print("Flake compositing: time for 256 flakes, and ratios of times (below 1: DrawFlake is faster)")
    print("(DrawFlake = the kernel CreateFilter chose, named in brackets; scalar = the loop of before, forced;")
    print(" pixman diff = largest byte difference of pixman's overlay from DrawFlake's after one iteration)\n")
    rows = []
    for size in order_of(parts[0] for parts, _ in entries):
        for front in order_of(parts[1] for parts, _ in entries):
            d = cell.get((size, front, "DrawFlake"))
            if not d:
                continue
            s_, p, x = (cell.get((size, front, k)) for k in ("scalar", "per_byte", "pixman"))
            row = [size, front, f"{d.time()} [{d.label}]", s_.time() if s_ else "-", x.time() if x else "-",
                   p.time() if p else "-", ratio(d, s_), ratio(d, x), ratio(d, p)]
            for k in kernels:
                r = cell.get((size, front, k))
                row += [r.time() if r else "-", ratio(r, s_)]
            row.append(int(x.counters.get("max_byte_diff", 0)) if x else "-")
            rows.append(row)
    headers = ["flake", "layers in front", "DrawFlake", "scalar", "pixman", "per-byte", "/scalar", "/pixman",
               "/per-byte"]
    for k in kernels:
        headers += [k, f"{k}/scalar"]
    headers.append("pixman diff")
    table(headers, rows, {0, 1, 2})


def report_frames(results):
    entries = split(results, "frame")
    if not entries:
        return
    cell = {}
    for (screen, flakes, regions, kind, *_), r in entries:
        cell[(screen, int(flakes), regions, kind)] = r
    kinds = order_of(parts[3] for parts, _ in entries)
    others = [k for k in kinds if k.startswith("RunFrame_with_") or k == "RunFrame_streaming_restores"]
    band_kinds = [k for k in kinds if k.startswith("RunFrame_band")]
    chosen = next((r.label for (s, f, g, k), r in cell.items() if k == "RunFrame" and r.label), "")

    print("Frames: RunFrame against the frames of before (RunFrame_previous: the same kernels, each flake")
    print("drawn whole through the map, the restore marking by flake; RunFrame_scalar: scalar kernel, every")
    print("rectangle restored whole), a naive frame (whole-screen copy, then every flake) and the memory-bound floor")
    print(f"(bound: the frame's memory traffic only). RunFrame runs with {chosen or 'the chosen routines'};")
    print(f"% = share of the {FRAME_INTERVAL_MS:.0f} ms frame interval; ratios of times, below 1: RunFrame is faster)\n")
    headers = ["screen", "flakes", "regions in front", "RunFrame", "% of 42 ms", "RunFrame_previous",
               "RunFrame_scalar", "naive", "bound", "/previous", "/scalar", "/naive", "/bound"]
    for k in others:
        headers += [k.replace("RunFrame_with_", "with ").replace("RunFrame_", "").replace("_", " "), "/RunFrame"]
    rows = []
    for (screen, flakes, regions, kind), r in cell.items():
        if kind != "RunFrame":
            continue
        sc, naive, bound, prev = (cell.get((screen, flakes, regions, k))
                                  for k in ("RunFrame_scalar", "naive", "bound", "RunFrame_previous"))
        if not naive:
            continue
        row = [screen, flakes, regions, r.time(), f"{r.real_ns / 1e6 / FRAME_INTERVAL_MS * 100:.1f}%",
               prev.time() if prev else "-", sc.time() if sc else "-", naive.time(),
               bound.time() if bound else "-", ratio_spread(r, prev), ratio(r, sc), ratio(r, naive), ratio(r, bound)]
        for k in others:
            o = cell.get((screen, flakes, regions, k))
            row += [o.time(), ratio(o, r)] if o else ["-", "-"]
        rows.append(row)
    table(headers, rows, {0, 2})

    sweep = defaultdict(dict)
    for (screen, flakes, regions, kind), r in cell.items():
        if kind in ("RunFrame", "RunFrame_previous", "RunFrame_previous_again", "bound"):
            sweep[(screen, flakes)][(regions, kind)] = r
    region_kinds = order_of(parts[2] for parts, _ in entries)
    print("Cost per flake as the flake count grows, RunFrame and RunFrame_previous")
    print("(frame time / flakes; % = share of the 42 ms frame interval; ratio = RunFrame / RunFrame_previous;")
    print("A/A = RunFrame_previous_again / RunFrame_previous, the same frame twice: the noise under the ratio;")
    print("/bound = RunFrame / bound where the frame has a bound entry)\n")
    headers = ["screen", "flakes"]
    for g in region_kinds:
        headers += [f"{g}: frame", "per flake", "% of 42 ms", "previous per flake", "ratio", "A/A", "/bound"]
    rows = []
    screens = order_of(screen for screen, _ in sweep)
    for screen, flakes in sorted(sweep, key=lambda k: (screens.index(k[0]), k[1])):
        row = [screen, flakes]
        for g in region_kinds:
            r = sweep[(screen, flakes)].get((g, "RunFrame"))
            p = sweep[(screen, flakes)].get((g, "RunFrame_previous"))
            b = sweep[(screen, flakes)].get((g, "bound"))
            again = sweep[(screen, flakes)].get((g, "RunFrame_previous_again"))
            if r:
                row += [r.time(), f"{r.real_ns / flakes / 1e3:.2f} us",
                        f"{r.real_ns / 1e6 / FRAME_INTERVAL_MS * 100:.1f}%"]
            else:
                row += ["-", "-", "-"]
            row += [f"{p.real_ns / flakes / 1e3:.2f} us" if p else "-", ratio_spread(r, p), ratio_spread(again, p),
                    ratio(r, b)]
        rows.append(row)
    table(headers, rows, {0})

    if band_kinds:
        print("\nBand height: RunFrame with bands of N rows over RunFrame (bands of the default height)\n")
        headers = ["screen", "flakes", "regions in front", "RunFrame"] + [f"{k.replace('RunFrame_band', '')} rows"
                                                                         for k in band_kinds]
        rows = []
        for (screen, flakes, regions, kind), r in cell.items():
            if kind != "RunFrame" or not any(cell.get((screen, flakes, regions, k)) for k in band_kinds):
                continue
            rows.append([screen, flakes, regions, r.time()] +
                        [ratio_spread(cell.get((screen, flakes, regions, k)), r) for k in band_kinds])
        table(headers, rows, {0, 2})


def report_replays(results):
    entries = split(results, "replay")
    if not entries:
        return
    cell = {}
    for (scene, frame, kind, *_), r in entries:
        cell[(scene, int(frame), kind)] = r
    print("\nThe previewer: from a changed value to its picture (the model edited, the scene replayed from")
    print("line 1 to the frame on display, its picture taken), against the same replay with every frame")
    print("drawn and against a plain headless run to that frame (ratios below 1: the replay is faster)\n")
    rows = []
    for scene, frame in order_of((s, f) for (s, f, _) in cell):
        change = cell.get((scene, frame, "change_to_picture"))
        drawing = cell.get((scene, frame, "change_to_picture_drawing_every_frame"))
        plain = cell.get((scene, frame, "headless_run"))
        rows.append([scene, frame, change.time() if change else "-", drawing.time() if drawing else "-",
                     ratio_spread(change, drawing), plain.time() if plain else "-", ratio_spread(change, plain)])
    table(["scene", "frame", "change_to_picture", "drawing every frame", "ratio", "headless_run", "ratio"], rows,
          {0})


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results, context = load(argv[1:])
    if not results:
        print("no benchmark results found", file=sys.stderr)
        return 1
    reps = max(r.repetitions for r in results.values())
    cpus = context.get("num_cpus", "?")
    mhz = context.get("mhz_per_cpu", "?")
    print(f"Machine: {cpus} CPUs at {mhz} MHz; median of {reps} repetition(s)\n")
    report_copies(results)
    report_compositing(results)
    report_frames(results)
    report_replays(results)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
