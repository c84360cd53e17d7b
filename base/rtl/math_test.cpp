#include "base/rtl/math.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <random>

using testing::HasSubstr;

TEST(Math, ConversionsRoundAsNamed) {
  struct Case {
    float x;
    int32_t round, ceil, floor;
  } cases[] = {
      {2.5f, 2, 3, 2},       {3.5f, 4, 4, 3},
      {-2.5f, -2, -2, -3},   {-0.5f, 0, 0, -1},
      {0.5f, 0, 1, 0},       {-0.0f, 0, 0, 0},
      {1.25f, 1, 2, 1},      {-1.75f, -2, -1, -2},
      {7.0f, 7, 7, 7},       {-7.0f, -7, -7, -7},
      {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF},
      {-0x1FFFFF, -0x1FFFFF, -0x1FFFFF, -0x1FFFFF},
      {0x1FFFFE + 0.5f, 0x1FFFFE, 0x1FFFFF, 0x1FFFFE},
      {-0x1FFFFE - 0.5f, -0x1FFFFE, -0x1FFFFE, -0x1FFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(MathRoundToInt(c.x), c.round);
    EXPECT_EQ(MathCeilToInt(c.x), c.ceil);
    EXPECT_EQ(MathFloorToInt(c.x), c.floor);
    EXPECT_EQ(MathRound(c.x), (float)c.round);
    EXPECT_EQ(MathCeil(c.x), (float)c.ceil);
    EXPECT_EQ(MathFloor(c.x), (float)c.floor);
  }
}

TEST(Math, ConversionsAgreeWithTheLibraryOverTheirRange) {
  ASSERT_EQ(fegetround(), FE_TONEAREST);
  std::mt19937 rng(1234);
  // Magnitudes of every scale, so that fractions near .5 and large values both occur.
  std::uniform_real_distribution<float> exponent(-4.0f, 21.0f);
  for (int i = 0; i < 200000; ++i) {
    float x = std::exp2(exponent(rng));
    if (rng() & 1)
      x = std::nearbyint(x * 4) / 4;  // exact quarters and halves
    if (x > 0x1FFFFF)
      x = 0x1FFFFF;
    float s = (rng() & 1) ? -x : x;
    ASSERT_EQ(MathRoundToInt(s), (int32_t)std::nearbyint(s)) << s;
    ASSERT_EQ(MathCeilToInt(s), (int32_t)std::ceil(s)) << s;
    ASSERT_EQ(MathFloorToInt(s), (int32_t)std::floor(s)) << s;
    float u = x * 2 > 0x3FFFFF ? 0x3FFFFF : x * 2;
    ASSERT_EQ(MathRoundToUnsigned(u), (uint32_t)std::nearbyint(u)) << u;
    ASSERT_EQ(MathCeilToUnsigned(u), (uint32_t)std::ceil(u)) << u;
    ASSERT_EQ(MathFloorToUnsigned(u), (uint32_t)std::floor(u)) << u;
  }
}

TEST(Math, UnsignedConversionsAtTheirLimits) {
  EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
  EXPECT_EQ(MathCeilToUnsigned(-0.5f), 0u);
  EXPECT_EQ(MathCeilToUnsigned(-0.25f), 0u);
  EXPECT_EQ(MathFloorToUnsigned(0.0f), 0u);
  EXPECT_EQ(MathRoundToUnsigned(0x3FFFFF), 0x3FFFFFu);
  EXPECT_EQ(MathCeilToUnsigned(0x3FFFFE + 0.5f), 0x3FFFFFu);
  EXPECT_EQ(MathFloorToUnsigned(0x3FFFFE + 0.5f), 0x3FFFFEu);
}

TEST(MathDeathTest, ConversionsAssertTheirRange) {
  struct Case {
    float (*fn)(float);
    float x;
    const char *text;
  } cases[] = {
      {[](float x) { return (float)MathRoundToInt(x); }, 0x200000, "val <= 0x001FFFFF"},
      {[](float x) { return (float)MathCeilToInt(x); }, -0x200000, "val >= -0x001FFFFF"},
      {[](float x) { return MathFloor(x); }, 0x200000, "val <= 0x001FFFFF"},
      {[](float x) { return MathRound(x); }, NAN, "val >= -0x001FFFFF"},
      {[](float x) { return (float)MathRoundToUnsigned(x); }, -0.51f, "val >= -0.5f"},
      {[](float x) { return (float)MathCeilToUnsigned(x); }, 0x400000, "val <= 0x003FFFFF"},
      {[](float x) { return (float)MathFloorToUnsigned(x); }, -0.25f, "val >= 0"},
      {[](float x) { return (float)MathFloorToUnsigned(x); }, 0x400000, "val <= 0x003FFFFF"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(c.fn(c.x), testing::ExitedWithCode(1),
                HasSubstr(std::string("Assertion: ") + c.text + "\n"));
  }
}

TEST(Math, BitScans) {
  EXPECT_EQ(MathHighBitPos(1), 0u);
  EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
  EXPECT_EQ(MathHighBitPos(256), 8u);
  EXPECT_EQ(MathHighBitPos(0xFFFFFFFFu), 31u);
  EXPECT_EQ(MathLowBitPos(12), 2u);
  EXPECT_EQ(MathLowBitPos(0x80000000u), 31u);
  EXPECT_EQ(MathLowBitPos(0xFFFFFFFFu), 0u);
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(MathBitMaskCreate(i), (uint32_t)((1ull << i) - 1));
  }
  EXPECT_EQ(MathBitMaskCreate(32), 0xFFFFFFFFu);
}

// Every 97th float between 2^-30 and 2^30, so each table entry is hit at
// many exponents of both parities.
template <class Fn>
static void SweepRelativeError(Fn approx, double (*exact)(double), double limit) {
  uint32_t first = std::bit_cast<uint32_t>(0x1p-30f), last = std::bit_cast<uint32_t>(0x1p30f);
  double worst = 0;
  for (uint32_t b = first; b <= last; b += 97) {
    float x = std::bit_cast<float>(b);
    float y = x;
    approx(&y);
    double want = exact(x);
    double err = std::fabs(y - want) / want;
    if (err > worst)
      worst = err;
    ASSERT_LE(err, limit) << x;
  }
  // The tables are meant to be that coarse, not coarser: a shifted index
  // would still pass a loose bound.
  EXPECT_GT(worst, 1.0 / 1024);
}

TEST(Math, TableApproximationsStayWithinOnePartIn256) {
  SweepRelativeError(MathSqrt, [](double x) { return std::sqrt(x); }, 1.0 / 256);
  SweepRelativeError(MathRecipSqrt, [](double x) { return 1 / std::sqrt(x); }, 1.0 / 256);
  SweepRelativeError(MathRecip, [](double x) { return 1 / x; }, 1.0 / 256);
}

TEST(Math, TableApproximationsKnownValues) {
  float x = 4.0f;
  MathSqrt(&x);
  EXPECT_NEAR(x, 2.0f, 2.0f / 256);
  // The square root's table holds the upper end of each interval, so the
  // result is slightly above the exact root.
  x = 9.0f;
  MathSqrt(&x);
  EXPECT_NEAR(x, 3.0104f, 0.0001f);
  x = 2.0f;
  MathRecip(&x);
  EXPECT_NEAR(x, 0.5f, 0.5f / 256);
  x = 0.25f;
  MathRecipSqrt(&x);
  EXPECT_NEAR(x, 2.0f, 2.0f / 256);
}

TEST(Math, Normalize) {
  float v3[3] = {3, 0, -4};
  MathNormalize3(v3);
  EXPECT_FLOAT_EQ(v3[0], 0.6f);
  EXPECT_FLOAT_EQ(v3[1], 0);
  EXPECT_FLOAT_EQ(v3[2], -0.8f);
  float v2[2] = {0, -5};
  MathNormalize2(v2);
  EXPECT_FLOAT_EQ(v2[0], 0);
  EXPECT_FLOAT_EQ(v2[1], -1);

  float zero3[3] = {0, 0, 0};
  MathNormalize3(zero3);
  EXPECT_EQ(zero3[0], 0);
  EXPECT_EQ(zero3[1], 0);
  EXPECT_EQ(zero3[2], 0);

  const float src2[2] = {1, 1};
  float dst2[2] = {9, 9};
  MathNormalize2To(dst2, src2);
  EXPECT_FLOAT_EQ(dst2[0], std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(dst2[1], std::sqrt(0.5f));
  const float zeroSrc[3] = {0, 0, 0};
  float dst3[3] = {9, 9, 9};
  MathNormalize3To(dst3, zeroSrc);
  EXPECT_EQ(dst3[0], 0);
  EXPECT_EQ(dst3[1], 0);
  EXPECT_EQ(dst3[2], 0);
}

TEST(Math, ClosestPointOnSegment) {
  const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
  struct Case {
    float p[3];
    float out[3];
  } cases[] = {
      {{-3, 2, 0}, {0, 0, 0}},  // before a
      {{9, -1, 5}, {4, 0, 0}},  // beyond b
      {{1, 7, -2}, {1, 0, 0}},  // over the middle
      {{4, 1, 0}, {4, 0, 0}},   // exactly over b
  };
  for (const Case &c : cases) {
    float out[3];
    MathClosestPointOnSegment3(out, c.p, a, b);
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.p[0] << "," << c.p[1] << "," << c.p[2];
  }
  // A point segment gives its point.
  float out[3];
  const float p[3] = {1, 2, 3};
  MathClosestPointOnSegment3(out, p, b, b);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
}

TEST(Math, DistanceToSegment) {
  const float a[2] = {1, 1}, b[2] = {5, 1};
  struct Case {
    float p[2];
    float distSq, t;
  } cases[] = {
      {{3, 4}, 9, 0.5f},   // beside the middle
      {{-2, 5}, 25, 0},    // before a: clamped
      {{8, -3}, 25, 1},    // beyond b: clamped
      {{5, 1}, 0, 1},      // on b
  };
  for (const Case &c : cases) {
    float t = -1;
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2T(c.p, a, b, &t), c.distSq);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2(c.p, a, b), c.distSq);
  }
  // A zero-length segment is its point, not a division by zero.
  const float p[2] = {4, 5};
  float t = -1;
  EXPECT_EQ(MathDistSqPointSegment2T(p, a, a, &t), 25);
  EXPECT_EQ(t, 0);
}

