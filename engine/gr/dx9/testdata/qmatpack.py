#!/usr/bin/python3
"""A second, independent packer of "QMAT" version 4 material binaries.

The tests build the same material with this packer and with the project's
writer (tools/qmatwrite.py), so that a misreading of the layout in either one
shows up as a difference between the two. It shares nothing with the writer
but the description it takes (the same dict: grmt, grsn, samplers, shaders,
techniques) and lays the "DX9S" chunk out the other way round: the data that
records point at comes first, the records next, the offset arrays last, so
that most offsets are negative. Inside a shader record the names come before
the descriptors and the bytecode.

    qmatpack.py material.json out.qmat      or     pack(desc) -> bytes
"""
import json
import struct
import sys

NONE = 0xFFFFFFFF


def u32s(values):
    return struct.pack('<%dI' % len(values), *[v & 0xFFFFFFFF for v in values])


class Piece:
    """Bytes placed at one position of a chunk, with offset fields to fill."""

    def __init__(self, label, data=b''):
        self.label = label
        self.data = bytearray(data)
        self.fields = []  # (position in the piece, label of the target)

    def word(self, value):
        self.data += struct.pack('<I', value & 0xFFFFFFFF)

    def offset(self, target):
        # An empty array's offset is never followed: it stays 0.
        if target is None:
            self.word(0)
            return
        self.fields.append((len(self.data), target))
        self.word(0)


def place(pieces):
    """Lays the pieces end to end and fills every self-relative offset."""
    at = {}
    out = bytearray()
    for p in pieces:
        at[p.label] = len(out)
        out += p.data
    for p in pieces:
        for pos, target in p.fields:
            field = at[p.label] + pos
            struct.pack_into('<i', out, field, at[target] - field)
    return out


def shader_record(shader):
    tokens = shader['tokens']
    consts = shader.get('constants', [])
    n = len(consts)
    # Fixed fields (28 bytes), then names, name offsets, descriptors, tokens.
    names = bytearray()
    name_pos = []
    for c in consts:
        name_pos.append(28 + len(names))
        names += c['name'].encode('ascii') + b'\0'
    while len(names) % 4:
        names.append(0)
    name_offsets_at = 28 + len(names)
    descriptors_at = name_offsets_at + 4 * n
    tokens_at = descriptors_at + 4 * n
    size = tokens_at + 4 * len(tokens)
    rec = bytearray(b'SHAD')
    rec += struct.pack('<I', size - 8)
    rec += struct.pack('<Ii', len(tokens), tokens_at - 12)
    rec += struct.pack('<Iii', n, descriptors_at - 20 if n else 0, name_offsets_at - 24 if n else 0)
    rec += names
    for i in range(n):
        rec += struct.pack('<i', name_pos[i] - (name_offsets_at + 4 * i))
    rec += u32s([c['first'] | c['count'] << 16 for c in consts])
    rec += u32s(tokens)
    assert len(rec) == size
    return rec


def dx9s(desc):
    samplers = desc.get('samplers', [])
    shaders = desc.get('shaders', [])
    techniques = desc.get('techniques', [])
    pool, records, arrays = [], [], []

    def data(label, values):
        if not values:
            return None
        pool.append(Piece(label, u32s(values)))
        return label

    head = Piece('head', b'DX9S' + struct.pack('<I', 0))
    head.word(len(samplers))
    head.offset('sampler offsets' if samplers else None)
    head.word(len(shaders))
    head.offset('shader offsets' if shaders else None)
    head.word(len(techniques))
    head.offset('technique offsets' if techniques else None)

    for i, s in enumerate(samplers):
        states = s.get('states', [])
        r = Piece(('sampler', i))
        r.word(s.get('texture', 0))
        r.word(len(states))
        r.offset(data(('sampler states', i), states))
        records.append(r)
    for i, s in enumerate(shaders):
        records.append(Piece(('shader', i), shader_record(s)))

    names = []
    for t, tech in enumerate(techniques):
        passes = tech.get('passes', [])
        for k, p in enumerate(passes):
            render = p.get('render', [0, 0])
            used = p.get('samplers', [])
            texgen = p.get('texgen', [])
            refs = p.get('transforms', [NONE] * len(texgen))
            r = Piece(('pass', t, k), b'PASS' + struct.pack('<I', 44))
            r.word(len(render))
            r.offset(data(('render', t, k), render))
            r.word(len(used))
            r.offset(data(('pass samplers', t, k), used))
            r.word(p.get('ps', 0))
            r.word(p.get('vs', NONE))
            r.word(len(texgen))
            r.offset(data(('texgen', t, k), texgen))
            r.offset(data(('transforms', t, k), refs) if texgen else None)
            r.word(p.get('options', 0))
            r.word(p.get('flags', 0))
            records.append(r)
        r = Piece(('technique', t), b'TECH' + struct.pack('<I', 20))
        r.offset(('name', t))
        r.word(0)
        r.word(len(passes))
        r.offset(('pass offsets', t) if passes else None)
        r.data += struct.pack('<HH', tech.get('ps', 0), tech.get('vs', 0))
        records.append(r)
        if passes:
            a = Piece(('pass offsets', t))
            for k in range(len(passes)):
                a.offset(('pass', t, k))
            arrays.append(a)
        names.append(Piece(('name', t), tech['name'].encode('ascii') + b'\0'))

    for label, kind, count in (('sampler offsets', 'sampler', len(samplers)),
                               ('shader offsets', 'shader', len(shaders)),
                               ('technique offsets', 'technique', len(techniques))):
        if count:
            a = Piece(label)
            for i in range(count):
                a.offset((kind, i))
            arrays.append(a)

    # Names are the only pieces of odd length: they go last in the pool,
    # padded, so that every word of the chunk stays aligned.
    text = sum(len(n.data) for n in names)
    pad = [Piece('pad', b'\0' * (-text % 4))]
    chunk = place([head] + pool + names + pad + records + arrays)
    struct.pack_into('<I', chunk, 4, len(chunk) - 8)
    return bytes(chunk)


def chunk(tag, payload):
    return tag + struct.pack('<I', len(payload)) + payload


def pack(desc):
    g = desc.get('grmt', {})
    grmt = struct.pack('<4B', g.get('texArrayRange', 0), g.get('textures', 0),
                       g.get('texTransformRange', 0), g.get('sort', 0))
    grmt += struct.pack('<2H', g.get('options', 0), g.get('types', 0))
    grmt += u32s(g.get('words', [0, 0, 0, 0]))
    out = b'QMAT' + struct.pack('<I', 4) + chunk(b'GRMT', grmt)
    if 'grsn' in desc:
        arrays = desc['grsn']
        layers = len(arrays[0])
        payload = struct.pack('<I', layers)
        # Five offsets, each from its own field to its array after them.
        for i in range(5):
            payload += struct.pack('<i', (5 - i) * 4 + 4 * layers * i)
        for a in arrays:
            payload += u32s(a)
        out += chunk(b'GRSN', payload)
    return out + dx9s(desc)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: qmatpack.py material.json out.qmat\n')
        return 2
    with open(argv[1]) as f:
        desc = json.load(f)
    with open(argv[2], 'wb') as f:
        f.write(pack(desc))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
