#!/usr/bin/python3
"""Stored model files for tests, fuzz seeds and benchmarks, written from the
layouts of the stored chunks (geometry 3000, animation 3001 and the small
chunks beside them), with the codecs' encoders.

    mdlgen.py gen CASE        the stored file of CASE, as hex on one line
    mdlgen.py seeds DIR       every case into DIR, one file each
    mdlgen.py grid N          a geometry chunk's file with one N x N grid geoset
    mdlgen.py bloated JSON    a bloated model file (chunks 4000 and 4001 and the
                              name lists) of the description JSON, as hex
    mdlgen.py collision [JSON]  a collision file: {"planes": [[kind, [[nx, ny, nz, d], ...]]],
                              "points": [[flags, kind, x, y, z]]}, as hex
    mdlgen.py bloated-seeds DIR  bloated model and collision files into DIR
"""
import json
import math
import os
import struct
import sys

M32 = 0xFFFFFFFF


def u32(*v):
    return struct.pack('<%dI' % len(v), *v)


def u16(*v):
    return struct.pack('<%dH' % len(v), *v)


def f32(*v):
    return struct.pack('<%df' % len(v), *v)


def riff(kind, chunks):
    out = b'fflq' + bytes([kind])
    for cid, data in chunks:
        out += u32(cid, len(data)) + data
    return out


# --- codecs -----------------------------------------------------------------

def enc_signed(prev, word):
    up = (word - prev) & 0xFFFF
    down = (prev - word) & 0xFFFF
    sign, v = (0, up) if up <= down else (0x40, down)
    first = (v & 0x3F) | sign
    if v < 64:
        return bytes([first])
    second = (v >> 6) & 0x7F
    if v < 1 << 13:
        return bytes([first | 0x80, second])
    return bytes([first | 0x80, second | 0x80, v >> 13])


def enc_ddelta(words):
    out = b''
    last1 = last2 = 0
    for w in words:
        pred = (last1 + (last1 - last2)) & M32
        add = (w - pred) & M32
        sub = (pred - w) & M32
        sign, v = (0x40, add) if add <= sub else (0, sub)
        b = [(v & 0x3F) | sign]
        v >>= 6
        for level in range(4):
            if not v:
                break
            b[-1] |= 0x80
            if level == 3:
                b.append(v)
                v = 0
            else:
                b.append(v & 0x7F)
                v >>= 7
        out += bytes(b)
        last2, last1 = last1, w
    return out


def enc_normal(x, y, z):
    a = max(0, min(65535, round((x + 1) / 3.051804378628731e-05)))
    b = max(0, min(32767, round((y + 1) / 6.103701889514923e-05)))
    return u16(a, b | (0x8000 if z < 0 else 0))


def enc_texcoords(pairs):
    """Run-length texture coordinates of a list of (u, v)."""
    def runs(values):
        lengths, wholes, fractions = [], [], []
        for x in values:
            whole = math.floor(x)
            frac = round((x - whole) / 1.5259021893143654e-05)
            if frac > 65535:
                whole, frac = whole + 1, 0
            if wholes and wholes[-1] == whole and lengths[-1] < 65535:
                lengths[-1] += 1
            else:
                lengths.append(1)
                wholes.append(whole)
            fractions.append(frac)
        return lengths, wholes, fractions
    lu, wu, fu = runs([p[0] for p in pairs])
    lv, wv, fv = runs([p[1] for p in pairs])
    out = u16(len(lu), len(lv)) + u16(*lu) + u16(*lv)
    out += struct.pack('<%dh' % len(wu), *wu) + struct.pack('<%dh' % len(wv), *wv)
    for a, b in zip(fu, fv):
        out += u16(a, b)
    return out


# --- geometry -----------------------------------------------------------------

def geoset(id_, flags, positions, normals, sets, indices, groups, group_bytes, ybytes, anchors,
           tangents=None, bitangents=None):
    V = len(positions)
    S = len(sets)
    flags |= (0x08 if tangents else 0) | (0x10 if bitangents else 0)
    out = u32(flags, id_, len(indices), V, S, len(groups), len(ybytes), len(anchors))
    out += u16(*indices)
    for p in positions:
        out += f32(*p)
    for n in normals:
        out += enc_normal(*n)
    for extra in (tangents, bitangents):
        if extra:
            for n in extra:
                out += enc_normal(*n)
    out += enc_texcoords([uv for s in sets for uv in s])
    out += u16(*groups) + bytes(group_bytes) + bytes(ybytes)
    for a in anchors:
        out += a
    return out


