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


def files():
    """{id: (width, height, bytes)}."""
    out = {}
    for cy in range(CHUNKS_Y):
        for cx in range(CHUNKS_X):
            out[CHUNK_BASE + cy * CHUNKS_X + cx] = (CHUNK, CHUNK, chunk(cx, cy))
    out[MAP_IMAGE] = (256, 256, dxt1_dds(256, 256, lambda bx, by: chunk_block(0, 0, bx, by)))
    out[FILL] = (32, 32, dds(fill()))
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
