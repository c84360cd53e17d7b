#!/usr/bin/python3
"""Writes the starting inputs of the material binary fuzz target: small,
valid material binaries with techniques, passes, state lists, constants and
bytecode, so that the fuzzer starts inside the records rather than having to
find the chunk layout by itself.

    shbin_seeds.py <folder of qmatwrite.py> <output folder> name...
"""
import os
import sys

# Bytecode, assembled once with tools/shasm.
VS11 = [  # vs_1_1; dcl_position v0; m4x4 oPos, v0, c0
    0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000,
    0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000, 0x0000FFFF]
PS20 = [  # ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0
    0xFFFF0200, 0x0200001F, 0x80000000, 0xB00F0000,
    0x0200001F, 0x90000000, 0xA00F0800, 0x03000042,
    0x800F0000, 0xB0E40000, 0xA0E40800, 0x02000001,
    0x800F0800, 0x80E40000, 0x0000FFFF]
PS11 = [  # ps_1_1; tex t0; mov r0, t0
    0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001,
    0x800F0000, 0xB0E40000, 0x0000FFFF]

LINEAR = [1 << 5 | 1 << 6 | 1 << 7, 2, 2, 2]  # MAGFILTER, MINFILTER, MIPFILTER: LINEAR
POINT = [1 << 6, 1]  # MINFILTER: POINT
BLEND = [1 << 27, 0, 1]  # ALPHABLENDENABLE: TRUE

SEEDS = {
    # Two techniques, the first with two passes, a vertex shader, texGen
    # words and transform references, and shader constants.
    'techniques': {
        'grmt': {'texArrayRange': 2, 'textures': 2, 'texTransformRange': 1, 'sort': 3},
        'samplers': [{'texture': 0, 'states': LINEAR}, {'texture': 1, 'states': POINT}],
        'shaders': [
            {'tokens': PS20, 'constants': [{'name': 'grHazeColor', 'first': 0, 'count': 1},
                                           {'name': 'matTint', 'first': 1, 'count': 2}]},
            {'tokens': PS11},
            {'tokens': VS11},
        ],
        'techniques': [
            {'name': 'high', 'ps': 0x0200, 'vs': 0x0101, 'passes': [
                {'ps': 0, 'vs': 2, 'samplers': [0, 1], 'render': BLEND, 'texgen': [0, 0x101],
                 'transforms': [0, 0x100], 'options': 5, 'flags': 0x101},
                {'ps': 0, 'samplers': [1], 'flags': 0x82}]},
            {'name': 'low', 'ps': 0x0101, 'passes': [{'ps': 1, 'samplers': [0]}]},
        ],
    },
    # A fixed-function description next to one technique.
    'layers': {
        'grsn': [[1, 2], [0, 0], [0, 0], [1, 0], [0, 0]],
        'samplers': [{'texture': 0, 'states': LINEAR}],
        'shaders': [{'tokens': PS11}],
        'techniques': [{'name': 'medium', 'ps': 0x0101, 'passes': [
            {'ps': 0, 'samplers': [0], 'render': BLEND, 'texgen': [0], 'flags': 0x200}]}],
    },
}


def main(argv):
    sys.path.insert(0, argv[1])
    import qmatwrite
    os.makedirs(argv[2], exist_ok=True)
    for name in argv[3:]:
        with open(os.path.join(argv[2], name + '.qmat'), 'wb') as f:
            f.write(qmatwrite.build(SEEDS[name]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
