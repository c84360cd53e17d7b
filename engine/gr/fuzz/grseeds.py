#!/usr/bin/python3
"""Writes the generated seeds (gen-*) of the material-file and cloth targets
into their checked-in seed folders: material files from the project's QMAT
writer (tools/qmatwrite.py) and cloth records laid out as the cloth target
reads them, each behind the target's control bytes. Earlier gen-* files are
replaced; hand-made edge cases and kept failures stay.

    grseeds.py
"""
import glob
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, 'tools'))
import qmatwrite  # noqa: E402

PS11 = [  # ps_1_1; tex t0; mov r0, t0
    0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001,
    0x800F0000, 0xB0E40000, 0x0000FFFF]

# name: (control byte: texture count | transform count << 2, material)
MATERIALS = {
    'plain': (0, {}),
    'translucent': (0, {'grmt': {'sort': 4, 'options': 0x81}}),
    # One layer per texture, the second through the caller's transform.
    'two-layers': (2 | 1 << 2, {
        'grmt': {'texArrayRange': 1, 'textures': 2, 'texTransformRange': 1, 'sort': 1},
        'grsn': [[0, 1], [0, -3 & 0xFFFFFFFF], [0xFFFFFFFF, 0], [0x11, 0x400], [0, 1]]}),
    # Three layers with blending flags next to a technique for the back end.
    'layers-technique': (3 | 2 << 2, {
        'grmt': {'textures': 3, 'texTransformRange': 2, 'sort': 3, 'types': 1,
                 'words': [1, 2, 4, 8]},
        'grsn': [[0, 2, 15], [0, 1, 2], [0, 1, 0xFFFFFFFF], [0x3, 0x8, 0x200000], [0, 1, 2]],
        'samplers': [{'texture': 0, 'states': [1 << 6, 1]}],
        'shaders': [{'tokens': PS11}],
        'techniques': [{'name': 'low', 'ps': 0x0101, 'passes': [{'ps': 0, 'samplers': [0]}]}]}),
}


def f32(values):
    return struct.pack('<%df' % len(values), *values)


def u16(values):
    return struct.pack('<%dH' % len(values), *values)


def u32(values):
    return struct.pack('<%dI' % len(values), *values)


def grid(columns, rows, sets, spacing=10.0):
    """Vertices of a hanging sheet (top row first), its triangles and the
    constraints along its edges."""
    vertices, indices, pairs = [], [], []
    for r in range(rows):
        for c in range(columns):
            vertices += [c * spacing, 0.0, -r * spacing]
            for s in range(sets):
                vertices += [c / (columns - 1), r / (rows - 1) + s]
    for r in range(rows - 1):
        for c in range(columns - 1):
            a = r * columns + c
            indices += [a, a + 1, a + columns, a + 1, a + columns + 1, a + columns]
    for r in range(rows):
        for c in range(columns):
            a = r * columns + c
            if c + 1 < columns:
                pairs += [a, a + 1]
            if r + 1 < rows:
                pairs += [a, a + columns]
    return vertices, indices, pairs


def cloth(sets, columns, rows, locked, flags, group_count, collider, lower_rows=0, soft=False):
    """One cloth record in the target's order: control bytes, vertices,
    indices, vertex groups, constraints, the lower level, the collider and
    the soft-lock weights."""
    vertices, indices, pairs = grid(columns, rows, sets)
    count = columns * rows
    constraints = len(pairs) // 2
    lower = lower_rows * columns
    kind, bone, center, axis, radius = collider
    out = bytes([sets, count, len(indices), locked, flags, group_count, constraints, lower,
                 kind | bone << 2])
    out += f32(vertices) + u16(indices)
    out += u32([min(i // columns, max(group_count - 1, 0)) for i in range(count)])
    out += u16(pairs) + f32([10.0] * constraints)
    if lower:
        # The lower level's triangles, repeated to the full level's count.
        _, low, _ = grid(columns, lower_rows, sets)
        out += u16((low * (len(indices) // len(low) + 1))[:len(indices)])
        extra = count - lower
        out += f32([0.5, 0.25, 0.25] * extra)
        out += u16([lower - columns + i % columns for i in range(extra) for _ in range(3)])
    out += f32(list(center) + list(axis) + [radius])
    if soft:
        out += f32([(i % 3) / 2.0 for i in range(count)])
    return out


CLOTHS = {
    # A sheet hanging from its top row onto a sphere.
    'sheet-sphere': cloth(1, 3, 3, 3, 0, 0, (2, 0, (10, 5, -20), (0, 0, 1), 8.0)),
    # Double-sided, normals normalised, every vertex grouped (three groups),
    # a lower level of two rows and soft-locked free vertices, on a cylinder.
    'sheet-lod-soft': cloth(2, 3, 4, 3, 7, 3, (0, 1, (0, 5, -10), (0, 0, -1), 4.0),
                            lower_rows=2, soft=True),
    # Four texture coordinate sets against a plane on the scaled bone.
    'strip-plane': cloth(4, 2, 4, 2, 2, 1, (1, 1, (0, 0, -25), (0, 0, 1), 0.0)),
}


def write(target, files):
    folder = os.path.join(HERE, 'seeds', target)
    os.makedirs(folder, exist_ok=True)
    for old in glob.glob(os.path.join(folder, 'gen-*')):
        os.remove(old)
    for name, data in files.items():
        with open(os.path.join(folder, 'gen-' + name), 'wb') as f:
            f.write(data)
    print('%s: %d generated seeds' % (target, len(files)))


def main():
    write('engine_gr_material_fuzz',
          {name + '.qmat': bytes([control]) + qmatwrite.build(desc)
           for name, (control, desc) in MATERIALS.items()})
    write('engine_gr_cloth_fuzz', CLOTHS)
    return 0


if __name__ == '__main__':
    sys.exit(main())
