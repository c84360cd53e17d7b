/*
 * Runs the map's water against a recording graphics device and checks the target sizes, technique,
 * textures and visibility it settles on. The device tests create a water, usually drive it with an
 * environment block through Update, then read the water's fields directly. Metrics has to run
 * before the call that is meant to see its values. The built-in programs belong to no single
 * water, so the fixture installs them before a test and restores them after it. The last three
 * tests call the texture and disc generators and need no device.
 */
#include "engine/map/mapwater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/environment/env.h"

namespace {

// The technique table drops bits from this set: without 0x200 and 0x80000 it expects technique 0,
// and without 0x800000 it expects 2.
constexpr uint32_t ALL_CAPS = 0x200 | 0x80000 | 0x8000 | 0x800000;

class WaterTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    // The mode has to be chosen first, because Metrics writes to whatever mode the device
    // currently reports.
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    Metrics(1024, 768, ALL_CAPS, 0x8000000);
    ASSERT_TRUE(GrDeviceValidate(device));
    // Static because the builtins hold only pointers to these bytes, and the waters are built
    // after SetUp has returned.
    static const uint8_t bytes[8] = {0xff, 0xff, 0xfe, 0xff, 0xff, 0, 0, 0};
    MapWaterBuiltins b = {};
    for (uint32_t i = 0; i < WATER_PROGRAMS; ++i) {
      b.program[i] = bytes;
      b.programBytes[i] = sizeof bytes;
    }
    MapWaterSetBuiltins(&b);
  }
  void TearDown() override {
    // Null brings the engine's own programs back, so these bytes do not carry over into later
    // tests in the same process.
    MapWaterSetBuiltins(nullptr);
    HandleClose(device);
  }
  void Metrics(uint32_t width, uint32_t height, uint32_t caps, uint32_t memory) {
    uint32_t mode = GrDeviceGetMode(device);
    GrDeviceSetModeMetric(device, mode, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, mode, GR_METRIC_HEIGHT, height);
    GrDeviceSetModeMetric(device, mode, GR_METRIC_DEVICE_CAPS, caps);
    GrDeviceSetModeMetric(device, mode, GR_METRIC_VIDEO_MEMORY, memory);
  }
  // Fields not set here stay zero. The three arguments steer the technique, while the alphas of
  // 128 and 100 make the water visible and ask for a reflection unless a test overrides them.
  static EnvWaterBlock Block(float perturbation, float fresnel, float specular) {
    EnvWaterBlock b = {};
    b.level = 10;
    b.farDistance = 33941;
    b.values[0] = 1;            // wave amplitude
    b.values[1] = 1;            // detail scale
    b.values[2] = perturbation;
    b.values[4] = 1;            // pattern scale
    b.values[6] = fresnel;
    b.values[7] = specular;
    b.values[8] = 0.1f;         // highlight size
    b.windDir[0] = 1;
    const uint8_t absorption[4] = {10, 20, 30, 128}, pattern[4] = {40, 50, 60, 100};
    memcpy(b.absorptionColor, absorption, 4);
    memcpy(b.patternColor, pattern, 4);
    return b;
  }
  uint32_t Update(MapWater *water, const EnvWaterBlock &block) {
    const float focus[3] = {0, 0, 0}, light[3] = {0, 0.6f, 0.8f};
    const uint8_t sun[3] = {255, 255, 255};
    // Starts at a value that is neither 0 nor 1, so an update that never writes the flag fails the
    // comparison.
    uint32_t wanted = 7;
    MapWaterUpdate(water, 0.05f, focus, light, sun, &block, &wanted);
    return wanted;
  }

  // Constructed before SetUp creates the device and destroyed after TearDown closes it.
  GrRecorder rec;
  HGrDevice device = nullptr;
};

// The chunk is a four-byte version, which must be 1, then one quality byte where any nonzero value
// counts as 1, as 7 does here. An empty chunk expects quality 1, unlike a malformed one, which
// expects 0.
TEST_F(WaterTest, ChunkSetsReflectionQuality) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t quality;
  } cases[] = {
      {{}, 1},
      {{1, 0, 0, 0, 0}, 0},
      {{1, 0, 0, 0, 7}, 1},
      {{2, 0, 0, 0, 1}, 0},  // wrong version
      {{1, 0, 0, 0}, 0},     // short
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes.size());
    MapWater *water = MapWaterLoad((uint32_t)c.bytes.size(), c.bytes.data(), nullptr);
    EXPECT_EQ(water->m_reflectQuality, c.quality);
    MapWaterDestroy(water);
  }
}

