// Token shaders run on the OpenGL device against the independent Python
// evaluation of the same tokens: every pixel of a full-target quad whose
// vertices differ only in position must carry the evaluated value within
// one step of eight bits.
#include "platform/d3d9/d3d9gl_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9tok.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/sanitizer.h"

namespace {

// Registers as "c10 = 1 2 3 4; v1 = 0.5 0.25 0 1": name and four floats
// each (missing ones read 0, and w 1 for inputs).
struct Reg {
  std::string name;
  float v[4];
};

// Splits the list at semicolons. Null or empty text gives no registers, and one semicolon right at
// the end is allowed. An item that does not parse is reported and left out, and the rest is still
// read.
std::vector<Reg> ParseRegs(const char *text) {
  std::vector<Reg> regs;
  for (const char *p = text; p && *p;) {
    const char *end = strchr(p, ';');
    std::string item(p, end ? size_t(end - p) : strlen(p));
    // The w of 1 is preset for every item, so a constant written with fewer than four numbers gets
    // it as well, not only an input.
    Reg r = {"", {0, 0, 0, 1}};
    char name[16];
    // The count covers the name and the floats, so 2 means a name and at least x. The width of 15
    // leaves room for the terminator in name[16].
    int read =
        sscanf(item.c_str(), " %15s = %f %f %f %f", name, &r.v[0], &r.v[1], &r.v[2], &r.v[3]);
    if (read >= 2) {
      r.name = name;
      regs.push_back(r);
    } else {
      ADD_FAILURE() << "bad register list item: " << item;
    }
    p = end ? end + 1 : nullptr;
  }
  return regs;
}

// Writes the registers as a JSON object for the evaluator. Nine significant digits bring a float
// back exactly, so the evaluator works on the same values as the device.
std::string JsonRegs(const std::vector<Reg> &regs) {
  std::string s = "{";
  for (const Reg &r : regs) {
    char item[160];
    snprintf(item, sizeof item, "%s\"%s\": [%.9g, %.9g, %.9g, %.9g]", s.size() > 1 ? ", " : "",
             r.name.c_str(), double(r.v[0]), double(r.v[1]), double(r.v[2]), double(r.v[3]));
    s += item;
  }
  return s + "}";
}

// Writes the tokens as decimal numbers, because JSON has no hexadecimal form.
std::string JsonTokens(const std::vector<uint32_t> &tokens) {
  std::string s = "[";
  for (size_t i = 0; i < tokens.size(); i++)
    s += (i ? ", " : "") + std::to_string(tokens[i]);
  return s + "]";
}

std::vector<uint32_t> Assemble(const std::string &text) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(D3dTokAssemble(text.data(), text.size(), &tokens, &error)) << error << "\n" << text;
  return tokens;
}

// One evaluation job per case, all in one run of the evaluator (in the
// program's shared interpreter: it is imported once); each gives
// one line "name x y z w" (or "killed", or "error ...") per value.
struct Result {
  bool killed = false;
  std::string error;
  std::vector<std::pair<std::string, std::vector<double>>> values;
  // Returns null when the shader did not write that register. The pointer leads into `values` and
  // lasts only as long as the Result is left unchanged.
  const std::vector<double> *Find(const std::string &name) const {
    for (const auto &v : values)
      if (v.first == name)
        return &v.second;
    return nullptr;
  }
};

