// The groundcover's built-in programs on the OpenGL device: the atlas lit by
// the light map's mix of ambient and full light, the blades' tips swaying by
// the sine of their position and the wind phase, the light map's
// coordinates from the view position, and a patch of swaying grass drawn
// for people to look at.
#include "engine/map/zones/zngcover.h"

#include <cmath>

#include "engine/map/environment/envprogramgl_test.h"
#include "testing/paths.h"
#include "testing/ui/uikit.h"

namespace {

// One merged cluster vertex as the programs read it: position, atlas
// coordinate, sway weight (second set's y), sway input (third set).
struct ClusterVertex {
  float p[3];
  float t0[2];
  float t1[2];
  float t2[2];
};

class ZnGcoverGl : public EnvProgramGl {
public:
  void SetUp() override {
    EnvProgramGl::SetUp();
    if (!Ready())
      return;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 2}, D3DDECL_END};
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &clusterDecl));
  }
  void TearDown() override {
    if (dev) {
      if (clusterDecl) {
        dev->SetVertexDeclaration(decl);
        EXPECT_EQ(clusterDecl->Release(), 0u);
      }
    }
    EnvProgramGl::TearDown();
  }

  static std::vector<uint32_t> Program(uint32_t which) {
    ZoneGcoverBlob b = ZnGcoverBuiltinBlob(which);
    return Tokens(b.data, b.bytes);
  }

  // What the wind sets per frame; the program holds the rest itself,
  // whatever the registers say.
  void Constants(float amplitude, float phase) {
    Const(false, 3, {amplitude, 0.2f, 0, phase});
    for (uint32_t r = 4; r < 8; ++r)
      Const(false, r, {0, 0, 0, 0});
  }
  // Rows of a matrix into four (or three, two) vertex registers.
  void Rows(uint32_t first, const std::vector<Rgba> &rows) {
    for (uint32_t i = 0; i < rows.size(); ++i)
      Const(false, first + i, rows[i]);
  }

  // Triangles of cluster vertices with the cluster's own programs.
  std::vector<uint32_t> DrawCluster(const std::vector<ClusterVertex> &tris,
                                    const std::vector<uint32_t> &ps, IDirect3DSurface9 *target,
                                    uint32_t w, uint32_t h, uint32_t clear) {
    IDirect3DVertexShader9 *v = nullptr;
    IDirect3DPixelShader9 *p = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateVertexShader(Program(GCOVER_BLOB_VERTEX).data(), &v));
    EXPECT_EQ(D3D_OK, dev->CreatePixelShader(ps.data(), &p));
    std::vector<uint32_t> px;
    if (v && p) {
      if (target)
        dev->SetRenderTarget(0, target);
      const D3DVIEWPORT9 viewport = {0, 0, w, h, 0, 1};
      dev->SetViewport(&viewport);
      dev->SetVertexDeclaration(clusterDecl);
      dev->SetVertexShader(v);
      dev->SetPixelShader(p);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1, 0);
      dev->BeginScene();
      // Draws from memory take a bounded buffer: a thousand triangles at a time.
      for (size_t first = 0; first < tris.size(); first += 3000) {
        size_t n = std::min<size_t>(3000, tris.size() - first);
        EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)n / 3,
                                               &tris[first], sizeof tris[0]));
      }
      dev->EndScene();
      px = D3dGlTestReadBack(dev, target, w, h);
      dev->SetVertexShader(nullptr);
      dev->SetPixelShader(nullptr);
      dev->SetVertexDeclaration(decl);
    }
    if (v) {
      EXPECT_EQ(0u, v->Release());
    }
    if (p) {
      EXPECT_EQ(0u, p->Release());
    }
    return px;
  }

  // A blade: a quad from x - halfWidth to x + halfWidth standing from z 0
  // to z -height at depth y, its tip swaying fully and its foot not at all.
  static void Blade(std::vector<ClusterVertex> *out, float x, float y, float halfWidth,
                    float height, float u0, float u1) {
    const ClusterVertex foot0{{x - halfWidth, y, 0}, {u0, 1}, {0, 0}, {x, y}},
        foot1{{x + halfWidth, y, 0}, {u1, 1}, {0, 0}, {x, y}},
        tip0{{x - halfWidth, y, -height}, {u0, 0}, {0, 1}, {x, y}},
        tip1{{x + halfWidth, y, -height}, {u1, 0}, {0, 1}, {x, y}};
    out->insert(out->end(), {foot0, foot1, tip0, tip0, foot1, tip1});
  }

  IDirect3DVertexDeclaration9 *clusterDecl = nullptr;
};

