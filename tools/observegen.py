#!/usr/bin/env python3
"""Writes the art of the observer windows.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("158156.dds"):

    158156  256 x 128  the game entries' icons: 31 images of 24 x 24, ten a
                       row in reading order; each a rounded tile whose hue
                       follows its index, with the index in dots
    158269  128 x 64   the observe panel's team button frames: six 32 x 32
                       images, normal, checked (gold), pushed, hover (pale),
                       the menu button and the menu button pushed

(the hover highlight, 152636, is the card menu's; gmctlcardgen.py makes it)

    observegen.py OUTDIR         writes every file
    observegen.py --list         prints "id width height" per archive file
"""

import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

WHITE = argb(255, 255, 255, 255)
DARK = argb(255, 24, 24, 28)


def entry_icons():
    c = Canvas(256, 128)
    for i in range(31):
        ox, oy = (i % 10) * 24, (i // 10) * 24
        r, g, b = colorsys.hsv_to_rgb((i * 0.37) % 1.0, 0.6, 0.85)
        c.fill(ox + 2, oy + 2, ox + 22, oy + 22, argb(255, int(r * 255), int(g * 255), int(b * 255)))
        c.frame(ox + 2, oy + 2, ox + 22, oy + 22, 1, DARK, DARK)
        for d in range(i % 5 + 1):
            c.fill(ox + 5 + d * 3, oy + 15, ox + 7 + d * 3, oy + 17, WHITE)
        for d in range(i // 5):
            c.fill(ox + 5 + d * 3, oy + 6, ox + 7 + d * 3, oy + 8, DARK)
    return c


def button_frames():
    c = Canvas(128, 64)
    rims = [argb(255, 90, 90, 96), argb(255, 240, 200, 60), argb(255, 60, 60, 64),
            argb(255, 200, 210, 230)]
    for i, colour in enumerate(rims):
        ox, oy = (i % 4) * 32, 0
        c.frame(ox, oy, ox + 32, oy + 32, 3, colour, colour)
    for i, colour in enumerate([argb(255, 150, 150, 150), argb(255, 90, 90, 90)]):
        ox, oy = i * 32, 32
        c.fill(ox + 6, oy + 6, ox + 26, oy + 26, colour)
        for row in (11, 15, 19):
            c.fill(ox + 10, oy + row, ox + 22, oy + row + 2, WHITE)
    return c


def art():
    return {158156: entry_icons(), 158269: button_frames()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
