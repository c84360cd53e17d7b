// Vertex shader generator. Tokens follow the published Direct3D 9 format:
// instruction tokens carry the opcode (vs_1_1 sets no length field), then
// one destination and the sources, each a parameter token with bit 31 set.
#include "engine/gr/dx9/dxshgen.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxstate.h"

namespace {

// Opcodes of the instructions the generator writes.
enum : uint32_t {
  // The matrix opcodes stand for a run of dot products over consecutive constant registers: m4x4
  // reads four, m4x3 and m3x3 read three.
  OP_MOV = 1,
  OP_ADD = 2,
  OP_MAD = 4,
  OP_MUL = 5,
  OP_RCP = 6,
  OP_RSQ = 7,
  OP_DP3 = 8,
  OP_DP4 = 9,
  OP_MIN = 10,
  OP_MAX = 11,
  OP_SLT = 12,
  OP_M4X4 = 20,
  OP_M4X3 = 21,
  OP_M3X3 = 23,
  OP_DCL = 31,
  OP_DEF = 81,
  OP_END = 0xFFFF,
};

// Register files.
enum : uint32_t {
  REG_TEMP = 0,
  REG_INPUT = 1,
  REG_CONST = 2,
  REG_ADDR = 3,
  REG_RASTOUT = 4,  // oPos 0, oFog 1
  REG_ATTROUT = 5,  // oD0, oD1
  REG_TEXCRDOUT = 6,
};

enum : uint32_t {
  // These values are written straight into the dcl token and match the Direct3D declaration
  // usages.
  USAGE_POSITION = 0,
  USAGE_BLENDINDICES = 2,
  USAGE_NORMAL = 3,
  USAGE_TEXCOORD = 5,
  USAGE_TANGENT = 6,
  USAGE_BINORMAL = 7,
  USAGE_COLOR = 10,
};

// Input registers by role.
enum : uint32_t {
  // Declarations and the code that reads the inputs must agree on these numbers. Texture sets take
  // consecutive registers from v7, so eight sets end at v14.
  IN_POSITION = 0,
  IN_BLEND = 1,
  IN_NORMAL = 2,
  IN_TANGENT = 3,
  IN_BINORMAL = 4,
  IN_COLOR = 5,
  IN_TEXCOORD0 = 7,
};

// Swizzles (two bits per output component) and write masks.
enum : uint8_t {
  // The lowest two bits select the source of x, the next two that of y, and so on. 0xE4 is 11 10
  // 01 00, the identity; 0x27 is 00 10 01 11, which reads w, y, z, x.
  SWZ_X = 0x00,
  SWZ_Y = 0x55,
  SWZ_Z = 0xAA,
  SWZ_W = 0xFF,
  SWZ_XYZW = 0xE4,
  SWZ_WYZX = 0x27,
};
enum : uint8_t {
  MASK_X = 1,
  MASK_Y = 2,
  MASK_Z = 4,
  MASK_W = 8,
  MASK_XY = 3,
  MASK_XYZ = 7,
  MASK_ZW = 12,
  MASK_XYZW = 15,
};

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t SKINNED_POSITION = 6;  // position with one blend value
constexpr uint32_t LITERAL_GROWTH = 64;

// Registers a constant occupies. The sizes have to cover what the matrix instructions and Row()
// read, or a shader would run into the next constant. The bones do not come through here, because
// Const diverts them first.
uint32_t ConstSize(uint32_t id) {
  if (id == SHADER_CONST_WORLD_VIEW_PROJ || id == SHADER_CONST_VIEW_PROJ)
    return 4;
  if (id == SHADER_CONST_WORLD || id == SHADER_CONST_VIEW || id == SHADER_CONST_WORLD_VIEW ||
      (id >= SHADER_CONST_TEX_TRANS0 && id < SHADER_CONST_TEX_TRANS0 + 8))
    return 3;
  return 1;
}

// Spreads a component number over all four swizzle fields: 2 gives 0xAA, the same as SWZ_Z.
uint8_t Replicate(uint32_t component) { return (uint8_t)(component * 0x55); }

// One operand: a register with the swizzle, negation and relative
// addressing it is read with, or the mask it is written with.
struct Reg {
  uint32_t type = REG_TEMP;
  // NONE marks an operand that has not been made yet; the lazy getters test for it through
  // Valid().
  uint32_t num = NONE;
  uint8_t swizzle = SWZ_XYZW;
  uint8_t mask = MASK_XYZW;
  bool neg = false;
  bool relative = false;  // c[a0.x + num]

  bool Valid() const { return num != NONE; }
  // Matrix rows lie in consecutive registers. On a relative operand the row is added to the fixed
  // offset, so bone rows work the same way.
  Reg Row(uint32_t row) const {
    Reg r = *this;
    r.num += row;
    return r;
  }
  Reg Swz(uint8_t s) const {
    Reg r = *this;
    r.swizzle = s;
    return r;
  }
  Reg X() const { return Swz(SWZ_X); }
  Reg Y() const { return Swz(SWZ_Y); }
  Reg Z() const { return Swz(SWZ_Z); }
  Reg W() const { return Swz(SWZ_W); }
  Reg Mask(uint8_t m) const {
    Reg r = *this;
    r.mask = m;
    return r;
  }
  Reg operator-() const {
    Reg r = *this;
    r.neg = !r.neg;
    return r;
  }
};

Reg MakeReg(uint32_t type, uint32_t num) {
  Reg r;
  r.type = type;
  r.num = num;
  return r;
}

uint32_t RegBits(const Reg &r) {
  // The register type is split: its low three bits go to bit 28 and the next two to bit 11.
  // Constant c5 becomes 0xA0000005.
  return 0x80000000u | (r.type & 7) << 28 | (r.type >> 3 & 3) << 11 | r.num;
}

}  // namespace

namespace IDx9 {

// Builds one shader in one pass and is then discarded. The program has no branches, so a value
// computed once stays valid for every later instruction; m_temp remembers the register it is in,
// and the getters emit code only on the first call. Constants and literals are allocated in the
// same way, on first use, which means that the order of calls decides register numbers and the
// order of the bindings.
class CShaderGen {
public:
  CShaderGen(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t keyBits,
             uint32_t fvf, uint32_t texGenCount, const uint32_t *texGenWords,
             uint32_t boneCount);
  // Runs the sections in a fixed order. Skinning has to load the address register and unpack the
  // tangent frame before Position and Lighting read them, and Position has to store the clip
  // position before TexCoords can use it. Haze comes last so that it can reuse a view or world
  // position computed earlier.
  bool Generate();

private:
  // Emission.
  void Emit(uint32_t token) { m_tokens->Add(token); }
  void EmitSrc(const Reg &r);
  void Op(uint32_t opcode, const Reg &dst, const Reg &a);
  void Op(uint32_t opcode, const Reg &dst, const Reg &a, const Reg &b);
  void Op(uint32_t opcode, const Reg &dst, const Reg &a, const Reg &b, const Reg &c);
  void Dcl(uint32_t usage, uint32_t index, uint32_t input);
  void Normalize(const Reg &r);

