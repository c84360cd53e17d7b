#include "engine/gr/grlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlightpart.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

// A grid of square cells `tiles` world units wide over the rectangle; items
// sit in every cell their circle's square touches.
struct IPartition {
  float rect[4];
  uint32_t tiles;
  uint32_t nx = 0, ny = 0;
  std::vector<std::vector<void *>> cells;
  std::map<void *, std::vector<uint32_t>> cellsOf;
  std::vector<uint32_t> collected;
};

namespace {

int s_livePartitions = 0;

uint32_t Clamp(float v, uint32_t n) {
  if (!(v > 0))
    return 0;
  return std::min((uint32_t)v, n - 1);
}

IPartition *FakeInit() {
  ++s_livePartitions;
  return new IPartition{};
}

void FakeSetup(IPartition *p, const float rect[4], uint32_t tiles) {
  std::copy(rect, rect + 4, p->rect);
  p->tiles = tiles;
  p->nx = (uint32_t)std::ceil((rect[2] - rect[0]) / tiles);
  p->ny = (uint32_t)std::ceil((rect[3] - rect[1]) / tiles);
  p->cells.assign(p->nx * p->ny, {});
  p->cellsOf.clear();
}

PartitionCellRange FakeRange(IPartition *p, const float r[4]) {
  const float size = (float)p->tiles;
  return {Clamp((r[0] - p->rect[0]) / size, p->nx), Clamp((r[1] - p->rect[1]) / size, p->ny),
          Clamp((r[2] - p->rect[0]) / size, p->nx), Clamp((r[3] - p->rect[1]) / size, p->ny)};
}

void FakeRemove(IPartition *p, void *item) {
  auto it = p->cellsOf.find(item);
  if (it == p->cellsOf.end())
    return;
  for (uint32_t c : it->second) {
    std::vector<void *> &cell = p->cells[c];
    cell.erase(std::find(cell.begin(), cell.end(), item));
  }
  p->cellsOf.erase(it);
}

void FakeInsertCircle(IPartition *p, void *item, float x, float y, float radius) {
  FakeRemove(p, item);
  const float square[4] = {x - radius, y - radius, x + radius, y + radius};
  PartitionCellRange r = FakeRange(p, square);
  for (uint32_t cy = r.y0; cy <= r.y1; ++cy) {
    for (uint32_t cx = r.x0; cx <= r.x1; ++cx) {
      p->cells[cy * p->nx + cx].push_back(item);
      p->cellsOf[item].push_back(cy * p->nx + cx);
    }
  }
}

void FakeRemoveAll(IPartition *p) {
  for (std::vector<void *> &cell : p->cells)
    cell.clear();
  p->cellsOf.clear();
}

void FakeCollect(IPartition *p, const PartitionCellRange &r) {
  p->collected.clear();
  for (uint32_t cy = r.y0; cy <= r.y1; ++cy) {
    for (uint32_t cx = r.x0; cx <= r.x1; ++cx)
      p->collected.push_back(cy * p->nx + cx);
  }
}

uint32_t FakeCollectedCount(IPartition *p) {
  return (uint32_t)p->collected.size();
}

uint32_t FakeCellItems(IPartition *p, uint32_t collected, void *const **items) {
  std::vector<void *> &cell = p->cells[p->collected[collected]];
  *items = cell.data();
  return (uint32_t)cell.size();
}

void FakeDestroy(IPartition *p) {
  EXPECT_TRUE(p->cellsOf.empty()) << "emptied before it goes";
  --s_livePartitions;
  delete p;
}

const GrLightPartitionProcs FAKE_PARTITION = {
    FakeInit,       FakeSetup,   FakeInsertCircle,   FakeRemove,    FakeRemoveAll,
    FakeRange,      FakeCollect, FakeCollectedCount, FakeCellItems, FakeDestroy,
};

const uint8_t WHITE[3] = {255, 255, 255};

// A light record's payload.
struct Sent {
  uint32_t slot;
  uint32_t type;
  float words[11];
};

struct LightFixture : testing::Test {
  GrRecorder rec;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  uint32_t devId = GrDeviceGetId(GrDeviceFromHandle(dev));
  GrLightPartitionProcs prevProcs = GrLightSetPartitionProcs(FAKE_PARTITION);

