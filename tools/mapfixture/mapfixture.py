#!/usr/bin/env python3
"""Writes small map files for the map tests and fuzz seeds.

usage:
  mapfixture.py (--empty | --flat | ...) [--stage strip|bloat] [--corrupt NAME] -o FILE
  mapfixture.py --seeds DIR    every fixture in both stages, and every damage
  mapfixture.py --list         the damage names, one a line

A map file is a chunk container: "fflq", a type byte, then chunks of
{u32 id, u32 bytes, body}, little-endian, where
id = base | (chunk type << 24) | (stage << 28). Stripped maps (stage 1,
container type 1) are what ships; Bloated maps (stage 2, container type 3)
are what the client loads. Only the standard library is used.

Fixtures:
  --empty   the Header and the Map Parameters of a 6,144 x 6,144 map
  --flat    one 3,072-unit map chunk with a Terrain chunk and its file-name
            list, Mission start points, Locations, one Light, VisData and,
            when Stripped, a Path chunk with one seed point
  --env     one 3,072-unit map chunk of a hill in a lake: Terrain of three
            textures, Water, an Environment with a sky of two layers and
            (Stripped) a path seed on the hill's top; env_files() gives the
            texture files its lists name
  --room, --pillars, --rooms
            the flat map with rooms of collision walls and (Stripped) a
            path seed in each; the client builds their path maps
"""
import argparse
import math
import os
import struct
import sys

STAGE_RAW, STAGE_STRIP, STAGE_BLOAT = 0, 1, 2
STAGES = {"strip": STAGE_STRIP, "bloat": STAGE_BLOAT}
RIFF_TYPE = {STAGE_STRIP: 1, STAGE_BLOAT: 3}
TYPE_DATA, TYPE_LIST = 0, 1

HEADER, TERRAIN, MISSION, PATH, LOCATIONS, PARAMS, LIGHT, VISDATA = 0, 2, 7, 8, 10, 12, 15, 20
WATER, ENVIRONMENT = 6, 9
PROPS = 4
OCCLUDERS, SHORE = 21, 16
SIGHT = 17


def chunk_id(base, stage, ctype=TYPE_DATA):
    return base | ctype << 24 | stage << 28


def container(riff_type, chunks):
    """chunks: list of (id, body); empty bodies are never written."""
    out = bytearray(b"fflq" + bytes([riff_type]))
    for cid, body in chunks:
        if body:
            out += struct.pack("<II", cid, len(body)) + body
    return bytes(out)


def sub(stage, tag, body):
    """One sub-chunk: the tag alone when Stripped, else tag and length."""
    if stage == STAGE_STRIP:
        return bytes([tag]) + body
    return struct.pack("<BI", tag, len(body)) + body


# ---------------------------------------------------------------------------
# Chunk bodies

def occluders_body(occluders, count=None, version=1, end_tag=255):
    """occluders: (value, [(x, y, z), ...]); the chunk is Stripped-framed at
    every stage."""
    out = bytearray(struct.pack("<II", 0x46554342, version))
    out += bytes([0]) + struct.pack("<H", len(occluders) if count is None else count)
    for value, points in occluders:
        out += struct.pack("<BI", len(points), value)
        for point in points:
            out += struct.pack("<3f", *point)
    if end_tag is not None:
        out.append(end_tag)
    return bytes(out)


def shore_body(chains, version=3, count=None, end=True):
    """chains: (flags, height, alpha, wave rate, [(x, y), ...], texture index)."""
    out = bytearray(b"ROHS" + struct.pack("<II", version, len(chains) if count is None else count))
    for flags, height, alpha, rate, points, texture in chains:
        out += struct.pack("<IfffI", flags, height, alpha, rate, len(points))
        for point in points:
            out += struct.pack("<2f", *point)
        out += struct.pack("<I", texture)
    if end:
        out += sub(STAGE_BLOAT, 255, b"")
    return bytes(out)


def header_body(version=3):
    return struct.pack("<II", 0x39871124, version)


def params_body(rect, flags=3 << 24 | 0x20, guid=(0, 0, 0, 0), version=2):
    return struct.pack("<IB4fI4I", 0x5943EEEF, version, *rect, flags, *guid)


def name_list(names, signature=0x29939830, version=1):
    out = bytearray(struct.pack("<IB", signature, version))
    for name in names:
        out += (name + "\0").encode("utf-16-le")
    return bytes(out)


def mission_body(eye, target, whole0, whole1, points, version=10):
    out = bytearray(struct.pack("<IB3f3f", 0x40010020, version, *eye, *target))
    for whole in (whole0, whole1):
        out += struct.pack("<H", len(whole))
        for x, y, angle, value in whole:
            out += struct.pack("<iibI", x, y, angle, value)
    out += struct.pack("<H", len(points))
    for x, y in points:
        out += struct.pack("<ff", x, y)
    return bytes(out)


def light_body(lights, version=2, count=None):
    """lights: (x, y, z, falloff start, falloff end, (b, g, r), intensity byte)."""
    out = bytearray(b"LITE" + struct.pack("<BH", version, len(lights) if count is None else count))
    for x, y, z, start, end, color, intensity in lights:
        out += struct.pack("<iiiII", x, y, z, start, end) + bytes(color) + bytes([intensity])
    return bytes(out)


def locations_body(stage, lists, end_tag=255):
    """lists: {tag: [(x, y, value, angle)]}; Stripped values are u16 and
    angle bytes, Bloated ones floats."""
    out = bytearray(struct.pack("<II", 0x090923F8, 0))
    for tag, records in lists.items():
        body = bytearray(struct.pack("<H", len(records)))
        for x, y, value, angle in records:
            if stage == STAGE_STRIP:
                body += struct.pack("<ffBH", x, y, angle, value)
            else:
                body += struct.pack("<ffff", x, y, value, angle)
        out += sub(stage, tag, bytes(body))
    out += sub(stage, end_tag, b"")
    return bytes(out)


def vis_runs(cells):
    """Run-length codes 256 cell bytes: a byte repeated marks a run, and the
    byte after it counts the cells the run fills after the first."""
    out = bytearray()
    i = 0
    while i < len(cells):
        j = i
        while j < len(cells) and cells[j] == cells[i] and j - i < 256:
            j += 1
        run = j - i
        out += bytes([cells[i]]) if run == 1 else bytes([cells[i], cells[i], run - 1])
        i = j
    return bytes(out)


def visdata_body(columns, rows, chunks, offset=0.0, zero=0):
    """chunks: {(x, y): (base, scale, coded runs)}; others have no data."""
    table = bytearray()
    data = bytearray()
    start = columns * rows * 4
    for y in range(rows):
        for x in range(columns):
            if (x, y) in chunks:
                base, scale, runs = chunks[(x, y)]
                table += struct.pack("<I", start + len(data))
                data += struct.pack("<ff", base, scale) + runs
            else:
                table += struct.pack("<I", 0xFFFFFFFF)
    heights = bytes(table + data)
    return b"VISD" + struct.pack("<IfI", zero, offset, len(heights)) + heights