def cloth_record(flags, bend, T, vertices, indices, lock, tables=(1, 2), values=None,
                 records=1, weights=()):
    """vertices: (x, y, z, u0, v0, ...)."""
    P, Q = tables
    V = len(vertices)
    N = V if flags & 0x40 else lock
    values = values if values is not None else list(range(100, 100 + N))
    out = u32(P, Q, 0xC0FFEE) + bytes([flags]) + f32(0.5) + bytes([7, bend, T])
    out += u16(V) + u32(len(indices)) + u16(lock) + bytes([records]) + u16(len(weights))
    out += u32(*range(P)) + u32(*range(10, 10 + Q)) + u32(*values)
    for v in vertices:
        out += f32(*v)
    out += u16(*indices) + bytes(range(36)) * records
    for vertex, weight in weights:
        out += u16(vertex) + bytes([weight])
    return out


def grid_mesh(n, z=lambda x, y: 0.0):
    positions, uvs, indices = [], [], []
    for y in range(n + 1):
        for x in range(n + 1):
            positions.append((float(x), float(y), z(x, y)))
            uvs.append((x / n, y / n))
    for y in range(n):
        for x in range(n):
            a = y * (n + 1) + x
            b, c = a + 1, a + n + 1
            indices += [a, b, c + 1, a, c + 1, c]
    return positions, uvs, indices


def bumpy(x, y):
    return 0.3 * math.sin(1.7 * x) * math.cos(1.3 * y) if (x + y) % 3 else 0.0


def geometry(flags, sections, lod=(0.0, 0.0), counts=(0, 0, 0, 0, 0, 0, 0), class_flags=0x1234):
    A, B, C, T, D, E, X = counts
    head = u32(38, 0x11111111, flags) + bytes(range(12))
    head += bytes([A, B]) + u16(C) + bytes([T, D]) + u16(E) + u32(X, class_flags) + f32(*lod)
    return head + b''.join(sections)


def geometry_case():
    """Every section of the geometry chunk, a textured grid geoset and a cloth."""
    pos, uvs, idx = grid_mesh(6, bumpy)
    V = len(pos)
    normals = [(0.0, 0.6, 0.8)] * V
    second = [(u * 2 - 0.5, v + 3.25) for u, v in uvs]
    anchors = [u16(0) + bytes(10), u16(48) + bytes(10)]
    gs = geoset(0x10007, 0x20, pos, normals, [uvs, second], idx, [20, 29], [3, 4], [9, 8, 7],
                anchors, tangents=[(1.0, 0.0, 0.0)] * V)
    small_pos = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]
    gs2 = geoset(2, 0x06, small_pos, [(0.0, 0.0, -1.0)] * 3, [], [0, 1, 2], [3], [1], [], [],
                 bitangents=[(0.0, 1.0, 0.0)] * 3)
    # Cloth: a 3 x 3 vertex sheet hanging from its top row.
    cv, ci = [], []
    for y in range(3):
        for x in range(3):
            cv.append((float(x), float(-y), 0.0, x / 2, y / 2))
    for y in range(2):
        for x in range(2):
            a = y * 3 + x
            ci += [a, a + 1, a + 4, a, a + 4, a + 3]
    cloth = cloth_record(0x40, 1, 1, cv, ci, 3, weights=[(4, 255), (8, 51)])
    cloth2 = cloth_record(0x02, 0, 0, [c[:3] for c in cv], ci, 3)
    cloth_bytes = cloth + cloth2
    colour = u32(0, 0, 1, 1, 0, 1) + bytes(7) + bytes(16)
    sections = [
        u32(2) + bytes(range(56)),                               # 0x02 lights
        u32(1) + colour,                                         # 0x40
        bytes(range(2 * 8)) + bytes(3 * 9) + bytes(3),           # materials A=2 T=3 X=1
        bytes(9) + bytes(2 * 4) + bytes(2 * 8) + b'one\0two\0' + bytes(8),  # names B=1 D=2 C=2 E=1
        u32(len(cloth_bytes), 2) + cloth_bytes,                  # 0x20 cloth
        u32(1, 1, 1) + bytes(16 + 24 + 48),                      # 0x80 lightning
        u32(2) + gs + gs2,                                       # 0x08 geosets
        u32(1) + u32(1, 1) + bytes(2 + 12),                      # 0x10
        u32(1) + u32(5, 1, 1) + bytes(2 + 12),                   # 0x400
        u32(1, 1) + bytes(84 + 16),                              # 0x200
        u32(1) + u32(2) + bytes(16),                             # 0x100
        u32(4, 1, 2, 3) + bytes([1, 2, 3, 4]),                   # 0x04
    ]
    flags = 0x02 | 0x40 | 0x20 | 0x80 | 0x08 | 0x10 | 0x400 | 0x200 | 0x100 | 0x04 | 0x01
    return geometry(flags, sections, lod=(1e-6, 1e30), counts=(2, 1, 2, 3, 2, 1, 1))


