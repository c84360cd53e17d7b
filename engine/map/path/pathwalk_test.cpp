#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/path/pathwalk_fixture_test.h"

namespace {

const uint32_t GUID[4] = {1, 2, 3, 4};

float s_rect[4] = {0, 0, 1000, 1000};
const PathMapProcs PROCS = {[] { return 7; },
                            [](float rect[4]) {
                              for (int i = 0; i < 4; ++i)
                                rect[i] = s_rect[i];
                            }};

// A room of 1,000 x 1,000 with a square pillar from 400 to 600 in its
// middle: below it, left of it, right of it, above it.
PathFixMap Pillar() {
  PathFixMap m;
  m.traps = {PathFixBox(0, 0, 1000, 400), PathFixBox(0, 400, 400, 600),
             PathFixBox(600, 400, 1000, 600), PathFixBox(0, 600, 1000, 1000)};
  PathFixLink(&m, 0, 1);
  PathFixLink(&m, 0, 2);
  PathFixLink(&m, 1, 3);
  PathFixLink(&m, 2, 3);
  return m;
}

// Two banks of a river (map 0) joined by a bridge deck (map 1, layer 0 of
// prop 7) through a portal on each bank. deckIds other than 1 and 2 leave
// the banks' portals without partners.
std::vector<PathFixMap> Bridge(uint8_t flags, uint16_t deckIds = 1) {
  PathFixMap ground;
  ground.traps = {PathFixBox(0, 0, 400, 1000), PathFixBox(600, 0, 1000, 1000)};
  ground.traps[0].portalRight = 0;
  ground.traps[1].portalLeft = 1;
  ground.portals = {{1, 1, flags, {0}}, {1, 2, flags, {1}}};
  PathFixMap deck;
  deck.traps = {PathFixBox(400, 400, 600, 600)};
  deck.traps[0].portalLeft = 0;
  deck.traps[0].portalRight = 1;
  deck.portals = {{0, deckIds, flags, {0}}, {0, (uint16_t)(deckIds + 1), flags, {0}}};
  return {ground, deck};
}

class PathWalkTest : public testing::Test {
protected:
  void SetUp() override {
    s_rect[0] = s_rect[1] = 0;
    s_rect[2] = s_rect[3] = 1000;
    PathSetMapProcs(&PROCS);
  }
  void TearDown() override {
    if (m_path)
      PathDestroy(m_path);
    PathSetMapProcs(nullptr);
  }
  void Load(const std::vector<PathFixMap> &maps, const std::vector<uint16_t> &props = {}) {
    std::vector<uint8_t> bytes = PathFixWriter().Write(maps, props);
    m_path = PathDataImport(GUID, (uint32_t)bytes.size(), bytes.data(), nullptr);
    ASSERT_TRUE(m_path);
  }
  std::vector<PathPos> Walk(float x, float y, float dx, float dy, float length, bool stop,
                            uint32_t maxCount = 16, uint32_t map = 0) {
    PathPos start = {x, y, map, nullptr};
    const float dir[2] = {dx, dy};
    std::vector<PathPos> out(maxCount);
    uint32_t count = 12345;
    PathWalkDirection(m_path, start, dir, length, stop, maxCount, &count, out.data());
    out.resize(count);
    return out;
  }

  PathState *m_path = nullptr;
};

struct Expected {
  float x, y;
  uint32_t map;
};

void ExpectPoints(const std::vector<PathPos> &got, const std::vector<Expected> &want,
                  float tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, want[i].x, tolerance);
    EXPECT_NEAR(got[i].y, want[i].y, tolerance);
    EXPECT_EQ(got[i].map, want[i].map);
    EXPECT_TRUE(got[i].trapezoid);
  }
}

// Directions along an axis are tilted so that a walk never runs along a
// horizontal edge; the point is computed as the walker does, so it must
// match to the bit.
TEST_F(PathWalkTest, AxisDirectionsAreTilted) {
  Load({Pillar()});
  struct Case {
    float x, y, dx, dy, length;
    float wantX, wantY;
  } cases[] = {
      {100, 200, 1, 0, 300, 100 + 0.99999899f * 300, 200 + 0.001f * 300},
      {500, 900, 0, -1, 200, 500 + 0.001f * 200, 900 + -0.99999899f * 200},
      {900, 200, -1, 0.0005f, 300, 900 + -0.99999899f * 300, 200 + 0.001f * 300},
      {100, 100, 0.6f, 0.8f, 100, 100 + 0.6f * 100, 100 + 0.8f * 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    for (bool stop : {true, false}) {
      std::vector<PathPos> got = Walk(c.x, c.y, c.dx, c.dy, c.length, stop);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].x, c.wantX);
      EXPECT_EQ(got[0].y, c.wantY);
      EXPECT_EQ(got[0].map, 0u);
    }
  }
}

