#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcam_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "yv/ui/game/camrig.h"

namespace {

std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

TEST(GmCamNoise, InterpolationMatchesPythonAndHitsItsEnds) {
  const float p[3] = {1, -2, 3}, c[3] = {-4, 5, 0.5f}, n[3] = {7, -8, 9};
  const float ts[] = {0, 0.25f, 0.5f, 0.9f, 1};
  std::ostringstream in;
  for (float t : ts) {
    in << "noise " << Num(t);
    for (const float *v : {p, c, n})
      for (int i = 0; i < 3; ++i)
        in << " " << Num(v[i]);
    in << "\n";
  }
  std::vector<std::string> out = CamOracle(in.str());
  ASSERT_EQ(out.size(), std::size(ts));
  for (size_t k = 0; k < std::size(ts); ++k) {
    SCOPED_TRACE(testing::Message() << "t " << ts[k]);
    float got[3];
    CamNoiseInterpolate(got, ts[k], p, c, n);
    std::istringstream words(out[k]);
    for (int i = 0; i < 3; ++i) {
      std::string hex;
      words >> hex;
      EXPECT_TRUE(CamNearUlps(got[i], CamOracleFloat(hex), 2));
    }
  }
  float got[3];
  CamNoiseInterpolate(got, 0, p, c, n);
  EXPECT_EQ(got[0], c[0]);
  EXPECT_EQ(got[2], c[2]);
  CamNoiseInterpolate(got, 1, p, c, n);
  EXPECT_EQ(got[0], n[0]);
  EXPECT_EQ(got[1], n[1]);
}

TEST_F(GmCamTest, CameraKeysSetAndClearTheirBits) {
  struct Step {
    bool down;
    uint32_t control;
    uint32_t bits;  // after the step
    uint32_t handled;
  };
  const Step steps[] = {
      {true, 87, CAM_KEY_FORWARD, 1},
      {true, 83, CAM_KEY_BACK, 1},  // the opposite goes
      {false, 87, CAM_KEY_BACK, 1},
      {true, 65, CAM_KEY_BACK | CAM_KEY_LEFT, 1},
      {true, 68, CAM_KEY_BACK | CAM_KEY_RIGHT, 1},
      {true, 27, CAM_KEY_BACK | CAM_KEY_RIGHT | CAM_KEY_UP, 1},
      {true, 26, CAM_KEY_BACK | CAM_KEY_RIGHT | CAM_KEY_DOWN, 1},
      {true, 0, CAM_KEY_BACK | CAM_KEY_RIGHT | CAM_KEY_DOWN | CAM_KEY_PRINT, 0},
      {false, 0, CAM_KEY_BACK | CAM_KEY_RIGHT | CAM_KEY_DOWN, 0},
      {false, 83, CAM_KEY_RIGHT | CAM_KEY_DOWN, 1},
      {false, 68, CAM_KEY_DOWN, 1},
      {false, 26, 0, 1},
      {true, 81, CAM_KEY_TURN_LEFT, 1},
      {true, 69, CAM_KEY_TURN_RIGHT, 1},
      {true, 50, CAM_KEY_TURN_RIGHT | CAM_KEY_PITCH_UP, 1},
      {true, 90, CAM_KEY_TURN_RIGHT | CAM_KEY_PITCH_DOWN, 1},
      {false, 69, CAM_KEY_PITCH_DOWN, 1},
      {false, 90, 0, 1},
      {false, 7, 0, 0},  // the speed controls do nothing on release
      {true, 1, 0, 0},   // not a camera control
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << (s.down ? "press " : "release ") << s.control);
    uint32_t handled = 0;
    if (s.down)
      GmCamKeyDown(s.control, &handled);
    else
      GmCamKeyUp(s.control, &handled);
    EXPECT_EQ(GmCamGetKeyBits(), s.bits);
    EXPECT_EQ(handled, s.handled);
  }

