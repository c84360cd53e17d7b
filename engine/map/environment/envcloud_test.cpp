/*
 * Checks the cloud layer on a recording graphics device whose shader results can be scripted, so
 * that refused materials can be tried as well. The fixture sets up an Env with a global cloud
 * layer at altitude 3000, adds records on demand and fills cloudList directly. Tests rebuild the
 * masks where they need them, then set a list, update, and read back the models' colours and
 * matrices. In a list, -1 stands for the global settings and 0 upwards for the records in the
 * order they were added.
 */
#include "engine/map/environment/envcloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnmap.h"

namespace {

TEST(CloudDisc, RingsFadeOutwardAroundAFlatCentre) {
  TArray<uint32_t> vertices(64);
  TArray<uint16_t> indices(64);
  EnvCloudBuildDisc(&vertices, &indices);
  // One centre and seven rings of 24 make 169 vertices. 24 fan triangles and six bands of 23 quads
  // make 72 + 828 = 900 indices.
  ASSERT_EQ(vertices.Count(), (1u + 7 * 24) * 6);
  ASSERT_EQ(indices.Count(), 24u * 3 + 6 * 23 * 6);
  // Reads word w of vertex v as a float. memcpy takes over the bits, where a cast would convert
  // the integer's value.
  auto word = [&](uint32_t v, uint32_t w) {
    float f;
    memcpy(&f, vertices.Ptr() + 6 * v + w, 4);
    return f;
  };
  EXPECT_EQ(vertices[3], 0xffffffffu);
  // 255 x (1 - (j / 6)^2), cut to a whole number: ring 1 gives 247.9 and so 247, ring 5 gives 77.9
  // and so 77.
  const uint32_t alphas[7] = {255, 247, 226, 191, 141, 77, 0};
  for (uint32_t j = 0; j < 7; ++j) {
    SCOPED_TRACE(j);
    // The first vertex of a ring lies at angle 0, so its x is the ring's radius and its y is 0.
    uint32_t first = 1 + 24 * j;
    EXPECT_EQ(vertices[6 * first + 3], 0x00ffffffu | alphas[j] << 24);
    float radius = 28072.0f * (float)j / 6.0f;
    EXPECT_NEAR(word(first, 0), radius, 0.01);
    EXPECT_EQ(word(first, 2), 0);
    EXPECT_NEAR(word(first, 4), 0.5 * j / 6.0, 1e-6);  // one texture unit spans two radii
    // The last vertex of a ring closes it where the first one lies.
    EXPECT_NEAR(word(first + 23, 0), word(first, 0), 0.05);
    EXPECT_NEAR(word(first + 23, 1), 0, 0.05);
  }
  const uint16_t fanStart[3] = {0, 1, 2}, fanEnd[3] = {0, 24, 1};
  // The first quad between rings 0 and 1: vertices 1 and 2 inside, 25 and 26 outside.
  const uint16_t bandStart[6] = {1, 26, 2, 1, 25, 26};
  // memcmp counts bytes: three 16-bit indices are 6, six are 12.
  EXPECT_EQ(memcmp(indices.Ptr(), fanStart, 6), 0);
  EXPECT_EQ(memcmp(indices.Ptr() + 23 * 3, fanEnd, 6), 0);
  EXPECT_EQ(memcmp(indices.Ptr() + 24 * 3, bandStart, 12), 0);
  // Every index names a vertex.
  for (uint32_t i = 0; i < indices.Count(); ++i)
    ASSERT_LT(indices[i], 169u);
}

class CloudTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    env = EnvAlloc();
    env->global.settings = EnvDefaultSettings();
    env->global.settings.partFlags = ENV_PART_ALL;
    Layer(&env->global.settings, u"clouds.dds", 3000, 0.25f);
    EnvRecordInternNames(&env->global.settings);
    // 6144 units a side and away from the origin, so that a texture offset which ignored the
    // rectangle's corner would show. It is set by hand and does not follow the terrain that
    // Terrain() makes.
    const float rect[4] = {-1000, -2000, 5144, 4144};
    memcpy(env->mapRect, rect, sizeof rect);
    EnvCloudConstruct(&cloud, env);
  }
  // The cloud lets go of its handles while the device is still open, and the device is closed
  // last.
  void TearDown() override {
    EnvCloudDestruct(&cloud);
    EnvFree(env);
    if (terrain)
      TrnDestroy(terrain);
    HandleClose(device);
  }
  // Plain values keep the expected numbers short: full opacity makes alpha 255 x weight x fade,
  // and a tiling of 2 shows up as doubled scales and offsets.
  static void Layer(EnvSettings *s, const char16_t *texture, float altitude, float fadeFraction) {
    s->cloudLayer.texture = texture;
    s->cloudLayer.altitude = altitude;
    s->cloudLayer.fadeFraction = fadeFraction;
    s->cloudLayer.opacity = 1;
    s->cloudLayer.tiling = 2;
    s->cloudLayer.scrollSpeed = 1;
  }
  // Returns the new record's settings so that a test can still change them before an update reads
  // them. The record's index is its place in the array, which is what List expects.
  EnvSettings *Record(const char16_t *texture, float altitude, float fadeFraction,
                      uint32_t flags = ENV_PART_CLOUD) {
    EnvRecord *r = new EnvRecord();
    r->settings = EnvDefaultSettings();
    r->settings.partFlags = flags;
    Layer(&r->settings, texture, altitude, fadeFraction);
    EnvRecordInternNames(&r->settings);
    r->index = (int32_t)env->records.Count();
    r->tag = nullptr;
    env->records.Add(r);
    return &r->settings;
  }
  // EnvCloudUpdate sorts and trims this list in place, so a test that wants other entries or the
  // first weights back has to call List again.
  void List(std::initializer_list<EnvListEntry> entries) {
    env->cloudList.SetCount(0);
    for (const EnvListEntry &e : entries)
      env->cloudList.Add(e);
  }
  // With dt left at 0 the scroll offsets stay where they are.
  void Update(float dt = 0) {
    const float wind[3] = {1, 0, 0};
    EnvCloudUpdate(&cloud, dt, wind);
  }
  static uint32_t Alpha(HGrModel model) { return GrModelGetSubmodel(IGrModelFromHandle(model), 0)->color >> 24; }
  static const GrMatrix &TextureMatrix(HGrModel model, uint32_t slot) {
    return IGrModelFromHandle(model)->m_texture[slot];
  }
  // Call this once in a test: the member holds a single terrain, and TearDown destroys only that
  // one. Later rebuilds pass the member instead.
  CTerrain *Terrain() {
    terrain = TrnCreateEmpty({0, 0, 96.0f * 64, 96.0f * 64}, 0);
    return terrain;
  }
  uint32_t Masks() const {
    uint32_t n = 0;
    for (HGrTexture t : cloud.alphaMasks)
      n += t != nullptr;
    return n;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  Env *env = nullptr;
  EnvCloud cloud;
  CTerrain *terrain = nullptr;
};

