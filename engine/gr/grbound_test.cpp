/*
 * Checks the bound builders and the culling and picking tests against values worked out by hand.
 * Expected radii and distances go through the engine's own root, so they can be compared for exact
 * equality. The frustum tests share one set of planes and a helper that makes cube-shaped bounds
 * through the box builder, so they depend on that builder being right. One test alters a private
 * copy of the planes to pin the order in which opposite sides are asked.
 */
#include "engine/gr/grbound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/math.h"

namespace {

// MathSqrt works in place, hence the copy. An exact root would not do for the expected values: for
// 9 it gives 3, while the table gives about 3.0104.
float Sqrt(float x) {
  MathSqrt(&x);
  return x;
}

// Compares without tolerance. The inputs are small whole numbers, so their sums and halves are
// exact in float.
void ExpectBound(const GrBound &b, const float centre[3], const float extent[3], float radius) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.m_center[i], centre[i]) << i;
    EXPECT_EQ(b.m_boxExtent[i], extent[i]) << i;
  }
  EXPECT_EQ(b.m_sphereRadius, radius);
}

TEST(GrBound, Builders) {
  GrBound b;
  const float lo[3] = {0, 0, 0}, hi[3] = {2, 4, 4};
  GrBoundFromBox(&b, lo, hi);
  const float c122[3] = {1, 2, 2};
  ExpectBound(b, c122, c122, Sqrt(9));
  EXPECT_NEAR(b.m_sphereRadius, 3.0104f, 1e-4f);  // the table root runs a little high

  // Points with a stride: the radius reaches the farthest point, not the corner.
  const float points[4][4] = {{0, 0, 0, 99}, {2, 0, 0, 99}, {1, 1, 0, 99}, {1, -1, 0, 99}};
  // The box runs from (0, -1, 0) to (2, 1, 0), and each point on its rim is 1 from the centre, so
  // the radius is the root of 1. The 99s sit in the stride gap and would show in the result if
  // they were read.
  GrBoundFromPoints(&b, 4, points[0], sizeof(points[0]));
  const float c100[3] = {1, 0, 0}, e110[3] = {1, 1, 0};
  ExpectBound(b, c100, e110, Sqrt(1));
  // The same points, but the radius now goes to the box corner: 1 + 1 = 2 under the root.
  GrBoundFromVertices(&b, 4, points, sizeof(points[0]));
  ExpectBound(b, c100, e110, Sqrt(2));

  const float one[3] = {5, -6, 7}, zero[3] = {0, 0, 0};
  GrBoundFromPoints(&b, 1, one, 12);
  ExpectBound(b, one, zero, 0);
  // With a count of zero the null pointer must not be read, and the centre left by the previous
  // call must be overwritten.
  GrBoundFromPoints(&b, 0, nullptr, 12);
  ExpectBound(b, zero, zero, 0);
  GrBoundFromVertices(&b, 0, nullptr, 12);
  ExpectBound(b, zero, zero, 0);

  const float spheres[2][4] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
  // In x the spheres span -1 to 5, so the centre is 2 and the half size 3; the corner is then 9 +
  // 1 + 1 = 11 under the root.
  GrBoundFromSpheres(&b, 2, spheres);
  const float c200[3] = {2, 0, 0}, e311[3] = {3, 1, 1};
  ExpectBound(b, c200, e311, Sqrt(11));
  // A NaN radius is expected to give the empty bound, not to spread into centre and extent.
  const float nan[1][4] = {{0, 0, 0, std::numeric_limits<float>::quiet_NaN()}};
  GrBoundFromSpheres(&b, 1, nan);
  ExpectBound(b, zero, zero, 0);
  EXPECT_DEATH(GrBoundFromSpheres(&b, 0, spheres), "count");
}

