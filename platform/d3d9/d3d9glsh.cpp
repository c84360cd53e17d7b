// GLSL for vs_1_1 token shaders. The outputs use the varyings of the
// fixed-function pixel side, so that one program pairs a token vertex shader
// with the generated texture stages.
#include "platform/d3d9/d3d9gl_internal.h"

namespace {

// Turns a component number 0 to 3 into its letter, for swizzles, write masks and the projective
// divide in both shader kinds.
const char *const COMPONENTS = "xyzw";

// What the first pass of GlShVertexSource learns about registers. The defs entries point into the
// shader's own instruction list, so that list must stay unchanged while the names are in use.
struct VsNames {
  const char *inputs[16] = {};  // the attribute each v# reads, null: none
  const D3dTokInstr *defs[256] = {};
};

// The register a parameter names, `offset` rows further (matrix macros).
std::string Register(const VsNames &names, const D3dTokParam &p, uint32_t offset) {
  uint32_t index = p.index + offset;
  switch (p.type) {
  case D3DSPR_TEMP: return "r" + std::to_string(index);
  case D3DSPR_INPUT:
    // An input with no declaration, or one whose usage has no attribute, reads as (0, 0, 0, 1)
    // instead of naming a variable that does not exist.
    return index < 16 && names.inputs[index] ? names.inputs[index] : "vec4(0.0, 0.0, 0.0, 1.0)";
  case D3DSPR_CONST:
    // The index is known only when the shader runs, so the read goes through the GLSL helper cr,
    // which checks the range there.
    if (p.relative)
      return "cr(a0.x + " + std::to_string(index) + ")";
    // Constants set by def are written into the source as literals and take precedence over the
    // uniform of the same number. Nine significant digits are enough to bring a float back
    // exactly.
    if (index < 256 && names.defs[index]) {
      const float *f = names.defs[index]->def;
      char text[128];
      snprintf(text, sizeof text, "vec4(%.9g, %.9g, %.9g, %.9g)", double(f[0]), double(f[1]),
               double(f[2]), double(f[3]));
      return text;
    }
    return index < 256 ? "u_vc[" + std::to_string(index) + "]" : "vec4(0.0)";
  default: return "vec4(0.0)";
  }
}

// Builds an operand: register, then swizzle, then sign. The parentheses matter because the text is
// pasted into larger expressions such as products.
std::string Source(const VsNames &names, const D3dTokParam &p, uint32_t offset = 0) {
  std::string s = Register(names, p, offset);
  if (p.swizzle != D3DTOK_NOSWIZZLE) {
    s = "(" + s + ").";
    // Each output component takes two bits, the lowest pair first. The value 0x1B gives 3, 2, 1,
    // 0, which is wzyx; 0x55 gives yyyy.
    for (int i = 0; i < 4; i++)
      s += COMPONENTS[p.swizzle >> (2 * i) & 3];
  }
  if (p.srcMod == D3DSPSM_NEG)
    s = "(-" + s + ")";
  return s;
}

// Must agree with the variables that the generated main declares. A register type not handled here
// writes to the variable named unused, so the program still compiles and the value is lost.
std::string Dest(const D3dTokParam &p) {
  switch (p.type) {
  case D3DSPR_TEMP: return "r" + std::to_string(p.index);
  case D3DSPR_ADDR: return "a0";
  case D3DSPR_RASTOUT:
    return p.index == D3DSRO_POSITION ? "oPos" : p.index == D3DSRO_FOG ? "oFog" : "oPts";
  case D3DSPR_ATTROUT: return "oD" + std::to_string(p.index);
  case D3DSPR_TEXCRDOUT: return "oT" + std::to_string(p.index);
  default: return "unused";
  }
}

// Bit 0 stands for x and bit 3 for w, so a mask of 11 (binary 1011) gives .xyw. At least one bit
// must be set, since a lone dot is not valid GLSL.
std::string Mask(uint8_t mask) {
  std::string m = ".";
  for (int i = 0; i < 4; i++)
    if (mask >> i & 1)
      m += COMPONENTS[i];
  return m;
}

// The value of an instruction as a vec4; empty when it writes nothing.
std::string Value(const VsNames &n, const D3dTokInstr &in) {
  auto s = [&](int i, uint32_t offset = 0) { return Source(n, in.src[i], offset); };
  // Scalar instructions read the replicated component, .w when none is given.
  auto w = [&](int i) { return "(" + s(i) + ").w"; };
  // Expands a matrix macro into one dot product per row, reading the matrix from consecutive
  // registers. An m4x3 with its matrix at c4 uses c4, c5 and c6 and puts 0.0 in w. The fourth
  // character of the helper's name decides whether operands are cut to xyz.
  auto rows = [&](const char *dot, int count) {
    std::string v = "vec4(";
    for (int i = 0; i < 4; i++) {
      if (i)
        v += ", ";
      v += i < count ? std::string(dot) + "(" + s(0) + (dot[3] == '3' ? ".xyz, " : ", ") +
                           s(1, uint32_t(i)) + (dot[3] == '3' ? ".xyz)" : ")")
                     : "0.0";
    }
    return v + ")";
  };
  // Sums and products are returned without outer parentheses; the caller adds them before applying
  // the write mask. Opcodes such as dcl and def fall to the default and give no text.
  switch (in.opcode) {
  case D3DSIO_MOV: return s(0);
  case D3DSIO_ADD: return s(0) + " + " + s(1);
  case D3DSIO_SUB: return s(0) + " - " + s(1);
  case D3DSIO_MAD: return s(0) + " * " + s(1) + " + " + s(2);
  case D3DSIO_MUL: return s(0) + " * " + s(1);
  case D3DSIO_RCP: return "vec4(rcp1(" + w(0) + "))";
  case D3DSIO_RSQ: return "vec4(rsq1(" + w(0) + "))";
  case D3DSIO_DP3: return "vec4(dot(" + s(0) + ".xyz, " + s(1) + ".xyz))";
  case D3DSIO_DP4: return "vec4(dot(" + s(0) + ", " + s(1) + "))";
  case D3DSIO_MIN: return "min(" + s(0) + ", " + s(1) + ")";
  case D3DSIO_MAX: return "max(" + s(0) + ", " + s(1) + ")";
  // The comparison yields booleans per component, and the vec4 constructor turns them into 1.0 or
  // 0.0.
  case D3DSIO_SLT: return "vec4(lessThan(" + s(0) + ", " + s(1) + "))";
  case D3DSIO_SGE: return "vec4(greaterThanEqual(" + s(0) + ", " + s(1) + "))";
  case D3DSIO_EXP: return "vec4(exp2(" + w(0) + "))";
  case D3DSIO_LOG:
  case D3DSIO_LOGP: return "vec4(log1(" + w(0) + "))";
  // For an input of 2.5 the helper returns 4 (two to the floor), the fraction 0.5, the full power
  // of about 5.657, and 1.
  case D3DSIO_EXPP: return "expp1(" + w(0) + ")";
  case D3DSIO_LIT: return "lit4(" + s(0) + ")";
  // The distance vector: each component comes from a fixed place, so with sources a and b the
  // result is 1, a.y * b.y, a.z, b.w.
  case D3DSIO_DST: return "vec4(1.0, " + s(0) + ".y * " + s(1) + ".y, " + s(0) + ".z, " + s(1) + ".w)";
  case D3DSIO_FRC: return "fract(" + s(0) + ")";
  case D3DSIO_M4x4: return rows("dot4", 4);
  case D3DSIO_M4x3: return rows("dot4", 3);
  case D3DSIO_M3x4: return rows("dot3", 4);
  case D3DSIO_M3x3: return rows("dot3", 3);
  case D3DSIO_M3x2: return rows("dot3", 2);
  default: return "";
  }
}

}  // namespace