// Joins the jobs, each already a JSON object, into one array on the script's standard input.
// Results are matched to jobs by position alone, so the script must print exactly one line per
// job, in order.
std::vector<Result> Evaluate(const std::vector<std::string> &jobs) {
  std::string input = "[";
  for (size_t i = 0; i < jobs.size(); i++)
    input += (i ? ",\n" : "") + jobs[i];
  input += "]";
  // The interpreter is shared between runs, so the folder is added to sys.path only if it is not
  // there yet. Only the first vertex or pixel of a job is printed, which is enough because the
  // jobs built below hold one each.
  const std::string script =
      "import json, sys\n"
      "if '" + SourcePath("platform/d3d9/testdata") + "' not in sys.path:\n"
      "    sys.path.insert(0, '" + SourcePath("platform/d3d9/testdata") + "')\n"
      "import d3d9tokeval\n"
      "for job in json.load(sys.stdin):\n"
      "    out = d3d9tokeval.evaluate(job)\n"
      "    first = (out['vertices'] or out['pixels'])[0]\n"
      "    if 'error' in first: print('error', first['error']); continue\n"
      "    if first.get('killed'): print('killed'); continue\n"
      "    print(' '.join('%s %r %r %r %r' % (k, *v) for k, v in first.items()))\n";
  std::vector<std::string> lines = PythonRunShared(script, input);
  // Sized by the jobs and not by the lines, so callers can index it by case even when the script
  // printed too little. The mismatch is reported, and cases without a line keep an empty Result.
  std::vector<Result> results(jobs.size());
  EXPECT_EQ(lines.size(), jobs.size());
  for (size_t i = 0; i < lines.size() && i < jobs.size(); i++) {
    Result &r = results[i];
    if (lines[i] == "killed") {
      r.killed = true;
      continue;
    }
    // Tests whether the line starts with "error". The whole line is kept, so callers can take an
    // empty string to mean that the evaluation worked.
    if (lines[i].rfind("error", 0) == 0) {
      r.error = lines[i];
      continue;
    }
    const char *p = lines[i].c_str();
    char name[16];
    double v[4];
    int used = 0;
    // Reads one name with four numbers per round. %n stores the characters used without adding to
    // the count of 5, and p moves on by that much until the line is used up.
    while (sscanf(p, " %15s %lf %lf %lf %lf%n", name, &v[0], &v[1], &v[2], &v[3], &used) == 5) {
      r.values.push_back({name, std::vector<double>(v, v + 4)});
      p += used;
    }
  }
  return results;
}

// Every pixel must be `want` (0..1 each, clamped here) within one step.
void ExpectEveryPixel(const std::vector<uint32_t> &px, const double want[4], const char *name) {
  for (size_t i = 0; i < px.size(); i++) {
    // Unpacks ARGB into the order red, green, blue, alpha of `want`; 0x80402010 becomes 64, 32,
    // 16, 128.
    const uint32_t got[4] = {px[i] >> 16 & 255, px[i] >> 8 & 255, px[i] & 255, px[i] >> 24};
    for (int k = 0; k < 4; k++) {
      // For example, 0.25 becomes 63.75, so 63 and 64 both pass. The small extra in the test below
      // lets a difference of exactly one step through despite rounding.
      double w = std::min(1.0, std::max(0.0, want[k])) * 255;
      if (!(std::fabs(got[k] - w) <= 1.0 + 1e-6)) {
        ADD_FAILURE() << name << ": pixel " << i % D3DGL_TEST_SIZE << ", " << i / D3DGL_TEST_SIZE
                      << " channel " << "rgba"[k] << " is " << got[k] << ", evaluated "
                      << w;
        // One wrong pixel is enough. Without this, a wrong shader would report nearly the whole
        // target.
        return;
      }
    }
  }
}

// vs_1_1: each case writes the value under test to one output; a pixel
// shader passes it through (texture coordinates scaled into 0..1 by
// c0 * value + c1, fog through the fog blend onto black).
struct VsCase {
  const char *name;
  const char *body;    // after the declarations and the identity transform
  const char *vc;      // constants besides c0..c3
  const char *inputs;  // v1 to v3
  // One of oD0, oD1, oFog or an oT register; RunVertexCases picks the pixel shader by this name.
  const char *view;    // the output read through the pixel shader
  // Used for the oT outputs only. They must bring the values into 0..1, since whatever falls
  // outside is clamped and would hide an error. Colour and fog cases do not read them.
  float scale, offset;
};

// Pixel shaders: a vertex shader hands every pixel the same colours and
// texture coordinates (from vertex constants), and the target takes the
// shader's colour, clamped to 0..1 as eight bits hold it.
struct PsCase {
  const char *name;
  const char *text;
  // Set from outside the shader, in addition to what the text defines with def.
  const char *pc;
};

const char *const VS_IN = "v1 = 0.25 0.5 0.75 -0.4; v2 = -1.5 2 0.3 1.25; v3 = 0.6 -0.2 3 0.9";

