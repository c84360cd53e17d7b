/*
 * Checks the terrain queries against ground whose shape is known beforehand: level, tilted, or
 * random corner heights that stay in an array beside the grid. The shared fixture builds a terrain
 * of 2 x 2 chunks, fills its height grid and destroys it after each test. Smaller z is higher
 * here, so the highest ground is a minimum and a normal pointing up has z -1. Expected values come
 * from a table, a plane's slope or a second reading of the tile split.
 */
#include "engine/map/terrain/trnquery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "engine/map/terrain/terrain.h"

namespace {

constexpr uint32_t DIM = 64;  // tiles: 2 x 2 chunks
constexpr float SIDE = 96.0f * DIM;

// A terrain over [0, SIDE]^2 whose corner (x, y) stands at height(x, y).
class TrnAltitudeTest : public testing::Test {
protected:
  // Replaces the current terrain, so a test can call it for each row of a table. Row 0 of the
  // corners lies on the top edge, at world y = SIDE, and there are 65 corners a side for 64 tiles.
  void Make(const std::function<float(uint32_t, uint32_t)> &height, uint32_t flags = 0) {
    TearDown();
    terrain = TrnCreateEmpty({0, 0, SIDE, SIDE}, flags);
    for (uint32_t y = 0; y <= DIM; ++y)
      for (uint32_t x = 0; x <= DIM; ++x)
        terrain->mapMgr.heights.At(x, y) = height(x, y);
    TrnMapCalcChunkRanges(&terrain->mapMgr);
  }
  void TearDown() override {
    if (terrain)
      TrnDestroy(terrain);
    // Make calls this too, and gtest runs it once more after the test; a stale pointer would be
    // destroyed twice.
    terrain = nullptr;
  }
  CTerrain *terrain = nullptr;
};

// A miss returns 0, sets the altitude to 0 and leaves the normal alone, which the starting values
// 99 and 7 bring out. A disc at x = -10 with radius 10 only touches the edge at x = 0, and that is
// a miss. Ground at z 50 lies below the floor at z 0, so with flag 1 the floor answers.
TEST_F(TrnAltitudeTest, LevelGroundFloorAndEdges) {
  struct Case {
    const char *name;
    float height;
    uint32_t flags;
    TrnCircle circle;
    int32_t result;
    float altitude;
    float normal[3];
  };
  const float untouched = 7.0f;
  const Case cases[] = {
      {"level ground", -120.0f, 0, {1000, 2000, 30}, 1, -120.0f, {0, 0, -1}},
      {"on a tile corner", -120.0f, 0, {960, 960, 5}, 1, -120.0f, {0, 0, -1}},
      {"radius 0", -120.0f, 0, {1000.5f, 2000.5f, 0}, 1, -120.0f, {0, 0, -1}},
      {"across the right border", -120.0f, 0, {SIDE, 3000, 50}, 1, -120.0f, {0, 0, -1}},
      {"touching only the left edge", -120.0f, 0, {-10, 3000, 10}, 0, 0.0f,
       {untouched, untouched, untouched}},
      {"far outside", -120.0f, 0, {-1000, -1000, 10}, 0, 0.0f, {untouched, untouched, untouched}},
      {"below the floor", 50.0f, 1, {1000, 2000, 30}, 1, 0.0f, {0, 0, -1}},
      {"no floor", 50.0f, 0, {1000, 2000, 30}, 1, 50.0f, {0, 0, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make([&](uint32_t, uint32_t) { return c.height; }, c.flags);
    float altitude = 99.0f, normal[3] = {untouched, untouched, untouched};
    EXPECT_EQ(TrnQueryAltitude(terrain, c.circle, &altitude, normal), c.result);
    EXPECT_EQ(altitude, c.altitude);
    for (uint32_t i = 0; i < 3; ++i)
      EXPECT_NEAR(normal[i], c.normal[i], 0.01f) << i;
  }
}

// Over a tilted plane the footprint stands on its highest point: the centre's
// height less the radius times the slope, not the height at the centre.
TEST_F(TrnAltitudeTest, TiltedPlaneAnswersItsHighestPointOnTheDisc) {
  const float slope = 0.25f;  // z falls 0.25 a unit of x
  Make([&](uint32_t x, uint32_t) { return -slope * 96.0f * (float)x; });
  const TrnCircle circles[] = {{1000, 2000, 30}, {1010, 2010, 40}, {3072, 3072, 20},
                               {500, 500, 100}};
  for (const TrnCircle &circle : circles) {
    SCOPED_TRACE(circle.x);
    float altitude = 0.0f;
    ASSERT_EQ(TrnQueryAltitude(terrain, circle, &altitude, nullptr), 1);
    // At x = 1000 the ground stands at -250. A disc of radius 30 reaches x = 1030, where it stands
    // at -257.5, the smaller and so higher value.
    float centre = -slope * circle.x;
    EXPECT_NEAR(altitude, centre - circle.radius * slope, 0.01f);
  }
  // Radius 0 is radius 1.
  float zero = 0.0f, one = 0.0f;
  TrnQueryAltitude(terrain, {1234.5f, 777.25f, 0}, &zero, nullptr);
  TrnQueryAltitude(terrain, {1234.5f, 777.25f, 1}, &one, nullptr);
  EXPECT_EQ(zero, one);
}

// A chunk that was never made answers from the grid.
TEST_F(TrnAltitudeTest, RandomGroundMeshEqualsGridWithoutChunks) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> h(-300.0f, 0.0f);
  std::vector<float> heights((DIM + 1) * (DIM + 1));
  for (float &v : heights)
    v = h(rng);
  Make([&](uint32_t x, uint32_t y) { return heights[y * (DIM + 1) + x]; });
  std::uniform_real_distribution<float> pos(-100.0f, SIDE + 100.0f), rad(0.0f, 300.0f);
  for (int i = 0; i < 200; ++i) {
    TrnCircle circle = {pos(rng), pos(rng), rad(rng)};
    // The two start at different values, so the comparison after a miss also shows a query that
    // left its output alone.
    float grid = 1.0f, mesh = 2.0f;
    int32_t gridResult = TrnQueryAltitude(terrain, circle, &grid, nullptr);
    EXPECT_EQ(TrnQueryMeshAltitude(terrain, circle, &mesh), gridResult);
    EXPECT_EQ(mesh, grid);
    // No ground under the disc stands higher than the highest corner of
    // the tiles it reaches.
    if (gridResult) {
      float r = std::fmax(circle.radius, 1.0f);
      float highest = INFINITY;
      for (uint32_t y = 0; y <= DIM; ++y)
        for (uint32_t x = 0; x <= DIM; ++x) {
          float dx = 96.0f * (float)x - circle.x, dy = SIDE - 96.0f * (float)y - circle.y;
          // Corners of a tile the disc reaches lie within the radius plus one tile of the centre
          // on both axes, so this square takes them all in, and perhaps a few more.
          if (std::fabs(dx) <= r + 96.0f && std::fabs(dy) <= r + 96.0f)
            highest = std::fmin(highest, heights[y * (DIM + 1) + x]);
        }
      EXPECT_GE(grid, highest - 0.01f);
    }
  }
}

TEST_F(TrnAltitudeTest, NegativeRadiusIsACallerFault) {
  Make([](uint32_t, uint32_t) { return 0.0f; });
  float altitude;
  EXPECT_DEATH(TrnQueryAltitude(terrain, {10, 10, -1}, &altitude, nullptr), "circle.radius >= 0");
}

using TrnRayTest = TrnAltitudeTest;

// Ground is hit from above only: the ray that starts under it at z 100 and goes up passes through.
// From z -500 down to -120 is 380 units, so a limit of 300 misses. The query has its own limit
// too, which the rows at 39,990 and 40,010 bracket. With flag 1 the floor at z 0 is met after 100
// units, before the ground at 150.
TEST_F(TrnRayTest, RaysStopAtTheGroundTheFloorAndTheLengthLimit) {
  struct Case {
    const char *name;
    float height;
    uint32_t flags;
    float origin[3], dir[3];
    float distance;  // longest wanted
    bool hit;
    float expected;  // distance to the hit
  };
  const Case cases[] = {
      {"down onto level ground", -120.0f, 0, {1000, 2000, -500}, {0, 0, 1}, 1e6f, true, 380.0f},
      {"up from above", -120.0f, 0, {1000, 2000, -500}, {0, 0, -1}, 1e6f, false, 0.0f},
      {"up from below", -120.0f, 0, {1000, 2000, 100}, {0, 0, -1}, 1e6f, false, 0.0f},
      {"too short", -120.0f, 0, {1000, 2000, -500}, {0, 0, 1}, 300.0f, false, 0.0f},
      {"inside 40,000", -120.0f, 0, {10, 10, -120.0f - 39990.0f}, {0, 0, 1}, 1e6f, true, 39990.0f},
      {"past 40,000", -120.0f, 0, {10, 10, -120.0f - 40010.0f}, {0, 0, 1}, 1e6f, false, 0.0f},
      {"floor before the ground", 50.0f, 1, {1000, 2000, -100}, {0, 0, 1}, 1e6f, true, 100.0f},
      {"ground without a floor", 50.0f, 0, {1000, 2000, -100}, {0, 0, 1}, 1e6f, true, 150.0f},
      {"outside the terrain", -120.0f, 0, {-500, -500, -500}, {0, 0, 1}, 1e6f, false, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make([&](uint32_t, uint32_t) { return c.height; }, c.flags);
    // Goes in as the longest distance wanted and comes out as the distance to the hit; a miss must
    // leave it unchanged.
    float distance = c.distance;
    EXPECT_EQ(TrnQueryRayIntersect(terrain, c.origin, c.dir, &distance), c.hit);
    EXPECT_NEAR(distance, c.hit ? c.expected : c.distance, 0.05f);
  }
}

// Oblique rays over rough ground: the hit lies on the surface the altitude
// query describes, and nothing before it lies below the surface.
TEST_F(TrnRayTest, ObliqueHitsLieOnTheGround) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> h(-200.0f, 0.0f);
  std::vector<float> heights((DIM + 1) * (DIM + 1));
  for (float &v : heights)
    v = h(rng);
  Make([&](uint32_t x, uint32_t y) { return heights[y * (DIM + 1) + x]; });
  // The surface height at a point, by the tile split.
  auto surface = [&](float x, float y) {
    float fx = x / 96.0f, fy = (SIDE - y) / 96.0f;
    uint32_t tx = (uint32_t)fx, ty = (uint32_t)fy;
    float u = fx - (float)tx, v = fy - (float)ty;
    auto H = [&](uint32_t cx, uint32_t cy) { return heights[cy * (DIM + 1) + cx]; };
    // The tile is cut from its top right to its bottom left corner. Up to u + v = 1 the point is
    // in the upper left half; u = 0.75, v = 0.5 falls in the other.
    if (u + v <= 1.0f)
      return H(tx, ty) + u * (H(tx + 1, ty) - H(tx, ty)) + v * (H(tx, ty + 1) - H(tx, ty));
    return H(tx + 1, ty + 1) + (1 - u) * (H(tx, ty + 1) - H(tx + 1, ty + 1)) +
           (1 - v) * (H(tx + 1, ty) - H(tx + 1, ty + 1));
  };
  std::uniform_real_distribution<float> pos(500.0f, SIDE - 500.0f), ang(0.0f, 6.2831853f);
  int hits = 0;
  for (int i = 0; i < 100; ++i) {
    float a = ang(rng);
    // Unit length, as 0.36 + 0.64 = 1, so distances are world units. Falling from z -400 to the
    // lowest possible ground at 0 takes 500 units and moves the ray 300 sideways, so a start 500
    // from the borders keeps it over the terrain.
    float dir[3] = {0.6f * std::cos(a), 0.6f * std::sin(a), 0.8f};
    float origin[3] = {pos(rng), pos(rng), -400.0f};
    float distance = 1e6f;
    if (!TrnQueryRayIntersect(terrain, origin, dir, &distance))
      continue;
    ++hits;
    float hit[3] = {origin[0] + dir[0] * distance, origin[1] + dir[1] * distance,
                    origin[2] + dir[2] * distance};
    EXPECT_NEAR(hit[2], surface(hit[0], hit[1]), 0.1f) << i;
    for (float s = 0.0f; s < distance - 1.0f; s += 5.0f)
      EXPECT_LT(origin[2] + dir[2] * s,
                surface(origin[0] + dir[0] * s, origin[1] + dir[1] * s) + 0.1f)
          << i << " at " << s;
  }
  // Misses are skipped above, so without this count a query that hit nothing would pass.
  EXPECT_GT(hits, 90);
}

// A position goes to the nearest grid point: 144 / 96 = 1.5 gives column 2, and 47 units below the
// top edge is still row 0. The margin of half a tile, 48 units, includes its end on the left but
// not on the right.
TEST_F(TrnRayTest, WorldPointsAndVertexRectangles) {
  Make([](uint32_t, uint32_t) { return 0.0f; });
  struct Case {
    float world[2];
    bool ok;
    int32_t point[2];
  };
  const Case cases[] = {
      {{-48.0f, SIDE}, true, {0, 0}},       {{-48.1f, SIDE}, false, {}},
      {{144.0f, SIDE - 47.0f}, true, {2, 0}}, {{SIDE + 47.9f, 0.0f}, true, {(int32_t)DIM, (int32_t)DIM}},
      {{SIDE + 48.0f, 0.0f}, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.world[0]);
    int32_t point[2] = {-1, -1};
    ASSERT_EQ(TrnWorldToPoint(terrain, c.world, point), c.ok);
    if (c.ok) {
      EXPECT_EQ(point[0], c.point[0]);
      EXPECT_EQ(point[1], c.point[1]);
    }
  }
  const float world[4] = {1000, 1000, 1500, 1300};
  uint32_t rect[4], centre[2], size[2];
  ASSERT_TRUE(TrnQueryVertexRect(terrain, world, 4, rect, centre, size));
  EXPECT_EQ(rect[0] % 4, 0u);
  EXPECT_EQ(rect[1] % 4, 0u);
  EXPECT_EQ(rect[2] % 4, 0u);
  EXPECT_LE(rect[0], centre[0]);
  EXPECT_LT(centre[0], rect[2]);
  EXPECT_LE(rect[1], centre[1]);
  EXPECT_LT(centre[1], rect[3]);
  const float outside[4] = {-5000, -5000, -4000, -4000};
  EXPECT_FALSE(TrnQueryVertexRect(terrain, outside, 1, rect, centre, size));
}

// A chunk is 32 tiles of 96 units, 3072 in all. The grid rectangle is in points, so 64 tiles give
// 65.
TEST_F(TrnRayTest, ElementSizesAndTheGridRectangle) {
  Make([](uint32_t, uint32_t) { return 0.0f; });
  float chunk[2], tile[2];
  TrnGetElementDims(chunk, TRN_ELEMENT_CHUNK);
  TrnGetElementDims(tile, TRN_ELEMENT_TILE);
  EXPECT_EQ(chunk[0], 3072.0f);
  EXPECT_EQ(chunk[1], 3072.0f);
  EXPECT_EQ(tile[0], 96.0f);
  EXPECT_EQ(tile[1], 96.0f);
  EXPECT_DEATH(TrnGetElementDims(tile, 2), "No valid case for switch variable 'element'");
  uint32_t rect[4];
  TrnGetGridRect(rect, terrain);
  EXPECT_EQ(rect[0], 0u);
  EXPECT_EQ(rect[1], 0u);
  EXPECT_EQ(rect[2], DIM + 1);
  EXPECT_EQ(rect[3], DIM + 1);
}

}  // namespace
