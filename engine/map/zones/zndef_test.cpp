/*
 * Checks how zone definitions are built, numbered, named and purged, and how zones and groundcover
 * records are added beside them. The tests create a Zones and feed it definitions through
 * TwoLayers, which owns the arrays that a description points to. References from zones decide what
 * ZnDefPurge may delete. The distance factor outlives a single test, so the test that changes it
 * sets it back to 1. The last test expects failed asserts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/rtl/log.h"
#include "engine/map/zones/zones_internal.h"

namespace {

const float kRect[4] = {-3072, -3072, 3072, 3072};

// Two layers: a grass layer of two models and a tree layer of one.
struct TwoLayers {
  uint32_t fadeClass[2] = {0, 2};
  float radius[2] = {3, 40};
  float spacing[2] = {0, 10};
  float density[2] = {1, 0.5f};
  float scale[2] = {0.2f, 0.5f};
  uint8_t pattern[2] = {0, 4};
  uint32_t modelCount[2] = {2, 1};
  // One entry per model from here on: two for the grass layer, then one for the tree layer.
  // Probabilities accumulate within a layer, so each layer ends at 1.
  float cumProb[3] = {0.5f, 1, 1};
  uint32_t flags[3] = {ZONE_MODEL_ANY_HEIGHT, 0, ZONE_MODEL_TILT};
  // The text takes 18 characters with its terminator, so the array's last two are zero as well and
  // an empty name ends the list.
  const char16_t names[20] = u"grass\0flower\0tree";
  // The result points into this object, which must therefore outlive the ZnDefCreate call that
  // reads it.
  ZoneDefDesc Desc(uint32_t layers = 2) {
    return {layers, fadeClass, radius, spacing, density, scale, pattern, modelCount, cumProb, flags, names};
  }
};

struct ZonesDeleter {
  void operator()(Zones *zones) const { ZnDestroy(zones); }
};
using ZonesPtr = std::unique_ptr<Zones, ZonesDeleter>;

std::string Narrow(const char16_t *text) {
  std::string out;
  for (; *text; ++text)
    out += (char)*text;
  return out;
}

TEST(ZnDef, LevelAndFadeStart) {
  // The radii sit on both sides of the limits 9.6, 19.2 and 76.8. A radius equal to a limit
  // belongs to the next level up, and 5000 is past them all.
  struct {
    float radius;
    uint32_t level;
  } levels[] = {{0, 0}, {9.59f, 0}, {9.6f, 1}, {19.1f, 1}, {19.2f, 2}, {76.7f, 3}, {76.8f, 4}, {5000, 4}};
  for (const auto &c : levels)
    EXPECT_EQ(ZnLayerLevel(c.radius), c.level) << c.radius;

  // Level 0 with class 0 at factor 2 is 2 x 1920 x 2 - 500 = 7180; level 4 with the unknown class
  // 7 is 15360 - 1000 = 14360.
  struct {
    uint32_t level, fadeClass, factor;
    float start;
  } fades[] = {
      {1, 2, 2, 6832}, {1, 2, 1, 2416}, {0, 0, 1, 1420}, {0, 0, 2, 7180},  // level 0 doubles at factor 2
      {0, 2, 1, 960},                                                      // never below half
      {2, 1, 1, 6296}, {4, 7, 1, 14360},                                   // unknown classes fade as 1
  };
  for (const auto &c : fades) {
    SCOPED_TRACE(testing::Message() << c.level << " " << c.fadeClass << " " << c.factor);
    EXPECT_EQ(ZnLayerFadeStart(c.level, c.fadeClass, c.factor), c.start);
  }
}

TEST(ZnDef, DistanceFactorIsReadAtConstruction) {
  ZnSetDistanceFactor(0);
  EXPECT_EQ(ZnGetDistanceFactor(), 1u);
  ZnSetDistanceFactor(2);
  ZonesPtr wide(ZnCreate(kRect, 0));
  // Changed before either definition exists, so a can come out at factor 2 only if wide kept the
  // factor it was created with.
  ZnSetDistanceFactor(1);
  ZonesPtr narrow(ZnCreate(kRect, 0));
  TwoLayers data;
  ZoneDef *a = ZnDefCreate(wide.get(), 0, nullptr, data.Desc());
  ZoneDef *b = ZnDefCreate(narrow.get(), 0, nullptr, data.Desc());
  // Radius 40 lies between the limits 38.4 and 76.8, hence level 3.
  EXPECT_EQ(a->layers[1].level, 3u);
  EXPECT_EQ(a->layers[1].fadeStart, 22576.f);  // 2 x 12288 - 2000
  EXPECT_EQ(b->layers[1].fadeStart, 10288.f);
}

TEST(ZnDef, LayersHoldTheirSlices) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  TwoLayers data;
  ZoneDef *def = ZnDefCreate(zones.get(), 0, u"meadow", data.Desc());
  EXPECT_EQ(def->id, 1u);
  EXPECT_EQ(Narrow(def->name), "meadow");
  ASSERT_EQ(def->layerCount, 2u);
  const ZoneLayer &grass = def->layers[0];
  const ZoneLayer &trees = def->layers[1];
  EXPECT_EQ(grass.level, 0u);
  EXPECT_EQ(trees.level, 3u);
  EXPECT_EQ(trees.pattern, 4u);
  EXPECT_EQ(Narrow(grass.names[0]), "grass");
  EXPECT_EQ(Narrow(grass.names[1]), "flower");
  EXPECT_EQ(Narrow(trees.names[0]), "tree");
  EXPECT_EQ(trees.flags[0], ZONE_MODEL_TILT);
  EXPECT_EQ(trees.cumProb[0], 1.f);
  EXPECT_EQ(trees.records[0], nullptr);
  EXPECT_EQ(trees.fadeDist[0], 0.f);
  // Copies, not the caller's arrays.
  EXPECT_NE(grass.names[0], data.names);
  EXPECT_NE(grass.flags, data.flags);
}

TEST(ZnDef, EmptyDefinitionsAreLogged) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  TwoLayers data;
  data.modelCount[0] = data.modelCount[1] = 0;
  LogQueue *log = LogQueueOpen(0);
  // Id 7 is given, so the automatic ids follow it as 8 and 9 and the gap below stays empty. An
  // unnamed definition is reported by its id.
  ZoneDef *anonymous = ZnDefCreate(zones.get(), 7, nullptr, data.Desc());
  ZoneDef *named = ZnDefCreate(zones.get(), 0, u"bare", data.Desc());
  ZoneDef *noLayers = ZnDefCreate(zones.get(), 0, nullptr, data.Desc(0));
  EXPECT_EQ(anonymous->id, 7u);
  EXPECT_EQ(named->id, 8u);
  EXPECT_EQ(noLayers->id, 9u);
  const char *want[] = {"Zones: Zone id #7 has zero models", "Zones: Zone definition bare has zero models",
                        "Zones: Zone id #9 has zero models"};
  for (const char *line : want) {
    unsigned severity;
    const char16_t *text = LogQueueRead(log, &severity);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Narrow(text), line);
    EXPECT_EQ(severity, 1u);
  }
  LogQueueClose(log);
}

TEST(ZnDef, PurgedIdsAreReusedNewestFirst) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  TwoLayers data;
  for (uint32_t i = 1; i <= 4; ++i)
    ASSERT_EQ(ZnDefCreate(zones.get(), 0, nullptr, data.Desc())->id, i);

  // Definition 2 is in use and survives the purge.
  const ZoneVertex square[4] = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};
  ZnZoneAdd(zones.get(), 2, square, 4, 0, 0, -1, nullptr);
  ZnDefPurge(zones.get());
  // One for each of definitions 1, 3 and 4; creating definitions and adding the zone do not count.
  EXPECT_EQ(zones->m_changeCount, 3u);
  EXPECT_NE(zones->m_defArray[2], nullptr);
  EXPECT_EQ(zones->m_defArray[2]->refCount, 1u);
  // The purge freed 1, 3 and 4 in that order and they come back from the end as 4, 3, 1; with none
  // left, 5 extends the array.
  EXPECT_EQ(ZnDefCreate(zones.get(), 0, nullptr, data.Desc())->id, 4u);
  EXPECT_EQ(ZnDefCreate(zones.get(), 0, nullptr, data.Desc())->id, 3u);
  EXPECT_EQ(ZnDefCreate(zones.get(), 0, nullptr, data.Desc())->id, 1u);
  EXPECT_EQ(ZnDefCreate(zones.get(), 0, nullptr, data.Desc())->id, 5u);

  // Releasing the zones purges what they no longer hold up only at the next purge.
  ZnZoneReleaseAll(zones.get());
  EXPECT_EQ(zones->m_defArray[2]->refCount, 0u);
  ZnDefPurge(zones.get());
  EXPECT_EQ(zones->m_defArray[2], nullptr);
}

TEST(ZnZone, AddBuildsOrKeepsCoverage) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  TwoLayers data;
  ZnDefCreate(zones.get(), 0, nullptr, data.Desc());
  const ZoneVertex square[4] = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};
  // Offset -1 with no rectangle has the coverage computed, which adds the first three bytes to the
  // store.
  IZones::Zone *built = ZnZoneAdd(zones.get(), 1, square, 4, 17, -40, -1, nullptr);
  EXPECT_EQ(built->coverageOffset, 0);
  const int32_t rect[4] = {0, 0, 4, 3};
  EXPECT_EQ(0, memcmp(built->coverageRect, rect, sizeof rect));
  EXPECT_EQ(zones->m_store.m_coverage.Count(), 3u);
  EXPECT_EQ(built->seed, 17);
  EXPECT_EQ(built->refAltitude, -40.f);
  EXPECT_EQ(built->def, zones->m_defArray[1]);

  const int32_t stored[4] = {0, 0, 4, 3};
  // Given an offset and a rectangle, ZnZoneAdd keeps them and adds no coverage bytes. The four
  // vertices are still appended, hence firstVertex 4, and definition id 0 leaves def null.
  IZones::Zone *kept = ZnZoneAdd(zones.get(), 0, square, 4, 0, 0, 0, stored);
  EXPECT_EQ(kept->coverageOffset, 0);
  EXPECT_EQ(kept->firstVertex, 4u);
  EXPECT_EQ(kept->def, nullptr);
  EXPECT_EQ(zones->m_store.m_coverage.Count(), 3u);
  EXPECT_EQ(zones->m_store.m_zones.Count(), 2u);
}

TEST(ZnGroundcover, RegisterSizesAndIndices) {
  ZonesPtr zones(ZnCreate(kRect, 0));
  const char16_t *names[] = {u"fern", u"moss", u"FERN", u"reed", u"stone"};
  // The third name repeats the first but for case, so its code 9 is dropped and reed gets index 3.
  // Code 15 gives 8 << 8 = 2048 by 8 << 7 = 1024.
  const uint8_t codes[] = {0, 1, 9, 2, 15};
  ZnGroundcoverRegister(zones.get(), names, codes, 5);
  struct {
    const char16_t *name;
    uint32_t index, width, height;
  } want[] = {{u"Fern", 1, 8, 8}, {u"moss", 2, 16, 8}, {u"reed", 3, 16, 16}, {u"stone", 4, 2048, 1024}};
  ASSERT_EQ(zones->m_groundcover.Count(), 4u);  // the second "fern" is the first
  for (const auto &w : want) {
    SCOPED_TRACE(Narrow(w.name));
    ZoneGroundcover *record = ZnGroundcoverFind(zones.get(), w.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->index, w.index);
    EXPECT_EQ(record->width, w.width);
    EXPECT_EQ(record->height, w.height);
  }
  // A new list replaces the old one.
  ZnGroundcoverRegister(zones.get(), names + 3, codes + 3, 1);
  EXPECT_EQ(ZnGroundcoverFind(zones.get(), u"fern"), nullptr);
  // Numbering starts again with the new list, so reed goes from 3 to 1.
  EXPECT_EQ(ZnGroundcoverFind(zones.get(), u"reed")->index, 1u);
}

TEST(ZnDefDeathTest, Preconditions) {
  TwoLayers data;
  EXPECT_DEATH(
      {
        ZonesPtr zones(ZnCreate(kRect, 0));
        ZnDefCreate(zones.get(), 3, nullptr, data.Desc());
        ZnDefCreate(zones.get(), 3, nullptr, data.Desc());
      },
      "!m_defArray\\[id\\]|!zones->m_defArray\\[id\\]");
  // The statement runs in a child process, so the changed scale does not carry over to the cases
  // after it.
  EXPECT_DEATH(
      {
        ZonesPtr zones(ZnCreate(kRect, 0));
        data.scale[1] = 0.6f;
        ZnDefCreate(zones.get(), 0, nullptr, data.Desc());
      },
      "curr->scale >= 0 && curr->scale <= 0.5f");
  const ZoneVertex square[4] = {{0, 0}, {0, 500}, {500, 500}, {500, 0}};
  // Id 0 would mean no definition and pass; 5 names one that does not exist.
  EXPECT_DEATH(
      {
        ZonesPtr zones(ZnCreate(kRect, 0));
        ZnZoneAdd(zones.get(), 5, square, 4, 0, 0, -1, nullptr);
      },
      "zone->def");
  EXPECT_DEATH(ZnDestroy(nullptr), "zones");
}

}  // namespace
