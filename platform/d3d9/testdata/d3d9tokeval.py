#!/usr/bin/python3
"""Runs Direct3D 9 shader token streams on the CPU, one vertex or one pixel
at a time, as the reference for the OpenGL device's generated shaders.

It reads the tokens itself (version, instruction and parameter tokens as
Direct3D 9 lays them out) and follows the published instruction semantics:
vs_1_1, ps_1_1 to ps_1_4 and ps_2_0 arithmetic. Texture sampling (tex,
texld, texbem and the other sampling instructions) is not evaluated: a
pixel that reaches one reports an "error". texcoord and texcrd are.

usage: d3d9tokeval.py < job.json > out.json

job = {"vs": [tokens] | null, "ps": [tokens] | null,
       "vc": {"c4": [x, y, z, w], ...}, "pc": {...},
       "vertices": [{"v0": [x, y, z, w], ...}],
       "pixel_inputs": [{"v0": [...], "t0": [...]}]}
out = {"vertices": [{"oPos": [...], "oD0": [...], ...}],
       "pixels": [{"oC0": [...]}]}
A list of jobs gives the list of their outputs. "ps1x_max" in a job sets the
range of ps_1_x registers (1 when not given).

Vertex outputs are the registers the shader writes, as written (colours are
not yet clamped to 0..1). A pixel gives oC0 (r0 for ps_1_x) and oDepth when
written, {"killed": true} after texkill, or {"error": text}.
"""
import json
import math
import struct
import sys

FLT_MAX = 3.4028234663852886e38

# Register types (the type field is split over bits 28-30 and 11-12).
TEMP, INPUT, CONST, ADDR, RASTOUT, ATTROUT, TEXCRDOUT = 0, 1, 2, 3, 4, 5, 6
TEXTURE = ADDR  # the same number in pixel shaders
COLOROUT, DEPTHOUT, SAMPLER = 8, 9, 10

(NOP, MOV, ADD, SUB, MAD, MUL, RCP, RSQ, DP3, DP4, MIN, MAX, SLT, SGE, EXP, LOG, LIT, DST, LRP,
 FRC, M4X4, M4X3, M3X4, M3X3, M3X2) = range(25)
DCL, POW, CRS, SGN, ABS, NRM, SINCOS = 31, 32, 33, 34, 35, 36, 37
TEXCOORD, TEXKILL, TEX = 64, 65, 66
EXPP, LOGP, CND, DEF = 78, 79, 80, 81
CMP, BEM, DP2ADD = 88, 89, 90
PHASE, COMMENT, END = 0xFFFD, 0xFFFE, 0xFFFF

# Parameter tokens after the instruction token in the 1.x models, where the
# instruction token does not carry its length. None: depends on the model.
PARAMS_1X = {
    NOP: 0, MOV: 2, ADD: 3, SUB: 3, MAD: 4, MUL: 3, RCP: 2, RSQ: 2, DP3: 3, DP4: 3, MIN: 3, MAX: 3,
    SLT: 3, SGE: 3, EXP: 2, LOG: 2, LIT: 2, DST: 3, LRP: 4, FRC: 2, M4X4: 3, M4X3: 3, M3X4: 3,
    M3X3: 3, M3X2: 3, DCL: 2, EXPP: 2, LOGP: 2, CND: 4, DEF: 5, CMP: 4, BEM: 3, TEXKILL: 1,
    TEXCOORD: None, TEX: None, 67: 2, 68: 2, 69: 2, 70: 2, 71: 2, 72: 2, 73: 2, 74: 2, 76: 3,
    77: 2, 82: 2, 83: 2, 84: 2, 85: 2, 86: 2, 87: 1,
}

# Source modifiers.
(SM_NONE, SM_NEG, SM_BIAS, SM_BIASNEG, SM_SIGN, SM_SIGNNEG, SM_COMP, SM_X2, SM_X2NEG, SM_DZ, SM_DW,
 SM_ABS, SM_ABSNEG) = range(13)


class ShaderError(Exception):
    pass