TEST_F(CloudTest, KeepsTheTwoHeaviestRenormalised) {
  Record(u"a.dds", 2000, 0);
  Record(u"b.dds", 2000, 0);
  Record(u"c.dds", 2000, 0);
  // A second of 99 marks a case that ends with one entry, and w1 is not compared there.
  struct Case {
    std::initializer_list<EnvListEntry> in;
    int32_t first, second;
    float w0, w1;
  } cases[] = {
      {{{-1, 1}}, -1, 99, 1, 0},
      {{{-1, 0.2f}, {0, 0.5f}, {1, 0.3f}}, 0, 1, 0.625f, 0.375f},
      {{{-1, 0.5f}, {2, 0.5f}}, 2, -1, 0.5f, 0.5f},  // equal: the later first
      {{{1, 0.1f}, {2, 0.1f}, {0, 0.6f}, {-1, 0.2f}}, 0, -1, 0.75f, 0.25f},
  };
  // Only lists that were cut down are rescaled: 0.5 and 0.3 are divided by their sum 0.8, while
  // the two halves of the third case stay as they are.
  for (const Case &c : cases) {
    List(c.in);
    Update();
    const TArray<EnvListEntry> &l = env->cloudList;
    ASSERT_EQ(l.Count(), c.second == 99 ? 1u : 2u);
    EXPECT_EQ(l[0].index, c.first);
    EXPECT_FLOAT_EQ(l[0].weight, c.w0);
    // Repeats the packing in EnvCloudUpdate: a single entry gives its own index, and 0 followed by
    // 1 gives 1.
    int32_t signature = l[0].index;
    if (l.Count() == 2) {
      EXPECT_EQ(l[1].index, c.second);
      EXPECT_FLOAT_EQ(l[1].weight, c.w1);
      signature = (int32_t)((uint32_t)signature << 8 | (uint32_t)l[1].index);
    }
    EXPECT_EQ(cloud.selection, signature);
    EXPECT_NE(cloud.models[0], nullptr);
    EXPECT_EQ(cloud.models[1] != nullptr, l.Count() == 2);
  }
}

