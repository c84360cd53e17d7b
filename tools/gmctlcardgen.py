#!/usr/bin/env python3
"""Writes the art of the skill stats and of the skill progress glows.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("9131.dds"):

      9131  128 x 32   the stat icons: eleven 16 x 16 images in rows of
                       eight, each a disc of its own colour with its index
                       in dots below the centre
    155927   16 x 16   the glow of an interrupted or instant skill (red)
    155929   16 x 16   the first glow of a completed skill (gold)
    155931   16 x 16   the second, slower glow of a completed skill (white)

    gmctlcardgen.py OUTDIR         writes every file
    gmctlcardgen.py --list         prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ICON = 16
ICON_COLOURS = [
    argb(255, 90, 140, 255),   # 0 energy upkeep
    argb(255, 60, 110, 240),   # 1 energy
    argb(255, 240, 200, 60),   # 2 activation
    argb(255, 120, 200, 240),  # 3 recharge
    argb(255, 230, 60, 50),    # 4 adrenaline
    argb(255, 200, 120, 60),   # 5
    argb(255, 120, 120, 120),  # 6
    argb(255, 180, 30, 40),    # 7 health sacrifice
    argb(255, 80, 80, 80),     # 8 none
    argb(255, 150, 90, 200),   # 9
    argb(255, 240, 130, 200),  # 10 overcast
]
DOT = argb(255, 255, 255, 255)


def stat_icons():
    c = Canvas(128, 32)
    for index, colour in enumerate(ICON_COLOURS):
        x0, y0 = (index % 8) * ICON, (index // 8) * ICON
        for y in range(ICON):
            for x in range(ICON):
                dx, dy = x - 7.5, y - 7.5
                if dx * dx + dy * dy <= 7.0 * 7.0:
                    c.put(x0 + x, y0 + y, colour)
        # The index in dots of one texel along a row, so that a picture
        # shows which image a stat drew.
        for d in range(index + 1):
            c.put(x0 + 2 + d, y0 + 10, DOT)
    return c


def glow(r, g, b):
    """A soft square ring, strongest at the edge, clear in the middle."""
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            edge = min(x, y, 15 - x, 15 - y)
            alpha = max(0, 255 - edge * 70)
            c.put(x, y, argb(alpha, r, g, b))
    return c


def art():
    return {9131: stat_icons(), 155927: glow(255, 70, 40), 155929: glow(255, 210, 80),
            155931: glow(255, 255, 240)}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
