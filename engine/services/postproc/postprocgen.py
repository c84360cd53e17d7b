#!/usr/bin/python3
"""Writes postprocdata.cpp: the built-in materials ("QMAT") of the screen
passes, each a vertex and a pixel program over a full-screen quad.

    postprocgen.py <shasm> <folder of qmatwrite.py> postprocdata.cpp

The quad's vertex p runs 0 to 1 across the target, y downwards; it goes to
clip space as (2 p.x - 1, 1 - 2 p.y, 0, 1). A half texel is p + 0.5 x
ScreenDimsInv.xy; L(c) is dot(c.rgb, (0.2125, 0.7154, 0.0721)).

  downsample   mean of four taps at p + (1|3, 1|3) texels; out a L(a)
  blur 1, 2    four weighted taps along x (1) or y (2), BlurParams.w apart
  copy         the source at the half texel
  motion blur  the source at (1 - 2h) x half texel + h, alpha MotionBlur.w
  bloom        s + 2 B g            (s scene, g glow, B BloomAmount)
  screen       1 - (1 - 2 B g)(1 - s)
  saturation   2 B g + lerp(L(s), s, sat(S))     (S PostProcSaturation)
  tint         c = lerp(L(s), s, S); m = c T; q = 1 - (1 - c)(1 - T);
               t = lerp(m, q, L(s)^2); out lerp(c, t, T.w) + 2 B g
  distortion   the tint's pixels on a 40 x 40 grid whose vertices move by
               DistortAFT = (amplitude, frequency x pi, phase)
"""
import sys

# Vertex constants.
VS_CONSTANTS = [('ScreenDimsInv', 0), ('BlurParams', 1), ('MotionBlur', 2), ('DistortAFT', 3)]
# Pixel constants.
PS_CONSTANTS = [('BloomAmount', 0), ('PostProcSaturation', 1), ('PostProcTintColor', 2),
                ('PostProcTintColorComp', 3), ('MotionBlur', 4)]

VS_HEAD = """vs_1_1
dcl_position v0
def c10, 2, -2, 0, 0
def c11, -1, 1, 0, 1
def c12, 0.5, 0.125, 1.41421356, 10
"""
# vs_1_1 reads one constant register per instruction.
CLIP = "mul r9, v0, c10\nadd oPos, r9, c11\n"
HALF_TEXEL = "mad oT0.xy, c0.xy, r11.x, v0.xy\n"
GLOW_TEXEL = "mad oT1.xy, c0.xy, r11.y, v0.xy\n"

BLUR_OFFSETS = (-2.24766, -0.444672, 1.33924, 3.0)
BLUR_WEIGHTS = (0.147914, 0.487427, 0.328026, 0.0366328)


def vs_downsample():
    return (VS_HEAD + "def c13, 1, 3, 0, 0\n" + CLIP +
            "mov r0.xy, c0.xy\n"
            "mad oT0.xy, r0.xy, c13.xx, v0.xy\nmad oT1.xy, r0.xy, c13.yx, v0.xy\n"
            "mad oT2.xy, r0.xy, c13.xy, v0.xy\nmad oT3.xy, r0.xy, c13.yy, v0.xy\n")


def vs_blur(axis):
    # The centre is the source's half texel; the taps step along one axis.
    a = 'x' if axis == 0 else 'y'
    text = VS_HEAD + "def c13, %s, %s, %s, %s\n" % BLUR_OFFSETS + CLIP
    text += "mad r0.xy, c1.xy, r11.x, v0.xy\nmul r1.x, c1.%s, c1.w\nmul r2, c13, r1.x\n" % a
    for i, c in enumerate('xyzw'):
        text += "mov r3.xy, r0.xy\nadd r3.%s, r0.%s, r2.%s\nmov oT%d.xy, r3.xy\n" % (a, a, c, i)
    return text


def vs_copy():
    return VS_HEAD + CLIP + HALF_TEXEL


def vs_motion_blur():
    return (VS_HEAD + CLIP + "mad r0.xy, c0.xy, r11.x, v0.xy\n"
            "mad oT0.xy, r0.xy, c2.y, c2.x\n")


def vs_combine():
    return VS_HEAD + CLIP + HALF_TEXEL + GLOW_TEXEL


