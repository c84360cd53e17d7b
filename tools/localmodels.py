#!/usr/bin/env python3
"""The models and textures of the local run's pre-game scene and character
previews, made of boxes and flat shapes with painted textures.

Used by localdata.py: `scene()` and `figure_pieces()` give model
descriptions for tools/mdlgen, `textures()` the DDS files of uiskingen's
writer, each keyed by archive file id.

The world's up is -z. A figure stands about 73 units tall on z = 0 and
faces +y; each piece is textured by a texture of its own.
"""

import math
import struct

import uiskingen
from uiskingen import Canvas, argb, mix

# Stage of a lit texture (file layer flags 0x2 and 0x8: modulated by the
# vertex lighting) and of a plain one.
LIT = 0x0A
PLAIN = 0
SIGNATURE = [171, 205]
MESH_FVF = 0x17  # position, group, normal, one coordinate set

# ---- Geometry -----------------------------------------------------------------


def box(x0, x1, y0, y1, z0, z1, uv, sides=None):
    """Vertices and triangles of a box; every face maps the rectangle uv
    (u0, v0, u1, v1), the side faces (+y and -y, +x and -x) those of sides
    when given. z0 is the bottom (the larger z)."""
    u0, v0, u1, v1 = uv
    faces = [  # normal, four corners from the top left of the face's picture
        ((0, 1, 0), [(x1, y1, z1), (x0, y1, z1), (x0, y1, z0), (x1, y1, z0)]),
        ((0, -1, 0), [(x0, y0, z1), (x1, y0, z1), (x1, y0, z0), (x0, y0, z0)]),
        ((1, 0, 0), [(x1, y0, z1), (x1, y1, z1), (x1, y1, z0), (x1, y0, z0)]),
        ((-1, 0, 0), [(x0, y1, z1), (x0, y0, z1), (x0, y0, z0), (x0, y1, z0)]),
        ((0, 0, -1), [(x0, y0, z1), (x0, y1, z1), (x1, y1, z1), (x1, y0, z1)]),
        ((0, 0, 1), [(x0, y1, z0), (x0, y0, z0), (x1, y0, z0), (x1, y1, z0)]),
    ]
    vertices, triangles = [], []
    for k, (normal, corners) in enumerate(faces):
        a0, b0, a1, b1 = sides[k] if sides and k < len(sides) else (u0, v0, u1, v1)
        base = len(vertices)
        for (x, y, z), (u, v) in zip(corners, [(a0, b0), (a1, b0), (a1, b1), (a0, b1)]):
            vertices.append([x, y, z, *normal, u, v])
        triangles += [base, base + 1, base + 2, base, base + 2, base + 3]
    return vertices, triangles


def join(*meshes):
    vertices, triangles = [], []
    for v, t in meshes:
        triangles += [len(vertices) + i for i in t]
        vertices += v
    return vertices, triangles


def mirror_x(mesh):
    """The mesh mirrored across x = 0, its windings kept outward."""
    v, t = mesh
    out = [[-x, y, z, -nx, ny, nz, u, w] for x, y, z, nx, ny, nz, u, w in v]
    flipped = []
    for i in range(0, len(t), 3):
        flipped += [t[i], t[i + 2], t[i + 1]]
    return out, flipped


def two_sided(mesh):
    v, t = mesh
    back = []
    for i in range(0, len(t), 3):
        back += [t[i], t[i + 2], t[i + 1]]
    return v, t + back


def model(mesh, texture, flags, mode=None, signature=None, skeleton=None, fvf=MESH_FVF):
    """A model description for mdlgen.bloated_file, drawn from both sides."""
    mesh = two_sided(mesh)
    stage = [flags, 0, 0, 0, 0] + ([mode] if mode is not None else [])
    geometry = {"geosets": [{"fvf": fvf, "vertices": mesh[0], "triangles": mesh[1]}],
                "stages": [stage], "option": 1 if mode is not None else 0}
    if signature:
        geometry["signature"] = signature
    return {"geometry": geometry, "skeleton": skeleton, "textures": [texture]}


# The boxes below are laid out for a figure 104 units tall; the scene's
# camera frames one of about 70.
FIGURE_SCALE = 0.7


def scaled(mesh, k):
    v, t = mesh
    return [[x * k, y * k, z * k, *rest] for x, y, z, *rest in v], t


