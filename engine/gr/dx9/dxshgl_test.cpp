// Generated vertex shaders on the OpenGL device: every shader of the
// generator's sweep turns into GLSL the reference compiler accepts and the
// device creates, and the lit colours it draws match an independent
// computation of the lighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxshgen.h"
#include "engine/gr/dx9/dxshgen_sweep.h"
#include "platform/d3d9/d3d9gl.h"
#include "platform/d3d9/d3d9gl_test.h"
#include "platform/d3d9/d3d9tok.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

// Built-in constant ids the tests fill.
enum : uint32_t {
  C_VIEWPROJ = 2, C_WORLD = 3, C_WORLDVIEW = 4, C_WORLDVIEWPROJ = 5, C_AMBIENT = 6,
  C_DIR_DIFFUSE0 = 7, C_DIR_DIR0 = 15, C_PT_DIFFUSE0 = 23, C_PT_POS0 = 31, C_BONES = 53,
};

struct Shader {
  std::vector<uint32_t> tokens;
  std::vector<uint32_t> bindings;  // pairs {constant id, register word}
  uint32_t fvf = 0;
  std::string trace;
};

bool Generate(uint32_t key, uint32_t fvf, const std::vector<uint32_t> &words, uint32_t bones,
              Shader *out) {
  TArray<uint32_t> tokens, bindings;
  if (!IDxShaderGenerate(&tokens, &bindings, key, fvf, uint32_t(words.size()), words.data(),
                         bones))
    return false;
  out->tokens.assign(tokens.Ptr(), tokens.Ptr() + tokens.Count());
  out->bindings.assign(bindings.Ptr(), bindings.Ptr() + bindings.Count());
  out->fvf = fvf;
  out->trace = "key " + std::to_string(key) + " fvf " + std::to_string(fvf);
  return true;
}

// The distinct shaders of every step-th case of the sweep that a vs_1_1
// driver takes; many keys give the same tokens (vertex colours bypass the
// lights).
std::vector<Shader> SweepShaders(size_t step) {
  std::vector<Shader> out;
  std::set<std::vector<uint32_t>> seen;
  const std::vector<ShgenSweepCase> &cases = ShgenSweep();
  for (size_t i = 0; i < cases.size(); i += step) {
    const ShgenSweepCase &c = cases[i];
    Shader s;
    if (!Generate(c.key, c.fvf, *c.words, SHGEN_SWEEP_BONES, &s))
      continue;
    s.trace += " words " + std::to_string(c.wordList);
    D3dTokShader decoded;
    if (!D3dTokDecode(s.tokens.data(), s.tokens.size(), D3DVS_VERSION(1, 1),
                      D3DPS_VERSION(2, 0), &decoded) ||
        !D3dTokCheckVsLimits(decoded))
      continue;
    if (seen.insert(s.tokens).second)
      out.push_back(std::move(s));
  }
  return out;
}

// The vertex formats of the sweep, in its order.
std::vector<uint32_t> SweepFormats() {
  std::vector<uint32_t> fvfs;
  for (const ShgenSweepCase &c : ShgenSweep())
    if (std::find(fvfs.begin(), fvfs.end(), c.fvf) == fvfs.end())
      fvfs.push_back(c.fvf);
  return fvfs;
}

// The device makes GLSL exactly for the shaders the driver check takes, and
// the reference compiler accepts every one. One format of the sweep per
// case; files go to the compiler in batches, as many as a command line
// comfortably holds.
class GlShaderGenGlsl : public testing::TestWithParam<uint32_t> {};