TEST_F(ZnGcoverGl, PixelProgramLightsTheAtlas) {
  if (!Ready())
    return;
  const Rgba atlas{0.4f, 0.8f, 0.2f, 1}, color{1, 0.5f, 1, 0.75f}, ambient{0.3f, 0.3f, 0.4f, 1},
      full{1, 0.9f, 0.8f, 1};
  for (float shade : {0.0f, 0.25f, 1.0f}) {
    SCOPED_TRACE(shade);
    Solid(0, {0, 0, 0, shade});
    Solid(1, atlas);
    Const(true, 0, color);
    Const(true, 1, ambient);
    Const(true, 2, full);
    // The light map's alpha is the shade: ambient alone where it is 1.
    Rgba want = Mul(Mul(atlas, color), Mix(shade, ambient, full));
    ExpectNear(Left(Draw(Assemble(PASS_THROUGH_VS), Program(GCOVER_BLOB_PIXEL), 0xFFFFFFFF)), want);
  }
}

// One blade seen from the side through an orthographic view of 128 units
// across: its tip moves by 16 sin(0.2 x + phase) units, its foot stays.
TEST_F(ZnGcoverGl, TipsSwayBySineOfPositionAndPhase) {
  if (!Ready())
    return;
  Solid(0, {0, 0, 0, 0});
  Solid(1, {1, 1, 1, 1});
  Const(true, 0, {1, 1, 1, 1});
  Const(true, 1, {1, 1, 1, 1});
  Const(true, 2, {1, 1, 1, 1});
  // Screen x = world x / 64, screen y = -z / 64 - 0.5.
  Rows(8, {{1 / 64.0f, 0, 0, 0}, {0, 0, -1 / 64.0f, -0.5f}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}});
  Rows(12, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
  Rows(15, {{0, 0, 0, 0}, {0, 0, 0, 0}});
  // Leftmost covered column of a pixel row.
  auto left = [](const std::vector<uint32_t> &px, uint32_t row) {
    for (uint32_t x = 0; x < D3DGL_TEST_SIZE; ++x)
      if ((px[row * D3DGL_TEST_SIZE + x] & 0xFF) > 128)
        return (int)x;
    return -1;
  };
  struct Case {
    float x, phase;
  } cases[] = {{0, 0}, {0, 1.5707964f}, {0, -1.5707964f}, {10, 0}, {40, 2.5f}, {-25, 6}, {300, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.phase);
    // The instance's position is far off; the blade is drawn at 0.
    std::vector<ClusterVertex> tris;
    Blade(&tris, 0, 0, 8, 64, 0, 1);
    for (ClusterVertex &v : tris)
      v.t2[0] = c.x, v.t2[1] = 0;
    Constants(16, c.phase);
    std::vector<uint32_t> px = DrawCluster(tris, Program(GCOVER_BLOB_PIXEL), nullptr,
                                           D3DGL_TEST_SIZE, D3DGL_TEST_SIZE, 0xFF000000);
    ASSERT_FALSE(px.empty());
    double sway = 16 * std::sin(0.2 * c.x + c.phase);
    // The foot is at row 48 (y -0.5), the tip at row 16; 2 units a pixel.
    // Row centres 47.5 and 17.5 lie 0.5 and 30.5 of the 32 rows up the blade.
    EXPECT_NEAR(left(px, 47), 28 + sway / 2 * (0.5 / 32), 1.5);
    EXPECT_NEAR(left(px, 17), 28 + sway / 2 * (30.5 / 32), 1.5);
  }
}

