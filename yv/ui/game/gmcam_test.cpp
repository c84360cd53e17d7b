/*
 * Drives the game camera through its public calls and checks what it hands out and what it asks of
 * its host. The fixture's fakes supply random numbers, terrain, valid agents and the mission, and
 * record alpha changes and key bindings. Where the real controllers would get in the way, a
 * TestCtl is installed through GmCamSetController and writes what it receives to a log that
 * outlives it. The camera is one static object, so tests that change settings a reset keeps, such
 * as the inverted Y or the field of view, put them back themselves.
 */
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcam_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "yv/ui/game/camctl.h"
#include "yv/ui/game/camrig.h"
#include "yv/ui/game/gmcam_internal.h"

namespace {

// Nine significant digits are enough to bring any finite float back exactly, so the oracle works
// on the same inputs as the C++ code.
std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

TEST(GmCamNoise, InterpolationMatchesPythonAndHitsItsEnds) {
  const float p[3] = {1, -2, 3}, c[3] = {-4, 5, 0.5f}, n[3] = {7, -8, 9};
  const float ts[] = {0, 0.25f, 0.5f, 0.9f, 1};
  std::ostringstream in;
  // One request line for each t: the word noise, t, then the three components of p, c and n in
  // that order. The reply is read back the same way, one line for each t with three hex words.
  for (float t : ts) {
    in << "noise " << Num(t);
    for (const float *v : {p, c, n})
      for (int i = 0; i < 3; ++i)
        in << " " << Num(v[i]);
    in << "\n";
  }
  std::vector<std::string> out = CamOracle(in.str());
  // Has to stop the test on a mismatch, because the loop below indexes the reply by k.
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
  // The ends are compared exactly, without a tolerance: at t = 0 and t = 1 the weights come out as
  // exactly 0 and 1 in float arithmetic.
  float got[3];
  CamNoiseInterpolate(got, 0, p, c, n);
  EXPECT_EQ(got[0], c[0]);
  EXPECT_EQ(got[2], c[2]);
  CamNoiseInterpolate(got, 1, p, c, n);
  EXPECT_EQ(got[0], n[0]);
  EXPECT_EQ(got[1], n[1]);
}

TEST_F(GmCamTest, CameraKeysSetAndClearTheirBits) {
  // The steps build on each other: bits is the whole key state after the step, including keys
  // still held from earlier ones.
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
    // Starts at 0 for each step because the key functions only ever write 1; the print control and
    // unknown controls must leave it at 0.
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
  // Three slower presses give 0.75 * 0.75 * 0.75 = 0.421875, and one faster press takes it back to
  // 0.5625.
  EXPECT_FLOAT_EQ(GmCamGetFlySpeedFactor(), before * 0.421875f);
  uint32_t handled = 0;
  GmCamKeyDown(8, &handled);
  EXPECT_FLOAT_EQ(GmCamGetFlySpeedFactor(), before * 0.5625f);
  // Two more presses undo the rest, since a camera reset does not restore the speed factor.
  GmCamKeyDown(8, &handled);
  GmCamKeyDown(8, &handled);

  GmCamRegisterKeys(17);
  // The controls must be bound in this order, each to the frame that was passed in.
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
  // Each range is tried at its edges and just outside them, for missions as well as skills. The
  // last row is CAM_SKILL_NONE, which must not select the pair mode even on a matching mission.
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
  // The record starts with the skill and ends with the effect id, so this is skill 100 under id 1.
  // Removal goes by the id.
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
  // Look-at minus eye is (100, 0, 200): 110 - 10 in x and -100 - -300 in z, not normalised.
  GmCamGetViewDirection(dir, 1);
  EXPECT_EQ(dir[0], 100);
  EXPECT_EQ(dir[2], 200);

  // Straight down has no yaw: the last good view is repeated.
  const float above[3] = {110, 20, -500};
  // The eye now shares x and y with the look-at point, so the view read above, with its eye at
  // (10, 20, -300), must come back.
  SetRigView(above, lookAt);
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[2], -300);

  // The reverse view reads the mirror eye; the fly camera refuses it.
  SetRigView(eye, lookAt);
  GmCamSetReverseView(1);
  GmCamGetView(p, t, &fov);
  // 210 is the eye mirrored through the look-at point: 110 + (110 - 10). The direction read that
  // follows does not allow the reverse view and still sees the true eye, 100 units away in x.
  EXPECT_EQ(p[0], 210);
  GmCamGetViewDirection(dir, 0);
  EXPECT_EQ(dir[0], 100);
  // The fly camera only refuses to switch the reverse view on, so it has to be off before this
  // part starts.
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