TEST_P(GlShaderGenGlsl, SweepValidates) {
  const uint32_t fvf = GetParam();
  ScratchFolder folder;
  std::set<std::vector<uint32_t>> seen;
  uint32_t unique = 0, written = 0;
  std::string batch;
  uint32_t inBatch = 0;
  auto run = [&] {
    if (!inBatch)
      return;
    std::string command = "glslangValidator" + batch + " 2>&1";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << out.substr(0, 4000);
    batch.clear();
    inBatch = 0;
  };
  for (const ShgenSweepCase &c : ShgenSweep()) {
    Shader s;
    if (c.fvf != fvf || !Generate(c.key, c.fvf, *c.words, SHGEN_SWEEP_BONES, &s))
      continue;
    s.trace += " words " + std::to_string(c.wordList);
    D3dTokShader decoded;
    ASSERT_TRUE(D3dTokDecode(s.tokens.data(), s.tokens.size(), D3DVS_VERSION(1, 1),
                             D3DPS_VERSION(2, 0), &decoded));
    std::string glsl;
    bool accepted = D3dGlVertexShaderGlsl(s.tokens.data(), &glsl);
    ASSERT_EQ(accepted, D3dTokCheckVsLimits(decoded)) << s.trace;
    EXPECT_EQ(glsl.empty(), !accepted) << s.trace;
    if (!accepted || !seen.insert(s.tokens).second)
      continue;
    ++unique;
    // Formats share much of their GLSL; a text the compiler was given in an
    // earlier case of this run need not go again.
    static std::set<std::string> validated;
    if (!validated.insert(glsl).second)
      continue;
    // The file ends with the sweep case, so that a failure names it.
    std::string name = folder.Native() + "/s" + std::to_string(written++) + ".vert";
    FILE *f = fopen(name.c_str(), "w");
    ASSERT_TRUE(f);
    fprintf(f, "%s// %s\n", glsl.c_str(), s.trace.c_str());
    fclose(f);
    batch += " " + name;
    if (++inBatch == 500)
      run();
  }
  run();
  EXPECT_GT(unique, 20u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GlShaderGenGlsl, testing::ValuesIn(SweepFormats()));

// ---------------------------------------------------------------------------
// On the device

class GlShaderGenDevice : public D3dGlDeviceTest {
public:
  void SetUp() override {
    D3dGlDeviceTest::SetUp();
    if (!Ready())
      return;
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    // The fixed pixel stage passes the shader's colour through.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }
  void TearDown() override {
    for (auto &d : decls)
      d.second->Release();
    if (dev) {
      dev->SetVertexShader(nullptr);
      dev->SetVertexDeclaration(nullptr);
    }
    D3dGlDeviceTest::TearDown();
  }

  // The back end's declaration of a vertex format.
  IDirect3DVertexDeclaration9 *Declaration(uint32_t fvf) {
    auto it = decls.find(fvf);
    if (it != decls.end())
      return it->second;
    D3DVERTEXELEMENT9 elements[IDX_DECL_MAX_ELEMENTS];
    IDxBuildDeclaration(fvf, elements);
    IDirect3DVertexDeclaration9 *d = nullptr;
    EXPECT_EQ(dev->CreateVertexDeclaration(elements, &d), D3D_OK);
    decls[fvf] = d;
    return d;
  }

  IDirect3DVertexShader9 *Create(const Shader &s) {
    IDirect3DVertexShader9 *vs = nullptr;
    EXPECT_EQ(dev->CreateVertexShader(s.tokens.data(), &vs), D3D_OK) << s.trace;
    return vs;
  }

  // The first register bound to a constant, or -1.
int Bound(const Shader &s, uint32_t id) {
  for (size_t i = 0; i + 1 < s.bindings.size(); i += 2)
    if (s.bindings[i] == id)
      return int(IDxShaderRegFirst(s.bindings[i + 1]));
  return -1;
}

// Fills a bound constant: the matrix ids get the identity, others `value`.
  void SetBound(const Shader &s, uint32_t id, const float *value) {
    for (size_t i = 0; i + 1 < s.bindings.size(); i += 2) {
      if (s.bindings[i] != id)
        continue;
      uint32_t first = IDxShaderRegFirst(s.bindings[i + 1]);
      uint32_t count = IDxShaderRegCount(s.bindings[i + 1]);
      for (uint32_t r = 0; r < count; ++r) {
        float row[4] = {};
        if (value)
          memcpy(row, value + 4 * r, sizeof row);
        else
          row[r % 4] = 1.0f;
        ASSERT_EQ(dev->SetVertexShaderConstantF(first + r, row, 1), D3D_OK);
      }
    }
  }
  void SetIdentities(const Shader &s) {
    for (uint32_t id : {C_VIEWPROJ, C_WORLD, C_WORLDVIEW, C_WORLDVIEWPROJ})
      SetBound(s, id, nullptr);
  }

  std::map<uint32_t, IDirect3DVertexDeclaration9 *> decls;
};

// The device creates every shader of the sweep that keeps the vs_1_1 driver
// limits and refuses the others, so that the shader cache lowers their keys.
// (It compiles and links a program at the first draw, which the next test
// does for a sample.)
TEST_F(GlShaderGenDevice, SweepShadersAreCreatedOrRefused) {
  uint32_t created = 0, refused = 0;
  for (const ShgenSweepCase &c : ShgenSweep()) {
    Shader s;
    if (!Generate(c.key, c.fvf, *c.words, SHGEN_SWEEP_BONES, &s))
      continue;
    D3dTokShader decoded;
    ASSERT_TRUE(D3dTokDecode(s.tokens.data(), s.tokens.size(), D3DVS_VERSION(1, 1),
                             D3DPS_VERSION(2, 0), &decoded));
    bool fits = D3dTokCheckVsLimits(decoded);
    IDirect3DVertexShader9 *vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(s.tokens.data(), &vs),
              fits ? D3D_OK : D3DERR_INVALIDCALL)
        << s.trace << " words " << c.wordList;
    ASSERT_EQ(vs != nullptr, fits);
    if (vs)
      vs->Release();
    ++(fits ? created : refused);
  }
  EXPECT_GT(created, refused);
  EXPECT_GT(refused, 0u) << "the sweep no longer reaches the driver limits";
}

// A sample of the sweep's shaders runs on the device and in the Python
// evaluator of the tokens (written from the instruction rules, not from this
// device's GLSL). Each draws one triangle whose centroid is the centre of
// pixel (32, 32), so that pixel shows the mean of the three vertices' colour
// outputs, clamped as the rasteriser takes them; it must agree within 1/255.
// Constants are arbitrary but fixed; the transforms are identities and the
// bones differ only in depth, so the triangle stays where it is drawn.
TEST_F(GlShaderGenDevice, SweepSampleMatchesTheTokenEvaluator) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const std::vector<Shader> shaders = SweepShaders(43);
  const float corners[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 1.0f}};
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float(int32_t(seed >> 8 & 0xFFFF) - 0x8000) / 32768.0f;  // [-1, 1)
  };
  char number[32];
  auto vec = [&number](const float *v) {
    std::string t = "[";
    for (int k = 0; k < 4; ++k) {
      snprintf(number, sizeof number, "%s%.9g", k ? ", " : "", double(v[k]));
      t += number;
    }
    return t + "]";
  };

  struct Run {
    size_t shader;
    bool second;  // oD1 rather than oD0
    uint32_t pixel;
  };
  std::vector<Run> runs;
  std::string jobs = "[";
  for (size_t i = 0; i < shaders.size(); ++i) {
    const Shader &s = shaders[i];
    SCOPED_TRACE(s.trace);
    D3dTokShader decoded;
    ASSERT_TRUE(D3dTokDecode(s.tokens.data(), s.tokens.size(), D3DVS_VERSION(1, 1),
                             D3DPS_VERSION(2, 0), &decoded));
    // Which colour the pixel stage shows: oD0 when the shader writes it.
    bool second = true;
    for (const D3dTokInstr &in : decoded.instrs)
      second &= !(in.hasDst && in.dst.type == D3DSPR_ATTROUT && in.dst.index == 0);
    // Constants: every register the shader may read gets a value, then the
    // transforms and bones theirs.
    float vc[256][4];
    for (auto &reg : vc)
      for (float &f : reg)
        f = next();
    for (size_t b = 0; b + 1 < s.bindings.size(); b += 2) {
      uint32_t id = s.bindings[b], first = IDxShaderRegFirst(s.bindings[b + 1]);
      uint32_t count = IDxShaderRegCount(s.bindings[b + 1]);
      bool matrix = id >= C_VIEWPROJ && id <= C_WORLDVIEWPROJ;
      if (!matrix && id != C_BONES)
        continue;
      for (uint32_t r = 0; r < count && first + r < 256; ++r) {
        float *row = vc[first + r];
        row[0] = row[1] = row[2] = row[3] = 0.0f;
        row[r % (id == C_BONES ? 3 : 4)] = 1.0f;
        if (id == C_BONES && r % 3 == 2)
          row[3] = 0.01f * float(r / 3);
      }
    }
    ASSERT_EQ(dev->SetVertexShaderConstantF(0, vc[0], 256), D3D_OK);

    // Vertices over the back end's declaration of the format; the same
    // element values as the shader reads them go to Python by register.
    D3DVERTEXELEMENT9 elements[IDX_DECL_MAX_ELEMENTS];
    IDxBuildDeclaration(s.fvf, elements);
    uint8_t bytes[3][128] = {};
    std::string vertices = "[";
    for (int v = 0; v < 3; ++v) {
      std::string regs;
      for (const D3DVERTEXELEMENT9 *e = elements; e->Stream != 0xFF; ++e) {
        float value[4] = {0, 0, 0, 1};
        uint8_t *at = bytes[v] + e->Offset;
        if (e->Usage == D3DDECLUSAGE_POSITION) {
          value[0] = corners[v][0], value[1] = corners[v][1], value[2] = 0.5f;
        } else if (e->Type == D3DDECLTYPE_D3DCOLOR) {
          // Blend indices name bones 0 to 5; other colours are any bytes.
          D3DCOLOR c = e->Usage == D3DDECLUSAGE_BLENDINDICES ? D3DCOLOR(v * 2 + 1)
                                                             : D3DCOLOR(seed = seed * 69069u + 1u);
          memcpy(at, &c, 4);
          value[0] = float(c >> 16 & 0xFF) / 255.0f, value[1] = float(c >> 8 & 0xFF) / 255.0f;
          value[2] = float(c & 0xFF) / 255.0f, value[3] = float(c >> 24) / 255.0f;
        } else {
          uint32_t n = e->Type == D3DDECLTYPE_FLOAT2 ? 2 : 3;
          for (uint32_t k = 0; k < n; ++k)
            value[k] = next();
        }
        if (e->Type != D3DDECLTYPE_D3DCOLOR)
          memcpy(at, value, e->Type == D3DDECLTYPE_FLOAT2 ? 8 : 12);
        for (const D3dTokInstr &in : decoded.instrs)
          if (in.opcode == D3DSIO_DCL && in.dclUsage == e->Usage &&
              in.dclUsageIndex == e->UsageIndex)
            regs += (regs.empty() ? "\"v" : ", \"v") + std::to_string(in.dst.index) +
                    "\": " + vec(value);
      }
      vertices += (v ? ", {" : "{") + regs + "}";
    }
    vertices += "]";

    IDirect3DVertexShader9 *vs = Create(s);
    ASSERT_TRUE(vs);
    ASSERT_EQ(dev->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(dev->SetVertexDeclaration(Declaration(s.fvf)), D3D_OK);
    uint32_t arg = second ? D3DTA_SPECULAR : D3DTA_DIFFUSE;
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, bytes, sizeof bytes[0]), D3D_OK);
    std::vector<uint32_t> px = D3dGlTestReadBack(dev);
    vs->Release();
    runs.push_back({i, second, px[32 * D3DGL_TEST_SIZE + 32]});

    std::string vcText = "{";
    for (uint32_t r = 0; r < 256; ++r)
      vcText += (r ? ", \"c" : "\"c") + std::to_string(r) + "\": " + vec(vc[r]);
    std::string tokens;
    for (uint32_t t : s.tokens)
      tokens += (tokens.empty() ? "" : ", ") + std::to_string(t);
    jobs += std::string(runs.size() > 1 ? ", " : "") + "{\"vs\": [" + tokens + "], \"vc\": " +
            vcText + "}, \"vertices\": " + vertices + ", \"out\": \"oD" +
            (second ? "1" : "0") + "\"}";
  }
  jobs += "]";
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  ASSERT_GT(runs.size(), 80u);

  std::vector<std::string> expected = PythonRun(std::string(R"(
import json, math, sys
sys.path.insert(0, ")") + SourcePath("platform/d3d9/testdata") + R"(")
import d3d9tokeval
for job in json.load(sys.stdin):
    out = job.pop('out')
    mean = [0.0, 0.0, 0.0]
    for v in d3d9tokeval.evaluate(job)['vertices']:
        colour = v.get(out, [1.0] * 4 if out == 'oD0' else [0.0] * 4)
        for k in range(3):
            # Saturation takes NaN (a normal of zero length) to 0.
            c = 0.0 if math.isnan(colour[k]) else min(max(colour[k], 0.0), 1.0)
            mean[k] += c / 3
    print(' '.join('%.3f' % (m * 255) for m in mean))
)",
                                                jobs);
  ASSERT_EQ(expected.size(), runs.size());
  uint32_t wrong = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    double want[3];
    ASSERT_EQ(sscanf(expected[k].c_str(), "%lf %lf %lf", &want[0], &want[1], &want[2]), 3);
    const uint32_t got = runs[k].pixel;
    const double channels[3] = {double(got >> 16 & 0xFF), double(got >> 8 & 0xFF),
                                double(got & 0xFF)};
    bool ok = true;
    for (int c = 0; c < 3; ++c)
      ok &= std::fabs(channels[c] - want[c]) <= 1.5;  // rounding plus one step
    if (!ok && wrong++ < 5)
      ADD_FAILURE() << shaders[runs[k].shader].trace << (runs[k].second ? " oD1" : " oD0")
                    << ": pixel " << std::hex << (got & 0xFFFFFF) << std::dec
                    << ", the evaluator says " << expected[k];
  }
  EXPECT_EQ(wrong, 0u) << "of " << runs.size();
}

