#!/usr/bin/env python3
"""Writes the art of the skill bar's backgrounds.

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("16921006.dds"), each 64 x 64 and drawn as a grid
of thirds (21-texel corners):

    16921004  the locked bar along a horizontal edge: a slate panel
    16921005  the locked bar along a vertical edge: the same, its light
              edge on the left
    16921006  the unlocked bar along a horizontal edge: a warm bronze panel
    16921007  the unlocked bar along a vertical edge

Every panel has a light edge along its top (horizontal) or left (vertical)
side and a white notch in its top left corner, so that a picture shows
which art a bar drew and whether it was mirrored.

    gmskbargen.py OUTDIR           writes every file
    gmskbargen.py --list           prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

SIZE = 64
NOTCH = argb(255, 255, 255, 255)


def bar(top, bottom, light, dark, vertical):
    c = Canvas(SIZE, SIZE)
    c.gradient(0, 0, SIZE, SIZE, top, bottom)
    c.frame(0, 0, SIZE, SIZE, 3, dark, dark)
    if vertical:
        c.fill(0, 3, 4, SIZE - 3, light)
    else:
        c.fill(3, 0, SIZE - 3, 4, light)
    c.fill(5, 5, 11, 11, NOTCH)
    return c


def art():
    slate = (argb(230, 60, 70, 90), argb(230, 30, 36, 48), argb(255, 150, 170, 200),
             argb(255, 15, 18, 25))
    bronze = (argb(230, 120, 90, 40), argb(230, 70, 50, 20), argb(255, 240, 200, 120),
              argb(255, 40, 28, 10))
    return {0x010231AC: bar(*slate, vertical=False), 0x010231AD: bar(*slate, vertical=True),
            0x010231AE: bar(*bronze, vertical=False), 0x010231AF: bar(*bronze, vertical=True)}


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
