#!/usr/bin/python3
"""Reads bloated model files (streams 2 and 11) by their layouts and checks
them against the stored files mdlgen.py writes.

    mdlread.py check CASE     stdin: the model stream, then the collision
                              stream, as hex on two lines; prints "ok" or
                              the faults found, one a line
    mdlread.py bloated        stdin: a bloated model file as hex; prints what
                              its skeleton and geometry chunks hold, as the
                              model loader reads them
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mdlgen  # noqa: E402

FAULTS = []


def expect(cond, what):
    if not cond:
        FAULTS.append(what)


def f32r(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError('read past the end at %d (+%d of %d)' % (self.at, n, len(self.data)))
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def u32(self, n=None):
        v = struct.unpack('<%dI' % (1 if n is None else n), self.take(4 * (1 if n is None else n)))
        return v if n is not None else v[0]

    def u16(self, n=None):
        v = struct.unpack('<%dH' % (1 if n is None else n), self.take(2 * (1 if n is None else n)))
        return v if n is not None else v[0]

    def f32(self, n=None):
        v = struct.unpack('<%df' % (1 if n is None else n), self.take(4 * (1 if n is None else n)))
        return v if n is not None else v[0]

    def end(self):
        return self.at == len(self.data)


def chunks(data):
    assert data[:4] == b'fflq', 'no container'
    out, at = {}, 5
    order = []
    while at < len(data):
        cid, n = struct.unpack_from('<II', data, at)
        out[cid] = data[at + 8:at + 8 + n]
        order.append(cid)
        at += 8 + n
    return data[4], order, out


def unpack_normal(a, b):
    x = f32r(a * 3.051804378628731e-05 - 1)
    y = f32r((b & 0x7FFF) * 6.103701889514923e-05 - 1)
    s = min(f32r(f32r(x * x) + f32r(y * y)), 1.0)
    z = f32r(math.sqrt(1 - s))
    return x, y, (-z if b & 0x8000 else z)


def stride_of(fvf):
    n = 12 + (4 if fvf & 2 else 0) + (12 if fvf & 4 else 0) + (12 if fvf & 0x1000 else 0)
    n += 12 if fvf & 0x2000 else 0
    return n + 8 * bin((fvf >> 4) & 0xFF).count('1')


def check_geoset(r, src, force_group):
    """src: the stored geoset's bytes, parsed here again."""
    s = Reader(src)
    flags, id_, I, V, S, Q, Y, Z = s.u32(8)
    indices = s.u16(I) if I > 1 else (s.u16(),)
    pos = [s.f32(3) for _ in range(V)]
    packed = [s.u16(2) for _ in range(V)]
    tan = [s.u16(2) for _ in range(V)] if flags & 8 else None
    bit = [s.u16(2) for _ in range(V)] if flags & 16 else None
    ru, rv = s.u16(2)
    lens_u = [s.u16() for _ in range(ru)]
    lens_v = [s.u16() for _ in range(rv)]
    whole_u = [struct.unpack('<h', s.take(2))[0] for _ in range(ru)]
    whole_v = [struct.unpack('<h', s.take(2))[0] for _ in range(rv)]
    fracs = [s.u16(2) for _ in range(V * S)]
    groups = [s.u16() for _ in range(Q)]
    gbytes = s.take(Q)
    ybytes = s.take(Y)
    anchors = s.take(12 * Z)

    bid, bflags = r.u16(2)
    bI, L1, L2, bV, fvf, bQ, bY, bZ = r.u32(8)
    expect(bid == id_ & 0xFFFF and bflags == (1 if flags & 0x20 else 0), 'geoset id or flags')
    expect((bI, bV, bQ, bY, bZ) == (I, V, Q, Y, Z), 'geoset counts')
    want_fvf = 1 | 4 | (((1 << S) - 1) << 4) | (0x1000 if tan else 0) | (0x2000 if bit else 0)
    want_fvf |= 2 if (force_group or Q > 1) else 0
    expect(fvf == want_fvf, 'model format %#x, want %#x' % (fvf, want_fvf))
    expect(tuple(r.u16(I) if I > 1 else (r.u16(),)) == tuple(indices), 'full indices')
    lods = []
    if L1 != I:
        lods.append(r.u16(L1))
    if L2 != L1:
        lods.append(r.u16(L2))
    for lod in lods:
        expect(len(lod) % 3 == 0 and len(lod) < 0.9 * I, 'level list size')
        expect(all(i < V for i in lod), 'level index out of range')
    if flags & 2:
        expect(L1 == I, 'level 1 made although switched off')
    stride = stride_of(fvf)
    # Texture coordinates from the runs, set-major.
    tex = []
    ru_i = rv_i = cu = cv = 0
    for k in range(V * S):
        u = f32r(whole_u[ru_i] + fracs[k][0] * 1.5259021893143654e-05)
        v = f32r(whole_v[rv_i] + fracs[k][1] * 1.5259021893143654e-05)
        tex.append((u, v))
        cu += 1
        cv += 1
        if cu == lens_u[ru_i]:
            ru_i, cu = ru_i + 1, 0
        if cv == lens_v[rv_i]:
            rv_i, cv = rv_i + 1, 0
    group_of = []
    for g, n in enumerate(groups):
        group_of += [g] * n
    for k in range(V):
        vb = Reader(r.take(stride))
        expect(vb.f32(3) == pos[k], 'position of vertex %d' % k)
        if fvf & 2:
            g = vb.u32()
            if k < len(group_of):
                expect(g == group_of[k], 'group of vertex %d' % k)
        n = vb.f32(3)
        expect(n == unpack_normal(*packed[k]), 'normal %d' % k)
        for extra in (tan, bit):
            if extra:
                n = vb.f32(3)
                expect(n == unpack_normal(*extra[k]), 'tangent frame %d' % k)
        for sset in range(S):
            expect(vb.f32(2) == tex[sset * V + k], 'texture coordinates of vertex %d' % k)
    expect(list(r.u32(Q) if Q > 1 else ([r.u32()] if Q else [])) == list(gbytes), 'group words')
    expect(list(r.u32(Y) if Y > 1 else ([r.u32()] if Y else [])) == list(ybytes), 'Y words')
    expect(r.take(12 * Z) == anchors, 'anchors')
    return (I, L1, L2)


