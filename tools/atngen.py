#!/usr/bin/env python3
"""Writes the art of the tournament window.

The sort menu's backgrounds (293022) and highlight (152636) are the skill
menus' ones, from gmctlcardgen.py.

    293024   128 x 32   the sort menu's icons: four 24 x 24 images, the flat
                        list (plain, lit) then the pairs (plain, lit)
    294240    64 x 64   the party rows' strip: a gold edge whose part from
                        x 16 on (48 x 64) marks the left side of a row

Images are cut row by row from the top left, as the image lists read them.
Uncompressed 32-bit ARGB DDS files named after their archive file ids, the
format of uiskingen.py.

    atngen.py OUTDIR            writes every file
    atngen.py --list            prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb  # noqa: E402

SORT_ICONS = 293024
ROW_STRIP = 294240

INKS = (argb(255, 200, 180, 130), argb(255, 255, 240, 180))
BAND = argb(255, 120, 100, 60)


def flat(c, x0, ink):
    # Four even lines: every party in one list.
    for i in range(4):
        c.fill(x0 + 5, 5 + i * 4, x0 + 19, 7 + i * 4, ink)


def pairs(c, x0, ink):
    # Two pairs of lines, each pair joined by a bracket.
    for top in (4, 13):
        c.fill(x0 + 8, top, x0 + 19, top + 2, ink)
        c.fill(x0 + 8, top + 4, x0 + 19, top + 6, ink)
        c.fill(x0 + 4, top, x0 + 6, top + 6, BAND)


def sort_icons():
    c = Canvas(128, 32)
    for index in range(4):
        ink = INKS[index % 2]
        (flat if index < 2 else pairs)(c, index * 24, ink)
    return c


def row_strip():
    c = Canvas(64, 64)
    # Clear up to x 16; from there a gold edge that fades to the right.
    for x in range(16, 64):
        alpha = max(0, 200 - (x - 16) * 5)
        c.fill(x, 0, x + 1, 64, argb(alpha, 220, 190, 110))
    c.fill(16, 0, 19, 64, argb(255, 240, 210, 130))
    return c


def art():
    return {SORT_ICONS: sort_icons(), ROW_STRIP: row_strip()}


def main(argv):
    if len(argv) == 2 and argv[1] == '--list':
        for file_id, c in sorted(art().items()):
            print(file_id, c.width, c.height)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for file_id, c in sorted(art().items()):
        with open(os.path.join(argv[1], '%d.dds' % file_id), 'wb') as f:
            f.write(uiskingen.dds(c))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
