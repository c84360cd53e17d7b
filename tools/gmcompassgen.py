#!/usr/bin/env python3
"""Writes the art of the compass: the world-map chunk images the terrain
under the disc is copied from, a map's own picture and the fill pattern.

Chunk images are DXT1 DDS files of 512 x 512 whose blocks say where they
lie: the index word of block (bx, by) of chunk (cx, cy) is

    0xA8000000 | cy << 20 | cx << 14 | by << 7 | bx

and its two colours are a shade of the terrain at that place (colour 0 the
shade with the low bit of each channel set, colour 1 without, so that the
block is opaque). The terrain: meadows, lakes, roads every 400 texels, and
a dark line along each chunk's edges.

    CHUNK_BASE + cy * CHUNKS_X + cx   chunk (cx, cy), CHUNKS_X x CHUNKS_Y
    1833     256 x 256  DXT1, the local map's own picture (same blocks as
                        chunk (0, 0)'s upper left quarter)
    9153      32 x 32   ARGB, the fill pattern: dark blue-grey hatching

and plain ARGB pictures for the rest of the compass:

    50465     64 x 64   sprites and path ribbons: a white disc in the upper
                        left quarter, a white diamond in the upper right
    50466     64 x 64   the target ring: white rings in both upper quarters
    50468     32 x 32   the ping marker: a white ring round a dot
    49225     64 x 64   the ping ripple: a white ring of radius 28
    23867, 158487
              32 x 32   the player's arrow (white; gold for observers)
    143016, 143015, 143017
             128 x 128  the rose: ticks round the rim, the north mark that
                        turns, and the glass (mid grey, modulated at twice
                        its value, with a lit rim); the local run
                        takes only the glass, the other two ids being the
                        start menu's
    111829    64 x 32   the quest pointer: a gold star (left), an arrow
                        pointing right (right)
    111831    64 x 64   the quest burst: a soft star
    256680   256 x 256  the ring band under the command buttons
    256681   256 x 512  27 command-button images of 64 x 64 in reading
                        order, four a row: the command number in dots, the
                        state by colour (normal grey, hovered light, placed
                        green, hovered-and-placed light green, armed gold,
                        unavailable dark), 24 to 26 the clear button
    256682   128 x 64   8 hero-flag images of 32 x 32: flags of colours
                        0 to 3, on a marker 4 to 7 (with a ring)

    gmcompassgen.py OUTDIR            writes every file
    gmcompassgen.py --list            prints "id width height" per file
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from uiskingen import Canvas, argb, dds  # noqa: E402

CHUNK_BASE = 712000
CHUNKS_X = 3
CHUNKS_Y = 2
CHUNK = 512
MAP_IMAGE = 1833
FILL = 9153


def block_word(cx, cy, bx, by):
    return 0xA8000000 | cy << 20 | cx << 14 | by << 7 | bx


def terrain(x, y):
    """RGB at world-map texel (x, y)."""
    if x % CHUNK < 4 or y % CHUNK < 4:
        return (40, 44, 36)
    if x % 400 < 8 or y % 400 < 8:
        return (186, 160, 110)
    lake = math.sin(x / 90.0) + math.cos(y / 70.0) + math.sin((x + y) / 150.0)
    if lake > 1.9:
        return (50, 90, 170)
    shade = 0.5 + 0.25 * math.sin(x / 37.0) * math.cos(y / 29.0)
    return (int(60 + 50 * shade), int(110 + 60 * shade), int(40 + 30 * shade))


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def dxt1_dds(width, height, block):
    """A DXT1 DDS of one level; block(bx, by) gives 8 bytes."""
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x81007, height, width,
                         width * height // 2, 0, 1)
    header += b'\0' * 44
    header += struct.pack('<II4sIIIII', 32, 0x4, b'DXT1', 0, 0, 0, 0, 0)
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    return header + b''.join(block(bx, by) for by in range(height // 4)
                             for bx in range(width // 4))


def chunk_block(cx, cy, bx, by):
    c = rgb565(*terrain(cx * CHUNK + bx * 4, cy * CHUNK + by * 4))
    return struct.pack('<HHI', c | 0x0821, c & ~0x0821, block_word(cx, cy, bx, by))


def chunk(cx, cy):
    return dxt1_dds(CHUNK, CHUNK, lambda bx, by: chunk_block(cx, cy, bx, by))


def fill():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            c.put(x, y, argb(255, 36, 40, 52) if (x + y) % 8 < 2 else argb(255, 20, 22, 30))
    return c


WHITE = argb(255, 255, 255, 255)


def disc(c, cx, cy, r0, r1, colour, soft=False):
    """A ring between radii r0 and r1 (a disc for r0 = 0)."""
    for y in range(int(cy - r1 - 1), int(cy + r1 + 2)):
        for x in range(int(cx - r1 - 1), int(cx + r1 + 2)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r0 <= d <= r1:
                a = colour >> 24
                if soft:
                    a = int(a * (1 - d / r1))
                c.put(x, y, (a << 24) | (colour & 0xffffff))


def sprites():
    c = Canvas(64, 64)
    disc(c, 16, 15.5, 0, 13, WHITE)
    c.triangle([(48, 2), (61, 15), (48, 29)], WHITE)
    c.triangle([(48, 2), (35, 15), (48, 29)], WHITE)
    return c


def target_ring():
    c = Canvas(64, 64)
    disc(c, 16, 16, 10, 14, WHITE)
    disc(c, 48, 16, 10, 14, WHITE)
    return c


def ping():
    c = Canvas(32, 32)
    disc(c, 16, 16, 10, 14, WHITE)
    disc(c, 16, 16, 0, 4, WHITE)
    return c


def ripple():
    c = Canvas(64, 64)
    disc(c, 32, 32, 24, 29, WHITE)
    return c


def arrow(colour):
    c = Canvas(32, 32)
    c.triangle([(16, 1), (29, 30), (3, 30)], colour)
    c.triangle([(16, 20), (24, 31), (8, 31)], 0)
    return c


def glass():
    """Modulated at twice its value: mid grey leaves the rose alone, the
    rim is lit."""
    c = Canvas(128, 128, argb(255, 128, 128, 128))
    disc(c, 64, 64, 50, 52, argb(255, 200, 200, 200))
    return c


def quest_pointer():
    c = Canvas(64, 32)
    gold = argb(255, 255, 210, 60)
    for i in range(5):
        a = i * 2 * math.pi / 5 - math.pi / 2
        c.line(16, 16, int(16 + 13 * math.cos(a)), int(16 + 13 * math.sin(a)), gold, thick=3)
    c.triangle([(34, 6), (62, 16), (34, 26)], gold)
    return c


def burst():
    c = Canvas(64, 64)
    disc(c, 32, 32, 0, 30, WHITE, soft=True)
    return c


def ring_band():
    c = Canvas(256, 256)
    # The band of the lower half in the texture's own orientation.
    disc(c, 128, 128, 92, 124, argb(200, 60, 56, 48))
    c.fill(0, 0, 256, 128, 0)
    return c


BUTTON_STATES = [argb(255, 150, 150, 150), argb(255, 220, 220, 220), argb(255, 80, 170, 80),
                 argb(255, 150, 230, 150), argb(255, 230, 190, 60), argb(255, 60, 60, 60)]


def buttons():
    c = Canvas(256, 512)
    for index in range(27):
        x, y = (index % 4) * 64, (index // 4) * 64
        if index < 24:
            colour, number = BUTTON_STATES[index // 4], index % 4
            disc(c, x + 32, y + 32, 0, 15, colour)
            for d in range(number + 1):
                c.fill(x + 21 + d * 6, y + 30, x + 25 + d * 6, y + 34, argb(255, 20, 20, 20))
        else:
            colour = [argb(255, 200, 60, 60), argb(255, 250, 120, 120),
                      argb(255, 70, 50, 50)][index - 24]
            disc(c, x + 32, y + 32, 0, 15, colour)
            c.line(x + 25, y + 25, x + 38, y + 38, WHITE, thick=2)
            c.line(x + 38, y + 25, x + 25, y + 38, WHITE, thick=2)
    return c


FLAG_COLOURS = [argb(255, 240, 240, 240), argb(255, 80, 140, 250), argb(255, 250, 200, 60),
                argb(255, 220, 90, 220)]


def flags():
    c = Canvas(128, 64)
    for index in range(8):
        x, y = (index % 4) * 32, (index // 4) * 32
        if index >= 4:
            disc(c, x + 16, y + 16, 12, 15, argb(255, 255, 255, 255))
        c.fill(x + 10, y + 4, x + 12, y + 29, argb(255, 60, 40, 20))
        c.triangle([(x + 12, y + 4), (x + 27, y + 10), (x + 12, y + 16)],
                   FLAG_COLOURS[index % 4])
    return c


def pictures():
    return {50465: sprites(), 50466: target_ring(), 50468: ping(), 49225: ripple(),
            23867: arrow(WHITE), 158487: arrow(argb(255, 255, 200, 60)), 143017: glass(),
            111829: quest_pointer(), 111831: burst(), 256680: ring_band(), 256681: buttons(),
            256682: flags(), FILL: fill()}


def rose_fixed():
    c = Canvas(128, 128)
    for i in range(16):
        a = i * math.pi / 8
        r0 = 44 if i % 4 else 38
        c.line(int(64 + r0 * math.cos(a)), int(64 + r0 * math.sin(a)),
               int(64 + 50 * math.cos(a)), int(64 + 50 * math.sin(a)),
               argb(200, 230, 220, 190), thick=2)
    return c


def rose_turning():
    c = Canvas(128, 128)
    c.triangle([(64, 6), (72, 24), (56, 24)], argb(255, 230, 60, 50))
    return c


def rose():
    """The rose's fixed ticks and turning north mark. Their ids are also the
    start menu's (gmstartmenugen.py), so the local run keeps those."""
    return {143016: rose_fixed(), 143015: rose_turning()}


def local_files():
    """What the local run's archive takes: no world chunks (its map has its
    own picture)."""
    out = {MAP_IMAGE: (256, 256, dxt1_dds(256, 256, lambda bx, by: chunk_block(0, 0, bx, by)))}
    for file_id, c in pictures().items():
        out[file_id] = (c.width, c.height, dds(c))
    return out


def files():
    """{id: (width, height, bytes)}."""
    out = local_files()
    for file_id, c in rose().items():
        out[file_id] = (c.width, c.height, dds(c))
    for cy in range(CHUNKS_Y):
        for cx in range(CHUNKS_X):
            out[CHUNK_BASE + cy * CHUNKS_X + cx] = (CHUNK, CHUNK, chunk(cx, cy))
    return out


def main(argv):
    if len(argv) == 2 and argv[1] == '--list':
        for file_id, (w, h, _) in sorted(files().items()):
            print(file_id, w, h)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for file_id, (_, _, data) in sorted(files().items()):
        with open(os.path.join(argv[1], '%d.dds' % file_id), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
