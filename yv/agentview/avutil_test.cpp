/*
 * Checks the ray test against a table of rays around one cylinder, and the action-point lookups
 * against a fake model, including what a failed lookup leaves in its output.
 */
#include "yv/agentview/avutil.h"

#include <gtest/gtest.h>

#include "yv/agentview/avmodelfake_test.h"

namespace {

TEST(AvUtilTest, RayAgainstAnUprightCylinder) {
  // Cylinder of radius 10 around (100, 0), from z = -50 (top) to 0 (ground).
  const float centre[2] = {100, 0};
  // The slanted ray reaches the side at x = 90, so t = 90 / 0.8 = 112.5 and z = -80 + 67.5 =
  // -12.5, within the heights. It leaves at x = 110 with z = 2.5, under the ground, and still hits
  // because only one crossing is outside.
  struct Case {
    const char *what;
    float origin[3];
    float direction[3];
    float limit;
    bool hit;
    float distance;
  } const CASES[] = {
      {"level ray through the middle", {0, 0, -25}, {1, 0, 0}, 1000, true, 90},
      {"beyond the limit", {0, 0, -25}, {1, 0, 0}, 80, false, 0},
      {"passes beside", {0, 20, -25}, {1, 0, 0}, 1000, false, 0},
      {"both crossings above the top", {0, 0, -60}, {1, 0, 0}, 1000, false, 0},
      {"both crossings under the ground", {0, 0, 5}, {1, 0, 0}, 1000, false, 0},
      {"slanted ray crosses the side", {0, 0, -80}, {0.8f, 0, 0.6f}, 1000, true, 112.5f},
      {"cylinder behind the origin", {200, 0, -25}, {1, 0, 0}, 1000, false, 0},
      {"origin inside: the exit", {100, 0, -25}, {1, 0, 0}, 1000, true, 10},
      {"vertical ray", {100, 0, -100}, {0, 0, 1}, 1000, false, 0},
  };
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.what);
    float d = -1;
    EXPECT_EQ(AvRayCylinder(c.origin, c.direction, centre, 10, -50, 0, c.limit, &d), c.hit);
    // A miss leaves the distance unwritten, so it is compared only on a hit.
    if (c.hit) {
      EXPECT_NEAR(d, c.distance, 1e-3f);
    }
  }
}

TEST(AvUtilTest, ActionPointsOfAModel) {
  AvFake fake;
  FakeModel *m = fake.NewModel();
  m->actionPoints[7] = {{{1, 2, 3}}, {{4, 5, 6}}};
  HModel h = AvFake::H(m);

  float p[3] = {9, 9, 9};
  EXPECT_TRUE(AvGetActionPoint(h, 7, p));
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 3);
  EXPECT_FALSE(AvGetActionPoint(h, 8, p));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);

  float two[2][3] = {};
  EXPECT_TRUE(AvGetActionPoints(h, 7, 2, two));
  EXPECT_EQ(two[1][1], 5);
  // The nines tell an untouched output from a zeroed one.
  float three[3][3] = {{9, 9, 9}};
  EXPECT_FALSE(AvGetActionPoints(h, 7, 3, three));
  EXPECT_EQ(three[0][0], 9);
  // The scratch array is empty again after every call.
  EXPECT_TRUE(AvGetActionPoint(h, 7, p));
}

}  // namespace