// Works in two passes: the first collects constants, inputs and the number of temporaries, the
// second writes the statements of main. Any version but vs_1_1 returns false with the output
// string untouched.
bool GlShVertexSource(const D3dTokShader &shader, std::string *vs) {
  if (shader.version != 0xFFFE0101)
    return false;
  VsNames names;
  uint32_t temps = 0;
  // Definitions have to be known before any operand is turned into text, because Register chooses
  // between a literal and a uniform from them. If a constant is defined twice, the last one counts
  // throughout.
  for (const D3dTokInstr &in : shader.instrs) {
    if (in.opcode == D3DSIO_DEF && in.dst.index < 256)
      names.defs[in.dst.index] = &in;
    if (in.opcode == D3DSIO_DCL) {
      static const char *const TEX[] = {"a_tex0", "a_tex1", "a_tex2", "a_tex3",
                                        "a_tex4", "a_tex5", "a_tex6", "a_tex7"};
      const char *a = nullptr;
      // Ties a declared usage to the attribute name that the source declares below: texture
      // coordinate 3 reads a_tex3, colour 1 reads a_specular. A usage or index without an
      // attribute leaves null, and Register then supplies the default value.
      switch (in.dclUsage) {
      case D3DDECLUSAGE_POSITION: a = in.dclUsageIndex ? nullptr : "a_pos"; break;
      case D3DDECLUSAGE_NORMAL: a = in.dclUsageIndex ? nullptr : "a_normal"; break;
      case D3DDECLUSAGE_COLOR:
        a = in.dclUsageIndex == 0 ? "a_diffuse" : in.dclUsageIndex == 1 ? "a_specular" : nullptr;
        break;
      case D3DDECLUSAGE_TEXCOORD: a = in.dclUsageIndex < 8 ? TEX[in.dclUsageIndex] : nullptr; break;
      case D3DDECLUSAGE_BLENDWEIGHT: a = in.dclUsageIndex ? nullptr : "a_blendweight"; break;
      case D3DDECLUSAGE_BLENDINDICES: a = in.dclUsageIndex ? nullptr : "a_blendindices"; break;
      case D3DDECLUSAGE_TANGENT: a = in.dclUsageIndex ? nullptr : "a_tangent"; break;
      case D3DDECLUSAGE_BINORMAL: a = in.dclUsageIndex ? nullptr : "a_binormal"; break;
      default: break;
      }
      names.inputs[in.dst.index] = a;
    }
    // Keeps the highest temporary index plus one, over sources and destinations. A shader that
    // uses only r0 and r5 gets r0 to r5 declared, since each name in the body must exist.
    for (int i = 0; i < in.srcCount; i++)
      if (in.src[i].type == D3DSPR_TEMP && in.src[i].index + 1u > temps)
        temps = in.src[i].index + 1u;
    if (in.hasDst && in.dst.type == D3DSPR_TEMP && in.dst.index + 1u > temps)
      temps = in.dst.index + 1u;
  }
  *vs = "#version 330 core\n"
        "in vec4 a_pos;\nin vec4 a_normal;\nin vec4 a_diffuse;\nin vec4 a_specular;\n"
        "in vec4 a_blendweight;\nin vec4 a_blendindices;\nin vec4 a_tangent;\nin vec4 a_binormal;\n";
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(vs, "in vec4 a_tex%u;\nout vec4 v_tex%u;\n", i, i);
  *vs += "uniform vec4 u_viewport;\nuniform vec4 u_vc[256];\nuniform vec4 u_clip[6];\n"
         "out vec4 v_diffuse;\nout vec4 v_specular;\nout float v_fog;\n"
         // Relative reads outside the constants give zero, not another register.
         "vec4 cr(int i) { return i >= 0 && i < 256 ? u_vc[i] : vec4(0.0); }\n"
         "float rcp1(float x) { return x == 1.0 ? 1.0 : 1.0 / x; }\n"
         "float rsq1(float x) { x = abs(x); return x == 1.0 ? 1.0 : inversesqrt(x); }\n"
         "float log1(float x) { return log2(abs(x)); }\n"
         "vec4 expp1(float x) { return vec4(exp2(floor(x)), x - floor(x), exp2(x), 1.0); }\n"
         "vec4 lit4(vec4 s) {\n"
         "  float p = clamp(s.w, -128.0, 128.0);\n"
         "  float spec = s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0;\n"
         "  return vec4(1.0, max(s.x, 0.0), spec, 1.0);\n}\n"
         "float dot4(vec4 a, vec4 b) { return dot(a, b); }\n"
         "float dot3(vec3 a, vec3 b) { return dot(a, b); }\n"
         "void main() {\n"
         "  ivec4 a0 = ivec4(0);\n"
         "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oFog = vec4(1.0), oPts = vec4(0.0);\n"
         "  vec4 oD0 = vec4(1.0), oD1 = vec4(0.0), unused = vec4(0.0);\n";
  // Outputs start with defaults, so a coordinate the shader never writes still reaches the pixel
  // side with a defined value.
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(vs, "  vec4 oT%u = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
  for (uint32_t i = 0; i < temps; i++)
    GlAppend(vs, "  vec4 r%u = vec4(0.0);\n", i);
  for (const D3dTokInstr &in : shader.instrs) {
    std::string v = Value(names, in);
    // Instructions without a value are left out of the source, and this includes opcodes that
    // Value does not handle; the function still returns true. The pixel side refuses such a shader
    // instead.
    if (v.empty() || !in.hasDst)
      continue;
    // The mask goes on both sides so that components keep their places: mov r0.xz, c4 becomes
    // r0.xz = (u_vc[4]).xz. GLSL evaluates the right side first, so a register may be both source
    // and destination.
    std::string m = Mask(in.dst.mask);
    if (in.dst.type == D3DSPR_ADDR) {
      // vs_1_1 loads the address register rounding down, not to nearest.
      GlAppend(vs, "  a0%s = ivec4(floor(%s))%s;\n", m.c_str(), v.c_str(), m.c_str());
      continue;
    }
    GlAppend(vs, "  %s%s = (%s)%s;\n", Dest(in.dst).c_str(), m.c_str(), v.c_str(), m.c_str());
  }
  // User clip planes are in the shader's clip space; planes not enabled
  // are ignored by OpenGL.
  for (uint32_t i = 0; i < GL_CLIP_PLANES; i++)
    GlAppend(vs, "  gl_ClipDistance[%u] = dot(u_clip[%u], oPos);\n", i, i);
  // Direct3D's clip space to ours: half-pixel centres, rows from the top.
  *vs += "  gl_Position = vec4(oPos.x + oPos.w / u_viewport.z, -oPos.y + oPos.w / u_viewport.w,"
         " oPos.z, oPos.w);\n"
         "  v_diffuse = clamp(oD0, 0.0, 1.0);\n  v_specular = clamp(oD1, 0.0, 1.0);\n"
         "  v_fog = oFog.x;\n";
  // The fixed-function varyings are written from the oT registers here, after the body, so the
  // last value each register received is the one passed on.
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(vs, "  v_tex%u = oT%u;\n", i, i);
  *vs += "}\n";
  return true;
}

// ---------------------------------------------------------------------------
// Pixel shaders: ps_1_1 to ps_1_4 and ps_2_0 over the varyings of the
// fixed-function vertex side (or of a token vertex shader).

namespace {

// The model flags steer register names, ranges and texture reads. As in VsNames, defs points into
// the shader's instructions and does not own them.
struct PsNames {
  uint32_t version = 0;
  bool ps1x = false, ps14 = false;
  const D3dTokInstr *defs[32] = {};
};

// True for ps_1_1 to ps_1_3, whose texture registers are variables that can be written; ps_1_4 and
// ps_2_0 read the varyings directly.
bool Ps13(const PsNames &n) { return n.ps1x && !n.ps14; }

std::string Literal(const float *f) {
  char text[128];
  snprintf(text, sizeof text, "vec4(%.9g, %.9g, %.9g, %.9g)", double(f[0]), double(f[1]),
           double(f[2]), double(f[3]));
  return text;
}

// The register as a GLSL expression, before swizzle and modifier. Texture and constant indices
// wrap, so the text cannot name an undeclared coordinate or read past the end of u_pc.
std::string PsRegister(const PsNames &n, const D3dTokParam &p, uint32_t offset) {
  uint32_t index = p.index + offset;
  switch (p.type) {
  case D3DSPR_TEMP: return "r" + std::to_string(index);
  case D3DSPR_INPUT: return index == 0 ? "v_diffuse" : "v_specular";
  case D3DSPR_TEXTURE:
    // ps_1_1 to 1_3 write their texture registers; later models read the
    // interpolated coordinates through them.
    return (Ps13(n) ? "t" : "v_tex") + std::to_string(index % GL_TEXCOORDS);
  case D3DSPR_CONST: {
    // A constant defined in the shader wins over the uniform. Under ps_1_x the clamp applies to
    // both, so a defined 2.0 is read as 1.0.
    std::string c = index < 32 && n.defs[index] ? Literal(n.defs[index]->def)
                                                : "u_pc[" + std::to_string(index % 32) + "]";
    // ps_1_x reads its constants in the range its registers hold.
    return n.ps1x ? "clamp(" + c + ", -1.0, 1.0)" : c;
  }
  default: return "vec4(0.0)";
  }
}

// As Source for vertex shaders, with the wider set of pixel modifiers. They act after the swizzle.
std::string PsSource(const PsNames &n, const D3dTokParam &p, uint32_t offset = 0) {
  std::string s = PsRegister(n, p, offset);
  if (p.swizzle != D3DTOK_NOSWIZZLE) {
    s = "(" + s + ").";
    for (int i = 0; i < 4; i++)
      s += COMPONENTS[p.swizzle >> (2 * i) & 3];
  }
  // For an input of 0.75, bias gives 0.25, sign gives 0.5, complement gives 0.25 and x2 gives 1.5.
  // Each result is enclosed so that it can stand inside a product.
  switch (p.srcMod) {
  case D3DSPSM_NEG: return "(-" + s + ")";
  case D3DSPSM_BIAS: return "(" + s + " - 0.5)";
  case D3DSPSM_BIASNEG: return "(0.5 - " + s + ")";
  case D3DSPSM_SIGN: return "(2.0 * " + s + " - 1.0)";
  case D3DSPSM_SIGNNEG: return "(1.0 - 2.0 * " + s + ")";
  case D3DSPSM_COMP: return "(1.0 - " + s + ")";
  case D3DSPSM_X2: return "(2.0 * " + s + ")";
  case D3DSPSM_X2NEG: return "(-2.0 * " + s + ")";
  case D3DSPSM_ABS: return "abs(" + s + ")";
  case D3DSPSM_ABSNEG: return "(-abs(" + s + "))";
  default: return s;  // _dz and _dw belong to the texture instructions
  }
}

// A texture coordinate operand of ps_1_4 (texld, texcrd) with its divide.
std::string Coord14(const PsNames &n, const D3dTokParam &p) {
  // The modifier is taken off the copy because the divide is written out below. With _dz, the
  // coordinates (2, 4, 2) become (1, 2, 1, 1); the z and w that follow a divide are fixed at 1.
  D3dTokParam plain = p;
  plain.srcMod = D3DSPSM_NONE;
  std::string c = PsSource(n, plain);
  if (p.srcMod == D3DSPSM_DZ)
    return "vec4((" + c + ").xy / (" + c + ").z, 1.0, 1.0)";
  if (p.srcMod == D3DSPSM_DW)
    return "vec4((" + c + ").xy / (" + c + ").w, 1.0, 1.0)";
  return c;
}

// A texture read of sampler `sampler` as its bound texture takes it; an
// empty sampler reads opaque black.
std::string Sample(const GlFfKey &key, uint32_t sampler, const std::string &coord,
                   const char *bias = nullptr) {
  // The texture kind comes from the key, so the same token shader gives different source for
  // different bound textures, and a program fits only the key it was built with. Kind 2 reads
  // three coordinates, other kinds two.
  uint8_t kind = sampler < GL_STAGES ? key.stages[sampler].texKind : 0;
  if (!kind)
    return "vec4(0.0, 0.0, 0.0, 1.0)";
  std::string c = "(" + coord + (kind == 2 ? ").xyz" : ").xy");
  std::string s = "texture(s" + std::to_string(sampler) + ", " + c;
  if (bias)
    s += std::string(", ") + bias;
  return s + ")";
}

// The value of an arithmetic instruction as a vec4; empty when the model's
// instruction is not one this device runs.
std::string PsValue(const PsNames &n, const GlFfKey &key, const D3dTokInstr &in) {
  auto s = [&](int i, uint32_t offset = 0) { return PsSource(n, in.src[i], offset); };
  auto w = [&](int i) { return "(" + s(i) + ").w"; };
  // The pixel form of the matrix macros: three selects dot products over xyz, count is the number
  // of rows, and components past it are 0.0.
  auto rows = [&](bool three, int count) {
    std::string v = "vec4(";
    for (int i = 0; i < 4; i++) {
      if (i)
        v += ", ";
      v += i >= count ? "0.0"
           : three    ? "dot((" + s(0) + ").xyz, (" + s(1, uint32_t(i)) + ").xyz)"
                      : "dot(" + s(0) + ", " + s(1, uint32_t(i)) + ")";
    }
    return v + ")";
  };
  switch (in.opcode) {
  case D3DSIO_MOV: return s(0);
  case D3DSIO_ADD: return s(0) + " + " + s(1);
  case D3DSIO_SUB: return s(0) + " - " + s(1);
  case D3DSIO_MAD: return s(0) + " * " + s(1) + " + " + s(2);
  case D3DSIO_MUL: return s(0) + " * " + s(1);
  case D3DSIO_DP3: return "vec4(dot((" + s(0) + ").xyz, (" + s(1) + ").xyz))";
  case D3DSIO_DP4: return "vec4(dot(" + s(0) + ", " + s(1) + "))";
  // The first source is the weight of the second, and GLSL's mix takes the weight last, hence the
  // reversed order. A weight of 0.25 gives a quarter of source 1 and three quarters of source 2.
  case D3DSIO_LRP: return "mix(" + s(2) + ", " + s(1) + ", " + s(0) + ")";
  case D3DSIO_CND:
    // Chosen per component by a strict test: a value of exactly 0.5 takes source 2.
    return "mix(" + s(2) + ", " + s(1) + ", vec4(greaterThan(" + s(0) + ", vec4(0.5))))";
  case D3DSIO_CMP:
    // Here the boundary belongs to the other side: exactly 0.0 takes source 1.
    return "mix(" + s(2) + ", " + s(1) + ", vec4(greaterThanEqual(" + s(0) + ", vec4(0.0))))";
  case D3DSIO_RCP: return "vec4(rcp1(" + w(0) + "))";
  case D3DSIO_RSQ: return "vec4(rsq1(" + w(0) + "))";
  case D3DSIO_MIN: return "min(" + s(0) + ", " + s(1) + ")";
  case D3DSIO_MAX: return "max(" + s(0) + ", " + s(1) + ")";
  case D3DSIO_EXP: return "vec4(exp2(" + w(0) + "))";
  case D3DSIO_LOG: return "vec4(log2(abs(" + w(0) + ")))";
  case D3DSIO_FRC: return "fract(" + s(0) + ")";
  case D3DSIO_ABS: return "abs(" + s(0) + ")";
  // GLSL leaves pow undefined for a negative base, so the absolute value is taken.
  case D3DSIO_POW: return "vec4(pow(abs(" + w(0) + "), " + w(1) + "))";
  case D3DSIO_CRS: return "vec4(cross((" + s(0) + ").xyz, (" + s(1) + ").xyz), 0.0)";
  // Only xyz make up the length, but the scale is applied to all four components.
  case D3DSIO_NRM: return "(" + s(0) + ") * rsq1(dot((" + s(0) + ").xyz, (" + s(0) + ").xyz))";
  // Only the first source is read; cosine goes to x and sine to y.
  case D3DSIO_SINCOS: return "vec4(cos(" + w(0) + "), sin(" + w(0) + "), 0.0, 0.0)";
  case D3DSIO_DP2ADD:
    return "vec4(dot((" + s(0) + ").xy, (" + s(1) + ").xy) + (" + s(2) + ").w)";
  case D3DSIO_M4x4: return rows(false, 4);
  case D3DSIO_M4x3: return rows(false, 3);
  case D3DSIO_M3x4: return rows(true, 4);
  case D3DSIO_M3x3: return rows(true, 3);
  case D3DSIO_M3x2: return rows(true, 2);
  // The models name their sampler differently: ps_1_1 to ps_1_4 use the number of the destination
  // register, ps_2_0 its second source.
  case D3DSIO_TEX: {
    if (Ps13(n)) {
      // tex tN: sampler N at coordinates N, divided by their last
      // component when the stage's transform flags ask for it.
      uint32_t i = in.dst.index % GL_TEXCOORDS;
      std::string c = "v_tex" + std::to_string(i);
      uint32_t flags = key.stages[i].transformFlags, count = flags & ~GL_FF_PROJECTED;
      // The count gives the divisor's place: a projected count of 3 divides by z, 4 by w. Outside
      // 2 to 4 the coordinates are used as they are, which also keeps the lookup inside the four
      // letters.
      if ((flags & GL_FF_PROJECTED) && count >= 2 && count <= 4)
        c = "(" + c + " / " + c + "." + COMPONENTS[count - 1] + ")";
      return Sample(key, i, c);
    }
    if (n.ps14)
      return Sample(key, in.dst.index, Coord14(n, in.src[0]));
    std::string c = s(0);
    if (in.control == 1)  // texldp
      return Sample(key, in.src[1].index, "(" + c + ") / (" + c + ").w");
    // A control of 2 passes the coordinate's w as a level bias. The bias text is a temporary that
    // lives only to the end of this statement, so keep it inside the call.
    return Sample(key, in.src[1].index, c, in.control == 2 ? ("(" + c + ").w").c_str() : nullptr);
  }
  case D3DSIO_TEXCOORD:
    if (n.ps14)
      return Coord14(n, in.src[0]);
    // The older models read their coordinates as a colour: held between 0 and 1, with alpha 1.
    return "vec4(clamp(v_tex" + std::to_string(in.dst.index % GL_TEXCOORDS) +
           ".xyz, 0.0, 1.0), 1.0)";
  case D3DSIO_TEXBEM:
  case D3DSIO_TEXBEML: {
    // The source's red and green move this stage's coordinates through its
    // bump matrix; texbeml then scales by the source's blue.
    uint32_t d = in.dst.index % GL_STAGES;
    // Red and green pass through the matrix as u += m.x * r + m.z * g and v += m.y * r + m.w * g.
    // With the matrix (0.1, 0, 0, 0.1) and red 0.5, green -0.5, the coordinates move by 0.05 and
    // -0.05.
    std::string t = PsRegister(n, in.src[0], 0), m = "u_bump[" + std::to_string(d) + "]";
    std::string tc = "v_tex" + std::to_string(d);
    std::string c = "vec4(" + tc + ".xy + vec2(dot(" + m + ".xz, " + t + ".rg), dot(" + m +
                    ".yw, " + t + ".rg)), " + tc + ".zw)";
    std::string v = Sample(key, d, c);
    if (in.opcode == D3DSIO_TEXBEML)
      v = "(" + v + ") * vec4(vec3(clamp(" + t + ".b * u_bumpl[" + std::to_string(d) +
          "].x + u_bumpl[" + std::to_string(d) + "].y, 0.0, 1.0)), 1.0)";
    return v;
  }
  default: return "";
  }
}

// Must match the declarations that GlShPixelSource writes; register types not handled go to the
// variable unused.
std::string PsDest(const D3dTokParam &p) {
  switch (p.type) {
  case D3DSPR_TEMP: return "r" + std::to_string(p.index);
  case D3DSPR_TEXTURE: return "t" + std::to_string(p.index % GL_TEXCOORDS);
  case D3DSPR_COLOROUT: return "oC0";
  case D3DSPR_DEPTHOUT: return "oDepth";
  default: return "unused";
  }
}

// The write of an instruction's value: result shift, then saturation or
// the range of ps_1_x registers, through the write mask.
std::string PsWrite(const PsNames &n, const D3dTokInstr &in, std::string value) {
  // The shift is a power of two: 1 multiplies by 2, -1 divides by 2. It comes before the clamp, so
  // 0.7 doubled with saturation ends at 1.0 and not at 1.4.
  int shift = in.dst.shift;
  if (shift)
    value = "(" + value + (shift > 0 ? " * " : " / ") +
            std::to_string(1 << (shift > 0 ? shift : -shift)) + ".0)";
  // Without saturation, ps_1_x results are held to -1 to 1, while ps_2_0 results pass unclamped.
  if (in.dst.dstMod & D3DSPDM_SATURATE)
    value = "clamp(" + value + ", 0.0, 1.0)";
  else if (n.ps1x)
    value = "clamp(" + value + ", -1.0, 1.0)";
  std::string m = Mask(in.dst.mask);
  return "  " + PsDest(in.dst) + m + " = (" + value + ")" + m + ";\n";
}

}  // namespace

// Checks the shader and collects its registers, then builds the body separately, and only then
// writes to fs. Each refusal happens before that point, so a false result leaves fs as it was.
bool GlShPixelSource(const D3dTokShader &shader, const GlFfKey &key, std::string *fs) {
  PsNames n;
  n.version = shader.version;
  n.ps1x = shader.version >= D3DPS_VERSION(1, 1) && shader.version <= D3DPS_VERSION(1, 4);
  n.ps14 = shader.version == D3DPS_VERSION(1, 4);
  if (!n.ps1x && shader.version != D3DPS_VERSION(2, 0))
    return false;
  // Starts at two so that r0 is declared even if no instruction names it, because the ps_1_x
  // ending always reads r0.
  uint32_t temps = 2;
  std::string body;
  bool depth = false;
  for (size_t i = 0; i < shader.instrs.size(); i++) {
    const D3dTokInstr &in = shader.instrs[i];
    if (in.opcode == D3DSIO_DEF && in.dst.index < 32)
      n.defs[in.dst.index] = &in;
    for (int k = 0; k < in.srcCount; k++)
      if (in.src[k].type == D3DSPR_TEMP && in.src[k].index + 1u > temps)
        temps = in.src[k].index + 1u;
    if (in.hasDst && in.dst.type == D3DSPR_TEMP && in.dst.index + 1u > temps)
      temps = in.dst.index + 1u;
    // Remembered so that gl_FragDepth is assigned only by shaders that write depth; an assignment
    // in every program would cost the card its early depth test.
    if (in.hasDst && in.dst.type == D3DSPR_DEPTHOUT)
      depth = true;
    // One colour output: more targets at once are not offered.
    if (in.hasDst && in.dst.type == D3DSPR_COLOROUT && in.dst.index)
      return false;
    // A ps_2_0 sampler beyond the device's stages refuses the shader here, where Sample would give
    // black.
    if (in.opcode == D3DSIO_TEX && !n.ps1x && in.src[1].index >= GL_STAGES)
      return false;
  }
  for (size_t i = 0; i < shader.instrs.size(); i++) {
    const D3dTokInstr &in = shader.instrs[i];
    switch (in.opcode) {
    case D3DSIO_NOP:
    case D3DSIO_DCL:
    case D3DSIO_DEF:
    case D3DSIO_PHASE:
      continue;
    case D3DSIO_TEXKILL: {
      // ps_1_1 to 1_3 test the stage's coordinates, later models a
      // register; 1_x looks at x, y and z only.
      std::string r = Ps13(n) ? "v_tex" + std::to_string(in.dst.index % GL_TEXCOORDS)
                              : PsRegister(n, in.dst, 0);
      GlAppend(&body, "  if (any(lessThan(%s%s, %s))) discard;\n", r.c_str(),
               n.ps1x ? ".xyz" : "", n.ps1x ? "vec3(0.0)" : "vec4(0.0)");
      continue;
    }
    default: break;
    }
    // A co-issued pair reads its sources before either half writes.
    size_t last = i + 1 < shader.instrs.size() && shader.instrs[i + 1].coissue ? i + 1 : i;
    // Values go into fresh variables numbered by instruction. If instructions 4 and 5 are a pair,
    // x4 and x5 are both computed first; otherwise a colour half that writes r0 would change what
    // the alpha half reads from it.
    for (size_t k = i; k <= last; k++) {
      std::string v = PsValue(n, key, shader.instrs[k]);
      // An opcode without a translation refuses the whole shader, so that no program with a
      // missing step is produced.
      if (v.empty())
        return false;
      GlAppend(&body, "  vec4 x%zu = %s;\n", k, v.c_str());
    }
    for (size_t k = i; k <= last; k++)
      body += PsWrite(n, shader.instrs[k], "x" + std::to_string(k));
    // Steps over the second half of a pair, which has been written already.
    i = last;
  }

  GlFragmentPrologue(key, fs);
  *fs += "uniform vec4 u_pc[32];\n";
  *fs += "float rcp1(float x) { return x == 1.0 ? 1.0 : 1.0 / x; }\n"
         "float rsq1(float x) { x = abs(x); return x == 1.0 ? 1.0 : inversesqrt(x); }\n"
         "void main() {\n"
         "  vec4 oC0 = vec4(0.0), oDepth = vec4(gl_FragCoord.z), unused = vec4(0.0);\n";
  for (uint32_t i = 0; i < temps; i++)
    GlAppend(fs, "  vec4 r%u = vec4(0.0);\n", i);
  // Only these models write texture registers, so only they need the t variables; they start at
  // zero until a texture instruction fills them.
  if (Ps13(n))
    for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
      GlAppend(fs, "  vec4 t%u = vec4(0.0);\n", i);
  *fs += body;
  // ps_1_x leaves its colour in r0.
  *fs += n.ps1x ? "  vec4 cur = r0;\n" : "  vec4 cur = oC0;\n";
  if (depth)
    *fs += "  gl_FragDepth = clamp(oDepth.x, 0.0, 1.0);\n";
  // Comes last because it follows on from cur, the shader's colour. The body of main is still open
  // here and its closing brace is not added in this function, so nothing may be appended after
  // this call.
  GlFfPixelTail(key, fs);
  return true;
}
