#!/usr/bin/env python3
"""Draws frame cost against entity count from the stress benchmark's JSON.

    python3 bench/plot_frame_cost.py build/bench/stress.json docs/frame_cost.svg

The input is Google Benchmark's --benchmark_out JSON of BM_StressFrame/N; the
output is an SVG written here without any plotting library: log-log axes, the
median frame time of each count, the line of cost in proportion to the count
through the smallest count, and the 3 ms target for 10,000 entities.
"""

import json
import math
import sys


def fail(message):
    print(f"plot_frame_cost.py: {message}", file=sys.stderr)
    sys.exit(2)


def points_from(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except OSError as e:
        fail(f"{path}: cannot read: {e.strerror}")
    except json.JSONDecodeError as e:
        fail(f"{path}:{e.lineno}: not JSON: {e.msg}")
    points = []
    for b in data.get("benchmarks", []) if isinstance(data, dict) else []:
        name = str(b.get("name", ""))
        if not name.startswith("BM_StressFrame/") or b.get("run_type", "iteration") != "iteration":
            continue
        try:
            count = int(name.split("/")[1])
            median = float(b.get("median_us", b.get("real_time")))
        except (IndexError, ValueError, TypeError):
            fail(f"{path}: benchmark {name!r} has no entity count or time")
        points.append((count, median))
    # Repetitions of one count: their median.
    by_count = {}
    for count, median in points:
        by_count.setdefault(count, []).append(median)
    points = [(count, sorted(v)[len(v) // 2]) for count, v in by_count.items()]
    if len(points) < 2:
        fail(f"{path}: fewer than two BM_StressFrame results to plot")
    return sorted(points)


def svg(points):
    width, height = 720, 460
    left, right, top, bottom = 90, 30, 50, 70
    xs = [p[0] for p in points]
    ys = [p[1] for p in points] + [3000.0]
    x0, x1 = math.log10(min(xs)) - 0.1, math.log10(max(xs)) + 0.1
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))

    def px(v):
        return left + (math.log10(v) - x0) / (x1 - x0) * (width - left - right)

    def py(v):
        return height - bottom - (math.log10(v) - y0) / (y1 - y0) * (height - top - bottom)

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="sans-serif" font-size="12">',
        f'<rect width="{width}" height="{height}" fill="white"/>',
        f'<text x="{width / 2}" y="24" text-anchor="middle" font-size="15">'
        "Sky Balloon: simulation frame time against moving spike balls and shards</text>",
    ]
    # Grid and axes.
    for e in range(int(y0), int(y1) + 1):
        v = 10.0**e
        label = f"{v / 1000:g} ms" if v >= 1000 else f"{v:g} µs"
        out.append(f'<line x1="{left}" y1="{py(v):.1f}" x2="{width - right}" y2="{py(v):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{left - 8}" y="{py(v) + 4:.1f}" text-anchor="end">{label}</text>')
    for c in xs:
        out.append(f'<line x1="{px(c):.1f}" y1="{top}" x2="{px(c):.1f}" y2="{height - bottom}" stroke="#eee"/>')
        out.append(f'<text x="{px(c):.1f}" y="{height - bottom + 18}" text-anchor="middle">{c:,}</text>')
    out.append(
        f'<text x="{(left + width - right) / 2}" y="{height - 24}" text-anchor="middle">'
        "entities in the room (log scale)</text>"
    )
    out.append(
        f'<text x="22" y="{(top + height - bottom) / 2}" text-anchor="middle" '
        f'transform="rotate(-90 22 {(top + height - bottom) / 2})">median frame time (log scale)</text>'
    )
    out.append(
        f'<rect x="{left}" y="{top}" width="{width - left - right}" height="{height - top - bottom}" '
        'fill="none" stroke="#333"/>'
    )
    # Cost in proportion to the count, through the smallest count.
    c0, t0 = points[0]
    out.append(
        f'<line x1="{px(c0):.1f}" y1="{py(t0):.1f}" x2="{px(xs[-1]):.1f}" y2="{py(t0 * xs[-1] / c0):.1f}" '
        'stroke="#999" stroke-dasharray="6 4"/>'
    )
    # The 3 ms target at 10,000.
    out.append(
        f'<line x1="{left}" y1="{py(3000):.1f}" x2="{width - right}" y2="{py(3000):.1f}" '
        'stroke="#d33" stroke-dasharray="3 3"/>'
    )
    out.append(f'<text x="{width - right - 6}" y="{py(3000) - 6:.1f}" text-anchor="end" fill="#d33">3 ms target</text>')
    # The measurements.
    path = " ".join(f"{'M' if i == 0 else 'L'}{px(c):.1f},{py(t):.1f}" for i, (c, t) in enumerate(points))
    out.append(f'<path d="{path}" fill="none" stroke="#1767c2" stroke-width="2"/>')
    for c, t in points:
        label = f"{t / 1000:.2f} ms" if t >= 1000 else f"{t:.0f} µs"
        out.append(f'<circle cx="{px(c):.1f}" cy="{py(t):.1f}" r="4" fill="#1767c2"/>')
        near_edge = px(c) > width - right - 70
        anchor, dx = ("end", -8) if near_edge else ("start", 8)
        out.append(
            f'<text x="{px(c) + dx:.1f}" y="{py(t) + 16:.1f}" text-anchor="{anchor}" fill="#1767c2">{label}</text>'
        )
    # Legend.
    lx, ly = left + 14, top + 18
    out.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 26}" y2="{ly}" stroke="#1767c2" stroke-width="2"/>')
    out.append(f'<text x="{lx + 32}" y="{ly + 4}">measured (median of all frames)</text>')
    out.append(f'<line x1="{lx}" y1="{ly + 18}" x2="{lx + 26}" y2="{ly + 18}" stroke="#999" stroke-dasharray="6 4"/>')
    out.append(f'<text x="{lx + 32}" y="{ly + 22}">in proportion to the count</text>')
    by = dict(points)
    if 1000 in by and 10000 in by:
        out.append(
            f'<text x="{lx}" y="{ly + 42}">10,000 / 1,000 = {by[10000] / by[1000]:.1f} '
            "(target: at most 12)</text>"
        )
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        fail("usage: plot_frame_cost.py STRESS_JSON OUTPUT_SVG")
    text = svg(points_from(argv[1]))
    try:
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    except OSError as e:
        fail(f"{argv[2]}: cannot write: {e.strerror}")
    print(f"wrote {argv[2]}")


if __name__ == "__main__":
    main(sys.argv)
