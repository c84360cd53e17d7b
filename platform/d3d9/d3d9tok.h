// Direct3D 9 shader token streams: one opcode table, a validating decoder
// into an intermediate form, an encoder back to tokens, and a text assembler
// and disassembler over the same table. Covers vs_1_1, ps_1_1 to ps_1_4 and
// ps_2_0, the models the back end and its built-in material binaries use.
//
// Token streams come from material binaries in archives: the decoder treats
// them as outside input and never reads past the count it is given.
// Everything here is plain data and free functions; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Token layout (published facts of the format)
// ---------------------------------------------------------------------------
// Instruction token: opcode 0-15, control 16-23, length 24-27 (shader model 2
// and up; zero before), predicated 28, co-issue 30 (ps_1_x "+").
// Parameter token: register number 0-10, type bits 0-2 at 28-30 and bits 3-4
// at 11-12, relative addressing 13, write mask 16-19 or swizzle 16-23,
// result modifier 20-23, shift 24-27 (destination) or source modifier 24-27,
// bit 31 always set.
enum : uint16_t {
  D3DSIO_NOP = 0, D3DSIO_MOV = 1, D3DSIO_ADD = 2, D3DSIO_SUB = 3, D3DSIO_MAD = 4,
  D3DSIO_MUL = 5, D3DSIO_RCP = 6, D3DSIO_RSQ = 7, D3DSIO_DP3 = 8, D3DSIO_DP4 = 9,
  D3DSIO_MIN = 10, D3DSIO_MAX = 11, D3DSIO_SLT = 12, D3DSIO_SGE = 13, D3DSIO_EXP = 14,
  D3DSIO_LOG = 15, D3DSIO_LIT = 16, D3DSIO_DST = 17, D3DSIO_LRP = 18, D3DSIO_FRC = 19,
  D3DSIO_M4x4 = 20, D3DSIO_M4x3 = 21, D3DSIO_M3x4 = 22, D3DSIO_M3x3 = 23, D3DSIO_M3x2 = 24,
  D3DSIO_DCL = 31, D3DSIO_POW = 32, D3DSIO_CRS = 33, D3DSIO_ABS = 35, D3DSIO_NRM = 36,
  D3DSIO_SINCOS = 37, D3DSIO_MOVA = 46,
  D3DSIO_TEXCOORD = 64, D3DSIO_TEXKILL = 65, D3DSIO_TEX = 66, D3DSIO_TEXBEM = 67,
  D3DSIO_TEXBEML = 68, D3DSIO_TEXREG2AR = 69, D3DSIO_TEXREG2GB = 70, D3DSIO_TEXM3x2PAD = 71,
  D3DSIO_TEXM3x2TEX = 72, D3DSIO_TEXM3x3PAD = 73, D3DSIO_TEXM3x3TEX = 74,
  D3DSIO_TEXM3x3SPEC = 76, D3DSIO_TEXM3x3VSPEC = 77, D3DSIO_EXPP = 78, D3DSIO_LOGP = 79,
  D3DSIO_CND = 80, D3DSIO_DEF = 81, D3DSIO_TEXREG2RGB = 82, D3DSIO_TEXDP3TEX = 83,
  D3DSIO_TEXM3x2DEPTH = 84, D3DSIO_TEXDP3 = 85, D3DSIO_TEXM3x3 = 86, D3DSIO_TEXDEPTH = 87,
  D3DSIO_CMP = 88, D3DSIO_BEM = 89, D3DSIO_DP2ADD = 90,
  D3DSIO_PHASE = 0xFFFD, D3DSIO_COMMENT = 0xFFFE, D3DSIO_END = 0xFFFF,
};

// Register types. ADDR (vertex) and TEXTURE (pixel) share a number, as do
// TEXCRDOUT and OUTPUT.
enum : uint8_t {
  D3DSPR_TEMP = 0, D3DSPR_INPUT = 1, D3DSPR_CONST = 2, D3DSPR_ADDR = 3, D3DSPR_TEXTURE = 3,
  D3DSPR_RASTOUT = 4, D3DSPR_ATTROUT = 5, D3DSPR_TEXCRDOUT = 6, D3DSPR_COLOROUT = 8,
  D3DSPR_DEPTHOUT = 9, D3DSPR_SAMPLER = 10,
};

// RASTOUT register numbers.
enum : uint8_t { D3DSRO_POSITION = 0, D3DSRO_FOG = 1, D3DSRO_POINT_SIZE = 2 };

// Source modifiers (bits 24-27 of a source token).
enum : uint8_t {
  D3DSPSM_NONE = 0, D3DSPSM_NEG = 1, D3DSPSM_BIAS = 2, D3DSPSM_BIASNEG = 3, D3DSPSM_SIGN = 4,
  D3DSPSM_SIGNNEG = 5, D3DSPSM_COMP = 6, D3DSPSM_X2 = 7, D3DSPSM_X2NEG = 8, D3DSPSM_DZ = 9,
  D3DSPSM_DW = 10, D3DSPSM_ABS = 11, D3DSPSM_ABSNEG = 12,
};

// Result modifiers (bits 20-23 of a destination token).
enum : uint8_t { D3DSPDM_SATURATE = 1, D3DSPDM_PARTIALPRECISION = 2, D3DSPDM_CENTROID = 4 };

