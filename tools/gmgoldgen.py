#!/usr/bin/env python3
"""Writes the art of the gold controls.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("122674.dds"):

    122674   64 x 32   the coins: two 32 x 32 cells side by side; cell 0
                       the platinum coin (a pale grey disc marked "0"),
                       cell 1 the gold coin (a yellow disc marked "1")
    134684   32 x 32   the coin cursor: a white arrow tip at (7, 14) over
                       a small yellow coin

    gmgoldgen.py OUTDIR           writes every file
    gmgoldgen.py --list           prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402
from gmctlgen import text  # noqa: E402

DARK = argb(255, 30, 24, 10)
COINS = [((225, 228, 235), (120, 124, 135)), ((250, 205, 60), (150, 100, 20))]


def coins():
    c = Canvas(64, 32)
    for index, (face, rim) in enumerate(COINS):
        x0 = index * 32
        for y in range(32):
            for x in range(32):
                d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
                if d <= 11.5:
                    c.put(x0 + x, y, argb(255, *face))
                elif d <= 14:
                    c.put(x0 + x, y, argb(255, *rim))
        text(c, x0 + 12, 10, str(index), DARK, 2)
    return c


def cursor():
    c = Canvas(32, 32)
    white = argb(255, 255, 255, 255)
    for y in range(32):
        for x in range(32):
            if ((x - 20) ** 2 + (y - 22) ** 2) ** 0.5 <= 7:
                c.put(x, y, argb(255, *COINS[1][0]))
    # The arrow's tip is the hot spot.
    for i in range(10):
        c.fill(7, 14 + i, 8 + i // 2, 15 + i, white)
    return c


def art():
    return {122674: coins(), 134684: cursor()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