class D3dGlShaderEval : public D3dGlDeviceTest {
public:
  // Both skips come before the base class sets up the device, so a skipped test does not pay for
  // one. TearDown still runs after a skip, which is why it checks `dev` and `decl`.
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python";
    // One thread's arithmetic, tens of times slower under the thread
    // sanitizer, which has nothing to find in it.
    if (TEST_THREAD_SANITIZER)
      GTEST_SKIP() << "single-threaded";
    D3dGlDeviceTest::SetUp();
    if (!Ready())
      return;
    // Draw clears colour only, so what an earlier case left in the depth buffer must have no say
    // in the next one.
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    // Position and three sets of four floats follow each other without gaps: 12 + 3 * 16 = 60
    // bytes, the 15 floats per vertex that Draw fills in.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 28, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 44, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 2},
        D3DDECL_END};
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
    ASSERT_EQ(D3D_OK, dev->SetVertexDeclaration(decl));
  }
  void TearDown() override {
    if (dev) {
      // The device gives up the shaders and the declaration before the count is checked; otherwise
      // the release of `decl` would not reach zero.
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
      dev->SetVertexDeclaration(nullptr);
      if (decl) {
        EXPECT_EQ(decl->Release(), 0u);
      }
    }
    D3dGlDeviceTest::TearDown();
  }

  // Draws the whole target with both shaders; the vertices carry v1 to v3
  // from `inputs` and differ only in their position v0. Returns the pixels.
  std::vector<uint32_t> Draw(const std::vector<uint32_t> &vsTokens,
                             const std::vector<uint32_t> &psTokens, const std::vector<Reg> &vc,
                             const std::vector<Reg> &pc, const std::vector<Reg> &inputs) {
    IDirect3DVertexShader9 *vs = nullptr;
    IDirect3DPixelShader9 *ps = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateVertexShader(vsTokens.data(), &vs));
    EXPECT_EQ(D3D_OK, dev->CreatePixelShader(psTokens.data(), &ps));
    // If only one of the two was created it is released here. The empty result then fails the size
    // check in the callers.
    if (!vs || !ps) {
      if (vs)
        vs->Release();
      if (ps)
        ps->Release();
      return {};
    }
    // Constants left over from the previous case must not leak in.
    std::vector<float> zero(256 * 4, 0.0f);
    // The same zeros serve both register files: 256 vertex registers of four floats, and the first
    // 128 floats for the 32 pixel registers.
    dev->SetVertexShaderConstantF(0, zero.data(), 256);
    dev->SetPixelShaderConstantF(0, zero.data(), 32);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Comes after the zeros, which would wipe it, and before the case's own constants, which may
    // name c0 to c3 again and then win. Such a case must repeat the identity row, or the quad no
    // longer covers the target.
    dev->SetVertexShaderConstantF(0, identity, 4);
    // The register number is what follows the first letter of the name: "c10" sets register 10.
    for (const Reg &r : vc)
      EXPECT_EQ(D3D_OK, dev->SetVertexShaderConstantF(uint32_t(atoi(r.name.c_str() + 1)), r.v, 1));
    for (const Reg &r : pc)
      EXPECT_EQ(D3D_OK, dev->SetPixelShaderConstantF(uint32_t(atoi(r.name.c_str() + 1)), r.v, 1));
    float vertex[6][15] = {};
    const float corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 6; i++) {
      vertex[i][0] = corners[i][0];
      vertex[i][1] = corners[i][1];
      vertex[i][2] = 0.5f;
      for (int k = 1; k <= 3; k++) {
        // Input k starts at float 3 + 4 * (k - 1), so v2 starts at float 7, byte 28, as the
        // declaration says. An input missing from the list stays 0 0 0 1.
        float *v = &vertex[i][3 + 4 * (k - 1)];
        v[3] = 1;
        for (const Reg &r : inputs)
          if (r.name == "v" + std::to_string(k))
            memcpy(v, r.v, sizeof r.v);
      }
    }
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    // This colour is what a discarded pixel keeps. RunPixelCases expects the same four bytes for a
    // killed case, so the two must change together.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80402010, 1, 0);
    dev->BeginScene();
    EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertex, sizeof vertex[0]));
    dev->EndScene();
    std::vector<uint32_t> px = D3dGlTestReadBack(dev);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    EXPECT_EQ(0u, vs->Release());
    EXPECT_EQ(0u, ps->Release());
    return px;
  }

  // Works in two passes: the first assembles every case and collects the jobs, the second draws
  // each case and compares it with its result. This way the evaluator runs once for the whole
  // list. A fatal check inside the loop ends the list, so later cases are then not drawn.
  void RunVertexCases(const std::vector<VsCase> &cases) {
    std::vector<std::string> jobs;
    std::vector<std::vector<uint32_t>> tokens;
    for (const VsCase &c : cases) {
      // The declarations bind v1 to v3 to texture coordinates 0 to 2, as the fixture's vertex
      // declaration supplies them. The transform is part of the tokens, so the evaluator runs it
      // as well.
      std::string text =
          std::string("vs_1_1\ndcl_position v0\ndcl_texcoord0 v1\ndcl_texcoord1 v2\n"
                      "dcl_texcoord2 v3\nm4x4 oPos, v0, c0\n") + c.body;
      tokens.push_back(Assemble(text));
      std::vector<Reg> vc = ParseRegs(c.vc);
      // The evaluator needs the identity rows too, though Draw sets them itself for the device.
      // They go in front so that a case that lists c0 again comes later; Python's JSON reader
      // keeps the last of two equal keys, just as the later call wins on the device.
      vc.insert(vc.begin(), {{"c0", {1, 0, 0, 0}}, {"c1", {0, 1, 0, 0}}, {"c2", {0, 0, 1, 0}},
                             {"c3", {0, 0, 0, 1}}});
      std::string inputs = JsonRegs(ParseRegs(c.inputs));
      // Goes in right behind the opening brace and ends in a comma, so the case must list at least
      // one input for the JSON to stay valid. The position's value is free, because the bodies do
      // not read v0.
      inputs.insert(1, "\"v0\": [0.5, -0.5, 0.5, 1], ");
      jobs.push_back("{\"vs\": " + JsonTokens(tokens.back()) + ", \"vc\": " + JsonRegs(vc) +
                     ", \"vertices\": [" + inputs + "]}");
    }
    std::vector<Result> results = Evaluate(jobs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
      const VsCase &c = cases[i];
      SCOPED_TRACE(c.name);
      ASSERT_EQ(results[i].error, "");
      const std::vector<double> *v = results[i].Find(c.view);
      ASSERT_TRUE(v) << c.view << " not written";
      std::string view = c.view, ps;
      double want[4];
      std::vector<Reg> pc;
      // Colours can be copied straight to the target. Values outside 0..1 are clamped there, and
      // ExpectEveryPixel clamps the expected ones likewise.
      if (view == "oD0" || view == "oD1") {
        ps = "ps_2_0\ndcl " + std::string(view == "oD0" ? "v0" : "v1") + "\nmov oC0, " +
             (view == "oD0" ? "v0" : "v1") + "\n";
        for (int k = 0; k < 4; k++)
          want[k] = (*v)[k];
      } else if (view == "oFog") {
        // A white pixel fogged with black gives 1 * f + 0 * (1 - f) = f, so red, green and blue
        // show the fog factor itself. Fog leaves alpha alone, hence the 1 there.
        ps = "ps_2_0\nmov oC0, c0\n";
        pc.push_back({"c0", {1, 1, 1, 1}});
        for (int k = 0; k < 3; k++)
          want[k] = std::min(1.0, std::max(0.0, (*v)[0]));
        want[3] = 1;
      } else {
        // "oT3" is read as "t3". The same scale and offset are applied to the evaluated value
        // below: -1.5 with 0.25 and 0.5 must show as 0.125.
        std::string t = "t" + view.substr(2);
        ps = "ps_2_0\ndcl " + t + "\nmad r0, " + t + ", c0, c1\nmov oC0, r0\n";
        pc.push_back({"c0", {c.scale, c.scale, c.scale, c.scale}});
        pc.push_back({"c1", {c.offset, c.offset, c.offset, c.offset}});
        for (int k = 0; k < 4; k++)
          want[k] = (*v)[k] * double(c.scale) + double(c.offset);
      }
      // Render states outlast a case, so fog is switched off again for the other outputs. With
      // both fog modes at 0 the factor comes from oFog and is not computed from depth.
      dev->SetRenderState(D3DRS_FOGENABLE, view == "oFog");
      dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
      dev->SetRenderState(D3DRS_FOGVERTEXMODE, 0);
      dev->SetRenderState(D3DRS_FOGTABLEMODE, 0);
      // Parsed anew without the identity rows, which Draw adds.
      std::vector<Reg> vc = ParseRegs(c.vc);
      std::vector<uint32_t> px = Draw(tokens[i], Assemble(ps), vc, pc, ParseRegs(c.inputs));
      ASSERT_EQ(px.size(), size_t(D3DGL_TEST_SIZE) * D3DGL_TEST_SIZE);
      ExpectEveryPixel(px, want, c.name);
    }
  }

  // Follows the same two passes as RunVertexCases, but with one fixed vertex shader, and with the
  // case's tokens on the pixel side.
  void RunPixelCases(const std::vector<PsCase> &cases) {

    // The pixel inputs: colours v0, v1 and coordinates t0 to t3.
    const char *const VC = "c4 = 0.8 0.4 0.2 0.6; c5 = 0.1 0.9 0.5 0.3; c6 = 0.3 0.7 0.5 1; "
                           "c7 = 1.6 -0.4 0.25 2; c8 = 0.2 -0.3 0.8 0.4; c9 = 0 0 0 0";
    // Copies c4 to c9 into the two colours and four coordinates, so the inputs are equal at every
    // vertex and do not vary over the quad.
    std::vector<uint32_t> vs = Assemble(
        "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\nmov oD1, c5\nmov oT0, c6\n"
        "mov oT1, c7\nmov oT2, c8\nmov oT3, c9\n");
    // The same numbers as in VC, in the evaluator's form. A change to one list must be made in the
    // other, or the two sides compute from different inputs.
    std::string inputs = "{\"v0\": [0.8, 0.4, 0.2, 0.6], \"v1\": [0.1, 0.9, 0.5, 0.3], "
                         "\"t0\": [0.3, 0.7, 0.5, 1], \"t1\": [1.6, -0.4, 0.25, 2], "
                         "\"t2\": [0.2, -0.3, 0.8, 0.4], \"t3\": [0, 0, 0, 0]}";
    std::vector<std::string> jobs;
    std::vector<std::vector<uint32_t>> tokens;
    for (const PsCase &c : cases) {
      tokens.push_back(Assemble(c.text));
      jobs.push_back("{\"ps\": " + JsonTokens(tokens.back()) + ", \"pc\": " +
                     JsonRegs(ParseRegs(c.pc)) + ", \"pixel_inputs\": [" + inputs + "]}");
    }
    std::vector<Result> results = Evaluate(jobs);
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
      const PsCase &c = cases[i];
      SCOPED_TRACE(c.name);
      ASSERT_EQ(results[i].error, "");
      double want[4];
      // A killed pixel is never written, so the clear colour must remain, listed here as red,
      // green, blue, alpha.
      if (results[i].killed) {
        const double clear[4] = {0x40 / 255.0, 0x20 / 255.0, 0x10 / 255.0, 0x80 / 255.0};
        memcpy(want, clear, sizeof want);
      } else {
        const std::vector<double> *v = results[i].Find("oC0");
        ASSERT_TRUE(v) << "no colour";
        for (int k = 0; k < 4; k++)
          want[k] = (*v)[k];
      }
      // No vertex inputs are needed: the vertex shader reads only the position.
      std::vector<uint32_t> px = Draw(vs, tokens[i], ParseRegs(VC), ParseRegs(c.pc), {});
      ASSERT_EQ(px.size(), size_t(D3DGL_TEST_SIZE) * D3DGL_TEST_SIZE);
      ExpectEveryPixel(px, want, c.name);
    }
  }

  // Owned by the fixture from SetUp to TearDown, and null when the test was skipped.
  IDirect3DVertexDeclaration9 *decl = nullptr;
};