def stored_cloth(s):
    """One stored cloth record at the reader, by its layout."""
    h = Reader(s.take(31))
    P, Q, c8 = h.u32(3)
    flags = h.take(1)[0]
    f13 = h.take(5)
    bend, T = h.take(2)
    V = h.u16()
    I = h.u32()
    L = h.u16()
    R = h.take(1)[0]
    W = h.u16()
    N = V if flags & 0x40 else L
    rec = dict(P=s.take(4 * P), Q=s.take(4 * Q), values=s.u32(N), head=(c8, f13, bend, T, V, I, L, R))
    rec['vertices'] = [s.f32(3 + 2 * T) for _ in range(V)]
    rec['indices'] = s.u16(I)
    rec['records'] = s.take(36 * R)
    rec['weights'] = [(s.u16(), s.take(1)[0]) for _ in range(W)]
    return rec


def check_cloth(r, src):
    at = r.at
    head = Reader(r.take(46))
    c8 = struct.unpack_from('<I', r.data, at + 8)[0]
    expect((c8, r.data[at + 13:at + 18], r.data[at + 18], r.data[at + 19]) == src['head'][:4],
           'cloth head copy')
    P, Q, _ = head.u32(3)
    flags = head.take(1)[0]
    head.take(5)
    bend, T = head.take(2)
    V = head.u16()
    I, L, R = head.u32(3)
    E, F, G, V1 = head.u16(4)
    I1 = head.u32()
    vsize = 12 + 8 * T
    expect(r.take(4 * P) == src['P'] and r.take(4 * Q) == src['Q'], 'cloth tables')
    values = r.u32(V if flags & 0x40 else L)
    full = [Reader(r.take(vsize)).f32(3 + 2 * T) for _ in range(V)]
    verts = [v[:3] for v in full]
    L0 = src['head'][6]
    expect(full[:L0] == src['vertices'][:L0], 'locked vertices moved')
    expect(sorted(full) == sorted(src['vertices']), 'cloth vertices')
    where = {v: k for k, v in enumerate(src['vertices'])}
    expect(sorted(values) == sorted(src['values']), 'per-vertex values')
    if flags & 0x40:
        expect(all(values[k] == src['values'][where[full[k]]] for k in range(V)),
               'values do not follow their vertices')
    ib0 = r.u16(I)
    expect([full[i] for i in ib0] == [src['vertices'][i] for i in src['indices']], 'full mesh')
    expect(r.take(36 * R) == src['records'], 'cloth records')
    weights = [r.f32() for _ in range(E)]
    expect(E == (V - L if src['weights'] else 0), 'weight count')
    for vertex, byte in src['weights']:
        k = full.index(src['vertices'][vertex])
        expect(abs(weights[k - L] - byte / 255) < 1e-7, 'weight of vertex %d' % vertex)
    for count, mesh in ((F, ib0), (G, None)):
        pairs = [r.u16(2) for _ in range(count)]
        lengths = [r.f32() for _ in range(count)]
        for (a, b), d in zip(pairs, lengths):
            expect(a < b and b < V and not (b < L), 'cloth pair (%d, %d)' % (a, b))
            dd = math.dist(verts[a], verts[b])
            expect(abs(dd - d) < 1e-5, 'rest length of (%d, %d)' % (a, b))
        if mesh is not None:
            edges = set()
            for t in range(0, len(mesh), 3):
                for k in range(3):
                    a, b = mesh[t + k], mesh[t + (k + 1) % 3]
                    if max(a, b) >= L:
                        edges.add((min(a, b), max(a, b)))
            expect(edges <= set(pairs), 'an edge without a constraint')
            if not bend:
                expect(edges == set(pairs), 'constraints beyond the edges')
    ib1 = r.u16(I1) if I1 else ()
    M = 0 if flags & 2 else V - V1
    bary = [r.f32(3) for _ in range(M)]
    corners = [r.u16(3) for _ in range(M)]
    expect(all(abs(sum(b) - 1) < 1e-4 for b in bary), 'barycentric weights')
    expect(all(c < V1 for cs in corners for c in cs), 'transition corners')
    expect(all(i < max(V1, 1) for i in ib1), 'reduced index range')
    return flags, V, V1, F, G, I1


