#include "yv/ui/game/camrig.h"
#include "yv/ui/game/camrig_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "yv/ui/game/camrig_internal.h"

namespace {

constexpr float FOV = 1.3089970f;
constexpr float DEG = 0.017453292f;

std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

class CamRigTest : public ::testing::Test {
protected:
  void SetUp() override {
    CamRigInit(&rig, FOV);
    world.Install();
  }
  void TearDown() override { world.Uninstall(); }

  // Current values equal to their targets, so that one update keeps them.
  void Hold(float yaw, float pitch, float distance) {
    rig.m_yaw = rig.m_yawTarget = yaw;
    rig.m_pitch = rig.m_pitchTarget = pitch;
    rig.m_distance = rig.m_distanceTarget = distance;
  }

  CCameraRig rig;
  CamTestWorld world;
};

TEST(CamFormulas, MatchPythonInSinglePrecision) {
  const float distances[] = {25, 100, 400, 900};
  const float wraps[] = {0, 3.0f, 3.2f, -3.2f, 9.0f, -9.0f, 10.0f, -10.0f, 20.0f, -31.5f};
  struct Lerp {
    float from, to, rate, dt;
  };
  const Lerp lerps[] = {
      {0, 350 * DEG, 1, 1},    {0, 350 * DEG, 6, 0.05f}, {3.0f, -3.0f, 10, 0.01f},
      {-3.0f, 3.0f, 2, 0.1f},  {1.0f, 2.0f, 6, 2},       {12.0f, -12.0f, 3, 0.1f},
  };
  std::ostringstream in;
  for (float d : distances)
    in << "pitch " << Num(d) << "\n";
  for (float x : wraps)
    in << "wrap " << Num(x) << "\n";
  for (const Lerp &l : lerps)
    in << "lerp " << Num(l.from) << " " << Num(l.to) << " " << Num(l.rate) << " " << Num(l.dt)
       << "\n";
  std::vector<std::string> out = CamOracle(in.str());
  ASSERT_EQ(out.size(), std::size(distances) + std::size(wraps) + std::size(lerps));

  CCameraRig rig;
  CamRigInit(&rig, FOV);
  size_t line = 0;
  for (float d : distances) {
    SCOPED_TRACE(testing::Message() << "pitch at " << d);
    EXPECT_TRUE(CamNearUlps(CamPitchFromDistance(&rig, d), CamOracleFloat(out[line++])));
  }
  for (float x : wraps) {
    SCOPED_TRACE(testing::Message() << "wrap " << x);
    EXPECT_TRUE(CamNearUlps(CamAngleWrap(x), CamOracleFloat(out[line++]), 1));
  }
  for (const Lerp &l : lerps) {
    SCOPED_TRACE(testing::Message() << "lerp " << l.from << " -> " << l.to);
    EXPECT_TRUE(CamNearUlps(CamAngleLerp(l.from, l.to, l.rate, l.dt, nullptr),
                            CamOracleFloat(out[line++]), 1));
  }
  // The curve's ends are its pitches.
  EXPECT_FLOAT_EQ(CamPitchFromDistance(&rig, 25), rig.m_curvePitchMin);
  EXPECT_FLOAT_EQ(CamPitchFromDistance(&rig, 900), rig.m_curvePitchMax);
  // Short of the curve's start the pitch is the start's, not NaN.
  rig.m_curveDistMin = 500;
  EXPECT_EQ(CamPitchFromDistance(&rig, 400), rig.m_curvePitchMin);
}

TEST(CamFormulas, AngleLerpTakesTheShortArc) {
  // 350 degrees away is 10 degrees the other way: half a step turns back 5.
  float delta = 0;
  float result = CamAngleLerp(0, 350 * DEG, 5, 0.1f, &delta);
  EXPECT_NEAR(delta, -5 * DEG, 1e-6);
  EXPECT_NEAR(CamAngleWrap(result), -5 * DEG, 1e-6);
  result = CamAngleLerp(0, 350 * DEG, 1, 1, &delta);
  EXPECT_NEAR(CamAngleWrap(result), -10 * DEG, 1e-6);
}

TEST_F(CamRigTest, FreePitchBelowTheLookAtLimitsTheDistance) {
  struct Case {
    float pitchDeg, distance, minimum;
  };
  const Case cases[] = {{-30, 400, 25}, {-30, 100, 25}, {-30, 400, 150}, {-5, 400, 25}};
  std::ostringstream in;
  for (const Case &c : cases)
    in << "limit " << Num(c.pitchDeg * DEG) << " " << Num(c.distance) << " " << Num(c.minimum)
       << "\n";
  std::vector<std::string> out = CamOracle(in.str());
  ASSERT_EQ(out.size(), std::size(cases));
  rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  const float target[3] = {0, 0, -500};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "pitch " << cases[i].pitchDeg << " distance "
                                    << cases[i].distance << " minimum " << cases[i].minimum);
    rig.m_minDistance = cases[i].minimum;
    Hold(0, cases[i].pitchDeg * DEG, cases[i].distance);
    CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
    EXPECT_TRUE(CamNearUlps(rig.m_distance, CamOracleFloat(out[i])));
  }
  EXPECT_FLOAT_EQ(rig.m_distance, 400);  // 60 / sin(5 degrees) is farther
  Hold(0, -30 * DEG, 400);
  rig.m_minDistance = 25;
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_NEAR(rig.m_distance, 120, 1e-3);
}

