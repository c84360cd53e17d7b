#!/usr/bin/env python3
"""Writes the art of the texts over agents: the digit textures of the damage
and heal numbers, the speech bubble, the name plates' marker and the party
icon (the plates' panel is the skin's, uiskingen.py).

Plain numbered pictures, as uncompressed 32-bit ARGB DDS files named after
their archive file ids ("265565.dds"):

    265565  128 x 128  heal digits (green)
    265566  128 x 128  digits of the second kind (blue)
    265567  128 x 128  damage digits (red)
    265568  128 x 128  damage dealt by a friend (yellow)
    265569  128 x 128  digits of any other kind (white)
                       Each a grid of 4 x 3 cells of 32 x 32 texels from the
                       top left: the digits 0 to 9, then minus and plus, as
                       thick seven-segment strokes twelve texels wide about
                       the cell's middle, with a dark outline.
    144538   64 x  64  the speech bubble, upside down as the bubble maps it
                       (texture row 0 lies at the bubble's foot): the tail
                       in texel rows 0 to 3 between columns 28 and 35, the
                       body in rows 4 to 53, the top border in rows 54 to
                       63; a dark translucent fill with a light border
    379423   32 x  32  the name plates' marker: a red diamond
      9125   16 x  16  the party icon: a gold star-like cross

    atgen.py OUTDIR         writes every file
    atgen.py --list         prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main  # noqa: E402

CELL = 32
OUTLINE = argb(255, 16, 16, 16)
# Segments a to g of each digit, then minus and plus.
SEGMENTS = ["abcdef", "1", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg",
            "abcdfg", "g", "g|"]
DIGIT_COLOURS = {
    265565: argb(255, 90, 230, 90),
    265566: argb(255, 90, 160, 255),
    265567: argb(255, 240, 60, 40),
    265568: argb(255, 255, 220, 60),
    265569: argb(255, 240, 240, 240),
}


def segment_rects(segments):
    """Rectangles (x0, y0, x1, y1) inside a cell, from its top left."""
    # Twelve texels wide about the cell's middle: glyphs step by half a
    # cell, so that neighbours keep a gap of four.
    left, right, top, mid, bottom, w = 10, 19, 4, 15, 26, 3
    rects = {
        "a": (left, top, right + w, top + w),
        "b": (right, top, right + w, mid + w),
        "c": (right, mid, right + w, bottom + w),
        "d": (left, bottom, right + w, bottom + w),
        "e": (left, mid, left + w, bottom + w),
        "f": (left, top, left + w, mid + w),
        "g": (left, mid, right + w, mid + w),
        "|": (14, mid - 6, 17, mid + 9),
        "1": (14, top, 17, bottom + w),
    }
    return [rects[s] for s in segments]


def digits(colour):
    c = Canvas(128, 128)
    for glyph, segments in enumerate(SEGMENTS):
        x0, y0 = (glyph % 4) * CELL, (glyph // 4) * CELL
        rects = segment_rects(segments)
        # The outline first, one texel round every stroke, then the strokes.
        for grow, fill in ((1, OUTLINE), (0, colour)):
            for (a, b, e, f) in rects:
                for y in range(b - grow, f + grow):
                    for x in range(a - grow, e + grow):
                        c.put(x0 + x, y0 + y, fill)
    return c


def bubble():
    fill = argb(190, 24, 28, 40)
    border = argb(230, 220, 220, 200)
    rows = {}  # bubble rows from the foot: row -> {column: colour}
    for r in range(64):
        row = {}
        if r < 4:
            # The tail: widest where it meets the body.
            half = 1 + r
            for x in range(32 - half, 32 + half):
                row[x] = border if x in (32 - half, 32 + half - 1) else fill
        else:
            for x in range(64):
                edge = x < 2 or x > 61 or (r < 6 and not 28 <= x < 36) or r > 59
                row[x] = border if edge else fill
        rows[r] = row
    c = Canvas(64, 64)
    for r, row in rows.items():
        for x, colour in row.items():
            c.put(x, r, colour)
    return c


def marker():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            if abs(x - 15.5) + abs(y - 15.5) <= 12:
                c.put(x, y, argb(255, 220, 40, 40))
    return c


def party_icon():
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            if min(abs(x - 7.5), abs(y - 7.5)) <= 2 or abs(abs(x - 7.5) - abs(y - 7.5)) <= 1:
                if max(abs(x - 7.5), abs(y - 7.5)) <= 7:
                    c.put(x, y, argb(255, 240, 200, 70))
    return c


def art():
    a = {file_id: digits(colour) for file_id, colour in DIGIT_COLOURS.items()}
    a.update({144538: bubble(), 379423: marker(), 9125: party_icon()})
    return a


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