// In the first case r0 is 0.1 0.75 0.3 0.5 after the masked move; reversed, and less v2, it gives
// 2 -1.7 0.45 -1.15. Scaled by 0.25 and moved by 0.5 that is 1 0.075 0.6125 0.2125, all visible in
// the target. In the lit case the clamp shows: 0.9995 to a power near 128 is about 0.938, while
// 200 would give 0.905, some eight steps lower.
TEST_F(D3dGlShaderEval, VertexArithmeticMatchesTheEvaluation) {
  RunVertexCases({
      {"swizzle, mask, negate", "mov r0, c10\nmov r0.yw, v1.zzxy\nadd oT0, r0.wzyx, -v2\n",
       "c10 = 0.1 0.2 0.3 0.4", VS_IN, "oT0", 0.25f, 0.5f},
      {"mad, sub, min, max", "mad r0, v1, c10, -v2\nmin r1, r0, c11\nmax r2, r0, c11\n"
                             "sub oT1, r1, r2.yxwz\n",
       "c10 = 2 -1 0.5 3; c11 = 0 1 -0.5 0.25", VS_IN, "oT1", 0.1f, 0.6f},
      {"slt, sge on equal and unequal",
       "slt r0.xy, v1, v2\nsge r0.zw, v1.xxyy, c10.xxyy\nmov oD0, r0\n",
       "c10 = 0.25 0.7 0 0", VS_IN, "oD0", 1, 0},
      {"rcp, rsq, exp, log", "rcp r0.x, v1.x\nrsq r0.y, v2.y\nexp r0.z, v1.y\nlog r0.w, v2.x\n"
                             "mov oT2, r0\n",
       "", VS_IN, "oT2", 0.2f, 0.1f},
      {"scalar sources without swizzle read w", "rcp r0, v3\nrsq r1, v2\nlog r2, v1\n"
                                                "mov r0.y, r1.x\nmov r0.z, r2.y\nmov oT3, r0\n",
       "", VS_IN, "oT3", 0.3f, 0.5f},
      {"expp", "expp r0, v2.x\nmov oT4, r0\n", "", VS_IN, "oT4", 1, 0},
      {"logp and frc", "logp r0, v1.z\nfrc r0.xy, v2\nmov oT5, r0\n", "", VS_IN, "oT5", 1, 0.5f},
      {"lit, specular power clamped", "lit r0, c10\nlit r1, c11\nmov r0.w, r1.z\nmov oD1, r0\n",
       "c10 = 0.7 0.8 0 2; c11 = 0.5 0.9995 0 200", VS_IN, "oD1", 1, 0},
      {"lit with a light from behind", "lit oT6, c10\n", "c10 = -0.5 0.8 0 2", VS_IN, "oT6", 0.5f,
       0.25f},
      {"dst", "dst oT7, c10, c11\n", "c10 = 9 0.5 0.25 9; c11 = 9 0.75 9 0.4", VS_IN, "oT7", 1, 0},
      {"m3x3 and m3x2", "m3x3 r0.xyz, v1, c20\nm3x2 r1.xy, v1, c24\nmov r0.w, r1.y\nmov oT0, r0\n",
       "c20 = 1 0 0 9; c21 = 0.5 0.5 0 9; c22 = 0 -1 1 9; c24 = 0.3 0.3 0.3 9; c25 = 1 -2 1 9",
       VS_IN, "oT0", 0.5f, 0.5f},
      {"m4x3 and m3x4", "m4x3 r0.xyz, v2, c20\nm3x4 r1, v2, c20\nmov r0.w, r1.w\nmov oT1, r0\n",
       "c20 = 0.1 0 0 0.2; c21 = 0 0.2 0 0.1; c22 = 0 0 1 -0.5; c23 = 0.2 0.1 0 -0.1", VS_IN, "oT1",
       0.5f, 0.5f},
  });
}

