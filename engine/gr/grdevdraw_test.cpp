#include "engine/gr/grdev.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/gr/grdebug.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

constexpr float FAR = 100;
// Texture flags of a layer whose argument is the diffuse colour: its shader
// takes hardware lights.
constexpr uint32_t LIT = 0x21;
// Material flag: the colour counts half.
constexpr uint32_t HALF_COLOR = 0x2000;
// A layer that blends with the frame makes the shader translucent, the
// only kind allowed in the back-to-front groups.
constexpr uint32_t BLEND = 3;

struct Draw {
  uint32_t cmd, model, index, geometry, snapshot, materialFlags, color, orderKey, lights;
};

// A batch as the back end reads it: changes and draws in order.
struct Batch {
  uint32_t ambient = 0, total = 0;
  std::vector<uint32_t> cmds;  // inner records
  std::vector<uint32_t> changeIds;
  std::vector<uint32_t> shaderFlags;
  std::vector<float> collageDepths;
  std::vector<Draw> draws;
};

Batch Parse(const GrRecorded &r) {
  Batch b;
  EXPECT_EQ(r.Get<uint32_t>(0), DDI_BATCH_HEADER_BYTES);
  b.ambient = r.arg;
  b.total = r.Get<uint32_t>(12);
  EXPECT_EQ(b.total, r.bytes.size());
  for (uint32_t at = DDI_BATCH_HEADER_BYTES; at < b.total;) {
    uint32_t bytes = r.Get<uint32_t>(at), cmd = r.Get<uint32_t>(at + 4);
    b.cmds.push_back(cmd);
    if (cmd == DDI_CMD_BATCH_SHADER || cmd == DDI_CMD_BATCH_COLLAGE) {
      EXPECT_EQ(bytes, DDI_BATCH_CHANGE_BYTES);
      b.changeIds.push_back(r.Get<uint32_t>(at + 8));
      if (cmd == DDI_CMD_BATCH_COLLAGE)
        b.collageDepths.push_back(r.Get<float>(at + 12));
      else
        b.shaderFlags.push_back(r.Get<uint32_t>(at + 12));
    } else {
      EXPECT_EQ(bytes, DDI_DRAW_BYTES);
      Draw d;
      uint32_t *w = &d.cmd;
      for (uint32_t i = 0; i < 9; ++i)
        w[i] = r.Get<uint32_t>(at + 4 + 4 * i);
      b.draws.push_back(d);
    }
    at += bytes;
  }
  return b;
}

