#!/usr/bin/env python3
"""Writes the art of the start menu's button and popup.

Uncompressed 32-bit ARGB DDS files named after their archive file ids, the
format of uiskingen.py:

    143915  128 x 128  the button's four 84 x 21 images stacked from the top:
                       normal, lit, pressed, pressed and lit; each a bevel
                       with three bars (the menu sign), the lit ones with a
                       gold edge, the pressed ones darker and sunk
    143916   64 x 64   the popup's background, cut in thirds: a dark panel
                       with a gold rim

    gmstartmenugen.py OUTDIR       writes every file
    gmstartmenugen.py --list       prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, panel  # noqa: E402

# The menu's entries, in the local texts: the button's tip and each
# entry's label.
TEXTS = {
    842: "Menu",
    846: "Quit",
    847: "Friends",
    848: "Guild",
    850: "World Map",
    851: "Map",
    852: "Observe",
    853: "Stop Observing",
    854: "Options",
    855: "Party",
    856: "Quests",
    1151: "Score",
    35893: "Skills",
    47732: "Party Search",
    69098: "Help",
}

BUTTON = 143915
POPUP = 143916
W, H = 84, 21
GOLD = argb(255, 230, 190, 90)
LIGHT = argb(255, 150, 140, 120)
DARK = argb(255, 30, 26, 20)


def button():
    c = Canvas(128, 128)
    for image in range(4):
        lit = image in (1, 3)
        pressed = image >= 2
        y0 = H * image
        top, bottom = ((argb(255, 40, 36, 30), argb(255, 70, 62, 50)) if pressed
                       else (argb(255, 96, 88, 72), argb(255, 46, 40, 32)))
        c.gradient(0, y0, W, y0 + H, top, bottom)
        edge_light, edge_dark = (DARK, LIGHT) if pressed else (LIGHT, DARK)
        c.frame(0, y0, W, y0 + H, 2, GOLD if lit else edge_light, edge_dark)
        # The menu sign: three short bars at the left, one pixel lower when
        # pressed.
        sink = 1 if pressed else 0
        bar = GOLD if lit else argb(255, 220, 210, 190)
        for i in range(3):
            y = y0 + 5 + 4 * i + sink
            c.fill(8, y, 22, y + 2, bar)
    return c


def popup():
    return panel(64, 64, argb(235, 36, 32, 28), argb(235, 18, 16, 14), light=GOLD,
                 dark=argb(255, 110, 90, 40), border=2)


def art():
    return {BUTTON: button(), POPUP: popup()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