def terrain_body(stage):
    """A flat terrain of one 32 x 32 chunk at height -100, written by the
    terrain module's own generator; Bloated, every intensity is 200."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "..", "engine", "map", "terrain", "testdata"))
    import trngen
    strip, head, intensity, rest = trngen.chunk({"flat": -100, "wf": 0, "hf": 0, "k": 1,
                                                 "e": 127, "colour": 0, "s1": 128, "s2": 128})
    if stage == STAGE_STRIP:
        return strip
    return head + bytes([200]) * intensity + rest


def trngen_module():
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "..", "engine", "map", "terrain", "testdata"))
    import trngen
    return trngen


# The hill: 16 units a step, below the water (z 0) at the edges, 752 above
# it at the top; z grows downward.
def hill_height(x, y):
    d = ((x - 15.5) ** 2 + (y - 13.5) ** 2) / 70.0
    return 16 * round((160 - 920 * math.exp(-d)) / 16)


def hill_tile(x, y):
    """Sand by the water, grass on the slopes, rock at the top."""
    z = hill_height(x, y)
    return 0 if z > -64 else 1 if z > -480 else 2


# The terrain's light: the elevation byte counts pi/2 / 254 radians, so 83
# is about 29 degrees; the light comes from -x.
HILL_LIGHT = 83


def hill_light_angle():
    return HILL_LIGHT * 282.74334716796875 / 45720


def shadow_code(rows):
    """Run-length codes 272 rows of 272 bits (lists of 0/1), each row from a
    run of clear bits: 255 continues a run by 254 bits, 1-254 end a run of
    that many bits, 0 is an empty run."""
    out = bytearray()
    for row in rows:
        if row[0]:
            out.append(0)
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and row[x + run] == row[x]:
                run += 1
            longs = (run - 1) // 254
            out += bytes([255]) * longs + bytes([run - 254 * longs])
            x += run
    return bytes(out)


def hill_shadows():
    """The hill's coded shadow bitmap and tile bits: a bit (8 x 8 a tile,
    with an 8-bit border) is shadow when the ground toward the light rises
    above the line from it to the light. The ground between corners is
    interpolated; beyond the edges it repeats the edge."""
    step = 12.0 * math.tan(hill_light_angle())  # rise of the light's line a bit
    corner = [[-hill_height(min(x, 31), min(y, 31)) for x in range(33)] for y in range(33)]

    def altitude(tx, ty):
        tx, ty = min(max(tx, 0.0), 32.0), min(max(ty, 0.0), 32.0)
        x0, y0 = min(int(tx), 31), min(int(ty), 31)
        fx, fy = tx - x0, ty - y0
        top = corner[y0][x0] + fx * (corner[y0][x0 + 1] - corner[y0][x0])
        bottom = corner[y0 + 1][x0] + fx * (corner[y0 + 1][x0 + 1] - corner[y0 + 1][x0])
        return top + fy * (bottom - top)

    rows = []
    for v in range(272):
        ty = (v - 8 + 0.5) / 8
        ground = [altitude((u - 8 + 0.5) / 8, ty) for u in range(272)]
        row, horizon = [], -1e9
        for u in range(272):
            # The highest line toward the light from the ground at lower x.
            horizon = max(horizon, ground[u - 1]) - step if u else -1e9
            row.append(1 if horizon > ground[u] + 1.0 else 0)
        rows.append(row)
    tile_bits = bytearray(128)
    for ty in range(32):
        for tx in range(32):
            if all(rows[8 + 8 * ty + j][8 + 8 * tx + i] for j in range(8) for i in range(8)):
                tile_bits[4 * ty + tx // 8] |= 0x80 >> (tx % 8)
    return shadow_code(rows), bytes(tile_bits)


def env_terrain_body(stage):
    trngen = trngen_module()
    strip, head, intensity, rest = trngen.chunk({
        "shape": hill_height, "ids": hill_tile, "types": [0, 1, 2], "flags": [0x41, 0x3C, 0x7F],
        "wf": 0, "hf": 0, "k": 1, "e": HILL_LIGHT, "colour": 0, "s1": 200, "s2": 200,
        "shadow_records": [hill_shadows()]})
    if stage == STAGE_STRIP:
        return strip
    return head + bytes([220]) * intensity + rest


def water_body(quality=0, version=1):
    return struct.pack("<IB", version, quality)


def env_body(names):
    """A global environment only: one row of every table. names: the
    file-name list the indices point into."""
    def index(name):
        return names.index(name) if name else 0xFFFF

    def table(tag, rows):
        return bytes([tag]) + struct.pack("<H", len(rows)) + b"".join(rows)

    cloud = struct.pack("<BBIBBH", 0, 0, 0, 0, 0, 0xFFFF)
    post = bytes(6)
    haze = bytes([210, 190, 170]) + struct.pack("<IIii", 4000, 40000, 0, 0)
    light = bytes([110, 100, 90, 110, 200, 235, 255, 235])
    extra = struct.pack("<H", 0xFFFF)
    sky = struct.pack("<BHHHHBHHB", 0, index("sky.dds"), index("clouds.dds"), 0xFFFF, 0xFFFF,
                      96, 40000, 32768, 0)
    water = struct.pack("<BI10f4B4BHH", 1, 0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.1,
                        120, 70, 20, 170, 255, 200, 150, 140, index("water.dds"), 0xFFFF)
    wind = bytes(4)
    out = bytearray(struct.pack("<II", 0x92991030, 16))
    for tag, row in enumerate([cloud, post, haze, light, extra, sky, water, wind]):
        out += table(tag, [row])
    out += bytes([8]) + bytes(16) + bytes([40])  # the sun 56 degrees down, from -x
    out += table(9, []) + table(11, [])
    out += bytes([255])
    return bytes(out)


def dds_argb(size, pixel):
    """An uncompressed A8R8G8B8 DDS file; pixel(x, y) -> (r, g, b, a)."""
    head = struct.pack("<4s7I44x", b"DDS ", 124, 0x100F, size, size, size * 4, 0, 0)
    head += struct.pack("<2I4s5I", 32, 0x41, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    head += struct.pack("<I16x", 0x1000)
    body = bytearray()
    for y in range(size):
        for x in range(size):
            r, g, b, a = pixel(x, y)
            body += bytes([b, g, r, a])
    return head + bytes(body)


def dds_dxt3(size, pixel):
    """A DXT3 DDS file of one level; pixel(x, y) -> (r, g, b, a). Each
    block's end colours are its darkest and brightest texels, the others
    take the nearest of the four colours between them on that line."""
    head = struct.pack("<4s7I44x", b"DDS ", 124, 0x81007, size, size, size * size, 0, 0)
    head += struct.pack("<2I4s5I", 32, 4, b"DXT3", 0, 0, 0, 0, 0)
    head += struct.pack("<I16x", 0x1000)
    texels = [[pixel(x, y) for x in range(size)] for y in range(size)]
    body = bytearray()
    for by in range(0, size, 4):
        for bx in range(0, size, 4):
            block = [texels[by + j][bx + i] for j in range(4) for i in range(4)]
            alpha = 0
            for t, (_, _, _, a) in enumerate(block):
                alpha |= ((a * 15 + 127) // 255) << (4 * t)
            lum = [2 * r + 4 * g + b for r, g, b, _ in block]
            lo, hi = block[lum.index(min(lum))][:3], block[lum.index(max(lum))][:3]
            c0, c1 = rgb565(*hi), rgb565(*lo)
            if c0 < c1:
                c0, c1, lo, hi = c1, c0, hi, lo
            axis = [h - l for h, l in zip(hi, lo)]
            length = sum(v * v for v in axis)
            indices = 0
            for t, texel in enumerate(block):
                f = sum((c - l) * v for c, l, v in zip(texel, lo, axis)) / length if length else 1.0
                step = min(3, max(0, int(round(f * 3))))  # 0 at lo, 3 at hi
                indices |= (1, 3, 2, 0)[step] << (2 * t)
            body += struct.pack("<QHHI", alpha, c0, c1, indices)
    return head + bytes(body)


def value_noise(seed, cells):
    """Smooth noise in [0, 1] over a square of cells x cells, wrapping."""
    import random
    rng = random.Random(seed)
    grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(u, v):
        x, y = u * cells, v * cells
        x0, y0 = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = lambda i, j: grid[j % cells][i % cells]
        top = g(x0, y0) + fx * (g(x0 + 1, y0) - g(x0, y0))
        bottom = g(x0, y0 + 1) + fx * (g(x0 + 1, y0 + 1) - g(x0, y0 + 1))
        return top + fy * (bottom - top)
    return at


def transition_alpha(x, y):
    """The blend shape of a terrain texture's quadrant at texel (x, y) of
    256: quadrant 0 covers the bottom half of a tile, 1 its top right
    corner, 2 its left half, 3 its bottom right corner (turned by 180
    degrees they cover the opposite parts). Measured across the part of
    the quadrant a tile shows, the edges wave and vanish at its sides."""
    q = (x >= 128) + 2 * (y >= 128)
    p, r = ((x % 128) - 8.5) / 111, ((y % 128) - 8.5) / 111
    if q == 0:
        t = r - 0.5 - 0.06 * math.sin(4 * math.pi * p)
    elif q == 2:
        t = 0.5 - p + 0.06 * math.sin(4 * math.pi * r)
    else:
        dx, dy = 1 - p, r if q == 1 else 1 - r
        angle = math.atan2(dy, dx)
        t = 0.55 + 0.05 * math.sin(4 * angle) - math.hypot(dx, dy)
    return int(255 * min(1.0, max(0.0, t / 0.12 + 0.5)))


def terrain_texture(colour, seed):
    """A 256 x 256 terrain texture: colour(x, y, noise) -> (r, g, b) over the
    blend shapes of its quadrants."""
    noise = value_noise(seed, 16)

    def pixel(x, y):
        r, g, b = colour(x, y, noise(x / 256.0, y / 256.0))
        clamp = lambda v: max(0, min(255, int(v)))
        return (clamp(r), clamp(g), clamp(b), transition_alpha(x, y))
    return dds_dxt3(256, pixel)


def sand(x, y, n):
    # Ripples across the slope, a few to a tile.
    v = 0.5 + 0.35 * math.sin((x + 0.6 * y) / 5.0 + 4 * n) + 0.15 * (n - 0.5)
    return (196 + 40 * v, 172 + 36 * v, 112 + 30 * v)


def grass(x, y, n):
    # Dark and light tufts.
    v = n * n
    return (50 + 70 * v, 95 + 90 * v, 30 + 40 * v)


def rock(x, y, n):
    # Grey slabs with dark cracks where the noise crosses its middle.
    crack = 1.0 - min(1.0, abs(n - 0.5) * 9)
    v = 0.7 + 0.3 * n - 0.55 * crack
    return (150 * v, 140 * v, 132 * v)


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3


ENV_TERRAIN_NAMES = ["sand.dds", "grass.dds", "rock.dds"]
ENV_NAMES = ["sky.dds", "clouds.dds", "water.dds"]


def env_files():
    """The texture files of the env fixture, by the names its lists give."""
    def sky(x, y):
        t = y / 63.0  # the dome's v: 1 at the horizon, 0 at the top
        return (int(70 + 110 * t), int(120 + 90 * t), int(200 + 40 * t), 255)

    def clouds(x, y):
        v = math.sin(x / 5.0) * math.cos(y / 4.0) + math.sin((x + y) / 9.0)
        a = max(0, min(255, int((v - 0.2) * 200)))
        return (255, 255, 255, a)

    def water(x, y):
        v = 0.5 + 0.25 * math.sin(x / 3.0) + 0.25 * math.sin(y / 5.0)
        return (int(40 + 60 * v), int(90 + 70 * v), int(140 + 80 * v), 255)

    return {
        "sand.dds": terrain_texture(sand, 1),
        "grass.dds": terrain_texture(grass, 2),
        "rock.dds": terrain_texture(rock, 3),
        "sky.dds": dds_argb(64, sky),
        "clouds.dds": dds_argb(64, clouds),
        "water.dds": dds_argb(32, water),
    }


PROPS_MAGIC, PROPS_VERSION = 0x39583392, 17


def props_body(stage, props, ids=(), textures=None):
    """The Props chunk. props: (name index, (x, y, z), flags, points) with
    points [(x, y)] absolute; Bloated records stand upright (up (0, 0, -1),
    forward (0, 1, 0)) at scale 1 and radius 0, Stripped ones have angles 0
    and scale byte 128. ids: [(id, prop index)]; textures: [(prop index,
    name index)] or None for no sub-chunk 6. Bloated pathing sub-chunks are
    empty."""
    out = struct.pack("<IB", PROPS_MAGIC, PROPS_VERSION)
    body = struct.pack("<H", len(props))
    for name, (x, y, z), flags, points in props:
        if stage == STAGE_STRIP:
            body += struct.pack("<H3f5B", name, x, y, z, 0, 0, 0, 128, flags) + bytes([len(points)])
            body += b"".join(struct.pack("<hh", int(px - x), int(py - y)) for px, py in points)
        else:
            body += struct.pack("<H3f3f3fffBB", name, x, y, z, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0,
                                1.0, 0.0, flags, len(points))
            body += b"".join(struct.pack("<ff", px, py) for px, py in points)
    out += sub(stage, 0, body)
    if stage != STAGE_STRIP:
        for tag in (1, 2, 3):
            out += sub(stage, tag, struct.pack("<I", 0))
    out += sub(stage, 4, struct.pack("<H", len(ids)) +
               b"".join(struct.pack("<HH", i, p) for i, p in ids))
    if textures is not None:
        out += sub(stage, 6, struct.pack("<BH", 0, len(textures)) +
                   b"".join(struct.pack("<HH", p, n) for p, n in textures))
    return out + sub(stage, 255, b"")


# ---------------------------------------------------------------------------
# Sight

SIGHT_MAGIC, SIGHT_VERSION = 0x53474854, 2


def sight_body(stage, nodes=b"", placements=b"", models=b"", version=SIGHT_VERSION):
    """The Sight chunk: magic and version, then (Bloated) the node,
    placement and model bytes as given; Stripped, the end tag alone, from
    which the bloat builds the rest."""
    out = struct.pack("<II", SIGHT_MAGIC, version)
    if stage != STAGE_STRIP:
        out += sub(stage, 0, nodes) + sub(stage, 1, placements) + sub(stage, 2, models)
    return out + sub(stage, 255, b"")


# ---------------------------------------------------------------------------
# Zones

ZONES = 3
ZONES_MAGIC = 0x59220320
ZONE_ANY_HEIGHT, ZONE_TILT, ZONE_BELOW_REFERENCE, ZONE_SHRINK_ONLY = 0x1, 0x4, 0x80, 0x800
ZONE_ON_FLAGGED_TILES = 0x200


def zone_altitude(code):
    """the reference altitude of a Stripped u16 altitude code"""
    return code * 0.762939453125 - 25000.0


def zone_coverage_rect(vertices, rect):
    """the 192-unit cell rectangle a zone's coverage covers, x1 - x0 a
    multiple of 4"""
    xs, ys = [v[0] for v in vertices], [v[1] for v in vertices]
    x0 = math.floor(max(min(xs), rect[0]) / 192)
    y0 = math.floor(max(min(ys), rect[1]) / 192)
    x1 = math.ceil(min(max(xs), rect[2]) / 192)
    y1 = math.ceil(min(max(ys), rect[3]) / 192)
    width = (x1 - x0 + 3) // 4 * 4
    return x0, y0, x0 + width, y1


def zones_body(stage, defs, groundcover, zones, rect):
    """defs: (id, name, layers) with layers of (fade class, radius, spacing,
    density, scale, pattern, models) and models of (name, cumulative
    probability, flags); groundcover: (name index, size code) pairs; zones:
    (definition id, seed, altitude code, vertices), clockwise seen with y
    up (the inside on the right of each edge). The model names go to
    the chunk's file-name list (zone_names). Bloated coverage marks every
    cell of a zone's rectangle as boundary, so that the loader tests every
    footprint against the polygon itself."""
    strip = stage == STAGE_STRIP
    out = bytearray(struct.pack("<I", ZONES_MAGIC) + (bytes([10]) if strip else struct.pack("<I", 10)))
    body = bytearray(struct.pack("<I", len(defs)))
    for did, name, layers in defs:
        models = [m for layer in layers for m in layer[6]]
        body += struct.pack("<I", did)
        if strip:
            body += (name + "\0").encode("utf-16-le")
        body += struct.pack("<II", len(layers), len(models))
        for index, fmt in ((0, "<I"), (1, "<f"), (2, "<f"), (3, "<f"), (4, "<f")):
            body += b"".join(struct.pack(fmt, layer[index]) for layer in layers)
        body += bytes(layer[5] for layer in layers)
        body += b"".join(struct.pack("<I", len(layer[6])) for layer in layers)
        body += b"".join(struct.pack("<f", m[1]) for m in models)
        body += b"".join(struct.pack("<I", m[2]) for m in models)
    out += sub(stage, 1, bytes(body))
    codes = bytearray((len(groundcover) + 1) // 2)
    for i, (_, code) in enumerate(groundcover):
        codes[i // 2] |= code << (4 * (i & 1))
    cover = struct.pack("<B", len(groundcover)) + b"".join(
        struct.pack("<I", index) for index, _ in groundcover) + bytes(codes)
    out += struct.pack("<BI", 2, len(cover)) + cover
    body = bytearray(struct.pack("<I", len(zones)))
    coverage = bytearray()
    for did, seed, code, vertices in zones:
        body += struct.pack("<IB", did, seed)
        body += struct.pack("<H", code) if strip else struct.pack("<f", zone_altitude(code))
        body += struct.pack("<I", len(vertices)) + b"".join(struct.pack("<ff", *v) for v in vertices)
        if not strip:
            x0, y0, x1, y1 = zone_coverage_rect(vertices, rect)
            body += struct.pack("<i4i", len(coverage), x0, y0, x1, y1)
            coverage += bytes([0x55]) * ((x1 - x0) // 4 * max(y1 - y0, 0))
    out += sub(stage, 3, bytes(body))
    if not strip:
        out += sub(stage, 4, bytes(coverage))
    out += struct.pack("<BI", 255, 0)
    return bytes(out)


def zone_names(defs):
    return [m[0] for _, _, layers in defs for layer in layers for m in layer[6]]


ZONE_DEFS = [
    (1, "meadow", [
        (1, 12.0, 8.0, 0.8, 0.3, 0, [("bush.mdl", 0.6, 0), ("fern.mdl", 1.0, ZONE_TILT)]),
        (2, 40.0, 30.0, 0.9, 0.2, 0, [("tree.mdl", 1.0, ZONE_ON_FLAGGED_TILES)]),
        (0, 4.0, 0.0, 1.0, 0.0, 1, [("grass.mdl", 1.0, ZONE_ANY_HEIGHT)]),
    ]),
    (2, "rocks", [
        (1, 80.0, 50.0, 0.8, 0.1, 4, [("rock.mdl", 0.8, ZONE_SHRINK_ONLY | ZONE_ANY_HEIGHT
                                                   | ZONE_ON_FLAGGED_TILES),
                                       ("boulder.mdl", 1.0, ZONE_BELOW_REFERENCE)]),
    ]),
]
ZONE_GROUNDCOVER = [(3, 2)]  # grass.mdl, 16 x 16 texels
ZONE_RECORDS = [
    (1, 17, 32768, [(180.0, 2100.0), (1500.0, 2950.0), (2900.0, 2500.0), (2800.0, 420.0),
                    (250.0, 300.0)]),
    (2, 0, 32768, [(1400.0, 2900.0), (2950.0, 800.0), (300.0, 500.0)]),
    (0, 5, 30000, [(100.0, 100.0), (100.0, 400.0), (400.0, 400.0), (400.0, 100.0)]),
]


def fixture_zones(stage):
    """F6: the flat 3,072-unit map with a Zones chunk: a meadow of bushes,
    ferns, trees and grass, rocks and boulders, and a zone without a
    definition. A third of the terrain's tiles carry tile flag 0x2, where
    only trees and rocks may stand."""
    rect = (0.0, 0.0, 3072.0, 3072.0)
    return [
        [HEADER, TYPE_DATA, header_body()],
        [PARAMS, TYPE_DATA, params_body(rect)],
        [TERRAIN, TYPE_DATA, terrain_body(stage)],
        [TERRAIN, TYPE_LIST, name_list(["grass.qttx"])],
        [ZONES, TYPE_DATA, zones_body(stage, ZONE_DEFS, ZONE_GROUNDCOVER, ZONE_RECORDS, rect)],
        [ZONES, TYPE_LIST, name_list(zone_names(ZONE_DEFS))],
    ]


COLLISION = 14


def collision_body(polygons, version=0, total=None):
    """The Collision chunk: polygons of (x, y, flags) vertices; total
    overrides the header's vertex count."""
    if total is None:
        total = sum(len(poly) for poly in polygons)
    out = bytearray(struct.pack("<IBHH", 0xFA9A8550, version, len(polygons), total))
    for poly in polygons:
        out.append(len(poly))
        for x, y, flags in poly:
            out += struct.pack("<iiB", x, y, flags)
    return bytes(out)