// A recording device, a camera at the origin looking along +z with a
// square perspective to FAR, and a small triangle to build models from.
class GrDrawModels : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    const float rect[4] = {-1, -1, 1, 1};
    // Models are placed from the world transform: start from none.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
    const float tri[9] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0, 0.1f, 0};
    const uint16_t idx[3] = {0, 1, 2};
    geoset = Keep(GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0));
  }
  void TearDown() override {
    GrDeviceFlush(device);
    for (size_t i = handles.size(); i--;)
      HandleClose(handles[i]);
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPop(t, 1);
    HandleClose(device);
  }
  HHandle Keep(HHandle h) {
    EXPECT_TRUE(h);
    handles.push_back(h);
    return h;
  }
  HGrTexture Texture() {
    Coord2u dims(4, 4);
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    memset(bits[0], (int)handles.size(), 64);
    HGrTexture t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return Keep(t);
  }
  // One texture is one collage; one layer of one operation and texture
  // flags is one shader.
  HGrMaterial Material(HGrTexture texture, uint32_t sortOrder, uint32_t flags = 0,
                       uint32_t op = GR_TEXOP_LOAD, uint32_t texFlags = 0) {
    return Keep(
        GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, flags, sortOrder));
  }
  // A one-submodel model at distance z in front of the camera, bound to
  // the current view.
  HGrModel Model(HGrMaterial material, float z, uint32_t color = 0xffffffff) {
    HGrModel m = Keep(GrModelCreate(1, &geoset, &material, nullptr, &color));
    GrTransformPush(GR_TRANSFORM_WORLD);
    const float at[3] = {0, 0, z};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(m, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetView(m);
    return m;
  }
  // A new view (and so a new snapshot) a hair behind the last.
  void NextView() {
    const float step[3] = {0, 0, -0.001f};
    GrTransformTranslate(GR_TRANSFORM_VIEW, step);
  }
  uint32_t Id(HGrModel m) { return GrModelObjectGetId(IGrModelFromHandle(m)); }
  std::vector<Batch> DrawAndFlush(const std::vector<HGrModel> &models, uint32_t flags = 0) {
    rec.Clear();
    GrDeviceDrawModels(device, (uint32_t)models.size(), models.data(), flags);
    EXPECT_TRUE(GrDeviceFlush(device));
    std::vector<Batch> batches;
    for (const GrRecorded *r : rec.Find(DDI_CMD_DRAW_BATCH))
      batches.push_back(Parse(*r));
    return batches;
  }
  std::vector<uint32_t> DrawnModels(const std::vector<Batch> &batches) {
    std::vector<uint32_t> ids;
    for (const Batch &b : batches)
      for (const Draw &d : b.draws)
        ids.push_back(d.model);
    return ids;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  HGrGeoset geoset = nullptr;
  std::vector<HHandle> handles;
};
using GrDrawModelsDeathTest = GrDrawModels;

TEST_F(GrDrawModels, FrontToBackByMaterialGroupsCollagesByNearestDepth) {
  HGrTexture x = Texture(), y = Texture();
  HGrMaterial onX = Material(x, 1), onY = Material(y, 1);
  HGrModel a = Model(onX, 10);
  NextView();
  HGrModel c = Model(onX, 1);
  HGrModel b = Model(onY, 5);
  std::vector<Batch> batches = DrawAndFlush({b, c, a});
  ASSERT_EQ(batches.size(), 1u);
  // Collage X is nearest at 1, so A and C come first, and among them the
  // older view (A's) before the nearer submodel.
  EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(a), Id(c), Id(b)}));
  const Batch &batch = batches[0];
  EXPECT_LT(batch.draws[0].snapshot, batch.draws[1].snapshot);
  // One shader: one shader change, then a collage change per collage block,
  // each with the collage's nearest depth.
  EXPECT_EQ(batch.cmds, (std::vector<uint32_t>{DDI_CMD_BATCH_SHADER, DDI_CMD_BATCH_COLLAGE,
                                                DDI_CMD_BATCH_DRAW_GEOSET,
                                                DDI_CMD_BATCH_DRAW_GEOSET, DDI_CMD_BATCH_COLLAGE,
                                                DDI_CMD_BATCH_DRAW_GEOSET}));
  ASSERT_EQ(batch.collageDepths.size(), 2u);
  EXPECT_LT(batch.collageDepths[0], batch.collageDepths[1]);
  // One group of one sort type: one run for the back end.
  for (const Draw &d : batch.draws)
    EXPECT_EQ(d.orderKey, 0u);
}

TEST_F(GrDrawModels, BackToFrontGivesEachDrawItsOwnKey) {
  HGrMaterial m = Material(Texture(), 4, 0, BLEND);
  GrMaterialDrawInfo info;
  IGrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
  ASSERT_EQ(info.sortOrder, 4u);
  HGrModel near = Model(m, 5), far = Model(m, 9);
  std::vector<Batch> batches = DrawAndFlush({near, far});
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(far), Id(near)}));
  EXPECT_NE(batches[0].draws[0].orderKey, batches[0].draws[1].orderKey);
}

TEST_F(GrDrawModels, GroupsFollowEachOtherLowestFirst) {
  HGrTexture t = Texture();
  // Groups 12 (by state), 4 (back to front) and 1 (front to back).
  HGrModel byState = Model(Material(t, 12), 2);
  HGrModel back = Model(Material(t, 4, 0, BLEND), 3);
  HGrModel front = Model(Material(t, 1), 50);
  std::vector<Batch> batches = DrawAndFlush({byState, back, front});
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(front), Id(back), Id(byState)}));
  // A new group starts a new run.
  EXPECT_EQ(batches[0].draws[0].orderKey, 0u);
  EXPECT_EQ(batches[0].draws[1].orderKey, 1u);
  EXPECT_EQ(batches[0].draws[2].orderKey, 2u);
}

