#!/usr/bin/env python3
"""Writes the art of the character list: the header strip across the top
of the list, the plain card of an empty slot, the strip the cards stand
on, and the backdrops of the cards' portraits (one per region picture the
selector names), as uncompressed 32-bit ARGB DDS files named after their
archive file ids, the format of uiskingen.py.

    uichargen.py OUTDIR            writes every file
    uichargen.py --list            prints "id width height" per file
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb, mix  # noqa: E402

HEADER = 164426
CARD = 164398
STRIP = 200570
# The selector's region pictures in the order of its table, duplicates
# dropped: the backdrop behind a character's portrait.
PORTRAIT_BACKDROPS = (
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931)
# The list's info panel lies on this art; its lines are in the body text
# style's light colour.
INFO_BACKGROUND = 296984

GOLD = uiskingen.GOLD
DARK = argb(255, 18, 16, 14)


def header():
    # A dark band, a gold rule along its lower edge and a faint pattern of
    # diamonds, stretched across the list's width.
    c = Canvas(256, 64)
    c.gradient(0, 0, 256, 64, argb(250, 44, 36, 28), argb(250, 16, 14, 12))
    for x in range(8, 256, 32):
        c.triangle([(x, 30), (x + 8, 22), (x + 16, 30)], argb(255, 70, 58, 40))
        c.triangle([(x, 30), (x + 16, 30), (x + 8, 38)], argb(255, 58, 48, 34))
    c.fill(0, 58, 256, 61, GOLD)
    c.fill(0, 61, 256, 64, argb(255, 90, 70, 36))
    return c


def card():
    # An empty slot: a dark card with a gold border and a plus in the middle.
    c = uiskingen.panel(128, 128, argb(255, 52, 48, 58), argb(255, 24, 22, 28), GOLD, DARK, 4)
    c.fill(58, 36, 70, 92, argb(200, 220, 190, 110))
    c.fill(36, 58, 92, 70, argb(200, 220, 190, 110))
    return c


def strip():
    # The band along the bottom of the list: dark stone, lighter towards
    # its top, with a gold rule; its caps fade out towards the sides.
    c = Canvas(512, 256)
    for y in range(256):
        base = mix(argb(230, 54, 48, 40), argb(250, 14, 12, 10), y / 255)
        for x in range(512):
            side = min(x, 511 - x) / 64
            alpha = int(((base >> 24) & 0xFF) * min(side, 1.0))
            c.put(x, y, (base & 0xFFFFFF) | (alpha << 24))
    c.fill(0, 4, 512, 7, GOLD)
    return c


def backdrop(index):
    # A sky over a field, in colours that differ per region.
    hue = index * 0.37
    c = Canvas(128, 128)
    sky_top = argb(255, 60 + int(40 * math.sin(hue)), 90, 150 + int(50 * math.cos(hue)))
    sky_low = argb(255, 210, 190 + int(30 * math.sin(hue * 2)), 150)
    ground = argb(255, 70 + int(40 * math.cos(hue)), 110, 60)
    c.gradient(0, 0, 128, 84, sky_top, sky_low)
    c.gradient(0, 84, 128, 128, ground, mix(ground, argb(255, 0, 0, 0), 0.5))
    return c


def info_background():
    return uiskingen.panel(128, 128, argb(220, 40, 36, 32), argb(220, 20, 18, 16))


def art():
    """Every file: id -> canvas."""
    a = {HEADER: header(), CARD: card(), STRIP: strip(), INFO_BACKGROUND: info_background()}
    for i, file_id in enumerate(PORTRAIT_BACKDROPS):
        a[file_id] = backdrop(i)
    return a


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
