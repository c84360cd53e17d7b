// The terrain's built-in pixel programs on the OpenGL device (llvmpipe,
// headless): the tile layers blend by their alphas, the light map's alpha
// takes the full light away down to the ambient and adds its shadow colour,
// the shine adds the cube map's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/terrain/trntex.h"
#include "platform/d3d9/d3d9gl_test.h"
#include "platform/d3d9/d3d9tok.h"

namespace {

// Draw passes the address of r as a four-float shader constant, so the fields must stay four
// adjacent floats in this order.
struct Rgba {
  float r, g, b, a;
};

// Rounds to the nearest step, so 0.5 becomes 128. Channels must lie in 0 to 1, because a larger
// value would spill into the bits of the channel above.
uint32_t Argb(const Rgba &c) {
  auto byte = [](float v) { return (uint32_t)std::lround(v * 255.0f); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Weights by top's alpha alone and returns an opaque result, so calls can be nested layer by
// layer. Second over base gives red 0.5 * 0 + 0.5 * 0.8 = 0.4.
Rgba Lerp(const Rgba &top, const Rgba &under) {
  return {top.a * top.r + (1 - top.a) * under.r, top.a * top.g + (1 - top.a) * under.g,
          top.a * top.b + (1 - top.a) * under.b, 1.0f};
}

// The "lightAmbient" and "lightDiffusePlusAmbient" the draws set.
const Rgba AMBIENT{0.2f, 0.25f, 0.3f, 1.0f}, FULL{0.9f, 0.8f, 0.7f, 1.0f};

// colour in the light the light map leaves, plus its shadow colour.
Rgba Lit(const Rgba &map, const Rgba &c) {
  // map.a is the darkness: 0 leaves the full light, 1 leaves the ambient. For the test's map the
  // red light is 0.4 * 0.2 + 0.6 * 0.9 = 0.62 and the shadow adds 0.08 * 0.4 = 0.032, so a red of
  // 0.8 ends at 0.528.
  auto one = [&](float v, float amb, float full, float shadow) {
    return v * (map.a * amb + (1 - map.a) * full) + shadow * map.a;
  };
  return {one(c.r, AMBIENT.r, FULL.r, map.r), one(c.g, AMBIENT.g, FULL.g, map.g),
          one(c.b, AMBIENT.b, FULL.b, map.b), 1.0f};
}

// Holds the vertex side and the textures shared by the draws. A test binds its textures with Solid
// or SolidCube, then calls Draw, which makes and releases its own pixel shader.
class TrnTexGl : public D3dGlDeviceTest {
public:
  void SetUp() override {
    D3dGlDeviceTest::SetUp();
    if (!Ready())
      return;
    // Draw clears the colour target but no depth, so the quad must not depend on a depth test.
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    // Matches the rows of Draw's quad: three position floats, then two coordinates from byte 12,
    // 20 bytes in all.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END};
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
    ASSERT_EQ(D3D_OK, dev->SetVertexDeclaration(decl));
    // Every coordinate set the pixel programs read gets the one pair.
    const char *vs = "vs_1_1\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\n"
                     "mov oT0, v1\nmov oT1, v1\nmov oT2, v1\nmov oT3, v1\n";
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(D3dTokAssemble(vs, strlen(vs), &tokens, &error)) << error;
    ASSERT_EQ(D3D_OK, dev->CreateVertexShader(tokens.data(), &vertexShader));
  }
  void TearDown() override {
    // Objects are unbound before they are released, since a bound object is still referenced by
    // the device and the counts checked below would not reach 0.
    if (dev) {
      for (uint32_t s = 0; s < 8; ++s)
        dev->SetTexture(s, nullptr);
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
      dev->SetVertexDeclaration(nullptr);
      for (IDirect3DBaseTexture9 *t : textures)
        t->Release();
      // SetUp may have stopped at a failed assertion, which leaves this or the declaration null.
      if (vertexShader) {
        EXPECT_EQ(vertexShader->Release(), 0u);
      }
      if (decl) {
        EXPECT_EQ(decl->Release(), 0u);
      }
    }
    D3dGlDeviceTest::TearDown();
  }
  // A single colour makes the sample independent of coordinates and filtering, so the expected
  // pixel follows from the colours alone.
  void Solid(uint32_t stage, const Rgba &c) {
    IDirect3DTexture9 *t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Rows are stepped by the returned pitch, which may be wider than the 16 bytes of four texels.
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        static_cast<uint32_t *>(static_cast<void *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch))[x] = Argb(c);
    t->UnlockRect(0);
    // The list keeps the creation reference until TearDown, even after a later case binds another
    // texture to the stage.
    textures.push_back(t);
    dev->SetTexture(stage, t);
  }
  void SolidCube(uint32_t stage, const Rgba &c) {
    IDirect3DCubeTexture9 *t = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    // With the same colour on the six faces, the direction the program looks up does not matter.
    for (uint32_t face = 0; face < 6; ++face) {
      D3DLOCKED_RECT lr;
      ASSERT_EQ(t->LockRect((D3DCUBEMAP_FACES)face, 0, &lr, nullptr, 0), D3D_OK);
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
          static_cast<uint32_t *>(static_cast<void *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch))[x] = Argb(c);
      t->UnlockRect((D3DCUBEMAP_FACES)face, 0);
    }
    textures.push_back(t);
    dev->SetTexture(stage, t);
  }
  // The centre pixel of a full-target quad drawn with the program.
  uint32_t Draw(uint32_t blob, const float strength) {
    TrnBuiltinBlob b = TrnTexBuiltinBlob(blob);
    // The blob is copied into 32-bit tokens, so its size has to be a multiple of four bytes.
    std::vector<uint32_t> tokens(b.bytes / 4);
    memcpy(tokens.data(), b.data, b.bytes);
    IDirect3DPixelShader9 *ps = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreatePixelShader(tokens.data(), &ps));
    // A fatal assertion cannot be used in a function that returns a value. The 0 returned has
    // alpha 0, so the caller's comparison with an opaque colour fails too.
    if (!ps)
      return 0;
    // Register 1 takes the shine strength in its four components; registers 6 and 7 take the two
    // lights that Lit also uses.
    const float shine[4] = {strength, strength, strength, strength};
    dev->SetPixelShaderConstantF(1, shine, 1);
    dev->SetPixelShaderConstantF(6, &AMBIENT.r, 1);
    dev->SetPixelShaderConstantF(7, &FULL.r, 1);
    // The vertex shader passes positions through, so these are clip coordinates covering the
    // target. Both triangles wind clockwise, which the default D3D9 culling keeps.
    const float quad[6][5] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1},
                              {-1, 1, 0.5f, 0, 0}, {1, -1, 0.5f, 1, 1}, {-1, -1, 0.5f, 0, 1}};
    dev->SetVertexShader(vertexShader);
    dev->SetPixelShader(ps);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->BeginScene();
    EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]));
    dev->EndScene();
    std::vector<uint32_t> px = D3dGlTestReadBack(dev);
    // Unbinding drops the device's reference, so that the release below can reach 0.
    dev->SetPixelShader(nullptr);
    EXPECT_EQ(0u, ps->Release());
    return px[32 * D3DGL_TEST_SIZE + 32];
  }
  static void ExpectNear(uint32_t got, const Rgba &want) {
    // Channels are compared one by one, each with a tolerance of 2 steps for rounding in the 8-bit
    // textures and target.
    for (int shift : {24, 16, 8, 0}) {
      int g = (int)(got >> shift & 0xFF), w = (int)(Argb(want) >> shift & 0xFF);
      EXPECT_NEAR(g, w, 2) << "channel at bit " << shift << ": got " << std::hex << got;
    }
  }

  IDirect3DVertexDeclaration9 *decl = nullptr;
  IDirect3DVertexShader9 *vertexShader = nullptr;
  // Held by base pointer so that flat and cube textures share one release loop.
  std::vector<IDirect3DBaseTexture9 *> textures;
};