TEST_F(GrDrawModels, BatchRecordsCarryTheSubmodel) {
  HGrMaterial half = Material(Texture(), 1, HALF_COLOR);
  HGrModel m = Model(half, 3, 0xFF8040C1);
  std::vector<Batch> batches = DrawAndFlush({m});
  ASSERT_EQ(batches.size(), 1u);
  const Batch &b = batches[0];
  EXPECT_EQ(b.ambient, GrLightGetAmbient());
  EXPECT_EQ(b.total, DDI_BATCH_HEADER_BYTES + 2 * DDI_BATCH_CHANGE_BYTES + DDI_DRAW_BYTES);
  ASSERT_EQ(b.draws.size(), 1u);
  const GrSubmodel *s = GrModelGetSubmodel(IGrModelFromHandle(m), 0);
  const Draw &d = b.draws[0];
  EXPECT_EQ(d.cmd, DDI_CMD_BATCH_DRAW_GEOSET);
  EXPECT_EQ(d.model, Id(m));
  EXPECT_EQ(d.index, 0u);
  EXPECT_EQ(d.geometry, (uint32_t)s->geosetId);
  EXPECT_EQ(d.snapshot, (uint32_t)s->snapshotId);
  EXPECT_EQ(b.changeIds, (std::vector<uint32_t>{(uint32_t)s->shaderId, (uint32_t)s->collageId}));
  // Every channel halved.
  EXPECT_EQ(d.color, 0x7F402060u);
  EXPECT_EQ(d.lights, 0u);
}

// Kept depths are the previous call's, and a shader the tables have never
// held counts as nearest of all. Runs in a fresh process, so that no other
// test's shaders are in the tables yet.
TEST_F(GrDrawModelsDeathTest, KeptDepthsAreThePreviousCalls) {
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [&] {
    HGrTexture t = Texture();
    HGrModel old = Model(Material(t, 1), 5);
    // A second shader, made after the first, so with a higher id.
    const uint32_t ops[2] = {GR_TEXOP_LOAD, 4};
    const HGrTexture two[2] = {t, t};
    HGrModel fresh =
        Model(Keep(GrMaterialCreate(2, two, ops, nullptr, nullptr, nullptr, 0, 1)), 50);
    const std::vector<uint32_t> oldFirst = {Id(old), Id(fresh)};
    const std::vector<uint32_t> freshFirst = {Id(fresh), Id(old)};
    struct Step {
      std::vector<HGrModel> models;
      uint32_t flags;
      const std::vector<uint32_t> *expected;
    } steps[] = {
        {{old}, 0, nullptr},
        // Beyond the tables' end: nearest.
        {{old, fresh}, GR_MODEL_QUEUE_KEEP_DEPTHS, &freshFirst},
        {{old, fresh}, 0, &oldFirst},
        // The old shader was not in the previous call: it is the farther.
        {{fresh}, 0, nullptr},
        {{old, fresh}, GR_MODEL_QUEUE_KEEP_DEPTHS, &freshFirst},
    };
    int failures = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
      std::vector<uint32_t> drawn = DrawnModels(DrawAndFlush(steps[i].models, steps[i].flags));
      if (steps[i].expected && drawn != *steps[i].expected) {
        fprintf(stderr, "step %zu: drew %u first\n", i, drawn.empty() ? 0 : drawn[0]);
        ++failures;
      }
    }
    return failures ? 1 : 0;
  };
  EXPECT_EXIT(_exit(check()), testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(GrDrawModels, EmptyCallsCountAndWriteNothing) {
  uint64_t calls = GrPerfGetCounter(GR_COUNTER_DRAW_MODELS_CALLS, GR_PERIOD_CURRENT);
  uint64_t models = GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT);
  EXPECT_TRUE(DrawAndFlush({}).empty());
  // A model behind the camera has nothing to draw.
  HGrModel behind = Model(Material(Texture(), 1), -5);
  EXPECT_TRUE(DrawAndFlush({behind}).empty());
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_MODELS_CALLS, GR_PERIOD_CURRENT), calls + 2);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT), models + 1);
}

