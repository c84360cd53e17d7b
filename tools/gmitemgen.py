#!/usr/bin/env python3
"""Writes the art of the item cells.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("108152.dds"):

    108152  128 x 128  the cell backgrounds: four 52 x 64 cells, two by
                       two, each a dark panel of its own hue with its index
                       in digits at the top
    108154  128 x 128  the cell frames on the same grid: a border of the
                       cell's hue, clear inside, its index in digits at the
                       bottom
    143031  128 x 128  the key labels: twenty-five 24 x 24 cells, five by
                       five; 1 to 9, 0, then F1 to F12, each a dark tile
                       with its label
    107278  128 x 64   the digits: eighteen 20 x 20 cells, six by three;
                       cells 0 to 9 the digits in white with a dark edge,
                       cell 11 the first mark (a green tick), the others
                       empty
    337391   32 x 32   the second mark: a gold star-like diamond
    197730   64 x 64   the replacement icon: a violet tile with a white
                       exclamation mark

The loading cover (257172) is the skill image's, from gmctlgen.py.

    gmitemgen.py OUTDIR           writes every file
    gmitemgen.py --list           prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
from gmctlgen import key_glyphs, text  # noqa: E402

CELL_W, CELL_H = 52, 64
HUES = [(70, 90, 130), (130, 70, 70), (70, 130, 80), (110, 110, 110)]
WHITE = argb(255, 255, 255, 255)
DARK = argb(255, 10, 10, 14)


def backgrounds():
    c = Canvas(128, 128)
    for index, (r, g, b) in enumerate(HUES):
        x0, y0 = (index % 2) * CELL_W, (index // 2) * CELL_H
        c.gradient(x0, y0, x0 + CELL_W, y0 + CELL_H, argb(255, r, g, b),
                   argb(255, r // 3, g // 3, b // 3))
        text(c, x0 + 4, y0 + 4, str(index), WHITE, 2)
    return c


def frames():
    c = Canvas(128, 128)
    for index, (r, g, b) in enumerate(HUES):
        x0, y0 = (index % 2) * CELL_W, (index // 2) * CELL_H
        light = argb(255, min(255, r + 100), min(255, g + 100), min(255, b + 100))
        c.frame(x0, y0, x0 + CELL_W, y0 + CELL_H, 3, light, argb(255, r, g, b))
        text(c, x0 + CELL_W - 10, y0 + CELL_H - 14, str(index), light, 2)
    return c


def digits():
    c = Canvas(128, 64)
    for n in range(10):
        x0, y0 = (n % 6) * 20, (n // 6) * 20
        # The glyph with a dark edge, so that it reads over any icon.
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                text(c, x0 + 5 + dx, y0 + 3 + dy, str(n), DARK, 3)
        text(c, x0 + 5, y0 + 3, str(n), WHITE, 3)
    x0, y0 = (11 % 6) * 20, (11 // 6) * 20
    green = argb(255, 60, 220, 80)
    c.line(x0 + 3, y0 + 10, x0 + 8, y0 + 16, green, 3)
    c.line(x0 + 8, y0 + 16, x0 + 17, y0 + 4, green, 3)
    return c


def second_mark():
    c = Canvas(32, 32)
    gold = argb(255, 250, 200, 60)
    for y in range(32):
        for x in range(32):
            if abs(x - 15.5) + abs(y - 15.5) <= 14:
                c.put(x, y, gold)
    text(c, 13, 13, '2', DARK, 1)
    return c


def replacement_icon():
    c = Canvas(64, 64)
    c.fill(2, 2, 50, 62, argb(255, 120, 60, 170))
    c.fill(22, 14, 30, 40, WHITE)
    c.fill(22, 46, 30, 54, WHITE)
    return c


def art():
    return {108152: backgrounds(), 108154: frames(), 143031: key_glyphs(), 107278: digits(),
            337391: second_mark(), 197730: replacement_icon()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
