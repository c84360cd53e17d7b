// Shared by the tests of the sky's and the water's built-in programs on the
// OpenGL device (llvmpipe, headless): a full-target quad with a position, a
// vertex colour and one coordinate pair, drawn with token programs, solid
// and striped textures, and the colour arithmetic the programs promise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9gl_test.h"
#include "platform/d3d9/d3d9tok.h"

struct Rgba {
  float r, g, b, a;
};

inline Rgba Mix(float k, const Rgba &x, const Rgba &y) {  // k x + (1 - k) y
  return {k * x.r + (1 - k) * y.r, k * x.g + (1 - k) * y.g, k * x.b + (1 - k) * y.b,
          k * x.a + (1 - k) * y.a};
}

inline Rgba Mul(const Rgba &x, const Rgba &y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

inline uint32_t ToArgb(const Rgba &c) {
  auto byte = [](float v) { return (uint32_t)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Pass-through vertex program: position as given, colour and coordinates
// to every set.
inline constexpr const char *PASS_THROUGH_VS =
    "vs_1_1\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\nmov oPos, v0\nmov oD0, v1\n"
    "mov oT0, v2\nmov oT1, v2\nmov oT2, v2\nmov oT3, v2\n";

class EnvProgramGl : public D3dGlDeviceTest {
public:
  struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
  };

  void SetUp() override {
    D3dGlDeviceTest::SetUp();
    if (!Ready())
      return;
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END};
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
    ASSERT_EQ(D3D_OK, dev->SetVertexDeclaration(decl));
    for (uint32_t s = 0; s < 4; ++s) {
      dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
      dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
  }
  void TearDown() override {
    if (dev) {
      for (uint32_t s = 0; s < 8; ++s)
        dev->SetTexture(s, nullptr);
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
      dev->SetVertexDeclaration(nullptr);
      for (IDirect3DBaseTexture9 *t : textures)
        t->Release();
      if (decl) {
        EXPECT_EQ(decl->Release(), 0u);
      }
    }
    D3dGlDeviceTest::TearDown();
  }

  // A 4 x 4 texture of the format, texel (x, y) from fill as the format's
  // own bits (A8R8G8B8 words, A8 or V8U8 values).
  void Texture(uint32_t stage, D3DFORMAT format, std::function<uint32_t(uint32_t x, uint32_t y)> fill) {
    IDirect3DTexture9 *t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < 4; ++y) {
      uint8_t *row = static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch;
      for (uint32_t x = 0; x < 4; ++x) {
        uint32_t v = fill(x, y);
        if (format == D3DFMT_A8)
          row[x] = (uint8_t)v;
        else if (format == D3DFMT_V8U8)
          memcpy(row + 2 * x, &v, 2);
        else
          memcpy(row + 4 * x, &v, 4);
      }
    }
    t->UnlockRect(0);
    textures.push_back(t);
    dev->SetTexture(stage, t);
  }
  void Solid(uint32_t stage, const Rgba &c) {
    Texture(stage, D3DFMT_A8R8G8B8, [&](uint32_t, uint32_t) { return ToArgb(c); });
  }
  void Const(bool pixel, uint32_t reg, const Rgba &c) {
    const float f[4] = {c.r, c.g, c.b, c.a};
    if (pixel)
      dev->SetPixelShaderConstantF(reg, f, 1);
    else
      dev->SetVertexShaderConstantF(reg, f, 1);
  }

  static std::vector<uint32_t> Tokens(const void *data, uint32_t bytes) {
    std::vector<uint32_t> tokens(bytes / 4);
    memcpy(tokens.data(), data, bytes);
    return tokens;
  }
  static std::vector<uint32_t> Assemble(const char *text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(D3dTokAssemble(text, strlen(text), &tokens, &error)) << error;
    return tokens;
  }

  // The frame of a full-target quad with the vertex colour, coordinates
  // running 0 to 1 left to right and top to bottom.
  std::vector<uint32_t> Draw(const std::vector<uint32_t> &vs, const std::vector<uint32_t> &ps,
                             uint32_t color, float z = 0.5f) {
    IDirect3DVertexShader9 *v = nullptr;
    IDirect3DPixelShader9 *p = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateVertexShader(vs.data(), &v));
    EXPECT_EQ(D3D_OK, dev->CreatePixelShader(ps.data(), &p));
    std::vector<uint32_t> px;
    if (v && p) {
      const Vertex quad[6] = {{-1, 1, z, color, 0, 0}, {1, 1, z, color, 1, 0},
                              {1, -1, z, color, 1, 1}, {-1, 1, z, color, 0, 0},
                              {1, -1, z, color, 1, 1}, {-1, -1, z, color, 0, 1}};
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
  // The pixel a quarter of the way across, halfway down (u 0.25: texel
  // column 1 of 4) and three quarters across (column 3).
  static uint32_t Left(const std::vector<uint32_t> &px) {
    return px.empty() ? 0 : px[32 * D3DGL_TEST_SIZE + 16];
  }
  static uint32_t Right(const std::vector<uint32_t> &px) {
    return px.empty() ? 0 : px[32 * D3DGL_TEST_SIZE + 48];
  }
  static void ExpectNear(uint32_t got, const Rgba &want, bool alpha = true) {
    for (int shift : {24, 16, 8, 0}) {
      if (shift == 24 && !alpha)
        continue;
      int g = (int)(got >> shift & 0xFF), w = (int)(ToArgb(want) >> shift & 0xFF);
      EXPECT_NEAR(g, w, 3) << "channel at bit " << shift << ": got " << std::hex << got;
    }
  }

  IDirect3DVertexDeclaration9 *decl = nullptr;
  std::vector<IDirect3DBaseTexture9 *> textures;
};