TEST_F(CamRigTest, CurvePitchFollowsTheClampedDistance) {
  rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  rig.m_pitchMode = 0;
  const float target[3] = {0, 0, -500};
  struct Case {
    float distanceTarget, clamped;
  };
  const Case cases[] = {{1000, 900}, {10, 25}, {400, 400}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "distance target " << c.distanceTarget);
    rig.m_distanceTarget = c.distanceTarget;
    CamRigUpdate(&rig, 0.05f, 6, target, world.facing, FOV);
    EXPECT_EQ(rig.m_distanceTarget, c.clamped);
    EXPECT_EQ(rig.m_pitchTarget, CamPitchFromDistance(&rig, c.clamped));
  }
  // Free pitch keeps a pitch target set by hand.
  rig.m_pitchMode = 1;
  rig.m_pitchTarget = 0.7f;
  CamRigUpdate(&rig, 0.05f, 6, target, world.facing, FOV);
  EXPECT_EQ(rig.m_pitchTarget, 0.7f);
}

TEST_F(CamRigTest, KeepsLookAtAndEyesAboveAltitudeZero) {
  rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  const float ground[3] = {100, 200, 0};

  // A level view of a target on altitude 0: the look-at point goes to -20.
  Hold(0, 0, 100);
  CamRigUpdate(&rig, 0.1f, 6, ground, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_lookAt.current[2], -20);
  EXPECT_FLOAT_EQ(rig.m_eye.current[2], -20);

  // An eye that would end at z = 10 lifts both eyes and the look-at by 30.
  CamRigInit(&rig, FOV);
  rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  const float target[3] = {100, 200, -20};
  Hold(0, std::asin(-0.3f), 100);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_NEAR(rig.m_eye.current[2], -20, 1e-4);
  EXPECT_NEAR(rig.m_mirrorEye.current[2], -20, 1e-4);
  EXPECT_NEAR(rig.m_lookAt.current[2], -50, 1e-4);
  // The eye sits behind the look-at point along the yaw, the mirror in front.
  EXPECT_LT(rig.m_eye.current[0], 100);
  EXPECT_GT(rig.m_mirrorEye.current[0], 100);
}

