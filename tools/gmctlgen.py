#!/usr/bin/env python3
"""Writes the art of the game controls' skill images.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("265556.dds"); the active and disabled marks use the
skin's check-mark sheet (157942, uiskingen.py):

    265556  256 x 256  the skill frames: twelve 56 x 56 cells, each a bevel
                       of its own colour with its index in dots along the
                       top edge (cells at (0, 0) .. (168, 168), see CELLS)
    265559   64 x 64   the empty slot's icon: a dark well with a grey cross
    143772  256 x 256  the adrenaline charge: sixteen 64 x 64 frames of a
                       translucent red glow, its index in dots at the top
    265557, 144753, 143776, 265562
                       the selected (white border), highlight (gold
                       border), hint (blue corner) and drop-target (cyan
                       border) marks, 56 x 56 in 64 x 64 or 64 x 64
    143774  256 x 256  the animated highlight: sixteen 64 x 64 frames of a
                       gold border with a bright spot running round it
    143032  128 x 128  the hot-key glyphs: twenty-two 24 x 24 labels in
                       reading order, "1" to "9", "0", "F1" to "F12"
    257172   64 x 64   the pending download: a 56 x 56 dim cover with an
                       arrow pointing down
    164476, 164477
            128 x 64   the provided (round) and required (square) combo
                       badges: six 32 x 32 images, the index in dots
    158160  128 x 128  the weapon badges: nine 21 x 64 bars in reading
                       order, each its own colour with the index in dots
    158162   64 x 64   the failed-requirements cover: a red 56 x 56 frame
     85012  128 x 128  the capture flash: a white star in the upper left
                       (0 .. 51, 3 .. 55) and a ring in the lower right
                       (50 .. 128, 48 .. 128)

    gmctlgen.py OUTDIR            writes every file
    gmctlgen.py --list            prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

CELL = 56
# Texel origin of each frame cell, by index.
CELLS = [(0, 56), (56, 56), (112, 56), (168, 56), (0, 112), (56, 112),
         (112, 0), (168, 0), (0, 0), (56, 0), (112, 112), (168, 112)]
# Light and dark bevel colours: the type's colour, the elite one brighter.
CELL_COLOURS = [
    (argb(255, 230, 190, 80), argb(255, 120, 90, 30)),   # 0, 1 type 8
    (argb(255, 255, 230, 120), argb(255, 160, 120, 40)),
    (argb(255, 150, 220, 70), argb(255, 60, 110, 30)),   # 2, 3 type 6
    (argb(255, 200, 255, 110), argb(255, 90, 150, 40)),
    (argb(255, 230, 70, 180), argb(255, 110, 30, 90)),   # 4, 5 type 4
    (argb(255, 255, 130, 220), argb(255, 160, 50, 130)),
    (argb(255, 80, 160, 80), argb(255, 30, 80, 30)),     # 6, 7 other types
    (argb(255, 130, 210, 130), argb(255, 50, 120, 50)),
    (argb(255, 170, 170, 170), argb(255, 70, 70, 70)),   # 8, 9 plain
    (argb(255, 250, 150, 30), argb(255, 140, 60, 10)),
    (argb(255, 200, 160, 80), argb(255, 100, 70, 30)),   # 10, 11 profession 10
    (argb(255, 240, 200, 110), argb(255, 150, 110, 40)),
]
DOT = argb(255, 255, 255, 255)


def frames():
    c = Canvas(256, 256)
    for index, (x, y) in enumerate(CELLS):
        light, dark = CELL_COLOURS[index]
        c.frame(x, y, x + CELL, y + CELL, 4, light, dark)
        # The index in dots of 2 x 2 along the top edge, inside the bevel.
        for d in range(index + 1):
            px = x + 6 + (d % 11) * 4
            py = y + 6 + (d // 11) * 4
            c.fill(px, py, px + 2, py + 2, DOT)
    return c


def empty_slot():
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(255, 40, 42, 48), argb(255, 20, 20, 24))
    grey = argb(255, 110, 110, 116)
    c.line(16, 16, 47, 47, grey, thick=3)
    c.line(16, 47, 47, 16, grey, thick=3)
    return c


def adrenaline():
    c = Canvas(256, 256)
    for index in range(16):
        x, y = (index % 4) * 64, (index // 4) * 64
        # The first texel row stays clear: an empty charge shows it.
        c.gradient(x, y + 1, x + 64, y + 64, argb(90, 255, 60, 40), argb(150, 200, 20, 10))
        for d in range(index + 1):
            px = x + 4 + d * 3
            c.fill(px, y + 4, px + 2, y + 6, DOT)
    return c


def border(size, side, width, light, dark):
    c = Canvas(size, size)
    c.frame(0, 0, side, side, width, light, dark)
    return c


def hint():
    c = Canvas(64, 64)
    c.triangle([(40, 2), (62, 2), (62, 24)], argb(255, 70, 140, 250))
    return c


def animated_highlight():
    c = Canvas(256, 256)
    gold = argb(200, 255, 210, 80)
    spot = argb(255, 255, 255, 220)
    for index in range(16):
        x, y = (index % 4) * 64, (index // 4) * 64
        c.frame(x, y, x + 64, y + 64, 3, gold, gold)
        # The spot runs clockwise along the border, a quarter side a frame.
        along = index * 16
        side, at = along // 64, along % 64
        sx, sy = [(x + at, y), (x + 60, y + at), (x + 63 - at - 3, y + 60),
                  (x, y + 63 - at - 3)][side]
        c.fill(sx, sy, sx + 4, sy + 4, spot)
    return c


# Glyphs of a 3 x 5 font, row by row from the top, "#" set.
FONT = {
    '0': ['###', '#.#', '#.#', '#.#', '###'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
    '2': ['###', '..#', '###', '#..', '###'], '3': ['###', '..#', '.##', '..#', '###'],
    '4': ['#.#', '#.#', '###', '..#', '..#'], '5': ['###', '#..', '###', '..#', '###'],
    '6': ['###', '#..', '###', '#.#', '###'], '7': ['###', '..#', '.#.', '.#.', '.#.'],
    '8': ['###', '#.#', '###', '#.#', '###'], '9': ['###', '#.#', '###', '..#', '###'],
    'F': ['###', '#..', '##.', '#..', '#..'],
}
KEY_LABELS = [str(n) for n in range(1, 10)] + ['0'] + ['F%d' % n for n in range(1, 13)]


def text(c, x, y, label, color, scale):
    for i, ch in enumerate(label):
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '#':
                    px = x + (i * 4 + col) * scale
                    c.fill(px, y + row * scale, px + scale, y + (row + 1) * scale, color)


def key_glyphs():
    c = Canvas(128, 128)
    for index, label in enumerate(KEY_LABELS):
        x, y = (index % 5) * 24, (index // 5) * 24
        c.fill(x + 1, y + 1, x + 23, y + 23, argb(200, 20, 20, 24))
        c.frame(x + 1, y + 1, x + 23, y + 23, 1, argb(255, 200, 200, 200), argb(255, 90, 90, 90))
        scale = 2 if len(label) < 3 else 1
        width = (len(label) * 4 - 1) * scale
        text(c, x + (24 - width) // 2, y + (24 - 5 * scale) // 2, label,
             argb(255, 255, 255, 255), scale)
    return c


def pending():
    c = Canvas(64, 64)
    c.fill(0, 0, 56, 56, argb(170, 10, 10, 30))
    blue = argb(255, 120, 180, 255)
    c.fill(24, 12, 32, 30, blue)
    c.triangle([(14, 30), (42, 30), (28, 44)], blue)
    return c


def dots(c, x, y, count, color):
    for d in range(count):
        c.fill(x + d * 4, y, x + d * 4 + 2, y + 2, color)


COMBO_COLOURS = [argb(255, 230, 80, 60), argb(255, 240, 180, 40), argb(255, 90, 200, 90),
                 argb(255, 70, 140, 240), argb(255, 190, 90, 230), argb(255, 230, 230, 230)]


def combo_badges(round_):
    c = Canvas(128, 64)
    for index in range(6):
        x, y = (index % 4) * 32, (index // 4) * 32
        colour = COMBO_COLOURS[index]
        if round_:
            for py in range(32):
                for px in range(32):
                    if (px - 15.5) ** 2 + (py - 15.5) ** 2 <= 14 ** 2:
                        c.put(x + px, y + py, colour)
        else:
            c.fill(x + 3, y + 3, x + 29, y + 29, colour)
            c.frame(x + 3, y + 3, x + 29, y + 29, 2, argb(255, 255, 255, 255),
                    argb(255, 40, 40, 40))
        dots(c, x + 8, y + 14, index + 1, argb(255, 0, 0, 0))
    return c


def weapon_badges():
    c = Canvas(128, 128)
    for index in range(9):
        x, y = (index % 6) * 21, (index // 6) * 64
        colour = mix(argb(255, 200, 60, 40), argb(255, 60, 90, 220), index / 8)
        c.fill(x + 3, y + 2, x + 18, y + 62, colour)
        c.frame(x + 3, y + 2, x + 18, y + 62, 1, argb(255, 255, 255, 255), argb(255, 30, 30, 30))
        for d in range(index + 1):
            c.fill(x + 9, y + 6 + d * 5, x + 12, y + 9 + d * 5, argb(255, 255, 255, 255))
    return c


def failed_cover():
    c = Canvas(64, 64)
    red = argb(220, 230, 30, 30)
    c.frame(0, 0, 56, 56, 4, red, red)
    c.line(4, 4, 51, 51, red, thick=2)
    return c


def capture():
    c = Canvas(128, 128)
    white = argb(255, 255, 255, 255)
    # The star: a cross of rays with a bright centre.
    cx, cy = 25, 29
    for r in range(1, 24):
        a = 255 - r * 10
        col = argb(a, 255, 255, 230)
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            c.fill(cx + dx * r - 1, cy + dy * r - 1, cx + dx * r + 1, cy + dy * r + 1, col)
        if r < 17:
            for dx, dy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
                c.put(cx + dx * r * 7 // 10, cy + dy * r * 7 // 10, col)
    c.fill(cx - 3, cy - 3, cx + 3, cy + 3, white)
    # The ring.
    rx, ry = 89, 88
    for py in range(48, 128):
        for px in range(50, 128):
            d = ((px + 0.5 - rx) ** 2 + (py + 0.5 - ry) ** 2) ** 0.5
            if 30 <= d <= 36:
                c.put(px, py, argb(int(255 - abs(d - 33) * 50), 200, 230, 255))
    return c


def art():
    return {265556: frames(), 265559: empty_slot(), 143772: adrenaline(),
            143774: animated_highlight(), 143032: key_glyphs(), 257172: pending(),
            164476: combo_badges(True), 164477: combo_badges(False), 158160: weapon_badges(),
            158162: failed_cover(), 85012: capture(),
            265557: border(64, 56, 3, argb(255, 255, 255, 255), argb(255, 200, 200, 200)),
            144753: border(64, 64, 4, argb(255, 255, 220, 90), argb(255, 200, 150, 40)),
            143776: hint(),
            265562: border(64, 56, 3, argb(255, 90, 240, 250), argb(255, 40, 160, 180))}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