def vs_distort():
    # d = p - 0.5, r = |d|, n = d / r; three waves s0 (radial), s1 and s2
    # (the diagonals), each A sin(x F + T) with the sine reduced to
    # [-pi, pi) and taken from its series; faded out over the outer tenth.
    return VS_HEAD + """def c13, 0.15915494, 0.5, 6.28318531, -3.14159265
def c14, -0.16666667, 0.0083333333, -0.00019841270, 0.0000027557319
def c15, -0.000000025052108, 0.001, 0.33333333, 0
add r0.xy, v0.xy, -c12.x
mul r1.x, r0.x, r0.x
mad r1.x, r0.y, r0.y, r1.x
rsq r1.y, r1.x
mul r2.z, r1.x, r1.y
mul r3.xy, r0.xy, r1.y
add r2.x, r0.x, r0.y
add r2.y, r0.y, -r0.x
mul r2.xy, r2.xy, c12.z
mul r2.xyz, r2.xyz, c3.y
add r2.xyz, r2.xyz, c3.z
mad r4.xyz, r2.xyz, c13.x, c13.y
frc r5.xy, r4.xy
frc r6.x, r4.z
mov r5.z, r6.x
mad r5.xyz, r5.xyz, c13.z, c13.w
mul r6.xyz, r5.xyz, r5.xyz
mul r7.xyz, r6.xyz, c15.x
add r7.xyz, r7.xyz, c14.w
mad r7.xyz, r7.xyz, r6.xyz, c14.z
mad r7.xyz, r7.xyz, r6.xyz, c14.y
mad r7.xyz, r7.xyz, r6.xyz, c14.x
mad r7.xyz, r7.xyz, r6.xyz, c11.w
mul r7.xyz, r7.xyz, r5.xyz
mul r7.xyz, r7.xyz, c3.x
mul r8.xy, r3.xy, r7.z
add r9.x, r7.x, -r7.y
add r9.y, r7.x, r7.y
mad r8.xy, r9.xy, c12.z, r8.xy
add r9.xy, c11.w, -v0.xy
min r9.xy, r9.xy, v0.xy
mul r9.xy, r9.xy, c12.w
min r9.xy, r9.xy, c11.w
mul r9.x, r9.x, r9.y
sge r9.y, r9.x, c15.y
mul r9.x, r9.x, r9.y
mul r8.xy, r8.xy, r9.x
mul r8.xy, r8.xy, c15.z
mov r10, v0
add r10.xy, v0.xy, r8.xy
mul r10, r10, c10
add oPos, r10, c11
""" + HALF_TEXEL + GLOW_TEXEL


PS_LUMA = "def c7, 0.2125, 0.7154, 0.0721, 0\ndef c8, 1, 0.25, 0, 0\n"


def ps_head(coords, samplers):
    return ('ps_2_0\n' + PS_LUMA + ''.join('dcl t%d.xy\n' % t for t in range(coords)) +
            ''.join('dcl_2d s%d\n' % s for s in range(samplers)))


def ps_downsample():
    return (ps_head(4, 1) + "texld r0, t0, s0\ntexld r1, t1, s0\ntexld r2, t2, s0\n"
            "texld r3, t3, s0\nadd r0, r0, r1\nadd r0, r0, r2\nadd r0, r0, r3\n"
            "mul r0, r0, c8.y\ndp3 r1.x, r0, c7\nmul r0, r0, r1.x\nmov oC0, r0\n")


def ps_blur():
    return (ps_head(4, 1) + "def c9, %s, %s, %s, %s\n" % BLUR_WEIGHTS +
            "texld r0, t0, s0\ntexld r1, t1, s0\ntexld r2, t2, s0\ntexld r3, t3, s0\n"
            "mul r4, r0, c9.x\nmad r4, r1, c9.y, r4\nmad r4, r2, c9.z, r4\n"
            "mad r4, r3, c9.w, r4\nmov oC0, r4\n")


def ps_copy():
    return ps_head(1, 1) + "texld r0, t0, s0\nmov oC0, r0\n"


def ps_motion_blur():
    return ps_head(1, 1) + "texld r0, t0, s0\nmov r0.w, c4.w\nmov oC0, r0\n"


# r0 the scene, r1 the glow, r2 = 2 B g.
COMBINE = "texld r0, t0, s0\ntexld r1, t1, s1\nadd r2, c0, c0\nmul r2, r2, r1\n"


def ps_bloom():
    return ps_head(2, 2) + COMBINE + "add r0, r0, r2\nmov oC0, r0\n"


def ps_bloom_screen():
    return (ps_head(2, 2) + COMBINE + "add r2, c8.x, -r2\nadd r0, c8.x, -r0\n"
            "mul r0, r2, r0\nadd r0, c8.x, -r0\nmov oC0, r0\n")


def ps_saturation():
    return (ps_head(2, 2) + COMBINE + "dp3 r3, r0, c7\nmov_sat r4, c1\n"
            "lrp r5, r4, r0, r3\nadd r5, r5, r2\nmov oC0, r5\n")