def figure_pieces(palette):
    """{composite type: model description} of a figure's pieces in the
    palette's clothes; the skeleton is type 1, the face and the hair "face"
    and "hair". Each piece carries its own texture."""
    ids = body_texture_ids(palette)
    whole = (0, 0, 1, 1)
    torso = box(-14, 14, -7, 7, -48, -80, (0, 0.5, 1, 1))
    arm = box(14, 21, -4, 4, -44, -80, whole)
    leg = box(2, 12, -5, 5, -5, -48, whole)
    foot = box(2, 13, -6, 10, 0, -6, whole)
    # The face on the front and the back, plain skin on the other sides.
    cheek = (0.01, 0.02, 0.05, 0.06)
    head = box(-8, 8, -8, 8, -80, -98, whole, sides=[whole, whole, cheek, cheek, cheek, cheek])
    hair = join(box(-9, 9, -9, 9, -96, -104, whole), box(-9, 9, -9, -6, -86, -97, whole))
    piece = lambda mesh, texture: model(scaled(mesh, FIGURE_SCALE), id_path(texture), PLAIN, None,
                                        SIGNATURE)
    return {
        1: {"geometry": None, "skeleton": {"flags": 1, "cylinders": [[0, 21, 73, 0]]}},
        3: piece(torso, ids[3]),
        4: piece(join(arm, mirror_x(arm)), ids[4]),
        5: piece(join(leg, mirror_x(leg)), ids[5]),
        6: piece(join(foot, mirror_x(foot)), ids[6]),
        "face": piece(head, TEX_FACE),
        "hair": piece(hair, TEX_HAIR),
    }


# ---- Scene ---------------------------------------------------------------------

SPOT_POINT = 36543
LANDSCAPE, MARKER, DETAIL_LOW, DETAIL_HIGH, REFLECTION, STAND, SKY, HILLS, STONES = (
    301007, 301072, 300852, 300851, 229360, 164377, 301069, 301016, 301026)
# Scene textures.
TEX_GROUND, TEX_STONE, TEX_SKY, TEX_HILLS, TEX_GOLD = 310001, 310002, 310003, 310004, 310005