def path_body_stripped(seeds, checksum=0, sequence=1, fifth=0):
    """The shipped Path chunk: seed points and the author's checksum (and
    the byte after it, which the bloat does not keep); the client builds the
    path maps from them."""
    out = bytearray(struct.pack("<IBI", 0xEEFE704C, 12, sequence))
    out += sub(STAGE_STRIP, 7, struct.pack("<H", len(seeds)) +
               b"".join(struct.pack("<ff", x, y) for x, y in seeds))
    out += sub(STAGE_STRIP, 14, struct.pack("<IB", checksum, fifth))
    out += sub(STAGE_STRIP, 255, b"")
    return bytes(out)


# ---------------------------------------------------------------------------
# Bloated Path chunks written by hand, for the reader's and the search's
# tests that need an exact layout of trapezoids and nodes, prop layers with
# portals, or damage. Maps for everything else are built by the client from
# Stripped fixtures (the walled rooms below).
#
# A path map is a dict: "seeds" [(x, y)], "traps" [trapezoid dicts], "root"
# (a query node) and "portals" [portal dicts]. A trapezoid dict has "top"
# and "bottom" as (y, left x, right x), "above" and "below" as lists of up to
# two trapezoid indices, and optional "left" / "right" portal indices. Query
# nodes are tuples: ("x", (x0, y0), (x1, y1), left, right) for a segment
# stored top end first, ("y", (x, y), above, below), ("t", trapezoid index);
# None is no node, an int a raw stored index. A node object used twice is one shared node. A portal
# dict has "traps" (indices, highest first), "link" (map), "id", "flags" and,
# only for damaged maps, "first" (where its run starts in the list).

