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
  void Make(const std::function<float(uint32_t, uint32_t)> &height, uint32_t flags = 0) {
    TearDown();
    terrain = TrnCreateEmpty({0, 0, SIDE, SIDE}, flags);
    for (uint32_t y = 0; y <= DIM; ++y)
      for (uint32_t x = 0; x <= DIM; ++x)
        terrain->mapMgr.heights.At(x, y) = height(x, y);
  }
  void TearDown() override {
    if (terrain)
      TrnDestroy(terrain);
    terrain = nullptr;
  }
  CTerrain *terrain = nullptr;
};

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

}  // namespace
