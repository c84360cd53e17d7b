// Generated GLSL for the fixed-function pipeline: the vertex side (window
// mapping, lit colour, fog factor) and the texture stages, specular, fog and
// alpha test of the pixel side. Stage results saturate as the fixed
// pipeline's do.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d9/d3d9gl_internal.h"

namespace {

// Builds GLSL text from a GlFfKey. GlFfSource writes the whole vertex shader, then a fragment
// shader in three parts: GlFragmentPrologue for the declarations, one block per texture stage, and
// GlFfPixelTail for fog, alpha test and the closing brace. The stage blocks get their right-hand
// sides from Op, which combines expressions made by Arg. The generated code carries its state from
// stage to stage in the GLSL variables cur, tmp, bump and bumpl. The prologue must come first,
// because it assigns the string where the other parts append to it.
const char *CmpOp(uint32_t func) {
  switch (func) {
  case D3DCMP_LESS: return "<";
  case D3DCMP_EQUAL: return "==";
  case D3DCMP_LESSEQUAL: return "<=";
  case D3DCMP_GREATER: return ">";
  case D3DCMP_NOTEQUAL: return "!=";
  case D3DCMP_GREATEREQUAL: return ">=";
  default: return nullptr;
  }
}

// The value of a stage argument as a vec4 expression.
std::string Arg(uint32_t arg, uint32_t stage) {
  std::string v;
  switch (arg & D3DTA_SELECTMASK) {
  case D3DTA_DIFFUSE: v = "v_diffuse"; break;
  case D3DTA_CURRENT: v = "cur"; break;
  // A stage reads its own texel: t<stage> is declared at the top of that stage's block, before the
  // operation that uses it.
  case D3DTA_TEXTURE: v = "t" + std::to_string(stage); break;
  case D3DTA_TFACTOR: v = "u_tfactor"; break;
  case D3DTA_SPECULAR: v = "v_specular"; break;
  case D3DTA_TEMP: v = "tmp"; break;
  case D3DTA_CONSTANT: v = "u_const[" + std::to_string(stage) + "]"; break;
  default: v = "vec4(0.0)"; break;
  }
  // Replication comes before the complement, so both flags on diffuse give (vec4(1.0) -
  // v_diffuse.aaaa). The parentheses let Op append .a or .rgb to the whole argument.
  if (arg & D3DTA_ALPHAREPLICATE)
    v = v + ".aaaa";
  if (arg & D3DTA_COMPLEMENT)
    v = "(vec4(1.0) - " + v + ")";
  return v;
}

// One stage operation on arguments a0, a1, a2 (vec4 expressions).
std::string Op(uint32_t op, const std::string &a0, const std::string &a1, const std::string &a2,
               uint32_t stage) {
  std::string t = "t" + std::to_string(stage);
  // The returned text may be an unbracketed sum or product, so the caller must bracket it before
  // taking components. The mix forms put a2 first: a blend alpha of 1 gives a1, and 0 gives a2. An
  // operation without a case leaves the current colour.
  switch (op) {
  case D3DTOP_SELECTARG1: return a1;
  case D3DTOP_SELECTARG2: return a2;
  case D3DTOP_MODULATE: return a1 + " * " + a2;
  case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
  case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
  case D3DTOP_ADD: return a1 + " + " + a2;
  case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
  case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
  case D3DTOP_SUBTRACT: return a1 + " - " + a2;
  case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
  case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
  case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
  case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
  case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
  case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
  case D3DTOP_PREMODULATE: return a1;
  case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1 + ".a * " + a2;
  case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1 + ".aaaa";
  case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
  case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
    return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".aaaa";
  // Arguments are moved from 0..1 to be signed about 0.5, and the 4 makes up for the halved range:
  // two colours of (1, 0.5, 0.5) give 4 * 0.25 = 1 in all four channels.
  case D3DTOP_DOTPRODUCT3:
    return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
  case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
  case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
  default: return "cur";
  }
}

bool IsBump(uint32_t op) { return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE; }

}  // namespace

void GlAppend(std::string *s, const char *fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  if (n < 0)
    return;
  // vsnprintf returns the full length without the terminator, so 511 characters still fit and 512
  // take the second path.
  if (size_t(n) < sizeof line) {
    *s += line;
    return;
  }
  // Longer than a line: format again into the string itself.
  size_t at = s->size();
  // The extra byte holds the terminator vsnprintf writes and is trimmed afterwards. Growing may
  // move the string's storage, so no argument may point into *s. The argument list is started anew
  // because the first pass used it up.
  s->resize(at + size_t(n) + 1);
  va_start(args, fmt);
  vsnprintf(&(*s)[at], size_t(n) + 1, fmt, args);
  va_end(args);
  s->resize(at + size_t(n));
}