// The lit colour a quad takes under one light, against Python's sum of the
// ambient term and the light's diffuse term (N.L, and for a point light the
// distance and range) at the quad's vertices. The quad lies in the plane
// z = 0.5 at clip x, y in [-0.5, 0.5] with identity transforms, so that its
// four vertices see the light alike and it fills pixels 16 to 47.
TEST_F(GlShaderGenDevice, LitQuadMatchesPython) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    const char *name;
    bool point;
    float normal[3];
    float ambient[3];
    float diffuse[3];
    float light[3];  // direction of travel, or position
    float range;
  };
  const Case cases[] = {
      {"directional, facing", false, {0, 0, 1}, {0.2f, 0.25f, 0.3f}, {0.7f, 0, 0}, {0, 0, -1}, 0},
      {"directional, tilted", false, {0, 0.6f, 0.8f}, {0.1f, 0.1f, 0.1f}, {0.9f, 0, 0},
       {0, 0, -1}, 0},
      {"directional, behind", false, {0, 0, 1}, {0.2f, 0.4f, 0.6f}, {1, 1, 1}, {0, 0, 1}, 0},
      {"point in range", true, {0, 0, 1}, {0.1f, 0.05f, 0}, {0.2f, 0.9f, 0.6f}, {0, 0, 1.5f},
       10},
      {"point out of range", true, {0, 0, 1}, {0.1f, 0.05f, 0.3f}, {0.2f, 0.9f, 0.6f},
       {0, 0, 1.5f}, 1},
  };
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  // Python's colour of each case, as 8-bit r g b.
  std::string input;
  for (const Case &c : cases) {
    char line[512];
    snprintf(line, sizeof line, "%d %g %g %g %g %g %g %g %g %g %g %g %g %g\n", c.point,
             double(c.normal[0]), double(c.normal[1]), double(c.normal[2]),
             double(c.ambient[0]), double(c.ambient[1]), double(c.ambient[2]),
             double(c.diffuse[0]), double(c.diffuse[1]), double(c.diffuse[2]),
             double(c.light[0]), double(c.light[1]), double(c.light[2]), double(c.range));
    input += line;
  }
  std::vector<std::string> expected = PythonRun(R"(
import math, sys
for line in sys.stdin:
    f = [float(x) for x in line.split()]
    point, n, amb, dif, light, rng = f[0], f[1:4], f[4:7], f[7:10], f[10:13], f[13]
    if point:
        # Light falls off with distance, scaled by range / 32, and stops at the range.
        to = [light[0] - 0.5, light[1] - 0.5, light[2] - 0.5]  # from the corner (0.5, 0.5, 0.5)
        dist = math.sqrt(sum(v * v for v in to))
        lam = max(sum(n[i] * to[i] / dist for i in range(3)), 0.0)
        k = lam / dist * (rng / 32.0) if dist < rng else 0.0
    else:
        k = max(-sum(n[i] * light[i] for i in range(3)), 0.0)
    rgb = [min(max(amb[i] + k * dif[i], 0.0), 1.0) for i in range(3)]
    print(' '.join(str(int(round(v * 255))) for v in rgb))
)",
                                                input);
  ASSERT_EQ(expected.size(), std::size(cases));

  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case &c = cases[k];
    SCOPED_TRACE(c.name);
    uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    Shader s;
    ASSERT_TRUE(Generate(ShgenKey(c.point ? 0 : 1, c.point ? 1 : 0, SHGEN_HAZE_NONE,
                                  VERTEX_OPT_DIFFUSE),
                         fvf, {}, 0, &s));
    IDirect3DVertexShader9 *vs = Create(s);
    ASSERT_TRUE(vs);
    ASSERT_EQ(dev->SetVertexShader(vs), D3D_OK);
    ASSERT_EQ(dev->SetVertexDeclaration(Declaration(fvf)), D3D_OK);
    SetIdentities(s);
    // As the draw code writes them: ambient sum; a directional light's
    // direction with w = 0; a point light's position with w = range / 32
    // and its colour with w = range.
    float ambient[4] = {c.ambient[0], c.ambient[1], c.ambient[2], 0};
    float diffuse[4] = {c.diffuse[0], c.diffuse[1], c.diffuse[2], c.point ? c.range : 0};
    float light[4] = {c.light[0], c.light[1], c.light[2], c.point ? c.range / 32 : 0};
    SetBound(s, C_AMBIENT, ambient);
    SetBound(s, c.point ? C_PT_DIFFUSE0 : C_DIR_DIFFUSE0, diffuse);
    SetBound(s, c.point ? C_PT_POS0 : C_DIR_DIR0, light);

    struct Vertex {
      float x, y, z, nx, ny, nz;
    } v[6];
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
      v[i] = {corners[order[i]][0], corners[order[i]][1], 0.5f, c.normal[0], c.normal[1],
              c.normal[2]};
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof v[0]), D3D_OK);
    std::vector<uint32_t> px = D3dGlTestReadBack(dev);
    vs->Release();

    unsigned want[3];
    ASSERT_EQ(sscanf(expected[k].c_str(), "%u %u %u", &want[0], &want[1], &want[2]), 3);
    uint32_t wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < D3DGL_TEST_SIZE; ++y)
      for (uint32_t x = 0; x < D3DGL_TEST_SIZE; ++x) {
        bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
        uint32_t got = px[y * D3DGL_TEST_SIZE + x];
        const unsigned channels[3] = {got >> 16 & 0xFF, got >> 8 & 0xFF, got & 0xFF};
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
          int expect = inside ? int(want[i]) : 0;
          ok &= abs(int(channels[i]) - expect) <= 1;
        }
        if (!ok && !wrong++) {
          char text[128];
          snprintf(text, sizeof text, "(%u, %u) is %06X, Python says %s", x, y, got & 0xFFFFFF,
                   inside ? expected[k].c_str() : "black");
          first = text;
        }
      }
    EXPECT_EQ(wrong, 0u) << first;
  }
}

