// GLSL for vs_1_1 token shaders. The outputs use the varyings of the
// fixed-function pixel side, so that one program pairs a token vertex shader
// with the generated texture stages.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d9/d3d9gl_internal.h"

namespace {

void Append(std::string *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string *s, const char *fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  *s += line;
}

const char *const COMPONENTS = "xyzw";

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
    return index < 16 && names.inputs[index] ? names.inputs[index] : "vec4(0.0, 0.0, 0.0, 1.0)";
  case D3DSPR_CONST:
    if (p.relative)
      return "cr(a0.x + " + std::to_string(index) + ")";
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

std::string Source(const VsNames &names, const D3dTokParam &p, uint32_t offset = 0) {
  std::string s = Register(names, p, offset);
  if (p.swizzle != D3DTOK_NOSWIZZLE) {
    s = "(" + s + ").";
    for (int i = 0; i < 4; i++)
      s += COMPONENTS[p.swizzle >> (2 * i) & 3];
  }
  if (p.srcMod == D3DSPSM_NEG)
    s = "(-" + s + ")";
  return s;
}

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
  case D3DSIO_SLT: return "vec4(lessThan(" + s(0) + ", " + s(1) + "))";
  case D3DSIO_SGE: return "vec4(greaterThanEqual(" + s(0) + ", " + s(1) + "))";
  case D3DSIO_EXP: return "vec4(exp2(" + w(0) + "))";
  case D3DSIO_LOG:
  case D3DSIO_LOGP: return "vec4(log1(" + w(0) + "))";
  case D3DSIO_EXPP: return "expp1(" + w(0) + ")";
  case D3DSIO_LIT: return "lit4(" + s(0) + ")";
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

bool GlShVertexSource(const D3dTokShader &shader, std::string *vs) {
  if (shader.version != 0xFFFE0101)
    return false;
  VsNames names;
  uint32_t temps = 0;
  for (const D3dTokInstr &in : shader.instrs) {
    if (in.opcode == D3DSIO_DEF && in.dst.index < 256)
      names.defs[in.dst.index] = &in;
    if (in.opcode == D3DSIO_DCL) {
      static const char *const TEX[] = {"a_tex0", "a_tex1", "a_tex2", "a_tex3",
                                        "a_tex4", "a_tex5", "a_tex6", "a_tex7"};
      const char *a = nullptr;
      switch (in.dclUsage) {
      case D3DDECLUSAGE_POSITION: a = in.dclUsageIndex ? nullptr : "a_pos"; break;
      case D3DDECLUSAGE_NORMAL: a = in.dclUsageIndex ? nullptr : "a_normal"; break;
      case D3DDECLUSAGE_COLOR:
        a = in.dclUsageIndex == 0 ? "a_diffuse" : in.dclUsageIndex == 1 ? "a_specular" : nullptr;
        break;
      case D3DDECLUSAGE_TEXCOORD: a = in.dclUsageIndex < 8 ? TEX[in.dclUsageIndex] : nullptr; break;
      default: break;
      }
      names.inputs[in.dst.index] = a;
    }
    for (int i = 0; i < in.srcCount; i++)
      if (in.src[i].type == D3DSPR_TEMP && in.src[i].index + 1u > temps)
        temps = in.src[i].index + 1u;
    if (in.hasDst && in.dst.type == D3DSPR_TEMP && in.dst.index + 1u > temps)
      temps = in.dst.index + 1u;
  }
  *vs = "#version 330 core\n"
        "in vec4 a_pos;\nin vec4 a_normal;\nin vec4 a_diffuse;\nin vec4 a_specular;\n";
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    Append(vs, "in vec4 a_tex%u;\nout vec4 v_tex%u;\n", i, i);
  *vs += "uniform vec4 u_viewport;\nuniform vec4 u_vc[256];\n"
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
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    Append(vs, "  vec4 oT%u = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
  for (uint32_t i = 0; i < temps; i++)
    Append(vs, "  vec4 r%u = vec4(0.0);\n", i);
  for (const D3dTokInstr &in : shader.instrs) {
    std::string v = Value(names, in);
    if (v.empty() || !in.hasDst)
      continue;
    std::string m = Mask(in.dst.mask);
    if (in.dst.type == D3DSPR_ADDR) {
      // vs_1_1 loads the address register rounding down, not to nearest.
      Append(vs, "  a0%s = ivec4(floor(%s))%s;\n", m.c_str(), v.c_str(), m.c_str());
      continue;
    }
    Append(vs, "  %s%s = (%s)%s;\n", Dest(in.dst).c_str(), m.c_str(), v.c_str(), m.c_str());
  }
  // Direct3D's clip space to ours: half-pixel centres, rows from the top.
  *vs += "  gl_Position = vec4(oPos.x + oPos.w / u_viewport.z, -oPos.y + oPos.w / u_viewport.w,"
         " oPos.z, oPos.w);\n"
         "  v_diffuse = clamp(oD0, 0.0, 1.0);\n  v_specular = clamp(oD1, 0.0, 1.0);\n"
         "  v_fog = oFog.x;\n";
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    Append(vs, "  v_tex%u = oT%u;\n", i, i);
  *vs += "}\n";
  return true;
}
