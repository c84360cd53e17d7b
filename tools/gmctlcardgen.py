#!/usr/bin/env python3
"""Writes the art of the skill stats, of the skill progress glows and of
the skill list's menu buttons.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("9131.dds"):

      9131  128 x 32   the stat icons: eleven 16 x 16 images in rows of
                       eight, each a disc of its own colour with its index
                       in dots below the centre
    155927   16 x 16   the glow of an interrupted or instant skill (red)
    155929   16 x 16   the first glow of a completed skill (gold)
    155931   16 x 16   the second, slower glow of a completed skill (white)
    293022   64 x 64   the menu buttons' backgrounds: three 24 x 24 images
                       in rows of two, disabled (grey), closed (slate blue)
                       and open (a lighter, sunken blue), bevelled
    277156  256 x 128  the menu icons: thirty-six 24 x 24 images in rows
                       of ten, each a tile of its pair's colour (the first
                       of a pair plain, the second lit),
                       with its index in dots (white, or dark on a light
                       tile), rows of ten, from the top left; the disabled
                       icons 6 and 11 are grey
    152636   32 x 32   the menu button's highlight: a translucent gold
                       border two texels wide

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


MENU = 24
MENU_DISABLED = (6, 11)
MENU_DARK_DOT = argb(255, 20, 20, 30)
# The first image of each icon pair (the plain look; the lit one follows).
MENU_PAIRS = [0, 2, 4, 7, 9, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34]


def menu_backgrounds():
    c = Canvas(64, 64)
    looks = [  # top, bottom, light edge, dark edge
        (argb(255, 90, 90, 90), argb(255, 60, 60, 60), argb(255, 120, 120, 120),
         argb(255, 40, 40, 40)),
        (argb(255, 70, 90, 130), argb(255, 40, 52, 80), argb(255, 130, 150, 190),
         argb(255, 20, 26, 40)),
        (argb(255, 60, 100, 170), argb(255, 90, 140, 210), argb(255, 20, 30, 60),
         argb(255, 150, 190, 240)),
    ]
    for index, (top, bottom, light, dark) in enumerate(looks):
        x0, y0 = (index % 2) * MENU, (index // 2) * MENU
        c.gradient(x0, y0, x0 + MENU, y0 + MENU, top, bottom)
        c.frame(x0, y0, x0 + MENU, y0 + MENU, 2, light, dark)
    return c


def menu_icon_colour(index):
    """The pair's hue, from its place among the pairs; the lit image of a
    pair brighter."""
    if index in MENU_DISABLED:
        return argb(255, 110, 110, 110)
    first = max(p for p in MENU_PAIRS if p <= index)
    k = MENU_PAIRS.index(first) + 1
    r = 80 + (k * 53) % 150
    g = 80 + (k * 97) % 150
    b = 80 + (k * 31) % 150
    if index != first:
        r, g, b = min(255, r + 70), min(255, g + 70), min(255, b + 70)
    return argb(255, r, g, b)


def menu_icons():
    c = Canvas(256, 128)
    for index in range(36):
        x0, y0 = (index % 10) * MENU, (index // 10) * MENU
        colour = menu_icon_colour(index)
        # A tile with clipped corners, clear round it.
        for y in range(2, MENU - 2):
            for x in range(2, MENU - 2):
                if min(x - 2, MENU - 3 - x) + min(y - 2, MENU - 3 - y) >= 2:
                    c.put(x0 + x, y0 + y, colour)
        lit = sum((colour >> s) & 0xFF for s in (0, 8, 16)) > 3 * 150
        for d in range(index + 1):
            c.put(x0 + 3 + (d % 10) * 2, y0 + 4 + (d // 10) * 2, MENU_DARK_DOT if lit else DOT)
    return c


def menu_highlight():
    c = Canvas(32, 32)
    gold = argb(200, 255, 210, 90)
    c.frame(0, 0, 32, 32, 2, gold, gold)
    return c


def art():
    return {9131: stat_icons(), 155927: glow(255, 70, 40), 155929: glow(255, 210, 80),
            155931: glow(255, 255, 240), 293022: menu_backgrounds(), 277156: menu_icons(),
            152636: menu_highlight()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