TEST_F(GrDrawModels, ALightPastTheSlotsEndsTheBatch) {
  const uint8_t white[3] = {255, 255, 255};
  HGrLightZone full = Keep(GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE));
  HGrLightZone other = Keep(GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE));
  for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
    Keep(GrLightCreateInZone(full, GR_LIGHT_DIRECTIONAL, white, 1));
  Keep(GrLightCreateInZone(other, GR_LIGHT_DIRECTIONAL, white, 1));
  HGrTexture t = Texture();
  HGrModel first = Model(Material(t, 1, 0, GR_TEXOP_LOAD, LIT), 5);
  HGrModel second = Model(Material(t, 2, 0, GR_TEXOP_LOAD, LIT), 5);
  HGrModel unlit = Model(Material(t, 3), 5);
  GrModelsSetLightZone(1, &first, full);
  GrModelsSetLightZone(1, &second, other);
  GrModelsSetLightZone(1, &unlit, other);

  std::vector<Batch> batches = DrawAndFlush({unlit, second, first});
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(DrawnModels({batches[0]}), (std::vector<uint32_t>{Id(first)}));
  EXPECT_EQ(batches[0].draws[0].lights, 0xFFFFFFFFu);
  // The next batch binds afresh: the 33rd light takes a slot again.
  EXPECT_EQ(DrawnModels({batches[1]}), (std::vector<uint32_t>{Id(second), Id(unlit)}));
  EXPECT_EQ(__builtin_popcount(batches[1].draws[0].lights), 1);
  EXPECT_EQ(batches[1].draws[1].lights, 0u);
  // Light records precede the batch that uses them.
  std::vector<uint32_t> cmds;
  for (uint32_t cmd : rec.Commands())
    if (cmd == DDI_CMD_LIGHT || cmd == DDI_CMD_DRAW_BATCH)
      cmds.push_back(cmd);
  std::vector<uint32_t> expected(GR_LIGHT_SLOTS, DDI_CMD_LIGHT);
  expected.push_back(DDI_CMD_DRAW_BATCH);
  expected.push_back(DDI_CMD_LIGHT);
  expected.push_back(DDI_CMD_DRAW_BATCH);
  EXPECT_EQ(cmds, expected);
}

// A debug drawing mode with an override material lights every draw; the
// overlay mode has none and changes nothing.
TEST_F(GrDrawModels, DebugOverrideLightsEveryDraw) {
  const uint8_t white[3] = {255, 255, 255};
  HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE));
  Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, white, 1));
  HGrModel unlit = Model(Material(Texture(), 1), 5);
  GrModelsSetLightZone(1, &unlit, zone);
  struct Case {
    uint32_t mode;
    bool lit;
  } cases[] = {{0, false}, {1, false}, {2, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    GrDeviceSetDebugMode(device, c.mode);
    std::vector<Batch> batches = DrawAndFlush({unlit});
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].draws.size(), 1u);
    EXPECT_EQ(batches[0].draws[0].lights != 0, c.lit);
  }
  GrDeviceSetDebugMode(device, 0);
}