// a0 rounds down in vs_1_1; reads outside the constants give zero.
TEST_F(D3dGlShaderEval, VertexAddressingAndOutputsMatchTheEvaluation) {
  // The constants beside the right one hold other colours, so a wrong index cannot pass. In the
  // read before the constants, -3 + 2 gives index -1, and the result must be zero. For the matrix,
  // 2.5 rounds to 2 and the rows start at c20: the products 0.1 -0.4 0.25 0.05 become 0.6 0.1 0.75
  // 0.55 with the offset. Fog is 0.5 * 0.75 = 0.375.
  RunVertexCases({
      {"a0 rounds down: 1.7 is 1", "mov a0.x, v1.x\nmov oD0, c[a0.x + 10]\n",
       "c10 = 0.2 0.2 0.2 1; c11 = 0 1 0 1; c12 = 1 0 0 1",
       "v1 = 1.7 0 0 1; v2 = 0 0 0 1; v3 = 0 0 0 1", "oD0", 1, 0},
      {"a0 rounds down: -0.3 is -1", "mov a0.x, v2.y\nmov oD0, c[a0.x + 12]\n",
       "c10 = 0.2 0.2 0.2 1; c11 = 0 1 0 1; c12 = 1 0 0 1",
       "v1 = 0 0 0 1; v2 = 0 -0.3 0 1; v3 = 0 0 0 1", "oD0", 1, 0},
      {"a0 rounds down: -1.5 is -2", "mov a0.x, v3.z\nmov oD0, c[a0.x + 12]\n",
       "c10 = 0 0 1 1; c11 = 0 1 0 1; c12 = 1 0 0 1",
       "v1 = 0 0 0 1; v2 = 0 0 0 1; v3 = 0 0 -1.5 1", "oD0", 1, 0},
      {"relative read before the constants is zero", "mov a0.x, v1.x\nmov oD1, c[a0.x + 2]\n",
       "c0 = 1 0 0 0", "v1 = -3 0 0 1; v2 = 0 0 0 1; v3 = 0 0 0 1", "oD1", 1, 0},
      {"relative matrix rows", "mov a0.x, v1.y\nm4x4 oT2, v2, c[a0.x + 18]\n",
       "c20 = 0.1 0 0 0; c21 = 0 0.2 0 0; c22 = 0 0 0.5 0; c23 = 0.1 0.1 0.1 0.1",
       "v1 = 0 2.5 0 1; v2 = 1 -2 0.5 1; v3 = 0 0 0 1", "oT2", 1, 0.5f},
      {"fog", "mul oFog, v1.y, c10.x\n", "c10 = 0.75 0 0 0", VS_IN, "oFog", 1, 0},
  });
}

