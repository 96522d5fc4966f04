#!/usr/bin/env python3
"""Writes the levels' sky sprites (assets/sprites/sSky*.sprite).

Each sky is a tile as tall as the room that the renderer repeats across it:
colour bands from the top down with a short ordered-dither seam between two
bands, and, for some skies, stars, a far skyline or the sea at the bottom.
Everything is drawn from fixed seeds, so running this again writes the same
files. Run it from the repository root: python3 tools/sky_sprites.py
"""
import math
import os
import random

HEIGHT = 320
OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "sprites")

# 4x4 ordered dither thresholds, 0..15
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


class Canvas:
    def __init__(self, width, colours):
        self.width = width
        self.keys = {}  # colour -> palette key
        self.order = []
        self.rows = [[None] * width for _ in range(HEIGHT)]
        for c in colours:
            self.key(c)

    def key(self, colour):
        if colour not in self.keys:
            alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
            self.keys[colour] = alphabet[len(self.order)]
            self.order.append(colour)
        return self.keys[colour]

    def set(self, x, y, colour):
        if 0 <= y < HEIGHT:
            self.rows[y][x % self.width] = self.key(colour)

    def get(self, x, y):
        return self.order["abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789".index(self.rows[y][x % self.width])]

    def write(self, name, comment):
        path = os.path.join(OUT, name + ".sprite")
        with open(path, "w") as f:
            f.write("# " + comment + "\n")
            f.write("# written by tools/sky_sprites.py; tiled across the room behind everything\n")
            f.write("origin 0 0\nspeed 0\npalette\n")
            for colour in self.order:
                f.write(f"{self.keys[colour]} {colour}\n")
            f.write("frame\n")
            for row in self.rows:
                f.write("".join(row) + "\n")


def bands(canvas, stops, seam=6, bottom=HEIGHT):
    """stops: [(y, colour)], top down. Between two stops the upper colour holds
    until `seam` rows before the lower stop, then dithers into it. Rows from
    the first stop down to `bottom` are painted."""
    for y in range(stops[0][0], bottom):
        for i in range(len(stops)):
            if i + 1 == len(stops) or y < stops[i + 1][0]:
                break
        colour = stops[i][1]
        if i + 1 < len(stops):
            start = stops[i + 1][0] - seam
            if y >= start:
                share = (y - start + 0.5) / seam  # 0..1 towards the next colour
                for x in range(canvas.width):
                    nxt = share * 16 > BAYER[y % 4][x % 4]
                    canvas.set(x, y, stops[i + 1][1] if nxt else colour)
                continue
        for x in range(canvas.width):
            canvas.set(x, y, colour)


def stars(canvas, seed, count, top, bottom, colours, bright=0):
    rnd = random.Random(seed)
    for _ in range(count):
        x, y = rnd.randrange(canvas.width), rnd.randrange(top, bottom)
        canvas.set(x, y, rnd.choice(colours))
    for _ in range(bright):
        x, y = rnd.randrange(canvas.width), rnd.randrange(top + 2, bottom - 2)
        core, glow = colours[0], colours[-1]
        canvas.set(x, y, core)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            canvas.set(x + dx, y + dy, glow)


def ridge(canvas, base, parts, colour, top_colour=None):
    """A far skyline: a smooth periodic ridge `base` rows above the bottom,
    shaped by sines whose periods divide the tile width."""
    w = canvas.width
    for x in range(w):
        h = base
        for amplitude, waves, phase in parts:
            h += amplitude * math.sin(2 * math.pi * waves * x / w + phase)
        top = HEIGHT - int(round(h))
        for y in range(top, HEIGHT):
            canvas.set(x, y, colour)
        if top_colour:
            canvas.set(x, top, top_colour)


def dawn():
    c = Canvas(8, [])
    bands(c, [(0, "#5d9fd8"), (46, "#72b0e0"), (96, "#8cc2e8"), (146, "#a9d3ee"), (190, "#c5e0ef"),
              (228, "#e3e6e6"), (258, "#f6dcc4"), (288, "#fccfaa")], seam=8)
    c.write("sSkyDawn", "Level1's morning sky: clear blue above, warming to apricot at the horizon")


def title():
    c = Canvas(8, [])
    bands(c, [(0, "#6cb6ea"), (70, "#7cc0ee"), (140, "#8ccaf1"), (210, "#9fd4f4"), (270, "#b4def6")], seam=8)
    c.write("sSkyTitle", "the title room's bright daytime sky")