  // With amplitude 8 the draws give offsets of 2, -2 and 4, hence -300 + 4 = -296 for z. The
  // look-at point must move by the same 2 in x.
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
  // With amplitude 10 the nine draws become previous (4, 4, 4), current (-5, 5, 0) and next (-4,
  // -4, -4). At phase 0 the view is offset by current alone.
  GmCamShakeSmooth(10, 0.5f, 1);
  GmCamGetView(p, t, &fov);
  EXPECT_FLOAT_EQ(p[0], -5);
  EXPECT_FLOAT_EQ(p[1], 5);
  EXPECT_FLOAT_EQ(p[2], -300);
  // A quarter period on: between current and next, nothing without a controller.
  float keep[3] = {7, 7, 7}, keepAt[3] = {8, 8, 8}, keepFov = 3;
  // 0.125 s of a 0.5 s period moves the phase to 0.25. No controller is installed, so the shake
  // moves on while the caller's outputs keep their values.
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
  // With no shake time left no offset is added, and the plain rig view is back.
  GmCamGetView(p, t, &fov);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(t[0], 100);
}

TEST_F(GmCamTest, GroundViewLooksAtThePointFrom400) {
  fakes.terrainZ = -30;
  const float point[2] = {500, 600};
  float eye[3], lookAt[3];
  // The yaw is a quarter turn, so the eye backs off along y and x stays at 500 apart from
  // rounding. The look-at height is the terrain at -30 less 80, which is -110.
  GmCamGetGroundView(point, 1.5707964f, eye, lookAt);
  EXPECT_EQ(lookAt[0], 500);
  EXPECT_EQ(lookAt[2], -110);
  EXPECT_NEAR(eye[0], 500, 1e-3);
  EXPECT_NEAR(eye[1], 600 - 400 * std::cos(0.224), 1e-3);
  EXPECT_NEAR(eye[2], -110 - 400 * std::sin(0.224), 1e-3);
}

TEST_F(GmCamTest, InputNotesRestartTheirTimers) {
  CCameraRig *rig = GmCamGetRig();
  // A value no call here writes, so a timer still at 9 was left alone. The three notes and the
  // mouse rotation each restart one timer; the last two must not change.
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
  // A reset keeps the inverted Y, so it is switched off by hand for the tests that follow.
  GmCamSetInvertY(0);

  GmCamSetRotationSpeed(0);
  EXPECT_FLOAT_EQ(GmCamGetRotationSpeed(), 0.001f);
  GmCamSetRotationSpeed(1);
  GmCamSetFov(90);
  EXPECT_FLOAT_EQ(GmCamGetFovSetting(), 1.5707964f);
  // Back to the 75 degrees the camera starts with, because resets feed this setting to the rig.
  GmCamSetFov(75);
}

// EXPECT_DEATH runs each call in a child process, so the camera of the test process is not
// touched. CAM_MODES, or 11, is the first index out of range.
TEST(GmCamDeathTest, ModesAndViewOutputsAreChecked) {
  EXPECT_DEATH(GmCamSetMode(CAM_MODES, 1), "mode < arrsize\\(s_mode\\)");
  EXPECT_DEATH(GmCamGetMode(11), "mode < arrsize\\(s_mode\\)");
  float v[3], fov;
  EXPECT_DEATH(GmCamGetView(nullptr, v, &fov), "position");
  EXPECT_DEATH(GmCamGetView(v, nullptr, &fov), "target");
  EXPECT_DEATH(GmCamGetView(v, v, nullptr), "fov");
}

}  // namespace