def model_geometry():
    """One material without stages and a grid geoset that uses it."""
    pos, uvs, idx = grid_mesh(6, bumpy)
    gs = geoset(0, 0, pos, [(0.0, 0.0, 1.0)] * len(pos), [uvs], idx, [len(pos)], [1], [0], [])
    material = bytes([0, 0]) + u32(0) + bytes([0, 0])
    return geometry(0x08, [material, u32(1) + gs], lod=(0.02, 0.2), counts=(1, 0, 0, 0, 0, 0, 0))


def grid_case(n):
    """One grid geoset of 2 n n triangles, with both detail levels."""
    pos, uvs, idx = grid_mesh(n, bumpy)
    normals = [(0.0, 0.0, 1.0)] * len(pos)
    gs = geoset(1, 0, pos, normals, [uvs], idx, [len(pos)], [0], [], [])
    return riff(2, [(3000, geometry(0x08, [u32(1) + gs], lod=(0.02, 0.2)))])


# --- animation ----------------------------------------------------------------

def anim_track(head, vec, rot, vec2):
    out = head + u16(len(vec), len(rot), len(vec2))
    out += enc_ddelta([t for t, _ in vec]) + b''.join(f32(*v) for _, v in vec)
    out += enc_ddelta([t for t, _ in rot])
    prev = [0, 0, 0]
    for _, words in rot:
        for i in range(3):
            out += enc_signed(prev[i], words[i])
            prev[i] = words[i]
    out += enc_ddelta([t for t, _ in vec2]) + b''.join(f32(*v) for _, v in vec2)
    return out


def key_track(head, k1, k2):
    out = head + u16(len(k1), len(k2))
    for keys in (k1, k2):
        out += enc_ddelta([t for t, _ in keys]) + b''.join(f32(*v) for _, v in keys)
    return out


ANIM_TRACKS = [
    (bytes(range(16)), [(0, (1.0, 2.0, 3.0)), (100, (4.0, 5.0, 6.0)), (250, (7.0, 8.0, 9.0))],
     [(0, (0, 0, 0)), (50, (16384, 32768, 100)), (1000, (65535, 1, 40000))], [(7, (0.5, 0.5, 0.5))]),
    (bytes(16), [], [], []),
]
KEY_TRACKS = [(bytes(range(20, 40)), [(5, (1.0, 0.0, 0.0)), (6, (0.0, 1.0, 0.0))], [(9, (2.0, 2.0, 2.0))])]
SEQUENCES = [  # id, start, end, first, end, D, C
    (5, 0, 100, 0, 2, 1.5, 11), (9, 100, 200, 2, 3, 2.5, 12), (9, 200, 300, 3, 3, 0.0, 13),
    (12, 300, 400, 3, 4, 3.5, 14)]
TIMES = [(10, 1), (20, 2), (30, 3), (40, 4)]
SOUNDS = [  # F0, id, variant, K, F1, E1, E2, E3
    (0.5, 9, 1, 3, 1.0, 1, 2, 3), (2.0, 5, 0, 4, 1.0, 4, 5, 6), (0.25, 9, 0, 5, 1.0, 7, 8, 9),
    (0.75, 9, 2, 6, 1.0, 1, 1, 1), (9.0, 0xD3BDF2C9, 0, 7, 1.0, 2, 2, 2)]