// The light map's coordinate is texture transform 0 of the view position;
// the atlas coordinate passes through.
TEST_F(ZnGcoverGl, LightMapCoordinatesFromTheViewPosition) {
  if (!Ready())
    return;
  auto show = [](const char *set) {
    return Assemble((std::string("ps_1_1\ntexcoord ") + set + "\nmov r0, " + set + "\n").c_str());
  };
  auto channel = [](uint32_t px, int shift) { return (float)(px >> shift & 0xFF) / 255.0f; };
  // A full-target quad: x, y of clip space in world x and -z.
  std::vector<ClusterVertex> tris;
  const ClusterVertex a{{-1, 0, -1}, {0, 0}, {0, 0}, {0, 0}}, b{{1, 0, -1}, {1, 0}, {0, 0}, {0, 0}},
      c{{-1, 0, 1}, {0, 1}, {0, 0}, {0, 0}}, d{{1, 0, 1}, {1, 1}, {0, 0}, {0, 0}};
  tris = {a, b, c, c, b, d};
  Constants(0, 0);
  Rows(8, {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 1}});
  // The view moves x by 3; the transform takes u = (x' - 2) / 4, v = 0.5 - z / 4.
  Rows(12, {{1, 0, 0, 3}, {0, 1, 0, 0}, {0, 0, 1, 0}});
  Rows(15, {{0.25f, 0, 0, -0.5f}, {0, 0, -0.25f, 0.5f}});
  // The pixel a quarter across, halfway down: x -0.5, z 0.
  uint32_t light = Left(DrawCluster(tris, show("t0"), nullptr, D3DGL_TEST_SIZE, D3DGL_TEST_SIZE,
                                    0xFF000000));
  EXPECT_NEAR(channel(light, 16), (-0.5f + 3 - 2) / 4, 2 / 255.0f);
  EXPECT_NEAR(channel(light, 8), 0.5f, 2 / 255.0f);
  uint32_t atlas = Left(DrawCluster(tris, show("t1"), nullptr, D3DGL_TEST_SIZE, D3DGL_TEST_SIZE,
                                    0xFF000000));
  EXPECT_NEAR(channel(atlas, 16), 0.25f, 3 / 255.0f);
  EXPECT_NEAR(channel(atlas, 8), 0.5f, 3 / 255.0f);
}

