#!/usr/bin/python3
"""Writes trntexmatdata.cpp: the terrain's built-in pixel programs and the
material binaries ("QMAT") made from them.

    trntexmatgen.py <shasm> <folder of qmatwrite.py> trntexmatdata.cpp

Per pixel, near chunks: three tile layers from the atlas (coordinate sets 0
to 2), each blended over the ones below by its own alpha, lit by the light
map (set 3): its alpha is the darkness, so the colour takes the full light
("lightDiffusePlusAmbient") where the alpha is 0 and the ambient alone
("lightAmbient") where it is 1, and the shadow colour the light map
carries is added in proportion. Far chunks: the chunk's pre-blended
texture and the light map, both on set 0. The unlit variants, for maps
made before the environment lit the terrain, only lay the light map's
shadow colour over the layers by its alpha. The shiny ones add the cube
map's colour, scaled by the shine strength (and, in full, by the shine
texture), before the light.
The passes bring no vertex program: the back end generates one, and each
pass names the vertex coordinate sets it passes on.
"""
import sys

CONSTANTS = ['trnConst0', 'trnShinyStrength', 'trnShinyScale', 'trnShinyHeight', 'trnNScale',
             'trnShinyStep', 'lightAmbient', 'lightDiffusePlusAmbient']


def head(coords, samplers, cube=None):
    text = 'ps_2_0\ndef c8, 0, 0, -1, 1\n'
    text += ''.join('dcl t%d.xy\n' % t for t in range(coords))
    text += ''.join('dcl_2d s%d\n' % s for s in range(samplers))
    if cube is not None:
        text += 'dcl_cube s%d\n' % cube
    return text


def near(shine=None, lit=True):
    # r0..r3: the layers and the light map; r5 the colour so far.
    samplers = 4 + (0 if shine is None else (2 if shine == 'full' else 1))
    cube = None if shine is None else samplers - 1
    text = head(4, cube if cube is not None else samplers, cube)
    text += 'texld r0, t0, s0\ntexld r1, t1, s1\ntexld r2, t2, s2\ntexld r3, t3, s3\n'
    text += 'lrp r4.xyz, r1.w, r1, r0\nlrp r5.xyz, r2.w, r2, r4\n'
    text += shine_part(shine, 'r5', 't3', 4)
    return text + light('r3', 'r5', lit)


def far(shine=None, lit=True):
    samplers = 2 + (0 if shine is None else (2 if shine == 'full' else 1))
    cube = None if shine is None else samplers - 1
    text = head(1, cube if cube is not None else samplers, cube)
    text += 'texld r0, t0, s0\ntexld r1, t0, s1\nmov r5, r0\n'
    text += shine_part(shine, 'r5', 't0', 2)
    return text + light('r1', 'r5', lit)


def light(lightmap, colour, lit=True):
    if lit:
        # r6 = the light at the pixel; r4 = colour x light + shadow colour x darkness.
        text = 'lrp r6.xyz, %s.w, c6, c7\nmul %s.xyz, %s, r6\nmad r4.xyz, %s, %s.w, %s\n' % (
            lightmap, colour, colour, lightmap, lightmap, colour)
    else:
        # The light map alone: towards the shadow colour by the darkness.
        text = 'lrp r4.xyz, %s.w, %s, %s\n' % (lightmap, lightmap, colour)
    return text + 'mov r4.w, c8.w\nmov oC0, r4\n'


def shine_part(shine, colour, coord, first):
    if shine is None:
        return ''
    # The cube map is read straight up: the pixel program has no normal.
    text = 'mov r8, c8\ntexld r6, r8, s%d\n' % (first + (1 if shine == 'full' else 0))
    if shine == 'full':
        text += 'mul r9, %s, c2\ntexld r7, r9, s%d\nmul r6.xyz, r6, r7\n' % (coord, first)
    return text + 'mad %s.xyz, r6, c1, %s\n' % (colour, colour)


def lite():
    # Two tile layers and the light map, for devices short of registers.
    text = head(4, 4)
    text += 'texld r0, t0, s0\ntexld r1, t1, s1\ntexld r3, t3, s3\n'
    text += 'lrp r5.xyz, r1.w, r1, r0\n'
    return text + light('r3', 'r5')


PROGRAMS = {
    'NEAR': near(),
    'NEAR_UNLIT': near(lit=False),
    'FAR': far(),
    'FAR_UNLIT': far(lit=False),
    'SHINY_NEAR': near('full'),
    'SHINY_FAR': far('full'),
    'GLOSS_NEAR': near('gloss'),
    'GLOSS_FAR': far('gloss'),
    'NEAR_LITE': lite(),
}
# Materials first, then the bare programs, as the engine numbers them; of
# each pair of plain materials the first serves maps made before the
# environment lit the terrain, the second the others.
# (program, textures, coordinate sets, cube texture mask)
MATERIALS = [('NEAR_UNLIT', 4, 4, 0), ('NEAR', 4, 4, 0), ('FAR_UNLIT', 2, 1, 0), ('FAR', 2, 1, 0),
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
            {'ps': 0, 'samplers': list(range(textures)), 'texgen': list(range(sets))}]}],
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