// The expected sizes fit powers of two rounded down from the screen at quality 1 and from half the
// screen at quality 0: 1024 x 768 gives 1024 x 512, or 512 x 384 and so 512 x 256. Half of a
// one-pixel width is 0, which leaves no target at all.
TEST_F(WaterTest, ReflectionTargetFollowsScreenAndMemory) {
  struct Case {
    uint32_t width, height, quality, memory;
    uint32_t targetW, targetH, qualityAfter;
  } cases[] = {
      {1024, 768, 0, 0x8000000, 512, 256, 0},
      {1024, 768, 1, 0x8000000, 1024, 512, 1},
      {1024, 768, 1, 0x3ffffff, 512, 256, 0},  // too little video memory
      {4096, 64, 1, 0x8000000, 512, 64, 1},    // width limited to 8 x height
      {1, 768, 0, 0x8000000, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " q" << c.quality);
    Metrics(c.width, c.height, ALL_CAPS, c.memory);
    MapWater *water = MapWaterCreate();
    water->m_reflectQuality = c.quality;
    // The first call counts as a change even for the 1 x 768 screen, whose target comes out as 0 x
    // 0.
    EXPECT_TRUE(MapWaterUpdateReflectionTarget(water));
    EXPECT_EQ(water->reflectWidth, c.targetW);
    EXPECT_EQ(water->reflectHeight, c.targetH);
    EXPECT_EQ(water->m_reflectQuality, c.qualityAfter);
    // The same size again keeps the target, even with memory back.
    Metrics(c.width, c.height, ALL_CAPS, 0x8000000);
    // In the low-memory case the first call stored quality 0 in the water, so the restored memory
    // still leads to 512 x 256.
    EXPECT_FALSE(MapWaterUpdateReflectionTarget(water));
    MapWaterDestroy(water);
  }
}

