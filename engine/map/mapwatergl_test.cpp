// The water's built-in programs on the OpenGL device: the fresnel weight
// mixes the tinted reflection with the water's colour, the pattern lies
// over both, the waves move the reflection, the highlight adds the sun's
// colour; the vertex program gives the screen and fresnel coordinates.
#include "engine/map/mapwater.h"

#include "engine/map/environment/envprogramgl_test.h"

namespace {

class MapWaterGl : public EnvProgramGl {
public:
  static std::vector<uint32_t> Program(uint32_t which) {
    MapWaterBlob b = MapWaterBuiltinBlob(which);
    return Tokens(b.data, b.bytes);
  }
  // A perturbation texture of one (du, dv) in signed bytes.
  void Perturbation(uint32_t stage, int8_t du, int8_t dv) {
    Texture(stage, D3DFMT_V8U8, [=](uint32_t, uint32_t) {
      return (uint32_t)(uint8_t)du | (uint32_t)(uint8_t)dv << 8;
    });
  }
  void BumpMatrix(uint32_t stage, float scale) {
    const float m[4] = {scale, 0, 0, scale};
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t bits;
      memcpy(&bits, &m[i], 4);
      dev->SetTextureStageState(stage, (D3DTEXTURESTAGESTATETYPE)(D3DTSS_BUMPENVMAT00 + i), bits);
    }
  }
};

TEST_F(MapWaterGl, SurfaceMixesReflectionWaterAndPattern) {
  if (!Ready())
    return;
  const Rgba reflection{0.9f, 0.8f, 0.7f, 1}, absorption{0.2f, 0.4f, 0.6f, 0.75f},
      pattern{1, 1, 1, 0.5f}, patternColor{0.8f, 0.6f, 0.4f, 0.5f}, other{0, 0, 1, 1};
  struct Case {
    const char *name;
    uint8_t fresnelTexel;
    float fresnel;
    int8_t du;  // perturbation, moved through a bump matrix of 1
    bool offsetReflection;
  } cases[] = {
      {"full reflectance", 255, 1, 0, false},
      {"weak, half strength", 64, 0.5f, 0, false},
      {"no fresnel strength", 255, 0, 0, false},
      // Half a texture to the right: column 1 reads column 3.
      {"waves move the reflection", 255, 1, 64, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Perturbation(0, c.du, 0);
    BumpMatrix(1, 1);
    Texture(1, D3DFMT_A8R8G8B8,
            [&](uint32_t x, uint32_t) { return ToArgb(x < 2 ? reflection : other); });
    Texture(2, D3DFMT_A8, [&](uint32_t, uint32_t) { return c.fresnelTexel; });
    Solid(3, pattern);
    Const(true, 0, absorption);
    Const(true, 1, {c.fresnel, c.fresnel, c.fresnel, c.fresnel});
    Const(true, 2, patternColor);
    const Rgba seen = c.offsetReflection ? other : reflection;
    float k = c.fresnelTexel / 255.0f * c.fresnel;
    Rgba want = Mix(k, Mul(seen, absorption), absorption);
    want = Mix(pattern.a * patternColor.a, Mul(pattern, patternColor), want);
    want.a = absorption.a;
    ExpectNear(Left(Draw(Assemble(PASS_THROUGH_VS), Program(WATER_PROGRAM_PIXEL1), 0xFFFFFFFF)),
               want);
  }
}

TEST_F(MapWaterGl, HighlightAddsSunColourByFresnel) {
  if (!Ready())
    return;
  Perturbation(0, 0, 0);
  BumpMatrix(1, 1);
  Texture(1, D3DFMT_A8R8G8B8, [](uint32_t, uint32_t) { return 0xFFC0C0C0u; });  // the spot
  Texture(2, D3DFMT_A8, [](uint32_t, uint32_t) { return 128u; });
  const Rgba sun{1, 0.8f, 0.5f, 1};
  Const(true, 3, sun);
  const float spot = 192 / 255.0f, f = 128 / 255.0f;
  const Rgba want{spot * sun.r * f, spot * sun.g * f, spot * sun.b * f, f};
  ExpectNear(Left(Draw(Assemble(PASS_THROUGH_VS), Program(WATER_PROGRAM_PIXEL2), 0xFFFFFFFF)),
             want);
}

// The first vertex program's coordinates, shown by a pixel program that
// writes them out: the reflection's screen mapping (x / w, y / w) and the
// cosine of the view angle against the upward normal.
TEST_F(MapWaterGl, VertexProgramGivesScreenAndFresnelCoordinates) {
  if (!Ready())
    return;
  // Each set's coordinates as the colour: rgb = clamped (u, v, w).
  auto show = [](const char *set) {
    return Assemble((std::string("ps_1_1\ntexcoord ") + set + "\nmov r0, " + set + "\n").c_str());
  };
  auto channel = [](uint32_t px, int shift) { return (float)(px >> shift & 0xFF) / 255.0f; };
  struct Case {
    const char *name;
    float camera[3];
    float cosine;
  } cases[] = {
      {"straight above", {0, 0, -1000}, 1.0f},
      {"at 45 degrees", {1000, 0, -1000}, 0.70710678f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Object space is clip space; the world keeps x and y and puts the
    // quad at z 0.
    Const(false, 0, {1, 0, 0, 0});
    Const(false, 1, {0, 1, 0, 0});
    Const(false, 2, {0, 0, 1, 0});
    Const(false, 3, {0, 0, 0, 1});
    for (uint32_t r = 0; r < 3; ++r)
      Const(false, 15 + r, {r == 0 ? 1.0f : 0, r == 1 ? 1.0f : 0, 0, 0});
    // Screen to texture: u = (x + 1) / 2, v = (1 - y) / 2.
    Const(false, 10, {1, 0, 0, 1});
    Const(false, 11, {0, -1, 0, 1});
    Const(false, 12, {0, 0, 0, 2});
    Const(false, 18, {c.camera[0], c.camera[1], c.camera[2], 1});
    // The pixel at x = -0.5, y = 0.
    uint32_t screen = Left(Draw(Program(WATER_PROGRAM_VERTEX1), show("t1"), 0xFFFFFFFF));
    EXPECT_NEAR(channel(screen, 16), 0.25f, 2 / 255.0f);
    EXPECT_NEAR(channel(screen, 8), 0.5f, 2 / 255.0f);
    uint32_t fresnel = Left(Draw(Program(WATER_PROGRAM_VERTEX1), show("t2"), 0xFFFFFFFF));
    EXPECT_NEAR(channel(fresnel, 16), c.cosine, 2 / 255.0f);
  }
}

}  // namespace