def animation(flags=0xFFF8, sequences=SEQUENCES, model_sig=0xAB, vis_sig=0xCD, tracks=ANIM_TRACKS,
              times=TIMES, sounds=SOUNDS, class_flags=0x55):
    out = u32(38, 0x22, flags, model_sig, vis_sig, 2, len(sequences), class_flags) + bytes(range(12))
    out += bytes(range(32))                                        # 2 cylinders
    if flags & 0x08:
        out += u32(1) + bytes(range(24))
    if flags & 0x10:
        out += u32(len(tracks), 77) + b''.join(anim_track(*t) for t in tracks)
    if flags & 0x100:
        out += u32(len(times)) + u32(*[t for t, _ in times]) + bytes(b for _, b in times)
    for sid, start, end, first, last, d, c in sequences:
        out += u32(sid, start, end) + bytes([first, last]) + f32(d) + u32(c)
    if flags & 0x4000:
        out += u32(1) + u32(1, 2, 3, 2) + bytes(8)
    if flags & 0x200:
        out += u32(len(sounds), 1)
        for f0, sid, var, k, f1, e1, e2, e3 in sounds:
            out += f32(f0) + u32(sid) + bytes([var, k]) + f32(f1) + u16(e1, e2, e3)
        out += bytes(range(12))
    if flags & 0x40:
        out += u32(1) + u32(1, 1) + bytes(8)
    if flags & 0x20:
        out += u32(len(KEY_TRACKS), 88) + b''.join(key_track(*t) for t in KEY_TRACKS)
    for flag, unit in ((0x800, 8), (0x2000, 5), (0x1000, 20)):
        if flags & flag:
            out += u32(1) + u32(3, 2) + bytes(2 * unit)
    if flags & 0x8000:
        out += u32(1) + u32(9) + bytes([4, 6])
    if flags & 0x80:
        out += u32(1) + u32(1, 2, 3) + bytes(8)
    if flags & 0x400:
        out += u32(1) + u32(1, 1) + bytes(8)
    return out


def full_case(kind=2):
    chunks = [(3000, geometry_case()), (3001, animation()),
              (3002, u32(2, 2) + bytes(range(32))),
              (3003, u32(1, 7, 9)), (3004, u32(1) + 'a\0'.encode('utf-16-le')),
              (3006, u32(1, 7, 9)), (3007, u32(1, 2) + u32(3, 1) + bytes(16) + u32(4, 0)),
              (3008, u32(1, 5)), (3009, u32(1, 6)), (3333, b'dropped')]
    if kind == 5:
        chunks += [(4003, b'first image'), (4010, b'second image')]
    return riff(kind, chunks)


ANIM_TIMES = [(0, 1), (10, 2), (20, 3), (30, 4), (40, 5)]
# Chunks 3001 for combining: a model and files of its skeleton or not.
ANIM_CHUNKS = {
    'anim-model': lambda: animation(0x110, [(1, 0, 10, 0, 2, 1.0, 1), (2, 10, 20, 2, 5, 2.0, 2)],
                                    times=ANIM_TIMES),
    'anim-file': lambda: animation(0x110, [(2, 0, 5, 0, 1, 3.0, 3), (3, 5, 9, 1, 3, 4.0, 4)],
                                   times=[(100, 7), (110, 8), (120, 9)]),
    'anim-stranger': lambda: animation(0x110, [(4, 0, 5, 0, 1, 5.0, 5)], model_sig=0x99,
                                       times=[(100, 7)]),
    'anim-noseq': lambda: animation(0x110, []),
}

