#!/usr/bin/env python3
"""Writes the art of the game UI's icons and map thumbnails.

Plain shapes and gradients, as uncompressed 32-bit ARGB DDS files named
after their archive file ids ("104946.dds"):

    104946  256 x 128  the skill overlays: five 56 x 56 images, four a row
                       (0 skill frame, 1 empty slot, 2 elite frame, 3 and 4
                       state marks)
    122685   64 x 64   the locked skill
    164483  256 x 256  the picture of map 0

and four 64 x 64 skill icons ("skill-0.dds" .. "skill-3.dds") for tests to
put under the icon file ids of the skills they show.

    uiicongen.py OUTDIR            writes every file
    uiicongen.py --list            prints "id width height" per archive file
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uiskingen import Canvas, argb, dds, mix  # noqa: E402

ICON = 56
GOLD = argb(255, 222, 186, 96)
GOLD_DARK = argb(255, 120, 92, 40)
STEEL = argb(255, 150, 156, 168)
STEEL_DARK = argb(255, 56, 60, 70)
ELITE = argb(255, 250, 150, 30)
ELITE_DARK = argb(255, 140, 60, 10)
SLOT = argb(200, 20, 22, 28)


def overlays():
    c = Canvas(256, 128)

    def origin(i):
        return (i % 4) * ICON, (i // 4) * ICON

    # 0: a gold bevel around a clear middle.
    x, y = origin(0)
    c.frame(x, y, x + ICON, y + ICON, 3, GOLD, GOLD_DARK)
    # 1: the empty slot: a steel bevel over a dark, translucent well.
    x, y = origin(1)
    c.fill(x, y, x + ICON, y + ICON, SLOT)
    c.frame(x, y, x + ICON, y + ICON, 3, STEEL, STEEL_DARK)
    # 2: the elite frame: a wider orange bevel with corner studs.
    x, y = origin(2)
    c.frame(x, y, x + ICON, y + ICON, 5, ELITE, ELITE_DARK)
    for cx, cy in ((x + 2, y + 2), (x + ICON - 10, y + 2), (x + 2, y + ICON - 10),
                   (x + ICON - 10, y + ICON - 10)):
        c.fill(cx, cy, cx + 8, cy + 8, GOLD)
    # 3: a green triangle in the top right corner.
    x, y = origin(3)
    c.triangle([(x + ICON - 22, y + 4), (x + ICON - 4, y + 4), (x + ICON - 4, y + 22)],
               argb(255, 60, 210, 90))
    # 4: a red dot in the bottom left corner.
    x, y = origin(4)
    for py in range(y + ICON - 20, y + ICON - 4):
        for px in range(x + 4, x + 20):
            if (px - x - 12) ** 2 + (py - y - ICON + 12) ** 2 <= 49:
                c.put(px, py, argb(255, 220, 50, 40))
    return c


def locked():
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, argb(255, 70, 70, 78), argb(255, 30, 30, 36))
    # A padlock: a shackle of lines over a filled body.
    grey = argb(255, 170, 170, 176)
    for t in range(3):
        c.line(20 + t, 30, 20 + t, 18, grey)
        c.line(42 - t, 30, 42 - t, 18, grey)
        c.line(20, 16 + t, 43, 16 + t, grey)
    c.fill(16, 30, 48, 50, grey)
    c.fill(30, 36, 34, 44, argb(255, 40, 40, 46))
    return c


def map_picture():
    c = Canvas(256, 256)
    c.gradient(0, 0, 256, 256, argb(255, 40, 90, 150), argb(255, 20, 50, 100))
    # An island: green over sand, with a brown ridge.
    for y in range(256):
        for x in range(256):
            d = ((x - 120) / 90.0) ** 2 + ((y - 140) / 70.0) ** 2
            if d <= 1.0:
                c.put(x, y, mix(argb(255, 70, 140, 60), argb(255, 210, 190, 130), d ** 4))
    c.line(80, 150, 170, 110, argb(255, 110, 80, 50), thick=5)
    c.fill(180, 40, 230, 80, argb(255, 200, 200, 210))
    return c


SKILL_COLOURS = [
    (argb(255, 230, 40, 30), argb(255, 250, 200, 60)),
    (argb(255, 40, 90, 230), argb(255, 120, 220, 250)),
    (argb(255, 40, 170, 60), argb(255, 220, 240, 90)),
    (argb(255, 150, 50, 200), argb(255, 250, 120, 200)),
]


def skill_icon(i):
    top, bottom = SKILL_COLOURS[i]
    c = Canvas(64, 64)
    c.gradient(0, 0, 64, 64, top, bottom)
    white = argb(255, 250, 250, 250)
    if i == 0:
        c.triangle([(32, 12), (52, 50), (12, 50)], white)
    elif i == 1:
        c.fill(20, 20, 44, 44, white)
    elif i == 2:
        c.line(14, 14, 50, 50, white, thick=4)
        c.line(14, 50, 50, 14, white, thick=4)
    else:
        c.triangle([(32, 10), (54, 32), (10, 32)], white)
        c.triangle([(10, 32), (54, 32), (32, 54)], white)
    return c


def art():
    return {104946: overlays(), 122685: locked(), 164483: map_picture()}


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
            f.write(dds(c))
    for i in range(len(SKILL_COLOURS)):
        with open(os.path.join(argv[1], 'skill-%d.dds' % i), 'wb') as f:
            f.write(dds(skill_icon(i)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
