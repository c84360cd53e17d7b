#!/usr/bin/python3
"""Writes envskymatdata.cpp: the sky's built-in programs and the material
binaries ("QMAT") made from them.

    envskymatgen.py <shasm> <folder of tools/builtintable.py> envskymatdata.cpp

Per layer, texture1 is the sky itself and texture2 the clouds, laid over it
by their alpha and scrolled along the dome by skyCloudScroll1.x. Two layers
cross-fade by skyBlendWeights0.w (the heavier layer's weight; the weights
sum to 1). The upper dome shows texture3, scrolled by skyCloudScroll2.x,
blended over the dome by its alpha.

The dome's vertex colour is its ring grey g, from 0 at the horizon to 1 at
the top. The haze weight h = sat(g skyHazeScale.x + skyHazeScale.y) keeps
the sky where it is 1 and shows the haze colour where it is 0: a haze scale
of 0 (x = 1e8) gives no haze at all.

The dome is drawn at the far plane (depth = w), so that it lies behind
everything and is never cut off by a near far plane.

Registers: the programs take the eight constants in the order the sky names
them, c0 to c7: the position rows for x, y and w, skyCloudScroll1,
skyHazeScale, skyCloudScroll2, the haze colour, skyBlendWeights0. The
material blocks bind the back end's own world-view-projection matrix (c0 to
c3) and haze colour in its place.
"""
import sys

CONSTANTS = ['grWorldViewProjT0', 'grWorldViewProjT1', 'grWorldViewProjT2', 'skyCloudScroll1',
             'skyHazeScale', 'skyCloudScroll2', 'grFogColor', 'skyBlendWeights0']


def vertex(upper, rows, scroll, haze):
    """rows: the registers of the x, y and w position rows."""
    text = 'vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\n'
    text += 'def c90, 0.99999, 0, 0, 1\n'
    text += 'dp4 oPos.x, v0, c%d\ndp4 oPos.y, v0, c%d\ndp4 r0.w, v0, c%d\n' % rows
    text += 'mov oPos.w, r0.w\nmul oPos.z, r0.w, c90.x\n'
    if upper:
        # texture3 of each layer, both scrolled alike
        text += 'add oT0.x, v2.x, c%d.x\nmov oT0.y, v2.y\n' % scroll
        text += 'add oT1.x, v2.x, c%d.x\nmov oT1.y, v2.y\n' % scroll
    else:
        # texture1 fixed, texture2 scrolled, for each layer
        text += 'mov oT0, v2\nadd oT1.x, v2.x, c%d.x\nmov oT1.y, v2.y\n' % scroll
        text += 'mov oT2, v2\nadd oT3.x, v2.x, c%d.x\nmov oT3.y, v2.y\n' % scroll
    text += 'mad oD0, v1, c%d.x, c%d.y\n' % (haze, haze)
    return text


def pixel(kind, fog, weight):
    text = 'ps_1_1\n'
    if kind == 'DOME1':
        text += 'tex t0\ntex t1\nlrp r0, t1.a, t1, t0\n'
    elif kind == 'DOME2':
        text += 'tex t0\ntex t1\ntex t2\ntex t3\n'
        text += 'lrp r0, t1.a, t1, t0\nlrp r1, t3.a, t3, t2\nlrp r0, c%d.a, r0, r1\n' % weight
    elif kind == 'UPPER1':
        text += 'tex t0\nmov r0, t0\n'
    else:
        text += 'tex t0\ntex t1\nlrp r0, c%d.a, t0, t1\n' % weight
    # The haze over the colour; the alpha is the colour's own.
    text += 'lrp r0.rgb, v0, r0, c%d\n' % fog
    return text


# The raw programs, registers in the order of CONSTANTS.
RAW = dict(rows=(0, 1, 2), scroll=3, haze=4, scroll2=5, fog=6, weight=7)
# The material blocks: the back end's matrix in c0 to c3.
MAT = dict(rows=(0, 1, 3), scroll=4, haze=5, scroll2=6, fog=7, weight=8)
# ps_1_1 reaches only c0 to c7: the material's pixel side numbers its own.
MAT_PS = dict(fog=0, weight=1)

