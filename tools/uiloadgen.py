#!/usr/bin/env python3
"""Writes the art of the loading screen.

The painted region pictures (1024 x 512: a sky, a row of hills, a lake and
a field, in colours that differ per region), the banner strip, the bar at
the bottom of the screen and the skin of the progress bar, as uncompressed
32-bit ARGB DDS files named after their archive file ids, the format of
uiskingen.py.

    uiloadgen.py OUTDIR [ID ...]   writes every file, or only those ids
    uiloadgen.py --list            prints "id width height" per file
"""

import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uiskingen  # noqa: E402
from uiskingen import Canvas, argb, mix  # noqa: E402

REGION_PICTURES = (
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352)
BANNER = 205453
BAR = 205455
BAR_FILLS = (205419, 205420, 205421, 205422)
BAR_FRAME = 205424
BAR_PULSES = (205423, 205425)


class Rows:
    """A picture built row by row; the DDS writer reads its pixels."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = []


def region_picture(index):
    w, h = 1024, 512
    hue = index * 0.23
    sky_top = argb(255, 40 + int(30 * math.sin(hue)), 70, 130 + int(40 * math.cos(hue)))
    sky_low = argb(255, 200, 170 + int(30 * math.sin(hue * 2)), 130)
    hill = argb(255, 50 + int(40 * math.cos(hue)), 90, 60)
    field = argb(255, 110, 120 + int(30 * math.sin(hue)), 60)
    water = argb(255, 50, 90, 140)
    horizon = 300
    sun_x, sun_y, sun_r = 200 + 20 * index, 120, 40
    pic = Rows(w, h)
    px = pic.pixels
    ridge = [int(horizon - 50 - 40 * math.sin(x / 90.0 + hue) - 20 * math.sin(x / 31.0))
             for x in range(w)]
    for y in range(h):
        if y < horizon:
            sky = mix(sky_top, sky_low, y / horizon)
            row = [sky] * w
            dy = y - sun_y
            if abs(dy) < sun_r:
                half = int(math.sqrt(sun_r * sun_r - dy * dy))
                for x in range(max(sun_x - half, 0), min(sun_x + half, w)):
                    row[x] = argb(255, 250, 230, 160)
            for x in range(w):
                if y >= ridge[x]:
                    row[x] = mix(hill, argb(255, 20, 30, 24), (y - ridge[x]) / 120.0)
        else:
            t = (y - horizon) / (h - horizon)
            row = [mix(field, argb(255, 60, 70, 30), t)] * w
            # A lake in the middle distance.
            cy, ry, rx = horizon + 70, 40, 260
            dy = y - cy
            if abs(dy) < ry:
                half = int(rx * math.sqrt(1 - (dy / ry) ** 2))
                for x in range(max(620 - half, 0), min(620 + half, w)):
                    row[x] = mix(water, argb(255, 120, 160, 200), (x - 620 + half) / (2 * half + 1))
        px.extend(row)
    return pic


def banner():
    c = Canvas(8, 32)
    c.gradient(0, 0, 8, 32, argb(255, 220, 190, 110), argb(255, 120, 90, 40))
    return c


def bar():
    # The bottom band: dark, with a gold line along its top edge.
    c = Canvas(1024, 256)
    c.gradient(0, 0, 1024, 256, argb(200, 30, 26, 22), argb(240, 10, 10, 12))
    c.fill(0, 0, 1024, 3, argb(255, 220, 190, 110))
    return c


def bar_fill(top, bottom):
    c = Canvas(256, 16)
    c.gradient(0, 0, 256, 16, top, bottom)
    return c


def art():
    """Every file: id -> a maker of its picture (the large ones are slow)."""
    a = {}
    for i, file_id in enumerate(REGION_PICTURES):
        a[file_id] = (lambda i=i: region_picture(i), 1024, 512)
    a[BANNER] = (banner, 8, 32)
    a[BAR] = (bar, 1024, 256)
    colours = ((argb(255, 230, 200, 90), argb(255, 150, 110, 30)),
               (argb(255, 120, 200, 90), argb(255, 50, 120, 30)),
               (argb(255, 90, 150, 230), argb(255, 30, 70, 150)),
               (argb(255, 220, 90, 80), argb(255, 130, 30, 30)))
    for file_id, (top, bottom) in zip(BAR_FILLS, colours):
        a[file_id] = (lambda top=top, bottom=bottom: bar_fill(top, bottom), 256, 16)
    a[BAR_FRAME] = (lambda: uiskingen.panel(32, 32, argb(160, 10, 10, 12), argb(160, 10, 10, 12),
                                            border=2), 32, 32)
    for file_id in BAR_PULSES:
        a[file_id] = (lambda: uiskingen.panel(32, 32, argb(120, 255, 240, 200),
                                              argb(40, 255, 240, 200), border=1), 32, 32)
    return a


def main(argv):
    if len(argv) == 2 and argv[1] == '--list':
        for file_id, (_, w, h) in sorted(art().items()):
            print(file_id, w, h)
        return 0
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    wanted = set(int(x) for x in argv[2:])
    os.makedirs(argv[1], exist_ok=True)
    for file_id, (make, _, _) in sorted(art().items()):
        if wanted and file_id not in wanted:
            continue
        with open(os.path.join(argv[1], '%d.dds' % file_id), 'wb') as f:
            f.write(uiskingen.dds(make()))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