  LightFixture() {
    GrLightUnbindAll();
    GrLightFrameStats();
    rec.Clear();
  }
  ~LightFixture() override {
    GrLightSetPartitionProcs(prevProcs);
    HandleClose(dev);
    EXPECT_EQ(GrLightZoneGetCurrent(), nullptr) << "every zone of the test went";
    EXPECT_EQ(s_livePartitions, 0);
  }

  // Ends the sub-frame (which unbinds every slot) and returns the light
  // records it carried.
  std::vector<Sent> Flush() {
    GrDeviceFlush(dev);
    return Received();
  }
  // The same with the slots left bound.
  std::vector<Sent> Submit() {
    GrDeviceSubmit(GrDeviceFromHandle(dev));
    return Received();
  }
  std::vector<Sent> Received() {
    std::vector<Sent> sent;
    for (const GrRecorded *r : rec.Find(DDI_CMD_LIGHT)) {
      EXPECT_EQ(r->bytes.size(), 60u);
      Sent s = {r->arg, r->Get<uint32_t>(12), {}};
      for (uint32_t i = 0; i < 11; ++i)
        s.words[i] = r->Get<float>(16 + 4 * i);
      sent.push_back(s);
    }
    rec.Clear();
    return sent;
  }

  uint32_t Bind(HGrLight light, uint32_t batchMask = 0) {
    return GrLightBindSlot(devId, light, batchMask);
  }

  // A light from each slot: slot order is reuse order, so the next free
  // slot is whichever the earlier tests left at the front.
  std::vector<HGrLight> FillSlots(HGrLightZone zone) {
    std::vector<HGrLight> lights;
    for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
      lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1.0f));
    return lights;
  }
  static void CloseAll(const std::vector<HGrLight> &lights) {
    for (HGrLight light : lights)
      HandleClose(light);
  }
};

GrBound BoundAt(float x, float y, float z, float half) {
  GrBound bound;
  const float min[3] = {x - half, y - half, z - half};
  const float max[3] = {x + half, y + half, z + half};
  GrBoundFromBox(&bound, min, max);
  return bound;
}

TEST_F(LightFixture, RecordCarriesTheTwelveWordsInOrder) {
  const float inf = UNATTENUATING_NEAR_DIST;
  struct Case {
    uint32_t type;
    uint8_t color[3];
    float intensity;
    float words[11];
  };
  // Directional: (1, 1, 0) scaled by the world's (2, 1, 1) and normalised;
  // the world's translation does not turn a direction. Omni: (1, 2, 3)
  // scaled and moved by (10, 20, 30).
  const float s5 = 1.0f / std::sqrt(5.0f);
  const Case cases[] = {
      {GR_LIGHT_DIRECTIONAL, {255, 128, 0}, 2.0f,
       {2.0f, 1.0039216f, 0.0f, 0.2f, 0.4f, 0.6f, 2 * s5, s5, 0, inf, inf}},
      {GR_LIGHT_OMNI, {51, 0, 255}, 0.5f,
       {0.1f, 0.0f, 0.5f, 0.2f, 0.4f, 0.6f, 12, 22, 33, 4.0f, 8.0f}},
  };
  const uint8_t second[3] = {51, 102, 153};
  const float translate[3] = {10, 20, 30};
  const float scale[3] = {2, 1, 1};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, translate);
  GrTransformScale(GR_TRANSFORM_WORLD, scale);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    HGrLight light = GrLightCreate(c.type, c.color, c.intensity);
    GrLightSetAmbient(light, second, 1.0f);
    if (c.type == GR_LIGHT_DIRECTIONAL) {
      const float dir[3] = {1, 1, 0};
      GrLightSetDirection(light, dir, true);
    } else {
      const float pos[3] = {1, 2, 3};
      GrLightSetPosition(light, pos, true);
      GrLightSetRange(light, 4.0f, 8.0f);
    }
    uint32_t slot = Bind(light);
    std::vector<Sent> sent = Flush();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, slot);
    EXPECT_EQ(sent[0].type, c.type);
    for (uint32_t i = 0; i < 11; ++i)
      EXPECT_FLOAT_EQ(sent[0].words[i], c.words[i]) << "word " << i + 1;
    HandleClose(light);
  }
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