TEST_F(D3dGlShaderEval, Ps11MatchesTheEvaluation) {
  // In the first co-issue case alpha must be 0.2, the blue r0 had from v0, and not the 0.5 that
  // its partner writes. An alpha of exactly 0.5 is not above one half, so cnd takes c1. texkill
  // keeps the pixel with t0, which has no negative component, and discards it with t1, whose
  // second is -0.4.
  RunPixelCases({
      {"constants read clamped", "ps_1_1\ndef c0, 2, -3, 0.5, 1.5\nadd r0, c0, c1\n",
       "c1 = -0.5 1.5 0.25 -0.75"},
      {"set constants read clamped", "ps_1_1\nmul r0, c2, c1\n",
       "c1 = 0.5 0.5 -0.5 0.5; c2 = 3 0.25 -2 -0.9"},
      {"intermediate results clamped", "ps_1_1\nadd r1, v0, v0\nadd r1, r1, v0\nadd r0, r1, -v1\n",
       ""},
      {"negative intermediates clamped", "ps_1_1\nsub r1, -v0, v0\nadd r0, r1, c1\n",
       "c1 = 1 1 1 1"},
      {"result shifts", "ps_1_1\nmul_x2 r1, v0, v1\nmad_d2 r0, r1, c1, v0\n", "c1 = 1 -1 0.5 1"},
      {"_x4 then clamp, _sat", "ps_1_1\nmul_x4 r1, v0, -v1\nadd_sat r0, r1, c1\n",
       "c1 = 1 1 1 1"},
      {"_bx2, _bias, 1-, negate", "ps_1_1\nmad r1, v0_bx2, c1, -v1_bias\nadd_d2 r0, r1, 1-v1\n",
       "c1 = 0.25 0.5 -0.5 0.25"},
      {"cnd on r0.a above one half", "ps_1_1\nmov r0, v0\ncnd r0, r0.a, v1, c1\n",
       "c1 = 0.9 0.8 0.7 0.6"},
      {"cnd on r0.a of exactly one half", "ps_1_1\nmov r0, c2\ncnd r0, r0.a, v1, c1\n",
       "c1 = 0.9 0.8 0.7 0.6; c2 = 0 0 0 0.5"},
      {"co-issue reads before it writes", "ps_1_1\nmov r0, v0\nmov r0.rgb, v1\n+mov r0.a, r0.b\n",
       ""},
      {"co-issued vector and scalar",
       "ps_1_1\ndp3 r0.rgb, v0_bx2, -v1_bx2\n+mul r0.a, v0.b, v1.a\n",
       ""},
      {"texcoord clamps to 0..1", "ps_1_1\ntexcoord t0\ntexcoord t1\nadd r0, t0, t1_bias\n", ""},
      {"lrp", "ps_1_1\nlrp r0, v0, v1, c1\n", "c1 = 0.2 0.4 1 -0.5"},
      {"texkill keeps", "ps_1_1\ntexkill t0\nmov r0, v1\n", ""},
      {"texkill discards", "ps_1_1\ntexkill t1\nmov r0, v1\n", ""},
  });
}

