#!/usr/bin/env python3
"""Writes the art of the colour swatches and the weapon-set bar.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("175123.dds"):

    175123  128 x 32   the swatch frames: four 32 x 32 images side by side;
                       0 a grey ring at rest, 1 unused (dark), 2 a bright
                       gold ring when lit, 3 the base swatch every colour
                       is tinted from: a light grey disc, clear around it
    144758  128 x 64   the weapon-set slot's background in two halves: on
                       the left a dark slate panel with a light rim, on
                       the right a worn steel frame, clear inside, with
                       a "1" at its foot

The key labels of the weapon-set slots (143032) are gmctlgen.py's.

    gmdyegen.py OUTDIR           writes every file
    gmdyegen.py --list           prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
from gmctlgen import text  # noqa: E402


def ring(c, x0, inner, outer, color):
    for y in range(32):
        for x in range(32):
            d = ((x + 0.5 - 16) ** 2 + (y + 0.5 - 16) ** 2) ** 0.5
            if inner <= d <= outer:
                c.put(x0 + x, y, color)


def swatch_frames():
    c = Canvas(128, 32)
    ring(c, 0, 12, 15.5, argb(255, 120, 120, 126))
    c.fill(32, 0, 64, 32, argb(255, 30, 30, 34))
    ring(c, 64, 11, 15.5, argb(255, 250, 210, 80))
    ring(c, 96, 0, 11.5, argb(255, 210, 210, 210))
    return c


def weapon_slot():
    c = Canvas(128, 64)
    c.gradient(0, 0, 64, 64, argb(255, 60, 66, 80), argb(255, 24, 26, 34))
    c.frame(0, 0, 64, 64, 2, argb(255, 150, 160, 180), argb(255, 40, 44, 56))
    c.frame(64, 0, 128, 64, 4, argb(255, 200, 204, 210), argb(255, 110, 112, 120))
    text(c, 64 + 30, 54, '1', argb(255, 230, 230, 230), 1)
    return c


def art():
    return {175123: swatch_frames(), 144758: weapon_slot()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
