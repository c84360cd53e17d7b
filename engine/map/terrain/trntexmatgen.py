#!/usr/bin/python3
"""Writes trntexmatdata.cpp: the terrain's built-in pixel programs and the
material binaries ("QMAT") made from them.

    trntexmatgen.py <shasm> <folder of qmatwrite.py> trntexmatdata.cpp

Per pixel, near chunks: three tile layers from the atlas (coordinate sets 0
to 2), each blended over the ones below by its own alpha, then the light
map (set 3) laid over by its alpha, which is the darkness, in the shadow
colour it carries. Far chunks: the chunk's pre-blended texture and the
light map, both on set 0. The bright variants double the result; the
shiny ones add the cube map's colour, scaled by the shine strength (and,
in full, by the shine texture), before the light map darkens it.
"""
import sys

CONSTANTS = ['trnConst0', 'trnShinyStrength', 'trnShinyScale', 'trnShinyHeight', 'trnNScale',
             'trnShinyStep', 'lightAmbient', 'lightDiffusePlusAmbient']


def head(coords, samplers, cube=None):
    text = 'ps_2_0\ndef c7, 0, 0, -1, 1\n'
    text += ''.join('dcl t%d.xy\n' % t for t in range(coords))
    text += ''.join('dcl_2d s%d\n' % s for s in range(samplers))
    if cube is not None:
        text += 'dcl_cube s%d\n' % cube
    return text


def near(shine=None):
    # r0..r3: the layers and the light map; r4 the colour so far.
    samplers = 4 + (0 if shine is None else (2 if shine == 'full' else 1))
    cube = None if shine is None else samplers - 1
    text = head(4, cube if cube is not None else samplers, cube)
    text += 'texld r0, t0, s0\ntexld r1, t1, s1\ntexld r2, t2, s2\ntexld r3, t3, s3\n'
    text += 'lrp r4.xyz, r1.w, r1, r0\nlrp r5.xyz, r2.w, r2, r4\n'
    text += shine_part(shine, 'r5', 't3', 4)
    text += 'lrp r4.xyz, r3.w, r3, r5\nmov r4.w, c7.w\nmov oC0, r4\n'
    return text


def far(shine=None):
    samplers = 2 + (0 if shine is None else (2 if shine == 'full' else 1))
    cube = None if shine is None else samplers - 1
    text = head(1, cube if cube is not None else samplers, cube)
    text += 'texld r0, t0, s0\ntexld r1, t0, s1\nmov r5, r0\n'
    text += shine_part(shine, 'r5', 't0', 2)
    text += 'lrp r4.xyz, r1.w, r1, r5\nmov r4.w, c7.w\nmov oC0, r4\n'
    return text


def shine_part(shine, colour, coord, first):
    if shine is None:
        return ''
    # The cube map is read straight up: the pixel program has no normal.
    text = 'mov r8, c7\ntexld r6, r8, s%d\n' % (first + (1 if shine == 'full' else 0))
    if shine == 'full':
        text += 'mul r9, %s, c2\ntexld r7, r9, s%d\nmul r6.xyz, r6, r7\n' % (coord, first)
    return text + 'mad %s.xyz, r6, c1, %s\n' % (colour, colour)


def lite():
    # Two tile layers and the light map, for devices short of registers.
    text = head(4, 4)
    text += 'texld r0, t0, s0\ntexld r1, t1, s1\ntexld r3, t3, s3\n'
    text += 'lrp r4.xyz, r1.w, r1, r0\nlrp r5.xyz, r3.w, r3, r4\nmov r5.w, c7.w\nmov oC0, r5\n'
    return text


def bright(text):
    return text.replace('mov oC0, r4\n', 'add r4.xyz, r4, r4\nmov oC0, r4\n')


PROGRAMS = {
    'NEAR': near(),
    'NEAR_BRIGHT': bright(near()),
    'FAR': far(),
    'FAR_BRIGHT': bright(far()),
    'SHINY_NEAR': near('full'),
    'SHINY_FAR': far('full'),
    'GLOSS_NEAR': near('gloss'),
    'GLOSS_FAR': far('gloss'),
    'NEAR_LITE': lite(),
}
# Materials first, then the bare programs, as the engine numbers them.
# (program, textures, coordinate sets, cube texture mask)
MATERIALS = [('NEAR', 4, 4, 0), ('NEAR_BRIGHT', 4, 4, 0), ('FAR', 2, 1, 0), ('FAR_BRIGHT', 2, 1, 0),
             ('SHINY_NEAR', 6, 4, 0x20), ('SHINY_FAR', 4, 1, 0x8), ('GLOSS_NEAR', 5, 4, 0x10),
             ('GLOSS_FAR', 3, 1, 0x4)]
PROGRAM_BLOBS = ['NEAR', 'NEAR_LITE', 'FAR', 'SHINY_NEAR', 'SHINY_FAR', 'GLOSS_NEAR', 'GLOSS_FAR']

def material(qmatwrite, tokens, textures, sets, cube_mask):
    consts = [{'name': n, 'first': i, 'count': 1} for i, n in enumerate(CONSTANTS)]
    return qmatwrite.build({
        'grmt': {'texArrayRange': sets, 'textures': textures, 'types': cube_mask},
        'samplers': [{'texture': i, 'states': builtintable.LINEAR} for i in range(textures)],
        'shaders': [{'tokens': tokens, 'constants': consts}],
        'techniques': [{'name': 'high', 'ps': 0x0200, 'passes': [
            {'ps': 0, 'samplers': list(range(textures))}]}],
    })


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    shasm, tools, out = argv[1:]
    sys.path.insert(0, tools)
    global builtintable
    import builtintable
    import qmatwrite
    tokens = {name: builtintable.assemble(shasm, text) for name, text in PROGRAMS.items()}
    entries = []
    for name, textures, sets, cube in MATERIALS:
        entries.append((builtintable.ident('kMaterial', name), PROGRAMS[name],
                        material(qmatwrite, tokens[name], textures, sets, cube)))
    for name in PROGRAM_BLOBS:
        entries.append((builtintable.ident('kProgram', name), PROGRAMS[name],
                        builtintable.token_bytes(tokens[name])))
    builtintable.write(out, 'trntexmatgen.py',
                       [['engine/map/terrain/trntex.h'], ['base/os/exe/errdump/errassert.h']],
                       entries, 'TRN', CONSTANTS, 'TrnBuiltinBlob', 'TrnTexBuiltinBlob',
                       'TRN_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
