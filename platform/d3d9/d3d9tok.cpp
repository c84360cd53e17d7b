// Shader token streams: the opcode table, the decoder and the encoder. The
// text side is in d3d9tokasm.cpp.
#include "platform/d3d9/d3d9tok.h"
#include "platform/d3d9/d3d9tok_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Opcode table
// ---------------------------------------------------------------------------
namespace {

// Sets of model bits for the table rows. P1X leaves out ps_1_4, which reads its texture
// instructions differently and has rows of its own for them.
constexpr uint8_t P1X = TOK_PS11 | TOK_PS12 | TOK_PS13;
constexpr uint8_t P12 = TOK_PS12 | TOK_PS13;
constexpr uint8_t PS = P1X | TOK_PS14 | TOK_PS20;
constexpr uint8_t ALL = TOK_VS11 | PS;

// An opcode description with the models it holds for. The numbers in a row are destinations,
// sources and instruction slots, so adding or changing a row alters decoding, encoding and the
// slot count together.
struct OpRow {
  D3dTokOp op;
  uint8_t models;
};

// One row per opcode and model family; where the models read an opcode
// differently (tex / texld, texcoord / texcrd) the rows say so.
const OpRow OPS[] = {
    {{D3DSIO_NOP, "nop", 0, 0, 1}, ALL},
    {{D3DSIO_MOV, "mov", 1, 1, 1}, ALL},
    {{D3DSIO_ADD, "add", 1, 2, 1}, ALL},
    {{D3DSIO_SUB, "sub", 1, 2, 1}, ALL},
    {{D3DSIO_MAD, "mad", 1, 3, 1}, ALL},
    {{D3DSIO_MUL, "mul", 1, 2, 1}, ALL},
    {{D3DSIO_RCP, "rcp", 1, 1, 1}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_RSQ, "rsq", 1, 1, 1}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_DP3, "dp3", 1, 2, 1}, ALL},
    {{D3DSIO_DP4, "dp4", 1, 2, 1}, TOK_VS11 | P12 | TOK_PS14 | TOK_PS20},
    {{D3DSIO_MIN, "min", 1, 2, 1}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_MAX, "max", 1, 2, 1}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_SLT, "slt", 1, 2, 1}, TOK_VS11},
    {{D3DSIO_SGE, "sge", 1, 2, 1}, TOK_VS11},
    {{D3DSIO_EXP, "exp", 1, 1, 10}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_LOG, "log", 1, 1, 10}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_LIT, "lit", 1, 1, 3}, TOK_VS11},
    {{D3DSIO_DST, "dst", 1, 2, 1}, TOK_VS11},
    {{D3DSIO_LRP, "lrp", 1, 3, 1}, PS},
    {{D3DSIO_FRC, "frc", 1, 1, 3}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_M4x4, "m4x4", 1, 2, 4}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_M4x3, "m4x3", 1, 2, 3}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_M3x4, "m3x4", 1, 2, 4}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_M3x3, "m3x3", 1, 2, 3}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_M3x2, "m3x2", 1, 2, 2}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_DCL, "dcl", 1, 0, 0}, TOK_VS11 | TOK_PS20},
    {{D3DSIO_POW, "pow", 1, 2, 3}, TOK_PS20},
    {{D3DSIO_CRS, "crs", 1, 2, 2}, TOK_PS20},
    {{D3DSIO_ABS, "abs", 1, 1, 1}, TOK_PS20},
    {{D3DSIO_NRM, "nrm", 1, 1, 3}, TOK_PS20},
    {{D3DSIO_SINCOS, "sincos", 1, 3, 8}, TOK_PS20},
    {{D3DSIO_TEXCOORD, "texcoord", 1, 0, 1}, P1X},
    {{D3DSIO_TEXCOORD, "texcrd", 1, 1, 1}, TOK_PS14},
    {{D3DSIO_TEXKILL, "texkill", 1, 0, 1}, PS},
    {{D3DSIO_TEX, "tex", 1, 0, 1}, P1X},
    {{D3DSIO_TEX, "texld", 1, 1, 1}, TOK_PS14},
    {{D3DSIO_TEX, "texld", 1, 2, 1}, TOK_PS20},
    {{D3DSIO_TEXBEM, "texbem", 1, 1, 1}, P1X},
    {{D3DSIO_TEXBEML, "texbeml", 1, 1, 1}, P1X},
    {{D3DSIO_TEXREG2AR, "texreg2ar", 1, 1, 1}, P1X},
    {{D3DSIO_TEXREG2GB, "texreg2gb", 1, 1, 1}, P1X},
    {{D3DSIO_TEXM3x2PAD, "texm3x2pad", 1, 1, 1}, P1X},
    {{D3DSIO_TEXM3x2TEX, "texm3x2tex", 1, 1, 1}, P1X},
    {{D3DSIO_TEXM3x3PAD, "texm3x3pad", 1, 1, 1}, P1X},
    {{D3DSIO_TEXM3x3TEX, "texm3x3tex", 1, 1, 1}, P1X},
    {{D3DSIO_TEXM3x3SPEC, "texm3x3spec", 1, 2, 1}, P1X},
    {{D3DSIO_TEXM3x3VSPEC, "texm3x3vspec", 1, 1, 1}, P1X},
    {{D3DSIO_EXPP, "expp", 1, 1, 1}, TOK_VS11},
    {{D3DSIO_LOGP, "logp", 1, 1, 1}, TOK_VS11},
    {{D3DSIO_CND, "cnd", 1, 3, 1}, P1X | TOK_PS14},
    {{D3DSIO_DEF, "def", 1, 0, 0}, ALL},
    {{D3DSIO_TEXREG2RGB, "texreg2rgb", 1, 1, 1}, P12},
    {{D3DSIO_TEXDP3TEX, "texdp3tex", 1, 1, 1}, P12},
    {{D3DSIO_TEXM3x2DEPTH, "texm3x2depth", 1, 1, 1}, TOK_PS13},
    {{D3DSIO_TEXDP3, "texdp3", 1, 1, 1}, P12},
    {{D3DSIO_TEXM3x3, "texm3x3", 1, 1, 1}, P12},
    {{D3DSIO_TEXDEPTH, "texdepth", 1, 0, 1}, TOK_PS14},
    {{D3DSIO_CMP, "cmp", 1, 3, 1}, P12 | TOK_PS14 | TOK_PS20},
    {{D3DSIO_BEM, "bem", 1, 2, 1}, TOK_PS14},
    {{D3DSIO_DP2ADD, "dp2add", 1, 3, 2}, TOK_PS20},
    {{D3DSIO_PHASE, "phase", 0, 0, 0}, TOK_PS14},
};

}  // namespace