TEST_F(D3dGlShaderEval, Ps12And13MatchTheEvaluation) {
  // The dp4 gives 0.08 + 0.36 + 0.1 + 0.18 = 0.72. cmp takes it where c1 is zero or more, so the
  // result is 0.1 0.72 0.72 0.3, and green covers the case of exactly zero. The dp3 gives 0.2,
  // doubled to 0.4, in alpha as well.
  RunPixelCases({
      {"dp4 and cmp", "ps_1_2\ndp4 r1, v0, v1\ncmp r0, c1, r1, v1\n", "c1 = -0.1 0 0.5 -1"},
      {"dp3 writes every channel", "ps_1_3\ndp3_x2 r0, v0, c1\n", "c1 = 0.25 -0.25 0.5 1"},
      {"ps_1_3 co-issue with _sat", "ps_1_3\nmul r0.rgb, v0, c1\n+add_sat r0.a, v0.a, 1-v1.a\n",
       "c1 = 2 -1 0.5 0"},
  });
}

TEST_F(D3dGlShaderEval, Ps14MatchesTheEvaluation) {
  // In the first case _dz divides t2 by its third component, giving 0.25 and -0.375, and the mad
  // ends at 0.325, -0.025 (shown as 0) and 0.75. Here cnd decides per channel: 0.6 and 0.9 take
  // v0, while 0.5 and 0.4 take the doubled v1. For the shifts, red is 0.8 * 0.05 * 8 + 0.8 / 8 =
  // 0.42.
  RunPixelCases({
      {"texcrd and phase",
       "ps_1_4\ndef c0, 0.25, 0.5, -0.5, 1\ntexcrd r1.rgb, t0\ntexcrd r2.rg, t2_dz\n"
       "mov r3, c0\nmov r2.b, c0.a\nphase\nmad r0.rgb, r1, r3, r2\n+mov r0.a, c1.a\n",
       "c1 = 0 0 0 0.75"},
      {"cnd per channel, _x2 source", "ps_1_4\ncnd r0, c1, v0, v1_x2\n", "c1 = 0.6 0.5 0.4 0.9"},
      {"_x8 and _d8", "ps_1_4\nmul_x8 r1, v0, c1\nmul_d8 r2, v0, c2\nadd r0, r1, r2\n",
       "c1 = 0.05 -0.05 0.125 0; c2 = 1 1 -1 1"},
      {"texkill on texture coordinates", "ps_1_4\ntexkill t1\nmov r0, v0\n", ""},
  });
}

