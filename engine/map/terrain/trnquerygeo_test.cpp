/*
 * Checks the terrain queries that gather the ground triangles under a circle or a quad, and those
 * that give normals and tell full light. A shape test builds a height field, either marks the
 * chunks live without making them or settles them around an eye point, and runs a query. It then
 * compares the triangles left in the shared scratch buffer with a set reckoned here by separate,
 * simpler geometry, both held as multisets of order-free keys. The geoset, its hash and the
 * changed flag live in the fixture and go from one query into the next, so the order of calls
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnquery_internal.h"
#include "engine/map/terrain/trnqueryfixture_test.h"

namespace {

// A triangle as its three corners, sorted, so that sets compare.
using TriKey = std::array<std::array<int32_t, 3>, 3>;

// Rounds x and y to whole units and z to sixteenths, so small float differences rarely split equal
// triangles. Sorting the corners drops both the winding and the starting corner: two triangles
// with the same corners get the same key however they are listed.
TriKey KeyOf(const float p[3][3]) {
  TriKey k;
  for (uint32_t i = 0; i < 3; ++i)
    k[i] = {(int32_t)std::lround(p[i][0]), (int32_t)std::lround(p[i][1]),
            (int32_t)std::lround(p[i][2] * 16.0f)};
  std::sort(k.begin(), k.end());
  return k;
}

// Reads the scratch buffer of the latest query, three vertices to a triangle, so it must run
// before another query refills it. A multiset keeps duplicates: a triangle collected twice fails
// the comparison instead of vanishing.
std::multiset<TriKey> Collected() {
  const TArray<TrnVertex> &s = TrnGeoScratchGet();
  std::multiset<TriKey> out;
  // Writing the bound as i + 2 < Count keeps an empty buffer from wrapping the unsigned count, as
  // Count - 2 would.
  for (uint32_t i = 0; i + 2 < s.Count(); i += 3) {
    const float p[3][3] = {{s[i].x, s[i].y, s[i].z},
                           {s[i + 1].x, s[i + 1].y, s[i + 1].z},
                           {s[i + 2].x, s[i + 2].y, s[i + 2].z}};
    out.insert(KeyOf(p));
  }
  return out;
}

uint32_t GeosetVertices(HHandle geoset) {
  return IGrGeosetGetVertexCount(IGrGeosetFromHandle(geoset));
}

class TrnGeoTest : public TrnMeshTest {
protected:
  void TearDown() override {
    // The fixture owns the geoset left by the last query and closes it before the base class takes
    // the terrain down.
    if (geoset)
      HandleClose(geoset);
    geoset = nullptr;
    TrnMeshTest::TearDown();
  }
  // Every chunk counts as live without being made: the grid walk answers.
  void AllLiveNoneMade() {
    // The rectangle runs from chunk 0,0 to the chunk dimensions, so it spans the whole terrain.
    uint32_t *active = terrain->update.activeRect;
    active[0] = active[1] = 0;
    active[2] = terrain->chunkDimX;
    active[3] = terrain->chunkDimY;
  }
  // The two triangles of each tile (P0, P1, P2 and P3, P1, P2), sorted.
  std::multiset<TriKey> Tiles(const std::function<bool(float x0, float y0, float x1, float y1)> &take) {
    // Builds the expected set straight from the height samples, without the code under test. The
    // predicate gets a tile's world bounds and decides whether both its triangles go in; there is
    // no way to take just one.
    std::multiset<TriKey> out;
    for (uint32_t ty = 0; ty < tiles; ++ty)
      for (uint32_t tx = 0; tx < tiles; ++tx) {
        float x0 = 96.0f * (float)tx, x1 = x0 + 96.0f;
        // Rows count down from the top edge while world y grows upward, so row ty of the heights
        // lies at y1 and row ty + 1 at y0. With side 3072, tile row 20 has y1 = 3072 - 1920 = 1152
        // and y0 = 1056.
        float y1 = side - 96.0f * (float)ty, y0 = y1 - 96.0f;
        if (!take(x0, y0, x1, y1))
          continue;
        auto H = [&](uint32_t x, uint32_t y) { return terrain->mapMgr.heights.At(x, y); };
        // Both triangles share the diagonal from the top right corner to the bottom left one; this
        // is the upper left half.
        const float a[3][3] = {{x0, y1, H(tx, ty)}, {x1, y1, H(tx + 1, ty)}, {x0, y0, H(tx, ty + 1)}};
        const float b[3][3] = {
            {x1, y0, H(tx + 1, ty + 1)}, {x1, y1, H(tx + 1, ty)}, {x0, y0, H(tx, ty + 1)}};
        out.insert(KeyOf(a));
        out.insert(KeyOf(b));
      }
    return out;
  }
  HHandle geoset = nullptr;
  // The hash is the query's memory of what the geoset holds; it must stay paired with the geoset
  // between calls.
  uint32_t hash = 0, changed = 0;
};

// Where no chunk is made, every tile whose square meets the disc's bounding
// square gives its two triangles, at their world positions.
TEST_F(TrnGeoTest, CircleOverUnmadeChunksTakesWholeTiles) {
  // Neighbouring samples differ in height, so a triangle built from the wrong sample gets another
  // key.
  Make(2, [](uint32_t x, uint32_t y) { return -100.0f - (float)((x * 7 + y * 3) % 5); });
  AllLiveNoneMade();
  // The second circle sits on the corner shared by four chunks, the third and fourth hang over the
  // terrain's edge. The last touches only the upper left half of its tile, 2.8 units from the
  // diagonal, yet both halves are expected.
  const TrnCircle circles[] = {
      {1000, 2000, 30}, {3072, 3072, 150}, {10, 6100, 200}, {6144, 0, 500}, {3000, 3100, 1}};
  for (const TrnCircle &c : circles) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " r " << c.radius);
    TrnQueryCircleGeoset(terrain, c, &geoset, &hash, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(GeosetVertices(geoset), TrnGeoScratchGet().Count());
    std::multiset<TriKey> expected = Tiles([&](float x0, float y0, float x1, float y1) {
      // The comparison is strict, so a tile that merely shares a border with the square is left
      // out. For the circle at 1000, 2000 with radius 30 the square spans x 970 to 1030 and y 1970
      // to 2030: one column and two rows, hence 4 triangles or 12 vertices.
      return std::fmax(x0, c.x - c.radius) < std::fmin(x1, c.x + c.radius) &&
             std::fmax(y0, c.y - c.radius) < std::fmin(y1, c.y + c.radius);
    });
    EXPECT_EQ(Collected(), expected);
  }
}

// The geoset is made again only when other triangles are collected.
TEST_F(TrnGeoTest, CircleGeosetChangesOnlyWithItsTriangles) {
  Make(2, [](uint32_t, uint32_t) { return -50.0f; });
  AllLiveNoneMade();
  // The steps depend on their order, each being judged against the state the one before left.
  // Radius 25 at 1010, 2005 covers the same two tiles as the first circle and so changes nothing,
  // while radius 60 reaches six. An empty result reports a change even when the previous one was
  // empty too.
  struct Step {
    const char *name;
    TrnCircle circle;
    uint32_t changed;
    enum { SAME, NEW, NONE } geoset;
  } steps[] = {
      {"first", {1000, 2000, 30}, 1, Step::NEW},
      {"again", {1000, 2000, 30}, 0, Step::SAME},
      {"moved over the same tiles", {1010, 2005, 25}, 0, Step::SAME},
      {"wider", {1000, 2000, 60}, 1, Step::NEW},
      {"radius 0", {1000, 2000, 0}, 1, Step::NONE},
      {"back", {1000, 2000, 30}, 1, Step::NEW},
      {"off the terrain", {-500, -500, 30}, 1, Step::NONE},
      {"off again", {-500, -500, 30}, 1, Step::NONE},
  };
  HHandle last = nullptr;
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    // A value the query is not expected to give, so a call that leaves the flag unwritten fails
    // the check.
    changed = 7;
    TrnQueryCircleGeoset(terrain, s.circle, &geoset, &hash, &changed);
    EXPECT_EQ(changed, s.changed);
    switch (s.geoset) {
      case Step::SAME:
        EXPECT_EQ(geoset, last);
        break;
      case Step::NEW:
        EXPECT_TRUE(geoset);
        // Zero is the hash of having no geoset, so a real one must not carry it.
        EXPECT_NE(hash, 0u);
        break;
      case Step::NONE:
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(hash, 0u);
        break;
    }
    last = geoset;
  }
}

// 16-bit indices: a shape over too many tiles keeps the first 5,461
// triangles instead of stopping the program.
TEST_F(TrnGeoTest, HugeShapesStopBelowSixteenThousandVertices) {
  Make(3, [](uint32_t, uint32_t) { return 0.0f; });
  AllLiveNoneMade();
  TrnQueryCircleGeoset(terrain, {4608, 4608, 3000}, &geoset, &hash, &changed);
  ASSERT_TRUE(geoset);
  // 16383 is 5,461 whole triangles; one more would make 16386 vertices, past 16384. Uncut, the
  // circle's square covers 64 by 64 tiles, which is 24576 vertices.
  EXPECT_EQ(TrnGeoScratchGet().Count(), 16383u);
  EXPECT_EQ(GeosetVertices(geoset), 16383u);
  const float quad[4][2] = {{100, 9000}, {9000, 9000}, {9000, 100}, {100, 100}};
  TrnQueryQuadGeoset(terrain, quad, &geoset, &hash, &changed);
  ASSERT_TRUE(geoset);
  EXPECT_EQ(GeosetVertices(geoset), 16383u);
}

// Corners clockwise: the tiles under the rectangle. Given the other way
// round, no corner lies inside it, and only the tiles its edges cross are
// found.
TEST_F(TrnGeoTest, QuadOverUnmadeChunksFollowsItsWinding) {
  Make(2, [](uint32_t x, uint32_t y) { return -(float)(x + 2 * y); });
  AllLiveNoneMade();
  const float r[4] = {1010, 2020, 1500, 2300};  // x0, y0, x1, y1
  const float cw[4][2] = {{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
  const float ccw[4][2] = {{r[0], r[3]}, {r[0], r[1]}, {r[2], r[1]}, {r[2], r[3]}};
  // Touching counts here, unlike in the circle test. The rectangle meets columns 10 to 15 and
  // three rows, 18 tiles in all.
  auto meets = [&](float x0, float y0, float x1, float y1) {
    return x0 <= r[2] && r[0] <= x1 && y0 <= r[3] && r[1] <= y1;
  };
  // Tiles wholly inside, crossed by no edge: columns 11 to 14 of the middle row. The
  // counterclockwise quad loses these 4 and keeps 14.
  auto within = [&](float x0, float y0, float x1, float y1) {
    return r[0] < x0 && x1 < r[2] && r[1] < y0 && y1 < r[3];
  };
  TrnQueryQuadGeoset(terrain, cw, &geoset, &hash, &changed);
  EXPECT_EQ(Collected(), Tiles(meets));
  TrnQueryQuadGeoset(terrain, ccw, &geoset, &hash, &changed);
  EXPECT_EQ(Collected(), Tiles([&](float x0, float y0, float x1, float y1) {
              return meets(x0, y0, x1, y1) && !within(x0, y0, x1, y1);
            }));
  const float off[4][2] = {{-900, 100}, {-100, 100}, {-100, -900}, {-900, -900}};
  TrnQueryQuadGeoset(terrain, off, &geoset, &hash, &changed);
  EXPECT_EQ(geoset, nullptr);
  EXPECT_EQ(changed, 1u);
}

// Distance from the origin to a 2D triangle, by its closest point.
double DistToTriangle(const double t[3][2]) {
  // The sign tells on which side of edge i the origin lies. Three signs that agree put it inside
  // whichever way the triangle winds, and a zero, on an edge line, fits either sign.
  auto side = [&](int i) {
    const double *a = t[i], *b = t[(i + 1) % 3];
    return (b[0] - a[0]) * (0 - a[1]) - (b[1] - a[1]) * (0 - a[0]);
  };
  double s0 = side(0), s1 = side(1), s2 = side(2);
  if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
    return 0;
  double best = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const double *a = t[i], *b = t[(i + 1) % 3];
    double ex = b[0] - a[0], ey = b[1] - a[1];
    // Projects the origin onto the edge and clamps to its ends. From (3, -1) to (3, 3) u is 4 / 16
    // = 0.25, the closest point (3, 0) and the distance 3. An edge of zero length would divide by
    // zero, so corners must differ in x or y.
    double u = std::clamp(-(a[0] * ex + a[1] * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    best = std::min(best, std::hypot(a[0] + u * ex, a[1] + u * ey));
  }
  return best;
}

// Whether a triangle and a convex polygon overlap: no separating axis
// among their edge normals.
bool ConvexOverlap(const std::vector<std::array<double, 2>> &a,
                   const std::vector<std::array<double, 2>> &b) {
  // Edges of both polygons are tried, since the only separating axis may belong to either one. The
  // result holds for convex input only.
  for (const auto *poly : {&a, &b})
    for (size_t i = 0; i < poly->size(); ++i) {
      const auto &p = (*poly)[i], &q = (*poly)[(i + 1) % poly->size()];
      // The normal is not scaled to unit length: both polygons are projected on the same axis, so
      // the scale cancels out of the comparison.
      double nx = q[1] - p[1], ny = p[0] - q[0];
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (const auto &v : a) {
        amin = std::min(amin, nx * v[0] + ny * v[1]);
        amax = std::max(amax, nx * v[0] + ny * v[1]);
      }
      for (const auto &v : b) {
        bmin = std::min(bmin, nx * v[0] + ny * v[1]);
        bmax = std::max(bmax, nx * v[0] + ny * v[1]);
      }
      // Strict, so polygons that only touch count as overlapping: ranges 0 to 1 and 1 to 2 do not
      // separate.
      if (amax < bmin || bmax < amin)
        return false;
    }
  return true;
}

// On made chunks the shapes take the drawn triangles (split chunks stitched
// to coarse ones) that they touch: no more, no fewer.
TEST_F(TrnGeoTest, ShapesOverMadeChunksTakeTheDrawnTrianglesTheyTouch) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> bump(-250.0f, 0.0f);
  // Three chunks of 32 tiles make 96 tiles a side, which need 97 samples.
  std::vector<float> noise(97 * 97);
  for (float &v : noise)
    v = bump(rng);
  Make(3, [&](uint32_t x, uint32_t y) { return noise[y * 97 + x]; });
  const float eye[3] = {4000.0f, 5000.0f, -600.0f};
  Settle(eye);
  // Taken once after settling and used for all the shapes below, so the queries must leave the
  // drawn triangles as they are.
  std::vector<TrnTestTriangle> drawn = Drawn();
  // Guards against a nearly empty mesh, on which the comparisons below would prove little.
  ASSERT_GT(drawn.size(), 200u);

  // Centres may fall up to 300 units off the terrain, so shapes that hang over the edge or miss it
  // can occur as well.
  std::uniform_real_distribution<float> pos(-300.0f, side + 300.0f), rad(1.0f, 700.0f),
      ang(0.0f, 3.1415926f);
  for (int i = 0; i < 60; ++i) {
    // Braced initialisers are evaluated left to right, so the order of the random draws is fixed.
    TrnCircle c = {pos(rng), pos(rng), rad(rng)};
    SCOPED_TRACE(testing::Message() << "circle " << c.x << "," << c.y << " r " << c.radius);
    TrnQueryCircleGeoset(terrain, c, &geoset, &hash, &changed);
    std::multiset<TriKey> expected;
    for (const TrnTestTriangle &t : drawn) {
      // Moved so that the circle's centre is the origin, which DistToTriangle measures from.
      const double rel[3][2] = {{t.p[0][0] - c.x, t.p[0][1] - c.y},
                                {t.p[1][0] - c.x, t.p[1][1] - c.y},
                                {t.p[2][0] - c.x, t.p[2][1] - c.y}};
      if (DistToTriangle(rel) < c.radius)
        expected.insert(KeyOf(t.p));
    }
    EXPECT_EQ(Collected(), expected);
    EXPECT_EQ(geoset != nullptr, !expected.empty());
  }
  for (int i = 0; i < 60; ++i) {
    // A rotated rectangle, corners clockwise.
    float cx = pos(rng), cy = pos(rng), hw = rad(rng), hh = rad(rng), a = ang(rng);
    float ux = std::cos(a), uy = std::sin(a);
    float quad[4][2];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    std::vector<std::array<double, 2>> poly;
    for (int k = 0; k < 4; ++k) {
      float lx = corners[k][0] * hw, ly = corners[k][1] * hh;
      // Rotation keeps the winding, so the corners stay clockwise; the other way round the query
      // would miss triangles inside.
      quad[k][0] = cx + lx * ux - ly * uy;
      quad[k][1] = cy + lx * uy + ly * ux;
      // The polygon takes the rounded float corners given to the query, so both sides judge the
      // same shape.
      poly.push_back({quad[k][0], quad[k][1]});
    }
    SCOPED_TRACE(testing::Message() << "quad " << cx << "," << cy << " " << hw << " x " << hh);
    TrnQueryQuadGeoset(terrain, quad, &geoset, &hash, &changed);
    std::multiset<TriKey> expected;
    for (const TrnTestTriangle &t : drawn) {
      std::vector<std::array<double, 2>> tri = {
          {t.p[0][0], t.p[0][1]}, {t.p[1][0], t.p[1][1]}, {t.p[2][0], t.p[2][1]}};
      if (ConvexOverlap(tri, poly))
        expected.insert(KeyOf(t.p));
    }
    EXPECT_EQ(Collected(), expected);
  }
}

TEST_F(TrnGeoTest, ScratchFreesTwice) {
  Make(1, [](uint32_t, uint32_t) { return 0.0f; });
  AllLiveNoneMade();
  TrnQueryCircleGeoset(terrain, {500, 500, 100}, &geoset, &hash, &changed);
  // Freeing an empty scratch buffer must do no harm. The unchanged result afterwards shows that a
  // query compares against the geoset and hash its caller keeps, not against old scratch contents.
  TrnGeoScratchFree();
  TrnGeoScratchFree();
  EXPECT_EQ(TrnGeoScratchGet().Count(), 0u);
  TrnQueryCircleGeoset(terrain, {500, 500, 100}, &geoset, &hash, &changed);
  EXPECT_EQ(changed, 0u);  // the same triangles as before the release
}

// ---------------------------------------------------------------------------
// Normals

// The upward unit normal of a triangle of world points.
void Upward(const float a[3], const float b[3], const float c[3], float out[3]) {
  double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Up is negative z here: the cross product is flipped when its z is positive, so the winding
  // does not matter. The triangle (0,0,0), (1,0,0), (0,1,0) gives (0, 0, -1). Corners on one line
  // have no normal and would divide by zero.
  double sign = n[2] > 0 ? -1 : 1;
  for (int i = 0; i < 3; ++i)
    out[i] = (float)(sign * n[i] / len);
}

TEST_F(TrnGeoTest, NormalsOfTheTriangleUnderAPoint) {
  // Tile (10, 20) has four different corner heights.
  Make(1, [](uint32_t x, uint32_t y) {
    if (y == 20 && x == 10) return -10.0f;
    if (y == 20 && x == 11) return -60.0f;
    if (y == 21 && x == 10) return 25.0f;
    if (y == 21 && x == 11) return -5.0f;
    return 0.0f;
  });
  float left = 960.0f, top = side - 1920.0f;
  const float p0[3] = {left, top, -10}, p1[3] = {left + 96, top, -60};
  const float p2[3] = {left, top - 96, 25}, p3[3] = {left + 96, top - 96, -5};
  float a[3], b[3];
  Upward(p0, p1, p2, a);
  Upward(p1, p3, p2, b);
  // Offsets run right and down from the tile's top left corner, and the diagonal is where they add
  // up to 96. So 48 + 47 = 95 still falls in the upper left triangle and 50 + 50 = 100 in the
  // other.
  struct Case {
    float fx, fy;
    const float *expected;
  } cases[] = {{90, 10, b}, {10, 80, a}, {48, 47, a}, {50, 50, b}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fx << "," << c.fy);
    const float point[2] = {left + c.fx, top - c.fy};
    float n[3];
    TrnQueryNormal(terrain, point, n);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(n[i], c.expected[i], 0.01f) << i;
  }
}

TEST_F(TrnGeoTest, SmoothNormals) {
  // A uniform slope: z falls 0.5 a unit of x and rises 0.25 a unit of y.
  Make(2, [](uint32_t x, uint32_t y) { return -48.0f * (float)x - 24.0f * (float)y; });
  float slope[3];
  // One step along x and one along y on the slope. A sample step is 96 units, so -48 gives -0.5 in
  // x; rows run against y, so -24 gives +0.25. The normal comes out near (-0.436, 0.218, -0.873).
  const float o[3] = {0, 0, 0}, ex[3] = {1, 0, -0.5f}, ey[3] = {0, 1, 0.25f};
  Upward(o, ex, ey, slope);
  // On a plane, averaging any of its normals gives the same one, so the circle's size and place
  // must not show. Radii 96 and 95 lie on either side of the switch to the plain triangle normal.
  struct Case {
    const char *name;
    TrnCircle circle;
  } cases[] = {
      {"inside", {3000, 3000, 96}},
      {"wide", {3000, 2000, 700}},
      {"over the edge", {10, 3000, 400}},
      {"small", {3000, 3000, 95}},
      {"touching only the outer ring", {-90, 3000, 100}},
      {"off the terrain", {-5000, -5000, 300}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float n[3];
    TrnQuerySmoothNormal(terrain, c.circle, n);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(n[i], slope[i], 0.01f) << i;
  }
  // Below a tile's width the smoothing is the triangle's own normal.
  Make(2, [](uint32_t x, uint32_t y) { return (float)((x * 37 + y * 11) % 23) * 9.0f; });
  const float centre[2] = {1234.5f, 2345.25f};
  float smooth[3], exact[3];
  TrnQuerySmoothNormal(terrain, {centre[0], centre[1], 95}, smooth);
  TrnQueryNormal(terrain, centre, exact);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(smooth[i], exact[i]) << i;
  // The death test runs the call in a child process, so the assertion does not end this one.
  EXPECT_DEATH(TrnQuerySmoothNormal(terrain, {100, 100, -1}, smooth), "circle.radius >= 0");
}

// ---------------------------------------------------------------------------
// Light

// A three-level light map, its alpha the darkness: fully lit (0) on the
// left half of level 2 and on the right half of levels 0 and 1, dark (255)
// elsewhere.
HHandle LightMap() {
  // The levels are 16, 8 and 4 texels wide and square, which is why w serves for the rows too.
  const Coord2u dims = {16, 16};
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 3, nullptr);
  for (uint32_t level = 0; level < 3; ++level) {
    uint32_t w = dims.x >> level;
    for (uint32_t y = 0; y < w; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        bool left = x < w / 2;
        // On level 2 the left half gets 0; on levels 0 and 1 the test is turned round and the
        // right half does. A query that samples the wrong one of levels 1 and 2 thus gets the
        // opposite answer.
        uint32_t alpha = (level == 2) == left ? 0 : 255;
        BytePutLe32((uint8_t *)bits[level] + 4 * (y * w + x), alpha << 24 | 0x808080);
      }
  }
  HHandle texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 3, 0);
  // The source images go as soon as the texture exists; the caller gets the handle and must close
  // it.
  GrImageFree(bits);
  return texture;
}

TEST_F(TrnGeoTest, FullyLitReadsTheChunksLightMapAtItsLevel) {
  Make(2, [](uint32_t, uint32_t) { return 0.0f; });
  // Column 1 of the top row, covering x from 3072 to 6144; the other chunks stay unmade.
  const uint32_t made[2] = {1, 0};
  ITerrain::CChunk *chunk = terrain->chunkMgr.Create(made);
  HHandle texture = LightMap();
  ASSERT_TRUE(texture);
  // A chunk at texture level 0 samples map level 2, level 1 samples 1, and from 2 on it samples 0.
  // At x = 3572 the position within the chunk is 500 / 3072 = 0.16, the left half, which is lit on
  // level 2 only. The right edge, x = 6144, already counts as off the terrain.
  struct Case {
    const char *name;
    float point[2];
    int32_t level;
    bool texture;
    bool lit;
  } cases[] = {
      {"level 0 reads level 2, left", {3072 + 500, 6000}, 0, true, true},
      {"level 0 reads level 2, right", {3072 + 2500, 6000}, 0, true, false},
      {"level 1 reads level 1, right", {3072 + 2500, 6000}, 1, true, true},
      {"level 3 reads level 0, left", {3072 + 500, 6000}, 3, true, false},
      {"no light map yet", {3072 + 500, 6000}, 0, false, false},
      {"a chunk not made", {500, 6000}, 0, true, false},
      {"off the terrain", {-10, 6000}, 0, true, false},
      {"on the right edge", {6144, 6000}, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The query reads the level and the texture from the chunk itself, so both are set anew before
    // each call.
    chunk->textureLevel = c.level;
    chunk->SetTextureHandle(c.texture ? texture : nullptr);
    EXPECT_EQ(TrnQueryFullyLit(terrain, c.point), c.lit);
  }
  HandleClose(texture);
}

}  // namespace