// Maps a full version token to a single model bit. An unknown version gives 0, which shares no bit
// with any table row, so both lookups below then find nothing.
uint8_t TokModel(uint32_t version) {
  switch (version) {
    case 0xFFFE0101: return TOK_VS11;
    case 0xFFFF0101: return TOK_PS11;
    case 0xFFFF0102: return TOK_PS12;
    case 0xFFFF0103: return TOK_PS13;
    case 0xFFFF0104: return TOK_PS14;
    case 0xFFFF0200: return TOK_PS20;
    default: return 0;
  }
}

bool D3dTokIsPixel(uint32_t version) { return (version >> 16) == 0xFFFF; }

// An opcode alone is not enough: D3DSIO_TEX has three rows, with 0, 1 or 2 sources depending on
// the model. No two rows share both opcode and model, so the first match is the only one. The
// pointer is into the static table and is not to be freed.
const D3dTokOp *D3dTokFindOp(uint16_t opcode, uint32_t version) {
  uint8_t model = TokModel(version);
  for (const OpRow &row : OPS) {
    if (row.op.opcode == opcode && (row.models & model))
      return &row.op;
  }
  return nullptr;
}

// The name need not be zero-terminated. Comparing lengths first keeps memcmp within both strings
// and stops "tex" from matching "texbem".
const D3dTokOp *TokFindOpByName(const char *name, size_t length, uint32_t version) {
  uint8_t model = TokModel(version);
  for (const OpRow &row : OPS) {
    if ((row.models & model) && strlen(row.op.name) == length &&
        memcmp(row.op.name, name, length) == 0)
      return &row.op;
  }
  return nullptr;
}

// Counts the tokens that follow the instruction token: 3 for add, 2 for dcl and 5 for def.
// DecodeInstr checks the stream's end against this number, so it must equal what is then read.
uint32_t TokParamCount(const D3dTokOp &op) {
  uint32_t n = op.dsts + op.srcs;
  if (op.opcode == D3DSIO_DCL)
    n += 1;  // the usage / texture type token
  if (op.opcode == D3DSIO_DEF)
    n += 4;  // the literals
  return n;
}