TEST_F(CamRigTest, DefaultTensionRelaxesAndOthersApplyAtOnce) {
  rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  const float target[3] = {0, 0, -100};
  CamRigUpdate(&rig, 0.1f, 0.2f, target, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_tension, 0.2f);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_tension, 0.2f + 0.1f * 5.8f);
  CamRigUpdate(&rig, 0.1f, 8, target, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_tension, 8);
  CamRigUpdate(&rig, 2.0f, 6, target, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_tension, 6);
}

TEST_F(CamRigTest, SightBlockerPullsTheEyeInOnlyBeyond55) {
  // No terrain under the rig: the profile and the lift leave the eye alone.
  world.rows = world.cols = 0;
  const float target[3] = {0, 0, -100};
  world.sightFraction = 0.5f;

  Hold(0, 0, 400);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_EQ(world.sightCalls, 1u);
  EXPECT_NEAR(rig.m_eye.current[0], -200, 1e-3);
  EXPECT_NEAR(rig.m_mirrorEye.current[0], 400, 1e-3);  // the mirror is never pulled in

  CamRigInit(&rig, FOV);
  Hold(0, 0, 55);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_EQ(world.sightCalls, 1u);
  EXPECT_NEAR(rig.m_eye.current[0], -55, 1e-3);

  CamRigInit(&rig, FOV);
  rig.m_flags = CAM_RIG_NO_SIGHT;
  Hold(0, 0, 400);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_EQ(world.sightCalls, 1u);
  EXPECT_NEAR(rig.m_eye.current[0], -400, 1e-3);
}

TEST_F(CamRigTest, GroundModeKeepsTheEye100AboveTheGround) {
  rig.m_flags = CAM_RIG_GROUND | CAM_RIG_NO_SIGHT;
  world.groundZ = -300;
  world.profile = [](float) -> float {
    ADD_FAILURE() << "the terrain profile is not read in ground mode";
    return 0;
  };
  world.profileSteps = {0, 50};
  const float target[3] = {0, 0, -350};
  Hold(0, 0, 200);
  CamRigUpdate(&rig, 0.1f, 6, target, world.facing, FOV);
  EXPECT_FLOAT_EQ(rig.m_eye.current[2], -400);
  EXPECT_FLOAT_EQ(rig.m_mirrorEye.current[2], -400);
  EXPECT_FLOAT_EQ(rig.m_lookAt.current[2], -350);
}

TEST_F(CamRigTest, HillCloserThan25DoesNotRaiseTheProfile) {
  const float look[3] = {0, 0, -100};  // 100 above flat ground at z = 0
  const float dir[2] = {1, 0};
  const float a = -0.1f;  // the ray climbs 0.1 per unit toward the eye
  world.profileSteps = {0, 20, 40, 60, 80, 100, 120, 200, 300, 400, 500};
  struct Case {
    float hill;  // horizontal distance of a point 150 above the ground
    bool raises;
  };
  const Case cases[] = {{20, false}, {100, true}, {-1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "hill at " << c.hill);
    float hill = c.hill;
    world.profile = [hill](float h) { return h == hill ? -150.0f : 0.0f; };
    float slope = CamRigProfileSlope(&rig, dir, a, 400, look);
    if (c.raises) {
      // Over the hill's top with the clearance that grows to 40 at the eye.
      EXPECT_FLOAT_EQ(slope, (-150 - 40 * 100 / 400.0f + 100) / 100);
      EXPECT_GT(CamRigTerrainPitch(&rig, dir, 0.1f, 400, look), 0.5f);  // the eye goes up
    } else {
      EXPECT_EQ(slope, a);
    }
  }
  // Off the terrain there is nothing to keep clear of.
  world.profile = nullptr;
  EXPECT_EQ(CamRigProfileSlope(&rig, dir, a, 400, look), a);
}