namespace {

// A controller that records its calls and hands out a view at a set distance.
struct TestCtl : CCamCtl {
  // Kept outside the controller because the camera deletes that one, and the counts are read
  // afterwards. Several controllers may share one log, in which case their counts add up.
  struct Log {
    uint32_t updates = 0, detached = 0, deleted = 0;
    std::vector<std::pair<uint32_t, std::vector<float>>> rotates;
    std::vector<int32_t> zooms;
    std::vector<uint32_t> added, removed;
    // A controller still installed writes here when it goes: the camera
    // lets it go first, while the log is there to take it.
    ~Log() { GmCamReset(); }
  };
  explicit TestCtl(Log *log) : m_log(log) {}
  ~TestCtl() override { ++m_log->deleted; }
  uint32_t Update(CCameraRig *rig, float, uint32_t) override {
    ++m_log->updates;
    // Returning 0 stands for a frame without a view; the camera must then leave the caller's
    // outputs alone.
    if (!m_view)
      return 0;
    for (int i = 0; i < 3; ++i) {
      rig->m_lookAt.current[i] = 0;
      rig->m_eye.current[i] = 0;
    }
    // With the look-at point at the origin the eye lies on the x axis, so the fade measures
    // exactly m_distance. A NaN set there reaches the distance test too.
    rig->m_eye.current[0] = -m_distance;
    return 1;
  }
  void Detach(CCameraRig *) override { ++m_log->detached; }
  void Rotate(CCameraRig *, uint32_t source, const float delta[2]) override {
    m_log->rotates.push_back({source, {delta[0], delta[1]}});
  }
  void Zoom(CCameraRig *, int32_t steps) override { m_log->zooms.push_back(steps); }
  void OnEffectAdded(uint32_t skill) override { m_log->added.push_back(skill); }
  void OnEffectRemoved(uint32_t skill) override { m_log->removed.push_back(skill); }

  Log *m_log;
  bool m_view = true;
  float m_distance = 400;
};

enum class Kind { None, Follow, Cinematic, Orbit, Fly, Facing, Heading, Trail, Point, Overview, Pair };

// Any other controller, a TestCtl included, ends up as Kind::None, just like a null pointer.
Kind KindOf(CCamCtl *ctl) {
  if (!ctl)
    return Kind::None;
  // Facing derives from trail: ask for it first.
  if (dynamic_cast<CCamCtlFacing *>(ctl))
    return Kind::Facing;
  if (dynamic_cast<CCamCtlTrail *>(ctl))
    return Kind::Trail;
  if (dynamic_cast<CCamCtlFollow *>(ctl))
    return Kind::Follow;
  if (dynamic_cast<CCamCtlCinematic *>(ctl))
    return Kind::Cinematic;
  if (dynamic_cast<CCamCtlOrbit *>(ctl))
    return Kind::Orbit;
  if (dynamic_cast<CCamCtlFly *>(ctl))
    return Kind::Fly;
  if (dynamic_cast<CCamCtlHeading *>(ctl))
    return Kind::Heading;
  if (dynamic_cast<CCamCtlPoint *>(ctl))
    return Kind::Point;
  if (dynamic_cast<CCamCtlOverview *>(ctl))
    return Kind::Overview;
  if (dynamic_cast<CCamCtlPair *>(ctl))
    return Kind::Pair;
  return Kind::None;
}

constexpr uint32_t AGENT = 5;

TEST_F(GmCamTest, EachModeBuildsItsController) {
  // withAgent is the result while a valid agent is followed, withoutAgent the result when there is
  // no target at all.
  struct Case {
    uint32_t mode;
    Kind withAgent, withoutAgent;
  };
  const Case cases[] = {
      {CAM_MODE_CINEMATIC, Kind::Cinematic, Kind::Follow},
      {CAM_MODE_ORBIT, Kind::Orbit, Kind::Follow},
      {CAM_MODE_FLY, Kind::Fly, Kind::Fly},
      {CAM_MODE_FACING, Kind::Facing, Kind::Follow},
      {CAM_MODE_HEADING, Kind::Heading, Kind::Follow},
      {CAM_MODE_TRAIL, Kind::Trail, Kind::Follow},
      {CAM_MODE_OBSERVE, Kind::Point, Kind::None},
      {CAM_MODE_OVERVIEW, Kind::Overview, Kind::None},
      {CAM_MODE_PAIR, Kind::Pair, Kind::Follow},
  };
  world.positions[AGENT] = {0, 0, -100};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    fakes.valid = {AGENT};
    GmCamSetTargetAgent(AGENT);
    EXPECT_EQ(KindOf(GmCamGetController()), Kind::Follow);
    GmCamSetMode(c.mode, 1);
    EXPECT_EQ(KindOf(GmCamGetController()), c.withAgent);
    GmCamSetMode(c.mode, 0);
    EXPECT_EQ(KindOf(GmCamGetController()), Kind::Follow);

    fakes.valid.clear();
    // The agent is still followed but no longer valid. The point and overview controllers are
    // built regardless, while the other rows fall back to withoutAgent.
    GmCamSetMode(c.mode, 1);
    EXPECT_EQ(KindOf(GmCamGetController()), c.withAgent == Kind::Point ||
                                                    c.withAgent == Kind::Overview
                                                ? c.withAgent
                                                : c.withoutAgent);
    GmCamReset();
    // After the reset the followed agent is 0, and now the point and overview modes give no
    // controller either.
    GmCamSetMode(c.mode, 1);
    EXPECT_EQ(KindOf(GmCamGetController()), c.withoutAgent);
    GmCamReset();
  }
}

