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

    gmctlgen.py OUTDIR            writes every file
    gmctlgen.py --list            prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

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


def art():
    return {265556: frames(), 265559: empty_slot(), 143772: adrenaline(),
            265557: border(64, 56, 3, argb(255, 255, 255, 255), argb(255, 200, 200, 200)),
            144753: border(64, 64, 4, argb(255, 255, 220, 90), argb(255, 200, 150, 40)),
            143776: hint(),
            265562: border(64, 56, 3, argb(255, 90, 240, 250), argb(255, 40, 160, 180))}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