TEST_F(LightFixture, SlotsAreReusedLeastRecentlyBoundFirst) {
  HGrLightZone zone = GrLightZoneCreate(0);
  std::vector<HGrLight> lights = FillSlots(zone);
  std::vector<uint32_t> slots;
  uint32_t mask = 0;
  for (HGrLight light : lights) {
    slots.push_back(Bind(light, mask));
    mask |= 1u << slots.back();
  }
  EXPECT_EQ(mask, 0xFFFFFFFFu) << "every light has its own slot";
  EXPECT_EQ(Flush().size(), 32u);

  // Within one sub-frame: a light still in its slot sends nothing, even
  // when its bit is already in the batch; a full batch gives no slot; a
  // light whose data changed takes its slot again and is sent again.
  for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i)
    EXPECT_EQ(Bind(lights[i]), slots[i]) << "a free slot goes back to its light";
  EXPECT_EQ(Submit().size(), 32u);
  EXPECT_EQ(Bind(lights[3], 1u << slots[3]), slots[3]);
  HGrLight extra = GrLightCreateInZone(zone, GR_LIGHT_OMNI, WHITE, 1.0f);
  EXPECT_EQ(Bind(extra, 0xFFFFFFFFu), GR_LIGHT_SLOTS);
  GrLightSetDiffuse(lights[5], WHITE, 0.5f);
  EXPECT_EQ(Bind(lights[5], 0), slots[5]);
  // The extra light evicts the least recently bound: lights[0], as the
  // later ones were bound after it and lights[3] and [5] again since.
  EXPECT_EQ(Bind(extra, 0), slots[0]);
  EXPECT_EQ(Bind(lights[0], 1u << slots[0]), slots[1]) << "its old slot is in the batch";
  std::vector<Sent> sent = Flush();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].slot, slots[5]);
  EXPECT_FLOAT_EQ(sent[0].words[0], 0.5f);
  EXPECT_EQ(sent[1].slot, slots[0]);
  EXPECT_EQ(sent[1].type, GR_LIGHT_OMNI);
  EXPECT_EQ(sent[2].slot, slots[1]);

  // The flush unbound every slot: each light is sent again.
  Bind(lights[7]);
  EXPECT_EQ(Flush().size(), 1u);
  HandleClose(extra);
  CloseAll(lights);
  HandleClose(zone);
}

TEST_F(LightFixture, ClosedLightGivesUpItsSlot) {
  HGrLightZone zone = GrLightZoneCreate(0);
  std::vector<HGrLight> lights = FillSlots(zone);
  std::vector<uint32_t> slots;
  for (HGrLight light : lights)
    slots.push_back(Bind(light));
  Submit();
  // A slot left pointing at a closed light would never be reused first, and
  // a new light at the same address would pass for it and not be sent.
  HandleClose(lights[9]);
  HGrLight next = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 3.0f);
  EXPECT_EQ(Bind(next), slots[9]);
  EXPECT_EQ(Bind(lights[0]), slots[0]) << "still bound";
  std::vector<Sent> sent = Flush();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FLOAT_EQ(sent[0].words[0], 3.0f);
  lights.erase(lights.begin() + 9);
  CloseAll(lights);
  HandleClose(next);
  HandleClose(zone);
}

// Which of the test's lights a gather bound, by their red channel.
std::vector<float> GatheredReds(const std::vector<Sent> &sent) {
  std::vector<float> reds;
  for (const Sent &s : sent)
    reds.push_back(s.words[0]);
  std::sort(reds.begin(), reds.end());
  return reds;
}