TEST_F(CloudTest, ModelsAreRebuiltOnlyForANewSelection) {
  Record(u"a.dds", 2000, 0);
  Record(nullptr, 2000, 0);
  List({{-1, 1}});
  Update();
  HGrModel first = cloud.models[0];
  ASSERT_NE(first, nullptr);
  // The list has not changed, so neither has the signature, and the very same handle must remain.
  Update();
  EXPECT_EQ(cloud.models[0], first);
  EnvCloudInvalidate(&cloud);
  Update();
  EXPECT_NE(cloud.models[0], nullptr);
  // A layer without a texture has no model.
  List({{1, 0.6f}, {0, 0.4f}});
  Update();
  // The record without a texture is the heavier one and takes slot 0. Models keep their list
  // position, so the other stays in slot 1 and does not move up.
  EXPECT_EQ(cloud.models[0], nullptr);
  EXPECT_NE(cloud.models[1], nullptr);
}

TEST_F(CloudTest, ScrollsByTheWeightedSpeedAlongTheWind) {
  env->global.settings.cloudLayer.scrollSpeed = 2;
  Record(u"a.dds", 2000, 0)->cloudLayer.scrollSpeed = 4;
  List({{-1, 0.5f}, {0, 0.5f}});
  // The blended speed is 2 x 0.5 + 4 x 0.5 = 3. Only the first two wind components count; the
  // third is set so that using it would change the result.
  const float wind[3] = {1, 0.5f, 0.75f};
  EnvCloudUpdate(&cloud, 2, wind);
  EXPECT_FLOAT_EQ(cloud.scrollU, 3 * 2 * 1 * 0.01f);
  EXPECT_FLOAT_EQ(cloud.scrollV, 3 * 2 * 0.5f * 0.01f);
}

