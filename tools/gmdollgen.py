#!/usr/bin/env python3
"""Writes the art of the character doll and the agent dolls.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("266310.dds"):

    266310   64 x 64   the backdrop's base layer: soft dark clouds
    266311   64 x 64   the backdrop's scrolling layer: white streaks whose
                       alpha fades towards the edges of each streak; the
                       tint colours them
    266312   32 x 32   the rotate cursor: a white ring broken at the top
                       with an arrow head, on clear texels
    266313   32 x 32   the selection frame of an agent doll: a gold border
                       three texels wide, cut in thirds
    266314   32 x 32   the hover frame: a pale blue border two texels wide
    266315   32 x 32   the border frame: a dark grey bevel two texels wide

    gmdollgen.py OUTDIR         writes every file
    gmdollgen.py --list         prints "id width height" per archive file
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402


def clouds():
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            v = (math.sin(x * 2 * math.pi / 64 * 2) + math.sin(y * 2 * math.pi / 64 * 3)
                 + math.sin((x + y) * 2 * math.pi / 64)) / 3
            g = int(24 + 16 * v)
            c.put(x, y, argb(255, g, g, g))
    return c


def streaks():
    c = Canvas(64, 64)
    for y in range(64):
        band = abs(math.sin(y * 2 * math.pi / 64 * 4))
        for x in range(64):
            a = int(230 * band * (0.6 + 0.4 * math.sin(x * 2 * math.pi / 64)))
            c.put(x, y, argb(a, 255, 255, 255))
    return c


def rotate_cursor():
    c = Canvas(32, 32)
    white = argb(255, 255, 255, 255)
    for step in range(360):
        angle = math.radians(step)
        if abs(step - 90) < 25:
            continue  # the gap at the top
        for r in (10, 11):
            c.put(int(16 + r * math.cos(angle)), int(16 - r * math.sin(angle)), white)
    c.triangle([(20, 2), (20, 10), (26, 6)], white)
    return c


def border(colour, width):
    c = Canvas(32, 32)
    c.frame(0, 0, 32, 32, width, colour, colour)
    return c


def art():
    return {266310: clouds(), 266311: streaks(), 266312: rotate_cursor(),
            266313: border(argb(255, 240, 200, 60), 3),
            266314: border(argb(220, 170, 210, 255), 2),
            266315: border(argb(255, 60, 60, 64), 2)}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