  // Registers.
  Reg Const(uint32_t id);
  Reg Bones();
  Reg Lit(float value);
  Reg AllocTemp();
  void FreeTemp(const Reg &r);

  // Inputs and intermediates, each computed on first need.
  Reg ObjectNormal();
  Reg Tangent();
  Reg Binormal();
  Reg Zero();
  Reg WorldPos();
  Reg ViewPos();
  Reg WorldNormal();
  Reg ViewNormal();
  Reg TangentNormal();
  Reg NormalIn(uint32_t space);
  Reg WorldToObject(const Reg &dir);
  Reg EyeWorld();
  Reg EyeView();
  Reg EyeTangent();
  Reg HalfWorld();
  Reg HalfView();
  Reg HalfTangent();
  Reg LightWorld();
  Reg LightObject();
  Reg LightTangent();

  // Sections.
  void Declarations();
  void Skinning();
  void Position();
  void Lighting();
  void TexCoords();
  void TexCoord(uint32_t index, uint32_t word, uint32_t *outTex, uint32_t *outColor);
  void Haze();
  bool PlaceLiterals();

  TArray<uint32_t> *m_tokens;
  TArray<uint32_t> *m_bindings;
  uint32_t m_keyBits;
  uint32_t m_fvf;
  uint32_t m_texGenCount;
  const uint32_t *m_texGenWords;
  uint32_t m_boneCount;
  bool m_skinned;
  bool m_hasNormal;
  bool m_overflow = false;  // the key needs more constant registers than there are

  // First register given to each constant id, or NONE while the shader has not used it.
  uint32_t m_constReg[SHADER_BUILTIN_CONSTS];
  // Next free constant register. Constants are packed upward from c0, and the literals follow
  // after the last of them.
  uint32_t m_constRegIndex = 0;
  // Distinct literal values in order of first use; four consecutive slots will share one register.
  TArray<float> m_literals{LITERAL_GROWTH};
  TArray<uint32_t> m_literalRefs{LITERAL_GROWTH};  // token indexes naming a literal
  // Bit n is set while temporary rn is in use.
  uint32_t m_tempRegisters = 0;

  // Registers that hold intermediates already computed. Apart from the two light accumulators they
  // stay allocated to the end of the shader, because later sections may ask for them again.
  struct {
    Reg tangent, binormal, normal, zero;
    Reg ne;
    Reg eyeTangent, eyeView, eyeWorld;
    Reg halfTangent, halfView, halfWorld;
    Reg lightObject, lightTangent, lightWorld;
    Reg normalTangent, normalView, normalWorld;
    Reg clipPos, viewPos, worldPos;
    Reg lightAccum, lightAccumDual;
  } m_temp;
};

CShaderGen::CShaderGen(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t keyBits,
                       uint32_t fvf, uint32_t texGenCount, const uint32_t *texGenWords,
                       uint32_t boneCount)
    : m_tokens(tokens),
      m_bindings(bindings),
      m_keyBits(keyBits),
      m_fvf(fvf),
      m_texGenCount(texGenCount),
      m_texGenWords(texGenWords),
      m_boneCount(boneCount),
      m_skinned((fvf & D3DFVF_POSITION_MASK) == SKINNED_POSITION),
      m_hasNormal((fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME)) != 0) {
  for (uint32_t &reg : m_constReg)
    reg = NONE;
}

void CShaderGen::EmitSrc(const Reg &r) {
  // Remembers the token's index rather than its address, since the array can move as it grows.
  // Bone operands are relative and already carry their final register number, so they are left
  // out.
  if (r.type == REG_CONST && !r.relative && r.num >= CONST_FLOAT_OFFSET)
    m_literalRefs.Add(m_tokens->Count());
  Emit(RegBits(r) | (uint32_t)r.swizzle << 16 | (r.neg ? 1u : 0u) << 24 |
       (r.relative ? 1u << 13 : 0));
}

void CShaderGen::Op(uint32_t opcode, const Reg &dst, const Reg &a) {
  Emit(opcode);
  // The destination token carries the write mask in the bits where a source token carries its
  // swizzle.
  Emit(RegBits(dst) | (uint32_t)dst.mask << 16);
  EmitSrc(a);
}

void CShaderGen::Op(uint32_t opcode, const Reg &dst, const Reg &a, const Reg &b) {
  // Builds on the shorter form, which leaves the stream ready for one more source. Nothing may be
  // emitted between the two calls.
  Op(opcode, dst, a);
  EmitSrc(b);
}

void CShaderGen::Op(uint32_t opcode, const Reg &dst, const Reg &a, const Reg &b, const Reg &c) {
  Op(opcode, dst, a, b);
  EmitSrc(c);
}

void CShaderGen::Dcl(uint32_t usage, uint32_t index, uint32_t input) {
  Emit(OP_DCL);
  // The usage sits in the low bits and its index at bit 16: the second texture set gives
  // 0x80010005, followed by 0x900F0008 for v8 with a full mask.
  Emit(0x80000000u | usage | index << 16);
  Emit(RegBits(MakeReg(REG_INPUT, input)) | (uint32_t)MASK_XYZW << 16);
}

// xyz scaled to unit length; w keeps 1 / length.
void CShaderGen::Normalize(const Reg &r) {
  // The squared length goes to w, which dp3 does not read, so no extra temporary is needed. (3, 0,
  // 4) gives 25, then 0.2, then (0.6, 0, 0.8). Point lights rely on the 1 / length left in w.
  Op(OP_DP3, r.Mask(MASK_W), r, r);
  Op(OP_RSQ, r.Mask(MASK_W), r.W());
  Op(OP_MUL, r.Mask(MASK_XYZ), r, r.W());
}

// ---------------------------------------------------------------------------
// Registers

Reg CShaderGen::Const(uint32_t id) {
  ASSERT(id < SHADER_BUILTIN_CONSTS);
  if (id == SHADER_CONST_BONES)
    return Bones();
  // The binding is added together with the register, so each constant appears once in the table
  // however often the shader reads it.
  if (m_constReg[id] == NONE) {
    uint32_t regIndex = m_constRegIndex, size = ConstSize(id);
    // Too many constants for the registers below the bones: the shader is
    // refused as a whole, and the cache retries with a simpler key.
    if (regIndex + size > SHADER_MAX_VS_CONST)
      m_overflow = true;
    m_constReg[id] = regIndex;
    m_constRegIndex += size;
    m_bindings->Add(id);
    m_bindings->Add(IDxShaderRegWord(regIndex, size));
  }
  return MakeReg(REG_CONST, m_constReg[id]);
}