PATH_MAGIC, PATH_VERSION = 0xEEFE704C, 12
NODE_NONE, FIRST_Y, FIRST_SINK = 0xFFFFFFFF, 0x40000000, 0x80000000
NODE_KINDS = {"x": 0, "y": 1, "t": 2}


def path_number_nodes(root):
    """Numbers the nodes per kind as the writer does: a depth-first walk
    with a stack, first child pushed first, each node numbered when first
    popped. Returns {kind: [nodes in number order]}."""
    order = {"x": [], "y": [], "t": []}
    seen = set()
    stack = [root] if root is not None else []
    while stack:
        node = stack.pop()
        if id(node) in seen:
            continue
        seen.add(id(node))
        order[node[0]].append(node)
        children = node[3:5] if node[0] == "x" else node[2:4] if node[0] == "y" else ()
        stack += [c for c in children if isinstance(c, tuple)]
    return order


def path_map_body(pmap):
    """The ten sub-chunks of one map: 0, 11, 1, 2, 3, 4, 5, 6, 10, 9."""
    order = path_number_nodes(pmap["root"])
    number = {}
    for kind, nodes in order.items():
        for i, node in enumerate(nodes):
            number[id(node)] = i + {"x": 0, "y": FIRST_Y, "t": FIRST_SINK}[kind]
    vertices = {}

    def vertex(point):
        return vertices.setdefault(tuple(point), len(vertices))

    def ref(node):
        # A plain int stands for a stored index as it is, for damaged maps.
        if isinstance(node, int):
            return node
        return NODE_NONE if node is None else number[id(node)]

    xs = b"".join(struct.pack("<4I", vertex(n[1]), vertex(n[2]), ref(n[3]), ref(n[4]))
                  for n in order["x"])
    ys = b"".join(struct.pack("<3I", vertex(n[1]), ref(n[2]), ref(n[3])) for n in order["y"])
    sinks = b"".join(struct.pack("<I", n[1]) for n in order["t"])
    traps = bytearray()
    for t in pmap["traps"]:
        above = (list(t.get("above", [])) + [-1, -1])[:2]
        below = (list(t.get("below", [])) + [-1, -1])[:2]
        traps += struct.pack("<4i2H6f", *above, *below, t.get("left", 0xFFFF),
                             t.get("right", 0xFFFF), t["top"][0], t["bottom"][0], t["top"][1],
                             t["top"][2], t["bottom"][1], t["bottom"][2])
    run, portals = [], bytearray()
    for portal in pmap.get("portals", []):
        first = portal.get("first", len(run) if portal["traps"] else 0)
        run += portal["traps"]
        portals += struct.pack("<4HB", len(portal["traps"]), first, portal["link"], portal["id"],
                               portal.get("flags", 0))
    seeds = pmap.get("seeds", [])
    root_type = NODE_KINDS[pmap["root"][0]] if pmap["root"] is not None else 0
    counts = [len(seeds), len(vertices), len(pmap["traps"]), len(order["x"]), len(order["y"]),
              len(order["t"]), len(pmap.get("portals", [])), len(run)]
    body = sub(STAGE_BLOAT, 0, struct.pack("<8I", *counts))
    # The seed points' length field counts 16 bytes a point; 8 follow.
    body += struct.pack("<BI", 11, 16 * len(seeds)) + b"".join(struct.pack("<ff", *p) for p in seeds)
    body += sub(STAGE_BLOAT, 1, b"".join(struct.pack("<ff", *p) for p in vertices))
    body += sub(STAGE_BLOAT, 2, bytes(traps))
    body += sub(STAGE_BLOAT, 3, bytes([root_type]))
    body += sub(STAGE_BLOAT, 4, xs) + sub(STAGE_BLOAT, 5, ys) + sub(STAGE_BLOAT, 6, sinks)
    body += sub(STAGE_BLOAT, 10, b"".join(struct.pack("<I", i) for i in run))
    body += sub(STAGE_BLOAT, 9, bytes(portals))
    return body


