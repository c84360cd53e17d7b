#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnqueryfixture_test.h"

namespace {

using TrnLineTest = TrnMeshTest;

// High over the top-left corner: chunk (0, 0) at full detail, the others
// two triangles each.
const float FAR_EYE[3] = {10.0f, 9206.0f, -1.0e6f};

std::vector<TrnVertex> Line(CTerrain *terrain, float x0, float y0, float x1, float y1, bool *ok) {
  TArray<TrnVertex> points;
  const float a[3] = {x0, y0, 123.0f}, b[3] = {x1, y1, 456.0f};
  *ok = TrnQueryLine(terrain, a, b, &points);
  return std::vector<TrnVertex>(points.Ptr(), points.Ptr() + points.Count());
}

TEST_F(TrnLineTest, OutsideTheTerrainGivesTheFlatTwoPointLine) {
  Make(3, [](uint32_t, uint32_t) { return -100.0f; });
  Settle(FAR_EYE);
  struct Case {
    const char *name;
    float a[2], b[2];
  } cases[] = {
      {"left of it", {-500, 100}, {-100, 9000}},
      {"passing a corner", {-1000, 9000}, {1000, 11000}},
      {"a point", {-5, -5}, {-5, -5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    std::vector<TrnVertex> points = Line(terrain, c.a[0], c.a[1], c.b[0], c.b[1], &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, c.a[0]);
    EXPECT_EQ(points[0].y, c.a[1]);
    EXPECT_EQ(points[0].z, 0.0f);
    EXPECT_EQ(points[1].x, c.b[0]);
    EXPECT_EQ(points[1].y, c.b[1]);
    EXPECT_EQ(points[1].z, 0.0f);
  }
}

// A coarse chunk is two triangles split along its top-right to bottom-left
// diagonal: a line across it has its start, the diagonal crossing and its
// end.
TEST_F(TrnLineTest, LevelCoarseChunkGivesStartCrossingAndEnd) {
  Make(3, [](uint32_t, uint32_t) { return -100.0f; });
  Settle(FAR_EYE);
  ASSERT_EQ(Chunk(2, 2)->drawnIndices.Count(), 6u);
  bool ok = false;
  // Chunk (2, 2) spans x 6144 to 9216 and y 0 to 3072; its diagonal is
  // y = x - 6144, which the line crosses at (7305, 1161).
  std::vector<TrnVertex> points = Line(terrain, 6500, 1000, 9000, 1500, &ok);
  EXPECT_TRUE(ok);
  const TrnVertex expected[] = {{6500, 1000, -100}, {7305, 1161, -100}, {9000, 1500, -100}};
  ASSERT_EQ(points.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(points[i].x, expected[i].x, 0.01f);
    EXPECT_NEAR(points[i].y, expected[i].y, 0.01f);
    EXPECT_NEAR(points[i].z, expected[i].z, 0.001f);
  }
  // Coming in over the terrain's right edge and ending in the first
  // triangle: where it enters, and its end.
  points = Line(terrain, 9500, 1500, 9100, 1450, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].x, 9216, 0.01f);
  EXPECT_NEAR(points[0].y, 1464.5f, 0.01f);
  EXPECT_NEAR(points[1].x, 9100, 0.01f);
  EXPECT_NEAR(points[1].y, 1450, 0.01f);
  EXPECT_NEAR(points[1].z, -100, 0.001f);
}

// Ground folded along the coarse chunk's diagonal: each of its two
// triangles is a plane. A line that comes in over the terrain's edge must
// still bend at the fold, so that every piece lies on the ground.
TEST_F(TrnLineTest, LineEnteringOverTheEdgeBendsAtEachTriangle) {
  auto fold = [](uint32_t x, uint32_t y) {
    return -10.0f * (float)std::max<int32_t>(0, (int32_t)(x + y) - 160);
  };
  Make(3, fold);
  Settle(FAR_EYE);
  ASSERT_EQ(Chunk(2, 2)->drawnIndices.Count(), 6u);
  auto ground = [&](float x, float y) {
    float s = x / 96.0f + (side - y) / 96.0f;
    return -10.0f * std::fmax(0.0f, s - 160.0f);
  };
  struct Case {
    const char *name;
    float a[2], b[2];
  } cases[] = {
      {"from the right, outside", {9500, 1500}, {6500, 1000}},
      {"from below, outside", {8000, -400}, {6600, 2500}},
      {"inside throughout", {9100, 200}, {6300, 2900}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    std::vector<TrnVertex> points = Line(terrain, c.a[0], c.a[1], c.b[0], c.b[1], &ok);
    EXPECT_TRUE(ok);
    ASSERT_GE(points.size(), 3u);
    bool crossed = false;
    for (size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      const TrnVertex &p = points[i];
      EXPECT_NEAR(p.z, ground(p.x, p.y), 0.5f);
      crossed |= std::fabs(p.x / 96.0f + (side - p.y) / 96.0f - 160.0f) < 0.01f;
      if (i + 1 < points.size()) {
        const TrnVertex &q = points[i + 1];
        float mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
        EXPECT_NEAR((p.z + q.z) / 2, ground(mx, my), 0.5f) << "a piece leaves the ground";
      }
    }
    EXPECT_TRUE(crossed) << "no point on the fold";
  }
}

// Rough ground seen from close by: split chunks stitched to coarse ones.
// Every point of a line lies on a drawn triangle, the points run from the
// start (or where the line enters) towards the end, and no point repeats
// its successor.
TEST_F(TrnLineTest, RoughGroundLinesLieOnTheDrawnTriangles) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> bump(-250.0f, 0.0f);
  std::vector<float> noise(97 * 97);
  for (float &v : noise)
    v = bump(rng);
  Make(3, [&](uint32_t x, uint32_t y) { return noise[y * 97 + x]; });
  const float eye[3] = {4000.0f, 5000.0f, -600.0f};
  Settle(eye);
  std::vector<TrnTestTriangle> drawn = Drawn();
  ASSERT_GT(drawn.size(), 200u);

  std::uniform_real_distribution<float> pos(-1000.0f, side + 1000.0f);
  int walked = 0;
  for (int i = 0; i < 150; ++i) {
    float a[2] = {pos(rng), pos(rng)}, b[2] = {pos(rng), pos(rng)};
    SCOPED_TRACE(testing::Message() << a[0] << "," << a[1] << " -> " << b[0] << "," << b[1]);
    bool ok = false;
    std::vector<TrnVertex> points = Line(terrain, a[0], a[1], b[0], b[1], &ok);
    ASSERT_GE(points.size(), 2u);
    if (!ok)
      continue;
    ++walked;
    float dx = b[0] - a[0], dy = b[1] - a[1], len = std::sqrt(dx * dx + dy * dy);
    bool inside = a[0] >= 0 && a[0] <= side && a[1] >= 0 && a[1] <= side;
    if (inside) {
      EXPECT_NEAR(points[0].x, a[0], 0.01f);
      EXPECT_NEAR(points[0].y, a[1], 0.01f);
    }
    float last = -1.0f;
    for (size_t k = 0; k < points.size(); ++k) {
      const TrnVertex &p = points[k];
      // On the segment, in order along it.
      float t = ((p.x - a[0]) * dx + (p.y - a[1]) * dy) / (len * len);
      float off = ((p.x - a[0]) * dy - (p.y - a[1]) * dx) / len;
      EXPECT_NEAR(off, 0.0f, 0.05f) << k;
      EXPECT_GE(t, last - 1e-4f) << k;
      last = t;
      float z;
      if (k > 0) {
        ASSERT_TRUE(SurfaceZ(drawn, p.x, p.y, &z)) << k;
        EXPECT_NEAR(p.z, z, 0.05f) << k;
        const TrnVertex &q = points[k - 1];
        EXPECT_TRUE(std::fabs(p.x - q.x) > 0.1f || std::fabs(p.y - q.y) > 0.1f ||
                    std::fabs(p.z - q.z) > 0.1f)
            << k;
      }
    }
    // Where the end lies on the terrain, the line reaches it to within the
    // last few units: the walk stops with about three units left, one unit
    // past its last crossing.
    if (b[0] >= 0 && b[0] <= side && b[1] >= 0 && b[1] <= side) {
      const TrnVertex &e = points.back();
      EXPECT_LT(std::hypot(e.x - b[0], e.y - b[1]), 4.2f);
    }
  }
  EXPECT_GT(walked, 40);
}

TEST_F(TrnLineTest, ScratchFreesTwice) {
  Make(1, [](uint32_t, uint32_t) { return 0.0f; });
  Settle(FAR_EYE);
  bool ok = false;
  Line(terrain, 100, 100, 2000, 2500, &ok);
  EXPECT_TRUE(ok);
  TrnLineScratchFree();
  TrnLineScratchFree();
  std::vector<TrnVertex> points = Line(terrain, 100, 100, 2000, 2500, &ok);
  EXPECT_TRUE(ok);
  EXPECT_GE(points.size(), 2u);
}

}  // namespace