// The bone rows addressed through a0.x, which holds the blend index x 3.
Reg CShaderGen::Bones() {
  if (m_constReg[SHADER_CONST_BONES] == NONE) {
    // The bones have a fixed place just above the ordinary constants and do not advance
    // m_constRegIndex. Their binding covers three rows per bone.
    m_constReg[SHADER_CONST_BONES] = SHADER_MAX_VS_CONST;
    m_bindings->Add(SHADER_CONST_BONES);
    m_bindings->Add(IDxShaderRegWord(SHADER_MAX_VS_CONST, m_boneCount * 3));
  }
  Reg r = MakeReg(REG_CONST, SHADER_MAX_VS_CONST);
  r.relative = true;
  return r;
}

// A literal is named by its pool slot until PlaceLiterals gives it a register.
Reg CShaderGen::Lit(float value) {
  uint32_t slot = 0;
  // Compares bits rather than values, so 0.0 and -0.0 get separate slots.
  while (slot < m_literals.Count() && memcmp(&m_literals.Ptr()[slot], &value, sizeof value) != 0)
    ++slot;
  if (slot == m_literals.Count())
    m_literals.Add(value);
  // The offset puts literals above all real constant numbers, which is how EmitSrc recognises
  // them.
  return MakeReg(REG_CONST, CONST_FLOAT_OFFSET + slot);
}

Reg CShaderGen::AllocTemp() {
  ASSERT(m_tempRegisters != (unsigned)-1);
  uint32_t index = 0;
  // Takes the lowest free register: with r0, r1 and r3 in use the result is r2. The assertion
  // above ensures that there is a clear bit to find.
  while (m_tempRegisters & 1u << index)
    ++index;
  m_tempRegisters |= 1u << index;
  return MakeReg(REG_TEMP, index);
}

void CShaderGen::FreeTemp(const Reg &r) {
  ASSERT(r.type == REG_TEMP && r.num < 32);
  uint32_t bit = 1u << r.num;
  // Catches a double release. A register that m_temp still names must not be freed, or the next
  // AllocTemp would hand it out and overwrite a value that later code expects to find.
  ASSERT(bit & m_tempRegisters);
  m_tempRegisters &= ~bit;
}

// ---------------------------------------------------------------------------
// Inputs and intermediates

// An input the vertex format lacks reads as zero rather than as an
// undeclared register, which no device accepts.
Reg CShaderGen::Zero() {
  if (!m_temp.zero.Valid()) {
    m_temp.zero = AllocTemp();
    Op(OP_MOV, m_temp.zero, Lit(0.0f));
  }
  return m_temp.zero;
}

Reg CShaderGen::ObjectNormal() {
  // For a packed tangent frame Skinning has stored the unpacked normal here; the raw input would
  // still be in [0, 1]. Tangent and Binormal follow the same rule.
  if (m_temp.normal.Valid())
    return m_temp.normal;
  return m_hasNormal ? MakeReg(REG_INPUT, IN_NORMAL) : Zero();
}

Reg CShaderGen::Tangent() {
  if (m_temp.tangent.Valid())
    return m_temp.tangent;
  return m_fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME) ? MakeReg(REG_INPUT, IN_TANGENT) : Zero();
}

Reg CShaderGen::Binormal() {
  if (m_temp.binormal.Valid())
    return m_temp.binormal;
  return m_fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME) ? MakeReg(REG_INPUT, IN_BINORMAL)
                                                            : Zero();
}

Reg CShaderGen::WorldPos() {
  if (!m_temp.worldPos.Valid()) {
    Reg p = AllocTemp();
    // A bone matrix takes the position from object to world space directly, so skinned shaders do
    // not use the world matrix.
    Op(OP_M4X3, p.Mask(MASK_XYZ), MakeReg(REG_INPUT, IN_POSITION),
       m_skinned ? Bones() : Const(SHADER_CONST_WORLD));
    // m4x3 writes xyz alone. Position and Haze multiply this register by rows with a translation,
    // which takes effect only when w is 1.
    Op(OP_MOV, p.Mask(MASK_W), Lit(1.0f));
    m_temp.worldPos = p;
  }
  return m_temp.worldPos;
}

Reg CShaderGen::ViewPos() {
  if (!m_temp.viewPos.Valid()) {
    // With skinning the object-to-world step differs per vertex, so no combined world-view
    // constant can serve and the position goes through world space. Otherwise a single matrix does
    // it without computing a world position.
    Reg world = m_skinned ? WorldPos() : Reg();
    Reg p = AllocTemp();
    if (m_skinned)
      Op(OP_M4X3, p.Mask(MASK_XYZ), world, Const(SHADER_CONST_VIEW));
    else
      Op(OP_M4X3, p.Mask(MASK_XYZ), MakeReg(REG_INPUT, IN_POSITION),
         Const(SHADER_CONST_WORLD_VIEW));
    Op(OP_MOV, p.Mask(MASK_W), Lit(1.0f));
    m_temp.viewPos = p;
  }
  return m_temp.viewPos;
}

Reg CShaderGen::WorldNormal() {
  if (!m_temp.normalWorld.Valid()) {
    Reg normal = ObjectNormal();
    Reg n = AllocTemp();
    Op(OP_M3X3, n.Mask(MASK_XYZ), normal, m_skinned ? Bones() : Const(SHADER_CONST_WORLD));
    Normalize(n);
    m_temp.normalWorld = n;
  }
  return m_temp.normalWorld;
}

Reg CShaderGen::ViewNormal() {
  if (!m_temp.normalView.Valid()) {
    // Same split as in ViewPos: skinned normals pass through world space, the others use the
    // world-view matrix directly.
    Reg source = m_skinned ? WorldNormal() : ObjectNormal();
    Reg n = AllocTemp();
    Op(OP_M3X3, n.Mask(MASK_XYZ), source,
       Const(m_skinned ? SHADER_CONST_VIEW : SHADER_CONST_WORLD_VIEW));
    Normalize(n);
    m_temp.normalView = n;
  }
  return m_temp.normalView;
}

Reg CShaderGen::TangentNormal() {
  if (!m_temp.normalTangent.Valid()) {
    Reg n = AllocTemp();
    // In its own tangent space the normal is the z axis, so the result is the constant (0, 0, 1),
    // with w also 1.
    Op(OP_MOV, n.Mask(MASK_XY), Lit(0.0f));
    Op(OP_MOV, n.Mask(MASK_ZW), Lit(1.0f));
    m_temp.normalTangent = n;
  }
  return m_temp.normalTangent;
}