void GlFragmentPrologue(const GlFfKey &key, std::string *fs) {
  // The vertex side puts the same qualifier on its two colour outputs; the two must agree for the
  // stages to link.
  const char *interp = key.flat ? "flat " : "";
  *fs = "#version 330 core\n";
  GlAppend(fs,
           "%sin vec4 v_diffuse;\n%sin vec4 v_specular;\nin float v_fog;\n"
           "uniform vec4 u_fog;\nuniform vec4 u_fogcolor;\nuniform float u_alpharef;\n"
           "uniform vec4 u_bump[8];\nuniform vec4 u_bumpl[8];\nout vec4 o_color;\n",
           interp, interp);
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(fs, "in vec4 v_tex%u;\n", i);
  for (uint32_t i = 0; i < GL_STAGES; i++)
    if (key.stages[i].texKind)
      GlAppend(fs, "uniform %s s%u;\n", key.stages[i].texKind == 2 ? "samplerCube" : "sampler2D",
               i);
}

void GlFfSource(const GlFfKey &key, std::string *vs, std::string *fs) {
  const char *interp = key.flat ? "flat " : "";
  *vs = "#version 330 core\n";
  GlAppend(vs,
           "in vec4 a_pos;\nin vec3 a_normal;\nin vec4 a_diffuse;\nin vec4 a_specular;\n"
           "uniform vec4 u_viewport;\nuniform vec4 u_fog;\nuniform vec4 u_lit;\nuniform vec4 u_clip[6];\n"
           "%sout vec4 v_diffuse;\n%sout vec4 v_specular;\nout float v_fog;\n",
           interp, interp);
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(vs, "in vec4 a_tex%u;\nout vec4 v_tex%u;\n", i, i);
  *vs += "void main() {\n";
  // The third coordinate of the position picks the path: here a_pos.w is the reciprocal of w.
  // Multiplying by w undoes the later perspective division while keeping interpolation
  // perspective-correct. With a viewport at 0 and 16 wide, x = -0.5 maps to -1 and x = 15.5 to 1.
  if (key.rhw) {
    // Window pixels with Direct3D's centres on whole numbers; rows stay top
    // first, so y only needs the same half-pixel move.
    *vs +=
        "  float w = a_pos.w == 0.0 ? 1.0 : 1.0 / a_pos.w;\n"
        "  vec2 ndc = (a_pos.xy + 0.5 - u_viewport.xy) * 2.0 / u_viewport.zw - 1.0;\n"
        "  gl_Position = vec4(ndc * w, a_pos.z * w, w);\n";
  } else {
    *vs +=
        "  vec4 p = vec4(a_pos.xyz, 1.0);\n"
        "  gl_Position = vec4(p.x + p.w / u_viewport.z, -p.y + p.w / u_viewport.w, p.z, p.w);\n";
  }
  // Lighting gives one colour, u_lit, for all vertices; the vertex can still supply the alpha.
  if (key.lighting && !key.rhw)
    GlAppend(vs, "  v_diffuse = vec4(clamp(u_lit.rgb, 0.0, 1.0), %s);\n  v_specular = vec4(0.0);\n",
             key.diffuseFromVertex ? "a_diffuse.a" : "u_lit.a");
  else
    *vs += "  v_diffuse = a_diffuse;\n  v_specular = a_specular;\n";
  // p exists only in the untransformed path, hence the rhw test here and for the clip planes.
  // Otherwise the factor comes from the specular alpha.
  if (key.fogMode == 1 && key.fogFunc && !key.rhw) {
    *vs += "  float d = abs(p.z);\n";
    // Linear fog from 10 to 20 at distance 12 gives (20 - 12) / 10 = 0.8, where 1 means no fog.
    // The value may leave 0..1 here; the pixel tail clamps it.
    if (key.fogFunc == 3)
      *vs += "  v_fog = (u_fog.y - d) / (u_fog.y - u_fog.x);\n";
    else if (key.fogFunc == 1)
      *vs += "  v_fog = exp(-u_fog.z * d);\n";
    else
      *vs += "  v_fog = exp(-(u_fog.z * d) * (u_fog.z * d));\n";
  } else {
    *vs += "  v_fog = a_specular.a;\n";
  }
  for (uint32_t i = 0; i < GL_TEXCOORDS; i++)
    GlAppend(vs, "  v_tex%u = a_tex%u;\n", i, i);
  // User clip planes are in world space here: positions are not transformed.
  if (key.clipPlanes && !key.rhw)
    for (uint32_t i = 0; i < GL_CLIP_PLANES; i++)
      GlAppend(vs, "  gl_ClipDistance[%u] = dot(u_clip[%u], p);\n", i, i);
  *vs += "}\n";

  GlFragmentPrologue(key, fs);
  *fs += "uniform vec4 u_tfactor;\nuniform vec4 u_const[8];\n";
  *fs += "void main() {\n  vec4 cur = v_diffuse;\n  vec4 tmp = vec4(0.0);\n"
         "  vec2 bump = vec2(0.0);\n  float bumpl = 1.0;\n";
  // The first disabled stage ends the chain, even if later ones are set, and cur keeps what the
  // stages before it left.
  for (uint32_t i = 0; i < GL_STAGES; i++) {
    const GlFfStage &s = key.stages[i];
    if (s.colorOp == D3DTOP_DISABLE || !s.colorOp)
      break;
    // The stage's texture coordinates, projected when asked, moved by the
    // bump map of the stage before.
    uint32_t count = s.transformFlags & ~GL_FF_PROJECTED;
    // The divisor is the last coordinate counted: a count of 3 divides by z, 4 by w. The range
    // check also keeps the index inside comps.
    bool projected = (s.transformFlags & GL_FF_PROJECTED) && count >= 2 && count <= 4;
    const char *comps = "xyzw";
    std::string tc = "v_tex" + std::to_string(s.coordIndex % GL_TEXCOORDS);
    if (s.texKind == 2) {
      std::string c = tc + ".xyz";
      if (projected)
        c = c + " / " + tc + "." + comps[count - 1];
      GlAppend(fs, "  vec4 t%u = texture(s%u, %s);\n", i, i, c.c_str());
    } else if (s.texKind == 1) {
      std::string c = tc + ".xy";
      if (projected)
        c = "(" + c + " / " + tc + "." + comps[count - 1] + ")";
      // The offset is added after the projection, so it is not divided. It is zero unless the
      // stage before was a bump stage.
      GlAppend(fs, "  vec4 t%u = texture(s%u, %s + bump);\n", i, i, c.c_str());
      if (i > 0 && key.stages[i - 1].colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
        GlAppend(fs, "  t%u.rgb *= bumpl;\n", i);
    } else {
      // Without a texture the stage still needs its t variable, since arguments may name it; it
      // reads opaque black.
      GlAppend(fs, "  vec4 t%u = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
    }
    *fs += "  bump = vec2(0.0);\n";
    // A bump stage writes neither cur nor tmp, and its alpha operation is skipped. With u_bump
    // (0.1, 0, 0, 0.1) and a texel of (0.5, -0.5), the next stage's lookup moves by (0.05, -0.05).
    if (IsBump(s.colorOp)) {
      // The stage's texture holds du, dv (and luminance); the colour passes.
      GlAppend(fs,
               "  bump = vec2(dot(u_bump[%u].xz, t%u.rg), dot(u_bump[%u].yw, t%u.rg));\n", i, i,
               i, i);
      if (s.colorOp == D3DTOP_BUMPENVMAPLUMINANCE)
        GlAppend(fs, "  bumpl = clamp(t%u.b * u_bumpl[%u].x + u_bumpl[%u].y, 0.0, 1.0);\n", i, i,
                 i);
      continue;
    }
    std::string c = Op(s.colorOp, Arg(s.colorArg[0], i), Arg(s.colorArg[1], i),
                       Arg(s.colorArg[2], i), i);
    std::string a;
    // A disabled alpha operation passes on the alpha of cur, even when the result goes to tmp.
    if (s.alphaOp == D3DTOP_DISABLE || !s.alphaOp)
      a = "cur";
    else
      a = Op(s.alphaOp, Arg(s.alphaArg[0], i), Arg(s.alphaArg[1], i), Arg(s.alphaArg[2], i), i);
    const char *dst = s.resultArg == D3DTA_TEMP ? "tmp" : "cur";
    // Colour and alpha are written in one assignment, so both operations read cur as it was before
    // the stage.
    GlAppend(fs, "  %s = clamp(vec4((%s).rgb, (%s).a), 0.0, 1.0);\n", dst, c.c_str(), a.c_str());
  }
  // The highlight is added before the tail, so fog covers it too; alpha is untouched.
  if (key.specular)
    *fs += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
  GlFfPixelTail(key, fs);
}

// Fog and alpha test after the pixel colour `cur`, for stages and pixel
// shaders alike, and the end of main.
void GlFfPixelTail(const GlFfKey &key, std::string *fs) {
  // Per-pixel fog uses the window depth as its distance. It declares d and f in main, so the code
  // before the tail must not use those names in the same scope.
  if (key.fogMode == 2) {
    *fs += "  float d = gl_FragCoord.z;\n  float f = ";
    if (key.fogFunc == 3)
      *fs += "(u_fog.y - d) / (u_fog.y - u_fog.x);\n";
    else if (key.fogFunc == 1)
      *fs += "exp(-u_fog.z * d);\n";
    else
      *fs += "exp(-(u_fog.z * d) * (u_fog.z * d));\n";
    *fs += "  cur.rgb = mix(u_fogcolor.rgb, cur.rgb, clamp(f, 0.0, 1.0));\n";
  } else if (key.fogMode == 1) {
    *fs += "  cur.rgb = mix(u_fogcolor.rgb, cur.rgb, clamp(v_fog, 0.0, 1.0));\n";
  }
  // CmpOp gives null for both "never" and "always"; the first discards every pixel below, the
  // second adds no test. An alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before the comparison,
  // so u_alpharef must be on the 0..255 scale.
  if (const char *op = CmpOp(key.alphaFunc)) {
    // The reference is a byte; compare the alpha as the byte it becomes.
    GlAppend(fs, "  if (!(floor(cur.a * 255.0 + 0.5) %s u_alpharef)) discard;\n", op);
  } else if (key.alphaFunc == D3DCMP_NEVER) {
    *fs += "  discard;\n";
  }
  *fs += "  o_color = cur;\n}\n";
}