def path_obstacle_body(columns=0, rows=0, cells=(), obstacles=()):
    """cells: (count, first) per cell, row-major; obstacles: (x, y, r)."""
    out = bytearray(struct.pack("<3H", columns, rows, len(obstacles)))
    for count, first in cells:
        out += struct.pack("<BH", count, first)
    for obstacle in obstacles:
        out += struct.pack("<3f", *obstacle)
    return bytes(out)


def path_body_bloated(maps, props=(), obstacles=None, checksum=0, mismatch=0, sequence=1,
                      terrain_seeds=(), version=PATH_VERSION, magic=PATH_MAGIC):
    """The Path chunk as the client stores it after the bloat. props: the
    prop index of each map (entry 0 a placeholder), or empty."""
    out = bytearray(struct.pack("<3I", magic, version, sequence))
    out += sub(STAGE_BLOAT, 7, struct.pack("<H", len(terrain_seeds)) +
               b"".join(struct.pack("<ff", *p) for p in terrain_seeds))
    out += sub(STAGE_BLOAT, 8, struct.pack("<I", len(maps)) +
               b"".join(path_map_body(m) for m in maps))
    out += sub(STAGE_BLOAT, 12, struct.pack("<H", len(props)) +
               b"".join(struct.pack("<H", p) for p in props))
    out += sub(STAGE_BLOAT, 13, obstacles if obstacles is not None else path_obstacle_body())
    out += sub(STAGE_BLOAT, 14, struct.pack("<IB", checksum, mismatch))
    out += sub(STAGE_BLOAT, 255, b"")
    return bytes(out)


def path_walls(x0, y0, x1, y1, inside):
    """Query nodes that keep points outside the rectangle off the map."""
    right = ("x", (x1, y1), (x1, y0), inside, None)
    left = ("x", (x0, y1), (x0, y0), None, right)
    bottom = ("y", (x0, y0), left, None)
    return ("y", (x1, y1), None, bottom)


def path_room(width=100.0, height=100.0):
    """A room as one trapezoid, its query root a sink."""
    return {"seeds": [(width / 2, height / 2)],
            "traps": [{"top": (height, 0.0, width), "bottom": (0.0, 0.0, width)}],
            "root": ("t", 0)}