Reg CShaderGen::NormalIn(uint32_t space) {
  switch (space) {
    case TEXGEN_SPACE_OBJECT: return ObjectNormal();
    case TEXGEN_SPACE_TANGENT: return TangentNormal();
    case TEXGEN_SPACE_VIEW: return ViewNormal();
    default: return WorldNormal();
  }
}

// A world direction turned into object space by the transposed rows of the
// world matrix (or of the vertex's bone). The caller frees the result.
Reg CShaderGen::WorldToObject(const Reg &dir) {
  Reg m = m_skinned ? Bones() : Const(SHADER_CONST_WORLD);
  Reg r = AllocTemp();
  // Sums x * row 0 + y * row 1 + z * row 2, which multiplies by the transpose and so undoes a pure
  // rotation. With rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) the world direction (0, 1, 0) becomes
  // (-1, 0, 0). The matrix takes the one constant register an instruction may read, so dir should
  // be a temporary.
  Op(OP_MUL, r, dir.X(), m);
  Op(OP_MAD, r, dir.Y(), m.Row(1), r);
  Op(OP_MAD, r, dir.Z(), m.Row(2), r);
  return r;
}

Reg CShaderGen::EyeWorld() {
  if (!m_temp.eyeWorld.Valid()) {
    Reg camera = Const(SHADER_CONST_CAMERA_POSITION);
    Reg pos = WorldPos();
    Reg t = AllocTemp();
    // Camera minus vertex, so the vector points from the vertex toward the camera.
    Op(OP_ADD, t.Mask(MASK_XYZ), camera, -pos);
    Normalize(t);
    m_temp.eyeWorld = t;
  }
  return m_temp.eyeWorld;
}

Reg CShaderGen::EyeView() {
  if (!m_temp.eyeView.Valid()) {
    Reg pos = ViewPos();
    Reg t = AllocTemp();
    // The camera is the origin of view space, so the negated position already points at it.
    Op(OP_MOV, t.Mask(MASK_XYZ), -pos);
    Normalize(t);
    m_temp.eyeView = t;
  }
  return m_temp.eyeView;
}

// In tangent space the vector points from the camera to the vertex.
Reg CShaderGen::EyeTangent() {
  if (!m_temp.eyeTangent.Valid()) {
    // The object-space vector is needed for these three dot products alone, so it is freed below,
    // while the world-space eye vector stays cached.
    Reg o = WorldToObject(EyeWorld());
    Reg tangent = Tangent(), binormal = Binormal(), normal = ObjectNormal();
    Reg t = AllocTemp();
    Op(OP_DP3, t.Mask(MASK_X), tangent, -o);
    Op(OP_DP3, t.Mask(MASK_Y), binormal, -o);
    Op(OP_DP3, t.Mask(MASK_Z), normal, -o);
    Normalize(t);
    FreeTemp(o);
    m_temp.eyeTangent = t;
  }
  return m_temp.eyeTangent;
}

Reg CShaderGen::HalfWorld() {
  if (!m_temp.halfWorld.Valid()) {
    Reg eye = EyeWorld();
    Reg light = Const(SHADER_CONST_LIGHT_DIR_DIR0);
    Reg t = AllocTemp();
    // The light constant is the direction in which the light travels; subtracting it adds the
    // direction toward the light. The sum with the unit eye vector bisects the two when the light
    // direction is of unit length as well.
    Op(OP_ADD, t.Mask(MASK_XYZ), eye, -light);
    Normalize(t);
    m_temp.halfWorld = t;
  }
  return m_temp.halfWorld;
}

Reg CShaderGen::HalfView() {
  if (!m_temp.halfView.Valid()) {
    Reg h = HalfWorld();
    Reg view = Const(SHADER_CONST_VIEW);
    Reg t = AllocTemp();
    // Rotates by the three view rows. There is no Normalize here, so the result keeps unit length
    // only as long as those rows are orthonormal.
    Op(OP_DP3, t.Mask(MASK_X), h, view);
    Op(OP_DP3, t.Mask(MASK_Y), h, view.Row(1));
    Op(OP_DP3, t.Mask(MASK_Z), h, view.Row(2));
    m_temp.halfView = t;
  }
  return m_temp.halfView;
}

Reg CShaderGen::HalfTangent() {
  if (!m_temp.halfTangent.Valid()) {
    Reg o = WorldToObject(HalfWorld());
    Reg tangent = Tangent(), binormal = Binormal(), normal = ObjectNormal();
    Reg t = AllocTemp();
    Op(OP_DP3, t.Mask(MASK_X), tangent, o);
    Op(OP_DP3, t.Mask(MASK_Y), binormal, o);
    Op(OP_DP3, t.Mask(MASK_Z), normal, o);
    Normalize(t);
    FreeTemp(o);
    m_temp.halfTangent = t;
  }
  return m_temp.halfTangent;
}

Reg CShaderGen::LightWorld() {
  if (!m_temp.lightWorld.Valid()) {
    Reg t = AllocTemp();
    Op(OP_MOV, t, Const(SHADER_CONST_LIGHT_DIR_DIR0));
    // Flips the travel direction so that the cached vector points toward the light.
    Op(OP_MOV, t, -t);
    m_temp.lightWorld = t;
  }
  return m_temp.lightWorld;
}

// Turned from the world direction temporary: a constant operand here would
// read two constant registers in one instruction.
Reg CShaderGen::LightObject() {
  if (!m_temp.lightObject.Valid())
    m_temp.lightObject = WorldToObject(LightWorld());
  return m_temp.lightObject;
}

Reg CShaderGen::LightTangent() {
  if (!m_temp.lightTangent.Valid()) {
    // This register is the cached object-space light vector, which a later coordinate word may ask
    // for, so unlike in EyeTangent it must not be freed.
    Reg o = LightObject();
    Reg tangent = Tangent(), binormal = Binormal(), normal = ObjectNormal();
    Reg t = AllocTemp();
    Op(OP_DP3, t.Mask(MASK_X), tangent, o);
    Op(OP_DP3, t.Mask(MASK_Y), binormal, o);
    Op(OP_DP3, t.Mask(MASK_Z), normal, o);
    Normalize(t);
    m_temp.lightTangent = t;
  }
  return m_temp.lightTangent;
}

// ---------------------------------------------------------------------------
// Sections