TEST(Math, IntersectLines) {
  const float p1[2] = {0, 0}, d1[2] = {2, 0};
  const float p2[2] = {3, -1}, d2[2] = {0, 4};
  float t1 = 0, t2 = 0;
  ASSERT_TRUE(MathIntersectLines2(p1, d1, p2, d2, &t1, &t2));
  EXPECT_FLOAT_EQ(t1, 1.5f);
  EXPECT_FLOAT_EQ(t2, 0.25f);

  // Skewed directions: both parameters must name the same point.
  const float q1[2] = {1, 2}, e1[2] = {3, 1}, q2[2] = {-2, 7}, e2[2] = {1, -2};
  ASSERT_TRUE(MathIntersectLines2(q1, e1, q2, e2, &t1, &t2));
  EXPECT_NEAR(q1[0] + t1 * e1[0], q2[0] + t2 * e2[0], 1e-5);
  EXPECT_NEAR(q1[1] + t1 * e1[1], q2[1] + t2 * e2[1], 1e-5);

  // Parallel lines: false and the outputs untouched.
  const float d3[2] = {-4, 0};
  t1 = t2 = 42;
  EXPECT_FALSE(MathIntersectLines2(p1, d1, p2, d3, &t1, &t2));
  EXPECT_EQ(t1, 42);
  EXPECT_EQ(t2, 42);
}

