#!/usr/bin/env python3
"""Draws the start gate's sign (assets/sprites/sStart.sprite): a wooden board
with two lines of lettering in the game's own font at twice its size.

    tools/sign_art.py > assets/sprites/sStart.sprite

The sign's mask reaches over the whole play area, so a tap anywhere on the
sky opens the gate; MASK below is in the sign's own pixels and assumes the
rooms place the gate at (284, 64) in a 568 x 320 room."""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
LINES = ["TAP TO START", "HOLD TO RISE"]
W, H = 176, 60
ORIGIN = (88, 30)
GATE_AT = (284, 64)
ROOM = (568, 320)


def glyphs():
    out, name, rows = {}, None, []
    text = (ROOT / "assets/fonts/fnt_coders_crux.font").read_text().splitlines()
    for line in text:
        if line.startswith("glyph "):
            if name is not None:
                out[name] = rows
            name, rows = line[6:], []
        elif name is not None and line and set(line) <= {"#", "."}:
            rows.append(line)
    out[name] = rows
    out[" "] = ["..."] * 9
    return out


def main():
    g = glyphs()
    px = [["m"] * W for _ in range(H)]
    # The board: a dark rim, a light top edge and a dark lower edge.
    for y in range(H):
        for x in range(W):
            edge = x in (0, W - 1) or y in (0, H - 1)
            corner = (x < 3 or x > W - 4) and (y < 3 or y > H - 4)
            if corner and (x in (0, W - 1) or y in (0, H - 1) or (x in (1, W - 2) and y in (1, H - 2))):
                px[y][x] = "." if (x in (0, W - 1) and y in (0, H - 1)) or (x + y) % 1 else "o"
            elif edge:
                px[y][x] = "o"
            elif y == 1:
                px[y][x] = "l"
            elif y >= H - 3:
                px[y][x] = "d"
            elif y == H // 2:
                px[y][x] = "g"  # the seam between the two planks
    for x, y in ((6, 6), (W - 8, 6), (6, H - 8), (W - 8, H - 8)):  # nails
        px[y][x] = px[y][x + 1] = "n"
    for n, text in enumerate(LINES):
        cols = []
        for ch in text:
            rows = g[ch]
            if cols:
                cols.append(None)
            for c in range(len(rows[0])):
                cols.append([rows[r][c] == "#" for r in range(7)])
        width = len(cols) * 2
        left = (W - width) // 2
        top = 8 + n * 24
        for i, col in enumerate(cols):
            if col is None:
                continue
            for r, ink in enumerate(col):
                if not ink:
                    continue
                for dy in (0, 1):
                    for dx in (0, 1):
                        x, y = left + i * 2 + dx, top + r * 2 + dy
                        # the shadow first, so the letter stands over it
                        if px[y + 2][x + 1] not in ("w",):
                            px[y + 2][x + 1] = "k"
                        px[y][x] = "w"
    mask_left = -(GATE_AT[0] - ORIGIN[0])
    mask_top = -(GATE_AT[1] - ORIGIN[1])
    print("# the start gate: a wooden sign that says how to play; a tap anywhere on the sky starts the run,")
    print("# so its mask covers the whole play area (drawn by tools/sign_art.py)")
    print(f"origin {ORIGIN[0]} {ORIGIN[1]}")
    print(f"mask {mask_left} {mask_top} {mask_left + ROOM[0]} {mask_top + ROOM[1]}")
    print("speed 0")
    print("palette")
    for key, colour in ((".", "transparent"), ("o", "#4a2a10"), ("m", "#c88a44"), ("l", "#e6b070"),
                        ("d", "#9a6428"), ("g", "#a8743a"), ("n", "#5a3a1a"), ("w", "#fff8e0"), ("k", "#5a3214")):
        print(f"{key} {colour}")
    print("frame")
    for row in px:
        print("".join(row))


main()