void CShaderGen::Declarations() {
  // The conditions here have to match those under which ObjectNormal, Tangent, Binormal, Lighting
  // and TexCoord read an input register; a register that is read but not declared makes the shader
  // invalid.
  Dcl(USAGE_POSITION, 0, IN_POSITION);
  if (m_skinned)
    Dcl(USAGE_BLENDINDICES, 0, IN_BLEND);
  if (m_fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))
    Dcl(USAGE_NORMAL, 0, IN_NORMAL);
  if (m_fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME))
    Dcl(USAGE_TANGENT, 0, IN_TANGENT);
  if (m_fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))
    Dcl(USAGE_BINORMAL, 0, IN_BINORMAL);
  if (m_fvf & D3DFVF_DIFFUSE)
    Dcl(USAGE_COLOR, 0, IN_COLOR);
  uint32_t sets = (m_fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  for (uint32_t i = 0; i < sets; ++i)
    Dcl(USAGE_TEXCOORD, i, IN_TEXCOORD0 + i);
}

// The blend index arrives as a byte in the blend value: x 255 x 3 registers
// per bone, rounded up to 768 so that the address lands inside the bone.
void CShaderGen::Skinning() {
  if (m_skinned) {
    Reg t = AllocTemp();
    // Bone 2 arrives as 2 / 255 and becomes about 6.02, which the address register rounds down to
    // 6, the first row of that bone. With a factor of exactly 765 a slight rounding error could
    // give 5.99 and select a row of the bone before.
    Op(OP_MUL, t.Mask(MASK_X), MakeReg(REG_INPUT, IN_BLEND).Z(), Lit(768.0f));
    Op(OP_MOV, MakeReg(REG_ADDR, 0).Mask(MASK_X), t.X());
    FreeTemp(t);
  }
  if (m_fvf & D3DFVF_TANGENT_FRAME) {
    // Packed as unsigned bytes: [0, 1] back to [-1, 1].
    const uint32_t inputs[3] = {IN_TANGENT, IN_BINORMAL, IN_NORMAL};
    // From here on the getters for tangent, binormal and normal return these temporaries in place
    // of the inputs.
    Reg *outs[3] = {&m_temp.tangent, &m_temp.binormal, &m_temp.normal};
    for (uint32_t i = 0; i < 3; ++i) {
      // Literals take slots in the order written, whatever the compiler's
      // order of argument evaluation.
      Reg two = Lit(2.0f);
      Reg minusOne = Lit(-1.0f);
      Reg t = AllocTemp();
      Op(OP_MAD, t.Mask(MASK_XYZ), MakeReg(REG_INPUT, inputs[i]), two, minusOne);
      *outs[i] = t;
    }
  }
}

void CShaderGen::Position() {
  bool clip = false;
  // Output registers cannot be read back. If a coordinate word needs depth, the clip position is
  // built in a temporary, which TexCoord reads later, and is then copied to oPos. Unused words are
  // tested first because their bits do not name a vector.
  for (uint32_t i = 0; i < m_texGenCount; ++i)
    clip |= m_texGenWords[i] != TEXGEN_UNUSED &&
            (m_texGenWords[i] & TEXGEN_VECTOR_MASK) == TEXGEN_VEC_DEPTH;
  Reg oPos = MakeReg(REG_RASTOUT, 0);
  Reg dst = oPos;
  if (clip)
    dst = m_temp.clipPos = AllocTemp();
  if (m_skinned) {
    // The world position made here stays cached, so in a skinned shader it is present for all the
    // sections that follow.
    Reg world = WorldPos();
    Op(OP_M4X4, dst, world, Const(SHADER_CONST_VIEW_PROJ));
  } else {
    Op(OP_M4X4, dst, MakeReg(REG_INPUT, IN_POSITION), Const(SHADER_CONST_WORLD_VIEW_PROJ));
  }
  if (clip)
    Op(OP_MOV, oPos, dst);
}

