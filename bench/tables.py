#!/usr/bin/env python3
"""Prints the tables of docs/performance.md from one run of bench/run.sh all.

    python3 bench/tables.py [build/bench]

Reads the <group>.json files the run wrote (and page.txt) and prints each table
in Markdown, with the ratios the targets are stated in, so that the document's
figures are copied from one run rather than typed in.
"""
import json
import os
import re
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench"


def load(group):
    path = os.path.join(folder, group + ".json")
    if not os.path.exists(path):
        print(f"({path} is missing: that group did not run)\n")
        return []
    with open(path, encoding="utf-8") as f:
        return json.load(f)["benchmarks"]


def us(v):
    if v >= 1000:
        return f"{v / 1000:.2f} ms"
    if v >= 100:
        return f"{v:.0f} µs"
    if v >= 10:
        return f"{v:.1f} µs"
    return f"{v:.2f} µs"


def median_of_repetitions(rows, name, key):
    """The median of a counter over a benchmark's repetitions (not the aggregates)."""
    vals = sorted(r[key] for r in rows if r.get("run_name") == name and r.get("run_type") == "iteration" and key in r)
    return vals[len(vals) // 2] if vals else None


def level():
    rows = load("level")
    if not rows:
        return
    print("| level | median | 99th percentile | slowest steady frame | entities at the end | steady frames that allocate | pops |")
    print("|---|---|---|---|---|---|---|")
    names = [r["run_name"] for r in rows if r.get("run_type") == "iteration" and r.get("repetition_index", 0) == 0]
    for name in names:
        m = re.match(r"BM_LevelFrame/(Level\d)", name)
        if not m:
            continue
        v = {k: median_of_repetitions(rows, name, k)
             for k in ["median_us", "p99_us", "max_us", "entities", "allocating_frames", "pops"]}
        print(f"| {m.group(1)} | {us(v['median_us'])} | {us(v['p99_us'])} | {us(v['max_us'])} | "
              f"{v['entities']:.0f} | {v['allocating_frames']:.0f} | {v['pops']:.0f} |")
    print("\n(the median of the repetitions of each figure)\n")


def stress():
    rows = load("stress")
    if not rows:
        return
    names = sorted({r["run_name"] for r in rows if r.get("run_type") == "iteration"})
    by = {}
    for n in names:
        m = re.match(r"(BM_\w+)/(\d+)/", n)
        if m:
            by[(m.group(1), int(m.group(2)))] = n
    sizes = sorted({n for (_, n) in by})
    kinds = ["BM_StressFrame", "BM_PeerGrid", "BM_PeerBox2DTree", "BM_Floor"]
    med = {}
    print("| N | entities | engine | p99 | packed grid | p99 | Box2D tree | p99 | floor | engine allocations per frame |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for n in sizes:
        cells = []
        for k in kinds:
            name = by.get((k, n))
            m = median_of_repetitions(rows, name, "median_us") if name else None
            p = median_of_repetitions(rows, name, "p99_us") if name else None
            med[(k, n)] = m
            cells.append((m, p))
        engine = by.get(("BM_StressFrame", n))
        ent = median_of_repetitions(rows, engine, "entities") if engine else None
        allocs = median_of_repetitions(rows, engine, "allocations_per_frame") if engine else None
        row = [f"{n:,}", f"{ent:,.0f}" if ent else "-"]
        for i, (m, p) in enumerate(cells):
            row.append(us(m) if m else "-")
            if i < 3:
                row.append(us(p) if p else "-")
        row.append(f"{allocs:.3f}" if allocs is not None else "-")
        print("| " + " | ".join(row) + " |")
    print()

    def ratio(k, a, b):
        x, y = med.get((k, a)), med.get((k, b))
        return f"{y / x:.1f}" if x and y else "-"

    for k in kinds:
        print(f"- {k}: 1,000 to 10,000 {ratio(k, 1000, 10000)} times; 10,000 to 30,000 {ratio(k, 10000, 30000)} times")
    e, g, t, f = (med.get((k, 10000)) for k in kinds)
    if e and g and t and f:
        print(f"- at 10,000: the engine {e / g:.2f} times the grid peer, {e / t:.2f} times Box2D's tree, {e / f:.1f} times the floor")
    print()


def session():
    rows = load("session")
    for r in rows:
        if r["name"].startswith("BM_LongSessionCommand"):
            print(f"- the command, 100,000 frames: {r['command_100k_before_s']:.3f} s before and {r['command_100k_after_s']:.3f} s "
                  f"after; 1,000,000 frames: {r['command_1m_s']:.2f} s; ratio {r['ratio_1m_to_100k']:.2f}")
        elif r["name"].startswith("BM_LongSession/"):
            blocks = [k for k in r if k.startswith("us_per_frame_to_")]
            blocks.sort(key=lambda k: int(k.split("_")[-1][:-1]))
            print("| frames | " + " | ".join(k.split("_")[-1] for k in blocks) + " |")
            print("|---|" + "---|" * len(blocks))
            print("| µs a frame | " + " | ".join(f"{r[k]:.2f}" for k in blocks) + " |")
            print("| regular shards at the end of the block | " +
                  " | ".join(f"{r['shards_at_' + k.split('_')[-1]]:.0f}" for k in blocks) + " |")
            print(f"\n- frames alone: the whole session {r['all_1m_s']:.2f} s, {r['ratio_1m_to_100k']:.1f} times its first 100,000 frames")
    print()


def simple(group, keys):
    rows = load(group)
    for r in rows:
        if r.get("run_type") not in (None, "iteration"):
            continue
        parts = [f"{k} {r[k]:.4g}" for k in keys if k in r]
        if not any(k in r for k in keys if k.endswith("_us")):
            parts.insert(0, f"mean {r['real_time']:.4g} {r['time_unit']}")
        extra = [f"{k} {r[k]:.4g}" for k in ("draw_commands", "keys", "bytes") if k in r]
        label = f" ({r['label']})" if "label" in r else ""
        print(f"- {r['name']}{label}: " + ", ".join(parts + extra))
    print()


def page():
    path = os.path.join(folder, "page.txt")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            print(f.read())
    else:
        print("(no page.txt: the page's group did not run)\n")


for title, fn in [
    ("Simulation frame of each level", level),
    ("Scaling", stress),
    ("A long session", session),
    ("100 moving entities", lambda: simple("frame", ["median_us", "p99_us", "allocations_per_frame"])),
    ("Drawing", lambda: simple("draw", ["median_us", "p99_us", "max_us"])),
    ("Start-up", lambda: simple("startup", ["median_us", "max_us", "to_exit_median_us"])),
    ("Memory", lambda: simple("memory", ["peak_rss_MB"])),
    ("Saving", lambda: simple("save", ["median_us", "p99_us", "max_us"])),
    ("Server", lambda: simple("server", ["frames_per_second", "times_real_time", "median_us", "p99_us"])),
    ("The page's whole frame", page),
]:
    print(f"### {title}\n")
    fn()