TEST_F(D3dGlShaderEval, Ps20MatchesTheEvaluation) {
  // The first case passes through 6.4 and comes back to 0.4 in red, which a clamp on the way would
  // lose. Where c2 is 0.5 throughout, the closing mad maps -1..1 onto 0..1 so that negative
  // results stay visible. In the last case only w is negative, 0.6 - 0.7, and in ps_2_0 that alone
  // discards the pixel.
  RunPixelCases({
      {"no clamping in between",
       "ps_2_0\ndcl v0\ndcl t1\nmul r0, t1, c1\nadd r0, r0, -c2\nmov oC0, r0\n",
       "c1 = 4 -3 8 0.5; c2 = 6 -1 1.5 0.5"},
      {"rcp, rsq, exp, log", "ps_2_0\ndcl t1\nrcp r0.x, t1.x\nrsq r0.y, t1.w\nexp r0.z, t1.z\n"
                             "log r0.w, t1.x\nmul r0, r0, c1\nmov oC0, r0\n",
       "c1 = 0.5 1 0.5 1"},
      {"frc, abs, pow, min, max",
       "ps_2_0\ndcl t1\nfrc r0, t1\nabs r1, t1\npow r2.x, r1.y, c1.x\n"
       "min r0.y, r1.y, r2.x\nmax r0.z, r0.z, -t1.y\nmov r0.w, r2.x\nmov oC0, r0\n",
       "c1 = 2.5 0 0 0"},
      {"crs, nrm, dp2add", "ps_2_0\ndcl t0\ndcl t1\ncrs r0.xyz, t0, t1\nnrm r1, t1\n"
                           "dp2add r0.w, t0, r1, c1.x\nmad r0, r0, c2, c2\nmov oC0, r0\n",
       "c1 = 0.25 0 0 0; c2 = 0.5 0.5 0.5 0.5"},
      {"sincos",
       "ps_2_0\ndcl t0\ndef c3, -1.5500992e-006, -2.1701389e-005, 0.0026041667, 0.00026041668\n"
       "def c4, -0.020833334, -0.125, 1, 0.5\nsincos r0.xy, t0.y, c3, c4\nmov r0.zw, c1\n"
       "mad r0, r0, c2, c2\nmov oC0, r0\n",
       "c1 = 0.3 0.7 0 0; c2 = 0.5 0.5 0.5 0.5"},
      {"lrp, cmp, m3x3",
       "ps_2_0\ndcl v0\ndcl v1\ndcl t0\nlrp r0, v0, v1, t0\ncmp r1, -t0.x, v0, r0\n"
       "m3x3 r2.xyz, v1, c1\nmov r2.w, r1.w\nadd r0, r1, r2\nmov oC0, r0\n",
       "c1 = 0.5 0 0 0; c2 = 0 -0.5 0 0; c3 = 0.1 0.1 0.1 0"},
      {"texkill on a temporary", "ps_2_0\ndcl v0\nsub r0, v0, c1\ntexkill r0\nmov oC0, v0\n",
       "c1 = 0 0 0 0.7"},
  });
}

}  // namespace
