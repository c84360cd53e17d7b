#!/usr/bin/env python3
"""Writes the inventory window's art: the equipment doll's backgrounds and
the visibility toggles' pictures.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    166101   128 x 64   the toggles' icons: 8 cells of 24 x 24, row by row,
                        in pairs (closed, open) of an eye: always shown,
                        shown in towns, shown outside, hidden
    166102   64 x 32    the toggles' backgrounds: closed, open
    166103   32 x 32    the toggles' hover light
    166104   256 x 256  the own character's doll background
    166105   256 x 256  a hero's doll background

    invwingen.py OUTDIR           writes every file
    invwingen.py --list           prints "id width height" per picture
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

ICONS = 166101
BACKGROUNDS = 166102
HIGHLIGHT = 166103
PLAYER = 166104
HERO = 166105

# The window's texts for the local run, by text id.
TEXTS = {
    804: "Guild cape",
    805: "Your guild wears a cape from level 20.",
    810: "Cape: %str1%",
    811: "Headgear: %str1%",
    812: "Always shown",
    813: "Shown in towns",
    814: "Shown outside towns",
    815: "Shown outside towns",
    816: "Hidden",
    817: "Hidden",
    849: "Inventory",
    1160: "Equipment sets",
    50515: "PvP equipment",
    51772: "%str1% - %str2%",
    54245: "Equipment templates",
    89052: "Costume: %str1%",
    89053: "Costume headgear: %str1%",
    89054: "Always shown",
}

CELL = 24
# A mark beside the eye tells the options apart: none, a house, a sword, a
# slash.
MARKS = ("none", "house", "sword", "slash")


def eye(c, x0, y0, light, mark):
    white = argb(255, int(230 * light), int(225 * light), int(205 * light))
    iris = argb(255, int(60 * light), int(120 * light), int(190 * light))
    for y in range(CELL):
        for x in range(CELL):
            dx, dy = (x - 11.5) / 9.5, (y - 11.5) / 5.5
            if dx * dx + dy * dy <= 1:
                c.put(x0 + x, y0 + y, white)
            if (x - 11.5) ** 2 + (y - 11.5) ** 2 <= 9:
                c.put(x0 + x, y0 + y, iris)
    if mark == "house":
        roof = argb(255, int(200 * light), int(90 * light), int(60 * light))
        c.triangle(((x0 + 15, y0 + 21), (x0 + 23, y0 + 21), (x0 + 19, y0 + 15)), roof)
        c.fill(x0 + 16, y0 + 20, x0 + 22, y0 + 24, roof)
    elif mark == "sword":
        blade = argb(255, int(210 * light), int(215 * light), int(225 * light))
        c.line(x0 + 15, y0 + 23, x0 + 23, y0 + 15, blade, 2)
        hilt = argb(255, int(150 * light), int(100 * light), 40)
        c.fill(x0 + 15, y0 + 19, x0 + 19, y0 + 21, hilt)
    elif mark == "slash":
        c.line(x0 + 3, y0 + 20, x0 + 20, y0 + 3, argb(255, int(220 * light), 40, 30), 3)


def icons():
    c = Canvas(128, 64)
    for pair, mark in enumerate(MARKS):
        for state in range(2):
            cell = pair * 2 + state
            x0, y0 = (cell % 5) * CELL, (cell // 5) * CELL
            eye(c, x0, y0, 1.0 if state else 0.78, mark)
    return c


def backgrounds():
    c = Canvas(64, 32)
    for cell, (top, bottom) in enumerate(((argb(255, 70, 62, 50), argb(255, 30, 26, 22)),
                                          (argb(255, 110, 96, 70), argb(255, 50, 42, 32)))):
        x0 = cell * CELL
        c.gradient(x0, 0, x0 + CELL, CELL, top, bottom)
        c.frame(x0, 0, x0 + CELL, CELL, 1, argb(255, 150, 130, 90), argb(255, 20, 16, 12))
    return c


def highlight():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = ((x - 15.5) ** 2 + (y - 15.5) ** 2) ** 0.5
            if d <= 15:
                c.put(x, y, argb(int(90 * (1 - d / 15)), 255, 245, 200))
    return c


def doll_background(top, bottom, ring):
    """A vertical gradient with a soft floor ring where the model stands."""
    c = Canvas(256, 256)
    c.gradient(0, 0, 256, 256, top, bottom)
    for y in range(196, 236):
        for x in range(40, 216):
            d = ((x - 127.5) / 80) ** 2 + ((y - 215.5) / 14) ** 2
            if d <= 1:
                c.put(x, y, mix(c.get(x, y), ring, 0.5 * (1 - d)))
    return c


def art():
    return {
        ICONS: icons(),
        BACKGROUNDS: backgrounds(),
        HIGHLIGHT: highlight(),
        PLAYER: doll_background(argb(255, 52, 58, 74), argb(255, 18, 18, 24),
                                argb(255, 200, 180, 120)),
        HERO: doll_background(argb(255, 56, 70, 52), argb(255, 18, 22, 16),
                              argb(255, 150, 200, 140)),
    }


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
