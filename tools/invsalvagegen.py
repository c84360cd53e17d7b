#!/usr/bin/env python3
"""Writes the salvage window's art.

Plain pictures, as uncompressed 32-bit ARGB DDS files named after their
archive file ids (INV_ART_SALVAGE_* of yv/ui/game/inventory/invsalvage.h):

    166171   256 x 64    the window's icons: three 64 x 64 cells from the
                         left, a hammer over an anvil (the salvage icon),
                         then the same in silver and in gold
    166172   256 x 256   the choices' pictures: eleven 64 x 64 cells in
                         rows of four; cell 3 is a heap of ingots (the
                         crafting materials), the others plain tiles of
                         their own hue with their index in dots

    invsalvagegen.py OUTDIR     writes every file
    invsalvagegen.py --list     prints "id width height" per picture
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ICONS = 166171
CHOICES = 166172
CELL = 64
MATERIALS_CELL = 3


def hammer_and_anvil(c, x0, metal):
    dark = argb(255, 40, 36, 32)
    wood = argb(255, 150, 100, 50)
    # The anvil: a horn to the left, a waist and a foot.
    c.fill(x0 + 10, 36, x0 + 54, 44, metal)
    c.fill(x0 + 4, 38, x0 + 10, 42, metal)
    c.fill(x0 + 24, 44, x0 + 40, 52, metal)
    c.fill(x0 + 16, 52, x0 + 48, 58, metal)
    c.frame(x0 + 10, 36, x0 + 54, 44, 1, dark, dark)
    # The hammer, handle down to the right.
    c.line(x0 + 30, 26, x0 + 50, 8, wood, 3)
    c.fill(x0 + 18, 18, x0 + 34, 30, metal)
    c.frame(x0 + 18, 18, x0 + 34, 30, 1, dark, dark)


def icons():
    c = Canvas(256, 64)
    for i, metal in enumerate((argb(255, 140, 130, 120), argb(255, 200, 205, 215),
                               argb(255, 235, 190, 70))):
        hammer_and_anvil(c, i * CELL, metal)
    return c


def ingots(c, x0, y0):
    gold, silver, copper = (argb(255, 235, 190, 70), argb(255, 200, 205, 215),
                            argb(255, 200, 120, 70))
    dark = argb(255, 50, 40, 30)
    for (x, y, colour) in ((10, 40, copper), (34, 40, silver), (22, 26, gold),
                           (14, 12, silver), (34, 12, copper)):
        c.fill(x0 + x, y0 + y, x0 + x + 20, y0 + y + 12, colour)
        c.frame(x0 + x, y0 + y, x0 + x + 20, y0 + y + 12, 1, dark, dark)


def choices():
    c = Canvas(256, 256)
    for i in range(11):
        x0, y0 = (i % 4) * CELL, (i // 4) * CELL
        if i == MATERIALS_CELL:
            ingots(c, x0, y0)
            continue
        hue = [(80 + 31 * i) % 256, (120 + 47 * i) % 256, (160 + 13 * i) % 256]
        c.fill(x0 + 2, y0 + 2, x0 + CELL - 2, y0 + CELL - 2, argb(255, *[v // 3 for v in hue]))
        for dot in range(i + 1):
            x = x0 + 8 + (dot % 6) * 6
            y = y0 + 8 + (dot // 6) * 6
            c.fill(x, y, x + 3, y + 3, argb(255, *hue))
    return c


def art():
    return {ICONS: icons(), CHOICES: choices()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