TEST_F(WaterTest, TechniqueFollowsSettingsAndCapabilities) {
  struct Case {
    const char *name;
    float perturbation, fresnel, specular;
    uint32_t caps;
    uint32_t rejections;  // materials the device refuses, from the first
    uint32_t technique;
  } cases[] = {
      {"fresnel asks for 3", 0, 0.5f, 0, ALL_CAPS, 0, 3},
      {"specular asks for 4", 0, 0.5f, 1, ALL_CAPS, 0, 4},
      {"no bump caps", 1, 0.5f, 0, 0x200 | 0x80000, 0, 2},
      {"no 0x800000", 1, 0.5f, 0, 0x200 | 0x80000 | 0x8000, 0, 2},
      {"no multipass", 1, 0.5f, 1, 0x8000 | 0x800000, 0, 0},
      {"perturbation", 1, 0, 0, ALL_CAPS, 0, 2},
      {"plain", 0, 0, 0, ALL_CAPS, 0, 1},
      {"refused falls down", 1, 0.5f, 1, ALL_CAPS, 2, 2},
      {"all refused", 1, 0.5f, 1, ALL_CAPS, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Metrics(1024, 768, c.caps, 0x8000000);
    // Has to be scripted before Update tries the techniques. Full settings begin at 4, so two
    // refusals use up 4 and 3 and leave 2, and four refusals leave 0.
    if (c.rejections)
      rec.ScriptResult(DDI_CMD_SHADER_PREPARE, 1, c.rejections);
    MapWater *water = MapWaterCreate();
    Update(water, Block(c.perturbation, c.fresnel, c.specular));
    EXPECT_EQ(water->m_technique, c.technique);
    ASSERT_NE(water->m_model, nullptr);
    // What the chosen technique does not use is gone.
    EXPECT_EQ(water->reflectTarget != nullptr, c.technique != 0);
    EXPECT_EQ(water->m_textureFresnel != nullptr, c.technique >= 3);
    EXPECT_EQ(water->m_textureSpecular != nullptr, c.technique == 4);
    // The last of the 32 frames stands for the whole set, which only technique 1 keeps.
    EXPECT_EQ(water->m_textureNoise[31] != nullptr, c.technique == 1);
    // Expected under each technique, although no pattern name was ever set on this water.
    EXPECT_NE(water->m_texturePattern, nullptr);
    // A second frame with the same settings builds nothing new.
    HGrModel model = water->m_model;
    Update(water, Block(c.perturbation, c.fresnel, c.specular));
    EXPECT_EQ(water->m_model, model);
    MapWaterDestroy(water);
    rec.Clear();
  }
}

TEST_F(WaterTest, WithoutBuiltinsShaderTechniquesAreNotOffered) {
  // A block of null pointers removes the programs, whereas passing null itself would restore the
  // engine's own. The settings below ask for technique 4 and the device could do it, so 2 shows
  // the missing programs at work.
  const MapWaterBuiltins none = {};
  MapWaterSetBuiltins(&none);
  MapWater *water = MapWaterCreate();
  Update(water, Block(1, 0.5f, 1));
  EXPECT_EQ(water->m_technique, 2u);
  MapWaterDestroy(water);
}

// The rows fit two rules: a reflection needs a nonzero absorption alpha and a pattern alpha below
// 255, and the water is visible when either alpha is nonzero.
TEST_F(WaterTest, ReflectionAndVisibilityFollowColourAlphas) {
  struct Case {
    uint8_t absorptionAlpha, patternAlpha;
    uint32_t wanted, visible;
  } cases[] = {
      {128, 100, 1, 1},
      {128, 255, 0, 1},  // an opaque pattern hides any reflection
      {0, 100, 0, 1},
      {0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.absorptionAlpha << "/" << (int)c.patternAlpha);
    MapWater *water = MapWaterCreate();
    // Perturbation alone leads to technique 2, which has a reflection target, so only the alphas
    // decide the outcome.
    EnvWaterBlock block = Block(1, 0, 0);
    block.absorptionColor[3] = c.absorptionAlpha;
    block.patternColor[3] = c.patternAlpha;
    EXPECT_EQ(Update(water, block), c.wanted);
    EXPECT_EQ(water->visible, c.visible);
    TArray<HGrModel> list;
    MapWaterBuildRenderList(water, &list);
    EXPECT_EQ(list.Count(), c.visible);
    MapWaterDestroy(water);
  }
}

TEST_F(WaterTest, AbsorptionAlphaAvoidsTheExtremes) {
  MapWater *water = MapWaterCreate();
  EnvWaterBlock block = Block(1, 0, 0);
  block.absorptionColor[3] = 255;
  Update(water, block);
  EXPECT_EQ(water->absorptionColor[3], 254);
  // The stored alpha becomes 1, yet visibility and the reflection still follow the block's own 0,
  // as the previous test expects.
  block.absorptionColor[3] = 0;
  Update(water, block);
  EXPECT_EQ(water->absorptionColor[3], 1);
  MapWaterDestroy(water);
}

TEST_F(WaterTest, ShortNoiseListGetsSolidTextures) {
  // Two names, then the end of the list: the other frames still build.
  const char16_t names[] = u"n0.dds\0n1.dds\0";
  // The literal's implicit terminator follows the written one, so an empty name ends the list
  // after two entries.
  MapWater *water = MapWaterLoad(0, nullptr, names);
  Update(water, Block(0, 0, 0));
  EXPECT_EQ(water->m_technique, 1u);
  for (uint32_t i = 0; i < WATER_NOISE_FRAMES; ++i)
    EXPECT_NE(water->m_textureNoise[i], nullptr) << i;
  MapWaterDestroy(water);
}

TEST_F(WaterTest, TextureNamesForceRebuild) {
  MapWater *water = MapWaterCreate();
  Update(water, Block(1, 0, 0));
  ASSERT_NE(water->m_model, nullptr);
  MapWaterSetPatternTexture(water, u"pattern.dds");
  // The setter drops the model and technique at once; the new ones appear only with the next
  // update.
  EXPECT_EQ(water->m_model, nullptr);
  EXPECT_EQ(water->m_technique, WATER_TECHNIQUE_NONE);
  Update(water, Block(1, 0, 0));
  EXPECT_EQ(water->m_technique, 2u);
  MapWaterDestroy(water);
}

TEST(WaterTextures, FresnelColumns) {
  uint8_t texels[256 * 4];
  MapWaterFresnelLevel(256, 4, texels);
  // 255 / (1 + j / 256)^8, rounded down, in every row.
  const struct { uint32_t j; uint8_t v; } cases[] = {{0, 255}, {128, 9}, {255, 1}, {32, 99}};
  // For j = 128, 1.5^8 is about 25.6 and 255 / 25.6 is 9.95, hence 9; for j = 32, 1.125^8 is about
  // 2.57, which gives 99.
  for (auto c : cases)
    for (uint32_t y = 0; y < 4; ++y)
      EXPECT_EQ(texels[y * 256 + c.j], c.v) << c.j;
}

TEST(WaterTextures, SpecularPeaksInTheCentre) {
  uint8_t texels[16 * 16];
  MapWaterSpecularLevel(16, 16, texels);
  // Texel 8 of 16 lies at 8 / 16 = 0.5 on both axes, so its distance from the centre is 0.
  EXPECT_EQ(texels[8 * 16 + 8], 255);
  EXPECT_EQ(texels[0], 0);  // d = 0.707 lies beyond 0.6
}

TEST(WaterModel, DiscRingsAndTriangles) {
  TArray<float> vertices(64);
  TArray<uint16_t> indices(64);
  MapWaterDiscGeometry(1500, &vertices, &indices);
  // Six floats per vertex: 385 vertices make 2310 floats. Vertex 0 is the centre and the rings
  // follow outwards, so the last ring starts at vertex 361.
  ASSERT_EQ(vertices.Count(), (1u + 16 * 24) * 6);
  ASSERT_EQ(indices.Count(), 24u * 3 + 15 * 23 * 6);
  // The outer ring lies at the far distance and every normal points up.
  const float *outer = vertices.Ptr() + (1 + 15 * 24) * 6;
  EXPECT_FLOAT_EQ(std::hypot(outer[0], outer[1]), 1500);
  // The sixth float is the normal's z, and up is negative z.
  for (uint32_t v = 0; v < vertices.Count() / 6; ++v)
    ASSERT_EQ(vertices[v * 6 + 5], -1.0f);
  for (uint32_t i = 0; i < indices.Count(); ++i)
    ASSERT_LT(indices[i], 1u + 16 * 24);
}

}  // namespace