// A walk that ends is written only within 1,024 of the map rectangle; a
// start off the path maps gives nothing.
TEST_F(PathWalkTest, EndsFarOutsideTheMapOrStartsOffIt) {
  PathFixMap big;
  big.traps = {PathFixBox(0, 0, 3000, 3000)};
  Load({big});
  s_rect[2] = s_rect[3] = 100;
  EXPECT_EQ(Walk(100, 100, 0.6f, 0.8f, 1000, true).size(), 1u);   // ends at (700, 900)
  EXPECT_EQ(Walk(100, 100, 0.6f, 0.8f, 2000, true).size(), 0u);   // (1300, 1700)
  EXPECT_EQ(Walk(-60, 500, 1, 0, 100, true).size(), 0u);          // 60 off the map
  EXPECT_EQ(Walk(500, 500, 1, 0, 100, true, 16, 1).size(), 0u);   // no map 1
  EXPECT_EQ(Walk(-30, 500, 1, 0, 100, true).size(), 1u);          // snapped from 30 off
}

// Into the pillar's left side at a shallow angle: a single run stops on the
// wall; sliding follows the wall up to the corner and goes free again, or
// spends the rest of the length along the wall.
TEST_F(PathWalkTest, StopsAtWallsOrSlidesAlongThem) {
  Load({Pillar()});
  const double a = 10 * M_PI / 180;
  const float dx = (float)std::cos(a), dy = (float)std::sin(a);
  const float hitY = 450 + 300 * (float)std::tan(a);
  const float toWall = 300 / (float)std::cos(a);
  struct Case {
    const char *name;
    float length;
    bool stop;
    std::vector<Expected> want;
  } cases[] = {
      {"stop", 1000, true, {{400, hitY, 0}}},
      {"short of the wall", 100, false, {{100 + 100 * dx, 450 + 100 * dy, 0}}},
      {"along the wall", toWall + 50, false, {{400, hitY, 0}, {400, hitY + 50, 0}}},
      {"round the corner",
       toWall + (600 - hitY) + 100,
       false,
       {{400, hitY, 0}, {400, 600, 0}, {400 + 100 * dx, 600 + 100 * dy, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPoints(Walk(100, 450, dx, dy, c.length, c.stop), c.want, 0.01f);
  }
}

// Sliding down a wall whose direction turns against the walk stops there.
TEST_F(PathWalkTest, SlideStopsInAWallCorner) {
  Load({Pillar()});
  // Down and right into the room's right wall, then along it into the
  // bottom right corner.
  const float d = std::sqrt(0.5f);
  std::vector<PathPos> got = Walk(900, 100, d, -d, 1000, false);
  ExpectPoints(got, {{1000, 0, 0}}, 0.01f);
}

// Portals lead onto the bridge's map and back unless that map is blocked;
// the walk does not look at the portal flags.
TEST_F(PathWalkTest, CrossesPortalsIntoOpenMaps) {
  const float y1 = 500 + 0.001f * 200, y2 = 500 + 0.001f * 400;
  const float endX = 200 + 0.99999899f * 700, endY = 500 + 0.001f * 700;
  struct Case {
    const char *name;
    uint8_t flags;
    bool blocked;
    uint16_t deckIds;
    std::vector<Expected> want;
  } cases[] = {
      {"open", 0, false, 1, {{400, y1, 1}, {600, y2, 0}, {endX, endY, 0}}},
      {"flag 4", PATH_PORTAL_FLAG_SIDE2, false, 1, {{400, y1, 1}, {600, y2, 0}, {endX, endY, 0}}},
      {"blocked", 0, true, 1, {{400, y1, 0}}},
      {"unpaired", 0, false, 5, {{400, y1, 0}}},  // a portal to nowhere is a wall
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Load(Bridge(c.flags, c.deckIds), {0, 7});
    if (c.blocked)
      PathBlockMap(m_path, 1);
    ExpectPoints(Walk(200, 500, 1, 0, 700, true), c.want, 0.01f);
    PathDestroy(m_path);
    m_path = nullptr;
  }
}

// Sliding along the deck's edge up to the bank: the wall ends where the
// portal begins, and the walk goes on free on the bank's map.
TEST_F(PathWalkTest, SlidesOffTheDeckOntoTheBank) {
  Load(Bridge(0), {0, 7});
  const float dx = (float)std::cos(M_PI / 6), dy = 0.5f;
  const float hitX = 450 + 50 * dx / dy;
  ExpectPoints(Walk(450, 550, dx, dy, 100 + (600 - hitX) + 100, false, 16, 1),
               {{hitX, 600, 1}, {600, 600, 0}, {600 + 100 * dx, 650, 0}}, 0.01f);
}

// A full output keeps the first points.
TEST_F(PathWalkTest, OutputCapacityKeepsTheFirstPoints) {
  Load(Bridge(0), {0, 7});
  std::vector<PathPos> got = Walk(200, 500, 1, 0, 700, true, 1);
  ExpectPoints(got, {{400, 500 + 0.001f * 200, 1}}, 0.01f);
}

}  // namespace