void CShaderGen::Lighting() {
  uint32_t options = m_keyBits >> SHGEN_KEY_OPTION_SHIFT & SHGEN_KEY_OPTION_MASK;
  bool diffuse = (options & VERTEX_OPT_DIFFUSE) != 0;
  bool dualLighting = (options & VERTEX_OPT_DUAL) != 0;
  // With neither output requested nothing is written, and the color registers are left to the
  // coordinate words.
  if (!diffuse && !dualLighting)
    return;
  Reg oD0 = MakeReg(REG_ATTROUT, 0), oD1 = MakeReg(REG_ATTROUT, 1);

  // A vertex color replaces the lighting: lights and ambient are ignored, and the color goes to
  // each requested output.
  if (m_fvf & D3DFVF_DIFFUSE) {
    if (diffuse)
      Op(OP_MOV, oD0, MakeReg(REG_INPUT, IN_COLOR));
    if (dualLighting)
      Op(OP_MOV, oD1, MakeReg(REG_INPUT, IN_COLOR));
    return;
  }
  // Without a normal no light term can be computed, so the requested outputs become full white.
  if (!m_hasNormal) {
    if (diffuse)
      Op(OP_MOV, oD0, Lit(1.0f));
    if (dualLighting)
      Op(OP_MOV, oD1, Lit(1.0f));
    return;
  }

  // With both outputs, oD0 carries directional light 0 alone, and oD1 carries the ambient light
  // and all the other lights. Ambient therefore starts in the second accumulator, while the first
  // starts at zero.
  if (diffuse && dualLighting) {
    m_temp.lightAccum = AllocTemp();
    Op(OP_MOV, m_temp.lightAccum, Lit(0.0f));
    m_temp.lightAccumDual = AllocTemp();
    Op(OP_MOV, m_temp.lightAccumDual, Const(SHADER_CONST_LIGHT_AMBIENT));
  } else {
    // With one output a single accumulator takes the ambient light and every light the loops below
    // visit.
    Reg *acc = diffuse ? &m_temp.lightAccum : &m_temp.lightAccumDual;
    *acc = AllocTemp();
    Op(OP_MOV, *acc, Const(SHADER_CONST_LIGHT_AMBIENT));
  }

  // N.E, shared by every light term.
  auto ne = [&]() {
    if (!m_temp.ne.Valid()) {
      // Both vectors are fetched before the temporary is allocated, as they may emit code and take
      // registers themselves.
      Reg eye = EyeWorld(), normal = WorldNormal();
      m_temp.ne = AllocTemp();
      Op(OP_DP3, m_temp.ne.Mask(MASK_X), eye, normal);
    }
    return m_temp.ne.X();
  };
  bool weighted = (options & VERTEX_OPT_NDOTE) != 0;

  uint32_t dirLights = m_keyBits >> SHGEN_KEY_DIR_SHIFT & SHGEN_KEY_LIGHT_MASK;
  uint32_t pointLights = m_keyBits >> SHGEN_KEY_POINT_SHIFT & SHGEN_KEY_LIGHT_MASK;
  // Light 0 feeds only oD0.
  for (uint32_t i = diffuse ? 0 : 1; i < dirLights; ++i) {
    Reg normal = WorldNormal();
    Reg d = AllocTemp();
    // The constant holds the direction of travel, so it is negated to give the cosine toward the
    // light.
    Op(OP_DP3, d.Mask(MASK_X), normal, -Const(SHADER_CONST_LIGHT_DIR_DIR0 + i));
    if (options & VERTEX_OPT_WRAP) {
      // Computes (d / 2 + 1 / 2) squared, so light reaches around the edge: a cosine of -1 gives
      // 0, 0 gives 0.25 and 1 gives 1.
      Op(OP_MAD, d.Mask(MASK_X), d.X(), Lit(0.5f), Lit(0.5f));
      Op(OP_MUL, d.Mask(MASK_X), d.X(), d.X());
    }
    // Weighting by N.E takes the place of the clamp at zero, so a light behind the surface can
    // contribute a negative amount.
    if (weighted)
      Op(OP_MUL, d.Mask(MASK_X), d.X(), ne());
    else
      Op(OP_MAX, d.Mask(MASK_X), d.X(), Lit(0.0f));
    Reg acc = dualLighting && i != 0 ? m_temp.lightAccumDual : m_temp.lightAccum;
    Op(OP_MAD, acc, d.X(), Const(SHADER_CONST_LIGHT_DIR_DIFFUSE0 + i), acc);
    FreeTemp(d);
  }

  // grLightPtPos.w is the light's intensity scale, range / 32 as the draw
  // code writes it; grLightPtDiffuse.w is the range.
  for (uint32_t i = 0; i < pointLights; ++i) {
    Reg world = WorldPos(), normal = WorldNormal();
    Reg acc = dualLighting ? m_temp.lightAccumDual : m_temp.lightAccum;
    Reg pos = Const(SHADER_CONST_LIGHT_PT_POS0 + i);
    Reg v = AllocTemp(), d = AllocTemp();
    Op(OP_ADD, v, pos, -world);
    // The subtraction also wrote a meaningless w; Normalize replaces it with 1 / distance, which
    // the falloff below reads.
    Normalize(v);
    Op(OP_DP3, d.Mask(MASK_X), normal, v);
    if (weighted)
      Op(OP_MUL, d.Mask(MASK_X), d.X(), ne());
    else
      Op(OP_MAX, d.Mask(MASK_X), d.X(), Lit(0.0f));
    Op(OP_MUL, d.Mask(MASK_X), d.X(), v.W());  // over the distance
    Op(OP_RCP, v.Mask(MASK_W), v.W());          // the distance
    // With a cosine of 1, a distance of 4 and an intensity scale of 2 the term is 1 * 0.25 * 2 =
    // 0.5.
    Op(OP_MUL, d.Mask(MASK_X), d.X(), pos.W());
    Reg lightDiffuse = Const(SHADER_CONST_LIGHT_PT_DIFFUSE0 + i);
    // The cutoff is hard: at distance 4 with range 10 the factor is 1, while at distance 10 or
    // more it is 0 and the light adds nothing.
    Op(OP_SLT, d.Mask(MASK_Y), v.W(), lightDiffuse.W());  // 1 inside the range
    Op(OP_MUL, d.Mask(MASK_X), d.X(), d.Y());
    // This adds the range in w to the accumulator's w as well, so that component holds no usable
    // alpha.
    Op(OP_MAD, acc, d.X(), lightDiffuse, acc);
    FreeTemp(d);
    FreeTemp(v);
  }

  bool halve = (options & VERTEX_OPT_HALVE) != 0;
  if (!dualLighting) {
    if (halve)
      Op(OP_MUL, oD0.Mask(MASK_XYZ), m_temp.lightAccum, Lit(0.5f));
    else
      Op(OP_MOV, oD0.Mask(MASK_XYZ), m_temp.lightAccum);
    // Alpha is written separately, because the accumulator's w has summed the w of the light
    // constants.
    Op(OP_MOV, oD0.Mask(MASK_W), Lit(1.0f));
  } else {
    ASSERT(m_temp.lightAccumDual.Valid());
    if (diffuse) {
      ASSERT(m_temp.lightAccum.Valid());
      if (dirLights + pointLights == 1) {
        if (halve)
          Op(OP_MUL, oD0, m_temp.lightAccum, Lit(0.5f));
        else
          Op(OP_MOV, oD0, m_temp.lightAccum);
      } else {
        // Negative light in the second accumulator darkens the main light too.
        Reg t = AllocTemp();
        // Only the negative part is passed on: a main light of 0.7 with -0.2 in the second
        // accumulator gives 0.5, while a second accumulator of 0.3 leaves it at 0.7.
        Op(OP_MIN, t, m_temp.lightAccumDual, Lit(0.0f));
        if (halve) {
          Op(OP_ADD, t, m_temp.lightAccum, t);
          Op(OP_MUL, oD0, t, Lit(0.5f));
        } else {
          Op(OP_ADD, oD0, m_temp.lightAccum, t);
        }
        FreeTemp(t);
      }
    }
    if (halve)
      Op(OP_MUL, oD1.Mask(MASK_XYZ), m_temp.lightAccumDual, Lit(0.5f));
    else
      Op(OP_MOV, oD1.Mask(MASK_XYZ), m_temp.lightAccumDual);
    Op(OP_MOV, oD1.Mask(MASK_W), Lit(1.0f));
  }
  if (m_temp.lightAccum.Valid())
    FreeTemp(m_temp.lightAccum);
  if (m_temp.lightAccumDual.Valid())
    FreeTemp(m_temp.lightAccumDual);
  // The accumulators are finished, so the coordinate words may reuse their registers. Clearing the
  // operands keeps stale register numbers from passing as valid.
  m_temp.lightAccum = m_temp.lightAccumDual = Reg();
}

void CShaderGen::TexCoords() {
  // Texture and color outputs are numbered separately, in word order: the words texture, color,
  // texture write oT0, oD0, oT1. The texture matrix still follows the word index, so the third
  // word uses matrix 2.
  uint32_t tex = 0, color = 0;
  for (uint32_t i = 0; i < m_texGenCount; ++i)
    TexCoord(i, m_texGenWords[i], &tex, &color);
}