// A skinned shader reads its bone index from BLENDINDICES. Over a
// declaration without it the shader reads (0, 0, 0, 1), so bone 0, also
// right after a declaration that had the element: no stale array is read.
TEST_F(GlShaderGenDevice, SkinnedShaderReadsBlendIndicesOrDefault) {
  Shader s;
  ASSERT_TRUE(Generate(ShgenKey(0, 0, SHGEN_HAZE_NONE, VERTEX_OPT_DIFFUSE), D3DFVF_XYZB1, {}, 2,
                       &s));
  IDirect3DVertexShader9 *vs = Create(s);
  ASSERT_TRUE(vs);
  ASSERT_EQ(dev->SetVertexShader(vs), D3D_OK);
  SetIdentities(s);
  // Bone 0 moves the quad half the view to the left, bone 1 to the right.
  const float bones[2][12] = {{1, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0},
                              {1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0}};
  int boneReg = Bound(s, C_BONES);
  ASSERT_EQ(boneReg, int(SHADER_MAX_VS_CONST));
  ASSERT_EQ(dev->SetVertexShaderConstantF(uint32_t(boneReg), bones[0], 6), D3D_OK);

  struct Vertex {
    float x, y, z;
    D3DCOLOR blend;  // the bone index in its low byte
  } v[6];
  const float corners[6][2] = {{-0.25f, -0.25f}, {0.25f, -0.25f}, {0.25f, 0.25f},
                               {-0.25f, -0.25f}, {0.25f, 0.25f},  {-0.25f, 0.25f}};
  for (int i = 0; i < 6; ++i)
    v[i] = {corners[i][0], corners[i][1], 0.5f, 0x00000001};
  D3DVERTEXELEMENT9 positionOnly[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
  IDirect3DVertexDeclaration9 *bare = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(positionOnly, &bare), D3D_OK);

  struct Step {
    const char *name;
    IDirect3DVertexDeclaration9 *decl;
    bool right;  // drawn with bone 1
  };
  const Step steps[] = {
      {"with blend indices", Declaration(D3DFVF_XYZB1), true},
      {"without", bare, false},
      {"with them again", Declaration(D3DFVF_XYZB1), true},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(dev->SetVertexDeclaration(step.decl), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof v[0]), D3D_OK);
    std::vector<uint32_t> px = D3dGlTestReadBack(dev);
    // Clip x of the quad: [-0.75, -0.25] with bone 0, [0.25, 0.75] with bone 1.
    uint32_t left = px[32 * D3DGL_TEST_SIZE + 16], right = px[32 * D3DGL_TEST_SIZE + 47];
    EXPECT_EQ(left & 0xFFFFFF, step.right ? 0u : 0xFFFFFFu);
    EXPECT_EQ(right & 0xFFFFFF, step.right ? 0xFFFFFFu : 0u);
  }
  dev->SetVertexDeclaration(nullptr);
  bare->Release();
  vs->Release();
}

}  // namespace