PIXEL = ['DOME1', 'DOME2', 'UPPER1', 'UPPER2']
PROGRAMS = {
    'PIXEL_DOME1': pixel('DOME1', RAW['fog'], RAW['weight']),
    'PIXEL_DOME2': pixel('DOME2', RAW['fog'], RAW['weight']),
    'PIXEL_UPPER1': pixel('UPPER1', RAW['fog'], RAW['weight']),
    'PIXEL_UPPER2': pixel('UPPER2', RAW['fog'], RAW['weight']),
    'VERTEX_UPPER': vertex(True, RAW['rows'], RAW['scroll2'], RAW['haze']),
    'VERTEX_DOME': vertex(False, RAW['rows'], RAW['scroll'], RAW['haze']),
}
ORDER = ['PIXEL_DOME1', 'PIXEL_DOME2', 'PIXEL_UPPER1', 'PIXEL_UPPER2', 'VERTEX_UPPER',
         'VERTEX_DOME']

# SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, ALPHABLENDENABLE TRUE
BLEND = [1 << 19 | 1 << 20 | 1 << 27, 0, 5, 6, 1]


def material(builtintable, qmatwrite, kind, layers):
    upper = kind.startswith('UPPER')
    vs = vertex(upper, MAT['rows'], MAT['scroll2'] if upper else MAT['scroll'], MAT['haze'])
    ps = pixel(kind, MAT_PS['fog'], MAT_PS['weight'])
    textures = layers if upper else 2 * layers
    vs_consts = [{'name': 'grWorldViewProj', 'first': 0, 'count': 4},
                 {'name': 'skyCloudScroll2' if upper else 'skyCloudScroll1',
                  'first': MAT['scroll2'] if upper else MAT['scroll'], 'count': 1},
                 {'name': 'skyHazeScale', 'first': MAT['haze'], 'count': 1}]
    ps_consts = [{'name': 'grHazeColor', 'first': MAT_PS['fog'], 'count': 1},
                 {'name': 'skyBlendWeights0', 'first': MAT_PS['weight'], 'count': 1}]
    return vs + '\n' + ps, qmatwrite.build({
        'grmt': {'texArrayRange': 1, 'textures': textures},
        'samplers': [{'texture': i, 'states': builtintable.LINEAR} for i in range(textures)],
        'shaders': [{'tokens': builtintable.assemble(SHASM, ps), 'constants': ps_consts},
                    {'tokens': builtintable.assemble(SHASM, vs), 'constants': vs_consts}],
        'techniques': [{'name': 'high', 'ps': 0x0101, 'vs': 0x0101, 'passes': [
            {'ps': 0, 'vs': 1, 'samplers': list(range(textures)),
             'render': BLEND if upper else []}]}],
    })


SHASM = None


def main(argv):
    global SHASM
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    SHASM, tools, out = argv[1:]
    sys.path.insert(0, tools)
    import builtintable
    import qmatwrite
    entries = []
    for name in ORDER:
        tokens = builtintable.assemble(SHASM, PROGRAMS[name])
        entries.append((builtintable.ident('kProgram', name), PROGRAMS[name],
                        builtintable.token_bytes(tokens)))
    for kind, layers in [('DOME1', 1), ('DOME2', 2), ('UPPER1', 1), ('UPPER2', 2)]:
        text, blob = material(builtintable, qmatwrite, kind, layers)
        entries.append((builtintable.ident('kMaterial', kind), text, blob))
    builtintable.write(out, 'envskymatgen.py',
                       [['engine/map/environment/envsky.h'], ['base/os/exe/errdump/errassert.h']],
                       entries, 'SKY', CONSTANTS, 'EnvSkyBlob', 'EnvSkyBuiltinBlob', 'SKY_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