def path_pillar(width=300.0, height=300.0, pillar=(100.0, 100.0, 200.0, 200.0)):
    """A room with a square pillar: four trapezoids (above, left of, right
    of and below the pillar) under Y nodes at the pillar's top and bottom
    and X nodes on its sides; the walls keep outside points off the map."""
    px0, py0, px1, py1 = pillar
    traps = [
        {"top": (height, 0.0, width), "bottom": (py1, 0.0, width), "below": [1, 2]},
        {"top": (py1, 0.0, px0), "bottom": (py0, 0.0, px0), "above": [0], "below": [3]},
        {"top": (py1, px1, width), "bottom": (py0, px1, width), "above": [0], "below": [3]},
        {"top": (py0, 0.0, width), "bottom": (0.0, 0.0, width), "above": [1, 2]},
    ]
    sides = ("x", (px0, py1), (px0, py0), ("t", 1), ("x", (px1, py1), (px1, py0), None, ("t", 2)))
    middle = ("y", (px1, py0), sides, ("t", 3))
    inside = ("y", (px0, py1), ("t", 0), middle)
    return {"seeds": [(width / 2, height - 10.0)], "traps": traps,
            "root": path_walls(0.0, 0.0, width, height, inside)}


def path_band(x0, x1, cuts, left=None, right=None):
    """A rectangle [x0, x1] cut at the heights in cuts (top first) into a
    stack of trapezoids; left / right: {trapezoid index: portal index}."""
    left, right = left or {}, right or {}
    traps = []
    for i in range(len(cuts) - 1):
        t = {"top": (cuts[i], x0, x1), "bottom": (cuts[i + 1], x0, x1)}
        if i:
            t["above"] = [i - 1]
        if i < len(cuts) - 2:
            t["below"] = [i + 1]
        if i in left:
            t["left"] = left[i]
        if i in right:
            t["right"] = right[i]
        traps.append(t)
    node = ("t", len(traps) - 1)
    for i in range(len(traps) - 2, -1, -1):
        node = ("y", (x0, cuts[i + 1]), ("t", i), node)
    return traps, node


def path_bridge(deck_prop=5, second_layer=True):
    """Two ground rooms, [0, 100] and [200, 300] by [0, 100], joined only by
    a prop's deck (map 1) over the gap between y 40 and 60 through portals
    1 and 2; when second_layer, map 2 is a second layer of the same prop
    (no portals) and map 3 a layer of prop deck_prop + 1."""
    west, west_root = path_band(0.0, 100.0, [100.0, 60.0, 40.0, 0.0], right={1: 0})
    east, east_root = path_band(200.0, 300.0, [100.0, 60.0, 40.0, 0.0], left={1: 1})
    for t in east:
        t["above"] = [i + 3 for i in t.get("above", [])]
        t["below"] = [i + 3 for i in t.get("below", [])]

    def shift(node):
        if node is None or node[0] == "t":
            return None if node is None else ("t", node[1] + 3)
        return ("y", node[1], shift(node[2]), shift(node[3]))

    root = ("x", (100.0, 100.0), (100.0, 0.0), west_root,
            ("x", (200.0, 100.0), (200.0, 0.0), None, shift(east_root)))
    ground = {"seeds": [(50.0, 50.0)], "traps": west + east,
              "root": path_walls(0.0, 0.0, 300.0, 100.0, root),
              "portals": [{"traps": [1], "link": 1, "id": 1, "flags": 2},
                          {"traps": [4], "link": 1, "id": 2, "flags": 2}]}
    deck = {"seeds": [(150.0, 50.0)],
            "traps": [{"top": (60.0, 100.0, 200.0), "bottom": (40.0, 100.0, 200.0),
                       "left": 0, "right": 1}],
            "root": ("t", 0),
            "portals": [{"traps": [0], "link": 0, "id": 1, "flags": 2},
                        {"traps": [0], "link": 0, "id": 2, "flags": 2}]}
    if not second_layer:
        return [ground, deck], [0, deck_prop]
    return ([ground, deck, path_room(10.0, 10.0), path_room(10.0, 10.0)],
            [0, deck_prop, deck_prop, deck_prop + 1])


def path_maze(trapezoids=5000, seed=1, width=1000.0, band=10.0):
    """A maze of about `trapezoids` trapezoids for timing searches: bands
    of `band` units stacked downward from y 0, each the whole width, its
    left or right part only, or two parts beside a wall, so that routes
    zigzag and branch into dead ends, and now and then a part that nothing
    reaches. Every trapezoid has at most two
    neighbours across each edge; the query graph is a balanced tree of Y
    nodes over the bands with X nodes on the walls."""
    import random
    rnd = random.Random(seed)
    pieces = []  # per band: [(left x, right x)]
    count = 0
    while count < trapezoids:
        kind = rnd.choice(("full", "left", "right", "split", "split", "pocket"))
        if kind == "pocket":
            # Left parts around a split band cut off its right part.
            mid = round(rnd.uniform(0.6, 0.75) * width)
            for band_pieces in ([(0.0, round(rnd.uniform(0.55 * width, mid)))],
                                [(0.0, mid - 5.0), (mid + 5.0, width)],
                                [(0.0, round(rnd.uniform(0.55 * width, mid)))]):
                pieces.append(band_pieces)
                count += len(band_pieces)
            continue
        if kind == "full":
            band_pieces = [(0.0, width)]
        elif kind == "left":
            band_pieces = [(0.0, round(rnd.uniform(0.55, 0.8) * width))]
        elif kind == "right":
            band_pieces = [(round(rnd.uniform(0.2, 0.45) * width), width)]
        else:
            mid = round(rnd.uniform(0.3, 0.7) * width)
            band_pieces = [(0.0, mid - 5.0), (mid + 5.0, width)]
        pieces.append(band_pieces)
        count += len(band_pieces)
    first = []  # index of each band's first trapezoid
    traps = []
    for i, band_pieces in enumerate(pieces):
        first.append(len(traps))
        top, bottom = -band * i, -band * (i + 1)
        for x0, x1 in band_pieces:
            traps.append({"top": (top, x0, x1), "bottom": (bottom, x0, x1), "above": [],
                          "below": []})
    for i in range(len(pieces) - 1):
        for a, (ax0, ax1) in enumerate(pieces[i]):
            for b, (bx0, bx1) in enumerate(pieces[i + 1]):
                if max(ax0, bx0) < min(ax1, bx1):
                    traps[first[i] + a]["below"].append(first[i + 1] + b)
                    traps[first[i + 1] + b]["above"].append(first[i] + a)

    def band_node(i):
        top, bottom = -band * i, -band * (i + 1)
        band_pieces = pieces[i]
        if len(band_pieces) == 2:
            (_, l1), (r0, _) = band_pieces
            right = ("x", (r0, top), (r0, bottom), None, ("t", first[i] + 1))
            return ("x", (l1, top), (l1, bottom), ("t", first[i]), right)
        x0, x1 = band_pieces[0]
        node = ("t", first[i])
        if x1 < width:
            node = ("x", (x1, top), (x1, bottom), node, None)
        if x0 > 0.0:
            node = ("x", (x0, top), (x0, bottom), None, node)
        return node

    def tree(lo, hi):  # bands lo .. hi - 1
        if hi - lo == 1:
            return band_node(lo)
        mid = (lo + hi) // 2
        return ("y", (-1.0, -band * mid), tree(lo, mid), tree(mid, hi))

    height = band * len(pieces)
    root = path_walls(0.0, -height, width, 0.0, tree(0, len(pieces)))
    return {"seeds": [(width / 2, -band / 2)], "traps": traps, "root": root}


