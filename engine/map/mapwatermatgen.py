#!/usr/bin/python3
"""Writes mapwatermatdata.cpp: the water's built-in programs and the material
binary ("QMAT") made from them, for its two programmed techniques.

    mapwatermatgen.py <shasm> <folder of tools/builtintable.py> mapwatermatdata.cpp

First pass (techniques 3 and 4), textures: t0 the perturbation, t1 the
reflection moved by it (texbem), t2 the fresnel texture, t3 the pattern:

  k = fresnel(t2).a x waterFresnel           the reflectance at this angle
  c = k (reflection x waterAbsorption) + (1 - k) waterAbsorption
  c = lerp(pattern.a x waterPattern.a, pattern x waterPattern, c)
  alpha = waterAbsorption.a

Second pass (technique 4, added): t0 the perturbation, t1 the sun's
highlight spot moved by it, t2 the fresnel texture:

  c = spot x waterSpecularColor x fresnel(t2).a

The vertex programs write the pattern coordinates (also the perturbation's)
from the world position, the reflection's (and the highlight's) screen
coordinates from the object position divided by their third row, and as the
fresnel coordinate the cosine between the eye vector and the upward normal.

Registers: the vertex programs take the water's 25 constants in the order
it names them (c0 to c24). The pixel programs read waterAbsorption in c0,
waterFresnel in c1, waterPattern in c2 and waterSpecularColor in c3.
"""
import sys

CONSTANTS = [
    'grWorldViewProjT0', 'grWorldViewProjT1', 'grWorldViewProjT2', 'grWorldViewProjT3',
    'grWorldViewT0', 'grWorldViewT1', 'grWorldViewT2', 'grZhot', 'grTexTrans0T0',
    'grTexTrans0T1', 'grTexTrans1T0', 'grTexTrans1T1', 'grTexTrans1T2', 'grTexTrans3T0',
    'grTexTrans3T1', 'grWorldT0', 'grWorldT1', 'grWorldT2', 'grCamera', 'waterFresnel',
    'waterPattern', 'waterAbsorption', 'grFogColor', 'grOne', 'waterSpecularColor',
]

# Registers of the raw programs (the order above) and of the material's
# vertex program (the back end's own matrices).
RAW = dict(wvp=0, world=15, pattern=8, screen=10, sun=13, camera=18)
MAT = dict(wvp=0, world=4, pattern=7, screen=9, sun=12, camera=14)


def vertex(second, r):
    text = 'vs_1_1\ndcl_position v0\ndcl_normal v1\ndef c90, 0.5, 0, 0, 1\n'
    text += 'm4x4 oPos, v0, c%d\n' % r['wvp']
    w = r['world']
    text += 'dp4 r0.x, v0, c%d\ndp4 r0.y, v0, c%d\ndp4 r0.z, v0, c%d\nmov r0.w, c90.w\n' % (
        w, w + 1, w + 2)
    p = r['pattern']
    text += 'dp4 oT0.x, r0, c%d\ndp4 oT0.y, r0, c%d\n' % (p, p + 1)
    s = r['sun'] if second else r['screen']
    text += 'dp4 r1.x, v0, c%d\ndp4 r1.y, v0, c%d\n' % (s, s + 1)
    text += 'dp4 r1.z, v0, c%d\nrcp r1.w, r1.z\nmul oT1.xy, r1, r1.w\n' % (r['screen'] + 2)
    # z grows downward: the upward normal is (0, 0, -1).
    text += 'add r2, c%d, -r0\ndp3 r2.w, r2, r2\nrsq r2.w, r2.w\n' % r['camera']
    text += 'mul r2.z, r2.z, r2.w\nmov oT2.x, -r2.z\nmov oT2.y, c90.x\n'
    if not second:
        text += 'dp4 oT3.x, r0, c%d\ndp4 oT3.y, r0, c%d\n' % (p, p + 1)
    return text


PIXEL1 = """ps_1_1
tex t0
texbem t1, t0
tex t2
tex t3
mul r0, t1, c0
mul r1, t2.a, c1
lrp r0, r1, r0, c0
mul r1, t3, c2
lrp r0.rgb, r1.a, r1, r0
mov r0.a, c0.a
"""
PIXEL2 = """ps_1_1
tex t0
texbem t1, t0
tex t2
mul r0, t1, c3
mul r0, r0, t2.a
"""

PROGRAMS = {
    'PIXEL1': PIXEL1,
    'PIXEL2': PIXEL2,
    'VERTEX1': vertex(False, RAW),
    'VERTEX2': vertex(True, RAW),
}
ORDER = ['PIXEL1', 'PIXEL2', 'VERTEX1', 'VERTEX2']

# SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, ALPHABLENDENABLE TRUE
BLEND = [1 << 19 | 1 << 20 | 1 << 27, 0, 5, 6, 1]


def material(builtintable, qmatwrite, shasm):
    vs = vertex(False, MAT)
    vs_consts = [{'name': 'grWorldViewProj', 'first': MAT['wvp'], 'count': 4},
                 {'name': 'grWorld', 'first': MAT['world'], 'count': 3},
                 {'name': 'grTexTrans0', 'first': MAT['pattern'], 'count': 2},
                 {'name': 'grTexTrans1', 'first': MAT['screen'], 'count': 3},
                 {'name': 'grCameraPosition', 'first': MAT['camera'], 'count': 1}]
    ps_consts = [{'name': 'waterAbsorption', 'first': 0, 'count': 1},
                 {'name': 'waterFresnel', 'first': 1, 'count': 1},
                 {'name': 'waterPattern', 'first': 2, 'count': 1}]
    return vs + '\n' + PIXEL1, qmatwrite.build({
        'grmt': {'texArrayRange': 1, 'textures': 4, 'texTransformRange': 3},
        'samplers': [{'texture': i, 'states': builtintable.LINEAR} for i in range(4)],
        'shaders': [{'tokens': builtintable.assemble(shasm, PIXEL1), 'constants': ps_consts},
                    {'tokens': builtintable.assemble(shasm, vs), 'constants': vs_consts}],
        'techniques': [{'name': 'high', 'ps': 0x0101, 'vs': 0x0101, 'passes': [
            {'ps': 0, 'vs': 1, 'samplers': [0, 1, 2, 3], 'render': BLEND}]}],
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
        entries.append((builtintable.ident('kProgram', name), PROGRAMS[name],
                        builtintable.token_bytes(tokens)))
    text, blob = material(builtintable, qmatwrite, shasm)
    entries.append(('kMaterial', text, blob))
    builtintable.write(out, 'mapwatermatgen.py',
                       [['engine/map/mapwater.h'], ['base/os/exe/errdump/errassert.h']],
                       entries, 'WATER', CONSTANTS, 'MapWaterBlob', 'MapWaterBuiltinBlob',
                       'WATER_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