// Registers a model has, by type: how many may be written and read. Zero
// means the type is not one of the model's.
uint32_t TokRegisterCount(uint8_t model, uint8_t type, bool dst) {
  // The outer switch on the model is needed because register type numbers are reused: D3DSPR_ADDR
  // and D3DSPR_TEXTURE have the same value. A count says only that the register exists;
  // OperandTypeFits then narrows which instruction may name it.
  switch (model) {
    case TOK_VS11:
      switch (type) {
        // The format reaches further than vs_1_1 drivers do; those limits are
        // D3dTokCheckVsLimits' concern. These bound what a device must hold.
        case D3DSPR_TEMP: return 32;
        case D3DSPR_INPUT: return dst ? 0 : 16;
        case D3DSPR_CONST: return dst ? 0 : 256;
        // a0 has no readable count because it is never a source operand of its own; it is used
        // only through the relative bit on a constant.
        case D3DSPR_ADDR: return dst ? 1 : 0;
        case D3DSPR_RASTOUT: return dst ? 3 : 0;
        case D3DSPR_ATTROUT: return dst ? 2 : 0;
        case D3DSPR_TEXCRDOUT: return dst ? 8 : 0;
        default: return 0;
      }
    case TOK_PS11:
    case TOK_PS12:
    case TOK_PS13:
      switch (type) {
        case D3DSPR_TEMP: return 2;
        case D3DSPR_TEXTURE: return 4;
        case D3DSPR_INPUT: return dst ? 0 : 2;
        case D3DSPR_CONST: return dst ? 0 : 8;
        default: return 0;
      }
    case TOK_PS14:
      switch (type) {
        case D3DSPR_TEMP: return 6;
        case D3DSPR_TEXTURE: return 6;
        case D3DSPR_INPUT: return dst ? 0 : 2;
        case D3DSPR_CONST: return dst ? 0 : 8;
        default: return 0;
      }
    case TOK_PS20:
      switch (type) {
        case D3DSPR_TEMP: return 12;
        case D3DSPR_TEXTURE: return 8;
        // t#, v# and s# get a count for writing too, though ps_2_0 cannot write them;
        // OperandTypeFits turns such destinations down.
        case D3DSPR_INPUT: return 2;
        case D3DSPR_CONST: return dst ? 0 : 32;
        case D3DSPR_SAMPLER: return 16;
        case D3DSPR_COLOROUT: return dst ? 4 : 0;
        case D3DSPR_DEPTHOUT: return dst ? 1 : 0;
        default: return 0;
      }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Decoder
// ---------------------------------------------------------------------------
namespace {

// A cursor over the token stream. pos moves forward only, and the error string may be null when
// the caller wants no text.
struct Reader {
  const uint32_t *tokens;
  size_t count;
  size_t pos;
  std::string *error;
  bool Fail(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

// Returns false in every case, so a caller can write return r.Fail(...). The text is prefixed with
// the current pos and cut to fit the buffer.
bool Reader::Fail(const char *fmt, ...) {
  if (error) {
    char text[160];
    int n = snprintf(text, sizeof(text), "token %zu: ", pos);
    va_list args;
    va_start(args, fmt);
    vsnprintf(text + n, sizeof(text) - size_t(n), fmt, args);
    va_end(args);
    *error = text;
  }
  return false;
}

// The type is split: its low three bits are at 28-30 and its high two at 11-12. For s0, token
// 0xA0E40800, that gives 2 | 8 = 10, D3DSPR_SAMPLER.
uint8_t ParamType(uint32_t t) { return uint8_t((t >> 28 & 7) | (t >> 8 & 0x18)); }

// The texture opcodes form one numeric range with four others inside it, which are taken out by
// name. cmp and bem lie beyond its end.
bool IsPixelTexOp(uint16_t opcode) {
  return opcode >= D3DSIO_TEXCOORD && opcode <= D3DSIO_TEXDEPTH && opcode != D3DSIO_EXPP &&
         opcode != D3DSIO_LOGP && opcode != D3DSIO_CND && opcode != D3DSIO_DEF;
}

// Which register types an operand of this instruction may name, beyond the
// model's register files: texture instructions of ps_1_1 to 1_3 work on t#
// only, ps_2_0 samples through s#, and so on.
bool OperandTypeFits(uint8_t model, const D3dTokInstr &in, int operand, uint8_t type) {
  // Operand -1 is the destination and 0 upward are the sources. The tests run in order and the
  // first that applies decides, so special cases must stay ahead of general ones.
  bool dst = operand < 0;
  uint16_t op = in.opcode;
  if (op == D3DSIO_DCL)
    return model == TOK_VS11 ? type == D3DSPR_INPUT
                             : type == D3DSPR_TEXTURE || type == D3DSPR_INPUT ||
                                   type == D3DSPR_SAMPLER;
  // Must precede the ps_1_4 rules, whose default lets a destination be only a temporary and would
  // refuse every def.
  if (op == D3DSIO_DEF)
    return type == D3DSPR_CONST;
  // These two tests work as a pair: s# is accepted only as the second source of a ps_2_0 texld,
  // and that source accepts nothing else.
  if (type == D3DSPR_SAMPLER)
    return model == TOK_PS20 && op == D3DSIO_TEX && operand == 1;
  if (model == TOK_PS20 && op == D3DSIO_TEX && operand == 1)
    return false;
  if (model == TOK_PS20 && dst && (type == D3DSPR_COLOROUT || type == D3DSPR_DEPTHOUT))
    return op == D3DSIO_MOV;
  // texkill reads its register although the token sits in the destination place, so it is settled
  // before the next test refuses t# as a destination.
  if (model == TOK_PS20 && op == D3DSIO_TEXKILL)
    return type == D3DSPR_TEMP || type == D3DSPR_TEXTURE;
  if (model == TOK_PS20 && dst && (type == D3DSPR_TEXTURE || type == D3DSPR_INPUT))
    return false;
  if (model == TOK_VS11 && dst && type == D3DSPR_ADDR)
    return op == D3DSIO_MOV;
  if (model & (TOK_PS11 | TOK_PS12 | TOK_PS13)) {
    if (IsPixelTexOp(op))
      return type == D3DSPR_TEXTURE;
  }
  if (model == TOK_PS14) {
    switch (op) {
      case D3DSIO_TEX: return dst ? type == D3DSPR_TEMP : type == D3DSPR_TEMP || type == D3DSPR_TEXTURE;
      case D3DSIO_TEXCOORD: return dst ? type == D3DSPR_TEMP : type == D3DSPR_TEXTURE;
      case D3DSIO_TEXKILL: return type == D3DSPR_TEMP || type == D3DSPR_TEXTURE;
      case D3DSIO_TEXDEPTH: return type == D3DSPR_TEMP;
      default:
        if (dst)
          return type == D3DSPR_TEMP;
        return true;
    }
  }
  return true;
}

bool SrcModFits(uint8_t model, uint8_t mod) {
  switch (model) {
    case TOK_VS11:
    // Modifiers are numbered in order, so one upper bound per model is enough: none and negate
    // here, up to the divide by w for ps_1_4, and up to the complement for ps_1_1 to 1_3.
    case TOK_PS20: return mod <= D3DSPSM_NEG;
    case TOK_PS14: return mod <= D3DSPSM_DW;
    default: return mod <= D3DSPSM_COMP;
  }
}

// Decodes one parameter token into in.dst or in.src[operand] and steps past it on success. It does
// not check for the end of the stream; DecodeInstr has done so for all parameters at once.
bool DecodeParam(Reader &r, uint8_t model, D3dTokInstr &in, int operand) {
  uint32_t t = r.tokens[r.pos];
  bool dst = operand < 0;
  D3dTokParam &p = dst ? in.dst : in.src[operand];
  if (!(t & 0x80000000u))
    return r.Fail("parameter token 0x%08X lacks bit 31", t);
  if (t & 0x0000C000u)
    return r.Fail("reserved bits set in parameter 0x%08X", t);
  p.type = ParamType(t);
  p.index = uint16_t(t & 0x7FF);
  p.relative = (t >> 13 & 1) != 0;
  // def and dcl name registers the shader otherwise only reads.
  bool declares = in.opcode == D3DSIO_DEF || in.opcode == D3DSIO_DCL;
  // Treating a declared register as a read gives it its real count: as a write, c# and v# of
  // vs_1_1 would have none.
  uint32_t count = TokRegisterCount(model, p.type, dst && !declares);
  if (count == 0 || !OperandTypeFits(model, in, operand, p.type))
    return r.Fail("register type %u not allowed here", p.type);
  if (p.relative) {
    // Only vs_1_1 reads constants through a0.x; no address token follows.
    if (dst || model != TOK_VS11 || p.type != D3DSPR_CONST)
      return r.Fail("relative addressing not allowed here");
  }
  // With relative addressing this bounds only the constant part of the index; the value in a0.x is
  // not known here.
  if (p.index >= count)
    return r.Fail("register %u of type %u out of range", p.index, p.type);
  if (dst) {
    p.mask = uint8_t(t >> 16 & 0xF);
    p.dstMod = uint8_t(t >> 20 & 0xF);
    uint8_t s = uint8_t(t >> 24 & 0xF);
    // The shift is a 4-bit two's complement number: 1 doubles the result, while 0xF becomes 15 -
    // 16 = -1 and halves it.
    p.shift = int8_t(s & 8 ? int(s) - 16 : int(s));
    if (p.mask == 0)
      return r.Fail("empty write mask");
    uint8_t mods = model == TOK_PS20 ? D3DSPDM_SATURATE | D3DSPDM_PARTIALPRECISION | D3DSPDM_CENTROID
                   : model == TOK_VS11 ? 0
                                       : D3DSPDM_SATURATE;
    if (p.dstMod & ~mods)
      return r.Fail("result modifier 0x%X not allowed", p.dstMod);
    // The range is -1 to 2 for ps_1_1 to 1_3, a half to four times, and -3 to 3 for ps_1_4, an
    // eighth to eight times. The other models keep 0 and 0, so any shift fails.
    int lo = 0, hi = 0;
    if (model & (TOK_PS11 | TOK_PS12 | TOK_PS13))
      lo = -1, hi = 2;
    if (model == TOK_PS14)
      lo = -3, hi = 3;
    if (p.shift < lo || p.shift > hi)
      return r.Fail("result shift %d not allowed", p.shift);
  } else {
    p.swizzle = uint8_t(t >> 16 & 0xFF);
    p.srcMod = uint8_t(t >> 24 & 0xF);
    if (!SrcModFits(model, p.srcMod))
      return r.Fail("source modifier %u not allowed", p.srcMod);
  }
  ++r.pos;
  return true;
}

// Reads one instruction in stream order: instruction token, usage token for dcl, destination, four
// literals for def, then sources. D3dTokEncode writes the same order, so the two must change
// together.
bool DecodeInstr(Reader &r, uint8_t model, uint32_t version, D3dTokInstr &in) {
  uint32_t t = r.tokens[r.pos];
  in.opcode = uint16_t(t & 0xFFFF);
  in.control = uint8_t(t >> 16 & 0xFF);
  in.coissue = (t >> 30 & 1) != 0;
  uint32_t length = t >> 24 & 0xF;
  if (t & 0x90000000u)
    return r.Fail("instruction token 0x%08X has reserved or predicate bits", t);
  const D3dTokOp *op = D3dTokFindOp(in.opcode, version);
  if (!op)
    return r.Fail("opcode %u not in this model", in.opcode);
  uint32_t params = TokParamCount(*op);
  // Shader model 2 writes each instruction's length; 1.x leaves it zero and
  // the table gives it. A 1.x stream carrying lengths must agree with them.
  if (model == TOK_PS20 ? length != params : length != 0 && length != params)
    return r.Fail("instruction length %u, expected %u", length, params);
  // Only the ps_2_0 texld has control values: 1 for the projected and 2 for the biased lookup.
  bool controlOk = in.control == 0 || (model == TOK_PS20 && in.opcode == D3DSIO_TEX && in.control <= 2);
  if (!controlOk)
    return r.Fail("control bits 0x%X not allowed", in.control);
  if (in.coissue && (!(model & (TOK_PS11 | TOK_PS12 | TOK_PS13 | TOK_PS14)) ||
                     IsPixelTexOp(in.opcode) || op->dsts == 0 || in.opcode == D3DSIO_DEF))
    return r.Fail("co-issue not allowed here");
  // The main loop guarantees pos < count, so the subtraction cannot wrap. After this test each
  // parameter can be read without a further check.
  if (r.count - (r.pos + 1) < params)
    return r.Fail("instruction runs past the end of the stream");
  ++r.pos;
  if (in.opcode == D3DSIO_DCL) {
    // The usage is in bits 0-4, its index in 16-19 and the texture type in 27-30. A second texture
    // coordinate is 0x80010005 and a 2D sampler 0x90000000.
    uint32_t d = r.tokens[r.pos];
    if (!(d & 0x80000000u))
      return r.Fail("declaration token lacks bit 31");
    in.dclUsage = uint8_t(d & 0x1F);
    in.dclUsageIndex = uint8_t(d >> 16 & 0xF);
    in.dclTexType = uint8_t(d >> 27 & 0xF);
    if (d & 0x0000FFE0u || d & 0x07F00000u)
      return r.Fail("reserved bits set in declaration 0x%08X", d);
    ++r.pos;
  }
  in.hasDst = op->dsts != 0;
  if (in.hasDst && !DecodeParam(r, model, in, -1))
    return false;
  if (in.opcode == D3DSIO_DCL) {
    // Inputs of a vertex shader carry a usage; ps_2_0 declares t# and v#
    // plainly and samplers with their texture type.
    bool sampler = in.dst.type == D3DSPR_SAMPLER;
    // This has to wait until the destination is decoded, since its register type tells whether a
    // texture type is required or forbidden.
    if (model == TOK_VS11 ? in.dclUsage > 13 || in.dclTexType != 0
                          : in.dclUsage != 0 || in.dclUsageIndex != 0 ||
                                (sampler ? in.dclTexType < D3DSTT_2D || in.dclTexType > D3DSTT_VOLUME
                                         : in.dclTexType != 0))
      return r.Fail("bad declaration");
    // A declared input may be read at partial precision or at the centroid;
    // nothing is written, so saturation and shifts mean nothing there.
    uint8_t dclMods = model == TOK_PS20 && !sampler ? D3DSPDM_PARTIALPRECISION | D3DSPDM_CENTROID : 0;
    if (in.dst.shift != 0 || in.dst.dstMod & ~dclMods)
      return r.Fail("result modifier 0x%X not allowed on a declaration", in.dst.dstMod);
  }
  if (in.opcode == D3DSIO_DEF) {
    // Copying the bits rather than converting keeps each literal exact, so the encoder can write
    // back the same token.
    for (int i = 0; i < 4; ++i)
      memcpy(&in.def[i], &r.tokens[r.pos++], 4);
  }
  in.srcCount = op->srcs;
  for (int i = 0; i < op->srcs; ++i) {
    if (!DecodeParam(r, model, in, i))
      return false;
  }
  return true;
}

}  // namespace

// Checks and decodes a whole stream. *out is reset first and filled as it goes, so after a failure
// it may hold the instructions read so far and should be discarded. Null tokens or a zero count is
// reported as an empty stream.
bool D3dTokDecode(const uint32_t *tokens, size_t tokenCount, uint32_t maxVsVersion,
                  uint32_t maxPsVersion, D3dTokShader *out, std::string *error) {
  Reader r{tokens, tokenCount, 0, error};
  *out = D3dTokShader();
  if (tokenCount == 0 || !tokens)
    return r.Fail("empty stream");
  uint32_t version = tokens[0];
  uint8_t model = TokModel(version);
  if (!model)
    return r.Fail("unknown version token 0x%08X", version);
  uint32_t max = D3dTokIsPixel(version) ? maxPsVersion : maxVsVersion;
  // The upper half must match too, so a maximum of 0 refuses every shader of that kind. ps_1_4
  // passes under ps_2_0, as 0x0104 is below 0x0200, but fails under ps_1_3.
  if ((max >> 16) != (version >> 16) || (version & 0xFFFF) > (max & 0xFFFF))
    return r.Fail("version 0x%08X above the device's 0x%08X", version, max);
  out->version = version;
  r.pos = 1;
  while (r.pos < tokenCount) {
    uint32_t t = tokens[r.pos];
    if (t == D3DTOK_END) {
      // The count includes the version and end tokens. Whatever follows the end token is not
      // looked at.
      out->tokenCount = uint32_t(r.pos + 1);
      return true;
    }
    if ((t & 0xFFFF) == D3DSIO_COMMENT) {
      uint32_t length = t >> 16 & 0x7FFF;
      if (t & 0x80000000u)
        return r.Fail("comment token 0x%08X has bit 31", t);
      if (tokenCount - (r.pos + 1) < length)
        return r.Fail("comment runs past the end of the stream");
      // Comments are stepped over and not stored, so encoding the result gives a stream without
      // them.
      r.pos += 1 + length;
      continue;
    }
    D3dTokInstr in;
    if (!DecodeInstr(r, model, version, in))
      return false;
    out->instrs.push_back(in);
  }
  return r.Fail("no end token");
}

// Adds up the table's cost per instruction: a dcl, an m4x4 and a mov make 0 + 4 + 1 = 5. An opcode
// the model lacks adds nothing.
uint32_t D3dTokSlots(const D3dTokShader &shader) {
  uint32_t slots = 0;
  for (const D3dTokInstr &in : shader.instrs) {
    const D3dTokOp *op = D3dTokFindOp(in.opcode, shader.version);
    if (op)
      slots += op->slots;
  }
  return slots;
}

// A separate, stricter test than decoding, which accepts the full register range of the format. It
// stops at the first register over its limit and counts slots last. Pixel shaders pass unexamined.
bool D3dTokCheckVsLimits(const D3dTokShader &shader, std::string *error) {
  if (D3dTokIsPixel(shader.version))
    return true;
  char text[96];
  auto fail = [&](const char *what, uint32_t value) {
    if (error) {
      snprintf(text, sizeof(text), "%s %u over the vs_1_1 limit", what, value);
      *error = text;
    }
    return false;
  };
  auto check = [&](const D3dTokParam &p) {
    if (p.type == D3DSPR_TEMP && p.index >= D3DTOK_VS11_MAX_TEMPS)
      return fail("temporary", p.index);
    if (p.type == D3DSPR_CONST && p.index >= D3DTOK_VS11_MAX_CONSTS)
      return fail("constant", p.index);
    return true;
  };
  for (const D3dTokInstr &in : shader.instrs) {
    if (in.hasDst && !check(in.dst))
      return false;
    for (int i = 0; i < in.srcCount; ++i) {
      if (!check(in.src[i]))
        return false;
    }
  }
  uint32_t slots = D3dTokSlots(shader);
  if (slots > D3DTOK_VS11_MAX_SLOTS)
    return fail("instruction slots", slots);
  return true;
}

// ---------------------------------------------------------------------------
// Encoder
// ---------------------------------------------------------------------------
namespace {

// The inverse of the fields DecodeParam shares between both operand kinds. For c5, type 2, this
// gives 0xA0000005; the caller adds the mask or swizzle and the modifiers.
uint32_t ParamBits(const D3dTokParam &p) {
  return 0x80000000u | uint32_t(p.type & 7) << 28 | uint32_t(p.type >> 3 & 3) << 11 |
         uint32_t(p.index & 0x7FF) | uint32_t(p.relative) << 13;
}

}  // namespace

// Replaces the contents of *tokens and checks nothing, so the shader should come from D3dTokDecode
// or be equally well formed. Fields too wide for their place would spill into their neighbours.
void D3dTokEncode(const D3dTokShader &shader, std::vector<uint32_t> *tokens) {
  tokens->clear();
  tokens->push_back(shader.version);
  // The major version is in bits 8-15. Lengths are written from version 2 on; for 1.x they stay
  // zero, even if the decoded stream carried them.
  bool sm2 = (shader.version & 0xFF00) >= 0x0200;
  for (const D3dTokInstr &in : shader.instrs) {
    const D3dTokOp *op = D3dTokFindOp(in.opcode, shader.version);
    uint32_t params = op ? TokParamCount(*op) : 0;
    tokens->push_back(uint32_t(in.opcode) | uint32_t(in.control) << 16 |
                      (sm2 ? params << 24 : 0) | uint32_t(in.coissue) << 30);
    if (in.opcode == D3DSIO_DCL)
      tokens->push_back(0x80000000u | in.dclUsage | uint32_t(in.dclUsageIndex) << 16 |
                        uint32_t(in.dclTexType) << 27);
    // Masking with 0xF turns a negative shift back into its 4-bit form, -1 into 0xF; unmasked, its
    // sign bits would overwrite the register type.
    if (in.hasDst)
      tokens->push_back(ParamBits(in.dst) | uint32_t(in.dst.mask) << 16 |
                        uint32_t(in.dst.dstMod) << 20 | uint32_t(in.dst.shift & 0xF) << 24);
    if (in.opcode == D3DSIO_DEF) {
      for (float f : in.def) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        tokens->push_back(bits);
      }
    }
    for (int i = 0; i < in.srcCount; ++i)
      tokens->push_back(ParamBits(in.src[i]) | uint32_t(in.src[i].swizzle) << 16 |
                        uint32_t(in.src[i].srcMod) << 24);
  }
  tokens->push_back(D3DTOK_END);
}
