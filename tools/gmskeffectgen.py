#!/usr/bin/env python3
"""Writes the art of the effects strip's own icons.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("16810216.dds"):

    16810216  64 x 64   the morale boost: a green disc with an upward
                        chevron, in the top left 56 x 56
    16810217  64 x 64   the morale penalty: a red disc with a downward
                        chevron
    16971150  64 x 64   the counter: a blue square with a white ring
    17071523  128 x 64  the mission pictures: two 56 x 56 cells side by
                        side, open (a gold star) and settled (a grey one)

    gmskeffectgen.py OUTDIR         writes every file
    gmskeffectgen.py --list         prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ICON = 56
WHITE = argb(255, 255, 255, 255)


def disc(c, x0, y0, colour):
    for y in range(ICON):
        for x in range(ICON):
            dx, dy = x - 27.5, y - 27.5
            if dx * dx + dy * dy <= 26.0 * 26.0:
                c.put(x0 + x, y0 + y, colour)


def chevron(c, up):
    # Rows count from the top of the picture.
    for i in range(14):
        y = 35 - i if up else 20 + i
        for t in range(3):
            c.put(14 + i, y + t, WHITE)
            c.put(41 - i, y + t, WHITE)


def morale(up):
    c = Canvas(64, 64)
    disc(c, 0, 0, argb(255, 60, 170, 70) if up else argb(255, 190, 45, 40))
    chevron(c, up)
    return c


def counter():
    c = Canvas(64, 64)
    c.fill(2, 2, ICON - 2, ICON - 2, argb(255, 50, 90, 200))
    for y in range(ICON):
        for x in range(ICON):
            dx, dy = x - 27.5, y - 27.5
            if 14 * 14 <= dx * dx + dy * dy <= 18 * 18:
                c.put(x, y, WHITE)
    return c


def star(c, x0, colour):
    # A diamond star: two crossed rhombi.
    for y in range(ICON):
        for x in range(ICON):
            dx, dy = abs(x - 27.5), abs(y - 27.5)
            if dx + 2.5 * dy <= 26 or 2.5 * dx + dy <= 26:
                c.put(x0 + x, y, colour)


def mission():
    c = Canvas(128, 64)
    star(c, 0, argb(255, 240, 200, 60))
    star(c, ICON, argb(255, 150, 150, 150))
    return c


def art():
    return {0x010080E8: morale(True), 0x010080E9: morale(False), 0x0102F58E: counter(),
            0x01047DA3: mission()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