def check_geometry(stored, bloated):
    s, r = mdlgen_reader(stored), Reader(bloated)
    sh = s.take(48)
    bh = r.take(84)
    expect(bh[:48] == sh, 'geometry header not kept')
    flags = struct.unpack_from('<I', sh, 8)[0]
    expect(bh[48] == (2 if flags & 2 else 0), 'light count')
    result = {}
    # The sections in order, as the stored layout gives them.
    if flags & 0x02:
        n = s.u32()
        expect(r.take(28 * n) == s.take(28 * n), 'lights')
    if flags & 0x40:
        n = s.u32()
        expect(struct.unpack_from('<H', bh, 80)[0] == n, 'colour-animation count')
        for _ in range(n):
            h = s.take(24)
            h2, h3, h4, h5 = struct.unpack_from('<4I', h, 8)
            body = s.take(h2 * 7 + (h3 + h4 + h5) * 8)
            expect(r.take(24 + len(body)) == h + body, 'colour animation')
    A, B, C, T, D, E, X = sh[24], sh[25], struct.unpack_from('<H', sh, 26)[0], sh[28], sh[29], \
        struct.unpack_from('<H', sh, 30)[0], struct.unpack_from('<I', sh, 32)[0]
    if A:
        n = A * 8 + T * 9 + (T if X else 0)
        expect(r.take(n) == s.take(n), 'materials')
    if B:
        start = s.at
        s.take(B * 9 + D * (4 if X else 3) + C * 8)
        for _ in range(C):
            while s.take(1) != b'\0':
                pass
        s.take(E * 8)
        expect(r.take(s.at - start) == s.data[start:s.at], 'name table')
    if flags & 0x20:
        size, K = s.u32(2)
        records = [stored_cloth(s) for _ in range(K)]
        bsize, bK = r.u32(2)
        start = r.at
        result['cloth'] = [check_cloth(r, rec) for rec in records]
        expect(bK == K and r.at - start == bsize, 'cloth section size')
    if flags & 0x80:
        a, b, c = s.u32(3)
        n = c * 16 + b * 24 + a * 48
        expect(r.take(n) == s.take(n) and struct.unpack_from('<H', bh, 82)[0] == a, 'lightning')
    if flags & 0x08:
        G = s.u32()
        expect(struct.unpack_from('<I', bh, 68)[0] == G, 'geoset count')
        lods = []
        lod1, lod2 = struct.unpack_from('<2f', sh, 40)
        for _ in range(G):
            start = s.at
            hd = Reader(s.data, s.at)
            fl, _, I, V, S, Q, Y, Z = hd.u32(8)
            size = 32 + 2 * I + 12 * V + 4 * V * (1 + (1 if fl & 8 else 0) + (1 if fl & 16 else 0))
            hd.at = start + size
            ru, rv = hd.u16(2)
            size += 4 + 4 * (ru + rv) + 4 * V * S + 3 * Q + Y + 12 * Z
            lods.append(check_geoset(r, s.take(size), flags & 1))
        result['lods'] = lods
    for flag, head, offset in ((0x10, 0, 76), (0x400, 4, 78)):
        if flags & flag:
            n = s.u32()
            start = s.at
            for _ in range(n):
                s.take(head)
                p, q = s.u32(2)
                s.take(2 * p + 12 * q)
            expect(r.take(s.at - start) == s.data[start:s.at], 'section %#x' % flag)
            expect(struct.unpack_from('<H', bh, offset)[0] == n, 'count of %#x' % flag)
    if flags & 0x200:
        v, w = s.u32(2)
        expect((bh[49], bh[50]) == (v, w), 'bone point counts')
        expect(r.take(84 * w + 16 * v) == s.take(84 * w + 16 * v), 'bone points')
    if flags & 0x100:
        n = s.u32()
        start = s.at
        for _ in range(n):
            s.take(8 * s.u32())
        expect(r.take(s.at - start) == s.data[start:s.at], 'section 0x100')
    if flags & 0x04:
        head = s.take(16)
        size = struct.unpack_from('<I', head)[0]
        expect(bh[52:68] == head and r.take(size) == s.take(size), 'clouds')
    expect(s.end() and r.end(), 'geometry chunk not used up')
    return result