TEST(Math, IntersectSegments) {
  struct Case {
    float p[2], d[2], q[2], e[2];
    bool meet;
  } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, -2}, true},     // an X
      {{0, 0}, {1, 1}, {0, 2}, {2, -2}, true},     // end of one on the other
      {{0, 0}, {0.9f, 0.9f}, {0, 2}, {2, -2}, false},  // stops short
      {{0, 0}, {2, 0}, {2, 0}, {0, 3}, true},      // ends meet exactly
      {{0, 0}, {2, 0}, {3, -1}, {0, 2}, false},    // lines cross beyond the first
      {{0, 0}, {2, 0}, {1, 0}, {4, 0}, false},     // collinear overlap counts as parallel
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MathIntersectSegments2(c.p, c.d, c.q, c.e), c.meet)
        << c.p[0] << "," << c.p[1] << " " << c.q[0] << "," << c.q[1];
  }
}

TEST(Math, IntersectCircle) {
  const float circle[3] = {10, 0, 2};
  struct Case {
    float o[2], d[2];
    bool ray, segment;
    float t1, t2;
  } cases[] = {
      {{0, 0}, {10, 0}, true, true, 0.8f, 1.2f},      // enters, ends inside
      {{0, 0}, {20, 0}, true, true, 0.4f, 0.6f},      // passes through
      {{0, 0}, {5, 0}, true, false, 1.6f, 2.4f},      // stops short
      {{9.5f, 0}, {0.5f, 0}, true, true, -3.0f, 5.0f},  // wholly inside
      {{20, 0}, {5, 0}, true, false, -2.4f, -1.6f},   // circle behind
      {{0, 3}, {20, 0}, false, false, 0, 0},          // misses
      {{0, 2}, {20, 0}, true, true, 0.5f, 0.5f},      // touches
      {{9, 0}, {0, 0}, false, false, 0, 0},           // no direction
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.o[0] << "," << c.o[1] << " d " << c.d[0]);
    float t1 = -99, t2 = -99;
    ASSERT_EQ(MathIntersectRayCircle(circle, c.o, c.d, &t1, &t2), c.ray);
    if (c.ray) {
      EXPECT_NEAR(t1, c.t1, 1e-6);
      EXPECT_NEAR(t2, c.t2, 1e-6);
    }
    EXPECT_EQ(MathIntersectSegmentCircle(circle, c.o, c.d, &t1, &t2), c.segment);
  }
}