HGrLight Omni(HGrLightZone zone, uint8_t red, float x, float y, float range) {
  const uint8_t color[3] = {red, 0, 0};
  HGrLight light = zone ? GrLightCreateInZone(zone, GR_LIGHT_OMNI, color, 255.0f)
                        : GrLightCreate(GR_LIGHT_OMNI, color, 255.0f);
  const float pos[3] = {x, y, 0};
  GrLightSetPosition(light, pos, false);
  if (range != UNATTENUATING_NEAR_DIST)
    GrLightSetRange(light, 0, range);
  return light;
}

TEST_F(LightFixture, GatherWalksOwnZoneThenZoneThenDefault) {
  const float inf = UNATTENUATING_NEAR_DIST;
  HGrLight world = Omni(nullptr, 1, 0, 0, inf);  // makes the default zone, current
  HGrLightZone plain = GrLightZoneCreate(0);
  HGrLightZone exclusive = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
  HGrLightZone own = GrLightZoneCreate(0);
  std::vector<HGrLight> lights = {
      world,
      Omni(plain, 2, 0, 0, inf),
      Omni(exclusive, 3, 0, 0, inf),
      Omni(own, 4, 0, 0, inf),
      Omni(plain, 5, 100, 100, 10),  // ranged, far from the bound
      Omni(plain, 6, 5, 0, 10),      // ranged, near it
      Omni(plain, 7, 0, 0, inf),     // disabled
  };
  GrLightDisable(lights[6]);
  const uint8_t color[3] = {8, 0, 0};
  HGrLight sun = GrLightCreateInZone(plain, GR_LIGHT_DIRECTIONAL, color, 255.0f);
  lights.push_back(sun);

  CGrLightZone *plainPtr = GrLightZoneFromHandle(plain);
  CGrLightZone *exclusivePtr = GrLightZoneFromHandle(exclusive);
  CGrLightZone *ownPtr = GrLightZoneFromHandle(own);
  struct Case {
    const char *name;
    CGrLightZone *zone, *ownZone;
    bool includeOmni;
    std::vector<float> reds;
  };
  const Case cases[] = {
      {"current is the default", nullptr, nullptr, true, {1}},
      {"zone, then default", plainPtr, nullptr, true, {1, 2, 6, 8}},
      {"directional only", plainPtr, nullptr, false, {8}},
      {"exclusive zone", exclusivePtr, nullptr, true, {3}},
      {"own zone first", exclusivePtr, ownPtr, true, {3, 4}},
  };
  const GrBound bound = BoundAt(0, 0, 0, 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t slotMask = 0xDEAD, batchMask = 0;
    EXPECT_TRUE(GrLightGather(devId, c.zone, c.ownZone, &bound, c.includeOmni, &slotMask,
                              &batchMask));
    EXPECT_EQ(slotMask, batchMask);
    std::vector<Sent> sent = Flush();
    EXPECT_EQ((uint32_t)__builtin_popcount(slotMask), sent.size());
    EXPECT_EQ(GatheredReds(sent), c.reds);
  }

  // With the current zone gone, the default zone is current again; with no
  // zone at all the gather finds nothing.
  GrLightZoneSetCurrent(plain);
  EXPECT_EQ(GrLightZoneGetCurrent(), plainPtr);
  CloseAll(lights);
  HandleClose(plain);
  EXPECT_EQ(GrLightZoneGetCurrent(), nullptr) << "the default zone went with its last light";
  uint32_t slotMask = 0, batchMask = 0;
  EXPECT_TRUE(GrLightGather(devId, nullptr, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0u);
  HandleClose(exclusive);
  HandleClose(own);
}

TEST_F(LightFixture, CurrentZoneFallsBackToTheDefault) {
  HGrLight world = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
  CGrLightZone *defaultZone = GrLightZoneGetCurrent();
  ASSERT_NE(defaultZone, nullptr);
  HGrLightZone zone = GrLightZoneCreate(0);
  GrLightZoneSetCurrent(zone);
  HandleClose(zone);
  EXPECT_EQ(GrLightZoneGetCurrent(), defaultZone);
  HandleClose(world);
}

TEST_F(LightFixture, GatherStopsWhenTheSlotsRunOut) {
  HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
  std::vector<HGrLight> lights = FillSlots(zone);
  const GrBound bound = BoundAt(0, 0, 0, 1);
  uint32_t slotMask, batchMask = 0;
  CGrLightZone *zonePtr = GrLightZoneFromHandle(zone);
  EXPECT_TRUE(GrLightGather(devId, zonePtr, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0xFFFFFFFFu);

  // A 33rd light (the newest directional one, so first in the zone) finds
  // no slot outside a full batch.
  HGrLight extra = GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
  batchMask = 0xFFFFFFFF;
  EXPECT_FALSE(GrLightGather(devId, zonePtr, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0u);
  // With slot 0 left, the extra light takes it from the light there (the
  // next in the zone), which then finds none; what was bound stays in both
  // masks.
  batchMask = 0xFFFFFFFE;
  EXPECT_FALSE(GrLightGather(devId, zonePtr, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0x1u);
  EXPECT_EQ(batchMask, 0xFFFFFFFFu);
  EXPECT_EQ(Submit().size(), 33u);
  HandleClose(extra);
  batchMask = 0;
  EXPECT_TRUE(GrLightGather(devId, zonePtr, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0xFFFFFFFFu);

  // The frame's largest per-zone count reaches the counter once.
  GrPerfStartup();
  GrLightFrameStats();
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT), 32u);
  GrLightFrameStats();
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT), 32u);
  CloseAll(lights);
  HandleClose(zone);
}

TEST_F(LightFixture, PartitionOffersNearbyRangedLightsOnce) {
  const float inf = UNATTENUATING_NEAR_DIST;
  HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
  CGrLightZone *zonePtr = GrLightZoneFromHandle(zone);
  // Made before the partition: the ranged ones move into it.
  std::vector<HGrLight> lights = {
      Omni(zone, 1, 10, 10, 15),  // spans many cells
      Omni(zone, 2, 90, 90, 5),
      Omni(zone, 3, 50, 50, inf),  // unranged: in the list, offered everywhere
  };
  const float bounds[4] = {0, 0, 100, 100};
  GrLightZoneSetPartition(zone, bounds, 10);
  lights.push_back(Omni(zone, 4, 12, 8, 4));  // made after it

  struct Case {
    float x, y;
    std::vector<float> reds;
  };
  const Case cases[] = {{10, 10, {1, 3, 4}}, {90, 90, {2, 3}}, {50, 10, {3}}};
  auto gather = [&](const Case &c) {
    const GrBound bound = BoundAt(c.x, c.y, 0, 2);
    uint32_t slotMask, batchMask = 0;
    GrPerfStartup();
    EXPECT_TRUE(GrLightGather(devId, zonePtr, nullptr, &bound, true, &slotMask, &batchMask));
    EXPECT_EQ(GatheredReds(Flush()), c.reds);
    // A light in several of the cells is still offered once.
    GrLightFrameStats();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT), c.reds.size());
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    gather(c);
  }

  // A new grid keeps every ranged light; a moved light moves in it; a
  // disabled one leaves it; one made unranged joins the list.
  const float larger[4] = {0, 0, 200, 200};
  GrLightZoneSetPartition(zone, larger, 20);
  const float far[3] = {150, 150, 0};
  GrLightSetPosition(lights[1], far, false);
  GrLightDisable(lights[3]);
  gather({10, 10, {1, 3}});
  gather({150, 150, {2, 3}});
  GrLightSetRange(lights[0], inf, inf);
  gather({150, 150, {1, 2, 3}});
  GrLightEnable(lights[3]);
  gather({12, 8, {1, 3, 4}});
  HandleClose(lights[3]);
  lights.pop_back();
  gather({12, 8, {1, 3}});

  // Without omni lights the partition is not asked.
  const GrBound bound = BoundAt(12, 8, 0, 2);
  uint32_t slotMask, batchMask = 0;
  EXPECT_TRUE(GrLightGather(devId, zonePtr, nullptr, &bound, false, &slotMask, &batchMask));
  EXPECT_EQ(slotMask, 0u);
  CloseAll(lights);
  HandleClose(zone);
}