def id_path(file_id):
    """An archive file id as the two characters of its pseudo-path."""
    return chr((file_id - 1) % 65280 + 256) + chr((file_id - 1) // 65280 + 256)


def anim_list(names):
    out = u32(1, len(names))
    for name in names:
        out += (name + '\0').encode('utf-16-le')
    return out


CASES = {
    'full': lambda: full_case(2),
    'ui': lambda: full_case(5),
    'geometry': lambda: riff(2, [(3000, geometry_case())]),
    'animation': lambda: riff(2, [(3001, animation())]),
    'grid': lambda: grid_case(8),
    'small': lambda: riff(2, [(3000, geometry(0, [], counts=(0, 0, 0, 0, 0, 0, 0)))]),
    # A model whose materials agree with its geoset, for the loader.
    'model': lambda: riff(2, [(3000, model_geometry()), (3001, animation())]),
    # Names the files the fuzz target bloats into, so that combining runs.
    'combine': lambda: riff(2, [(3001, ANIM_CHUNKS['anim-model']()),
                                (3005, anim_list([id_path(0x7000), id_path(0x7001), 'x.mdl']))]),
}


# --- bloated model files --------------------------------------------------------
# Written straight from the layouts the loader reads, for the loader's tests:
# a description names only what a case needs, the rest takes defaults.

def name_list(names):
    out = u32(len(names))
    for name in names:
        out += (name + '\0').encode('utf-16-le')
    return out


def bloated_skeleton(d):
    """Chunk 4001. d: cylinders [(level, r, top, bottom)], sequences [(id, start, end)],
    points [id or [id, x, y, z]], tracks n, flags, version, impostor, attach (id, scale), class_flags,
    toggles n, sounds [(sequence index, path index, range)], trailer [(path, id)];
    key times: bone_keys [[position, rotation, scale times]] per bone track,
    toggle_times [times] per toggle, texanims [[translation, scale times]],
    colors [times] per colour track (the values are zeros); sound_count overrides
    the sound event count of the header."""
    cylinders = d.get('cylinders', [])
    sequences = d.get('sequences', [(1, 0, 1000)])
    points = d.get('points', [])
    bone_keys = d.get('bone_keys', [[[], [], []]] * d.get('tracks', 1))
    tracks = len(bone_keys)
    toggle_times = d.get('toggle_times', [[7]] * d.get('toggles', 0))
    texanims = d.get('texanims', [])
    colors = d.get('colors', [])
    sounds = d.get('sounds', [])
    trailer = d.get('trailer', [])
    times = d.get('times', 0)
    head = u32(d.get('version', 38), 0, d.get('flags', 0x6), 0xAB, 0xCD, len(cylinders),
               len(sequences), d.get('class_flags', 0x55))
    attach = d.get('attach', (0, 0.0))
    head += f32(d.get('impostor', 0.0)) + u32(attach[0]) + f32(attach[1])
    head += u32(tracks, d.get('track_word', 0), len(points), len(toggle_times))
    head += u16(times, 0) + u32(d.get('sound_count', len(sounds)), len(trailer), len(texanims), 0)
    head += u16(len(colors), 0) + bytes(4)
    assert len(head) == 88
    out = head
    for level, r, top, bottom in cylinders:
        out += u32(level) + f32(r, top, bottom)
    for pid in points:
        # A bare id stands at (1, 2, 3); [id, x, y, z] where it says.
        where = pid[1:] if isinstance(pid, list) else (1.0, 2.0, 3.0)
        out += u32(pid[0] if isinstance(pid, list) else pid) + f32(*where) + u32(0, 0)

    def keys(times, value_bytes):
        return struct.pack('<%di' % len(times), *times) + bytes(value_bytes * len(times))
    out += bytes(16) * tracks
    for a, r, b in bone_keys:
        out += u16(len(a), len(r), len(b)) + keys(a, 12) + keys(r, 16) + keys(b, 12)
    for t in toggle_times:
        out += u32(0, len(t), 0) + struct.pack('<%di' % len(t), *t)
    out += u32(*range(0, 10 * times, 10)) + bytes(range(times))
    for sid, start, end in sequences:
        out += bytes([0]) + u32(sid, start, end) + bytes([0, 0]) + u32(0) + f32(1.0)
    out += u32(*[s[0] for s in sounds])
    for _, path, rng in sounds:
        out += f32(0.0) + u32(path) + f32(rng) + struct.pack('<3h', 1, 2, 3)
    for path, sid in trailer:
        out += u32(path, 0, sid)
    out += bytes(20) * len(texanims)
    for a, b in texanims:
        out += u16(len(a), len(b)) + keys(a, 12) + keys(b, 12)
    for t in colors:
        out += u32(0x1234, len(t)) + keys(t, 4)
    return out


def bloated_geoset(g):
    """g: indices I (a triangle list over 3 vertices repeated), l1, l2, material;
    fvf (stored vertex format: 1 position, 2 group, 4 normal, bits 4..11 texture
    coordinate sets) with positions [[x, y, z] * 3] (the group is 0, the normal
    (0, -1, 0), each coordinate pair (0.5, 0.5)); two_sided: the triangle again
    in the other winding, so that I is 6. A mesh instead: vertices
    [[x, y, z, nx, ny, nz, u, v], ...] and triangles [i, ...], every level of
    detail the same list."""
    fvf = g.get('fvf', 0x1)
    sets = bin((fvf >> 4) & 0xFF).count('1')
    Q, Y = len(g.get('groups', [1])), len(g.get('bones', [0]))
    if 'vertices' in g:
        triangles = g['triangles']
        out = u16(g.get('material', 0), 0)
        out += u32(len(triangles), len(triangles), len(triangles), len(g['vertices']), fvf, Q, Y, 0)
        out += u16(*triangles)
        for x, y, z, nx, ny, nz, u, v in g['vertices']:
            out += f32(x, y, z)
            if fvf & 0x2:
                out += u32(0)
            if fvf & 0x4:
                out += f32(nx, ny, nz)
            out += f32(u, v) * sets
        groups, bones = g.get('groups', [1]), g.get('bones', [0])
        return out + u32(*groups) + u32(*bones)
    I = g.get('indices', 3)
    two_sided = g.get('two_sided', False)
    if two_sided:
        I = 6
    L1, L2 = g.get('l1', I), g.get('l2', g.get('l1', I))
    V = 3
    out = u16(g.get('material', 0), 0) + u32(I, L1, L2, V, fvf, Q, Y, 0)
    tri = lambda n: u16(*[k % 3 for k in range(n)])
    if two_sided:
        tri = lambda n: u16(0, 1, 2, 0, 2, 1)
    out += tri(I)
    if L1 != I:
        out += tri(L1)
    if L2 != L1:
        out += tri(L2)
    for p in g.get('positions', [(0, 0, 0), (1, 0, 0), (0, 1, 0)]):
        out += f32(*p)
        if fvf & 0x2:
            out += u32(0)
        if fvf & 0x4:
            out += f32(0, -1, 0)
        out += f32(0.5, 0.5) * sets
    groups, bones = g.get('groups', [1]), g.get('bones', [0])
    return out + u32(*groups) + u32(*bones)


def collision_geoset(z):
    # Facing -z, the world's up, so that rays going down meet its front.
    return u32(3, 3) + u16(0, 2, 1) + f32(-50, -50, z, 50, -50, z, 0, 50, z)


def bloated_geometry(d):
    """Chunk 4000. d: geosets [{...}], materials n (no stages), collision [z], version,
    class_flags, textures, signature (model, visibility); option: the
    address-mode column's option word (0: no column)."""
    geosets = d.get('geosets', [{}])
    collision = d.get('collision', [])
    section400 = d.get('section400', 0)
    # stages: (u16 flags, signed coordinate set, hash, operation, texture byte[,
    # address mode]), all of material 0; the other materials have none.
    stages = d.get('stages', [])
    option = d.get('option', 0)
    A = d.get('materials', 1)
    T = len(stages)
    # signature: the skeleton's two signature words (0xAB, 0xCD by default
    # there), which a geometry must carry to be combined on it.
    head = u32(d.get('version', 38), 0, 0x08 | (0x10 if collision else 0))
    head += u32(*d.get('signature', (0, 0))) + bytes(4)
    head += bytes([A, 0]) + u16(0) + bytes([T, 0]) + u16(0) + u32(option, d.get('class_flags', 0x1234))
    # clouds: [{slot, life (min, max), scale, emitters: [{type, period, order}]}]
    clouds = d.get('clouds', [])
    emitters = [e for c in clouds for e in c.get('emitters', [{}])]
    cloud_bytes = b''
    for c in clouds:
        own = c.get('emitters', [{}])
        cloud_bytes += u32(0) + struct.pack('<i', c.get('slot', -1)) + u32(0, 0)
        cloud_bytes += f32(c.get('scale', 1.0)) + u32(0) + f32(0.5) + f32(0, 0, 1, 0, 0, 0)
        cloud_bytes += f32(*c.get('life', (1.0, 2.0))) + u32(0, 0, 0, 0) + f32(0) + u32(len(own), 0)
    for e in emitters:
        cloud_bytes += bytes(16) + u32(e.get('order', 0), e.get('type', 0)) + f32(e.get('period', 0.1))
        cloud_bytes += f32(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1)
    head += f32(0, 0) + bytes(4) + u32(len(cloud_bytes), len(clouds), len(emitters), 0)
    head += u32(len(geosets), 0)
    head += u16(len(collision), section400, 0, 0)
    assert len(head) == 84
    out = head
    for i in range(A):
        out += bytes([0, 0]) + u32(0) + bytes([d.get('pixel_shader', 0), T if i == 0 else 0])
    out += u16(*[st[0] for st in stages]) + struct.pack('<%db' % T, *[st[1] for st in stages])
    out += u32(*[st[2] for st in stages]) + bytes(st[3] for st in stages)
    out += bytes(st[4] for st in stages)
    if option:
        out += bytes(st[5] if len(st) > 5 else 0 for st in stages)
    for g in geosets:
        out += bloated_geoset(g)
    for z in collision:
        out += collision_geoset(z)
    for _ in range(section400):
        out += u32(0) + collision_geoset(0.0)
    return out + cloud_bytes


def bloated_file(d):
    chunks = []
    if d.get('geometry', True) is not None:
        chunks.append((4000, bloated_geometry(d.get('geometry') or {})))
    if d.get('skeleton', True) is not None:
        chunks.append((4001, bloated_skeleton(d.get('skeleton') or {})))
    for cid, key in ((4005, 'textures'), (4006, 'sound_names'), (4008, 'lineage')):
        if d.get(key):
            chunks.append((cid, name_list(d[key])))
    return riff(d.get('type', 2), chunks)


def collision_file(class_flags=(0x55, 0x1234), planes=((0, 2), (4, 1)), points=None):
    """planes: per shape (kind, m) for m planes of counting numbers, or (kind,
    [[nx, ny, nz, d], ...]); points: path points [(flags, kind, x, y, z)]."""
    c4011 = u32(1, len(planes))
    for kind, m in planes:
        if isinstance(m, int):
            m = [[float(k) for k in range(4 * i, 4 * i + 4)] for i in range(m)]
        c4011 += u32(kind, len(m)) + b''.join(f32(*p) for p in m)
    if points is None:
        c4004 = u32(2, 1) + bytes(range(16))
    else:
        c4004 = u32(2, len(points))
        for flags, kind, x, y, z in points:
            c4004 += bytes([flags, 0xEE, kind, 0xEE]) + f32(x, y, z)
    return riff(2, [(4012, u32(1, class_flags[1], class_flags[0])), (4004, c4004),
                    (4007, u32(1, 2) + bytes(range(32))), (4011, c4011)])


BLOATED_SEEDS = {
    'plain': lambda: bloated_file({}),
    'points': lambda: bloated_file({'skeleton': {'points': [36543, 7], 'cylinders': [(0, 250, 300, 0), (2, 9, 9, 0)]},
                                    'geometry': {'geosets': [{'indices': 300, 'l1': 150, 'l2': 30}],
                                                 'collision': [10.0]}}),
    'sounds': lambda: bloated_file({'skeleton': {'sounds': [(0, 0, 5.0)], 'trailer': [(0, 4)], 'times': 2},
                                    'sound_names': ['a.wav'], 'textures': ['t.dds']}),
    'skeleton-only': lambda: bloated_file({'geometry': None}),
    'clouds': lambda: bloated_file({'geometry': {'clouds': [{'emitters': [{}, {'type': 2, 'order': 1}]},
                                                            {'slot': 1}]}}),
    'collision': lambda: collision_file(),
}


def main(argv):
    if argv[1] == 'gen':
        print(CASES[argv[2]]().hex())
    elif argv[1] == 'chunk':
        print(ANIM_CHUNKS[argv[2]]().hex())
    elif argv[1] == 'grid':
        sys.stdout.write(grid_case(int(argv[2])).hex() + '\n')
    elif argv[1] == 'bloated':
        print(bloated_file(json.loads(argv[2])).hex())
    elif argv[1] == 'collision':
        d = json.loads(argv[2]) if len(argv) > 2 else {}
        print(collision_file(planes=d.get('planes', ((0, 2), (4, 1))), points=d.get('points')).hex())
    elif argv[1] == 'bloated-seeds':
        os.makedirs(argv[2], exist_ok=True)
        for name, make in BLOATED_SEEDS.items():
            with open(os.path.join(argv[2], name), 'wb') as f:
                f.write(make())
    elif argv[1] == 'seeds':
        os.makedirs(argv[2], exist_ok=True)
        for name, make in CASES.items():
            with open(os.path.join(argv[2], name), 'wb') as f:
                f.write(make())


if __name__ == '__main__':
    main(sys.argv)