// The plane is checked against the same construction in double precision:
// a unit normal to about float precision, and a distance term that puts all
// three points on the plane.
TEST(Math, PlaneThroughPoints) {
  struct Case {
    float p1[3], p2[3], p3[3];
  } cases[] = {
      {{1, 0, 5}, {0, 0, 5}, {0, 1, 5}},            // z = 5, normal (0, 0, -1)
      {{1, 2, 3}, {-4, 0.5f, 7}, {2, -3, -1}},      // tilted
      {{0, 0, 0}, {3, 0, 0}, {0, 0, 7}},            // unit normal along y
      {{100, 20, -3}, {101, 20.5f, -3}, {100, 21, -2}},
      {{0.001f, 0, 0}, {0, 0.001f, 0}, {0, 0, 0.001f}},  // tiny triangle
      {{5000, 0, 0}, {0, 5000, 0}, {0, 0, 5000}},        // large triangle
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p1[0] << "," << c.p1[1] << "," << c.p1[2]);
    double u[3], v[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = (double)c.p3[i] - c.p2[i];
      v[i] = (double)c.p1[i] - c.p2[i];
    }
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    double w = 0;
    for (int i = 0; i < 3; ++i) {
      n[i] /= len;
      w -= n[i] * c.p1[i];
    }
    float plane[4];
    MathPlaneThroughPoints(plane, c.p1, c.p2, c.p3);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(plane[i], n[i], 1e-5) << "component " << i;
    EXPECT_NEAR(plane[3], w, 1e-5 * (1 + std::fabs(w)));
  }

  // Collinear points have no plane: zeros rather than NaN.
  const float q1[3] = {0, 0, 0}, q2[3] = {1, 1, 1}, q3[3] = {3, 3, 3};
  float plane[4];
  MathPlaneThroughPoints(plane, q1, q2, q3);
  for (float f : plane)
    EXPECT_EQ(f, 0);
}

// From rest a follower approaches without overshoot and settles within a
// few smooth times; a long step lands near the target instead of
// overshooting (the step stays stable); every component follows alone.
TEST(Math, SmoothDampFollowsWithoutOvershoot) {
  SmoothDamp one = {0.5f, 0.0f, 10.0f, 0.0f};
  float previous = one.current;
  for (int i = 0; i < 60; ++i) {
    MathSmoothDamp(&one, 1.0f / 30);
    EXPECT_GE(one.current, previous);
    EXPECT_LE(one.current, 10.0f);
    previous = one.current;
  }
  EXPECT_NEAR(one.current, 10.0f, 0.05f);

  SmoothDamp jump = {0.5f, 0.0f, 1.0f, 0.0f};
  MathSmoothDamp(&jump, 10.0f);
  EXPECT_NEAR(jump.current, 1.0f, 0.05f);

  SmoothDamp3 three = {1.0f, {0, 5, -5}, {1, 5, 5}, {0, 0, 0}};
  MathSmoothDamp3(&three, 0.1f);
  EXPECT_GT(three.current[0], 0.0f);
  EXPECT_EQ(three.current[1], 5.0f);
  EXPECT_GT(three.current[2], -5.0f);
  SmoothDamp2 two = {1.0f, {0, 0}, {2, -2}, {0, 0}};
  MathSmoothDamp2(&two, 0.25f);
  EXPECT_FLOAT_EQ(two.current[0], -two.current[1]);
}
