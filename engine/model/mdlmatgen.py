#!/usr/bin/python3
"""Writes mdlmatdata.cpp: the built-in pixel programs of model materials and
the material binaries ("QMAT") made from them.

    mdlmatgen.py <shasm> <folder of qmatwrite.py> mdlmatdata.cpp

Per pixel, t0 to t2 the stage textures, v the vertex colour, a0 the alpha of
t0 and grModelColor the model colour:

  opaque         t0 v + t1 sat(2 a0 - 1); alpha 1         (double: 2 t0 v + ...)
  blended        the same colour; alpha sat(2 a0) grModelColor.a
  three-texture  2 t2 (2 t0 v + t1 sat(2 a0 - 1)); alpha as blended
  program        as blended with the stages' roles swapped (t1 is the base)
"""
import sys

HEAD = """ps_2_0
def c0, 2, -1, 1, 0
dcl v0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
"""
LIGHT = "mul r2, r0, v0\n"
DOUBLE = "add r2, r2, r2\n"
DETAIL = "mad_sat r3.w, r0.w, c0.x, c0.y\nmad r2.xyz, r1, r3.w, r2\n"
SOLID = "mov r2.w, c0.z\n"
FADE = "mul_sat r3.x, r0.w, c0.x\nmul r2.w, r3.x, c1.w\n"
OUT = "mov oC0, r2\n"

PROGRAMS = {
    'OPAQUE': HEAD + LIGHT + DETAIL + SOLID + OUT,
    'OPAQUE_DOUBLE': HEAD + LIGHT + DOUBLE + DETAIL + SOLID + OUT,
    'BLENDED': HEAD + LIGHT + DETAIL + FADE + OUT,
    'BLENDED_DOUBLE': HEAD + LIGHT + DOUBLE + DETAIL + FADE + OUT,
    'THREE_TEXTURE': HEAD.replace("dcl_2d s0", "dcl t2.xy\ndcl_2d s0").replace(
        "dcl_2d s1\n", "dcl_2d s1\ndcl_2d s2\n") + "texld r4, t2, s2\n" + LIGHT + DOUBLE +
        DETAIL + "mul r2.xyz, r2, r4\nadd r2.xyz, r2, r2\n" + FADE + OUT,
    'PROGRAM': HEAD + "mul r2, r1, v0\nmad_sat r3.w, r1.w, c0.x, c0.y\n"
        "mad r2.xyz, r0, r3.w, r2\nmul_sat r3.x, r1.w, c0.x\nmul r2.w, r3.x, c1.w\n" + OUT,
}
ORDER = ['OPAQUE', 'OPAQUE_DOUBLE', 'BLENDED', 'BLENDED_DOUBLE', 'THREE_TEXTURE', 'PROGRAM']

# SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, ALPHABLENDENABLE TRUE
BLEND = [1 << 19 | 1 << 20 | 1 << 27, 0, 5, 6, 1]


def material(qmatwrite, tokens, textures, blended):
    return qmatwrite.build({
        'grmt': {'texArrayRange': textures, 'textures': textures},
        'samplers': [{'texture': i, 'states': builtintable.LINEAR} for i in range(textures)],
        'shaders': [{'tokens': tokens,
                     'constants': [{'name': 'grModelColor', 'first': 1, 'count': 1}]}],
        'techniques': [{'name': 'high', 'ps': 0x0200, 'passes': [
            {'ps': 0, 'samplers': list(range(textures)), 'render': BLEND if blended else []}]}],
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
    entries = []
    for name in ORDER:
        tokens = builtintable.assemble(shasm, PROGRAMS[name])
        if name == 'PROGRAM':
            blob = builtintable.token_bytes(tokens)
        else:
            blob = material(qmatwrite, tokens, 3 if name == 'THREE_TEXTURE' else 2,
                            not name.startswith('OPAQUE'))
        entries.append((builtintable.ident('k', name), PROGRAMS[name], blob))
    builtintable.write(out, 'mdlmatgen.py', [['engine/model/mdlmat.h']], entries, 'MDL',
                       ['mdlProgramConstants', 'grModelColor'], 'ModelBuiltinBlob',
                       'MdlBuiltinBlob', 'MDL_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