def mdlgen_reader(data):
    return Reader(data)


def quaternion(words):
    """The key's rotation, in doubles, for comparison within rounding."""
    c, s = [], []
    for w in words:
        a = f32r(w * 9.587526437826455e-05 - 3.1415927410125732)
        c.append(math.cos(a))
        s.append(math.sin(a))
    m0 = [[1, 0, 0], [0, c[0], s[0]], [0, -s[0], c[0]]]
    m1 = [[c[1], 0, -s[1]], [0, 1, 0], [s[1], 0, c[1]]]
    m2 = [[c[2], s[2], 0], [-s[2], c[2], 0], [0, 0, 1]]
    mul = lambda a, b: [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]
    m = mul(mul(m0, m1), m2)
    t = m[0][0] + m[1][1] + m[2][2]
    if t > 0:
        rr = math.sqrt(t + 1)
        f = 0.5 / rr
        return ((m[1][2] - m[2][1]) * f, (m[2][0] - m[0][2]) * f, (m[0][1] - m[1][0]) * f, rr / 2)
    i = max(range(3), key=lambda k: m[k][k])
    j, k = (i + 1) % 3, (i + 2) % 3
    rr = math.sqrt(m[i][i] - m[j][j] - m[k][k] + 1)
    f = 0.5 / rr
    q = [0, 0, 0, 0]
    q[i] = rr / 2
    q[3] = (m[j][k] - m[k][j]) * f
    q[j] = (m[j][i] + m[i][j]) * f
    q[k] = (m[k][i] + m[i][k]) * f
    return tuple(q)


