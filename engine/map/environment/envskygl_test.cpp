// The sky's built-in programs on the OpenGL device: layers and clouds blend
// by their alphas and weights, the ring grey and the haze constant decide
// how much haze covers them, and the clouds scroll.
#include "engine/map/environment/envsky.h"

#include "engine/map/environment/envprogramgl_test.h"

namespace {

class EnvSkyGl : public EnvProgramGl {
public:
  static std::vector<uint32_t> Program(uint32_t which) {
    EnvSkyBlob b = EnvSkyBuiltinBlob(which);
    return Tokens(b.data, b.bytes);
  }
  static uint32_t Grey(float g) {
    uint32_t v = (uint32_t)std::lround(g * 255.0f);
    return 0xFF000000 | v << 16 | v << 8 | v;
  }
};

TEST_F(EnvSkyGl, PixelProgramsBlendLayersAndHaze) {
  if (!Ready())
    return;
  const Rgba sky0{0.2f, 0.4f, 0.8f, 1}, clouds0{1, 1, 1, 0.5f}, sky1{0.8f, 0.4f, 0.2f, 1},
      clouds1{0.4f, 0.4f, 0.4f, 0.25f}, fog{0.6f, 0.6f, 0.5f, 1}, upper0{0.1f, 0.9f, 0.1f, 0.6f},
      upper1{0.9f, 0.1f, 0.1f, 0.2f};
  const float g = 0.75f, w0 = 0.7f;
  auto haze = [&](const Rgba &c) {
    Rgba out = Mix(g, c, fog);
    out.a = c.a;
    return out;
  };
  struct Case {
    const char *name;
    uint32_t blob;
    std::vector<Rgba> stages;
    Rgba want;
  } cases[] = {
      {"one layer", SKY_BLOB_PIXEL_DOME1, {sky0, clouds0}, haze(Mix(clouds0.a, clouds0, sky0))},
      {"two layers", SKY_BLOB_PIXEL_DOME2, {sky0, clouds0, sky1, clouds1},
       haze(Mix(w0, Mix(clouds0.a, clouds0, sky0), Mix(clouds1.a, clouds1, sky1)))},
      {"upper, one layer", SKY_BLOB_PIXEL_UPPER1, {upper0}, haze(upper0)},
      {"upper, two layers", SKY_BLOB_PIXEL_UPPER2, {upper0, upper1}, haze(Mix(w0, upper0, upper1))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t s = 0; s < c.stages.size(); ++s)
      Solid(s, c.stages[s]);
    Const(true, 6, fog);
    Const(true, 7, {0, 0, 0, w0});
    ExpectNear(Left(Draw(Assemble(PASS_THROUGH_VS), Program(c.blob), Grey(g))), c.want);
  }
}

// The dome's vertex program: haze weight sat(g x + y) from the ring grey,
// the clouds (texture2) scrolled, texture1 fixed.
TEST_F(EnvSkyGl, VertexProgramHazesByRingGreyAndScrollsClouds) {
  if (!Ready())
    return;
  const Rgba sky{0.2f, 0.4f, 0.8f, 1}, cloud{1, 0, 0, 1}, fog{0.5f, 0.5f, 0.5f, 1};
  Solid(0, sky);
  // Clouds over the left half of the texture only.
  Texture(1, D3DFMT_A8R8G8B8, [&](uint32_t x, uint32_t) { return x < 2 ? ToArgb(cloud) : 0u; });
  Const(true, 6, fog);
  struct Case {
    const char *name;
    float hazeX, hazeY, scroll, grey;
    Rgba left, right;
  } cases[] = {
      // hazeScale 0 gives x = 1e8: no haze anywhere.
      {"no haze", 100000000.0f, 0, 0, 0.01f, cloud, sky},
      // x 2, bias -0.5: h = sat(0.5 x 2 - 0.5) = 0.5.
      {"half haze", 2, -0.5f, 0, 0.5f, Mix(0.5f, cloud, fog), Mix(0.5f, sky, fog)},
      {"all haze", 1, -1, 0, 0.5f, fog, fog},
      // Half a turn moves the clouds to the other half.
      {"scrolled", 100000000.0f, 0, 0.5f, 0.5f, sky, cloud},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Const(false, 0, {1, 0, 0, 0});
    Const(false, 1, {0, 1, 0, 0});
    Const(false, 2, {0, 0, 0, 1});  // w
    Const(false, 3, {c.scroll, 0, 0, 0});
    Const(false, 4, {c.hazeX, c.hazeY, 0, 0});
    std::vector<uint32_t> px =
        Draw(Program(SKY_BLOB_VERTEX_DOME), Program(SKY_BLOB_PIXEL_DOME1), Grey(c.grey));
    ExpectNear(Left(px), c.left, false);
    ExpectNear(Right(px), c.right, false);
  }
}

}  // namespace