def sea():
    w = 142
    c = Canvas(w, [])
    bands(c, [(0, "#3f93d8"), (60, "#5aa6e0"), (130, "#79bbe8"), (200, "#9fd0ef"), (244, "#c9e6f3")], seam=8)
    horizon = 266
    rnd = random.Random(2)
    bands(c, [(horizon, "#3aa0cf"), (282, "#2b8ac0"), (300, "#2174ab")], seam=4)
    for x in range(w):
        c.set(x, horizon, "#8fd3ee")  # the bright line where sea meets sky
    # wave crests: light strokes of varied length, sparse near the horizon and
    # growing longer and further apart towards the bottom
    y = horizon + 3
    gap = 3
    while y < HEIGHT - 1:
        x = rnd.randrange(w)
        covered = 0
        while covered < w - 8:
            length = rnd.randrange(2, 4 + gap)
            for i in range(length):
                c.set(x + i, y, "#74c2e8" if y < horizon + 20 else "#5fb0de")
            if length > 3:
                for i in range(1, length - 1):
                    c.set(x + i, y - 1, "#c6ecfa")
            step = length + rnd.randrange(6 + gap * 2, 14 + gap * 5)
            x += step
            covered += step
        y += gap + rnd.randrange(0, 2)
        gap = min(gap + 1, 9)
    # glints of sun on the water
    for _ in range(10):
        c.set(rnd.randrange(w), rnd.randrange(horizon + 2, HEIGHT), "#ffffff")
    c.write("sSkySea", "Level2's sea: a bright sky over the water the salmon leap from")


