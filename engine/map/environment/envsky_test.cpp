/*
 * Drives the sky through a recording graphics device and checks what it leaves behind. A test
 * fills the sky's weighted selection, calls EnvSkyUpdate, then reads the sorted entries, the domes
 * and the recorded shader constants. The fixture starts with device caps cleared and no programs
 * installed, so blending by model colour is the default path. A test of the shader path installs
 * programs and raises the caps before its update. The dome geometry is checked last, without a
 * device.
 */
#include "engine/map/environment/envsky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testing/grrecord.h"

namespace {

constexpr uint32_t SHADER_CAPS = 0x200 | 0x8000 | 0x800000;

class SkyTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    Caps(0);
    EnvSkyConstruct(&sky);
    sky.m_farDist = 33941.0f;
    settings = EnvDefaultSettings();
  }
  // The sky goes before the device it was updated on. The built-in programs are not held by the
  // sky, so they are reset here to keep one test's programs out of the next.
  void TearDown() override {
    EnvSkyDestruct(&sky);
    EnvSkySetBuiltins(nullptr);
    HandleClose(device);
  }
  void Caps(uint32_t caps) {
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_DEVICE_CAPS, caps);
  }
  void InstallBuiltins() {
    // The table stores only pointers to these bytes, so they are static and outlive this call.
    // Each pixel and vertex slot shares the same program.
    static const uint8_t bytes[8] = {0xff, 0xff, 0xfe, 0xff, 0xff, 0, 0, 0};
    EnvSkyBuiltins b = {};
    for (uint32_t i = 0; i < SKY_PIXEL_PROGRAMS; ++i)
      b.pixel[i] = bytes, b.pixelBytes[i] = sizeof bytes;
    for (uint32_t i = 0; i < SKY_VERTEX_PROGRAMS; ++i)
      b.vertex[i] = bytes, b.vertexBytes[i] = sizeof bytes;
    EnvSkySetBuiltins(&b);
  }
  const float *Const(const char *name) {
    uint32_t count = 0;
    const uint32_t *consts = nullptr;
    rec.Callbacks()->deviceGetShaderConsts(GrDeviceGetId(GrDeviceFromHandle(device)), &count, &consts);
    // A constant takes four 32-bit words, so constant 3 starts at word 12. The recorder hands out
    // raw words, which are reread as floats; an id past the count fails the test.
    uint32_t id = GrMatConstGetId(name);
    EXPECT_LT(id, count);
    return id < count ? (const float *)(consts + 4 * id) : nullptr;
  }
  static uint32_t DomeColor(HGrModel dome) {
    return GrModelGetSubmodel(IGrModelFromHandle(dome), 0)->color;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  EnvSky sky;
  EnvSettings settings;
};

TEST_F(SkyTest, TwoLayersWithoutProgramsBlendByModelColour) {
  EnvSkyAddWeight(&sky, -1, 0.75f);
  EnvSkyAddWeight(&sky, -1, 0.0f);  // an existing index adds up
  EnvSkyAddWeight(&sky, -1, 0.0f);
  ASSERT_EQ(sky.m_selectArray.Count(), 1u);
  // A second entry with a lighter weight: 255 - floor(0.75 x 255) = 64.
  sky.m_selectArray.Add(EnvListEntry{0, 0.25f});
  EnvSkyUpdate(&sky, 0.1f, nullptr, &settings);
  ASSERT_NE(sky.dome, nullptr);
  EXPECT_EQ(sky.m_useShaders, 0u);
  EXPECT_EQ(sky.upperDome, nullptr);
  // 0.75 x 255 = 191.25 floors to 191, and 255 - 191 = 64 = 0x40, repeated in all four bytes.
  EXPECT_EQ(DomeColor(sky.dome), 0x40404040u);
  // This equals the first index, -1, shifted left by eight bits, with the second index, 0, in the
  // low byte.
  EXPECT_EQ(sky.selection, (int32_t)(0xffffff00u | 0));
}

TEST_F(SkyTest, SortPutsHeaviestFirstAndKeepsTwo) {
  sky.m_selectArray.Add(EnvListEntry{-1, 0.2f});
  sky.m_selectArray.Add(EnvListEntry{0, 0.5f});
  sky.m_selectArray.Add(EnvListEntry{1, 0.3f});
  EnvSkyUpdate(&sky, 0, nullptr, &settings);
  ASSERT_EQ(sky.m_selectArray.Count(), 2u);
  EXPECT_EQ(sky.m_selectArray[0].index, 0);
  EXPECT_EQ(sky.m_selectArray[1].index, 1);
  // The entry of 0.2 is dropped and the rest are scaled to sum to 1: 0.5 / 0.8 = 0.625 and 0.3 /
  // 0.8 = 0.375.
  EXPECT_FLOAT_EQ(sky.m_selectArray[0].weight, 0.625f);
  EXPECT_FLOAT_EQ(sky.m_selectArray[1].weight, 0.375f);
}

