#!/usr/bin/python3
"""Writes mdlimpostordata.cpp: the built-in impostor material ("QMAT").

    mdlimpostorgen.py <shasm> <folder of qmatwrite.py> mdlimpostordata.cpp

The quad draws its cell of the sheet: texture coordinate set 0 goes
through the quad's texture transform 0 in the generated vertex program,
which also gives the haze; per pixel the cell's colour times grModelColor,
whose alpha is the impostor's fade. Texels the picture left clear (alpha
0) are neither drawn nor written to depth.
"""
import sys

PROGRAMS = {
    'MATERIAL': """ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r0, r0, c0
mov oC0, r0
""",
}
ORDER = ['MATERIAL']

TEXGEN_SET0_MATRIX_2D = 0x8000
PASS_TEX_TRANSFORMS = 0x800
# ALPHATESTENABLE TRUE, SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, ALPHAREF 8,
# ALPHAFUNC GREATER, ALPHABLENDENABLE TRUE
RENDER = [1 << 15 | 1 << 19 | 1 << 20 | 1 << 24 | 1 << 25 | 1 << 27, 0, 1, 5, 6, 8, 5, 1]
TRANSLUCENT = 0x80


def material(builtintable, qmatwrite, tokens):
    return qmatwrite.build({
        'grmt': {'texArrayRange': 1, 'textures': 1, 'texTransformRange': 1,
                 'options': TRANSLUCENT},
        # One layer: load texture 0 through coordinate set 0 and transform 0.
        'grsn': [[0], [0], [0], [0], [0]],
        'samplers': [{'texture': 0, 'states': builtintable.LINEAR}],
        'shaders': [{'tokens': tokens,
                     'constants': [{'name': 'grModelColor', 'first': 0, 'count': 1}]}],
        'techniques': [{'name': 'medium', 'ps': 0x0200, 'passes': [
            {'ps': 0, 'samplers': [0], 'render': RENDER, 'texgen': [TEXGEN_SET0_MATRIX_2D],
             'transforms': [0], 'flags': PASS_TEX_TRANSFORMS}]}],
    })


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    shasm, tools, out = argv[1:]
    sys.path.insert(0, tools)
    import builtintable
    import qmatwrite
    entries = []
    for name in ORDER:
        tokens = builtintable.assemble(shasm, PROGRAMS[name])
        entries.append((builtintable.ident('kImpostor', name), PROGRAMS[name],
                        material(builtintable, qmatwrite, tokens)))
    builtintable.write(out, 'mdlimpostorgen.py', [['engine/model/mdlimpostor.h']], entries, 'IMP',
                       ['grModelColor'], 'ModelBuiltinBlob', 'ImpBuiltinBlob', 'IMP_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