def id_path(file_id):
    """The archive pseudo-path of a file id (base/rtl/file.cpp)."""
    return chr((file_id - 1) % 65280 + 256) + chr((file_id - 1) // 65280 + 256)


def ring(radius, bottom, top, segments, uv_repeat, inward, jagged=None):
    """A band around the origin from z = bottom up to z = top (a list per
    segment when jagged)."""
    vertices, triangles = [], []
    for k in range(segments + 1):
        a = 2 * math.pi * k / segments
        x, y = radius * math.cos(a), radius * math.sin(a)
        n = -1 if inward else 1
        h = top if jagged is None else jagged[k % segments]
        u = uv_repeat * k / segments
        vertices.append([x, y, h, n * math.cos(a), n * math.sin(a), 0, u, 0])
        vertices.append([x, y, bottom, n * math.cos(a), n * math.sin(a), 0, u, 1])
    for k in range(segments):
        a, b, c, d = 2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 3
        triangles += [a, c, b, b, c, d] if not inward else [a, b, c, b, d, c]
    return vertices, triangles


def disc(radius, z, segments, uv_scale):
    vertices = [[0, 0, z, 0, 0, -1, 0.5, 0.5]]
    for k in range(segments):
        a = 2 * math.pi * k / segments
        x, y = radius * math.cos(a), radius * math.sin(a)
        vertices.append([x, y, z, 0, 0, -1, 0.5 + uv_scale * x / radius / 2,
                         0.5 + uv_scale * y / radius / 2])
    triangles = []
    for k in range(segments):
        triangles += [0, 1 + (k + 1) % segments, 1 + k]
    return vertices, triangles


def scene():
    """{file id: model description} of the pre-game scene's models."""
    skeleton = {"tracks": 1}
    ground = ([[-6000, -6000, 0, 0, 0, -1, 0, 0], [6000, -6000, 0, 0, 0, -1, 60, 0],
               [6000, 6000, 0, 0, 0, -1, 60, 60], [-6000, 6000, 0, 0, 0, -1, 0, 60]],
              [0, 2, 1, 0, 3, 2])
    stand = join(disc(48, -4, 24, 1.0), ring(48, 0, -4, 24, 6, False))
    # A rough ring of hills far out, and standing stones about the spot.
    heights = [-(260 + 220 * math.sin(k * 1.7) ** 2 + 90 * math.cos(k * 0.6)) for k in range(48)]
    hills = ring(4200, 40, None, 48, 12, True, jagged=heights)
    stones = []
    for k in range(7):
        a = 2 * math.pi * (k + 0.5) / 7
        x, y = 520 * math.cos(a), 520 * math.sin(a) - 200
        h = 70 + 30 * (k % 3)
        stones.append(box(x - 12, x + 12, y - 9, y + 9, 2, -h, (0, 0, 1, 1)))
    marker = ([[0, 0, -7, 0, 0, -1, 0.5, 0], [5, 0, 0, 1, 0, 0, 1, 0.5], [0, 5, 0, 0, 1, 0, 0.5, 1],
               [-5, 0, 0, -1, 0, 0, 0, 0.5], [0, -5, 0, 0, -1, 0, 0.5, 0.5],
               [0, 0, 7, 0, 0, 1, 0.5, 1]],
              [0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4])
    sky = ring(3000, 1400, -2600, 32, 4, True)
    plain = lambda mesh, texture, flags=PLAIN: model(mesh, id_path(texture), flags,
                                                     skeleton=skeleton, fvf=0x15)
    landscape = plain(ground, TEX_GROUND)
    landscape["skeleton"] = {"tracks": 1, "points": [[SPOT_POINT, 0.0, 0.0, 0.0]]}
    # The scene has no water: its reflection is a speck under the ground.
    speck = ([[0, 0, 50, 0, 0, -1, 0, 0], [1, 0, 50, 0, 0, -1, 1, 0], [0, 1, 50, 0, 0, -1, 0, 1]],
             [0, 1, 2])
    pebbles = [box(x - 3, x + 3, y - 2, y + 2, 1, -3, (0, 0, 1, 1))
               for x, y in ((70, 40), (-90, 20), (40, -80), (-60, -70), (110, -30))]
    return {
        LANDSCAPE: landscape,
        MARKER: plain(marker, TEX_GOLD),
        DETAIL_LOW: plain(join(*stones), TEX_STONE),
        DETAIL_HIGH: plain(join(*stones), TEX_STONE),
        REFLECTION: plain(speck, TEX_STONE),
        STAND: plain(stand, TEX_STONE),
        SKY: plain(sky, TEX_SKY),
        HILLS: plain(hills, TEX_HILLS),
        STONES: plain(join(*pebbles), TEX_STONE),
    }


# ---- Textures ------------------------------------------------------------------

def noise(x, y, seed):
    v = math.sin(x * 12.9898 + y * 78.233 + seed * 37.719) * 43758.5453
    return v - math.floor(v)


def ground():
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            t = noise(x // 2, y // 2, 1)
            c.put(x, y, mix(argb(255, 52, 60, 44), argb(255, 74, 82, 56), t))
    for k in range(0, 64, 32):  # worn flagstone seams
        c.fill(0, k, 64, k + 1, argb(255, 40, 44, 34))
        c.fill(k, 0, k + 1, 64, argb(255, 40, 44, 34))
    return c


def stone():
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            c.put(x, y, mix(argb(255, 104, 100, 96), argb(255, 146, 140, 128), noise(x, y, 2)))
    return c


def sky():
    c = Canvas(8, 128)
    c.gradient(0, 0, 8, 80, argb(255, 10, 14, 34), argb(255, 46, 52, 88))
    c.gradient(0, 80, 8, 128, argb(255, 46, 52, 88), argb(255, 150, 116, 96))
    return c


def hills():
    c = Canvas(16, 64)
    c.gradient(0, 0, 16, 64, argb(255, 30, 34, 46), argb(255, 18, 20, 26))
    return c


def gold():
    c = Canvas(8, 8, argb(255, 236, 196, 92))
    c.fill(0, 4, 8, 8, argb(255, 176, 132, 48))
    return c


# Clothes of each profession's figure: tunic, trim, sleeves, trousers, boots.
PALETTES = [
    (argb(255, 150, 40, 36), argb(255, 220, 180, 90), argb(255, 120, 32, 30),
     argb(255, 70, 56, 44), argb(255, 50, 36, 28)),
    (argb(255, 40, 110, 70), argb(255, 200, 200, 170), argb(255, 30, 90, 58),
     argb(255, 60, 64, 80), argb(255, 36, 32, 40)),
    (argb(255, 50, 70, 150), argb(255, 210, 210, 220), argb(255, 40, 56, 120),
     argb(255, 80, 70, 60), argb(255, 40, 34, 30)),
]
SKIN = argb(255, 214, 170, 140)


def torso(p):
    tunic, trim, _, trousers, _ = p
    # The torso shows the lower half.
    c = Canvas(256, 512, tunic)
    c.fill(0, 256, 256, 280, trim)         # collar
    c.fill(0, 440, 256, 464, mix(trim, 0xFF000000, 0.4))  # belt
    c.fill(112, 440, 144, 464, trim)       # buckle
    c.fill(0, 464, 256, 512, trousers)     # hips
    c.fill(124, 280, 132, 440, mix(tunic, 0xFF000000, 0.3))  # seam
    return c


def arms(p):
    _, trim, sleeve, _, _ = p
    c = Canvas(128, 256, sleeve)
    c.fill(0, 176, 128, 192, trim)  # cuff
    c.fill(0, 192, 128, 256, SKIN)  # hand
    return c


def legs(p):
    _, _, _, trousers, boots = p
    c = Canvas(128, 256, trousers)
    c.fill(0, 200, 128, 256, boots)
    c.fill(56, 0, 72, 200, mix(trousers, 0xFF000000, 0.25))
    return c


def feet(p):
    return Canvas(128, 256, p[4])


def face():
    c = Canvas(256, 128, SKIN)
    eye, brow, mouth = argb(255, 40, 36, 50), argb(255, 110, 80, 60), argb(255, 150, 80, 70)
    for x in (72, 160):
        c.fill(x, 44, x + 24, 58, argb(255, 240, 240, 236))
        c.fill(x + 7, 46, x + 17, 58, eye)
        c.fill(x - 4, 30, x + 28, 36, brow)
    c.fill(120, 62, 136, 86, mix(SKIN, 0xFF000000, 0.15))  # nose
    c.fill(100, 98, 156, 106, mouth)
    return c


def hair():
    c = Canvas(256, 256, argb(255, 96, 64, 36))
    for x in range(0, 256, 16):
        c.fill(x, 0, x + 4, 256, argb(255, 72, 46, 26))
    return c


# Composite texture file ids: per palette its torso, arms, legs and feet;
# the face and the hair shared.
TEX_FACE, TEX_HAIR = 311001, 311002


def body_texture_ids(palette):
    base = 311100 + 10 * palette
    return {3: base, 4: base + 1, 5: base + 2, 6: base + 3}


def dds_dxt1(canvas):
    """A DXT1 DDS file of one level: every 4 x 4 block one colour, the mean
    of its pixels. A sixth of the uncompressed size, which the client loads
    that much sooner."""
    w, h = canvas.width, canvas.height
    header = struct.pack('<4sIIIIIII', b'DDS ', 124, 0x81007, h, w, w * h // 2, 0, 1)
    header += b'\0' * 44
    header += struct.pack('<II4sIIIII', 32, 0x4, b'DXT1', 0, 0, 0, 0, 0)
    header += struct.pack('<IIIII', 0x1000, 0, 0, 0, 0)
    assert len(header) == 128
    blocks = bytearray()
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            sums = [0, 0, 0]
            for y in range(by, by + 4):
                for x in range(bx, bx + 4):
                    p = canvas.pixels[y * w + x]
                    sums[0] += (p >> 16) & 0xFF
                    sums[1] += (p >> 8) & 0xFF
                    sums[2] += p & 0xFF
            r, g, b = (v // 16 for v in sums)
            c = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
            blocks += struct.pack('<HHI', c, c, 0)
    return header + bytes(blocks)


def textures():
    """{file id: DDS bytes}."""
    out = {TEX_GROUND: ground(), TEX_STONE: stone(), TEX_SKY: sky(), TEX_HILLS: hills(),
           TEX_GOLD: gold(), TEX_FACE: face(), TEX_HAIR: hair()}
    for k, p in enumerate(PALETTES):
        ids = body_texture_ids(k)
        out[ids[3]] = torso(p)
        out[ids[4]] = arms(p)
        out[ids[5]] = legs(p)
        out[ids[6]] = feet(p)
    return {file_id: dds_dxt1(c) for file_id, c in out.items()}