TEST_F(SkyTest, EqualWeightsPutTheSecondFirst) {
  sky.m_selectArray.Add(EnvListEntry{-1, 0.5f});
  sky.m_selectArray.Add(EnvListEntry{3, 0.5f});
  EnvSkyUpdate(&sky, 0, nullptr, &settings);
  // On a tie the entry added later comes out in front, so a stable descending sort would fail
  // here.
  EXPECT_EQ(sky.m_selectArray[0].index, 3);
}

TEST_F(SkyTest, ProgramsSetWeightsAndHazeConstants) {
  InstallBuiltins();
  Caps(SHADER_CAPS);
  sky.m_selectArray.Add(EnvListEntry{-1, 0.75f});
  sky.m_selectArray.Add(EnvListEntry{0, 0.25f});
  EnvSkyUpdate(&sky, 0, nullptr, &settings);
  ASSERT_EQ(sky.m_useShaders, 1u);
  EXPECT_NE(sky.upperDome, nullptr);
  EXPECT_EQ(Const("skyBlendWeights0")[3], 0.75f);
  EXPECT_EQ(Const("skyBlendWeights1")[3], 0.25f);

  EnvSkyPart part = settings.sky;
  struct Case {
    float hazeScale, hazeBias, x;
  } cases[] = {{0, 0.5f, 100000000.0f}, {2, 0.25f, 0.25f}};
  for (const Case &c : cases) {
    part.hazeScale = c.hazeScale;
    part.hazeBias = c.hazeBias;
    TArray<HGrModel> list;
    // The haze constants follow the part passed in, so the cases edit a copy and need no further
    // EnvSkyUpdate.
    EnvSkyBuildRenderList(&sky, &part, &list);
    EXPECT_EQ(Const("skyHazeScale")[0], c.x);
    EXPECT_EQ(Const("skyHazeScale")[1], -c.hazeBias);
  }
}

TEST_F(SkyTest, SunSpriteNeedsTextureAndSize) {
  struct Case {
    const char16_t *texture;
    float size;
    bool sun;
  } cases[] = {{u"sun.dds", 0.01f, true}, {u"sun.dds", 0, false}, {nullptr, 0.01f, false}};
  sky.m_selectArray.Add(EnvListEntry{-1, 1});
  // The same sky serves each case, so the later ones also check that the sun made by the first is
  // gone again. The list then holds the dome alone.
  for (const Case &c : cases) {
    settings.sky.sunTexture = c.texture;
    settings.sky.sunSize = c.size;
    EnvSkyUpdate(&sky, 0, nullptr, &settings);
    EXPECT_EQ(sky.sun != nullptr, c.sun);
    TArray<HGrModel> list;
    EnvSkyBuildRenderList(&sky, &settings.sky, &list);
    EXPECT_EQ(list.Count(), c.sun ? 2u : 1u);
  }
}

TEST(SkyDome, RingsRiseToAFlatRoof) {
  TArray<uint32_t> vertices(64);
  TArray<uint16_t> indices(64);
  EnvSkyBuildDome(1000, &vertices, &indices);
  ASSERT_EQ(vertices.Count(), 11u * 24 * 6);
  // Eleven rings bound ten bands, each with 23 quads of six indices: 10 x 23 x 6 = 1380.
  ASSERT_EQ(indices.Count(), 10u * 23 * 6);
  const uint32_t greys[11] = {1, 1, 1, 3, 15, 143, 195, 224, 239, 247, 254};
  for (uint32_t k = 0; k < 11; ++k) {
    const uint32_t *v = vertices.Ptr() + k * 24 * 6;
    EXPECT_EQ(v[3], 0xff000000u | greys[k] << 16 | greys[k] << 8 | greys[k]) << k;
  }
  float z;
  // Vertices are raw words, so z, the third of six, is copied out as a float. Ring 5 already
  // stands at the full height.
  memcpy(&z, vertices.Ptr() + 5 * 24 * 6 + 2, 4);
  EXPECT_FLOAT_EQ(z, -1000);
}

}  // namespace