TEST(GrBound, OverlapsBoxNeedsSharedInterior) {
  GrBound b;
  const float lo[3] = {0, 0, 0}, hi[3] = {2, 2, 2};
  GrBoundFromBox(&b, lo, hi);
  struct Case {
    float min[3], max[3];
    bool overlaps;
  } cases[] = {
      {{1, 1, 1}, {3, 3, 3}, true},
      {{2, 0, 0}, {3, 2, 2}, false},  // touching faces only
      {{-1, -1, 1.9f}, {0.1f, 0.1f, 5}, true},
      {{0, 0, -3}, {2, 2, 0}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GrBoundOverlapsBox(&b, c.min, c.max), c.overlaps) << c.min[0] << c.min[2];
}

// A box-shaped frustum looking down +z from z = 0 to 100: sides x = +-10
// (planes 0 and 2) and y = +-10 (1 and 3), far plane z = 100.
const float FRUSTUM[5][4] = {
    {-1, 0, 0, -10}, {0, -1, 0, -10}, {1, 0, 0, -10}, {0, 1, 0, -10}, {0, 0, 1, -100},
};

// Despite the name this is a cube of half size extent. Its sphere goes round the corners, so for
// extent 1 the radius is about 1.73, and a bound must be farther than that from a plane for the
// sphere alone to cull it.
GrBound Sphere(float x, float y, float z, float extent) {
  GrBound b;
  const float lo[3] = {x - extent, y - extent, z - extent}, hi[3] = {x + extent, y + extent, z + extent};
  GrBoundFromBox(&b, lo, hi);
  return b;
}

TEST(GrBound, CullFrustum) {
  struct Case {
    const char *name;
    GrBound bound;
    bool visible;
  } cases[] = {
      {"inside", Sphere(0, 0, 50, 1), true},
      {"beyond the far plane", Sphere(0, 0, 103, 1), false},
      {"behind the range", Sphere(0, 0, -103, 1), false},
      {"left of plane 0", Sphere(-13, 0, 50, 1), false},
      {"right of plane 2", Sphere(13, 0, 50, 1), false},
      {"below plane 1", Sphere(0, -13, 50, 1), false},
      {"straddling a side", Sphere(10.5f, 0, 50, 1), true},
      // The sphere reaches past the corner, the box does not.
      {"sphere only at a corner", Sphere(11.2f, 11.2f, 50, 1), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts below the valid range, so a visible bound whose depth was never written fails the
    // check below.
    float depth = -1;
    EXPECT_EQ(GrBoundCullFrustum(&c.bound, FRUSTUM, 100, 0, nullptr, &depth), c.visible);
    if (c.visible) {
      EXPECT_GT(depth, 0.0f);
    }
  }

  GrBound b = Sphere(0, 0, 50, 1);
  float depth;
  ASSERT_TRUE(GrBoundCullFrustum(&b, FRUSTUM, 100, 0, nullptr, &depth));
  float r = b.m_sphereRadius;
  // The nearest point lies at 100 - 50 - r, about 48.3 along the range. Scaling by 1023/1024 and
  // adding 1/1024 keeps the depth above 0 at the near end and at 1 at the far end.
  EXPECT_FLOAT_EQ(depth, ((100 + (50 - 100) - r) * 0.9990234375f) / 100 + 0.0009765625f);
}

TEST(GrBound, SideStraddlingItsPlaneIsNotTestedAgainstTheOpposite) {
  // Planes 0 and 2 face the same way here, so plane 2 alone would cull a
  // bound near x = 0; plane 0 is straddled, so plane 2 is never asked.
  float planes[5][4];
  std::memcpy(planes, FRUSTUM, sizeof(planes));
  const float flipped[4] = {-1, 0, 0, -10};
  std::memcpy(planes[2], flipped, sizeof(flipped));
  // The first bound is centred on plane 0, at distance 0. The second is 10 inside it, so for that
  // one plane 2 does get asked.
  GrBound straddling = Sphere(-10, 0, 50, 1), inside = Sphere(0, 0, 50, 1);
  float depth;
  EXPECT_TRUE(GrBoundCullFrustum(&straddling, planes, 100, 0, nullptr, &depth));
  planes[2][3] = 5;  // now the bound near x = 0 lies outside plane 2
  EXPECT_FALSE(GrBoundCullFrustum(&inside, planes, 100, 0, nullptr, &depth));
  // Plane 2 now puts this bound at 10 + 5 = 15 outside, yet it stays visible because plane 0 is
  // straddled.
  EXPECT_TRUE(GrBoundCullFrustum(&straddling, planes, 100, 0, nullptr, &depth));
}

TEST(GrBound, OccluderHidesOnlyWhatLiesWhollyInside) {
  // One occluder: the slab 40 < z < 60 within |x|, |y| < 5.
  const float occluder[5][4] = {
      {0, 0, -1, 40}, {1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 1, 0, -5}, {0, -1, 0, -5},
  };
  float depth;
  // The first bound is 10 behind the front plane and 5 from each side, more than its radius. The
  // second reaches x = 5.5, past the side at 5, so part of it can still be seen.
  GrBound hidden = Sphere(0, 0, 50, 1), poking = Sphere(4.5f, 0, 50, 1);
  EXPECT_FALSE(GrBoundCullFrustum(&hidden, FRUSTUM, 100, 1, occluder, &depth));
  EXPECT_TRUE(GrBoundCullFrustum(&poking, FRUSTUM, 100, 1, occluder, &depth));
}

TEST(GrBound, SphereRayAndCone) {
  const float inf = std::numeric_limits<float>::infinity();
  // A ray passing at offset d from the centre enters at 10 minus the root of 4 - d * d: offset 1
  // leaves 3 under the root, and offset 3 exceeds the radius and misses.
  const float sphere[4] = {0, 0, 10, 2};
  struct Case {
    const char *name;
    float origin[3], dir[3];
    float distance;
  } cases[] = {
      {"head on", {0, 0, 0}, {0, 0, 1}, 10 - Sqrt(4)},
      {"miss", {3, 0, 0}, {0, 0, 1}, inf},
      {"inside looking away", {0, 0, 9}, {0, 0, -1}, 0},
      {"behind, looking away", {0, 0, 20}, {0, 0, 1}, inf},
      {"grazing off-centre", {1, 0, 0}, {0, 0, 1}, 10 - Sqrt(3)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GrSphereRayDistance(sphere, c.origin, c.dir), c.distance) << c.name;

  const float apex[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
  // At z = 10 the cone's radius is 2.5. The first centre lies right on the surface; the second is
  // 1 beyond it, more than its radius of 0.4 can bridge.
  const float near[4] = {2.5f, 0, 10, 0.4f}, far[4] = {3.5f, 0, 10, 0.4f};
  EXPECT_TRUE(GrSphereInCone(near, apex, axis, 0.25f));
  EXPECT_FALSE(GrSphereInCone(far, apex, axis, 0.25f));
}

}  // namespace