// The orbit camera (the character is dead) leaves its distance curve, which
// starts at 150, in the rig; the follow camera after it, zoomed in to
// 118.75, still looks from a real eye above the character.
TEST_F(GmCamTest, FollowAfterTheOrbitKeepsAFiniteViewCloseIn) {
  world.positions[AGENT] = {0, 0, -100};
  fakes.valid = {AGENT};
  GmCamSetTargetAgent(AGENT);
  float eye[3], lookAt[3], fov = 0;
  GmCamSetMode(CAM_MODE_ORBIT, 1);
  // Both controllers work on the one rig, so the orbit camera has to run for a frame before the
  // switch if it is to leave anything behind.
  GmCamUpdate(0.1f, eye, lookAt, &fov);
  GmCamSetMode(CAM_MODE_ORBIT, 0);
  GmCamUpdate(0.1f, eye, lookAt, &fov);
  GmCamZoom(3);
  for (int i = 0; i < 3; ++i)
    GmCamUpdate(0.1f, eye, lookAt, &fov);
  EXPECT_FLOAT_EQ(GmCamGetRig()->m_distanceTarget, 118.75f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(eye[i])) << i;
    EXPECT_TRUE(std::isfinite(lookAt[i])) << i;
  }
  EXPECT_LT(eye[2], lookAt[2]);  // above it, up being -z
}

TEST_F(GmCamTest, FlyWinsOverCinematicAndGivesAFreshOneBack) {
  fakes.valid = {AGENT};
  GmCamSetTargetAgent(AGENT);
  GmCamSetMode(CAM_MODE_CINEMATIC, 1);
  ASSERT_EQ(KindOf(GmCamGetController()), Kind::Cinematic);
  TestCtl::Log log;
  // Stands in for the cinematic controller under the same type, so the switch to fly must show up
  // in the log as one detach and one delete.
  GmCamSetController(new TestCtl(&log), CAM_CTL_CINEMATIC);
  GmCamSetMode(CAM_MODE_FLY, 1);
  EXPECT_EQ(KindOf(GmCamGetController()), Kind::Fly);
  EXPECT_EQ(log.detached, 1u);
  EXPECT_EQ(log.deleted, 1u);
  // The cinematic switch was never turned off, so it wins again once fly is gone, and a new
  // controller is built for it.
  GmCamSetMode(CAM_MODE_FLY, 0);
  EXPECT_EQ(KindOf(GmCamGetController()), Kind::Cinematic);

  // Removing the followed agent keeps a cinematic going.
  CCamCtl *cinematic = GmCamGetController();
  GmCamOnAgentRemoved(AGENT);
  EXPECT_EQ(GmCamGetController(), cinematic);
  EXPECT_EQ(GmCamGetFollowedAgent(), 0u);
}