TEST_F(CamRigTest, EyeRisesOverARidgeBehindItAndTheMirrorStays) {
  // A wall 300 above the ground across x = -150; the eye looks along +x
  // from 400 behind the look-at point, the mirror eye stands on the open side.
  world.groundAt = [](float x, float) { return x > -160 && x < -140 ? -300.0f : 0.0f; };
  world.profileSteps = {0, 25, 50, 75, 100, 125, 150, 175, 200, 300, 400, 500};
  rig.m_flags = CAM_RIG_NO_SIGHT;
  const float target[3] = {0, 0, -100};
  Hold(0, 0.05f, 400);
  CamRigUpdate(&rig, 0.05f, 6, target, world.facing, FOV);
  const float *eye = rig.m_eye.current, *mirror = rig.m_mirrorEye.current;
  // The ray from the look-at point to the eye clears the wall with the
  // clearance at h = 150.
  float wallAbove = (-300 - 40 * 150 / 400.0f + 100) / 150;
  EXPECT_NEAR((eye[2] - target[2]) / (target[0] - eye[0]), wallAbove, 1e-4);
  EXPECT_NEAR(std::hypot(eye[0], eye[2] - target[2]), 400, 1e-2);
  EXPECT_NEAR(mirror[2], target[2] - 400 * std::sin(0.05f), 1e-3);
  EXPECT_GT(mirror[0], 399);
}

TEST_F(CamRigTest, ProfileMeetsTheCircleOnTheLastSegment) {
  // A slope rising toward the eye: the ray ends where the ground crosses the
  // circle of the view distance.
  const float look[3] = {0, 0, -10};
  const float dir[2] = {1, 0};
  world.profileSteps = {0, 100, 200, 300, 400};
  world.profile = [](float h) { return -0.75f * h; };
  float b = 250;
  float slope = CamRigProfileSlope(&rig, dir, 0.0f, b, look);
  // Relative profile z = -0.75 h - 40 h / 250 + 10: a line through the
  // points at 200 and 300; its crossing of h^2 + z^2 = b^2.
  double c = -0.75 - 40.0 / 250, bb = 10;
  double k = c * c + 1, e = 2 * bb * c;
  double hp = (std::sqrt(e * e - 4 * k * (bb * bb - 250.0 * 250)) - e) / (2 * k);
  EXPECT_NEAR(slope, (c * hp + bb) / hp, 1e-4);
  EXPECT_NEAR(hp * hp + (c * hp + bb) * (c * hp + bb), 250.0 * 250, 1);
}

