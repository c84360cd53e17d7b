#!/usr/bin/env python3
"""Writes the art of the party window's image buttons.

The ready menu's background (293022) is the skill menus' one, from
gmctlcardgen.py.

    293027   128 x 64   the party mode pair: six 22 x 22 images, three states
                        (normal, chosen, disabled) of one figure, then of two
    301079   256 x 64   the invite button and the ready menu: 21 images of
                        22 x 22; 6 to 8 the invite button (normal, pressed,
                        disabled), 19 "ready" (a tick) and 20 "not ready"
                        (a cross)
    229442    64 x 32   the agent commander button: two 20 x 20 images,
                        unchecked and checked
    265576   128 x 16   the party search's request icons: three 32 x 16
                        images, they asked, we asked, both
     93156    64 x 32   the assist button: four 32 x 16 images, left and
                        right side, plain then lit

Images are cut row by row from the top left, as the image lists read them.
Uncompressed 32-bit ARGB DDS files named after their archive file ids, the
format of uiskingen.py.

    partygen.py OUTDIR            writes every file
    partygen.py --list            prints "id width height" per file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb  # noqa: E402

MODE = 293027
INVITE = 301079
COMMANDER = 229442
ASSIST = 93156
SEARCH_REQUEST = 265576

GOLD = argb(255, 230, 200, 120)
BRIGHT = argb(255, 255, 236, 170)
GREY = argb(255, 110, 106, 98)
GREEN = argb(255, 120, 220, 110)
RED = argb(255, 220, 90, 80)
# The button faces by state: normal, chosen or pressed, disabled.
FACES = ((argb(230, 70, 66, 58), argb(230, 30, 28, 24)),
         (argb(240, 110, 96, 60), argb(240, 50, 42, 24)),
         (argb(200, 44, 44, 44), argb(200, 24, 24, 24)))
INKS = (GOLD, BRIGHT, GREY)


def paste(c, tile, x0, y0):
    for y in range(tile.height):
        for x in range(tile.width):
            c.put(x0 + x, y0 + y, tile.get(x, y))


def cell(index, size, width):
    per_row = width // size
    return (index % per_row) * size, (index // per_row) * size


def face(size, state):
    top, bottom = FACES[state]
    return uiskingen.panel(size, size, top, bottom, border=2)


def figure(c, cx, top, color):
    """A head and shoulders, about 8 units wide."""
    c.fill(cx - 2, top, cx + 2, top + 4, color)
    c.fill(cx - 4, top + 6, cx + 4, top + 11, color)


def tick(c, x0, y0, color):
    for i in range(4):
        c.fill(x0 + 5 + i, y0 + 10 + i, x0 + 7 + i, y0 + 12 + i, color)
    for i in range(8):
        c.fill(x0 + 9 + i, y0 + 13 - i, x0 + 11 + i, y0 + 15 - i, color)


def cross(c, x0, y0, color):
    for i in range(10):
        c.fill(x0 + 6 + i, y0 + 6 + i, x0 + 8 + i, y0 + 8 + i, color)
        c.fill(x0 + 15 - i, y0 + 6 + i, x0 + 17 - i, y0 + 8 + i, color)


def mode():
    c = Canvas(128, 64)
    for group, figures in ((0, 1), (1, 2)):
        for state in range(3):
            x0, y0 = cell(group * 3 + state, 22, 128)
            tile = face(22, state)
            if figures == 1:
                figure(tile, 11, 5, INKS[state])
            else:
                figure(tile, 7, 5, INKS[state])
                figure(tile, 15, 5, INKS[state])
            paste(c, tile, x0, y0)
    return c


def invite():
    c = Canvas(256, 64)
    for index in range(21):
        x0, y0 = cell(index, 22, 256)
        state = {7: 1, 8: 2}.get(index, 0)
        tile = face(22, state)
        if 6 <= index <= 8:
            # A figure with a plus beside it.
            figure(tile, 8, 5, INKS[state])
            tile.fill(14, 9, 20, 11, INKS[state])
            tile.fill(16, 7, 18, 13, INKS[state])
        elif index == 19:
            tick(tile, 0, 0, GREEN)
        elif index == 20:
            cross(tile, 0, 0, RED)
        paste(c, tile, x0, y0)
    return c


def commander():
    c = Canvas(64, 32)
    for state in range(2):
        x0, y0 = cell(state, 20, 64)
        paste(c, face(20, state), x0, y0)
    return c


def assist():
    """A pointing arrow towards the window's side, dim or lit."""
    c = Canvas(64, 32)
    for index in range(4):
        lit, right = index // 2, index % 2
        x0, y0 = right * 32, lit * 16
        color = BRIGHT if lit else GREY
        tile = uiskingen.panel(32, 16, argb(200, 40, 36, 30), argb(200, 20, 18, 16), border=1)
        for i in range(6):
            # An arrow head pointing away from the entry.
            x = 4 + i if not right else 27 - i
            tile.fill(x, 8 - i, x + 1, 8 + i, color)
        paste(c, tile, x0, y0)
    return c


def search_request():
    """Arrows between two parties: towards us, away from us, both ways."""
    c = Canvas(128, 16)
    for index in range(3):
        tile = Canvas(32, 16)
        color = (GREEN, GOLD, BRIGHT)[index]
        tile.fill(8, 7, 24, 9, color)
        for i in range(5):
            if index in (0, 2):   # a head on the left: coming to us
                tile.fill(6 + i, 8 - i, 7 + i, 8 + i, color)
            if index in (1, 2):   # a head on the right: going out
                tile.fill(25 - i, 8 - i, 26 - i, 8 + i, color)
        paste(c, tile, index * 32, 0)
    return c


def art():
    return {MODE: mode(), INVITE: invite(), COMMANDER: commander(),
            ASSIST: assist(),
            SEARCH_REQUEST: search_request()}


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