TEST_F(LightFixture, DuplicateCopiesEveryLight) {
  HGrLightZone zone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
  const float bounds[4] = {0, 0, 100, 100};
  GrLightZoneSetPartition(zone, bounds, 10);
  std::vector<HGrLight> lights = {
      Omni(zone, 1, 10, 10, 5),
      Omni(zone, 2, 10, 10, UNATTENUATING_NEAR_DIST),
      Omni(zone, 3, 10, 10, 5),
  };
  GrLightDisable(lights[2]);
  const uint8_t color[3] = {4, 0, 0};
  lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, color, 255.0f));

  CGrLightZone *copy = GrLightZoneDuplicate(GrLightZoneFromHandle(zone));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(s_livePartitions, 2);
  // The copy outlives the source's handle and lights.
  CloseAll(lights);
  HandleClose(zone);
  EXPECT_EQ(s_livePartitions, 1);

  const GrBound bound = BoundAt(10, 10, 0, 1);
  uint32_t slotMask, batchMask = 0;
  EXPECT_TRUE(GrLightGather(devId, copy, nullptr, &bound, true, &slotMask, &batchMask));
  EXPECT_EQ(GatheredReds(Flush()), (std::vector<float>{1, 2, 4}));
  const GrBound away = BoundAt(60, 60, 0, 1);
  batchMask = 0;
  EXPECT_TRUE(GrLightGather(devId, copy, nullptr, &away, true, &slotMask, &batchMask));
  EXPECT_EQ(GatheredReds(Flush()), (std::vector<float>{2, 4}));

  EXPECT_EQ(GrLightZoneDuplicate(nullptr), nullptr);
  GrLightZoneRelease(copy);  // takes its lights and partition along
}