TEST(CamSweep, SphereAgainstTriangleMatchesPython) {
  struct Case {
    float s[3], r, v[3], tmax, a[3], b[3], c[3];
  };
  // Corners in the terrain's order: (x, yTop), (x + 96, yTop), (x, yTop - 96),
  // whose normal points up (toward -z).
  const Case cases[] = {
      // Flat triangle at z = 0 hit on its face.
      {{20, 60, -500}, 50, {0, 0, 1}, 1000, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      // Tilted face.
      {{20, 60, -500}, 50, {0, 0, 1}, 1000, {0, 96, -20}, {96, 96, -40}, {0, 0, 0}},
      // Beside an edge and beside a vertex of a flat triangle, and beside
      // its diagonal just out of reach.
      {{-30, 48, -500}, 50, {0, 0, 1}, 1000, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      {{-20, -20, -500}, 50, {0, 0, 1}, 1000, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      {{48, -30, -500}, 50, {0, 0, 1}, 1000, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      // Too far to the side, and out of reach.
      {{-60, -60, -500}, 50, {0, 0, 1}, 1000, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      {{20, 60, -500}, 50, {0, 0, 1}, 300, {0, 96, 0}, {96, 96, 0}, {0, 0, 0}},
      // A slanted sweep onto a tilted face.
      {{0, 180, -400}, 30, {0.6f, 0, 0.8f}, 1000, {0, 200, 0}, {400, 200, -50}, {0, 0, 0}},
  };
  std::ostringstream in;
  for (const Case &c : cases) {
    in << "sweep";
    for (float x : c.s)
      in << " " << Num(x);
    in << " " << Num(c.r);
    for (float x : c.v)
      in << " " << Num(x);
    in << " " << Num(c.tmax);
    for (const float *p : {c.a, c.b, c.c})
      for (int i = 0; i < 3; ++i)
        in << " " << Num(p[i]);
    in << "\n";
  }
  std::vector<std::string> out = CamOracle(in.str());
  ASSERT_EQ(out.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    const Case &c = cases[i];
    float t = -1;
    bool hit = CamSweepSphereTriangle(c.s, c.r, c.v, c.tmax, c.a, c.b, c.c, &t);
    if (out[i] == "none") {
      EXPECT_FALSE(hit) << "t " << t;
    } else {
      ASSERT_TRUE(hit);
      EXPECT_NEAR(t, std::stod(out[i]), 0.01);
    }
  }
}

TEST_F(CamRigTest, TerrainLiftMatchesPythonOnAHeightGrid) {
  world.cols = 5;
  world.rows = 4;
  // Rolling ground with a hill around the middle vertex.
  for (uint32_t row = 0; row <= world.rows; ++row)
    for (uint32_t col = 0; col <= world.cols; ++col)
      world.heights.push_back(-(float)((col * 37 + row * 53) % 7) * 15.0f);
  world.heights[2 * (world.cols + 1) + 2] = -220;
  const float points[][3] = {
      {192, 192, -100},  // on the hill's vertex
      {230, 170, -60},   // on its flank
      {100, 300, -200},  // high above: left alone
      {40, 350, 0},      // near the map's corner
      {470, 10, -20},    // at the far edge
      {600, 100, 0},     // off the map
  };
  std::ostringstream in;
  for (const auto &p : points) {
    in << "lift " << Num(p[0]) << " " << Num(p[1]) << " " << Num(p[2]) << " 50 " << world.cols
       << " " << world.rows;
    for (float h : world.heights)
      in << " " << Num(h);
    in << "\n";
  }
  std::vector<std::string> out = CamOracle(in.str());
  ASSERT_EQ(out.size(), std::size(points));
  for (size_t i = 0; i < std::size(points); ++i) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    float lifted[3];
    CamTerrainLift(lifted, points[i], 50);
    EXPECT_EQ(lifted[0], points[i][0]);
    EXPECT_EQ(lifted[1], points[i][1]);
    EXPECT_LE(lifted[2], points[i][2]);
    // The sphere starts 10000 above: a contact with a single point is
    // solved from squares near 1e8 in single precision.
    EXPECT_NEAR(lifted[2], std::stod(out[i]), 0.25);
  }
}

TEST_F(CamRigTest, TargetChangesReachThePersistentFieldsOnlyWhenPersisting) {
  CamRigAddYaw(&rig, 0.5f, true);  // from unset stays unset
  rig.m_yawTarget = 3.0f;
  rig.m_yaw = 3.0f;
  CamRigAddYaw(&rig, 0.5f, false);
  EXPECT_NEAR(rig.m_yawTarget, 3.5f - 6.2831855f, 1e-6);
  EXPECT_NEAR(rig.m_yaw, 3.0f - 6.2831855f, 1e-6);  // unwrapped toward the target
  EXPECT_EQ(rig.m_persistentAngle, CAM_UNSET);

  rig.m_flags = CAM_RIG_PERSIST;
  CamRigAddPitch(&rig, 2.0f, true);
  EXPECT_FLOAT_EQ(rig.m_pitchTarget, CAM_PITCH_LIMIT);
  EXPECT_FLOAT_EQ(rig.m_persistentPitch, CAM_PITCH_LIMIT);
  EXPECT_FLOAT_EQ(rig.m_pitch, CAM_PITCH_LIMIT);
  CamRigAddDistance(&rig, -1000, false);
  EXPECT_FLOAT_EQ(rig.m_distanceTarget, 25);
  EXPECT_FLOAT_EQ(rig.m_persistentDistance, 25);
  EXPECT_FLOAT_EQ(rig.m_distance, 400);
  const float v[2] = {0, -2};
  CamRigSetYawFromVector(&rig, v);
  EXPECT_FLOAT_EQ(rig.m_persistentAngle, -1.5707964f);

  world.positions[5] = {0, 0, 0};
  world.positions[6] = {-10, 10, 0};
  float tension = 6;
  EXPECT_FALSE(CamRigLookAtPartner(&rig, 5, 0, &tension));
  EXPECT_EQ(tension, 6);
  EXPECT_TRUE(CamRigLookAtPartner(&rig, 5, 6, &tension));
  EXPECT_EQ(tension, 3);
  EXPECT_FLOAT_EQ(rig.m_yawTarget, 3 * 0.78539816f);
}

TEST_F(CamRigTest, HeadingMatchesWithinOneDegree) {
  struct Case {
    float targetDeg, facingDeg;
    bool match;
  };
  const Case cases[] = {{10, 10.5f, true}, {10, 11.5f, false}, {179.8f, -179.5f, true},
                        {-179.8f, 179.5f, true}, {0, 180, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.targetDeg << " against " << c.facingDeg);
    rig.m_yawTarget = c.targetDeg * DEG;
    world.facing[0] = std::cos(c.facingDeg * DEG);
    world.facing[1] = std::sin(c.facingDeg * DEG);
    EXPECT_EQ(CamRigHeadingMatches(&rig), c.match);
  }
  rig.m_yawTarget = std::nanf("");
  EXPECT_FALSE(CamRigHeadingMatches(&rig));
}

TEST(CamSmooth, VectorSnapsOnJumpsAndKeepsToTheSpeedCap) {
  CamSmoothVec s = {{0, 0, 0}, {0, 0, 0}};
  const float near[3] = {100, 0, 0};
  CamSmoothVector(&s, 0.05f, CAM_UNSET, 10, near, true);
  EXPECT_FLOAT_EQ(s.current[0], 50);
  const float far[3] = {700, 0, 0};
  CamSmoothVector(&s, 0.05f, CAM_UNSET, 10, far, true);
  EXPECT_FLOAT_EQ(s.current[0], 700);
  CamSmoothVector(&s, 0.05f, 100, 10, near, false);
  EXPECT_FLOAT_EQ(s.current[0], 695);  // capped at 100 x 0.05
  CamSmoothVector(&s, 0.05f, CAM_UNSET, 10, far, false);
  EXPECT_FLOAT_EQ(s.current[0], 697.5f);  // no snap asked: smoothed

  CamSmoothValue fov = {1.0f, 1.0f};
  CamSmoothScalar(&fov, 0.05f, 2.0f);
  EXPECT_FLOAT_EQ(fov.value, 1.5f);
}

TEST(CamSmooth, OrbitKeepsTheRadiusAndTurnsTheShortWay) {
  const float center[3] = {0, 0, 0};
  float r = 100;
  CamSmoothVec s = {{r * std::cos(170 * DEG), r * std::sin(170 * DEG), 0}, {0, 0, 0}};
  s.target[0] = s.current[0];
  s.target[1] = s.current[1];
  const float target[3] = {r * std::cos(-170 * DEG), r * std::sin(-170 * DEG), 0};
  CamSmoothOrbit(&s, 0.05f, target, center);
  // Half way from 170 to 190 degrees: through 180, not back through 0.
  EXPECT_NEAR(s.current[0], -r, 1e-3);
  EXPECT_NEAR(s.current[1], 0, 1e-3);

  // A current point on the centre has no direction: it opens out level
  // instead of turning into NaN.
  CamSmoothVec still = {{0, 0, 0}, {0, 0, 0}};
  const float aside[3] = {100, 0, 0};
  CamSmoothOrbit(&still, 0.05f, aside, center);
  EXPECT_NEAR(still.current[0], 50, 1e-3);
  EXPECT_EQ(still.current[2], 0);
}

}  // namespace