TEST_F(GmCamTest, StoredOnlyModesNeverRebuild) {
  fakes.valid = {AGENT};
  GmCamSetTargetAgent(AGENT);
  TestCtl::Log log;
  TestCtl *ctl = new TestCtl(&log);
  GmCamSetController(ctl, CAM_CTL_FOLLOW);
  for (uint32_t mode : {CAM_MODE_MOUSE_LOOK, CAM_MODE_OUTPOST}) {
    GmCamSetMode(mode, 1);
    EXPECT_EQ(GmCamGetMode(mode), 1u);
    GmCamSetMode(mode, 0);
    EXPECT_EQ(GmCamGetMode(mode), 0u);
  }
  GmCamSetMode(CAM_MODE_MOUSE_LOOK, 1);
  EXPECT_EQ(GmCamGetController(), ctl);
  EXPECT_EQ(log.detached, 0u);
  // A switch below the one in charge leaves the controller alone too.
  GmCamSetMode(CAM_MODE_TRAIL, 1);
  // The trail switch has just built a real controller; the recorder takes its place under the same
  // type. Trail ranks above heading, so toggling heading must not change the choice.
  GmCamSetController(ctl = new TestCtl(&log), CAM_CTL_TRAIL);
  GmCamSetMode(CAM_MODE_HEADING, 1);
  GmCamSetMode(CAM_MODE_HEADING, 0);
  EXPECT_EQ(GmCamGetController(), ctl);

  // Following the same agent again rebuilds anyway.
  uint32_t detached = log.detached;
  // The target call rebuilds without comparing anything. The trail switch is still on, so the
  // replacement is a trail controller.
  GmCamSetTargetAgent(AGENT);
  EXPECT_EQ(log.detached, detached + 1);
  EXPECT_EQ(KindOf(GmCamGetController()), Kind::Trail);
}

TEST_F(GmCamTest, LookAtAgentTogglesThePartner) {
  fakes.valid = {AGENT, 6, 7};
  GmCamSetTargetAgent(AGENT);
  struct Step {
    uint32_t agent;
    bool rebuilds;
    uint32_t partner;
  };
  // Each step starts from the partner the previous one left. Naming the partner again, the
  // followed agent or 0 clears it, and with no partner set the last two do nothing.
  const Step steps[] = {{6, true, 6},  {6, true, 0},     {0, false, 0}, {7, true, 7},
                        {AGENT, true, 0}, {AGENT, false, 0}, {6, true, 6},  {0, true, 0}};
  TestCtl::Log log;
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "look at " << s.agent);
    // A rebuild deletes the recorder, so each step needs a new one. The count is taken after the
    // install, because installing may itself detach the recorder of the step before.
    GmCamSetController(new TestCtl(&log), CAM_CTL_FOLLOW);
    uint32_t detached = log.detached;
    GmCamSetLookAtAgent(s.agent);
    EXPECT_EQ(log.detached - detached, s.rebuilds ? 1u : 0u);
    if (s.rebuilds) {
      auto *follow = dynamic_cast<CCamCtlFollow *>(GmCamGetController());
      ASSERT_TRUE(follow);
      EXPECT_EQ(follow->m_partner, s.partner);
    }
  }
}

TEST_F(GmCamTest, NewFollowTypeControllersTakeTheEffectList) {
  // No controller exists yet, so the effects are only stored; the follow controller built below
  // must get them from the list.
  GmCamAddEffect(GmCamEffectRecord{77, 0, 1});
  GmCamAddEffect(GmCamEffectRecord{CAM_SKILL_HIGH_VIEW, 0, 2});
  fakes.valid = {AGENT};
  GmCamSetTargetAgent(AGENT);
  auto *follow = dynamic_cast<CCamCtlFollow *>(GmCamGetController());
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->m_highView, 1u);
  GmCamSetMode(CAM_MODE_HEADING, 1);
  auto *heading = dynamic_cast<CCamCtlHeading *>(GmCamGetController());
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->m_highView, 1u);
  GmCamRemoveEffect(2);
  EXPECT_EQ(heading->m_highView, 0u);
  // Heading is still on, but trail ranks above it, so a new controller is built. The high view has
  // left the list by now and must not be replayed.
  GmCamSetMode(CAM_MODE_TRAIL, 1);
  auto *trail = dynamic_cast<CCamCtlTrail *>(GmCamGetController());
  ASSERT_TRUE(trail);
  EXPECT_EQ(trail->m_highView, 0u);

  // Without a valid agent the waiting follow controller gets nothing.
  GmCamAddEffect(GmCamEffectRecord{CAM_SKILL_HIGH_VIEW, 0, 3});
  GmCamReset();
  GmCamAddEffect(GmCamEffectRecord{CAM_SKILL_HIGH_VIEW, 0, 3});
  fakes.valid.clear();
  GmCamSetTargetAgent(AGENT);
  follow = dynamic_cast<CCamCtlFollow *>(GmCamGetController());
  ASSERT_TRUE(follow);
  EXPECT_EQ(follow->m_highView, 0u);
}

