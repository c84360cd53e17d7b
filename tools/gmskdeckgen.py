#!/usr/bin/env python3
"""Writes the art of the deck builder's own controls.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids:

    17055647  64 x 64  the skills pane's header toggle: four 64 x 12 tabs
                       in rows from the top: off, off under the mouse, on,
                       on under the mouse. Off is a dim tab with an arrow
                       pointing down, on a bright one with the arrow up;
                       under the mouse the tab is lighter.

    gmskdeckgen.py OUTDIR            writes every file
    gmskdeckgen.py --list            prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

TAB_W, TAB_H = 64, 12


def header_toggle():
    c = Canvas(64, 64)
    looks = [  # (fill, edge, arrow up)
        (argb(255, 60, 58, 52), argb(255, 110, 104, 92), False),
        (argb(255, 84, 80, 70), argb(255, 150, 142, 124), False),
        (argb(255, 120, 100, 60), argb(255, 230, 200, 130), True),
        (argb(255, 150, 126, 76), argb(255, 255, 230, 160), True),
    ]
    for i, (fill, edge, up) in enumerate(looks):
        y0 = i * TAB_H
        c.fill(2, y0, TAB_W - 2, y0 + TAB_H, fill)
        c.fill(2, y0, TAB_W - 2, y0 + 1, edge)
        c.fill(2, y0, 3, y0 + TAB_H, edge)
        c.fill(TAB_W - 3, y0, TAB_W - 2, y0 + TAB_H, edge)
        mid = TAB_W // 2
        for row in range(5):
            half = row if up else 4 - row
            c.fill(mid - half, y0 + 4 + row, mid + half + 1, y0 + 5 + row, edge)
    return c


def art():
    return {17055647: header_toggle()}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