// A patch of grass in two frames of the wind, kept beside the build output
// for people to look at: blades of three kinds from a small atlas, lit by a
// light map with a shadow across the middle, their tips bent by the wind.
TEST_F(ZnGcoverGl, PatchOfSwayingGrass) {
  if (!Ready())
    return;
  constexpr uint32_t W = 320, H = 200;
  IDirect3DSurface9 *target = nullptr, *back = nullptr, *depth = nullptr;
  ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
  // The back buffer's depth would cut the larger target down to its size.
  ASSERT_EQ(D3D_OK, dev->GetDepthStencilSurface(&depth));
  dev->SetDepthStencilSurface(nullptr);
  ASSERT_EQ(D3D_OK, dev->CreateRenderTarget(W, H, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0,
                                            &target, nullptr));
  // The atlas: three blade kinds side by side, 16 x 16 texels each, a
  // tapering blade with transparent sides.
  IDirect3DTexture9 *atlas = nullptr;
  ASSERT_EQ(D3D_OK, dev->CreateTexture(48, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas, nullptr));
  D3DLOCKED_RECT lr;
  ASSERT_EQ(D3D_OK, atlas->LockRect(0, &lr, nullptr, 0));
  const uint32_t kinds[3][2] = {{0x2E7D32, 0x9CCC65}, {0x558B2F, 0xD4E157}, {0x33691E, 0x7CB342}};
  for (uint32_t y = 0; y < 16; ++y) {
    uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(lr.pBits) + y * lr.Pitch);
    for (uint32_t x = 0; x < 48; ++x) {
      uint32_t k = x / 16, local = x % 16;
      float half = 7.5f * (float)(y + 1) / 16;  // wide at the foot, a point at the tip
      bool inside = std::fabs((float)local - 7.5f) <= half;
      float t = (float)y / 15;
      uint32_t rgb = 0;
      for (int s = 0; s < 24; s += 8) {
        float top = (float)(kinds[k][1] >> s & 0xFF), foot = (float)(kinds[k][0] >> s & 0xFF);
        rgb |= (uint32_t)std::lround(top + (foot - top) * t) << s;
      }
      row[x] = (inside ? 0xFF000000u : 0) | rgb;
    }
  }
  atlas->UnlockRect(0);
  textures.push_back(atlas);
  // The light map: a band of shade across the middle of the patch.
  Texture(0, D3DFMT_A8R8G8B8, [](uint32_t, uint32_t y) { return (y == 1 || y == 2) ? 0xB0000000u : 0u; });
  dev->SetTexture(1, atlas);
  for (uint32_t s = 0; s < 2; ++s) {
    dev->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Const(true, 0, {1, 1, 1, 1});
  Const(true, 1, {0.35f, 0.4f, 0.5f, 1});
  Const(true, 2, {1, 0.97f, 0.85f, 1});

  // Blades on a jittered grid of 4 x 4 blocks of 4 x 4 cells, 96 units a
  // cell, far rows first: a view from above and behind, looking along +y.
  std::vector<ClusterVertex> tris;
  uint32_t seed = 53;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (float)(seed >> 8 & 0xFFFF) / 65536.0f;
  };
  for (int row = 63; row >= 0; --row)
    for (int col = 0; col < 64; ++col)
      for (int k = 0; k < 2; ++k) {
        float x = 24.0f * (float)col + 24 * next(), y = 24.0f * (float)row + 24 * next();
        uint32_t kind = (uint32_t)(next() * 3) % 3;
        float height = 40 + 30 * next();
        Blade(&tris, x, y, 7, height, kind / 3.0f, (kind + 1) / 3.0f);
      }
  // Perspective from (768, -700, -500) looking at the patch's middle.
  const float eye[3] = {768, -700, -500}, at[3] = {768, 800, 0};
  float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (float &v : f)
    v /= len;
  // Right = f x down, down = right x f (z grows downward).
  const float down[3] = {0, 0, 1};
  float r[3] = {f[1] * down[2] - f[2] * down[1], f[2] * down[0] - f[0] * down[2], f[0] * down[1] - f[1] * down[0]};
  float rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  for (float &v : r)
    v /= rl;
  float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
  auto dot = [](const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const float sx = 1.6f, sy = 1.6f * W / H;
  // clip x = sx (r . (p - eye)), clip y = sy (u . (p - eye)), w = f . (p - eye).
  Rows(8, {{sx * r[0], sx * r[1], sx * r[2], -sx * dot(r, eye)},
           {sy * u[0], sy * u[1], sy * u[2], -sy * dot(u, eye)},
           {f[0] * 0.5f, f[1] * 0.5f, f[2] * 0.5f, -0.5f * dot(f, eye)},
           {f[0], f[1], f[2], -dot(f, eye)}});
  // The light map spans the patch: u = x / 1536, v = y / 1536.
  Rows(12, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
  Rows(15, {{1 / 1536.0f, 0, 0, 0}, {0, 1 / 1536.0f, 0, 0}});

  std::vector<uint32_t> frames[2];
  const float phases[2] = {0.3f, 2.9f};
  for (int i = 0; i < 2; ++i) {
    Constants(16, phases[i]);
    frames[i] = DrawCluster(tris, Program(GCOVER_BLOB_PIXEL), target, W, H, 0xFF6E5A40);
    ASSERT_EQ(frames[i].size(), (size_t)W * H);
  }
  // Both frames side by side.
  std::vector<uint32_t> both((size_t)2 * W * H);
  for (uint32_t y = 0; y < H; ++y)
    for (int i = 0; i < 2; ++i)
      memcpy(&both[(size_t)y * 2 * W + i * W], &frames[i][(size_t)y * W], W * 4);
  std::string png = BuildPath("engine/map/zones/zngcover_patch.png");
  EXPECT_TRUE(UiWritePng(png, both.data(), 2 * W, H));

  // Grass covers most of the lower half; the wind moved it between frames;
  // the shaded band is darker than the lit grass before it.
  uint32_t green = 0, moved = 0;
  for (uint32_t y = H / 2; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      uint32_t p = frames[0][(size_t)y * W + x];
      green += (p >> 8 & 0xFF) > (p >> 16 & 0xFF) + 20;
      moved += p != frames[1][(size_t)y * W + x];
    }
  EXPECT_GT(green, W * H / 4) << "see " << png;
  EXPECT_GT(moved, W * H / 20) << "see " << png;
  auto meanGreen = [&](uint32_t y0, uint32_t y1) {
    double sum = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = 60; x < 260; ++x)
        sum += frames[0][(size_t)y * W + x] >> 8 & 0xFF;
    return sum / ((y1 - y0) * 200.0);
  };
  double far = meanGreen(70, 80), band = meanGreen(92, 108), near = meanGreen(140, 160);
  EXPECT_LT(band, 0.8 * far) << "see " << png;
  EXPECT_LT(band, 0.8 * near) << "see " << png;
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  dev->SetRenderTarget(0, back);
  dev->SetDepthStencilSurface(depth);
  back->Release();
  depth->Release();
  EXPECT_EQ(target->Release(), 0u);
}

}  // namespace