def ps_tint():
    # r3 L(s); r5 c; r6 m; r7 q; r8 L(s)^2; r9 t.
    return (ps_head(2, 2) + COMBINE + "dp3 r3, r0, c7\nlrp r5, c1, r0, r3\n"
            "mul r6, r5, c2\nadd r7, c8.x, -r5\nmul r7, r7, c3\nadd r7, c8.x, -r7\n"
            "mul r8, r3, r3\nlrp r9, r8, r7, r6\nlrp r10, c2.w, r9, r5\nadd r10, r10, r2\n"
            "mov oC0, r10\n")


# name: (vertex program, pixel program, textures, blended)
PASSES = {
    'DOWNSAMPLE': (vs_downsample(), ps_downsample(), 1, False),
    'BLUR1': (vs_blur(0), ps_blur(), 1, False),
    'BLUR2': (vs_blur(1), ps_blur(), 1, False),
    'COPY': (vs_copy(), ps_copy(), 1, False),
    'MOTION_BLUR': (vs_motion_blur(), ps_motion_blur(), 1, True),
    'BLOOM': (vs_combine(), ps_bloom(), 2, False),
    'BLOOM_SCREEN': (vs_combine(), ps_bloom_screen(), 2, False),
    'SATURATION': (vs_combine(), ps_saturation(), 2, False),
    'TINT': (vs_combine(), ps_tint(), 2, False),
    'DISTORT': (vs_distort(), ps_tint(), 2, False),
}
ORDER = ['DOWNSAMPLE', 'BLUR1', 'BLUR2', 'COPY', 'MOTION_BLUR', 'BLOOM', 'BLOOM_SCREEN',
         'SATURATION', 'TINT', 'DISTORT']

# Sampler states ADDRESSU, ADDRESSV CLAMP; MAGFILTER, MINFILTER LINEAR;
# MIPFILTER NONE.
CLAMPED = [1 << 1 | 1 << 2 | 1 << 5 | 1 << 6 | 1 << 7, 3, 3, 2, 2, 0]
# ALPHATESTENABLE and blending off; depth and fog follow the material
# flags the manager gives (0x3E0).
OPAQUE = [1 << 15 | 1 << 27, 0, 0, 0]
# As above with SRCBLEND SRCALPHA, DESTBLEND INVSRCALPHA, blending on.
BLENDED = [1 << 15 | 1 << 19 | 1 << 20 | 1 << 27, 0, 0, 5, 6, 1]
# Sort codes of the material header: 1 is sort group 2, 8 is sort group 11.
SORT_PASS, SORT_BLENDED = 1, 8


def material(qmatwrite, vs_tokens, ps_tokens, textures, blended):
    return qmatwrite.build({
        'grmt': {'texArrayRange': textures, 'textures': textures,
                 'sort': SORT_BLENDED if blended else SORT_PASS},
        'samplers': [{'texture': i, 'states': CLAMPED} for i in range(textures)],
        'shaders': [
            {'tokens': ps_tokens,
             'constants': [{'name': n, 'first': r, 'count': 1} for n, r in PS_CONSTANTS]},
            {'tokens': vs_tokens,
             'constants': [{'name': n, 'first': r, 'count': 1} for n, r in VS_CONSTANTS]},
        ],
        'techniques': [{'name': 'high', 'ps': 0x0200, 'vs': 0x0101, 'passes': [
            {'ps': 0, 'vs': 1, 'samplers': list(range(textures)),
             'render': BLENDED if blended else OPAQUE}]}],
    })


def tidy(text):
    """Version and declarations, then every def, then the instructions;
    vertex programs first copy c12 to r11 (one constant read per
    instruction)."""
    lines = text.strip().split('\n')
    head = [l for l in lines[1:] if l.startswith('dcl')]
    defs = [l for l in lines[1:] if l.startswith('def')]
    body = [l for l in lines[1:] if not l.startswith(('dcl', 'def'))]
    if lines[0].startswith('vs'):
        body.insert(0, 'mov r11, c12')
    return '\n'.join([lines[0]] + head + defs + body) + '\n'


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
        vs, ps, textures, blended = PASSES[name]
        vs, ps = tidy(vs), tidy(ps)
        blob = material(qmatwrite, builtintable.assemble(shasm, vs),
                        builtintable.assemble(shasm, ps), textures, blended)
        entries.append((builtintable.ident('k', name), vs + ps, blob))
    constants = sorted({n for n, _ in VS_CONSTANTS + PS_CONSTANTS})
    builtintable.write(out, 'postprocgen.py',
                       [['engine/services/postproc/postproc_internal.h']], entries, 'POSTPROC',
                       constants, 'PostProcBlob', 'PostProcBuiltinBlob', 'POSTPROC_BLOBS')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
