#include <gtest/gtest.h>

#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathfixture_test.h"

namespace {

// Terrain seeds go to the nearest integer, then toward zero to a multiple
// of 4; one out of range refuses the input.
TEST(PathDataAddTerrainSeeds, SnapsToMultiplesOfFour) {
  const struct {
    float in;
    double out;
  } cases[] = {{-5.3f, -4}, {5.3f, 4}, {7.5f, 8}, {6.5f, 4}, {-1.6f, 0}, {131070.0f, 131068}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    PathBuildInput input;
    PathPortalPoint seed = {c.in, -c.in};
    ASSERT_TRUE(PathDataAddTerrainSeeds(1, &seed, &input));
    ASSERT_EQ(input.seeds.Count(), 1u);
    EXPECT_EQ(input.seeds[0].x, c.out);
    EXPECT_EQ(input.seeds[0].y, -c.out);
    EXPECT_EQ(input.seeds[0].map, 0);
  }
  for (float bad : {131071.0f, -131071.0f, __builtin_nanf("")}) {
    PathBuildInput input;
    PathPortalPoint seeds[2] = {{0, 0}, {1, bad}};
    EXPECT_FALSE(PathDataAddTerrainSeeds(2, seeds, &input));
  }
}

// Walls run top end first; a portal's index counts within its map and its
// side bits swap when the wall is reversed; seeds and run ends make no wall;
// a zero-length wall is dropped with a message.
TEST(PathDataAddPoints, MakesWallsPortalsAndSeeds) {
  const PathPoint points[] = {
      {0, 0, 0, 0, 0, 0, 0},                 // wall up to (0, 10): reversed
      {0, 10, 0, 0, 4 | 8, 0x8000, 3},       // portal down to (10, 0): side 1 kept
      {10, 0, 0, 0, 4 | 16, 0x8001, 0},      // portal up to (20, 5): side 2 becomes 1
      {20, 5, 0, 0, 2, 0, 0},                // ends the run
      {50, 50, 0, 0, 1, 0, 0},               // a seed of map 0
      {7, 7, 0, 1, 4 | 8, 9, 2},             // map 1: portal to the same point, dropped
      {7, 7, 0, 1, 4, 10, 0},                // map 1: portal index restarts
      {8, 7, 0, 1, 2, 0, 0},
      {-1, -1, 0, 2, 1, 0, 0},               // a seed of map 2
  };
  PathBuildInput input;
  PathLogCapture log;
  PathDataAddPoints(points, (uint32_t)std::size(points), &input);
  EXPECT_NE(PathNarrow(log.Text()).find("Degenerate pathing segment at (7, 7)"), std::string::npos);
  const struct {
    double start[2], end[2];
    uint16_t map;
    int16_t portal;
  } walls[] = {
      {{0, 10}, {0, 0}, 0, -1},
      {{0, 10}, {10, 0}, 0, 0},
      {{20, 5}, {10, 0}, 0, 1},
      {{8, 7}, {7, 7}, 1, 0},
  };
  ASSERT_EQ(input.segments.Count(), std::size(walls));
  for (uint32_t i = 0; i < input.segments.Count(); ++i) {
    SCOPED_TRACE(i);
    const PathSegment &s = input.segments[i];
    EXPECT_EQ(s.start[0], walls[i].start[0]);
    EXPECT_EQ(s.start[1], walls[i].start[1]);
    EXPECT_EQ(s.end[0], walls[i].end[0]);
    EXPECT_EQ(s.end[1], walls[i].end[1]);
    EXPECT_EQ(s.vector[0], s.end[0] - s.start[0]);
    EXPECT_EQ(s.vector[1], s.end[1] - s.start[1]);
    EXPECT_EQ(s.map, walls[i].map);
    EXPECT_EQ(s.portal, walls[i].portal);
  }
  const struct {
    int16_t map;
    uint16_t linkMap, portalId;
    uint8_t sides;
  } portals[] = {{0, 3, 0x8000, 1}, {0, 0, 0x8001, 1}, {1, 0, 10, 0}};
  ASSERT_EQ(input.portals.Count(), std::size(portals));
  for (uint32_t i = 0; i < input.portals.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(input.portals[i].map, portals[i].map);
    EXPECT_EQ(input.portals[i].linkMap, portals[i].linkMap);
    EXPECT_EQ(input.portals[i].portalId, portals[i].portalId);
    EXPECT_EQ(input.portals[i].sides, portals[i].sides);
  }
  ASSERT_EQ(input.seeds.Count(), 2u);
  EXPECT_EQ(input.seeds[0].x, 50);
  EXPECT_EQ(input.seeds[0].map, 0);
  EXPECT_EQ(input.seeds[1].y, -1);
  EXPECT_EQ(input.seeds[1].map, 2);
}

}  // namespace
