#!/usr/bin/env python3
"""Writes the art of the NPC dialog's line icons and the commanders' buttons.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("144536.dds"). Every image is a bevelled square of
its own colour with its index in dots along the top edge, in cells read
left to right, top to bottom:

    144536  256 x 128  the answer lines' large icons: 32 images of 32 x 32
    144537  128 x  64  the answer lines' small icons: 32 images of 16 x 16
                       (the index as a bar of its width along the bottom)
    265563  128 x  64  the hero AI-mode buttons: 6 images of 32 x 32, even
                       plain, odd lit (a bright ring)
    265564  128 x  32  the hero target button: 4 images of 32 x 32 (ready,
                       has a target, disabled, drop the bundle)
    283999  128 x  64  the pet AI-mode buttons, as 265563 in other colours
    266320   32 x  32  a mercenary slot's frame while selected: a gold
                       bevel three texels wide round a clear middle
    266321   32 x  32  a mercenary slot's frame: a dark bronze bevel two
                       texels wide round a faint dark middle

    gmcmdgen.py OUTDIR            writes every file
    gmcmdgen.py --list            prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

WHITE = argb(255, 255, 255, 255)


def hue(index, count):
    """A colour of its own for each index."""
    t = (index % count) / count * 6.0
    sector = int(t)
    f = t - sector
    up, down = int(255 * f), int(255 * (1 - f))
    r, g, b = [(255, up, 0), (down, 255, 0), (0, 255, up),
               (0, down, 255), (up, 0, 255), (255, 0, down)][sector % 6]
    return argb(255, 60 + r * 3 // 4, 60 + g * 3 // 4, 60 + b * 3 // 4)


def cell(c, x, y, side, colour, index, lit=False):
    dark = mix(colour, argb(255, 0, 0, 0), 0.5)
    c.frame(x, y, x + side, y + side, max(1, side // 10), colour, dark)
    c.fill(x + side // 8 + 1, y + side // 8 + 1, x + side - side // 8 - 1,
           y + side - side // 8 - 1, mix(colour, dark, 0.4))
    if side >= 32:
        for d in range(index + 1):
            px = x + 5 + (d % 8) * 3
            py = y + 5 + (d // 8) * 3
            c.fill(px, py, px + 2, py + 2, WHITE)
    else:
        c.fill(x + 2, y + side - 4, x + 2 + min(index, side - 4), y + side - 2, WHITE)
    if lit:
        c.frame(x + 2, y + 2, x + side - 2, y + side - 2, 2, WHITE, mix(WHITE, colour, 0.3))


def sheet(width, height, side, count, colours=None, lit_odd=False):
    c = Canvas(width, height)
    columns = width // side
    for i in range(count):
        x, y = (i % columns) * side, (i // columns) * side
        colour = colours(i) if colours else hue(i, count)
        cell(c, x, y, side, colour, i, lit_odd and i % 2 == 1)
    return c


def slot_frame(light, dark, width, middle):
    c = Canvas(32, 32)
    c.fill(0, 0, 32, 32, middle)
    c.frame(0, 0, 32, 32, width, light, dark)
    return c


def art():
    return {
        144536: sheet(256, 128, 32, 32),
        144537: sheet(128, 64, 16, 32),
        265563: sheet(128, 64, 32, 6, lambda i: hue(i // 2, 3), True),
        265564: sheet(128, 32, 32, 4, lambda i: [argb(255, 200, 60, 50), argb(255, 240, 150, 40),
                                                 argb(255, 90, 90, 90),
                                                 argb(255, 80, 140, 220)][i]),
        283999: sheet(128, 64, 32, 6, lambda i: hue(i // 2 + 1, 4), True),
        266320: slot_frame(argb(255, 255, 220, 90), argb(255, 200, 150, 40), 3,
                           argb(0, 0, 0, 0)),
        266321: slot_frame(argb(255, 150, 120, 80), argb(255, 80, 60, 40), 2,
                           argb(60, 0, 0, 0)),
    }


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