void CShaderGen::TexCoord(uint32_t index, uint32_t word, uint32_t *outTex, uint32_t *outColor) {
  if (word == TEXGEN_UNUSED) {
    // An unused word still takes up a texture output, so the words after it keep the numbers
    // expected of them.
    Op(OP_MOV, MakeReg(REG_TEXCRDOUT, (*outTex)++).Mask(MASK_XY), Lit(0.0f));
    return;
  }
  uint32_t vector = word & TEXGEN_VECTOR_MASK;
  uint32_t space = word >> TEXGEN_SPACE_SHIFT & TEXGEN_SPACE_MASK;
  bool toColor = (word & TEXGEN_COLOR) != 0;
  uint32_t sets = (m_fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // Vectors below 8 name a texture set of the vertex. A set the format lacks was not declared, so
  // the output is filled with zero instead of reading it.
  if (vector < 8 && vector >= sets) {
    if (toColor)
      Op(OP_MOV, MakeReg(REG_ATTROUT, (*outColor)++), Lit(0.0f));
    else
      Op(OP_MOV, MakeReg(REG_TEXCRDOUT, (*outTex)++).Mask(MASK_XY), Lit(0.0f));
    return;
  }

  // Temporaries of this word alone, freed at its end.
  Reg wordTemps[8];
  uint32_t wordTempCount = 0;
  auto wordTemp = [&]() {
    Reg t = AllocTemp();
    wordTemps[wordTempCount++] = t;
    return t;
  };

  bool projected = (word & TEXGEN_PROJECTED) != 0;
  // The word asks for two or three components; some vectors below force three, whatever the word
  // says.
  uint32_t comps = word & TEXGEN_THREE ? 3 : 2;
  Reg s;
  bool handled = true;
  switch (vector) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      s = MakeReg(REG_INPUT, IN_TEXCOORD0 + vector);
      break;
    case TEXGEN_VEC_EYE:
      if (space == TEXGEN_SPACE_TANGENT) {
        s = EyeTangent();
        comps = 3;
      } else if (space == TEXGEN_SPACE_VIEW) {
        s = EyeView();
      } else if (space == TEXGEN_SPACE_WORLD) {
        s = EyeWorld();
      } else {
        handled = false;
      }
      break;
    case TEXGEN_VEC_HALF:
      comps = 3;
      if (space == TEXGEN_SPACE_TANGENT)
        s = HalfTangent();
      else if (space == TEXGEN_SPACE_VIEW)
        s = HalfView();
      else if (space == TEXGEN_SPACE_WORLD)
        s = HalfWorld();
      else
        handled = false;
      break;
    case TEXGEN_VEC_LIGHT:
      comps = 3;
      if (space == TEXGEN_SPACE_OBJECT)
        s = LightObject();
      else if (space == TEXGEN_SPACE_TANGENT)
        s = LightTangent();
      else if (space == TEXGEN_SPACE_WORLD)
        s = LightWorld();
      else
        handled = false;
      break;
    case TEXGEN_VEC_NORMAL:
      if (space <= TEXGEN_SPACE_WORLD)
        s = NormalIn(space);
      else
        handled = false;
      break;
    case TEXGEN_VEC_POSITION:
      if (space <= TEXGEN_SPACE_TANGENT)
        s = MakeReg(REG_INPUT, IN_POSITION);
      else if (space == TEXGEN_SPACE_VIEW)
        s = ViewPos();
      else if (space == TEXGEN_SPACE_WORLD)
        s = WorldPos();
      else
        handled = false;
      break;
    case TEXGEN_VEC_DEPTH: {
      Reg t = wordTemp();
      // Perspective divide: z = 3 and w = 4 give 0.25 * 3 = 0.75. The clip position is there
      // because Position tests for this same vector. The x swizzle makes every component read the
      // depth.
      Op(OP_RCP, t.Mask(MASK_Y), m_temp.clipPos.W());
      Op(OP_MUL, t.Mask(MASK_X), m_temp.clipPos.Z(), t.Y());
      s = t.X();
      break;
    }
    DEFAULT_FATAL(coordIndex);
  }
  // An unsupported pair is logged and replaced by zero, so the shader remains complete and its
  // outputs keep their numbering.
  if (!handled) {
    LogMsgA(2, "Unhandled vector / space combination %u, %u.", vector, space);
    s = Lit(0.0f);
  }

  if (word & TEXGEN_REFLECT) {
    Reg nrm = NormalIn(space);
    Reg r = wordTemp();
    // Builds 2 (s.n) n - s: r first holds -(s.n), is doubled, and is negated again in the mad. For
    // s = (0.6, 0, 0.8) and n = (0, 0, 1) it goes from -0.8 to -1.6 to the result (-0.6, 0, 0.8).
    Op(OP_DP3, r, -s, nrm);
    Op(OP_ADD, r, r, r);
    Op(OP_MAD, r.Mask(MASK_XYZ), -r, nrm, -s);
    s = r;
  }
  if (word & TEXGEN_SPHERE) {
    Reg r = wordTemp();
    // Maps [-1, 1] to [0, 1] with y flipped: (0, 1) becomes (0.5, 0).
    Op(OP_MAD, r.Mask(MASK_X), s.X(), Lit(0.5f), Lit(0.5f));
    Op(OP_MAD, r.Mask(MASK_Y), -s.Y(), Lit(0.5f), Lit(0.5f));
    s = r;
    comps = 2;
  }
  if (word & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
    Reg m = Const(SHADER_CONST_TEX_TRANS0 + index);
    Reg t = wordTemp();
    if (word & TEXGEN_MATRIX_2D) {
      // The input is extended to (u, v, 1, 1) for the 2D form and to (x, y, z, 1) for the 3D form,
      // so the last matrix column acts as a translation; in the 2D form the third column does too.
      Op(OP_MOV, t.Mask(MASK_XY), s);
      Op(OP_MOV, t.Mask(MASK_ZW), Lit(1.0f));
      comps = 2;
    } else {
      Op(OP_MOV, t.Mask(MASK_XYZ), s);
      Op(OP_MOV, t.Mask(MASK_W), Lit(1.0f));
    }
    Reg r = wordTemp();
    Op(OP_DP4, r.Mask(MASK_X), t, m);
    Op(OP_DP4, r.Mask(MASK_Y), t, m.Row(1));
    if (comps == 3 || projected)
      Op(OP_DP4, r.Mask(MASK_ZW), t, m.Row(2));
    s = r;
  }

  if (toColor) {
    if (word & TEXGEN_COLOR_WYZX)
      s = s.Swz(SWZ_WYZX);
    // Color outputs are clamped to [0, 1], so a signed vector is packed as s / 2 + 1 / 2: -1
    // becomes 0 and 1 stays 1.
    Op(OP_MAD, MakeReg(REG_ATTROUT, (*outColor)++), s, Lit(0.5f), Lit(0.5f));
  } else {
    uint8_t mask = projected ? MASK_XYZW : comps == 3 ? MASK_XYZ : MASK_XY;
    Op(OP_MOV, MakeReg(REG_TEXCRDOUT, (*outTex)++).Mask(mask), s);
  }
  // Only registers from wordTemp are returned. s may name a cached intermediate that another word
  // or Haze still needs.
  for (uint32_t i = 0; i < wordTempCount; ++i)
    FreeTemp(wordTemps[i]);
}

