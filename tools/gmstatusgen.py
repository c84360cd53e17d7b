#!/usr/bin/env python3
"""Writes the art of the agent status bars and the target frame.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("143004.dds"):

    301080  128 x 32   the ready mark: four 32 x 32 images; image 1 (the one
                       shown) a green disc with a white tick, the others a
                       grey disc with their index in dots
    143004   32 x 32   the status dots: four 16 x 16 discs in reading order,
                       red, green, violet and amber, each with a dark rim
    164481   32 x 32   the combo dots: three 16 x 16 rings in reading order,
                       white, yellow and orange, with one to three dots inside
    301081   64 x 16   the target frame's clear button: four 16 x 16 crosses,
                       normal (grey), hover (white) and pushed (red), the
                       fourth blank

and the stat bar's art that gmmissiongen.py (which makes its fills and
frame) leaves out:

    205435   16 x 16   the team fill, which the team colours tint: white
                       in columns 0 to 4 (the filled part), a dim track in
                       columns 5 to 15
    205437   32 x 32   the large bar's frame: a dark rim four texels wide
    205439, 205440, 205441
             16 x 16   the hover, selected and both marks: pale blue, gold
                       and white rims two texels wide

    gmstatusgen.py OUTDIR         writes every file
    gmstatusgen.py --list         prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

RIM = argb(255, 30, 30, 30)
WHITE = argb(255, 255, 255, 255)


def disc(c, ox, oy, side, colour, rim=RIM):
    r = side / 2 - 1
    for y in range(side):
        for x in range(side):
            d = ((x + 0.5 - side / 2) ** 2 + (y + 0.5 - side / 2) ** 2) ** 0.5
            if d <= r - 1.5:
                c.put(ox + x, oy + y, colour)
            elif d <= r:
                c.put(ox + x, oy + y, rim)


def ring(c, ox, oy, side, colour):
    r = side / 2 - 1
    for y in range(side):
        for x in range(side):
            d = ((x + 0.5 - side / 2) ** 2 + (y + 0.5 - side / 2) ** 2) ** 0.5
            if r - 2 <= d <= r:
                c.put(ox + x, oy + y, colour)


def dots(c, ox, oy, count, colour):
    for i in range(count):
        c.fill(ox + i * 3, oy, ox + i * 3 + 2, oy + 2, colour)


def ready_marks():
    c = Canvas(128, 32)
    for i in range(4):
        if i == 1:
            disc(c, 32, 0, 32, argb(255, 40, 170, 60))
            c.line(41, 16, 46, 22, WHITE, 3)
            c.line(46, 22, 56, 9, WHITE, 3)
            continue
        disc(c, i * 32, 0, 32, argb(255, 110, 110, 110))
        dots(c, i * 32 + 11, 15, i + 1, WHITE)
    return c


def status_dots():
    c = Canvas(32, 32)
    colours = [argb(255, 220, 50, 40), argb(255, 60, 200, 70),
               argb(255, 160, 80, 220), argb(255, 240, 170, 30)]
    for i, colour in enumerate(colours):
        disc(c, (i % 2) * 16, (i // 2) * 16, 16, colour)
    return c


def combo_dots():
    c = Canvas(32, 32)
    colours = [argb(255, 255, 255, 255), argb(255, 255, 230, 60), argb(255, 255, 140, 30)]
    for i, colour in enumerate(colours):
        ox, oy = (i % 2) * 16, (i // 2) * 16
        ring(c, ox, oy, 16, colour)
        dots(c, ox + 8 - (3 * (i + 1)) // 2, oy + 7, i + 1, colour)
    return c


def clear_buttons():
    c = Canvas(64, 16)
    for i, colour in enumerate([argb(255, 170, 170, 170), WHITE, argb(255, 230, 60, 50)]):
        ox = i * 16
        c.line(ox + 3, 3, ox + 12, 12, colour, 2)
        c.line(ox + 12, 3, ox + 3, 12, colour, 2)
    return c


def team_fill():
    """Columns 0 to 4 the filled part, 5 to 15 the empty track: the bar
    stretches the first column up to its value and the last beyond it."""
    c = Canvas(16, 16)
    for y in range(16):
        v = int(255 - y * 5)
        c.fill(0, y, 5, y + 1, argb(255, v, v, v))
        c.fill(5, y, 16, y + 1, argb(200, 25, 25, 30))
    return c


def rim(side, width, colour):
    c = Canvas(side, side)
    c.frame(0, 0, side, side, width, colour, colour)
    return c


def stat_bar_art():
    return {205435: team_fill(),
            205437: rim(32, 4, argb(255, 24, 24, 28)),
            205439: rim(16, 2, argb(255, 150, 200, 255)),
            205440: rim(16, 2, argb(255, 240, 200, 60)),
            205441: rim(16, 2, argb(255, 255, 255, 255))}


def art():
    a = {301080: ready_marks(), 143004: status_dots(), 164481: combo_dots(),
         301081: clear_buttons()}
    a.update(stat_bar_art())
    return a


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