TEST_F(TrnTexGl, ProgramsBlendLayersAndDarkenByTheLightMap) {
  if (!Ready())
    return;
  const Rgba base{0.8f, 0.4f, 0.2f, 1.0f}, second{0.0f, 0.8f, 0.0f, 0.5f},
      third{0.0f, 0.0f, 0.8f, 0.25f}, light{0.08f, 0.04f, 0.0f, 0.4f}, cube{0.2f, 0.6f, 1.0f, 1.0f};
  // The index in stages is the texture stage. The two-layer case still binds the third layer, but
  // its expected colour leaves it out.
  struct Case {
    const char *name;
    uint32_t blob;
    std::vector<Rgba> stages;
    bool cubeLast;
    Rgba want;
  } cases[] = {
      {"near", TRN_BLOB_PROGRAM_NEAR, {base, second, third, light}, false,
       Lit(light, Lerp(third, Lerp(second, base)))},
      {"near, two layers", TRN_BLOB_PROGRAM_NEAR_LITE, {base, second, third, light}, false,
       Lit(light, Lerp(second, base))},
      {"far", TRN_BLOB_PROGRAM_FAR, {base, light}, false, Lit(light, base)},
      {"far with gloss", TRN_BLOB_PROGRAM_GLOSS_FAR, {base, light, cube}, true,
       Lit(light, {base.r + 0.5f * cube.r, base.g + 0.5f * cube.g, base.b + 0.5f * cube.b, 1.0f})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Stages past the end of this list keep the textures of earlier cases.
    for (uint32_t s = 0; s < c.stages.size(); ++s) {
      if (c.cubeLast && s + 1 == c.stages.size())
        SolidCube(s, c.stages[s]);
      else
        Solid(s, c.stages[s]);
    }
    Rgba want = c.want;
    // Argb needs channels of at most 1, the same limit the colour target has.
    want.r = want.r > 1 ? 1 : want.r;
    want.g = want.g > 1 ? 1 : want.g;
    want.b = want.b > 1 ? 1 : want.b;
    // The strength 0.5 is the factor on the cube colour in the gloss case's expected value.
    ExpectNear(Draw(c.blob, 0.5f), want);
  }
}

}  // namespace