void CShaderGen::Haze() {
  uint32_t hazeMode = m_keyBits >> SHGEN_KEY_HAZE_SHIFT & SHGEN_KEY_HAZE_MASK;
  if (hazeMode == SHGEN_HAZE_NONE)
    return;
  Reg oFog = MakeReg(REG_RASTOUT, 1);
  Reg params = Const(SHADER_CONST_HAZE_PARAMS);

  // View depth: the view position's z when it exists, else one row of the
  // matrix into a temporary.
  Reg depth, depthTemp;
  if (m_temp.viewPos.Valid()) {
    depth = m_temp.viewPos;
  } else {
    // A skinned shader has computed its world position in Position, so it goes through the view
    // matrix here and the world-view matrix is not applied to an unskinned input.
    bool fromWorld = m_temp.worldPos.Valid();
    Reg row = Const(fromWorld ? SHADER_CONST_VIEW : SHADER_CONST_WORLD_VIEW).Row(2);
    depth = depthTemp = AllocTemp();
    Op(OP_DP4, depthTemp.Mask(MASK_Z),
       fromWorld ? m_temp.worldPos : MakeReg(REG_INPUT, IN_POSITION), row);
  }

  switch (hazeMode) {
    case SHGEN_HAZE_DISTANCE:
      // A linear ramp over the negated view z: z = -50 with params.z = -0.01 and params.w = 1.2
      // gives 0.7. Both parameters come from the same register, which keeps to the limit of one
      // constant register per instruction.
      Op(OP_MAD, oFog, -depth.Z(), params.Z(), params.W());
      break;
    case SHGEN_HAZE_HEIGHT: {
      Reg world = WorldPos();
      Reg height = Const(SHADER_CONST_HAZE_HEIGHT);
      Reg t = AllocTemp();
      Op(OP_MAD, t.Mask(MASK_X), -depth.Z(), params.Z(), params.W());
      Op(OP_MAD, t.Mask(MASK_Y), -world.Z(), height.Z(), height.W());
      // The 1 goes through a temporary because the next instruction already reads the height
      // constant, and a literal would be a second constant register.
      Op(OP_MOV, t.Mask(MASK_W), Lit(1.0f));
      Op(OP_MAD, t.Mask(MASK_Z), -depth.Z(), height.Y(), t.W());
      // The smaller of the distance and height ramps wins, then t.z sets a lower bound that
      // changes with depth. Ramps of 0.7 and 0.4 with a bound of 0.5 give 0.5.
      Op(OP_MIN, t.Mask(MASK_X), t.X(), t.Y());
      Op(OP_MAX, oFog, t.X(), t.Z());
      FreeTemp(t);
      break;
    }
    DEFAULT_FATAL(hazeMode);
  }
  if (depthTemp.Valid())
    FreeTemp(depthTemp);
}

// Pads the pool to whole registers after the last constant, points every
// literal operand at its register and component, and puts one def per
// register right after the version token.
bool CShaderGen::PlaceLiterals() {
  while (m_literals.Count() % 4)
    m_literals.Add(0.0f);
  uint32_t registers = m_literals.Count() / 4;
  uint32_t first = m_constRegIndex;
  // A real constant numbered at or above the offset would have been taken for a literal by
  // EmitSrc.
  ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
  // Skinned shaders keep the literals clear of the bones at c53.
  if (m_skinned && registers && first + registers > SHADER_MAX_VS_CONST)
    return false;

  uint32_t *tokens = m_tokens->Ptr();
  // This has to run before the def tokens are inserted, because the recorded indexes refer to the
  // stream as it was emitted.
  for (uint32_t i = 0; i < m_literalRefs.Count(); ++i) {
    uint32_t &token = tokens[m_literalRefs.Ptr()[i]];
    uint32_t slot = (token & 0x7FF) - CONST_FLOAT_OFFSET;
    // Clears the register number and swizzle but leaves the negate flag. With first = 20, slot 6
    // becomes register 21 with every component reading z.
    token &= ~(0x7FFu | 0xFFu << 16);
    token |= (first + slot / 4) | (uint32_t)Replicate(slot % 4) << 16;
  }

  // Six tokens per register: the opcode, the destination and four floats.
  uint32_t defTokens = registers * 6;
  if (!defTokens)
    return true;
  uint32_t count = m_tokens->Count();
  m_tokens->Grow(defTokens);
  // Growing may move the storage, so the pointer is fetched again before the tokens after the
  // version are shifted up.
  tokens = m_tokens->Ptr();
  memmove(tokens + 1 + defTokens, tokens + 1, (count - 1) * sizeof(uint32_t));
  for (uint32_t r = 0; r < registers; ++r) {
    uint32_t *def = tokens + 1 + r * 6;
    def[0] = OP_DEF;
    def[1] = RegBits(MakeReg(REG_CONST, first + r)) | (uint32_t)MASK_XYZW << 16;
    memcpy(def + 2, m_literals.Ptr() + r * 4, 4 * sizeof(float));
  }
  return true;
}

bool CShaderGen::Generate() {
  m_tokens->Reserve(512);
  Emit(D3DVS_VERSION(1, 1));
  Declarations();
  Skinning();
  Position();
  Lighting();
  if (m_texGenCount)
    TexCoords();
  Haze();
  Emit(OP_END);
  // A shader that does not fit is discarded whole, with both arrays emptied, so the caller cannot
  // pick up a partial program or bindings that belong to none.
  if (m_overflow || !PlaceLiterals()) {
    m_tokens->Trunc(0);
    m_bindings->Trunc(0);
    return false;
  }
  return true;
}

}  // namespace IDx9

bool IDxShaderTexGenValid(uint32_t count, const uint32_t *words) {
  if (count > TEXGEN_MAX_WORDS)
    return false;
  // The generator treats an unknown vector number as fatal, so words can be checked here
  // beforehand. The space is not checked: a bad vector and space pair merely yields zero
  // coordinates.
  for (uint32_t i = 0; i < count; ++i)
    if (words[i] != TEXGEN_UNUSED && (words[i] & TEXGEN_VECTOR_MASK) >= TEXGEN_VEC_COUNT)
      return false;
  return true;
}

// The token array must be empty on entry, since tokens are appended and the literals are inserted
// on the assumption that the version is token 0. The bindings are cleared here. On false both
// arrays are left empty, and a key with fewer lights or no haze may still fit.
bool IDxShaderGenerate(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t keyBits,
                       uint32_t fvf, uint32_t texGenCount, const uint32_t *texGenWords,
                       uint32_t boneCount) {
  ASSERT(texGenCount <= TEXGEN_MAX_WORDS);
  ASSERT(!texGenCount || texGenWords);
  bindings->Trunc(0);
  IDx9::CShaderGen gen(tokens, bindings, keyBits, fvf, texGenCount, texGenWords, boneCount);
  return gen.Generate();
}
