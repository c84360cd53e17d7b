#!/usr/bin/env python3
"""Writes the art of the chat window's own controls.

The state-switch button's two images (40 x 32 each, stacked in a 64 x 64
art: an arrow up, then an arrow down) and the chat tabs' 32 x 32 grid art,
as uncompressed 32-bit ARGB DDS files named after their archive file ids,
the format of uiskingen.py.

    uichatgen.py OUTDIR            writes every file
    uichatgen.py --list            prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb  # noqa: E402

BUTTON = 143014
TAB = 134756


def arrow(c, x0, y0, w, h, up, color):
    """A filled triangle centred in the box, pointing up or down."""
    half = min(w, h) // 3
    cx, cy = x0 + w // 2, y0 + h // 2
    for i in range(half):
        y = cy - half // 2 + i if up else cy + half // 2 - i
        c.fill(cx - i, y, cx + i + 1, y + 1, color)


def button():
    c = Canvas(64, 64)
    for image, up in ((0, True), (1, False)):
        y0 = 32 * image
        piece = uiskingen.panel(40, 32, argb(230, 70, 66, 58), argb(230, 30, 28, 24), border=2)
        for y in range(32):
            for x in range(40):
                c.put(x, y0 + y, piece.get(x, y))
        arrow(c, 0, y0, 40, 32, up, argb(255, 230, 200, 120))
    return c


def tab():
    return uiskingen.panel(32, 32, argb(200, 60, 60, 70), argb(200, 24, 24, 30), border=2)


def art():
    return {BUTTON: button(), TAB: tab()}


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