TEST_F(CloudTest, AlphaTexturesOnePerAltitude) {
  Record(u"a.dds", 3000, 0.5f);                   // the global record's altitude: shared
  Record(u"b.dds", 4000, 0);                      // no fade: no texture
  Record(u"c.dds", 5000, 0.5f, ENV_PART_HAZE);    // no cloud layer of its own
  Record(nullptr, 6000, 0.5f);                    // no clouds at all
  Record(u"d.dds", 7000, 0.1f);
  EnvCloudRebuildAlphaMasks(&cloud, Terrain());
  // The global settings are entered first, which puts 3000 in slot 0. Of the five records only the
  // last one adds an altitude.
  EXPECT_EQ(Masks(), 2u);
  EXPECT_EQ(cloud.alphaAltitudes[0], 3000);
  EXPECT_EQ(cloud.alphaAltitudes[1], 7000);
  EXPECT_EQ(cloud.selection, -2);

  // The layers that have one draw with it; the one without fade draws
  // with the two-stage material.
  List({{0, 0.5f}, {1, 0.4f}});
  Update();
  ASSERT_NE(cloud.models[0], nullptr);
  ASSERT_NE(cloud.models[1], nullptr);
  EXPECT_EQ(cloud.usesAlpha[0], 1u);
  EXPECT_EQ(cloud.usesAlpha[1], 0u);

  // A sixth altitude finds no slot.
  for (float altitude : {8000.0f, 9000.0f, 10000.0f, 11000.0f})
    Record(u"e.dds", altitude, 0.2f);
  // 3000 and 7000 are taken again, the next three altitudes fill the remaining slots, and 11000 is
  // left over. The queue is opened before the rebuild so that it catches the message.
  LogQueue *q = LogQueueOpen(0);
  EnvCloudRebuildAlphaMasks(&cloud, terrain);
  unsigned severity = 0;
  const char16_t *line = LogQueueRead(q, &severity);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::u16string(line), u"Maps can have a maximum of 5 cloud alpha textures.");
  EXPECT_EQ(severity, 1u);
  // One layer was turned away, so there is one line and no more.
  EXPECT_EQ(LogQueueRead(q, &severity), nullptr);
  LogQueueClose(q);
  EXPECT_EQ(Masks(), 5u);
  // That layer draws without one.
  List({{(int32_t)env->records.Count() - 1, 1}});
  Update();
  ASSERT_NE(cloud.models[0], nullptr);
  EXPECT_EQ(cloud.usesAlpha[0], 0u);
}