// In a debug drawing mode every draw is written with the override's shader,
// texture set and flags, and the batch's size counts the changes that are
// written: draws of different materials that meet in one override entry
// share its shader and collage change.
TEST_F(GrDrawModels, DebugOverrideReplacesTheMaterialOfEveryDraw) {
  constexpr uint32_t FLAGS = 0x20000 | GR_MATERIAL_DISABLE_CULLING;
  // Flags 0xE0000 stay only on translucent materials whose layers blend
  // in different ways; those draw back to front.
  auto blended = [&](uint32_t op) {
    const HGrTexture two[2] = {Texture(), Texture()};
    const uint32_t ops[2] = {BLEND, op};
    return Keep(GrMaterialCreate(2, two, ops, nullptr, nullptr, nullptr, FLAGS, 4));
  };
  HGrMaterial own = blended(5), other = blended(4);
  HGrModel a = Model(own, 5), b = Model(other, 6);
  GrMaterialDrawInfo ownInfo, otherInfo;
  IGrMaterialGetDrawInfo(IGrMaterialFromHandle(own), &ownInfo);
  IGrMaterialGetDrawInfo(IGrMaterialFromHandle(other), &otherInfo);
  ASSERT_EQ(ownInfo.materialFlags & FLAGS, FLAGS);
  ASSERT_EQ(otherInfo.materialFlags & FLAGS, FLAGS);
  ASSERT_NE(ownInfo.shaderId, otherInfo.shaderId);
  ASSERT_NE(ownInfo.collageId, otherInfo.collageId);

  struct Case {
    uint32_t mode;
    int entry;  // -1: the draws keep their own materials
  } cases[] = {{0, -1}, {1, -1}, {5, 5}, {2, 1}, {0, -1}};
  float farDepth = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    GrDeviceSetDebugMode(device, c.mode);
    std::vector<Batch> batches = DrawAndFlush({a, b});
    ASSERT_EQ(batches.size(), 1u);
    const Batch &batch = batches[0];
    ASSERT_EQ(batch.draws.size(), 2u);
    std::vector<uint32_t> changes, flags, drawFlags;
    if (c.entry < 0) {
      // Both shaders and both collages, the farther draw first.
      EXPECT_EQ(DrawnModels(batches), (std::vector<uint32_t>{Id(b), Id(a)}));
      changes = {(uint32_t)otherInfo.shaderId, (uint32_t)otherInfo.collageId,
                 (uint32_t)ownInfo.shaderId, (uint32_t)ownInfo.collageId};
      flags = {otherInfo.shaderFlags, ownInfo.shaderFlags};
      drawFlags = {otherInfo.materialFlags, ownInfo.materialFlags};
      farDepth = batch.collageDepths[0];
    } else {
      const GrDebugOverride::Entry &e =
          GrDeviceGetDebugOverride(GrDeviceFromHandle(device))->m_entries[c.entry];
      changes = {(uint32_t)e.shaderId, (uint32_t)e.collageId};
      flags = {e.shaderFlags};
      drawFlags = {e.materialFlags, e.materialFlags};
      EXPECT_EQ(e.materialFlags, 0x180u);
      // The override collage was never measured: the change carries the
      // nearest depth of the collage it stands in for.
      EXPECT_EQ(batch.collageDepths[0], farDepth);
    }
    EXPECT_EQ(batch.changeIds, changes);
    EXPECT_EQ(batch.shaderFlags, flags);
    EXPECT_EQ(batch.draws[0].materialFlags, drawFlags[0]);
    EXPECT_EQ(batch.draws[1].materialFlags, drawFlags[1]);
    // Parse checked that the header's total is the record's size; here it
    // is also what the records written add up to.
    EXPECT_EQ(batch.total, DDI_BATCH_HEADER_BYTES + changes.size() * DDI_BATCH_CHANGE_BYTES +
                               2 * DDI_DRAW_BYTES);
  }
  GrDeviceSetDebugMode(device, 0);
  // The models' own materials are untouched by the override.
  const GrSubmodel *s = GrModelGetSubmodel(IGrModelFromHandle(a), 0);
  EXPECT_EQ(s->shaderId, ownInfo.shaderId);
  EXPECT_EQ(s->materialFlags, ownInfo.materialFlags);
}

TEST_F(GrDrawModelsDeathTest, HandlesMustBeModels) {
  HGrMaterial material = Material(Texture(), 1);
  EXPECT_DEATH(GrDeviceDrawModels(device, 1, &material, 0), "accessKey");
}

}  // namespace