def check_animation(bloated, tracks, sequences, sounds, stored_header):
    r = Reader(bloated)
    h = r.take(88)
    expect(h[:44] == stored_header, 'animation header not kept')
    (version, _, flags, _, _, N, seq_count) = struct.unpack_from('<7I', h)
    expect(version == 38, 'animation version')
    r.take(16 * N)
    n_ap = struct.unpack_from('<I', h, 52)[0]
    expect(r.take(24 * n_ap) == bytes(range(24)) * n_ap, 'action points')
    n_tracks = struct.unpack_from('<I', h, 44)[0]
    expect(n_tracks == len(tracks), 'track count')
    heads = [r.take(16) for _ in range(n_tracks)]
    for (head, vec, rot, vec2), got in zip(tracks, heads):
        expect(got == head, 'track head')
        a, rr, b = r.u16(3)
        expect((a, rr, b) == (len(vec), len(rot), len(vec2)), 'track key counts')
        for keys in (vec,):
            expect([r.u32() for _ in keys] == [t for t, _ in keys], 'vector key times')
            expect([r.f32(3) for _ in keys] == [tuple(map(f32r, v)) for _, v in keys], 'vector values')
        expect([r.u32() for _ in rot] == [t for t, _ in rot], 'rotation key times')
        prev = None
        for _, words in rot:
            q = r.f32(4)
            want = quaternion(words)
            if (prev is None and want[3] < 0) or (prev is not None and sum(x * y for x, y in zip(want, prev)) < 0):
                want = tuple(-x for x in want)
            expect(max(abs(x - y) for x, y in zip(q, want)) < 2e-5, 'rotation %s: %s, want %s' % (words, q, want))
            prev = q
        expect([r.u32() for _ in vec2] == [t for t, _ in vec2], 'second vector key times')
        expect([r.f32(3) for _ in vec2] == [tuple(map(f32r, v)) for _, v in vec2], 'second values')
    n80 = struct.unpack_from('<I', h, 56)[0]
    expect(n80 == 1 and r.take(20) == mdlgen.u32(1, 2, 3) + bytes(8), 'section 0x80')
    n_times = struct.unpack_from('<H', h, 60)[0]
    times = r.u32(n_times) if n_times > 1 else ((r.u32(),) if n_times else ())
    r.take(n_times)
    seqs = []
    for _ in range(seq_count):
        rec = r.take(23)
        seqs.append((rec[0],) + struct.unpack_from('<3I', rec, 1) + (rec[13], rec[14]) +
                    struct.unpack_from('<I', rec, 15) + struct.unpack_from('<f', rec, 19))
    if sequences is not None:
        want = [(0, i, s, e, f, l, c, d) for i, s, e, f, l, d, c in sequences]
        expect(seqs == want, 'sequences %s, want %s' % (seqs, want))
    n4000 = struct.unpack_from('<H', h, 82)[0]
    expect(n4000 == 1 and r.take(24) == mdlgen.u32(1, 2, 3, 2) + bytes(8), 'section 0x4000')
    k, m = struct.unpack_from('<2I', h, 64)
    indices = [r.u32() for _ in range(k)]
    bound = [(indices[i],) + struct.unpack('<fIfHHH', r.take(18)) for i in range(k)]
    expect(r.take(12 * m) == bytes(range(12)) * m, 'sound-effect trailer')
    if sounds is not None:
        ids = [s[1] for s in seqs]
        want = []
        for f0, sid, var, kk, f1, e1, e2, e3 in sounds:
            lo = next((i for i, x in enumerate(ids) if x >= sid), len(ids))
            if lo + var < len(ids) and ids[lo + var] == sid:
                want.append((lo + var, f32r(f0), kk, f32r(f1), e1, e2, e3))
            elif sid == 0xD3BDF2C9:
                want.append((0x10000, 0.0, kk, f32r(f1), e1, e2, e3))
        want.sort(key=lambda b: (b[0], struct.unpack('<i', struct.pack('<f', b[1]))[0]))
        expect(bound == want, 'sound effects %s, want %s' % (bound, want))
    n_keys = struct.unpack_from('<I', h, 72)[0]
    expect(n_keys == len(mdlgen.KEY_TRACKS) and struct.unpack_from('<I', h, 76)[0] == 88,
           'key-track counts')
    expect([r.take(20) for _ in range(n_keys)] == [t[0] for t in mdlgen.KEY_TRACKS], 'key-track heads')
    for _, k1, k2 in mdlgen.KEY_TRACKS:
        expect(r.u16(2) == (len(k1), len(k2)), 'key counts')
        for keys in (k1, k2):
            expect([r.u32() for _ in keys] == [t for t, _ in keys], 'key times')
            expect([r.f32(3) for _ in keys] == [tuple(map(f32r, v)) for _, v in keys], 'key values')
    sections = ((struct.unpack_from('<H', h, 80)[0], mdlgen.u32(1, 1) + bytes(8)),
                (h[84], mdlgen.u32(1, 1) + bytes(8)), (h[85], mdlgen.u32(3, 2) + bytes(16)),
                (h[86], mdlgen.u32(3, 2) + bytes(10)), (h[87], mdlgen.u32(3, 2) + bytes(40)))
    for count, body in sections:
        expect(count == 1 and r.take(len(body)) == body, 'copied animation section')
    n_pairs = struct.unpack_from('<H', h, 62)[0]
    pairs = [r.u32() for _ in range(n_pairs)]
    pairs += [r.u32(2) for _ in range(n_pairs)]
    expect(r.end(), 'animation chunk not used up')
    return seqs, times, pairs


