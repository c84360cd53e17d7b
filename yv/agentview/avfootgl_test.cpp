// The footprints' built-in programs on the OpenGL device: the atlas's
// normal, read in the print's frame, lit by the terrain's sun as the vertex
// program turns it into that frame, between the terrain's ambient and full
// light, the print's tangents scaled by the ground's bump factor, and the
// atlas's cover as the alpha.
#include "yv/agentview/avfoot.h"

#include <cmath>

#include "engine/map/environment/envprogramgl_test.h"

namespace {

// A footprint vertex as the shader path lays it: position, normal, side
// and forward tangents, atlas coordinate.
struct FootVertex {
  float p[3];
  float n[3];
  float t[3];
  float b[3];
  float uv[2];
};

class AvFootGl : public EnvProgramGl {
public:
  void SetUp() override {
    EnvProgramGl::SetUp();
    if (!Ready())
      return;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
        {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
        {0, 48, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END};
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &footDecl));
  }
  void TearDown() override {
    if (dev && footDecl) {
      dev->SetVertexDeclaration(decl);
      EXPECT_EQ(footDecl->Release(), 0u);
    }
    EnvProgramGl::TearDown();
  }

  static std::vector<uint32_t> Program(uint32_t which) {
    AvFootBlob b = AvFootBuiltinBlob(which);
    return Tokens(b.data, b.bytes);
  }

  // A full-target quad on ground facing up (-z), its tangents `bump` long.
  std::vector<uint32_t> DrawPrint(float bump) {
    IDirect3DVertexShader9 *v = nullptr;
    IDirect3DPixelShader9 *p = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateVertexShader(Program(FOOT_BLOB_VERTEX).data(), &v));
    EXPECT_EQ(D3D_OK, dev->CreatePixelShader(Program(FOOT_BLOB_PIXEL).data(), &p));
    std::vector<uint32_t> px;
    if (v && p) {
      auto at = [&](float x, float y, float u, float w) {
        return FootVertex{{x, y, 0.5f}, {0, 0, -1}, {bump, 0, 0}, {0, bump, 0}, {u, w}};
      };
      const FootVertex quad[6] = {at(-1, 1, 0, 0), at(1, 1, 1, 0),  at(1, -1, 1, 1),
                                  at(-1, 1, 0, 0), at(1, -1, 1, 1), at(-1, -1, 0, 1)};
      dev->SetVertexDeclaration(footDecl);
      dev->SetVertexShader(v);
      dev->SetPixelShader(p);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
      dev->BeginScene();
      EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]));
      dev->EndScene();
      px = D3dGlTestReadBack(dev);
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
    }
    if (v) {
      EXPECT_EQ(0u, v->Release());
    }
    if (p) {
      EXPECT_EQ(0u, p->Release());
    }
    return px;
  }

  IDirect3DVertexDeclaration9 *footDecl = nullptr;
};

// An atlas normal as texels: 0.5 n + 0.5 per channel, the cover in alpha.
uint32_t Texel(float x, float y, float z, uint32_t alpha) {
  auto c = [](float v) { return (uint32_t)std::lround((0.5f * v + 0.5f) * 255.0f); };
  return alpha << 24 | c(x) << 16 | c(y) << 8 | c(z);
}

TEST_F(AvFootGl, ReliefIsLitInThePrintsFrame) {
  if (!Ready())
    GTEST_SKIP() << "no OpenGL 3.3 core context here";
  // The left half of the atlas flat, the right half leaning along the
  // print's side, toward the sun.
  Texture(0, D3DFMT_A8R8G8B8,
          [](uint32_t x, uint32_t) { return x < 2 ? Texel(0, 0, 1, 0x80) : Texel(0.6f, 0, 0.8f, 0x40); });
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  dev->SetVertexShaderConstantF(0, identity, 4);
  const Rgba ambient = {0.2f, 0.1f, 0.0f, 1}, full = {0.7f, 0.6f, 0.5f, 1};
  Const(true, 0, ambient);
  Const(true, 1, full);

  struct Case {
    float bump;
    float flat, leaning;  // n . l on each half
  } cases[] = {
      // The sun 40 degrees up: in the print's frame l = (cos 40 bump, 0,
      // sin 40), so n . l = sin 40 flat and 0.6 cos 40 bump + 0.8 sin 40.
      {1.0f, 0.6427876f, 0.9738456f},
      {0.0f, 0.6427876f, 0.5142301f},
      {0.5f, 0.6427876f, 0.7440378f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bump);
    std::vector<uint32_t> px = DrawPrint(c.bump);
    ASSERT_FALSE(px.empty());
    auto lit = [&](float shade, float cover) {
      return Rgba{ambient.r + (full.r - ambient.r) * shade, ambient.g + (full.g - ambient.g) * shade,
                  ambient.b + (full.b - ambient.b) * shade, cover};
    };
    ExpectNear(Left(px), lit(c.flat, 0x80 / 255.0f));
    ExpectNear(Right(px), lit(c.leaning, 0x40 / 255.0f));
  }
}

}  // namespace
