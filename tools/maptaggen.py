#!/usr/bin/env python3
"""Writes the plain art of the world map's location tags and travel panel.

Uncompressed 32-bit ARGB DDS files named after their archive file ids, in
the layout of the tags' list table (yv/ui/game/map/maptagimages.cpp, which
keeps the same numbers): images of one size side by side in rows across
the art file, image 0 the normal look and image 1 the look under the mouse.

    296000 .. 296057  the 58 location lists: each a shape in the list's
                      own colour with the list's number in dots along the
                      top (the second image of a pair brighter); the
                      glows are soft rings, the marks small gold stars,
                      the faction fill a red ring for the team tint,
                      the selected variants a ring round a numbered disc
    296100   32 x 32  the map cursor: a white arrow, its tip at (0, 0)
    296110   32 x 32  the travel panel's tabard box: a bevelled frame cut
                      in thirds

    maptaggen.py OUTDIR            writes every file
    maptaggen.py --list            prints "id width height" per archive file
"""

import colorsys
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, art_main, mix  # noqa: E402

FIRST = 296000
CURSOR = 296100
TABARD_BOX = 296110

# anchor, count, draw size, art size, kind: as the size records in code.
SIZE_RECORDS = [
    ((16, 16), 2, (32, 32), (64, 32), 'icon'),
    ((16, 16), 16, (32, 32), (128, 128), 'variant'),
    ((16, 16), 1, (32, 32), (32, 32), 'icon'),
    ((24, 24), 2, (48, 48), (128, 64), 'ring'),
    ((20, 20), 2, (40, 40), (128, 64), 'fill'),
    ((24, 24), 2, (48, 48), (128, 64), 'town'),
    ((12, 12), 2, (24, 24), (64, 32), 'icon'),
    ((20, 20), 1, (40, 40), (64, 64), 'glow'),
    ((-6, -6), 1, (16, 16), (16, 16), 'mark'),
    ((22, -6), 1, (16, 16), (16, 16), 'mark'),
    ((8, -12), 1, (16, 16), (16, 16), 'mark'),
    ((24, 24), 1, (48, 48), (64, 64), 'ring'),
    ((20, 20), 2, (40, 40), (128, 64), 'ring'),
    ((16, 16), 2, (32, 32), (64, 32), 'icon'),
    ((-6, -6), 1, (16, 16), (16, 16), 'mark'),
    ((22, -6), 1, (16, 16), (16, 16), 'mark'),
    ((8, -12), 1, (16, 16), (16, 16), 'mark'),
    ((18, 18), 2, (36, 36), (128, 64), 'icon'),
    ((18, 18), 2, (36, 36), (128, 64), 'icon'),
    ((18, 18), 2, (36, 36), (128, 64), 'icon'),
    ((22, 22), 1, (44, 44), (64, 64), 'glow'),
    ((22, 22), 1, (44, 44), (64, 64), 'glow'),
    ((16, 16), 2, (32, 32), (64, 32), 'icon'),
    ((16, 16), 2, (32, 32), (64, 32), 'icon'),
    ((28, 28), 2, (56, 56), (128, 64), 'town'),
]
# The size record of each list.
LIST_RECORDS = [24, 1, 1, 0, 0, 0, 0, 0, 7, 8, 9, 5, 0, 0, 4, 19,
                19, 20, 8, 9, 10, 5, 19, 19, 21, 11, 3, 11, 3, 17, 17, 8,
                9, 10, 5, 17, 17, 18, 18, 18, 8, 9, 10, 18, 18, 12, 12, 22,
                23, 6, 13, 7, 14, 15, 16, 13, 22, 23]
GOLD = argb(255, 250, 210, 70)
WHITE = argb(255, 255, 255, 255)
DARK = argb(255, 30, 26, 20)


def colour(index, bright):
    r, g, b = colorsys.hsv_to_rgb((index * 0.137) % 1.0, 0.65, 1.0 if bright else 0.78)
    return argb(255, int(r * 255), int(g * 255), int(b * 255))


def dots(c, x, y, count, color):
    for d in range(count):
        c.fill(x + (d % 8) * 3, y + (d // 8) * 3, x + (d % 8) * 3 + 2, y + (d // 8) * 3 + 2, color)


def disc(c, cx, cy, radius, color, edge=None):
    for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= radius:
                c.put(x, y, edge if edge is not None and d > radius - 1.5 else color)


def cell(c, x0, y0, w, h, kind, list_index, image, count):
    cx, cy = x0 + w / 2, y0 + h / 2
    bright = image == 1 and count == 2
    body = colour(list_index, bright)
    if kind == 'icon':
        disc(c, cx, cy, w / 2 - 4, body, DARK)
    elif kind == 'town':
        c.fill(x0 + 8, y0 + 8, x0 + w - 8, y0 + h - 8, body)
        c.frame(x0 + 8, y0 + 8, x0 + w - 8, y0 + h - 8, 2, mix(body, WHITE, 0.5), DARK)
    elif kind == 'ring':
        disc(c, cx, cy, w / 2 - 6, body, DARK)
        disc(c, cx, cy, w / 2 - 14, 0)
    elif kind == 'fill':
        # Red, so that the team tints turn it to each team's colour.
        disc(c, cx, cy, w / 2 - 2, argb(255, 255, 70, 60) if image else argb(255, 215, 40, 35))
        disc(c, cx, cy, w / 2 - 7, 0)
        return
    elif kind == 'glow':
        for y in range(h):
            for x in range(w):
                d = math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2) / (w / 2)
                a = max(0.0, 1.0 - abs(d - 0.75) * 4)
                c.put(x0 + x, y0 + y, argb(int(255 * a), 255, 240, 150))
        return
    elif kind == 'mark':
        c.triangle([(x0 + 8, y0 + 1), (x0 + 15, y0 + 14), (x0 + 1, y0 + 14)], GOLD)
        c.triangle([(x0 + 8, y0 + 15), (x0 + 1, y0 + 4), (x0 + 15, y0 + 4)], GOLD)
        return
    elif kind == 'variant':
        disc(c, cx, cy, w / 2 - 2, colour(list_index + image, True), WHITE)
        disc(c, cx, cy, w / 2 - 7, body)
        dots(c, x0 + 8, y0 + h - 12, image + 1, WHITE)
        return
    dots(c, x0 + 6, y0 + 2, list_index % 8 + 1, WHITE if bright else DARK)


def list_art(list_index):
    (_, count, (w, h), (aw, ah), kind) = SIZE_RECORDS[LIST_RECORDS[list_index]]
    c = Canvas(aw, ah)
    per_row = aw // w
    for image in range(count):
        cell(c, (image % per_row) * w, (image // per_row) * h, w, h, kind, list_index, image,
             count)
    return c


def cursor():
    c = Canvas(32, 32)
    c.triangle([(0, 0), (0, 22), (16, 16)], DARK)
    c.triangle([(1, 2), (1, 19), (13, 15)], WHITE)
    return c


def tabard_box():
    c = Canvas(32, 32, argb(200, 40, 36, 30))
    c.frame(0, 0, 32, 32, 3, argb(255, 200, 180, 120), argb(255, 90, 70, 40))
    return c


def art():
    pictures = {FIRST + i: list_art(i) for i in range(len(LIST_RECORDS))}
    pictures[CURSOR] = cursor()
    pictures[TABARD_BOX] = tabard_box()
    return pictures


def main(argv):
    return art_main(argv, art(), __doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