def storm():
    w = 142
    c = Canvas(w, [])
    bands(c, [(0, "#6b7a90"), (60, "#77869b"), (120, "#8492a6"), (180, "#909db0"), (240, "#9ca8b9"),
              (290, "#a6b1c1")], seam=8)
    # far rain: faint slanted streaks
    rnd = random.Random(3)
    for _ in range(60):
        x, y = rnd.randrange(w), rnd.randrange(0, HEIGHT - 8)
        for i in range(rnd.randrange(4, 8)):
            if y + i < HEIGHT:
                c.set(x - i // 3, y + i, "#a4b0c2" if c.get(x - i // 3, y + i) != "#a6b1c1" else "#b2bcca")
    ridge(c, 14, [(4, 1, 0.3), (3, 3, 1.2), (1.5, 7, 0.5)], "#6e7a8c", "#7c8899")
    c.write("sSkyStorm", "Level3's storm: heavy grey air with far rain and dark hills")


def space():
    w = 284
    c = Canvas(w, [])
    bands(c, [(0, "#090b22"), (70, "#0f1230"), (140, "#17163d"), (200, "#21194a"), (250, "#2e1d55"),
              (286, "#3e2260"), (306, "#55285f")], seam=8)
    stars(c, 4, 170, 0, HEIGHT - 24, ["#ffffff", "#c9d4ff", "#8f9ad8", "#5d64a8"], bright=0)
    stars(c, 5, 0, 0, HEIGHT - 40, ["#ffffff", "#7f86c8"], bright=9)
    c.write("sSkySpace", "Level4's space: a deep starfield glowing violet at the bottom")


def sunset():
    w = 284
    c = Canvas(w, [])
    bands(c, [(0, "#2f2456"), (44, "#45286a"), (88, "#652f78"), (128, "#8c3a7e"), (164, "#b8487c"),
              (198, "#dc5d72"), (228, "#f17f5f"), (254, "#f9a45a"), (278, "#ffc96e")], seam=7)
    stars(c, 6, 24, 0, 70, ["#f4d8ff", "#9c7ac0"])
    ridge(c, 26, [(7, 1, 0.0), (5, 2, 2.1), (3, 5, 0.7), (1.5, 11, 1.9)], "#3b2350", "#5a2f63")
    ridge(c, 12, [(4, 2, 1.0), (3, 3, 0.2), (2, 7, 2.5)], "#24163a")
    c.write("sSkySunset", "Level5's sunset: violet overhead, burning orange at the horizon, dark hills")


def haunted():
    w = 284
    c = Canvas(w, [])
    bands(c, [(0, "#0b0e20"), (70, "#11152c"), (140, "#171c38"), (200, "#1e2444"), (246, "#272c50"),
              (278, "#33375d")], seam=8)
    stars(c, 7, 70, 0, 200, ["#d8e0ff", "#8088b8", "#4c5484"])
    # a graveyard on a low hill: headstones, crosses and a bare tree, near black
    ground = "#07080f"
    ridge(c, 14, [(3, 1, 0.6), (2, 3, 1.7)], ground)
    rnd = random.Random(8)
    x = 6
    while x < w - 12:
        top = HEIGHT - 14 - 3
        kind = rnd.choice(["stone", "stone", "cross", "stone"])
        if kind == "stone":
            sw, sh = rnd.choice([(6, 9), (7, 11), (5, 8)])
            for yy in range(top - sh, top + 4):
                for xx in range(sw):
                    if yy == top - sh and xx in (0, sw - 1):
                        continue
                    c.set(x + xx, yy, ground)
            x += sw
        else:
            for yy in range(top - 12, top + 4):
                c.set(x + 2, yy, ground)
            for xx in range(5):
                c.set(x + xx, top - 9, ground)
            x += 5
        x += rnd.randrange(12, 30)
    # the bare tree
    tx, ty = 200, HEIGHT - 16
    for yy in range(ty - 44, ty + 2):
        for xx in range(3 if yy > ty - 20 else 2):
            c.set(tx + xx, yy, ground)
    for i, (dx, dy) in enumerate([(1, -1)] * 14 + [(-1, -1)] * 12):
        pass
    branches = [(0, -30, 1, -1, 14), (1, -36, -1, -1, 12), (0, -22, -1, -1, 10), (1, -40, 1, -1, 8)]
    for bx, by, sx, sy, n in branches:
        px, py = tx + bx, ty + by
        for i in range(n):
            px += sx
            if i % 2 == 0:
                py += sy
            c.set(px, py, ground)
            if i == n // 2:
                for j in range(1, 4):
                    c.set(px + j * sx, py - j, ground)
    # mist along the ground
    for x in range(w):
        for y in range(HEIGHT - 30, HEIGHT - 18):
            if (x * 7 + y * 3) % 11 == 0 and c.get(x, y) != ground:
                c.set(x, y, "#3d4268")
    c.write("sSkyHaunted", "Level6's haunted night: a starry dark over a misty graveyard")


def factory():
    w = 284
    c = Canvas(w, [])
    bands(c, [(0, "#3b3848"), (60, "#48434f"), (120, "#5a5157"), (176, "#6e5f5c"), (222, "#856f60"),
              (262, "#9c7f62"), (292, "#b08e63")], seam=8)
    # a far factory skyline: blocks, saw-tooth roofs and chimneys, lit windows
    wall, lit = "#2c2733", "#e8b85a"
    rnd = random.Random(9)
    x = 0
    while x < w:
        bw = rnd.randrange(18, 40)
        bh = rnd.randrange(18, 44)
        top = HEIGHT - bh
        roof = rnd.choice(["flat", "saw", "flat"])
        for xx in range(bw):
            t = top
            if roof == "saw":
                t = top - (xx % 8) // 2
            for yy in range(t, HEIGHT):
                c.set(x + xx, yy, wall)
        if rnd.random() < 0.6:
            cx = x + rnd.randrange(2, max(3, bw - 5))
            ch = rnd.randrange(14, 30)
            for yy in range(top - ch, top):
                for xx in range(4):
                    c.set(cx + xx, yy, wall)
            for xx in range(-1, 5):
                c.set(cx + xx, top - ch, wall)
            # a little smoke
            for i in range(6):
                c.set(cx + 1 + i, top - ch - 2 - i // 2, "#8a7f84")
                c.set(cx + 2 + i, top - ch - 3 - i // 2, "#9a8f92")
        for yy in range(top + 4, HEIGHT - 2, 6):
            for xx in range(2, bw - 2, 5):
                if rnd.random() < 0.35:
                    c.set(x + xx, yy, lit)
                    c.set(x + xx + 1, yy, lit)
        x += bw
    c.write("sSkyFactory", "Level7's factory: smoggy amber haze over a skyline of chimneys")


def finale():
    w = 284
    c = Canvas(w, [])
    bands(c, [(0, "#1b0d26"), (54, "#2a1031"), (108, "#3d1338"), (160, "#52183c"), (206, "#6c1f3e"),
              (244, "#8d2a3c"), (274, "#b53e36"), (298, "#d85f30")], seam=8)
    stars(c, 10, 50, 0, 140, ["#ffd8d0", "#a06070"])
    ridge(c, 20, [(6, 1, 2.0), (5, 3, 0.4), (3, 6, 1.1), (1.5, 13, 0.2)], "#2a0f1e", "#4a1626")
    c.write("sSkyFinale", "Level8's finale: a crimson dusk burning at the horizon")


if __name__ == "__main__":
    title()
    dawn()
    sea()
    storm()
    space()
    sunset()
    haunted()
    factory()
    finale()
