#!/usr/bin/env python3
"""Writes the art of the character-creation window and the kind chooser.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("176820.dds"):

    176820   64 x 64   the state tabs: four 32 x 32 images in reading order;
                       image 0 a gold band with bright end caps (the
                       current state's tab is cut from the whole picture's
                       edges and middle), image 1 a green tick (a step
                       taken), image 2 a grey disc (a step), image 3 blank
    176821   64 x 128  the camera help: a mouse, its buttons and wheel,
                       with arrows round it
    176822  128 x 128  the world character's card: a blue landscape with
                       a sun and a road
    176823  128 x 128  the PvP character's card: two red crossed blades on
                       dark stone

    charcreategen.py OUTDIR       writes every file
    charcreategen.py --list       prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

ART_TAB = 176820
ART_CAMERA_HELP = 176821
ART_CARD_WORLD = 176822
ART_CARD_PVP = 176823

GOLD = argb(255, 214, 170, 70)
GOLD_DARK = argb(255, 120, 84, 24)
WHITE = argb(255, 250, 250, 250)
GREY = argb(255, 120, 120, 128)
GREEN = argb(255, 70, 200, 90)


def disc(c, ox, oy, side, colour):
    r = side / 2 - 2
    for y in range(side):
        for x in range(side):
            if ((x + 0.5 - side / 2) ** 2 + (y + 0.5 - side / 2) ** 2) ** 0.5 <= r:
                c.put(ox + x, oy + y, colour)


def tabs():
    c = Canvas(64, 64)
    # The band: gold over the whole picture, with darker end caps that the
    # tab's 16-texel end pieces show.
    c.gradient(0, 0, 64, 64, GOLD, GOLD_DARK)
    c.fill(0, 0, 4, 64, GOLD_DARK)
    c.fill(60, 0, 64, 64, GOLD_DARK)
    # Image 1 (32, 0): a green tick; image 2 (0, 32): a grey disc.
    c.fill(32, 0, 64, 32, 0)
    for i in range(10):
        c.fill(38 + i, 14 + i // 2, 40 + i, 17 + i // 2, GREEN)
        c.fill(46 + i, 18 - i, 48 + i, 21 - i, GREEN)
    c.fill(0, 32, 32, 64, 0)
    disc(c, 0, 32, 32, GREY)
    c.fill(32, 32, 64, 64, 0)
    return c


def camera_help():
    c = Canvas(64, 128, argb(160, 20, 20, 28))
    # The mouse body, the two buttons and the wheel.
    c.fill(16, 40, 48, 100, argb(255, 200, 200, 210))
    c.fill(16, 40, 31, 60, argb(255, 240, 240, 250))
    c.fill(33, 40, 48, 60, argb(255, 240, 240, 250))
    c.fill(30, 44, 34, 56, argb(255, 90, 90, 100))
    # Arrows left and right of it: the camera turns.
    for i in range(6):
        c.fill(4 + i, 70 - i, 6 + i, 71 + i, WHITE)
        c.fill(58 - i, 70 - i, 60 - i, 71 + i, WHITE)
    return c


def card_world():
    c = Canvas(128, 128)
    c.gradient(0, 0, 128, 80, argb(255, 90, 150, 230), argb(255, 170, 210, 250))
    c.gradient(0, 80, 128, 128, argb(255, 60, 140, 60), argb(255, 30, 90, 30))
    disc(c, 80, 16, 32, argb(255, 255, 230, 120))
    for y in range(80, 128):
        half = (y - 78) // 2
        c.fill(64 - half, y, 64 + half, y + 1, argb(255, 190, 160, 110))
    return c


def card_pvp():
    c = Canvas(128, 128)
    c.gradient(0, 0, 128, 128, argb(255, 60, 56, 64), argb(255, 24, 22, 28))
    for i in range(96):
        c.fill(16 + i, 16 + i, 22 + i, 20 + i, argb(255, 220, 50, 40))
        c.fill(106 - i, 16 + i, 112 - i, 20 + i, argb(255, 220, 50, 40))
    return c


def art():
    return {ART_TAB: tabs(), ART_CAMERA_HELP: camera_help(), ART_CARD_WORLD: card_world(),
            ART_CARD_PVP: card_pvp()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
