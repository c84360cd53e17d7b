/*
 * Checks that Direct3D shader tokens become valid GLSL and that a device accepts, refuses and runs
 * them as Direct3D does. Shader text is assembled to tokens, and from there two routes lead on.
 * One decodes the tokens, generates GLSL and hands it to glslangValidator, so it needs that tool
 * on the path and a writable temporary folder, but no device. The other gives the tokens to the
 * device's create calls, compares results and references, and in the last test draws and reads the
 * pixels back. Shaders set on the device are unset before their final release is checked.
 */
#include "platform/d3d9/d3d9gl_internal.h"
#include "platform/d3d9/d3d9gl_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9tok.h"

namespace {

std::vector<uint32_t> Assemble(const std::string &text) {
  std::vector<uint32_t> tokens;
  std::string error;
  // A failed assembly is recorded with the assembler's message but does not stop the test, so the
  // caller goes on with whatever tokens there are.
  EXPECT_TRUE(D3dTokAssemble(text.data(), text.size(), &tokens, &error)) << error;
  return tokens;
}

// Writes `glsl` to a file named for its stage and runs the GLSL reference
// compiler over it.
void ExpectGlslValid(const std::string &glsl, const std::string &name, const char *stage) {
  // The stage doubles as the file extension, "vert" or "frag", from which glslangValidator picks
  // the kind of shader to check. Callers number the names so that one program's file does not
  // replace another's.
  std::string path = testing::TempDir() + "d3dglsh_" + name + "." + stage;
  FILE *f = fopen(path.c_str(), "w");
  // This leaves only the helper. The test that called it goes on with its next program, with the
  // failure recorded.
  ASSERT_TRUE(f);
  fputs(glsl.c_str(), f);
  fclose(f);
  std::string run = "glslangValidator " + path + " > /dev/null";
  // The compiler's own messages are discarded, so a failure prints the GLSL itself. A missing
  // glslangValidator also gives a nonzero status and fails here.
  EXPECT_EQ(system(run.c_str()), 0) << glsl;
}

// Every instruction and register kind of vs_1_1 goes through the GLSL
// reference compiler.
// Generated lines may be longer than any fixed buffer.
TEST(D3dGlShader, AppendKeepsLongLinesWhole) {
  // 511 and 512 lie on both sides of a 512 byte boundary once the suffix is added, and 0 checks an
  // empty argument, which must give "x;7". The leading "x" shows that the text is appended and
  // does not replace what was there.
  for (size_t length : {0u, 10u, 511u, 512u, 5000u}) {
    std::string s = "x", text(length, 'a');
    GlAppend(&s, "%s;%u", text.c_str(), 7u);
    EXPECT_EQ(s, "x" + text + ";7") << length;
  }
}

TEST(D3dGlShader, VertexShaderGlslValidates) {
  const char *const programs[] = {
      "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n",
      "vs_1_1\ndcl_position v0\ndcl_normal v1\ndcl_color v2\ndcl_color1 v3\ndcl_texcoord7 v4\n"
      "dcl_blendweight v5\ndef c90, 1, 0.5, -2, 1e-8\n"
      "m4x3 r0.xyz, v0, c4\nm3x4 r1, v1, c8\nm3x3 r2.xyz, v1, c12\nm3x2 r3.xy, v1, c16\n"
      "mov oPos, v0\nadd r4, v2, -c90\nsub r5, v3, r4.zyxw\nmad oD0, v2, c90.x, v5\n"
      "mul oD1, v3, r0\nrcp r6.x, r4.y\nrsq r6.y, r4\ndp3 r6.z, v1, r2\ndp4 r6.w, v0, c1\n"
      "min r7, r6, c90\nmax r8, r6, c90\nslt r9, r7, r8\nsge r10, r7, r8\nexp r11.x, r9.x\n"
      "log r11.y, r10.y\nlit r11, r6\ndst r0, r1, r2\nfrc r3, v4\nexpp r4, r3.x\nlogp r5.z, r3.y\n"
      "mov a0.x, v4.y\nmov oT0, c[a0.x + 20]\nmov oT7.xy, c[a0.x]\nmov oFog, r11.w\n"
      "mov oPts, r0.x\nnop\n",
  };
  // Numbers the files, vs0 and then vs1.
  int n = 0;
  for (const char *text : programs) {
    // Prints the program's assembly with any failure below, since the loop itself gives no hint
    // which one was running.
    SCOPED_TRACE(text);
    std::vector<uint32_t> tokens = Assemble(text);
    D3dTokShader shader;
    ASSERT_TRUE(D3dTokDecode(tokens.data(), tokens.size(), D3DVS_VERSION(1, 1),
                             D3DPS_VERSION(2, 0), &shader));
    std::string glsl;
    ASSERT_TRUE(GlShVertexSource(shader, &glsl));
    ExpectGlslValid(glsl, "vs" + std::to_string(n++), "vert");
  }
}

// Every instruction, modifier and register kind of the pixel models goes
// through the reference compiler, with 2D, cube and empty samplers.
TEST(D3dGlShader, PixelShaderGlslValidates) {
  const char *const programs[] = {
      "ps_1_1\ndef c7, 1, 0.5, -0.5, 0\ntex t0\ntexcoord t1\ntexkill t2\ntexbem t3, t0\n"
      "mov r1, t0_bx2\nadd_x2 r0, -t1, c0_bias\nsub_x4 r1.rgb, 1-r1, v0\n+mul_d2 r1.a, v1.a, c7.b\n"
      "mad_sat r0, r1, t3, -c1_bx2\ndp3 r1, t0, c2\nlrp r0, t0, r0, r1\ncnd r0, r0.a, r1, c7\n"
      "nop\n",
      "ps_1_2\ntex t0\ntexbeml t1, t0\ndp4 r0, t0, t1\ncmp r1, r0, t0, t1\nmov r0, r1_bias\n",
      "ps_1_3\ntex t0\ntex t1\nmul r0.rgb, t0, t1\n+add_sat r0.a, t0.a, 1-t1.a\n",
      "ps_1_4\ndef c0, 1, 0, 0, 1\ntexcrd r1.rgb, t0\ntexld r2, t1_dz\ntexld r3, t2_dw\n"
      "texcrd r4.rgb, t3_dz\nmov r5, c0\nphase\ntexld r0, r1\ntexkill r2\n"
      "mul_x8 r1, r0, c1_x2\ncnd r0, r1, r2, -r3\ncmp_sat r0.rgb, r0, r1.b, r2.g\n"
      "+mov r0.a, v0.a\nlrp r0, c2, r0, v1\nmad_d8 r0, r1.r, r2, r3\ndp3 r0, r1, r2\n",
      "ps_2_0\ndef c31, 0.5, 2, -1, 0\ndcl t0.xy\ndcl t7\ndcl v0\ndcl v1.rgb\ndcl_2d s0\n"
      "dcl_cube s1\ndcl_2d s7\ntexld r0, t0, s0\ntexldp r1, t7, s7\ntexldb r2, t7, s1\n"
      "add r3, r0, -c31\nsub r4, v0, v1\nmad r5, r3, c0, r4\nmul r6, r5, c31.y\nrcp r7.x, r6.x\n"
      "rsq r7.y, r6.y\ndp3 r7.z, r6, r5\ndp4 r7.w, r6, r5\nmin r8, r7, c1\nmax r9, r7, c1\n"
      "exp r10.x, r9.x\nlog r10.y, r9.y\nfrc r10.z, r9\nabs r11, r10\npow r11.x, r11.x, c31.y\n"
      "crs r11.xyz, r9, r8\nnrm r10, r11\nsincos r9.xy, r8.x, c2, c3\nm4x4 r8, r7, c4\n"
      "m4x3 r7.xyz, r6, c8\nm3x4 r6, r5, c12\nm3x3 r5.xyz, r4, c16\nm3x2 r4.xy, r3, c20\n"
      "lrp r3, r0, r1, r2\ncmp r2, r3, r4, r5\ndp2add r1.x, r0, r2, c31.x\ntexkill t0\n"
      "texkill r1\nmov_sat r0, r1\nmov oC0, r0\nmov oDepth, r1.x\n",
  };
  // The three keys give three sampler layouts: keys[0] has kind 1 in every stage, keys[1]
  // alternates 1 and 2 with fog and an alpha test added, and keys[2] keeps the zeros of the
  // memset. The same tokens must give valid GLSL for each, because the source depends on the key
  // as well as on the shader.
  GlFfKey keys[3];
  memset(keys, 0, sizeof keys);
  for (uint32_t i = 0; i < GL_STAGES; i++) {
    keys[0].stages[i].texKind = 1;
    keys[1].stages[i].texKind = i % 2 ? 2 : 1;
  }
  keys[1].fogMode = 1;
  keys[1].alphaFunc = D3DCMP_GREATER;
  // Counts on across both loops: five programs with three keys each give ps0 to ps14.
  int n = 0;
  for (const char *text : programs) {
    SCOPED_TRACE(text);
    std::vector<uint32_t> tokens = Assemble(text);
    D3dTokShader shader;
    ASSERT_TRUE(D3dTokDecode(tokens.data(), tokens.size(), D3DVS_VERSION(1, 1),
                             D3DPS_VERSION(2, 0), &shader));
    for (const GlFfKey &key : keys) {
      std::string glsl;
      ASSERT_TRUE(GlShPixelSource(shader, key, &glsl));
      ExpectGlslValid(glsl, "ps" + std::to_string(n++), "frag");
    }
  }
}

class D3dGlShaderDevice : public D3dGlDeviceTest {};

// A created shader gives back the tokens it was made from; its last
// reference then goes.
template <typename Shader>
void ExpectFunctionThenRelease(Shader *shader, const std::vector<uint32_t> &tokens) {
  // The first call passes no buffer and gets the size in bytes, hence the division by 4 for a
  // count of tokens. The second call fills a buffer of just that size.
  uint32_t size = 0;
  ASSERT_EQ(D3D_OK, shader->GetFunction(nullptr, &size));
  std::vector<uint32_t> back(size / 4);
  ASSERT_EQ(D3D_OK, shader->GetFunction(back.data(), &size));
  EXPECT_EQ(tokens, back);
  // Zero is expected only while nobody else holds the shader, so it must not be set on the device
  // when this is called.
  EXPECT_EQ(0u, shader->Release());
}

TEST_F(D3dGlShaderDevice, CreateVertexShaderRefusesWhatADriverWould) {
  std::string m4x4s;  // 124 slots
  for (int i = 0; i < 31; i++)
    m4x4s += "m4x4 r0, v0, c0\n";
  struct Case {
    const char *name;
    std::string text;
    HRESULT result;
  };
  // The accepted case sits just inside the limits: r11 is the last of 12 temporaries, c95 the last
  // of 96 constants, and 124 slots plus two moves make 126 of 128. The refused ones step just
  // outside: r12, c96, and 124 + 4 + 1 = 129 slots.
  const Case cases[] = {
      {"fits", "vs_1_1\ndcl_position v0\n" + m4x4s + "mov oPos, r11\nmov oD0, c95\n", D3D_OK},
      {"temporary 12", "vs_1_1\nmov oPos, r12\n", D3DERR_INVALIDCALL},
      {"constant 96", "vs_1_1\nmov oPos, c96\n", D3DERR_INVALIDCALL},
      {"129 slots", "vs_1_1\n" + m4x4s + "m4x4 r0, v0, c0\nmov oPos, r0\n", D3DERR_INVALIDCALL},
      {"pixel shader", "ps_1_1\nmov r0, v0\n", D3DERR_INVALIDCALL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Assembly must succeed for the refused cases too, so the refusal is known to come from the
    // create call and not from the assembler.
    std::vector<uint32_t> tokens = Assemble(c.text);
    IDirect3DVertexShader9 *vs = nullptr;
    EXPECT_EQ(c.result, dev->CreateVertexShader(tokens.data(), &vs));
    // The pointer must agree with the result: set on success, still null after a refusal.
    EXPECT_EQ(c.result == D3D_OK, vs != nullptr);
    if (!vs)
      continue;
    ExpectFunctionThenRelease(vs, tokens);
  }
  // A stream the decoder refuses never reaches GLSL.
  const uint32_t bad[] = {0xFFFE0101, 0x00000001, 0x800F0000, 0x90E40010, 0x0000FFFF};
  IDirect3DVertexShader9 *vs = nullptr;
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreateVertexShader(bad, &vs));
  EXPECT_EQ(nullptr, vs);
}

TEST_F(D3dGlShaderDevice, CreatePixelShaderRefusesWhatItCannotRun) {
  struct Case {
    const char *name;
    const char *text;
    HRESULT result;
  };
  // The refused programs are well formed, but use a vertex shader version, an instruction or a
  // register that the create call does not take. The last two step one past a range: oC1 follows
  // oC0, and s8 follows s7.
  const Case cases[] = {
      {"ps_1_1", "ps_1_1\ntex t0\nmov r0, t0\n", D3D_OK},
      {"ps_1_4", "ps_1_4\ntexld r0, t0\n", D3D_OK},
      {"ps_2_0", "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", D3D_OK},
      {"vertex shader", "vs_1_1\nmov oPos, v0\n", D3DERR_INVALIDCALL},
      {"texreg2ar", "ps_1_1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n", D3DERR_INVALIDCALL},
      {"texm3x2pad", "ps_1_1\ntex t0\ntexm3x2pad t1, t0\ntexm3x2tex t2, t0\nmov r0, t2\n",
       D3DERR_INVALIDCALL},
      {"bem", "ps_1_4\ntexld r1, t0\nbem r0.rg, c0, r1\n", D3DERR_INVALIDCALL},
      {"second colour output", "ps_2_0\nmov oC1, c0\n", D3DERR_INVALIDCALL},
      {"ninth sampler", "ps_2_0\ndcl t0\ndcl_2d s8\ntexld r0, t0, s8\nmov oC0, r0\n",
       D3DERR_INVALIDCALL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> tokens = Assemble(c.text);
    IDirect3DPixelShader9 *ps = nullptr;
    EXPECT_EQ(c.result, dev->CreatePixelShader(tokens.data(), &ps));
    EXPECT_EQ(c.result == D3D_OK, ps != nullptr);
    if (!ps)
      continue;
    ExpectFunctionThenRelease(ps, tokens);
  }
  // Streams the decoder refuses: a version past the caps, no end token
  // within the stream's count.
  const uint32_t ps30[] = {0xFFFF0300, 0x0000FFFF};
  const uint32_t bad[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40010, 0x0000FFFF};
  for (const uint32_t *tokens : {ps30, bad}) {
    IDirect3DPixelShader9 *ps = nullptr;
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreatePixelShader(tokens, &ps));
    EXPECT_EQ(nullptr, ps);
  }
  // Eight floats are two registers. From 30 they fill c30 and c31, the last ones; from 31 the
  // second would be c32, so the whole call is refused.
  const float c[8] = {};
  EXPECT_EQ(D3D_OK, dev->SetPixelShaderConstantF(30, c, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetPixelShaderConstantF(31, c, 2));
  D3DCAPS9 caps;
  ASSERT_EQ(D3D_OK, dev->GetDeviceCaps(&caps));
  // Plane indices count from 0, so MaxUserClipPlanes is itself the first index out of range.
  const float plane[4] = {1, 0, 0, 0};
  EXPECT_EQ(D3D_OK, dev->SetClipPlane(caps.MaxUserClipPlanes - 1, plane));
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetClipPlane(caps.MaxUserClipPlanes, plane));
}

// vs_1_1 loads a0 rounding down: 1.7 reads c[a0.x + 10] as c11 (nearest
// would give c12) and -0.3 as c9 (truncation would give c10). The shader
// also transforms by c0..c3, here the identity, and must cover every pixel
// of its half of the target.
TEST_F(D3dGlShaderDevice, AddressRegisterRoundsDown) {
  std::vector<uint32_t> tokens = Assemble(
      "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov a0.x, v1.x\n"
      "mov oD0, c[a0.x + 10]\n");
  IDirect3DVertexShader9 *vs = nullptr;
  ASSERT_EQ(D3D_OK, dev->CreateVertexShader(tokens.data(), &vs));
  // The offsets match struct V below: three floats of position, then u and v from byte 12, 20
  // bytes in total.
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END};
  IDirect3DVertexDeclaration9 *decl = nullptr;
  ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
  const float consts[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Four different colours, red, green, blue and white, so that a wrong rounding shows as a wrong
  // colour: white in the left half or green in the right.
  const float colors[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};  // c9 to c12
  ASSERT_EQ(D3D_OK, dev->SetVertexShaderConstantF(0, consts, 4));
  ASSERT_EQ(D3D_OK, dev->SetVertexShaderConstantF(9, colors, 4));
  // Registers 255 and 256 are asked for, and 256 is one past the end.
  EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetVertexShaderConstantF(255, colors, 2));
  // No pixel shader is set, so the fixed texture stage must pass on the diffuse colour, which is
  // oD0, unchanged.
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  dev->SetVertexDeclaration(decl);
  ASSERT_EQ(D3D_OK, dev->SetVertexShader(vs));
  struct V {
    float x, y, z, u, v;
  };
  // All six vertices share one u, so a0 and the colour are constant over the quad and
  // interpolation cannot blur the result. Both triangles are wound clockwise, since Direct3D by
  // default culls counterclockwise ones.
  auto quad = [&](float x0, float x1, float u) {
    V q[6] = {{x0, 1, 0.5f, u, 0}, {x1, 1, 0.5f, u, 0}, {x1, -1, 0.5f, u, 0},
              {x0, 1, 0.5f, u, 0}, {x1, -1, 0.5f, u, 0}, {x0, -1, 0.5f, u, 0}};
    EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q, sizeof(V)));
  };
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
  dev->BeginScene();
  quad(-1, 0, 1.7f);
  quad(0, 1, -0.3f);
  dev->EndScene();
  std::vector<uint32_t> px = D3dGlTestReadBack(dev);
  for (uint32_t y = 0; y < D3DGL_TEST_SIZE; y++) {
    for (uint32_t x = 0; x < D3DGL_TEST_SIZE; x++) {
      // Pixels are ARGB: the left half is the blue of c11, the right half the red of c9.
      uint32_t want = x < D3DGL_TEST_SIZE / 2 ? 0xFF0000FF : 0xFFFF0000;
      ASSERT_EQ(want, px[y * D3DGL_TEST_SIZE + x]) << "pixel " << x << ", " << y;
    }
  }
  // The device must let go of the shader and the declaration first, or the releases below would
  // not reach zero.
  dev->SetVertexShader(nullptr);
  dev->SetVertexDeclaration(nullptr);
  EXPECT_EQ(0u, vs->Release());
  EXPECT_EQ(0u, decl->Release());
}

}  // namespace