# ---------------------------------------------------------------------------
# Fixtures: each a list of [base id, chunk type, body or body maker]

def fixture_empty(stage):
    """the Header and the Map Parameters of a 6,144 x 6,144 map"""
    return [
        [HEADER, TYPE_DATA, header_body()],
        [PARAMS, TYPE_DATA, params_body((-3072.0, -3072.0, 3072.0, 3072.0))],
    ]


FLAT_VIS = vis_runs([7, 7, 7, 7] + [0] * 252)


def fixture_flat(stage):
    """one 3,072-unit map chunk: Terrain with its file-name list, Mission,
    Locations, one Light, VisData and (Stripped) one path seed point"""
    path = [[PATH, TYPE_DATA, path_body_stripped([(1536.0, 1536.0)])]] if stage == STAGE_STRIP else []
    return path + [
        [HEADER, TYPE_DATA, header_body()],
        [PARAMS, TYPE_DATA, params_body((0.0, 0.0, 3072.0, 3072.0), guid=(1, 2, 3, 4))],
        [TERRAIN, TYPE_DATA, terrain_body(stage)],
        [TERRAIN, TYPE_LIST, name_list(["grass.qttx"])],
        [MISSION, TYPE_DATA, mission_body((0.0, -500.0, -3000.0), (1536.0, 1536.0, 0.0),
                                          [(1536, 1536, 32, 7)], [(100, 200, -127, 9)],
                                          [(512.5, 640.25)])],
        [LOCATIONS, TYPE_DATA, locations_body(stage, {0: [(10.0, 20.0, 65535, 64)]}
                                              if stage == STAGE_STRIP else
                                              {0: [(10.0, 20.0, 65534.0, math.pi / 2)]})],
        [LIGHT, TYPE_DATA, light_body([(100, 200, -300, 50, 400, (0x10, 0x20, 0x30), 128)])],
        [VISDATA, TYPE_DATA, visdata_body(1, 1, {(0, 0): (-100.0, 2.0, FLAT_VIS)})],
    ]


def fixture_env(stage):
    """one 3,072-unit map chunk of a hill in a lake: Terrain of three
    textures, Water, an Environment whose sky has two layers and (Stripped)
    a path seed on the hill's top, from which the client builds the ground's
    path map that characters walk on"""
    path = [[PATH, TYPE_DATA, path_body_stripped([(1536.0, 1536.0)])]] if stage == STAGE_STRIP else []
    return path + [
        [HEADER, TYPE_DATA, header_body()],
        [PARAMS, TYPE_DATA, params_body((0.0, 0.0, 3072.0, 3072.0))],
        [TERRAIN, TYPE_DATA, env_terrain_body(stage)],
        [TERRAIN, TYPE_LIST, name_list(ENV_TERRAIN_NAMES)],
        [WATER, TYPE_DATA, water_body()],
        [ENVIRONMENT, TYPE_DATA, env_body(ENV_NAMES)],
        [ENVIRONMENT, TYPE_LIST, name_list(ENV_NAMES)],
    ]


# Grass alone on the hill's southern slope, up to where the rock begins.
MEADOW_DEFS = [
    (1, "grass", [(0, 4.0, 0.0, 1.0, 0.0, 1, [("grass.mdl", 1.0, ZONE_ANY_HEIGHT)])]),
]
MEADOW_RECORDS = [
    (1, 9, 32768, [(700.0, 500.0), (700.0, 1500.0), (2300.0, 1500.0), (2300.0, 500.0)]),
]


def fixture_meadow(stage):
    """F7's hill in a lake with a Zones chunk of groundcover: grass on the
    slope that faces the map's bottom edge."""
    rect = (0.0, 0.0, 3072.0, 3072.0)
    return fixture_env(stage) + [
        [ZONES, TYPE_DATA, zones_body(stage, MEADOW_DEFS, [(0, 2)], MEADOW_RECORDS, rect)],
        [ZONES, TYPE_LIST, name_list(zone_names(MEADOW_DEFS))],
    ]


# Walled fixtures: rooms of collision walls on the flat map, each with a
# seed inside, so that the ground's path map is the rooms alone. A room is
# (outline, holes), each a convex polygon of integer corners; a hole is a
# pillar, or a notch that shares stretches of the room's walls. Every edge
# is axis-aligned or has a slope of 1 or 2 either way, so every trapezoid
# corner the build makes is exact in f32.
WALLED_ROOMS = {
    "room": ([([(1000, 800), (1800, 800), (2200, 1200), (2200, 1600), (1600, 2200),
                (1000, 2200), (700, 1600), (700, 1100)], [])],
             [(1500.0, 1500.0)]),
    "pillars": ([([(800, 800), (2400, 800), (2400, 2200), (800, 2200)],
                  [[(1000, 1000), (1200, 1000), (1200, 1200), (1000, 1200)],
                   [(1500, 1000), (1900, 1000), (1700, 1400)],
                   [(1200, 1700), (1400, 1500), (1600, 1700), (1400, 1900)],
                   [(2000, 800), (2400, 800), (2400, 1100), (2000, 1100)]])],
                [(1300.0, 1400.0)]),
    "rooms": ([([(300, 300), (1100, 300), (1100, 1000), (300, 1000)], []),
               ([(1500, 500), (2500, 500), (2500, 900), (2100, 1700), (1500, 1100)], [])],
              [(700.7, 650.3), (2001.6, 901.2)]),
}
# A wall of "rooms" lying wholly on the first room's top wall.
WALLED_COVERED = [(500, 1000), (900, 1000)]


def walled_polygons(name, covered=True):
    """The collision outlines of a walled fixture: each closed by repeating
    its first corner; the covered wall of "rooms" stays open."""
    rooms, _ = WALLED_ROOMS[name]
    polygons = []
    for outline, holes in rooms:
        for poly in [outline] + holes:
            polygons.append([(x, y, 0) for x, y in poly + poly[:1]])
    if name == "rooms" and covered:
        polygons.append([(x, y, 0) for x, y in WALLED_COVERED])
    return polygons


def fixture_walled(name, stage, covered=True):
    rooms, seeds = WALLED_ROOMS[name]
    path = [[PATH, TYPE_DATA, path_body_stripped(seeds)]] if stage == STAGE_STRIP else []
    return path + drop(fixture_flat(stage), PATH) + [
        [COLLISION, TYPE_DATA, collision_body(walled_polygons(name, covered))]]


def fixture_room(stage):
    """F3: the flat map with one room of collision walls, an octagon with
    slanted sides, and the path seed inside it"""
    return fixture_walled("room", stage)


def fixture_pillars(stage):
    """F4: the flat map with a walled room holding a square, a triangle and
    a diamond pillar and a notch in one corner; one seed"""
    return fixture_walled("pillars", stage)


def fixture_rooms(stage, covered=True):
    """F5: the flat map with two walled rooms, a seed in each, and a wall
    lying on one room's wall"""
    return fixture_walled("rooms", stage, covered)