def check_case(case, model, collision):
    stored = mdlgen.CASES[case]()
    kind, _, src = chunks(stored)
    bkind, order, out = chunks(model)
    ckind, corder, col = chunks(collision)
    expect(bkind == kind and ckind == 2, 'container types')
    if 3000 in src:
        check_geometry(src[3000], out[4000])
    if 3001 in src:
        seqs, times, pairs = check_animation(out[4001], mdlgen.ANIM_TRACKS, mdlgen.SEQUENCES,
                                             mdlgen.SOUNDS, src[3001][:44])
        expect(out[4001][88:88 + 32] == src[3001][44:44 + 32], 'bounding cylinders')
        expect(list(times) == [t for t, _ in mdlgen.TIMES], 'time table')
        expect(pairs == [9, (4, 6)], 'paired bytes')
    want_order = [c for c in (4000, 4005, 4006, 4013, 4014, 4009, 4001)
                  if c - 1000 in src or (c == 4005 and 3003 in src) or (c == 4006 and 3004 in src) or
                  (c == 4013 and 3008 in src) or (c == 4014 and 3009 in src) or (c == 4009 and 3006 in src)]
    expect(order == want_order, 'model chunks %s, want %s' % (order, want_order))
    for sid, bid in ((3003, 4005), (3004, 4006), (3008, 4013), (3009, 4014)):
        if sid in src:
            expect(out.get(bid) == src[sid][4:], 'chunk %d' % bid)
    if 3006 in src:
        expect(out.get(4009) == src[3006], 'chunk 4009')
    geometry_flags = struct.unpack_from('<I', src[3000], 36)[0] if 3000 in src else 0
    anim_flags = struct.unpack_from('<I', src[3001], 28)[0] if 3001 in src else 0
    expect(col.get(4012) == struct.pack('<3I', 1, geometry_flags, anim_flags), 'chunk 4012')
    if 3002 in src:
        expect(col.get(4004) == src[3002], 'chunk 4004')
    if 3007 in src:
        expect(col.get(4011) == src[3007][:struct.calcsize('<4I') + 16 + 8], 'chunk 4011')
    if 3001 in src:
        expect(col.get(4007) == struct.pack('<2I', 1, 2) + bytes(range(32)), 'chunk 4007')


# --- bloated files as the model loader reads them ------------------------------

def read_skeleton(c):
    """Chunk 4001 by the loader's layout: a summary of what it holds."""
    r = Reader(c)
    h = r.take(88)
    w = lambda o: struct.unpack_from('<I', h, o)[0]
    hw = lambda o: struct.unpack_from('<H', h, o)[0]
    cyl = [r.u32(1) + r.f32(3) for _ in range(w(20))]
    points = [r.u32(6)[0] for _ in range(w(52))]
    heads = [r.take(16) for _ in range(w(44))]
    for _ in heads:
        a, rot, b = r.u16(3)
        r.take(16 * a + 20 * rot + 16 * b)
    for _ in range(w(56)):
        _, m, _ = r.u32(3)
        r.take(4 * m)
    times = r.u32(hw(60)) if hw(60) else ()
    r.take(hw(60))
    seqs = []
    for _ in range(w(24)):
        skel = r.take(1)[0]
        sid, start, end = r.u32(3)
        first, last = r.take(2)
        r.u32()
        r.f32()
        expect(first <= last <= len(times), 'sequence %d events outside the time table' % sid)
        seqs.append((sid, start, end, last - first))
    for _ in range(hw(82)):
        head = r.u32(4)
        r.take(4 * head[3])
    r.take(22 * w(64) + 12 * w(68))
    keys = [r.take(20) for _ in range(w(72))]
    for _ in keys:
        c1, c2 = r.u16(2)
        r.take(16 * (c1 + c2))
    named = []
    for count, unit in ((hw(80), 8), (h[84], 8), (h[85], 8), (h[86], 5), (h[87], 20)):
        for _ in range(count):
            _, m = r.u32(2)
            r.take(m * unit)
        named.append(count)
    r.take(12 * hw(62))
    levels = []
    for j in range(3):
        taken = [x for x in cyl if x[0] == j]
        levels.append(taken[0][1:] if taken else (cyl[0][1:] if cyl else (36.0, 72.0, 0.0)))
    return {'sequences': seqs, 'tracks': len(heads), 'points': points, 'times': len(times),
            'named': named, 'rest': len(c) - r.at, 'cylinders': levels}