  float before = GmCamGetFlySpeedFactor();
  for (int i = 0; i < 3; ++i) {
    uint32_t handled = 0;
    GmCamKeyDown(7, &handled);
    EXPECT_EQ(handled, 1u);
  }
  EXPECT_FLOAT_EQ(GmCamGetFlySpeedFactor(), before * 0.421875f);
  uint32_t handled = 0;
  GmCamKeyDown(8, &handled);
  EXPECT_FLOAT_EQ(GmCamGetFlySpeedFactor(), before * 0.5625f);
  GmCamKeyDown(8, &handled);
  GmCamKeyDown(8, &handled);

  GmCamRegisterKeys(17);
  const uint32_t order[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};
  ASSERT_EQ(fakes.keys.size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(fakes.keys[i].first, 17u);
    EXPECT_EQ(fakes.keys[i].second, order[i]);
  }
}

TEST_F(GmCamTest, PairModeSkillsOnlyOnTheirMissions) {
  struct Case {
    uint32_t mission, skill;
    bool pair;
  };
  const Case cases[] = {
      {686, 2310, true},  {687, 2327, true},  {688, 2401, true},  {688, 2408, true},
      {686, 2410, true},  {686, 2309, false}, {686, 2328, false}, {686, 2400, false},
      {686, 2409, false}, {686, 2411, false}, {685, 2310, false}, {689, 2310, false},
      {686, 3433, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mission " << c.mission << " skill " << c.skill);
    fakes.mission = c.mission;
    EXPECT_EQ(CamSkillSelectsPair(c.skill), c.pair);
  }

  // Adding such an effect switches the pair mode on; removing it, off.
  fakes.mission = 687;
  GmCamAddEffect(GmCamEffectRecord{100, 0, 1});
  EXPECT_EQ(GmCamGetMode(CAM_MODE_PAIR), 0u);
  GmCamAddEffect(GmCamEffectRecord{2320, 0, 2});
  EXPECT_EQ(GmCamGetMode(CAM_MODE_PAIR), 1u);
  EXPECT_EQ(GmCamGetControllerType(), (uint32_t)CAM_CTL_PAIR);
  GmCamRemoveEffect(99);  // unknown: nothing, and no pair skill
  EXPECT_EQ(GmCamGetMode(CAM_MODE_PAIR), 1u);
  GmCamRemoveEffect(2);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_PAIR), 0u);
  EXPECT_EQ(GmCamGetControllerType(), (uint32_t)CAM_CTL_FOLLOW);
}

TEST_F(GmCamTest, ReadViewRepeatsTheLastWhenVertical) {
  const float eye[3] = {10, 20, -300}, lookAt[3] = {110, 20, -100};
  SetRigView(eye, lookAt);
  float p[3], t[3], fov;
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(t[0], 110);
  EXPECT_FLOAT_EQ(fov, 1.3089970f);
  float dir[3];
  GmCamGetViewDirection(dir, 1);
  EXPECT_EQ(dir[0], 100);
  EXPECT_EQ(dir[2], 200);

  // Straight down has no yaw: the last good view is repeated.
  const float above[3] = {110, 20, -500};
  SetRigView(above, lookAt);
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[2], -300);

  // The reverse view reads the mirror eye; the fly camera refuses it.
  SetRigView(eye, lookAt);
  GmCamSetReverseView(1);
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 210);
  GmCamGetViewDirection(dir, 0);
  EXPECT_EQ(dir[0], 100);
  GmCamSetReverseView(0);
  GmCamSetMode(CAM_MODE_FLY, 1);
  GmCamSetReverseView(1);
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 10);
}

