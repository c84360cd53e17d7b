#!/usr/bin/env python3
"""Writes the art of the small game windows: the start menu's icon sheet and
the cursor of a drag that nothing takes.

Uncompressed 32-bit ARGB DDS files named after their archive file ids, the
format of uiskingen.py:

    143781  256 x 256  the start menu's icons: 24 x 24 cells, ten to a row,
                       four cells per icon group (normal, lit, pressed,
                       pressed and lit), 18 groups; each picture fills the
                       cell's upper left 21 x 21 units: a bevelled tile in
                       the group's colour with the group's mark, lit ones
                       brighter with a gold rim, pressed ones darker and
                       one unit lower
     89820   32 x 32   a red ring with a bar: nothing takes the drop here
    144535  256 x 64   the vote window's pictures, three 64 x 64: a ballot
                       box in grey, blue and gold
    144524   32 x 32   the stylist's swatch frame: a dark bevelled tile
                       whose borders take a third of each side
    257163   32 x 32   the chosen swatch's frame: a gold rim round it

    gmsmallgen.py OUTDIR       writes every file
    gmsmallgen.py --list       prints "id width height" per file
"""

import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

ICON_SHEET = 143781
NO_DROP = 89820
VOTE = 144535
SWATCH = 144524
SWATCH_CHOSEN = 257163
CELL, PICTURE, PER_ROW, GROUPS = 24, 21, 10, 18
GOLD = argb(255, 230, 190, 90)
WHITE = argb(255, 245, 245, 240)


def group_color(group, value):
    r, g, b = colorsys.hsv_to_rgb(group / GROUPS, 0.65, value)
    return argb(255, int(r * 255), int(g * 255), int(b * 255))


def mark(c, x0, y0, group, color):
    """Tells the groups apart: group // 6 + 1 bars, in one of six places."""
    bars = group // 6 + 1
    place = group % 6
    col, row = place % 3, place // 3
    for i in range(bars):
        x = x0 + 4 + col * 5 + i * 2
        c.fill(x, y0 + 4 + row * 7, x + 1, y0 + 10 + row * 7, color)


def icon_sheet():
    c = Canvas(256, 256)
    for group in range(GROUPS):
        for state in range(4):
            lit, pressed = state in (1, 3), state >= 2
            index = group * 4 + state
            x0 = (index % PER_ROW) * CELL
            y0 = (index // PER_ROW) * CELL + (1 if pressed else 0)
            value = 0.55 if pressed else 0.8
            if lit:
                value = min(value + 0.2, 1.0)
            top = group_color(group, value)
            bottom = mix(top, argb(255, 0, 0, 0), 0.45)
            c.gradient(x0, y0, x0 + PICTURE, y0 + PICTURE - 1, top, bottom)
            edge = GOLD if lit else mix(top, WHITE, 0.5)
            c.frame(x0, y0, x0 + PICTURE, y0 + PICTURE - 1, 1, edge, bottom)
            mark(c, x0, y0, group, WHITE)
    return c


def no_drop():
    c = Canvas(32, 32)
    red = argb(255, 220, 40, 30)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if 10 <= d <= 14:
                c.put(x, y, red)
    c.line(7, 7, 24, 24, red, thick=3)
    return c


def vote_pictures():
    c = Canvas(256, 64)
    for i, color in enumerate((argb(255, 140, 140, 140), argb(255, 70, 110, 200),
                               argb(255, 220, 180, 70))):
        x0 = 64 * i
        c.gradient(x0 + 10, 26, x0 + 54, 58, color, mix(color, argb(255, 0, 0, 0), 0.5))
        c.frame(x0 + 10, 26, x0 + 54, 58, 2, mix(color, WHITE, 0.5), argb(255, 20, 20, 20))
        c.fill(x0 + 22, 24, x0 + 42, 28, argb(255, 20, 20, 20))
        c.fill(x0 + 24, 6, x0 + 40, 26, WHITE)
        c.line(x0 + 27, 14, x0 + 31, 20, color, thick=2)
        c.line(x0 + 31, 20, x0 + 38, 9, color, thick=2)
    return c


def swatch(chosen):
    """A 3 x 3 grid whose middle third stretches over the swatch."""
    c = Canvas(32, 32)
    if chosen:
        c.frame(0, 0, 32, 32, 4, GOLD, mix(GOLD, argb(255, 0, 0, 0), 0.4))
        c.fill(4, 4, 28, 28, argb(0, 0, 0, 0))
    else:
        c.gradient(0, 0, 32, 32, argb(255, 60, 62, 74), argb(255, 24, 24, 32))
        c.frame(0, 0, 32, 32, 2, argb(255, 110, 112, 124), argb(255, 12, 12, 16))
    return c


def art():
    return {ICON_SHEET: icon_sheet(), NO_DROP: no_drop(), VOTE: vote_pictures(),
            SWATCH: swatch(False), SWATCH_CHOSEN: swatch(True)}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