TEST_F(GmCamTest, NearFadeFollowsTheEyeDistance) {
  fakes.valid = {AGENT};
  fakes.controlled = AGENT;
  TestCtl::Log log;
  TestCtl *ctl = new TestCtl(&log);
  GmCamSetController(ctl, CAM_CTL_FOLLOW);
  struct Step {
    float distance;
    std::vector<std::pair<uint32_t, uint8_t>> alpha;
    std::vector<uint32_t> camera;
  };
  // The fade state carries over from step to step, so only changes are expected. At 20 units the
  // alpha is still 0 and nothing is sent; at 65 the far bound is met and the character returns to
  // 255. The starting state already counts as far, which keeps the first step silent.
  const Step steps[] = {
      {400, {}, {}},
      // The fast root reads 60.16 for 60 (exact: 127.5) and 59.08 for 59.
      {60, {{AGENT, 131}}, {0}},
      {59, {{AGENT, 104}}, {0}},
      {55, {{AGENT, 0}}, {1}},
      {20, {}, {}},
      {65, {{AGENT, 255}}, {0}},
      {std::nanf(""), {}, {}},  // counts as far
      {50, {{AGENT, 0}}, {1}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << "distance " << s.distance);
    fakes.alpha.clear();
    fakes.camera.clear();
    ctl->m_distance = s.distance;
    float eye[3], lookAt[3], fov;
    GmCamUpdate(0.02f, eye, lookAt, &fov);
    EXPECT_EQ(fakes.alpha, s.alpha);
    EXPECT_EQ(fakes.camera, s.camera);
  }

  // The high view freezes the fade while it lasts.
  GmCamAddEffect(GmCamEffectRecord{CAM_SKILL_HIGH_VIEW, 0, 40});
  EXPECT_EQ(log.added, std::vector<uint32_t>{CAM_SKILL_HIGH_VIEW});
  fakes.alpha.clear();
  // The character is at alpha 0 from the last step. At 400 units it would be restored, but that
  // must wait until the high view is removed.
  ctl->m_distance = 400;
  float eye[3], lookAt[3], fov;
  GmCamUpdate(0.02f, eye, lookAt, &fov);
  EXPECT_TRUE(fakes.alpha.empty());
  GmCamRemoveEffect(40);
  EXPECT_EQ(log.removed, std::vector<uint32_t>{CAM_SKILL_HIGH_VIEW});
  GmCamUpdate(0.02f, eye, lookAt, &fov);
  EXPECT_EQ(fakes.alpha, (std::vector<std::pair<uint32_t, uint8_t>>{{AGENT, 255}}));

  // No view this frame: the caller's copy stays.
  ctl->m_view = false;
  float keep[3] = {1, 2, 3};
  GmCamUpdate(0.02f, keep, lookAt, &fov);
  EXPECT_EQ(keep[0], 1);
  EXPECT_EQ(keep[2], 3);
}

TEST_F(GmCamTest, InputReachesTheControllerWithInvertedY) {
  TestCtl::Log log;
  GmCamSetController(new TestCtl(&log), CAM_CTL_FOLLOW);
  GmCamSetInvertY(1);
  const float delta[2] = {3, 4};
  GmCamMouseRotate(CAM_ROTATE_DRAG, delta);
  const float rate[2] = {0.5f, 0.25f};
  GmCamSetTurnRate(rate);
  float eye[3], lookAt[3], fov;
  GmCamUpdate(0.01f, eye, lookAt, &fov);
  GmCamZoom(-2);
  GmCamSetInvertY(0);
  // Two rotations are expected: the drag sent straight on, and one the tick makes from the turn
  // rate. The second has x = 0.5 * 0.01 * 1600 = 8 and y = -4, which shows that Y is inverted once
  // and not twice.
  ASSERT_EQ(log.rotates.size(), 2u);
  EXPECT_EQ(log.rotates[0].first, (uint32_t)CAM_ROTATE_DRAG);
  EXPECT_EQ(log.rotates[0].second, (std::vector<float>{3, -4}));
  EXPECT_EQ(log.rotates[1].first, (uint32_t)CAM_ROTATE_MOUSE);
  EXPECT_FLOAT_EQ(log.rotates[1].second[0], 0.5f * 0.01f * 1600);
  EXPECT_FLOAT_EQ(log.rotates[1].second[1], -0.25f * 0.01f * 1600);
  EXPECT_EQ(log.zooms, std::vector<int32_t>{-2});
}

}  // namespace
