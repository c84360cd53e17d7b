#!/usr/bin/python3
"""Writes avfootmatdata.cpp: the footprints' built-in material ("QMAT") for
devices that run stored techniques, with its two programs.

    avfootmatgen.py <shasm> <folder of tools/builtintable.py> avfootmatdata.cpp

Vertices (format 309): position, the ground's normal N, the print's side T
and forward B (both scaled by the ground's bump factor), coordinate set 0
into the footprint atlas. Texture t0 is the atlas: rgb a normal in the
print's own frame, n = 2 rgb - 1 over (T, B, N); alpha the print's cover.

Prints are dynamic geometry, which the back end does not light; they take
the terrain's own light instead: the ambient and full light the terrain
sets for its materials, and the terrain's default sun, 40 degrees up in the
x-z plane, travelling along d = (-cos 40, 0, sin 40) (the world's up is -z).

Vertex program, per vertex:

  oPos = grWorldViewProj x p
  l    = -(T.d, B.d, N.d)                 the light in the print's frame,
  oD0  = 0.5 l + 0.5                      long T and B tilt it further
  oT0  = t0

Pixel program, per pixel:

  n    = 2 atlas.rgb - 1, l = 2 v0.rgb - 1
  rgb  = lightAmbient + (lightDiffusePlusAmbient - lightAmbient) x sat(n . l)
  a    = atlas.a

So a flat ground (bump factor 0) shades the whole print as the ground
facing the sun; the deeper grounds show the print's relief.
"""
import sys

VERTEX = """vs_1_1
dcl_position v0
dcl_normal v1
dcl_tangent v2
dcl_binormal v3
dcl_texcoord0 v4
def c4, -0.76604444, 0, 0.64278761, 0
def c5, 0.5, -0.5, 0, 1
m4x4 oPos, v0, c0
dp3 r0.x, v2, c4
dp3 r0.y, v3, c4
dp3 r0.z, v1, c4
mad oD0.xyz, r0.xyz, c5.y, c5.x
mov oD0.w, c5.w
mov oT0.xy, v4.xy
"""

PIXEL = """ps_2_0
def c2, 2, -1, 0, 1
dcl v0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mad r1.xyz, r0, c2.x, c2.y
mad r2.xyz, v0, c2.x, c2.y
dp3_sat r3.x, r1, r2
add r5.xyz, c1, -c0
mad r4.xyz, r3.x, r5, c0
mov r4.w, r0.w
mov oC0, r4
"""

VS_CONSTS = [{'name': 'grWorldViewProj', 'first': 0, 'count': 4}]
PS_CONSTS = [{'name': 'lightAmbient', 'first': 0, 'count': 1},
             {'name': 'lightDiffusePlusAmbient', 'first': 1, 'count': 1}]

# SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, ALPHABLENDENABLE TRUE
BLEND = [1 << 19 | 1 << 20 | 1 << 27, 0, 5, 6, 1]
TRANSLUCENT = 0x80
# The plain material's sort order: drawn with the ground's decals.
SORT = 4


def material(builtintable, qmatwrite, shasm):
    return qmatwrite.build({
        'grmt': {'texArrayRange': 1, 'textures': 1, 'sort': SORT, 'options': TRANSLUCENT},
        'samplers': [{'texture': 0, 'states': builtintable.LINEAR}],
        'shaders': [{'tokens': builtintable.assemble(shasm, PIXEL), 'constants': PS_CONSTS},
                    {'tokens': builtintable.assemble(shasm, VERTEX), 'constants': VS_CONSTS}],
        'techniques': [{'name': 'high', 'ps': 0x0200, 'vs': 0x0101, 'passes': [
            {'ps': 0, 'vs': 1, 'samplers': [0], 'render': BLEND}]}],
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
        ('kProgramVertex', VERTEX, builtintable.token_bytes(builtintable.assemble(shasm, VERTEX))),
        ('kProgramPixel', PIXEL, builtintable.token_bytes(builtintable.assemble(shasm, PIXEL))),
        ('kMaterial', 'material: the pixel and vertex programs, alpha blend',
         material(builtintable, qmatwrite, shasm)),
    ]
    builtintable.write(out, 'avfootmatgen.py',
                       [['yv/agentview/avfoot.h'], ['base/os/exe/errdump/errassert.h']], entries,
                       'FOOT', [c['name'] for c in VS_CONSTS + PS_CONSTS], 'AvFootBlob',
                       'AvFootBuiltinBlob', 'FOOT_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
