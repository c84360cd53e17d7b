#!/usr/bin/python3
"""Writes zngcovermatdata.cpp: the groundcover clusters' built-in programs
and the material binaries ("QMAT") made from them.

    zngcovermatgen.py <shasm> <folder of tools/builtintable.py> zngcovermatdata.cpp

Textures: t0 the terrain's light map, t1 the groundcover atlas.

Pixel program, per pixel:

  c = atlas x grConstColor x (light.a x lightAmbient
                              + (1 - light.a) x lightDiffusePlusAmbient)

Vertex program, per vertex: position p, atlas coordinate t0, sway weight w
(y of the second coordinate set), sway input q (x, y of the third; the
instance's position):

  a = q x znAfs.y + znAfs.w                  per axis
  s = znAfs.x x sin(a), sin(a) = cos(2 pi frac(a / 2 pi + 0.25) - pi), the
      cosine a polynomial in theta^2 from znConst1 and znConst2
  p' = (p.x + w s.x, p.y + w s.y, p.z + w grZhot.x, grZhot.z)
  oPos = grViewProj x p'
  oT0 = grTexTrans0 x (grWorldView x p)      the light map, by view position
  oT1 = t0                                   the atlas

Registers: both programs take the 17 constants in the order CONSTANTS names
them (c0 to c16). The vertex program defines the series' values (znConst1
to znConst3) and grZhot = (0, 0, 1, 0) itself, so that it works before
anyone sets them and in the stored materials, which nobody validates.

The stored materials, for devices that take stored techniques only: one
pass with the pixel program, alone (the back end's own vertex program
gives the light map's coordinates from the view position through texture
transform 0) or with the vertex program. Both alpha-test the atlas; the
alternates, for maps of the newer version, blend its edges as well.
"""
import sys

CONSTANTS = [
    'grConstColor', 'lightAmbient', 'lightDiffusePlusAmbient', 'znAfs', 'znConst3', 'znConst1',
    'znConst2', 'grZhot', 'grViewProjT0', 'grViewProjT1', 'grViewProjT2', 'grViewProjT3',
    'grWorldViewT0', 'grWorldViewT1', 'grWorldViewT2', 'grTexTrans0T0', 'grTexTrans0T1',
]

PIXEL = """ps_1_1
tex t0
tex t1
lrp r0, t0.a, c1, c2
mul r0, r0, t1
mul r0, r0, c0
"""

VERTEX = """vs_1_1
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
def c4, 0.15915494, 0.25, 0.001, 0
def c5, 6.2831855, -3.1415927, 1, -0.5
def c6, -2.5239851e-7, 2.47609e-5, -0.0013888397, 0.041666642
def c7, 0, 0, 1, 0
mad r0.xy, v3.xy, c3.y, c3.w
mad r0.xy, r0.xy, c4.x, c4.y
frc r0.xy, r0.xy
mad r0.xy, r0.xy, c5.x, c5.y
mul r1.xy, r0.xy, r0.xy
mad r2.xy, r1.xy, c6.x, c6.y
mad r2.xy, r2.xy, r1.xy, c6.z
mad r2.xy, r2.xy, r1.xy, c6.w
mad r2.xy, r2.xy, r1.xy, c5.w
mad r2.xy, r2.xy, r1.xy, c5.z
mul r2.xy, r2.xy, c3.x
mov r2.z, c7.x
mad r3.xyz, r2.xyz, v2.y, v0.xyz
mov r3.w, c7.z
m4x4 oPos, r3, c8
m4x3 r4.xyz, v0, c12
mov r4.w, c5.z
dp4 oT0.x, r4, c15
dp4 oT0.y, r4, c16
mov oT1.xy, v1.xy
"""

# Render states by bit: ALPHATESTENABLE (15), SRCBLEND (19), DESTBLEND (20),
# ALPHAREF (24), ALPHAFUNC (25), ALPHABLENDENABLE (27).
ALPHA_TEST = [1 << 15 | 1 << 24 | 1 << 25, 0, 1, 0x80, 7]
ALPHA_BLEND = [1 << 15 | 1 << 19 | 1 << 20 | 1 << 24 | 1 << 25 | 1 << 27, 0, 1, 5, 6, 0x80, 7, 1]

# The back end's generated vertex program: set 0 the view position through
# transform 0, set 1 the vertex's own first set.
TEXGEN_VIEW_POSITION = 0x2C | 0x8000

PS_CONSTS = [{'name': 'grModelColor', 'first': 0, 'count': 1},
             {'name': 'lightAmbient', 'first': 1, 'count': 1},
             {'name': 'lightDiffusePlusAmbient', 'first': 2, 'count': 1}]
VS_CONSTS = [{'name': 'znAfs', 'first': 3, 'count': 1},
             {'name': 'grViewProj', 'first': 8, 'count': 4},
             {'name': 'grWorldView', 'first': 12, 'count': 3},
             {'name': 'grTexTrans0', 'first': 15, 'count': 2}]


def material(builtintable, qmatwrite, shasm, two, render):
    shaders = [{'tokens': builtintable.assemble(shasm, PIXEL), 'constants': PS_CONSTS}]
    if two:
        shaders.append({'tokens': builtintable.assemble(shasm, VERTEX), 'constants': VS_CONSTS})
        technique = {'name': 'high', 'ps': 0x0101, 'vs': 0x0101, 'passes': [
            {'ps': 0, 'vs': 1, 'samplers': [0, 1], 'render': render}]}
    else:
        technique = {'name': 'high', 'ps': 0x0101, 'vs': 0, 'passes': [
            {'ps': 0, 'vs': 0xFFFFFFFF, 'samplers': [0, 1], 'render': render,
             'texgen': [TEXGEN_VIEW_POSITION, 0], 'transforms': [0, 0xFFFFFFFF]}]}
    return qmatwrite.build({
        'grmt': {'texArrayRange': 3 if two else 1, 'textures': 2, 'texTransformRange': 1},
        'samplers': [{'texture': i, 'states': builtintable.LINEAR} for i in range(2)],
        'shaders': shaders,
        'techniques': [technique],
    })


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    shasm, tools, out = argv[1:]
    sys.path.insert(0, tools)
    import builtintable
    import qmatwrite
    entries = [
        ('kProgramPixel', PIXEL, builtintable.token_bytes(builtintable.assemble(shasm, PIXEL))),
        ('kProgramVertex', VERTEX, builtintable.token_bytes(builtintable.assemble(shasm, VERTEX))),
    ]
    for name, two, render in [('STORED1', False, ALPHA_TEST), ('STORED1_ALT', False, ALPHA_BLEND),
                              ('STORED2', True, ALPHA_TEST), ('STORED2_ALT', True, ALPHA_BLEND)]:
        text = 'material: pixel program%s, %s' % (' and vertex program' if two else '',
                                                  'alpha blend' if render is ALPHA_BLEND
                                                  else 'alpha test')
        entries.append((builtintable.ident('kMaterial', name), text,
                        material(builtintable, qmatwrite, shasm, two, render)))
    builtintable.write(out, 'zngcovermatgen.py',
                       [['engine/map/zones/zngcover.h'], ['base/os/exe/errdump/errassert.h']],
                       entries, 'GCOVER', CONSTANTS, 'ZoneGcoverBlob', 'ZnGcoverBuiltinBlob',
                       'GCOVER_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