TEST_F(CloudTest, RejectedMaterialsLeaveTheLayerUndrawn) {
  EnvCloudRebuildAlphaMasks(&cloud, Terrain());
  ASSERT_EQ(Masks(), 1u);
  List({{-1, 1}});
  // The three-stage material is refused: the two-stage one stands in.
  rec.ScriptResult(DDI_CMD_SHADER_PREPARE, DDI_RESULT_UPDATE_FAILED, 1);
  Update();
  ASSERT_NE(cloud.models[0], nullptr);
  EXPECT_EQ(cloud.usesAlpha[0], 0u);
  // Both refused: no model, nothing drawn.
  rec.SetResult(DDI_CMD_SHADER_PREPARE, DDI_RESULT_UPDATE_FAILED);
  // The list is the same as before, so without this the update would keep the model it has and not
  // try the materials again.
  EnvCloudInvalidate(&cloud);
  Update();
  EXPECT_EQ(cloud.models[0], nullptr);
  TArray<HGrModel> list;
  const float eye[3] = {0, 0, 0};
  // An entry without a model is passed over, so the list stays empty although the layer has a
  // texture and full weight.
  EnvCloudBuildRenderList(&cloud, eye, &list);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(CloudTest, LayerFadesAsTheEyeNearsIt) {
  Record(u"a.dds", 1000, 0);
  // No masks are built in this test, so opacity, weight and distance alone decide the alpha.
  List({{-1, 0.75f}, {0, 0.25f}});
  Update();
  ASSERT_NE(cloud.models[0], nullptr);
  // The heavier layer at 3000 comes first, so alpha0 belongs to it and alpha1 to the record at
  // 1000.
  ASSERT_EQ(env->cloudList[0].index, -1);
  struct Case {
    float eyeHeight;  // the eye's altitude; z is its negative
    uint32_t count;
    uint32_t alpha0, alpha1;
  } cases[] = {
      {0, 2, 191, 63},     // both far: 255 x weight
      {3000, 0, 0, 0},     // at the first layer: the pass ends before the second
      {2750, 2, 47, 63},   // (250 / 500)^2 x 0.75 x 255 = 47.8
      {3250, 2, 47, 63},
      {1000, 1, 191, 0},   // at the second layer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.eyeHeight);
    TArray<HGrModel> list;
    // x and y only move the textures; the fade depends on the height alone.
    const float eye[3] = {100, 200, -c.eyeHeight};
    EnvCloudBuildRenderList(&cloud, eye, &list);
    ASSERT_EQ(list.Count(), c.count);
    if (c.count >= 1) {
      EXPECT_EQ(Alpha(list[0]), c.alpha0);
    }
    if (c.count == 2) {
      EXPECT_EQ(Alpha(list[1]), c.alpha1);
    }
  }
}

TEST_F(CloudTest, TexturesFollowTheGroundAndTheMap) {
  EnvCloudRebuildAlphaMasks(&cloud, Terrain());
  List({{-1, 1}});
  const float wind[3] = {1, 0, 0};
  EnvCloudUpdate(&cloud, 10, wind);  // scrollU 0.1
  ASSERT_EQ(cloud.usesAlpha[0], 1u);
  TArray<HGrModel> list;
  // x is a tenth of CLOUD_TEXTURE_SPAN, and y lies 3072 from the map's low edge, which is half its
  // height.
  const float eye[3] = {5614.4f, -2000 + 3072, 0};
  EnvCloudBuildRenderList(&cloud, eye, &list);
  ASSERT_EQ(list.Count(), 1u);
  const GrMatrix &t0 = TextureMatrix(list[0], 0);
  // The diagonal of the matrix holds the scales, column 3 the offsets.
  EXPECT_FLOAT_EQ(t0.m[0][0], 2);  // tiling
  EXPECT_FLOAT_EQ(t0.m[1][1], 2);
  EXPECT_FLOAT_EQ(t0.m[0][3], (0.1f + 0.1f) * 2);
  EXPECT_FLOAT_EQ(t0.m[1][3], (1072.0f / 56144) * 2);
  // The alpha texture spans the map rectangle (6144 x 6144) once.
  const GrMatrix &t1 = TextureMatrix(list[0], 1);
  EXPECT_FLOAT_EQ(t1.m[0][0], 56144.0f / 6144);
  EXPECT_FLOAT_EQ(t1.m[1][1], -56144.0f / 6144);
  // The map begins at x -1000, so the eye is 5614.4 + 1000 units into it.
  EXPECT_FLOAT_EQ(t1.m[0][3], 6614.4f / 6144);
  // 1 - 3072 / 6144. The eye sits halfway, so the flipped v is told by the negative scale above,
  // not by this offset.
  EXPECT_FLOAT_EQ(t1.m[1][3], 0.5f);
}

TEST_F(CloudTest, AlphaTexelsCutTheCloudsWhereTheGroundRises) {
  // The ground rises 100 units a corner eastwards.
  CTerrain *t = Terrain();
  // The cursor writes into the terrain itself. The far bounds are exclusive: 65 takes in corners 0
  // to 64.
  TGridCursor<float> cursor = TrnGetHeightRect(t, 0, 0, 65, 65);
  for (uint32_t y = 0; y < 65; ++y)
    for (uint32_t x = 0; x < 65; ++x) {
      GridTileCursorSeek(&cursor, x, y);
      *cursor.cell = -100.0f * (float)x;
    }
  uint32_t w = 0, h = 0;
  TArray<uint32_t> texels(64);
  // Thickness 2 x 0.25 x 3000 = 1500 below the layer.
  EnvCloudAlphaTexels(3000, 0.25f, t, &w, &h, &texels);
  ASSERT_EQ(w, 64u);  // 65 corners: 128, halved
  ASSERT_EQ(h, 64u);
  ASSERT_EQ(texels.Count(), 64u * 64);
  for (uint32_t i = 0; i < 64; ++i) {
    SCOPED_TRACE(i);
    // Uses the same integer division as the texel code, so both look at the same corner. Column 20
    // reads corner 20 with ground 2000, and 1 - 500 / 1500 gives alpha 170.
    double ground = 100.0 * (i * 65 / 64);
    double a = ground <= 1500 ? 1 : ground >= 3000 ? 0 : 1 - (ground - 1500) / 1500;
    uint32_t alpha = texels[40 * 64 + i] >> 24;
    // One step of tolerance, since single and double precision may cut to neighbouring whole
    // numbers.
    EXPECT_NEAR((double)alpha, std::floor(a * 255), 1.0);
    EXPECT_EQ(texels[40 * 64 + i] & 0xffffff, 0xffffffu);
    // Heights change only eastwards, so row 0 has to match row 40.
    EXPECT_EQ(texels[i], texels[40 * 64 + i]);
  }
}

}  // namespace