def f32(x):
    """x rounded to single precision, as the hardware registers hold it."""
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack('<f', struct.pack('<f', x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def bits_to_float(t):
    return struct.unpack('<f', struct.pack('<I', t & 0xFFFFFFFF))[0]


class Param:
    def __init__(self, token, dst):
        self.index = token & 0x7FF
        self.type = ((token >> 28) & 7) | ((token >> 8) & 0x18)
        self.relative = bool(token >> 13 & 1)
        if dst:
            self.mask = (token >> 16) & 0xF
            self.saturate = bool(token >> 20 & 1)
            shift = (token >> 24) & 0xF
            self.shift = shift - 16 if shift >= 8 else shift
        else:
            self.swizzle = (token >> 16) & 0xFF
            self.mod = (token >> 24) & 0xF


class Instr:
    def __init__(self, opcode, coissue, control):
        self.opcode, self.coissue, self.control = opcode, coissue, control
        self.dst, self.src, self.values = None, [], None


def decode(tokens):
    """(kind 'vs' or 'ps', major, minor, instructions) of a token stream."""
    if not tokens:
        raise ShaderError('empty stream')
    version = tokens[0]
    kind = {0xFFFE: 'vs', 0xFFFF: 'ps'}.get(version >> 16)
    if kind is None:
        raise ShaderError('not a shader version token: %#x' % version)
    major, minor = (version >> 8) & 0xFF, version & 0xFF
    instrs, i = [], 1
    while True:
        if i >= len(tokens):
            raise ShaderError('no end token')
        t = tokens[i]
        op = t & 0xFFFF
        i += 1
        if op == END:
            return kind, major, minor, instrs
        if op == COMMENT:
            i += (t >> 16) & 0x7FFF
            continue
        ins = Instr(op, bool(t >> 30 & 1), (t >> 16) & 0xFF)
        if op == PHASE:
            instrs.append(ins)
            continue
        if major >= 2:
            count = (t >> 24) & 0xF
        else:
            if op not in PARAMS_1X:
                raise ShaderError('opcode %d unknown' % op)
            count = PARAMS_1X[op]
            if count is None:  # tex/texcoord: a source only from ps_1_4 on
                count = 2 if (major, minor) >= (1, 4) else 1
        if i + count > len(tokens):
            raise ShaderError('instruction runs past the stream')
        body = tokens[i:i + count]
        i += count
        if op == DEF:
            ins.dst = Param(body[0], True)
            ins.values = [bits_to_float(x) for x in body[1:5]]
        elif op == DCL:
            ins.dst = Param(body[1], True)
        elif count:
            ins.dst = Param(body[0], True)
            ins.src = [Param(x, False) for x in body[1:]]
            if major >= 2 and any(p.relative for p in ins.src):
                raise ShaderError('relative addressing tokens are not read here')
        instrs.append(ins)


def swizzled(v, swizzle):
    return [v[(swizzle >> (2 * k)) & 3] for k in range(4)]


def modified(v, mod):
    if mod == SM_NEG:
        return [-x for x in v]
    if mod == SM_BIAS:
        return [x - 0.5 for x in v]
    if mod == SM_BIASNEG:
        return [0.5 - x for x in v]
    if mod == SM_SIGN:
        return [2 * x - 1 for x in v]
    if mod == SM_SIGNNEG:
        return [1 - 2 * x for x in v]
    if mod == SM_COMP:
        return [1 - x for x in v]
    if mod == SM_X2:
        return [2 * x for x in v]
    if mod == SM_X2NEG:
        return [-2 * x for x in v]
    if mod == SM_ABS:
        return [abs(x) for x in v]
    if mod == SM_ABSNEG:
        return [-abs(x) for x in v]
    return list(v)


def rcp(x):
    if x == 1.0:
        return 1.0
    if x == 0.0:
        return math.copysign(math.inf, x)
    return 1.0 / x


def rsq(x):
    x = abs(x)
    if x == 1.0:
        return 1.0
    if x == 0.0:
        return math.inf
    return 1.0 / math.sqrt(x)


def log2(x):
    x = abs(x)
    return math.log2(x) if x != 0 else -FLT_MAX


def exp2(x):
    try:
        return math.pow(2.0, x)
    except OverflowError:
        return math.inf


def dot(a, b, n):
    return sum(a[k] * b[k] for k in range(n))


def select(cond, a, b):
    return [a[k] if cond[k] else b[k] for k in range(4)]


def arithmetic(op, s, row, kind):
    """The value of an arithmetic instruction from its sources s(i); row(i, k)
    reads source i k registers further (the matrix instructions)."""
    if op == MOV:
        return s(0)
    if op in (ADD, SUB, MUL, MIN, MAX, SLT, SGE):
        a, b = s(0), s(1)
        f = {ADD: lambda x, y: x + y, SUB: lambda x, y: x - y, MUL: lambda x, y: x * y,
             MIN: min, MAX: max, SLT: lambda x, y: 1.0 if x < y else 0.0,
             SGE: lambda x, y: 1.0 if x >= y else 0.0}[op]
        return [f(a[k], b[k]) for k in range(4)]
    if op == MAD:
        a, b, c = s(0), s(1), s(2)
        return [a[k] * b[k] + c[k] for k in range(4)]
    # Scalar instructions read the last component of the swizzled source: a
    # replicate swizzle gives its component, no swizzle gives w.
    if op == RCP:
        return [rcp(s(0)[3])] * 4
    if op == RSQ:
        return [rsq(s(0)[3])] * 4
    if op == EXP:
        return [exp2(s(0)[3])] * 4
    if op in (LOG, LOGP):
        return [log2(s(0)[3])] * 4
    if op == EXPP:
        w = s(0)[3]
        return [exp2(math.floor(w)), w - math.floor(w), exp2(w), 1.0]
    if op == DP3:
        return [dot(s(0), s(1), 3)] * 4
    if op == DP4:
        return [dot(s(0), s(1), 4)] * 4
    if op == LIT:
        v = s(0)
        power = max(-127.9961, min(127.9961, v[3]))
        out = [1.0, 0.0, 0.0, 1.0]
        if v[0] > 0:
            out[1] = v[0]
            if v[1] > 0:
                out[2] = math.pow(v[1], power)
        return out
    if op == DST:
        a, b = s(0), s(1)
        return [1.0, a[1] * b[1], a[2], b[3]]
    if op == FRC:
        return [x - math.floor(x) for x in s(0)]
    if op in (M4X4, M4X3, M3X4, M3X3, M3X2):
        n = 4 if op in (M4X4, M4X3) else 3
        rows = {M4X4: 4, M4X3: 3, M3X4: 4, M3X3: 3, M3X2: 2}[op]
        a = s(0)
        return [dot(a, row(1, k), n) if k < rows else 0.0 for k in range(4)]
    if op == LRP:
        a, b, c = s(0), s(1), s(2)
        return [a[k] * b[k] + (1 - a[k]) * c[k] for k in range(4)]
    if op == CND:
        return select([x > 0.5 for x in s(0)], s(1), s(2))
    if op == CMP:
        return select([x >= 0 for x in s(0)], s(1), s(2))
    if kind == 'ps2':
        if op == ABS:
            return [abs(x) for x in s(0)]
        if op == POW:
            a, b = abs(s(0)[3]), s(1)[3]
            try:
                return [math.pow(a, b) if a or b > 0 else math.inf] * 4
            except OverflowError:
                return [math.inf] * 4
        if op == CRS:
            a, b = s(0), s(1)
            return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0], 0.0]
        if op == NRM:
            a = s(0)
            r = rsq(dot(a, a, 3))
            return [x * r for x in a]
        if op == SINCOS:
            w = s(0)[3]
            return [math.cos(w), math.sin(w), 0.0, 0.0]
        if op == DP2ADD:
            return [dot(s(0), s(1), 2) + s(2)[3]] * 4
    raise ShaderError('instruction %d not evaluated' % op)