TEST_F(GmCamTest, ShakesOffsetEyeAndLookAtAlike) {
  const float eye[3] = {0, 0, -300}, lookAt[3] = {100, 0, -100};
  SetRigView(eye, lookAt);
  float p[3], t[3], fov;

  fakes.randoms = {0.75f, 0.25f, 1.0f};
  GmCamShake(8, 1);
  GmCamGetView(p, t, &fov);
  EXPECT_FLOAT_EQ(p[0], 2);
  EXPECT_FLOAT_EQ(p[1], -2);
  EXPECT_FLOAT_EQ(p[2], -296);
  EXPECT_FLOAT_EQ(t[0], 100 + 0.25f * 8);

  // The smooth shake starts from its second draw (t = 0 gives the current).
  fakes.randoms = {0.9f, 0.9f, 0.9f, 0.0f, 1.0f, 0.5f, 0.1f, 0.1f, 0.1f};
  fakes.nextRandom = 0;
  GmCamShakeSmooth(10, 0.5f, 1);
  GmCamGetView(p, t, &fov);
  EXPECT_FLOAT_EQ(p[0], -5);
  EXPECT_FLOAT_EQ(p[1], 5);
  EXPECT_FLOAT_EQ(p[2], -300);
  // A quarter period on: between current and next, nothing without a controller.
  float keep[3] = {7, 7, 7}, keepAt[3] = {8, 8, 8}, keepFov = 3;
  GmCamUpdate(0.125f, keep, keepAt, &keepFov);
  EXPECT_EQ(keep[0], 7);
  EXPECT_EQ(keepFov, 3);
  float expect[3];
  const float prev[3] = {4, 4, 4}, cur[3] = {-5, 5, 0}, next[3] = {-4, -4, -4};
  CamNoiseInterpolate(expect, 0.25f, prev, cur, next);
  GmCamGetView(p, t, &fov);
  EXPECT_FLOAT_EQ(p[0], expect[0]);
  EXPECT_FLOAT_EQ(t[1], expect[1]);

  // Over: the shake ends, and the next frame clears the noise.
  GmCamUpdate(1.0f, keep, keepAt, &keepFov);
  GmCamUpdate(0.1f, keep, keepAt, &keepFov);
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(t[0], 100);
}

TEST_F(GmCamTest, GroundViewLooksAtThePointFrom400) {
  fakes.terrainZ = -30;
  const float point[2] = {500, 600};
  float eye[3], lookAt[3];
  GmCamGetGroundView(point, 1.5707964f, eye, lookAt);
  EXPECT_EQ(lookAt[0], 500);
  EXPECT_EQ(lookAt[2], -110);
  EXPECT_NEAR(eye[0], 500, 1e-3);
  EXPECT_NEAR(eye[1], 600 - 400 * std::cos(0.224), 1e-3);
  EXPECT_NEAR(eye[2], -110 - 400 * std::sin(0.224), 1e-3);
}

TEST_F(GmCamTest, InputNotesRestartTheirTimers) {
  CCameraRig *rig = GmCamGetRig();
  for (float &timer : rig->m_timers)
    timer = 9;
  GmCamNoteKeyMove();
  GmCamNoteClickMove();
  GmCamNoteTargetPick();
  const float delta[2] = {1, 1};
  GmCamMouseRotate(CAM_ROTATE_MOUSE, delta);
  const float expect[CAM_TIMERS] = {0, 0, 0, 0, 9, 9};
  for (uint32_t i = 0; i < CAM_TIMERS; ++i)
    EXPECT_EQ(rig->m_timers[i], expect[i]) << "timer " << i;

  GmCamSetFreeLook(1);
  EXPECT_EQ(GmCamIsFreeLook(), 1u);
  GmCamSetInvertY(1);
  EXPECT_TRUE(rig->m_flags & CAM_RIG_INVERT_Y);
  GmCamReset();
  EXPECT_EQ(GmCamIsFreeLook(), 0u);
  EXPECT_TRUE(rig->m_flags & CAM_RIG_INVERT_Y);  // kept by a reset
  GmCamSetInvertY(0);

  GmCamSetRotationSpeed(0);
  EXPECT_FLOAT_EQ(GmCamGetRotationSpeed(), 0.001f);
  GmCamSetRotationSpeed(1);
  GmCamSetFov(90);
  EXPECT_FLOAT_EQ(GmCamGetFovSetting(), 1.5707964f);
  GmCamSetFov(75);
}

TEST(GmCamDeathTest, ModesAndViewOutputsAreChecked) {
  EXPECT_DEATH(GmCamSetMode(CAM_MODES, 1), "mode < arrsize\\(s_mode\\)");
  EXPECT_DEATH(GmCamGetMode(11), "mode < arrsize\\(s_mode\\)");
  float v[3], fov;
  EXPECT_DEATH(GmCamGetView(nullptr, v, &fov), "position");
  EXPECT_DEATH(GmCamGetView(v, nullptr, &fov), "target");
  EXPECT_DEATH(GmCamGetView(v, v, nullptr), "fov");
}

}  // namespace
