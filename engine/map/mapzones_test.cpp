// The zones of a map file: loaded through the chunk table, standing on the
// map's terrain, and placing the same props on every walk and every load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/zones/zones.h"

namespace {

class MapZonesTest : public testing::Test {
protected:
  MapFakeModels m_models;
  MsProgress m_progress;

  void SetUp() override {
    // The skip returns from SetUp before m_progress is initialised; that is harmless because the
    // test body does not run then.
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
  }
  // The caller owns the returned map and must release it with MapDataDestroy. A failed load shows
  // as null, so the tests assert on the result before using it.
  MapData *Load(const std::vector<uint8_t> &file) {
    return MapDataLoad(MAP_TYPE_CLIENT, u"F6.map", 0, (uint32_t)file.size(), file.data(),
                       &m_progress);
  }
};

// A placement with its own copy of the name, which lives only as long as
// the map.
struct Placed {
  std::u16string name;
  // In order: position at 0 to 2, forward at 3 to 5, up at 6 to 8, radius at 9 and scale at 10.
  float numbers[11];
  bool operator==(const Placed &o) const {
    // Compares the floats bit by bit, so even 0 and -0 count as different; a repeated walk has to
    // reproduce the exact values.
    return name == o.name && !memcmp(numbers, o.numbers, sizeof numbers);
  }
};

// Must run while the map is alive, but the result may outlive it. The walk's order is kept, so
// comparing two results also compares the order of the props.
std::vector<Placed> Collect(MapData *map, uint32_t level) {
  TArray<ZonePlacement> list;
  ZnCollectPlacements(static_cast<Zones *>(map->zones), level, false, &list);
  std::vector<Placed> out;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    const ZonePlacement &p = list[i];
    Placed placed = {p.name, {}};
    const float numbers[11] = {p.position[0], p.position[1], p.position[2], p.forward[0],
                               p.forward[1],  p.forward[2],  p.up[0],       p.up[1],
                               p.up[2],       p.radius,      p.scale};
    memcpy(placed.numbers, numbers, sizeof numbers);
    out.push_back(placed);
  }
  return out;
}

uint32_t CountNamed(const std::vector<Placed> &list, const char16_t *name) {
  uint32_t n = 0;
  for (const Placed &p : list)
    n += p.name == name;
  return n;
}

TEST_F(MapZonesTest, PlacementsAreTheSameOnEveryWalkAndLoad) {
  // Converting the stripped file here gives a second source of bloated data, which has to meet the
  // same expectations as the file generated in that stage.
  std::vector<uint8_t> stripped = MapGen("m.make('zones', m.STAGE_STRIP)");
  TArray<uint8_t> converted;
  ASSERT_TRUE(MapDataConvert(u"F6.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, &m_progress, &converted, nullptr, nullptr));
  const struct {
    const char *what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"written Bloated", MapGen("m.make('zones', m.STAGE_BLOAT)")},
      {"bloated here", std::vector<uint8_t>(converted.Ptr(), converted.Term())},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t level : {0u, 1u, 2u}) {
      SCOPED_TRACE(level);
      MapData *map = Load(c.file);
      ASSERT_TRUE(map);
      ASSERT_TRUE(map->zones);
      std::vector<Placed> first = Collect(map, level);
      // A second walk over the same map shows that the first one left nothing behind that changes
      // the outcome.
      std::vector<Placed> second = Collect(map, level);
      MapDataDestroy(map);
      // The map is loaded afresh from the same bytes, so placements that depended on addresses or
      // on earlier loads would differ.
      map = Load(c.file);
      ASSERT_TRUE(map);
      std::vector<Placed> reloaded = Collect(map, level);
      MapDataDestroy(map);

      // Keeps the comparisons below from passing on empty or nearly empty lists.
      ASSERT_GT(first.size(), 20u);
      EXPECT_TRUE(first == second);
      EXPECT_TRUE(first == reloaded);
      // The props stand on the map's flat ground at -100; boulders want
      // ground below the zone's reference altitude 0 and find none.
      for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].numbers[2], -100.0f) << i;
      EXPECT_EQ(CountNamed(first, u"boulder.mdl"), 0u);
      EXPECT_GT(CountNamed(first, u"rock.mdl"), 0u);
      EXPECT_GT(CountNamed(first, u"tree.mdl"), 0u);
      // Higher levels drop the smaller plants: grass appears only at level 0, bushes or ferns at 0
      // and 1, while rocks and trees remain at all three.
      EXPECT_EQ(CountNamed(first, u"grass.mdl") > 0, level == 0);
      EXPECT_EQ(CountNamed(first, u"bush.mdl") + CountNamed(first, u"fern.mdl") > 0, level <= 1);
    }
  }
}

TEST_F(MapZonesTest, MapsWithoutZonesGetEmptyOnes) {
  MapData *map = Load(MapGen("m.make('flat', m.STAGE_BLOAT)"));
  ASSERT_TRUE(map);
  // A map without zones still carries a zones object, so Collect can walk it without a null check
  // and returns an empty list.
  ASSERT_TRUE(map->zones);
  EXPECT_TRUE(Collect(map, 0).empty());
  MapDataDestroy(map);
}

}  // namespace