def constants(table, defs, count):
    c = [[0.0] * 4 for _ in range(count)]
    for key, value in (table or {}).items():
        index = int(key.lstrip('c'))
        if 0 <= index < count:
            c[index] = [f32(float(x)) for x in value]
    for index, value in defs.items():
        if 0 <= index < count:
            c[index] = list(value)
    return c


VS_CONSTANTS = 256
RASTOUT_NAMES = {0: 'oPos', 1: 'oFog', 2: 'oPts'}


def run_vertex(instrs, consts, inputs):
    r = {}
    a0 = [0, 0, 0, 0]
    outputs = {}

    def read(p, offset=0):
        if p.type == TEMP:
            return r.get(p.index, [0.0] * 4)
        if p.type == INPUT:
            return inputs.get(p.index, [0.0, 0.0, 0.0, 1.0])
        if p.type == CONST:
            index = p.index + offset + (a0[0] if p.relative else 0)
            # Reads outside the constants give zero.
            return consts[index] if 0 <= index < VS_CONSTANTS else [0.0] * 4
        raise ShaderError('register type %d not readable' % p.type)

    def source(p, offset=0):
        return modified(swizzled(read(p, offset), p.swizzle), p.mod)

    for ins in instrs:
        if ins.opcode in (NOP, DCL, DEF, PHASE):
            continue
        value = arithmetic(ins.opcode, lambda i: source(ins.src[i]),
                           lambda i, k: source(ins.src[i], k), 'vs')
        d = ins.dst
        if d.type == ADDR:
            # vs_1_1 loads the address register rounding down.
            for k in range(4):
                if d.mask >> k & 1:
                    a0[k] = int(math.floor(value[k]))
            continue
        if d.type == TEMP:
            reg = r.setdefault(d.index, [0.0] * 4)
        elif d.type in (RASTOUT, ATTROUT, TEXCRDOUT):
            if d.type == RASTOUT:
                name = RASTOUT_NAMES.get(d.index)
            else:
                name = ('oD%d' if d.type == ATTROUT else 'oT%d') % d.index
            if name is None:
                raise ShaderError('output %d unknown' % d.index)
            default = {'oD0': [1.0] * 4, 'oD1': [0.0] * 4, 'oFog': [1.0] * 4,
                       'oPts': [0.0] * 4}.get(name, [0.0, 0.0, 0.0, 1.0])
            reg = outputs.setdefault(name, list(default))
        else:
            raise ShaderError('register type %d not writable' % d.type)
        for k in range(4):
            if d.mask >> k & 1:
                reg[k] = f32(value[k])
    return outputs


