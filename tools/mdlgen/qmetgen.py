#!/usr/bin/python3
"""Writes effects files ("QMET", type 1).

    qmetgen.py effects.json out.qmet

or, from Python, build(desc) -> bytes. A desc is a dict (all optional):

  ids:        true: textures, model keys and replacement files are archive
              file ids; false: names (UTF-16)
  effects:    [{key, flags, stages: [{op, kind, index, flags, coord}],
                entries: [one per model key: null or
                          {file, textures: [[source, index]],
                           constants: [[name, kind, index]]}]}]
              in ascending key order
  modelKeys:  [id or name]
  constNames: [str]
  textures:   [id or name]
  colors:     [argb]
  values:     [[f, f, f, f]]

Offsets are self-relative: each field holds the distance from itself to its
target. The unused header words get the matching counts.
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

    def i32(self, value):
        self.data += struct.pack('<i', value)

    def offset_field(self):
        at = self.here()
        self.u32(0)
        return at

    def point(self, field, target):
        self.patches.append((field, target))

    def align(self, n):
        while len(self.data) % n:
            self.data.append(0)

    def finish(self):
        for field, target in self.patches:
            struct.pack_into('<i', self.data, field, target - field)
        return bytes(self.data)


def _wide(blob, text):
    blob.align(2)
    at = blob.here()
    blob.data += text.encode('utf-16-le') + b'\0\0'
    blob.align(4)
    return at


def _u32_array(blob, values, signed=False):
    at = blob.here()
    for v in values:
        blob.i32(v) if signed else blob.u32(v)
    return at


def _refs(blob, items, ids):
    """An array of ids, or of offsets to names written after it."""
    at = blob.here()
    if ids:
        for item in items:
            blob.u32(item)
        return at
    fields = [blob.offset_field() for _ in items]
    for field, item in zip(fields, items):
        blob.point(field, _wide(blob, item))
    return at


def build(desc):
    ids = bool(desc.get('ids', False))
    effects = desc.get('effects', [])
    model_keys = desc.get('modelKeys', [])
    const_names = desc.get('constNames', [])
    textures = desc.get('textures', [])
    colors = desc.get('colors', [])
    values = desc.get('values', [])

    b = _Blob()
    b.data += b'QMET'
    b.u32(1)
    b.u32(0)  # patched below: less than the file size
    b.u32(1 if ids else 0)
    b.u32(len(effects))
    keys_field = b.offset_field()
    b.u32(len(effects))
    stages_field = b.offset_field()
    b.u32(len(model_keys))
    model_keys_field = b.offset_field()
    entries_field = b.offset_field()
    b.u32(len(const_names))
    names_field = b.offset_field()
    b.u32(len(textures))
    textures_field = b.offset_field()
    b.u32(len(colors))
    colors_field = b.offset_field()
    b.u32(len(values))
    values_field = b.offset_field()
    assert b.here() == 76

    b.point(keys_field, _u32_array(b, [e['key'] for e in effects]))

    stage_fields = [b.offset_field() for _ in effects]
    b.point(stages_field, stage_fields[0] if effects else b.here())
    for field, effect in zip(stage_fields, effects):
        stages = effect.get('stages', [])
        rec = b.here()
        b.point(field, rec)
        b.u32(effect.get('flags', 0))
        b.u32(len(stages))
        arrays = [b.offset_field() for _ in range(5)]
        for array, name, signed in zip(arrays, ('op', 'kind', 'index', 'flags', 'coord'),
                                       (False, False, False, False, True)):
            b.point(array, _u32_array(b, [s.get(name, 0) for s in stages], signed))

    b.point(model_keys_field, _refs(b, model_keys, ids))

    entry_fields = [b.offset_field() for _ in effects]
    b.point(entries_field, entry_fields[0] if effects else b.here())
    for field, effect in zip(entry_fields, effects):
        entries = effect.get('entries', [None] * len(model_keys))
        assert len(entries) == len(model_keys)
        start = b.here()
        b.point(field, start)
        later = []
        for entry in entries:
            if entry is None:
                b.data += bytes(32)
                continue
            file_field = b.here()
            if ids:
                b.u32(entry['file'])
            else:
                b.u32(0)
            texs = entry.get('textures', [])
            consts = entry.get('constants', [])
            b.u32(len(texs))
            t0, t1 = b.offset_field(), b.offset_field()
            b.u32(len(consts))
            c0, c1, c2 = b.offset_field(), b.offset_field(), b.offset_field()
            later.append((entry, file_field, t0, t1, c0, c1, c2))
        for entry, file_field, t0, t1, c0, c1, c2 in later:
            if not ids:
                b.point(file_field, _wide(b, entry['file']))
            texs = entry.get('textures', [])
            consts = entry.get('constants', [])
            b.point(t0, _u32_array(b, [t[0] for t in texs]))
            b.point(t1, _u32_array(b, [t[1] for t in texs]))
            b.point(c0, _u32_array(b, [c[0] for c in consts]))
            b.point(c1, _u32_array(b, [c[1] for c in consts]))
            b.point(c2, _u32_array(b, [c[2] for c in consts]))

    name_fields = [b.offset_field() for _ in const_names]
    b.point(names_field, name_fields[0] if const_names else b.here())
    for field, name in zip(name_fields, const_names):
        at = b.here()
        b.data += name.encode('ascii') + b'\0'
        b.align(4)
        b.point(field, at)

    b.point(textures_field, _refs(b, textures, ids))
    b.point(colors_field, _u32_array(b, colors))
    at = b.here()
    for v in values:
        b.data += struct.pack('<4f', *v)
    b.point(values_field, at)

    data = bytearray(b.finish())
    struct.pack_into('<I', data, 8, len(data) - 1)
    return bytes(data)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        desc = json.load(f)
    with open(argv[2], 'wb') as f:
        f.write(build(desc))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