def read_geometry(c):
    """Chunk 4000 by the loader's layout."""
    r = Reader(c)
    h = r.take(84)
    w = lambda o: struct.unpack_from('<I', h, o)[0]
    hw = lambda o: struct.unpack_from('<H', h, o)[0]
    flags = w(8)
    r.take(28 * h[48])
    for _ in range(hw(80)):
        hd = r.u32(6)
        r.take(hd[2] * 7 + (hd[3] + hd[4] + hd[5]) * 8)
    A, B, C, T, D, E, X = h[24], h[25], hw(26), h[28], h[29], hw(30), w(32)
    if A:
        records = [r.take(8) for _ in range(A)]
        expect(sum(x[7] for x in records) == T, 'stage counts do not add up')
        r.take(T * (10 if X else 9))
    if B:
        r.take(9 * B + D * (4 if X else 3) + 8 * C)
        for _ in range(C):
            while r.take(1) != b'\0':
                pass
        r.take(8 * E)
    if flags & 0x20:
        size, _ = r.u32(2)
        r.take(size)
    if flags & 0x80:
        systems = [r.take(48) for _ in range(hw(82))]
        r.take(sum(struct.unpack_from('<I', s, 40)[0] for s in systems) * 24 +
               sum(struct.unpack_from('<I', s, 44)[0] for s in systems) * 16)
    geosets = []
    for _ in range(w(68)):
        mat, gflags, I, L1, L2, V, fvf, Q, Y, Z = struct.unpack('<HHIIIIIIII', r.take(36))
        r.take(2 * (I + (L1 if L1 != I else 0) + (L2 if L2 != L1 else 0)))
        r.take(V * stride_of(fvf) + 4 * (Q + Y + 3 * Z))
        geosets.append((I, L1, L2))
    for _ in range(hw(76)):
        p, q = r.u32(2)
        r.take(2 * p + 12 * q)
    for _ in range(hw(78)):
        _, p, q = r.u32(3)
        r.take(2 * p + 12 * q)
    r.take(16 * h[49] + 84 * h[50])
    for _ in range(w(72)):
        r.take(8 * r.u32())
    r.take(w(52))
    return {'geosets': geosets, 'collision': hw(76), 'materials': A, 'stages': T, 'rest': len(c) - r.at}


def summary(data):
    _, _, ch = chunks(data)
    out = []
    if 4001 in ch:
        s = read_skeleton(ch[4001])
        out.append('skeleton seq=%d tracks=%d points=%s times=%d rest=%d cyl=%s' % (
            len(s['sequences']), s['tracks'], ','.join(map(str, s['points'])), s['times'], s['rest'],
            ';'.join('%g,%g,%g' % tuple(c) for c in s['cylinders'])))
    if 4000 in ch:
        g = read_geometry(ch[4000])
        out.append('geometry geosets=%s collision=%d materials=%d stages=%d rest=%d' % (
            ','.join('%d/%d/%d' % x for x in g['geosets']), g['collision'], g['materials'],
            g['stages'], g['rest']))
    return out


def main(argv):
    if argv[1] == 'check':
        lines = sys.stdin.read().split()
        try:
            check_case(argv[2], bytes.fromhex(lines[0]), bytes.fromhex(lines[1]))
        except (ValueError, KeyError, struct.error, IndexError) as e:
            FAULTS.append('unreadable: %r' % (e,))
        print('\n'.join(FAULTS) if FAULTS else 'ok')
    elif argv[1] == 'bloated':
        try:
            lines = summary(bytes.fromhex(sys.stdin.read().split()[0]))
        except (ValueError, KeyError, struct.error, IndexError) as e:
            lines = ['unreadable: %r' % (e,)]
        print('\n'.join(lines + FAULTS))


if __name__ == '__main__':
    main(sys.argv)