PS_CONSTANTS = 32


def run_pixel(major, minor, instrs, consts, inputs, ps1x_max):
    ps1x = major == 1
    ps13 = ps1x and minor < 4
    r, t, out = {}, {}, {}

    def clamp(v, lo, hi):
        return [min(hi, max(lo, x)) for x in v]

    def coords(index):
        return list(inputs.get('t%d' % index, [0.0, 0.0, 0.0, 0.0]))

    def read(p):
        if p.type == TEMP:
            return r.get(p.index, [0.0] * 4)
        if p.type == INPUT:
            return list(inputs.get('v%d' % p.index, [0.0] * 4))
        if p.type == CONST:
            c = consts[p.index] if p.index < PS_CONSTANTS else [0.0] * 4
            # ps_1_x registers, constants included, hold a limited range.
            return clamp(c, -ps1x_max, ps1x_max) if ps1x else c
        if p.type == TEXTURE:
            # ps_1_1 to 1_3 write their texture registers; later models read
            # the interpolated coordinates through them.
            return t.get(p.index, [0.0] * 4) if ps13 else coords(p.index)
        raise ShaderError('register type %d not readable' % p.type)

    def source(p):
        return modified(swizzled(read(p), p.swizzle), p.mod)

    def coordinate14(p):
        v = swizzled(read(p), p.swizzle)
        if p.mod == SM_DZ:
            return [v[0] / v[2], v[1] / v[2], 1.0, 1.0]
        if p.mod == SM_DW:
            return [v[0] / v[3], v[1] / v[3], 1.0, 1.0]
        return v

    def value_of(ins):
        op = ins.opcode
        if op == TEXCOORD:
            if minor == 4:
                return coordinate14(ins.src[0])
            c = coords(ins.dst.index)
            return clamp(c[:3], 0.0, 1.0) + [1.0]
        if op in (TEX,) or 67 <= op <= 77 or 82 <= op <= 87 or op == BEM:
            raise ShaderError('texture sampling is not evaluated')
        return arithmetic(op, lambda i: source(ins.src[i]),
                          lambda i, k: source(param_further(ins.src[i], k)),
                          'ps2' if not ps1x else 'ps1')

    def write(ins, value):
        d = ins.dst
        if d.shift:
            value = [x * 2.0 ** d.shift for x in value]
        if d.saturate:
            value = clamp(value, 0.0, 1.0)
        elif ps1x:
            value = clamp(value, -ps1x_max, ps1x_max)
        if d.type == TEMP:
            reg = r.setdefault(d.index, [0.0] * 4)
        elif d.type == TEXTURE and ps13:
            reg = t.setdefault(d.index, [0.0] * 4)
        elif d.type == COLOROUT:
            reg = out.setdefault('oC%d' % d.index, [0.0] * 4)
        elif d.type == DEPTHOUT:
            reg = out.setdefault('oDepth', [0.0] * 4)
        else:
            raise ShaderError('register type %d not writable' % d.type)
        for k in range(4):
            if d.mask >> k & 1:
                reg[k] = f32(value[k])

    i = 0
    while i < len(instrs):
        ins = instrs[i]
        if ins.opcode == PHASE:
            # Temporaries keep only their colour across the phase marker;
            # their alpha is undefined until written again.
            for reg in r.values():
                reg[3] = math.nan
        if ins.opcode in (NOP, DCL, DEF, PHASE):
            i += 1
            continue
        if ins.opcode == TEXKILL:
            d = ins.dst
            if ps13:
                v = coords(d.index)
            else:
                v = read(d)
            if any(x < 0 for x in v[:3 if ps1x else 4]):
                return {'killed': True}
            i += 1
            continue
        # A co-issued pair reads its sources before either half writes.
        group = [ins]
        while i + len(group) < len(instrs) and instrs[i + len(group)].coissue:
            group.append(instrs[i + len(group)])
        values = [value_of(g) for g in group]
        for g, v in zip(group, values):
            write(g, v)
        i += len(group)
    result = {}
    if ps1x:
        # ps_1_x leaves its colour in r0.
        result['oC0'] = r.get(0, [0.0] * 4)
    elif 'oC0' in out:
        result['oC0'] = out['oC0']
    if 'oDepth' in out:
        result['oDepth'] = out['oDepth']
    return result