def fixture_large(stage, chunks=8, props=1000, seed=1):
    """A flat map of chunks x chunks terrain chunks with `props` props, each
    standing on a closed footprint (a square or a diamond) that walls it off
    the ground's path map; one path seed on a grid corner, where no
    footprint reaches. For timing the conversion."""
    import random
    rnd = random.Random(seed)
    side = 3072.0 * chunks
    cells = int(side // 768)  # a prop cell is 768 units square
    picked = rnd.sample(range(cells * cells), min(props, cells * cells))
    records = []
    for cell in picked:
        x = (cell % cells + 0.5) * 768.0 + rnd.uniform(-200.0, 200.0)
        y = (cell // cells + 0.5) * 768.0 + rnd.uniform(-200.0, 200.0)
        r = rnd.choice((40, 60, 80))
        corners = ([(-r, -r), (r, -r), (r, r), (-r, r)] if rnd.random() < 0.5 else
                   [(0, -r), (r, 0), (0, r), (-r, 0)])
        points = [(x + dx, y + dy) for dx, dy in corners + corners[:1]]
        records.append((0, (x, y, -100.0), 0, points))
    trngen = trngen_module()
    strip, head, intensity, rest = trngen.chunk({"flat": -100, "wf": chunks - 1, "hf": chunks - 1,
                                                 "k": 1, "e": 127, "colour": 0, "s1": 128,
                                                 "s2": 128})
    terrain = strip if stage == STAGE_STRIP else head + bytes([200]) * intensity + rest
    path = ([[PATH, TYPE_DATA, path_body_stripped([(768.0 * 2, 768.0 * 2)])]]
            if stage == STAGE_STRIP else [])
    return path + [
        [HEADER, TYPE_DATA, header_body()],
        [PARAMS, TYPE_DATA, params_body((0.0, 0.0, side, side), guid=(5, 6, 7, 8))],
        [TERRAIN, TYPE_DATA, terrain],
        [TERRAIN, TYPE_LIST, name_list(["grass.qttx"])],
        [PROPS, TYPE_DATA, props_body(stage, records)],
        [PROPS, TYPE_LIST, name_list(["crate.mdl"])],
    ]


FIXTURES = {"empty": fixture_empty, "flat": fixture_flat, "env": fixture_env}
FIXTURES.update(room=fixture_room, pillars=fixture_pillars, rooms=fixture_rooms)
FIXTURES["zones"] = fixture_zones
FIXTURES["meadow"] = fixture_meadow


def build(chunks, stage, riff_type=None):
    return container(RIFF_TYPE[stage] if riff_type is None else riff_type,
                     [(chunk_id(base, stage, ctype), body) for base, ctype, body in chunks])


# ---------------------------------------------------------------------------
# Damage: each changes the chunks (or the finished bytes) of a fixture.

def replace(chunks, base, ctype, body):
    for chunk in chunks:
        if chunk[0] == base and chunk[1] == ctype:
            chunk[2] = body
            return chunks
    chunks.append([base, ctype, body])
    return chunks


def drop(chunks, base):
    return [c for c in chunks if c[0] != base]


DAMAGE = {
    # name: (chunks -> chunks, bytes -> bytes), either may be None
    "truncated": (None, lambda b: b[:len(b) // 2]),
    "bad-magic": (None, lambda b: b"fflr" + b[4:]),
    "riff-type-2": (None, lambda b: b[:4] + b"\x02" + b[5:]),
    "header-version-2": (lambda c, s: replace(c, HEADER, TYPE_DATA, header_body(2)), None),
    "no-header": (lambda c, s: drop(c, HEADER), None),
    "params-40-bytes": (lambda c, s: replace(c, PARAMS, TYPE_DATA,
                                             params_body((-3072.0, -3072.0, 3072.0, 3072.0))[:40]),
                        None),
    "params-version-3": (lambda c, s: replace(c, PARAMS, TYPE_DATA, params_body(
        (-3072.0, -3072.0, 3072.0, 3072.0), version=3)), None),
    "list-signature": (lambda c, s: replace(c, TERRAIN, TYPE_LIST,
                                            name_list(["a"], signature=0x12345678)), None),
    "list-long-name": (lambda c, s: replace(c, TERRAIN, TYPE_LIST, name_list(["n" * 260])), None),
    "light-count": (lambda c, s: replace(c, LIGHT, TYPE_DATA, light_body(
        [(0, 0, 0, 1, 2, (1, 2, 3), 4)], count=2)), None),
    "mission-version": (lambda c, s: replace(c, MISSION, TYPE_DATA, mission_body(
        (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), [], [], [], version=9)), None),
    "locations-tag": (lambda c, s: replace(c, LOCATIONS, TYPE_DATA,
                                           locations_body(s, {2: []})), None),
    "locations-unended": (lambda c, s: replace(c, LOCATIONS, TYPE_DATA,
                                               locations_body(s, {0: []})[:-(1 if s == STAGE_STRIP else 5)]),
                          None),
    "locations-list-only": (lambda c, s: replace(drop(c, LOCATIONS), LOCATIONS, TYPE_LIST,
                                                 name_list(["spot"])), None),
    "visdata-offset": (lambda c, s: replace(c, VISDATA, TYPE_DATA, b"VISD" + struct.pack(
        "<IfII", 0, 0.0, 4, 1000)), None),
    "visdata-long-run": (lambda c, s: replace(c, VISDATA, TYPE_DATA, visdata_body(
        1, 1, {(0, 0): (0.0, 1.0, bytes([5, 5, 200, 6, 6, 100]))})), None),
    "visdata-short-runs": (lambda c, s: replace(c, VISDATA, TYPE_DATA, visdata_body(
        1, 1, {(0, 0): (0.0, 1.0, bytes([5, 5, 100]))})), None),
    "visdata-word": (lambda c, s: replace(c, VISDATA, TYPE_DATA, visdata_body(1, 1, {}, zero=1)),
                     None),
}


def make(fixture, stage, damage=None):
    chunks = FIXTURES[fixture](stage)
    edit_chunks, edit_bytes = DAMAGE[damage] if damage else (None, None)
    if edit_chunks:
        chunks = edit_chunks(chunks, stage)
    data = build(chunks, stage)
    if edit_bytes:
        data = edit_bytes(data)
    return data


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    which = parser.add_mutually_exclusive_group()
    for name, make_chunks in FIXTURES.items():
        which.add_argument("--" + name, dest="fixture", action="store_const", const=name,
                           help=make_chunks.__doc__)
    parser.add_argument("--stage", choices=sorted(STAGES), default="bloat",
                        help="Stripped (as shipped) or Bloated (as loaded); default bloat")
    parser.add_argument("--corrupt", choices=sorted(DAMAGE), metavar="NAME",
                        help="damage the fixture so (see --list)")
    parser.add_argument("-o", "--output", metavar="FILE")
    parser.add_argument("--seeds", metavar="DIR",
                        help="write every fixture in both stages and every damage to DIR")
    parser.add_argument("--list", action="store_true", help="print the damage names")
    args = parser.parse_args(argv)
    if args.list:
        for name in DAMAGE:
            print(name)
        return 0
    if args.seeds:
        os.makedirs(args.seeds, exist_ok=True)
        for fixture in FIXTURES:
            for stage_name, stage in STAGES.items():
                for damage in [None] + list(DAMAGE):
                    name = "%s-%s%s.map" % (fixture, stage_name, "-" + damage if damage else "")
                    with open(os.path.join(args.seeds, name), "wb") as f:
                        f.write(make(fixture, stage, damage))
        return 0
    if not args.fixture or not args.output:
        parser.error("a fixture and -o FILE are needed")
    with open(args.output, "wb") as f:
        f.write(make(args.fixture, STAGES[args.stage], args.corrupt))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
