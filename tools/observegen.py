#!/usr/bin/env python3
"""Writes the art of the observer windows and the score boxes.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("158156.dds"):

    158156  256 x 128  the game entries' icons: 31 images of 24 x 24, ten a
                       row in reading order; each a rounded tile whose hue
                       follows its index, with the index in dots
    158269  128 x 64   the observe panel's team button frames: six 32 x 32
                       images, normal, checked (gold), pushed, hover (pale),
                       the menu button and the menu button pushed

    332780  512 x 128  the score boxes' icons: 18 images of 52 x 52, nine a
                       row in reading order; red pictures (the boxes turn
                       the hue to the team's), each kind its own shape.
                       Kinds 11, 12, 13 and 15 are never shown and stay
                       empty

(the hover highlight, 152636, is the card menu's; gmctlcardgen.py makes it)

    observegen.py OUTDIR         writes every file
    observegen.py --list         prints "id width height" per archive file
"""

import colorsys
import math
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


RED = argb(255, 210, 40, 36)
DEEP = argb(255, 110, 16, 14)
PALE = argb(255, 250, 214, 200)


def disc(c, cx, cy, r, colour):
    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                c.put(x, y, colour)


def score_icon(c, kind, ox, oy):
    """One 52 x 52 picture at (ox, oy): a dark ring, a red shape, pale marks."""
    def tri(points, colour):
        c.triangle([(ox + x, oy + y) for x, y in points], colour)

    def box(x0, y0, x1, y1, colour):
        c.fill(ox + x0, oy + y0, ox + x1, oy + y1, colour)

    disc(c, ox + 26, oy + 26, 25, DEEP)
    disc(c, ox + 26, oy + 26, 22, argb(255, 40, 12, 12))
    if kind == 0:  # flag on a pole
        box(15, 10, 18, 44, PALE)
        tri([(18, 10), (40, 17), (18, 25)], RED)
    elif kind == 1:  # shield
        box(14, 11, 38, 28, RED)
        tri([(14, 28), (38, 28), (26, 43)], RED)
        box(24, 14, 28, 38, PALE)
    elif kind == 2:  # crown
        box(13, 30, 39, 38, RED)
        for x in (13, 22, 31):
            tri([(x, 30), (x + 8, 30), (x + 4, 14)], RED)
        box(15, 32, 37, 34, PALE)
    elif kind == 3:  # star: five points around the centre
        outer = [(26 + 17 * math.sin(a * math.pi / 5), 28 - 17 * math.cos(a * math.pi / 5))
                 for a in range(0, 10, 2)]
        inner = [(26 + 7 * math.sin(a * math.pi / 5), 28 - 7 * math.cos(a * math.pi / 5))
                 for a in range(1, 10, 2)]
        for i in range(5):
            tri([outer[i], inner[i], inner[i - 1]], RED)
            tri([(26, 28), inner[i - 1], inner[i]], RED)
    elif kind == 4:  # sword
        tri([(24, 8), (28, 8), (26, 4)], PALE)
        box(24, 8, 28, 34, PALE)
        box(16, 34, 36, 38, RED)
        box(24, 38, 28, 46, RED)
    elif kind == 5:  # tower
        box(17, 18, 35, 44, RED)
        for x in (15, 23, 31):
            box(x, 11, x + 6, 18, RED)
        box(23, 32, 29, 44, DEEP)
    elif kind == 6:  # orb
        disc(c, ox + 26, oy + 26, 14, RED)
        disc(c, ox + 21, oy + 21, 4, PALE)
    elif kind == 7:  # gem
        tri([(12, 22), (40, 22), (26, 42)], RED)
        tri([(18, 12), (34, 12), (40, 22)], RED)
        tri([(18, 12), (12, 22), (40, 22)], RED)
        box(18, 20, 34, 22, PALE)
    elif kind == 8:  # heart
        disc(c, ox + 20, oy + 20, 7, RED)
        disc(c, ox + 32, oy + 20, 7, RED)
        tri([(13, 22), (39, 22), (26, 40)], RED)
    elif kind == 9:  # two bars: a tally
        box(14, 12, 22, 42, RED)
        box(30, 12, 38, 42, RED)
    elif kind == 10:  # chest
        box(12, 20, 40, 40, RED)
        box(12, 24, 40, 26, PALE)
        box(24, 26, 28, 32, PALE)
    elif kind == 14:  # arrow up
        tri([(26, 8), (42, 26), (10, 26)], RED)
        box(21, 26, 31, 44, RED)
    elif kind == 16:  # ring
        disc(c, ox + 26, oy + 26, 15, RED)
        disc(c, ox + 26, oy + 26, 8, argb(255, 40, 12, 12))
    else:  # 17: a cross
        box(22, 10, 30, 42, RED)
        box(12, 20, 40, 28, RED)


def score_icons():
    c = Canvas(512, 128)
    for kind in range(18):
        if kind in (11, 12, 13, 15):
            continue
        score_icon(c, kind, (kind % 9) * 52, (kind // 9) * 52)
    return c


def art():
    return {158156: entry_icons(), 158269: button_frames(), 332780: score_icons()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
