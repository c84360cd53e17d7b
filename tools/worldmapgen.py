#!/usr/bin/env python3
"""Writes a small world for the world map: 4 x 2 detail chunks of 512 map
units, a parchment mosaic, a satellite mosaic of two DXT3 tiles, an
exploration grid, and the view's own textures.

World record (the tests install it): chunkCX 4, chunkCY 2, parchmentCX 2,
parchmentCY 1, parchment texture size 256, satelliteCX 2, satelliteCY 1,
bounds 0, 0, 2048, 1024. A satellite tile is 4 * 64 / 2 = 128 pixels, one
pixel 8 map units; the exploration grid is 64 x 32 cells of 32 units.

    CHUNK_BASE + cy * 4 + cx      chunk (cx, cy), 128 x 128 DXT1
    PARCHMENT_BASE + x            parchment tile x, 256 x 256 ARGB
    SATELLITE_BASE + x            satellite tile x, 128 x 128 DXT3, opaque
    7100001   32 x 32   exploration ramp: alpha grows left to right
    7100002, 7100003  64 x 64   drifting clouds: soft white blotches
    7100004   64 x 64   the clouds' drifting shadows, dark grey on black
    7100005   64 x 64   paper grain, faint dark grey on black
    7100006   16 x 16   a footprint dot
    7100007   64 x 32   the markers: a flag (left), a ring (right)
    7100008, 7100009
              64 x 16   the factions' frontier ribbons: red, blue

and, beside them, explore.bin: the exploration bits as little-endian
32-bit words, rows of 2 words (cell x at bit x % 32 of word x / 32).

    worldmapgen.py OUTDIR              writes every file
    worldmapgen.py --list              prints "id width height" per file
    worldmapgen.py --alpha X Y W H [+X,Y|-X,Y ...]
                                       prints the alpha oracle of a
                                       satellite update, one row a line,
                                       with cells explored (+) or not (-)
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from uiskingen import Canvas, argb, dds  # noqa: E402

CHUNKS_X, CHUNKS_Y = 4, 2
PARCHMENT_X = 2
SATELLITE_X = 2
PARCHMENT_SIZE = 256
TILE = 128
CHUNK_PIXELS = 128
GRID_W, GRID_H = CHUNKS_X * 16, CHUNKS_Y * 16

CHUNK_BASE = 7101000
PARCHMENT_BASE = 7102000
SATELLITE_BASE = 7103000
RAMP = 7100001
OVERLAYS = (7100002, 7100003, 7100004)
GRAIN = 7100005
TRAIL = 7100006
MARKERS = 7100007
RIBBONS = (7100008, 7100009)


CHANGED = {}  # (x, y) -> explored, as a test changed them


def explored(x, y):
    """The explored cells: a disc around cell (20, 14) and a band along the
    top rows of the right half."""
    if not (0 <= x < GRID_W and 0 <= y < GRID_H):
        return False
    if (x, y) in CHANGED:
        return CHANGED[(x, y)]
    return (x - 20) ** 2 + (y - 14) ** 2 <= 81 or (x >= 40 and y < 4)


def explore_words():
    words = []
    for y in range(GRID_H):
        for w in range(GRID_W // 32):
            word = 0
            for b in range(32):
                if explored(w * 32 + b, y):
                    word |= 1 << b
            words.append(word)
    return words


def neighbourhood(x, y):
    return [1 if explored(x - 1 + c, y - 1 + r) else 0 for r in range(3) for c in range(3)]


def alpha_oracle(x0, y0, w, h):
    """Grey values 0 to 255 of the satellite alpha in the w x h pixels from
    (x0, y0): 17 * floor(15 * bilinear corner coverage) of each block's
    exploration cell."""
    rows = []
    for py in range(y0, y0 + h):
        row = []
        for px in range(x0, x0 + w):
            b = neighbourhood(px // 4, py // 4)
            if not any(b):
                row.append(0)
                continue
            tl = (b[0] + b[1] + b[3] + b[4]) / 4
            tr = (b[1] + b[2] + b[4] + b[5]) / 4
            bl = (b[3] + b[4] + b[6] + b[7]) / 4
            br = (b[4] + b[5] + b[7] + b[8]) / 4
            ti, tj = (py % 4) / 4, (px % 4) / 4
            left = tl + (bl - tl) * ti
            right = tr + (br - tr) * ti
            row.append(17 * math.floor(15 * (left + (right - left) * tj)))
        rows.append(row)
    return rows


def terrain(x, y):
    """RGB at map unit (x, y): green land, a lake, a road grid."""
    if x % 256 < 6 or y % 256 < 6:
        return (190, 160, 110)
    if (x - 1300) ** 2 + (y - 500) ** 2 < 180 ** 2:
        return (50, 90, 170)
    shade = 0.5 + 0.25 * math.sin(x / 70.0) * math.cos(y / 55.0)
    return (int(60 + 50 * shade), int(110 + 60 * shade), int(40 + 30 * shade))


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


def dxt_dds(fourcc, width, height, block):
    size = width * height // (2 if fourcc == b'DXT1' else 1)
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x81007, height, width, size, 0, 1)
    header += b'\0' * 44
    header += struct.pack('<II4sIIIII', 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    return header + b''.join(block(bx, by) for by in range(height // 4)
                             for bx in range(width // 4))


def chunk(cx, cy):
    units = 512 / CHUNK_PIXELS

    def block(bx, by):
        c = rgb565(*terrain(int(cx * 512 + bx * 4 * units), int(cy * 512 + by * 4 * units)))
        return struct.pack('<HHI', c | 0x0821, c & ~0x0821, 0)
    return dxt_dds(b'DXT1', CHUNK_PIXELS, CHUNK_PIXELS, block)


def satellite(tx, ty=0, size=TILE, repeat=None):
    """Tile (tx, ty) of size pixels, each 8 map units; repeat (width,
    height) wraps the map units as the small world's chunks repeat."""
    def block(bx, by):
        x, y = (tx * size + bx * 4) * 8, (ty * size + by * 4) * 8
        if repeat:
            x, y = x % repeat[0], y % repeat[1]
        r, g, b = terrain(x, y)
        c = rgb565(r * 3 // 4, g * 3 // 4, b * 3 // 4)
        return b'\xff' * 8 + struct.pack('<HHI', c, c, 0)
    return dxt_dds(b'DXT3', size, size, block)


def parchment(tx):
    c = Canvas(PARCHMENT_SIZE, PARCHMENT_SIZE)
    for y in range(PARCHMENT_SIZE):
        for x in range(PARCHMENT_SIZE):
            n = math.sin((x + tx * PARCHMENT_SIZE) / 13.0) * math.cos(y / 17.0)
            v = int(200 + 20 * n)
            c.put(x, y, argb(255, v, v - 25, v - 70))
    return c


def ramp():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            c.put(x, y, argb(x * 255 // 31, 255, 255, 255))
    return c


def blotches(seed):
    """Clouds, blended by their alpha."""
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            v = math.sin((x + seed * 7) / 6.0) * math.cos((y + seed * 3) / 9.0)
            c.put(x, y, argb(max(0, int(120 * v)), 255, 255, 255))
    return c


# The shadow and grain layers darken what lies beneath by their colour:
# black leaves the map alone, white would blot it out.
def shadows(seed):
    """The clouds' shadows: dark grey patches on black."""
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            v = math.sin((x + seed * 7) / 6.0) * math.cos((y + seed * 3) / 9.0)
            g = max(0, int(70 * v))
            c.put(x, y, argb(255, g, g, g))
    return c


def grain():
    """Paper grain: a faint darkening pattern."""
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            v = ((x * 7 + y * 13) % 9) * 3
            c.put(x, y, argb(255, v, v, v))
    return c


def disc(c, cx, cy, r0, r1, colour):
    for y in range(c.height):
        for x in range(c.width):
            if r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1:
                c.put(x, y, colour)


def dot():
    c = Canvas(16, 16)
    disc(c, 8, 8, 0, 6, argb(255, 120, 60, 30))
    return c


def markers():
    c = Canvas(64, 32)
    gold = argb(255, 255, 210, 60)
    c.fill(6, 2, 9, 30, gold)
    c.triangle([(9, 2), (28, 9), (9, 16)], gold)
    disc(c, 48, 16, 9, 13, argb(255, 230, 40, 40))
    return c


def ribbon(colour):
    c = Canvas(64, 16)
    for y in range(16):
        for x in range(64):
            a = int(255 * (1 - y / 15.0))
            c.put(x, y, argb(a, *colour))
    return c


def view_files():
    """The view's own textures, which the local run's archive takes too."""
    out = {RAMP: (32, 32, lambda: dds(ramp()))}
    for i, fid in enumerate(OVERLAYS[:2]):
        out[fid] = (64, 64, lambda i=i: dds(blotches(i)))
    out[OVERLAYS[2]] = (64, 64, lambda: dds(shadows(2)))
    out[GRAIN] = (64, 64, lambda: dds(grain()))
    out[TRAIL] = (16, 16, lambda: dds(dot()))
    out[MARKERS] = (64, 32, lambda: dds(markers()))
    out[RIBBONS[0]] = (64, 16, lambda: dds(ribbon((220, 50, 40))))
    out[RIBBONS[1]] = (64, 16, lambda: dds(ribbon((40, 90, 230))))
    return out


# The world the local run's world map shows, with its grids as the client's
# constant tables have them (chunks 32 x 16, parchment 8 x 4).
LOCAL_WORLD = 0
LOCAL_CHUNKS = (32, 16)
LOCAL_PARCHMENT = (8, 4)
LOCAL_SATELLITE = (4, 2)
LOCAL_TILE = LOCAL_CHUNKS[0] * 64 // LOCAL_SATELLITE[0]
# The local map's middle on the world map, as its mission record has it:
# on the west shore of the lake.
LOCAL_MAP_POINT = (5226, 2548)
LOCAL_GRID = (LOCAL_CHUNKS[0] * 16, LOCAL_CHUNKS[1] * 16)
BAND_ROWS = 16


def local_explored(x, y):
    """The cells the local character has explored: a disc around the local
    map, the road east from it and the land at its end."""
    mx, my = LOCAL_MAP_POINT[0] // 32, LOCAL_MAP_POINT[1] // 32
    if (x - mx) ** 2 + (y - my) ** 2 <= 9:
        return True
    if mx <= x <= mx + 48 and abs(y - my) <= 1:
        return True
    return (x - mx - 56) ** 2 + (y - my) ** 2 <= 64


def run_bytes(length):
    """A run length as the exploration map codes it: bytes of 255 while they
    last, then the rest."""
    out = bytearray()
    while length >= 255:
        out.append(255)
        length -= 255
    out.append(length)
    return bytes(out)


def local_explore_map():
    """(grid width, grid height, bytes) of the local character's exploration
    map as a game server sends it: per band of 16 rows a little-endian
    16-bit length and the band's runs, unexplored first; every run after
    the first is coded one short."""
    width, height = LOCAL_GRID
    out = bytearray()
    for band in range(height // BAND_ROWS):
        bits = [local_explored(x, y) for y in range(band * BAND_ROWS, (band + 1) * BAND_ROWS)
                for x in range(width)]
        runs, value, length = [], False, 0
        for bit in bits:
            if bit == value:
                length += 1
            else:
                runs.append(length)
                value, length = bit, 1
        runs.append(length)
        coded = run_bytes(runs[0]) + b''.join(run_bytes(n - 1) for n in runs[1:])
        out += struct.pack('<H', len(coded)) + coded
    return width, height, bytes(out)


def table_file_id(table, index):
    """The file id the client's constant tables give entry index of list
    table."""
    import constgen
    return int(constgen.expand("h1000000..1999999", table, index, 0))


def local_files():
    """{id: bytes}: the small world repeated over the local run's world, at
    the file ids the client looks its chunks, parchment and satellite
    tiles up under."""
    chunks = {(cx, cy): chunk(cx, cy) for cy in range(CHUNKS_Y) for cx in range(CHUNKS_X)}
    papers = {x: dds(parchment(x)) for x in range(PARCHMENT_X)}
    out = {}
    columns, rows = LOCAL_CHUNKS
    for cy in range(rows):
        for cx in range(columns):
            out[table_file_id("s_mapChunk%d" % LOCAL_WORLD, cy * columns + cx)] = \
                chunks[(cx % CHUNKS_X, cy % CHUNKS_Y)]
    columns, rows = LOCAL_PARCHMENT
    for py in range(rows):
        for px in range(columns):
            out[table_file_id("s_mapParchment%d" % LOCAL_WORLD, py * columns + px)] = \
                papers[px % PARCHMENT_X]
    # The satellite picture of the same land, the explored parts of which
    # show in colour.
    columns, rows = LOCAL_SATELLITE
    repeat = (CHUNKS_X * 512, CHUNKS_Y * 512)
    for ty in range(rows):
        for tx in range(columns):
            out[table_file_id("s_mapSatellite%d" % LOCAL_WORLD, ty * columns + tx)] = \
                satellite(tx, ty, LOCAL_TILE, repeat)
    return out


def files():
    """{id: (width, height, bytes)}"""
    out = view_files()
    for cy in range(CHUNKS_Y):
        for cx in range(CHUNKS_X):
            out[CHUNK_BASE + cy * CHUNKS_X + cx] = (CHUNK_PIXELS, CHUNK_PIXELS, lambda cx=cx, cy=cy: chunk(cx, cy))
    for x in range(PARCHMENT_X):
        out[PARCHMENT_BASE + x] = (PARCHMENT_SIZE, PARCHMENT_SIZE, lambda x=x: dds(parchment(x)))
    for x in range(SATELLITE_X):
        out[SATELLITE_BASE + x] = (TILE, TILE, lambda x=x: satellite(x))
    return out


def main(argv):
    if len(argv) == 2 and argv[1] == '--list':
        for fid, (w, h, _) in sorted(files().items()):
            print(fid, w, h)
        return 0
    if len(argv) >= 6 and argv[1] == '--alpha':
        for change in argv[6:]:
            x, y = change[1:].split(',')
            CHANGED[(int(x), int(y))] = change[0] == '+'
        for row in alpha_oracle(*(int(a) for a in argv[2:6])):
            print(' '.join(str(v) for v in row))
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for fid, (_, _, make) in files().items():
        with open(os.path.join(argv[1], '%d.dds' % fid), 'wb') as f:
            f.write(make())
    with open(os.path.join(argv[1], 'explore.bin'), 'wb') as f:
        words = explore_words()
        f.write(struct.pack('<%dI' % len(words), *words))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