// Write mask bits and the identity swizzle (x y z w, two bits each).
enum : uint8_t { D3DTOK_X = 1, D3DTOK_Y = 2, D3DTOK_Z = 4, D3DTOK_W = 8, D3DTOK_XYZW = 15 };
inline constexpr uint8_t D3DTOK_NOSWIZZLE = 0xE4;

// Texture types of a ps_2_0 sampler declaration (bits 27-30 of its dcl token).
enum : uint8_t { D3DSTT_2D = 2, D3DSTT_CUBE = 3, D3DSTT_VOLUME = 4 };

inline constexpr uint32_t D3DTOK_END = 0x0000FFFF;

// What the vs_1_1 drivers the program was written for accept at most; the
// format itself allows more. A shader over them is refused at create time,
// and the shader cache then generates a simpler one.
inline constexpr uint32_t D3DTOK_VS11_MAX_TEMPS = 12;
inline constexpr uint32_t D3DTOK_VS11_MAX_CONSTS = 96;
inline constexpr uint32_t D3DTOK_VS11_MAX_SLOTS = 128;

// ---------------------------------------------------------------------------
// The opcode table
// ---------------------------------------------------------------------------
struct D3dTokOp {
  uint16_t opcode;
  const char *name;  // assembler mnemonic
  uint8_t dsts;      // 0 or 1 destination parameter
  uint8_t srcs;      // source parameters
  uint8_t slots;     // instruction slots it takes (macros take several)
};

// The row of `opcode` as the model of `version` (a version token) reads it,
// or null when that model has no such instruction. Some rows differ by model
// (tex / texld, texcoord / texcrd take a source from ps_1_4 on).
const D3dTokOp *D3dTokFindOp(uint16_t opcode, uint32_t version);

// ---------------------------------------------------------------------------
// Intermediate form
// ---------------------------------------------------------------------------
struct D3dTokParam {
  uint8_t type = 0;         // D3DSPR_*
  uint16_t index = 0;       // register number
  bool relative = false;    // vs_1_1 c[a0.x + index]
  uint8_t mask = D3DTOK_XYZW;          // destination write mask
  uint8_t swizzle = D3DTOK_NOSWIZZLE;  // source swizzle
  uint8_t srcMod = D3DSPSM_NONE;       // source modifier
  uint8_t dstMod = 0;       // D3DSPDM_* bits
  int8_t shift = 0;         // ps_1_x result shift: 1 = _x2, 2 = _x4, 3 = _x8, -1 = _d2, ...
};

struct D3dTokInstr {
  uint16_t opcode = D3DSIO_NOP;
  uint8_t control = 0;      // bits 16-23 of the instruction token
  bool coissue = false;
  uint8_t srcCount = 0;
  bool hasDst = false;
  D3dTokParam dst;
  D3dTokParam src[3];
  // dcl: usage and usage index (vertex inputs), texture type (samplers).
  uint8_t dclUsage = 0;
  uint8_t dclUsageIndex = 0;
  uint8_t dclTexType = 0;
  float def[4] = {};        // def: the four literals
};

struct D3dTokShader {
  uint32_t version = 0;     // the version token
  std::vector<D3dTokInstr> instrs;  // comments are dropped
  uint32_t tokenCount = 0;  // tokens read, the end token included
};

bool D3dTokIsPixel(uint32_t version);

// ---------------------------------------------------------------------------
// Decoding and checks
// ---------------------------------------------------------------------------
// Decodes tokens[0 .. tokenCount) into `out`. The version must be one of the
// models above and no higher than the caller's maximum of its kind (as a
// device reports them in its caps, e.g. 0xFFFE0101 and 0xFFFF0200); every
// instruction's length, registers (types and indices for the model), modifiers
// and the end token are checked. Returns false with a one-line reason in
// `error` (if given); never reads past tokenCount. Tokens after the end token
// are ignored; out->tokenCount says where it was.
bool D3dTokDecode(const uint32_t *tokens, size_t tokenCount, uint32_t maxVsVersion,
                  uint32_t maxPsVersion, D3dTokShader *out, std::string *error = nullptr);

// Instruction slots the shader takes (macros count as their expansion).
uint32_t D3dTokSlots(const D3dTokShader &shader);

// The vs_1_1 driver limits: temporaries, constants (def'd, direct and the
// base of relative reads) and instruction slots. Pixel shaders pass.
bool D3dTokCheckVsLimits(const D3dTokShader &shader, std::string *error = nullptr);

// Encodes the intermediate form back to tokens, version and end token
// included, lengths as the model writes them.
void D3dTokEncode(const D3dTokShader &shader, std::vector<uint32_t> *tokens);

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
// One instruction per line in the usual assembler syntax ("vs_1_1",
// "dcl_position v0", "mad oFog, -r0.z, c4.z, c4.w", "+mul_x2_sat r0.a, ...").
void D3dTokDisassemble(const D3dTokShader &shader, std::string *text);

// Assembles text into tokens. "//" and ";" start comments. On failure returns
// false with "line N: reason" in `error`. The result is checked by decoding it
// with the highest versions this module knows.
bool D3dTokAssemble(const char *text, size_t length, std::vector<uint32_t> *tokens,
                    std::string *error = nullptr);
