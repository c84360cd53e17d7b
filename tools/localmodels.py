#!/usr/bin/env python3
"""The models and textures of the local run's pre-game scene, character
previews and ground flags, made of boxes and flat shapes with painted
textures.

Used by localdata.py: `scene()` and `figure_pieces()` give model
descriptions for tools/mdlgen (`flags()` those of the eight flags the game
view plants, files FLAG_MODELS), `textures()` the DDS files of uiskingen's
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
HEAD_POINT = 39456


def scaled(mesh, k):
    v, t = mesh
    return [[x * k, y * k, z * k, *rest] for x, y, z, *rest in v], t


def atlas_uv(mesh, rect):
    """The mesh's coordinates moved from its own texture into its rectangle
    (x, y, width, height) of the composite's armour target."""
    x, y, w, h = rect
    v, t = mesh
    return [[*p, (x + u * w) / ARMOUR_TARGET, (y + s * h) / ARMOUR_TARGET]
            for *p, u, s in v], t


def figure_pieces(palette):
    """{composite type: model description} of a figure's pieces in the
    palette's clothes; the skeleton is type 1, the face and the hair "face"
    and "hair". Each piece carries its own texture; the clothes' pieces
    (palette ARMOUR) draw from the armour target instead, where the
    composite paints and dyes their cloth."""
    ids = body_texture_ids(palette)
    whole = (0, 0, 1, 1)
    torso = box(-14, 14, -7, 7, -48, -80, (0, 0.5, 1, 1))
    arm = box(14, 21, -4, 4, -44, -80, whole)
    leg = box(2, 12, -5, 5, -5, -48, whole)
    foot = box(2, 13, -6, 10, 0, -6, whole)
    arms, legs, feet = join(arm, mirror_x(arm)), join(leg, mirror_x(leg)), join(foot, mirror_x(foot))
    # The face on the front and the back, plain skin on the other sides.
    cheek = (0.01, 0.02, 0.05, 0.06)
    head = box(-8, 8, -8, 8, -80, -98, whole, sides=[whole, whole, cheek, cheek, cheek, cheek])
    hair = join(box(-9, 9, -9, 9, -96, -104, whole), box(-9, 9, -9, -6, -86, -97, whole))
    piece = lambda mesh, texture: model(scaled(mesh, FIGURE_SCALE), id_path(texture), PLAIN, None,
                                        SIGNATURE)
    if palette == ARMOUR:
        # Address mode 2: the stage reads blit texture 1.
        cloth = lambda mesh, type_: model(scaled(atlas_uv(mesh, ARMOUR_RECTS[type_]), FIGURE_SCALE),
                                          id_path(ids[type_]), PLAIN, 2, SIGNATURE)
    else:
        cloth = lambda mesh, type_: piece(mesh, ids[type_])
    return {
        # The head's point: where the pre-game scene's marker and a card's
        # portrait look.
        1: {"geometry": None, "skeleton": {"flags": 1, "cylinders": [[0, 21, 73, 0]],
                                           "points": [[HEAD_POINT, 0.0, 0.0, -89 * FIGURE_SCALE]]}},
        3: cloth(torso, 3),
        4: cloth(arms, 4),
        5: cloth(legs, 5),
        6: cloth(feet, 6),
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


# ---- Flags -------------------------------------------------------------------

# The marker flags the game view plants on the ground, one per flag index:
# the party's first, then one for each hero, each a banner of its own colour
# on a pole about as tall as a figure.
FLAG_MODELS = tuple(301200 + k for k in range(8))
FLAG_TEXTURES = tuple(310100 + k for k in range(8))
FLAG_COLOURS = [(200, 40, 40), (40, 90, 200), (40, 160, 70), (210, 170, 40), (150, 60, 170),
                (40, 170, 170), (220, 110, 30), (230, 230, 230)]


def flags():
    """{file id: model description} of the eight flags."""
    pole = box(-1, 1, -1, 1, 0, -80, (0, 0, 0.1, 1))
    banner = box(1, 31, -0.5, 0.5, -56, -78, (0.2, 0, 1, 1))
    return {file_id: model(join(pole, banner), id_path(texture), PLAIN,
                           skeleton={"tracks": 1}, fvf=0x15)
            for file_id, texture in zip(FLAG_MODELS, FLAG_TEXTURES)}



# ---- Rewards -----------------------------------------------------------------

# The models a completed quest or mission shows over the game view, each
# with the sequences the completion window plays on it (sequence hash: the
# same length for all, two seconds in the skeleton's 100,000 ticks a second).
REWARD_SEQUENCE_TICKS = 200000
REWARD_MODELS = {
    301094: [0x35e6ae29],
    301107: [0x35e6ae29],
    293044: [0xd08981e2, 0xeed59343, 0x36375250, 0x3000a470, 0xeffc3528],
    175190: [0x31e4da33, 0x36375250, 0x3000a470],
    229493: [0x31e4da33, 0x36375250, 0x3000a470],
    9179: [0xcb8a2e7f, 0xeed59343, 0xb23844d1, 0xeffc3528],
}


def rewards():
    """{file id: model description} of the reward models: a gold chest on a
    stone foot, about 60 units across, centred on the origin."""
    foot = box(-30, 30, -22, 22, 20, 8, (0, 0, 1, 1))
    chest = box(-24, 24, -16, 16, 8, -22, (0, 0, 1, 1))
    lid = box(-26, 26, -18, 18, -22, -32, (0, 0, 1, 1))
    out = {}
    for file_id, sequences in REWARD_MODELS.items():
        skeleton = {"tracks": 1,
                    "sequences": [[sid, 0, REWARD_SEQUENCE_TICKS] for sid in sequences]}
        out[file_id] = model(join(foot, chest, lid), id_path(TEX_GOLD), PLAIN,
                             skeleton=skeleton, fvf=0x15)
    return out

def flag_texture(colour):
    # The pole's wood along the left tenth, the banner's cloth beside it.
    c = Canvas(32, 32)
    c.fill(0, 0, 4, 32, argb(255, 110, 80, 50))
    c.gradient(4, 0, 32, 32, argb(255, *colour), mix(argb(255, *colour), argb(255, 0, 0, 0), 0.4))
    return c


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


# The clothes a game server dresses a character in. A dye turns the hue and
# scales the saturation of the cloth under its mask, so the dyed parts are
# woven in shades of one saturated red (green equal to blue) that any dye
# turns; the trim, belt and hands keep their colours.
ARMOUR = len(PALETTES)
ARMOUR_PALETTE = (argb(255, 170, 50, 50), argb(255, 235, 225, 200), argb(255, 150, 44, 44),
                  argb(255, 120, 40, 40), argb(255, 90, 30, 30))
# The composite's armour target and, by composite type, the rectangle
# (x, y, width, height) its cloth is painted into: the bounding box of the
# component's rectangles there, which the cloth texture's size matches.
ARMOUR_TARGET = 512
ARMOUR_RECTS = {3: (256, 0, 256, 512), 4: (0, 256, 128, 256), 5: (256, 0, 128, 256),
                6: (128, 256, 128, 256)}


def body_texture_ids(palette):
    base = 311100 + 10 * palette
    return {3: base, 4: base + 1, 5: base + 2, 6: base + 3}


# The clothes' textures as the composite reads them: each file id's next id
# holds the same picture at half size, which a composite of half resolution
# reads instead.
ARMOUR_TEXTURES = 311200


def armour_texture_ids():
    """{composite type: (cloth file id, mask file id)} of the clothes."""
    return {type_: (ARMOUR_TEXTURES + 4 * k, ARMOUR_TEXTURES + 4 * k + 2)
            for k, type_ in enumerate((3, 4, 5, 6))}


def halved(canvas):
    c = Canvas(canvas.width // 2, canvas.height // 2)
    for y in range(c.height):
        for x in range(c.width):
            c.put(x, y, canvas.pixels[2 * y * canvas.width + 2 * x])
    return c


def dye_mask(cloth):
    """Opaque where the cloth is of the dyed red, clear elsewhere."""
    c = Canvas(cloth.width, cloth.height, argb(0, 0, 0, 0))
    for k, p in enumerate(cloth.pixels):
        r, g, b = (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF
        if g == b and r > g + 30:
            c.pixels[k] = argb(255, 255, 255, 255)
    return c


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


# The footprints the game view leaves on the ground: an atlas of four
# columns of prints (two of boots, two of bare feet) in two rows of ground
# variants, read by the plain path and by the programmed one.
FOOTPRINT_TEXTURES = (87548, 191423)


def footprints(relief):
    """A 128 x 128 atlas of prints, each a sole and a heel on clear ground;
    with relief the prints are lighter towards their top edge."""
    c = Canvas(128, 128, argb(0, 0, 0, 0))
    for column in range(4):
        for row in range(2):
            x0, y0 = 32 * column, 64 * row
            bare = column < 2
            for y in range(64):
                for x in range(32):
                    # The sole in the cell's upper part, the heel below.
                    dx, dy = (x - 15.5) / 11, (y - 22) / 18
                    hx, hy = (x - 15.5) / 8, (y - 50) / 9
                    if dx * dx + dy * dy > 1 and hx * hx + hy * hy > 1:
                        continue
                    if bare and dy < -0.6 and (x // 4) % 2:
                        continue  # toes
                    shade = 70 + (40 * (64 - y) // 64 if relief else 0) + 20 * row
                    c.put(x0 + x, y0 + y, argb(150, shade, shade - 20, shade - 40))
    return c


def textures():
    """{file id: DDS bytes}."""
    out = {TEX_GROUND: ground(), TEX_STONE: stone(), TEX_SKY: sky(), TEX_HILLS: hills(),
           TEX_GOLD: gold(), TEX_FACE: face(), TEX_HAIR: hair()}
    for file_id, colour in zip(FLAG_TEXTURES, FLAG_COLOURS):
        out[file_id] = flag_texture(colour)
    for k, p in enumerate(PALETTES + [ARMOUR_PALETTE]):
        ids = body_texture_ids(k)
        out[ids[3]] = torso(p)
        out[ids[4]] = arms(p)
        out[ids[5]] = legs(p)
        out[ids[6]] = feet(p)
    files = {file_id: dds_dxt1(c) for file_id, c in out.items()}
    # The masks keep their alpha: uncompressed.
    own = body_texture_ids(ARMOUR)
    for type_, (cloth, mask) in armour_texture_ids().items():
        for file_id, c in ((cloth, out[own[type_]]), (mask, dye_mask(out[own[type_]]))):
            files[file_id] = uiskingen.dds(c) if file_id == mask else dds_dxt1(c)
            files[file_id + 1] = uiskingen.dds(halved(c)) if file_id == mask else dds_dxt1(halved(c))
    return files
