#!/usr/bin/env python3
"""Writes the art of the account screens.

The matrix card's cell (32 x 32: a thin light frame over a clear middle,
drawn over every cell of the card picture) and the message-of-the-day
panel's border (128 x 128, cut in thirds), as uncompressed 32-bit ARGB DDS
files named after their archive file ids, the format of uiskingen.py.

    actgen.py OUTDIR            writes every file
    actgen.py --list            prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb  # noqa: E402

MATRIX_CELL = 0x1F1010
MOTD_BORDER = 0x1F1011


def matrix_cell():
    c = Canvas(32, 32)
    c.fill(0, 0, 32, 32, argb(40, 255, 255, 255))
    edge = argb(200, 200, 196, 180)
    c.fill(0, 0, 32, 1, edge)
    c.fill(0, 31, 32, 32, edge)
    c.fill(0, 0, 1, 32, edge)
    c.fill(31, 0, 32, 32, edge)
    return c


def motd_border():
    return uiskingen.panel(128, 128, argb(200, 40, 44, 56), argb(200, 16, 18, 24), border=3)


def art():
    return {MATRIX_CELL: matrix_cell(), MOTD_BORDER: motd_border()}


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