TEST_F(LightFixture, DeviceHooksUnbindAndCount) {
  HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
  const GrBound bound = BoundAt(0, 0, 0, 1);
  uint32_t slotMask, batchMask = 0;
  GrPerfStartup();
  EXPECT_TRUE(GrLightGather(devId, nullptr, nullptr, &bound, true, &slotMask, &batchMask));
  GrDeviceEndFrame(dev);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_LAST_FRAME), 1u);
  EXPECT_EQ(Flush().size(), 1u);
  Bind(light);
  EXPECT_EQ(Flush().size(), 1u) << "the frame's end unbound the slot";
  EXPECT_EQ(GrLightGetAmbient(), 0u);
  HandleClose(light);
}

TEST_F(LightFixture, Misuse) {
  HGrLight omni = GrLightCreate(GR_LIGHT_OMNI, WHITE, 1.0f);
  HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
  const float v[3] = {1, 0, 0};
  EXPECT_DEATH(GrLightCreate(GR_LIGHTTYPES, WHITE, 1.0f), "type < GR_LIGHTTYPES");
  EXPECT_DEATH(GrLightCreateInZone(nullptr, GR_LIGHT_OMNI, WHITE, 1.0f), "zonePtr");
  EXPECT_DEATH(GrLightSetDirection(omni, v, false), "m_type == GR_LIGHT_DIRECTIONAL");
  EXPECT_DEATH(GrLightSetPosition(sun, v, false), "m_type != GR_LIGHT_DIRECTIONAL");
  EXPECT_DEATH(GrLightSetRange(sun, 1, 2), "m_type != GR_LIGHT_DIRECTIONAL");
  EXPECT_DEATH(GrLightEnable(nullptr), "ptr");
  HandleClose(omni);
  HandleClose(sun);
}

}  // namespace