def param_further(p, k):
    q = Param(0, False)
    q.__dict__.update(p.__dict__)
    q.index = p.index + k
    return q


def defs_of(instrs):
    return {ins.dst.index: [f32(x) for x in ins.values] for ins in instrs if ins.opcode == DEF}


def evaluate(job):
    out = {'vertices': [], 'pixels': []}
    if job.get('vs'):
        kind, major, minor, instrs = decode(job['vs'])
        if kind != 'vs' or (major, minor) != (1, 1):
            raise ShaderError('only vs_1_1 vertex shaders are evaluated')
        consts = constants(job.get('vc'), defs_of(instrs), VS_CONSTANTS)
        for vertex in job.get('vertices', []):
            inputs = {int(k.lstrip('v')): [float(x) for x in v] for k, v in vertex.items()}
            try:
                out['vertices'].append(run_vertex(instrs, consts, inputs))
            except ShaderError as e:
                out['vertices'].append({'error': str(e)})
    if job.get('ps'):
        kind, major, minor, instrs = decode(job['ps'])
        if kind != 'ps' or (major, minor) not in ((1, 1), (1, 2), (1, 3), (1, 4), (2, 0)):
            raise ShaderError('only ps_1_1 to ps_2_0 pixel shaders are evaluated')
        consts = constants(job.get('pc'), defs_of(instrs), PS_CONSTANTS)
        for pixel in job.get('pixel_inputs', []):
            try:
                out['pixels'].append(run_pixel(major, minor, instrs, consts, pixel,
                                               float(job.get('ps1x_max', 1.0))))
            except ShaderError as e:
                out['pixels'].append({'error': str(e)})
    return out


def main():
    job = json.load(sys.stdin)
    try:
        # A list of jobs gives the list of their results.
        result = [evaluate(j) for j in job] if isinstance(job, list) else evaluate(job)
    except ShaderError as e:
        print('d3d9tokeval: %s' % e, file=sys.stderr)
        return 1
    json.dump(result, sys.stdout)
    sys.stdout.write('\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
