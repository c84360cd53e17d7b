#!/usr/bin/python3
"""Writes "QMAT" version 4 material binaries: "GRMT", optional "GRSN", "DX9S".

    qmatwrite.py material.json out.qmat

or, from Python, build(desc) -> bytes. A desc is a dict:

  grmt:  {texArrayRange, textures, texTransformRange, sort, options, types,
          words: [4 x u32]}                         (all optional, default 0)
  grsn:  optional [5 lists of layerCount u32]: operations, two material-layer
          arrays, layer flags, one more material-layer array
  samplers:   [{texture, states: [mask, value per set bit]}]
  shaders:    [{tokens: [u32...], constants: [{name, first, count}]}]
  techniques: [{name, ps: 0x0200, vs: 0, passes: [
                 {render: [mask0, mask1, values...], samplers: [index...],
                  ps: shader index, vs: shader index or 0xFFFFFFFF,
                  texgen: [word...], transforms: [ref...], options, flags}]}]

Every offset is self-relative and every record lies inside its chunk; each
shader record carries its own bytecode, descriptors and names, since readers
copy records on their own.
"""
import json
import struct
import sys


class _Blob:
    def __init__(self):
        self.data = bytearray()
        self.patches = []  # (field position, target position)

    def here(self):
        return len(self.data)

    def u32(self, value):
        self.data += struct.pack('<I', value & 0xFFFFFFFF)

    def words(self, values):
        at = self.here()
        for v in values:
            self.u32(v)
        return at

    def offset_to(self, target):
        # Patched once the target's position is known.
        self.patches.append([self.here(), target])
        self.u32(0)

    def resolve(self, labels):
        for field, target in self.patches:
            to = labels[target] if not isinstance(target, int) else target
            struct.pack_into('<i', self.data, field, to - field)


def _shader_record(shader):
    tokens = shader['tokens']
    consts = shader.get('constants', [])
    names = b''
    name_at = []
    for c in consts:
        name_at.append(len(names))
        names += c['name'].encode('ascii') + b'\0'
    names += b'\0' * (-len(names) % 4)
    body = 20 + 4 * len(tokens) + 8 * len(consts) + len(names)
    tok_at = 28
    desc_at = tok_at + 4 * len(tokens)
    noff_at = desc_at + 4 * len(consts)
    names_at = noff_at + 4 * len(consts)
    rec = bytearray(b'SHAD' + struct.pack('<I', body))
    rec += struct.pack('<Ii', len(tokens), tok_at - 12)
    rec += struct.pack('<Ii', len(consts), desc_at - 20 if consts else 0)
    rec += struct.pack('<i', noff_at - 24 if consts else 0)
    rec += b''.join(struct.pack('<I', t & 0xFFFFFFFF) for t in tokens)
    rec += b''.join(struct.pack('<I', c['first'] | c['count'] << 16) for c in consts)
    for i, at in enumerate(name_at):
        field = noff_at + 4 * i
        rec += struct.pack('<i', names_at + at - field)
    rec += names
    return bytes(rec)


def _dx9s(desc):
    b = _Blob()
    samplers = desc.get('samplers', [])
    shaders = desc.get('shaders', [])
    techniques = desc.get('techniques', [])
    labels = {}
    b.data += b'DX9S' + b'\0' * 4
    b.u32(len(samplers)); b.offset_to('samplers')
    b.u32(len(shaders)); b.offset_to('shaders')
    b.u32(len(techniques)); b.offset_to('techniques')

    labels['samplers'] = b.here()
    for i in range(len(samplers)):
        b.offset_to(('sampler', i))
    for i, s in enumerate(samplers):
        labels[('sampler', i)] = b.here()
        states = s.get('states', [])
        b.u32(s.get('texture', 0)); b.u32(len(states)); b.offset_to(('slist', i))
        labels[('slist', i)] = b.words(states)

    labels['shaders'] = b.here()
    for i in range(len(shaders)):
        b.offset_to(('shader', i))
    for i, s in enumerate(shaders):
        labels[('shader', i)] = b.here()
        b.data += _shader_record(s)

    labels['techniques'] = b.here()
    for i in range(len(techniques)):
        b.offset_to(('tech', i))
    for i, t in enumerate(techniques):
        labels[('tech', i)] = b.here()
        passes = t.get('passes', [])
        b.data += b'TECH' + struct.pack('<I', 20)
        b.offset_to(('tname', i)); b.u32(0)
        b.u32(len(passes)); b.offset_to(('passes', i))
        b.data += struct.pack('<HH', t.get('ps', 0), t.get('vs', 0))
        name = t['name'].encode('ascii') + b'\0'
        labels[('tname', i)] = b.here()
        b.data += name + b'\0' * (-len(name) % 4)
        labels[('passes', i)] = b.here()
        for k in range(len(passes)):
            b.offset_to(('pass', i, k))
        for k, p in enumerate(passes):
            key = (i, k)
            labels[('pass',) + key] = b.here()
            render = p.get('render', [0, 0])
            smp = p.get('samplers', [])
            texgen = p.get('texgen', [])
            refs = p.get('transforms', [0xFFFFFFFF] * len(texgen))
            b.data += b'PASS' + struct.pack('<I', 44)
            b.u32(len(render)); b.offset_to(('render',) + key)
            b.u32(len(smp)); b.offset_to(('smp',) + key)
            b.u32(p.get('ps', 0)); b.u32(p.get('vs', 0xFFFFFFFF))
            b.u32(len(texgen)); b.offset_to(('texgen',) + key); b.offset_to(('refs',) + key)
            b.u32(p.get('options', 0)); b.u32(p.get('flags', 0))
            labels[('render',) + key] = b.words(render)
            labels[('smp',) + key] = b.words(smp)
            labels[('texgen',) + key] = b.words(texgen)
            labels[('refs',) + key] = b.words(refs)
    b.resolve(labels)
    struct.pack_into('<I', b.data, 4, len(b.data) - 8)
    return bytes(b.data)


def _chunk(tag, payload):
    return tag + struct.pack('<I', len(payload)) + payload


def build(desc):
    g = desc.get('grmt', {})
    words = g.get('words', [0, 0, 0, 0])
    grmt = struct.pack('<BBBBHH4I', g.get('texArrayRange', 0), g.get('textures', 0),
                       g.get('texTransformRange', 0), g.get('sort', 0), g.get('options', 0),
                       g.get('types', 0), *words)
    out = b'QMAT' + struct.pack('<I', 4) + _chunk(b'GRMT', grmt)
    if 'grsn' in desc:
        arrays = desc['grsn']
        count = len(arrays[0])
        payload = bytearray(struct.pack('<I', count))
        head = 4 + 4 * 5
        for i in range(5):
            field = 4 + 4 * i
            payload += struct.pack('<i', head + 4 * count * i - field)
        for a in arrays:
            payload += b''.join(struct.pack('<I', v) for v in a)
        out += _chunk(b'GRSN', bytes(payload))
    return out + _dx9s(desc)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: qmatwrite.py material.json out.qmat\n')
        return 2
    with open(argv[1]) as f:
        desc = json.load(f)
    with open(argv[2], 'wb') as f:
        f.write(build(desc))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
