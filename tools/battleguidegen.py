#!/usr/bin/env python3
"""Writes the art of the battle guide's entry icons.

    293025   128 x 128   four 64 x 64 icons, left to right, top to bottom:
                         0 a party battle (crossed swords), 1 a practice
                         battle (a shield), 2 a tournament (a cup), 3 a
                         tournament's registration (a ticket)

Each icon is a bevelled tile of its own colour with a light emblem. An
uncompressed 32-bit ARGB DDS file named after its archive file id, the
format of uiskingen.py.

    battleguidegen.py OUTDIR            writes the file
    battleguidegen.py --list            prints "id width height"
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

ICONS = 293025

TILES = (
    (argb(255, 90, 122, 154), argb(255, 40, 60, 84)),   # swords: steel blue
    (argb(255, 138, 106, 58), argb(255, 70, 50, 26)),   # shield: bronze
    (argb(255, 176, 144, 48), argb(255, 96, 74, 18)),   # cup: gold
    (argb(255, 154, 74, 74), argb(255, 80, 34, 34)),    # ticket: red
)
INK = argb(255, 240, 234, 214)
SHADE = argb(255, 30, 26, 20)


def tile(c, x0, y0, top, bottom):
    c.gradient(x0 + 2, y0 + 2, x0 + 62, y0 + 62, top, bottom)
    c.frame(x0 + 2, y0 + 2, x0 + 62, y0 + 62, 2, mix(top, INK, 0.5), mix(bottom, SHADE, 0.5))


def swords(c, x0, y0):
    for a, b in (((14, 14), (48, 48)), ((48, 14), (14, 48))):
        c.line(x0 + a[0], y0 + a[1], x0 + b[0], y0 + b[1], INK, 4)
    # The hilts' guards.
    c.line(x0 + 38, y0 + 46, x0 + 48, y0 + 36, INK, 3)
    c.line(x0 + 16, y0 + 36, x0 + 26, y0 + 46, INK, 3)


def shield(c, x0, y0):
    c.fill(x0 + 16, y0 + 12, x0 + 48, y0 + 34, INK)
    c.triangle(((x0 + 16, y0 + 34), (x0 + 48, y0 + 34), (x0 + 32, y0 + 54)), INK)
    c.fill(x0 + 16, y0 + 22, x0 + 48, y0 + 27, SHADE)


def cup(c, x0, y0):
    c.fill(x0 + 18, y0 + 12, x0 + 46, y0 + 22, INK)
    c.triangle(((x0 + 18, y0 + 22), (x0 + 46, y0 + 22), (x0 + 32, y0 + 38)), INK)
    c.fill(x0 + 30, y0 + 36, x0 + 34, y0 + 46, INK)
    c.fill(x0 + 22, y0 + 46, x0 + 42, y0 + 52, INK)
    # The handles.
    c.frame(x0 + 10, y0 + 14, x0 + 19, y0 + 26, 2, INK, INK)
    c.frame(x0 + 45, y0 + 14, x0 + 54, y0 + 26, 2, INK, INK)


def ticket(c, x0, y0):
    c.fill(x0 + 10, y0 + 20, x0 + 54, y0 + 44, INK)
    # Notches at the ends and a perforation.
    c.fill(x0 + 10, y0 + 28, x0 + 14, y0 + 36, mix(TILES[3][0], TILES[3][1], 0.5))
    c.fill(x0 + 50, y0 + 28, x0 + 54, y0 + 36, mix(TILES[3][0], TILES[3][1], 0.5))
    for y in range(22, 43, 4):
        c.fill(x0 + 40, y0 + y, x0 + 42, y0 + y + 2, SHADE)
    c.fill(x0 + 18, y0 + 26, x0 + 34, y0 + 28, SHADE)
    c.fill(x0 + 18, y0 + 31, x0 + 34, y0 + 33, SHADE)
    c.fill(x0 + 18, y0 + 36, x0 + 30, y0 + 38, SHADE)


def icons():
    c = Canvas(128, 128)
    for index, emblem in enumerate((swords, shield, cup, ticket)):
        x0, y0 = (index % 2) * 64, (index // 2) * 64
        tile(c, x0, y0, *TILES[index])
        emblem(c, x0, y0)
    return c


def art():
    return {ICONS: icons()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
