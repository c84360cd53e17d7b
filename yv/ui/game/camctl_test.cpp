/*
 * Runs the camera controllers against a made-up world and checks what they write into the rig, the
 * close-up lock and the host. The fixture points s_world at a fresh World and installs two fake
 * host tables, one for the controllers and one for the rig, both reading that same World. A test
 * then builds a controller on the rig, sets timers, positions or keys, calls Update, Rotate or
 * Zoom, and compares the rig's targets with worked numbers. The hosts, the close-up lock and the
 * fly keys outlive a single test, so each change to them has to be undone.
 */
#include "yv/ui/game/camctl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The only agent that validates by default, so AGENT + 1 serves as an agent without a view.
constexpr uint32_t AGENT = 11;
// In radians: 75 degrees, which is the figure the fly camera's printed line shows.
constexpr float FOV = 1.3089970f;

// The world as the controllers see it: one agent at the origin facing +x.
struct World {
  // Smaller z is higher: a point 100 above ground at -50 lies at -150.
  float position[3] = {0, 0, 0};
  float facing[2] = {1, 0};
  float height = 100;
  // The fake setter writes this and the getters of both hosts read it, so a direction handed to
  // the character is visible to the rig too.
  float controlledFacing[2] = {1, 0};
  std::vector<uint32_t> terrainCalls;
  // An entry here also makes the agent validate; clearing the map makes these agents vanish.
  std::map<uint32_t, std::vector<float>> others;  // agent -> position
  std::map<uint32_t, uint32_t> teams;
  std::vector<uint32_t> marked;  // filter 0x80
  std::vector<uint32_t> any;     // filter 8
  uint32_t pref91 = 0;
  bool recentEvent = false;
  float cinematic[7] = {0, 0, -100, 100, 0, -100, 1.0f};  // eye, look-at, fov
  uint32_t cinematicFlags = 0;
  std::vector<std::u16string> printed;
};
// The host tables hold plain function pointers, so the fakes cannot capture the fixture and reach
// the current World through this pointer. It is null between tests.
World *s_world;

// The agent view asserts for an agent without a view; so does the fake.
void FakePosition(float out[3], uint32_t agent) {
  auto other = s_world->others.find(agent);
  // ADD_FAILURE does not stop the call, so the loop below still fills out, using the main agent's
  // position.
  if (agent != AGENT && other == s_world->others.end())
    ADD_FAILURE() << "position of agent " << agent << ", which has no view";
  for (int i = 0; i < 3; ++i)
    out[i] = other != s_world->others.end() ? other->second[i] : s_world->position[i];
}

// The entries are matched to CamCtlHost by position alone. Several neighbours share a signature,
// so swapping two of them, or adding a member in the middle of the struct, can still compile and
// answer the wrong query.
const CamCtlHost FAKE_HOST = {
    [](uint32_t agent) { return agent == AGENT || s_world->others.count(agent) > 0; },
    FakePosition,
    [](float out[2], uint32_t) {
      out[0] = s_world->facing[0];
      out[1] = s_world->facing[1];
    },
    [](uint32_t) { return s_world->height; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t mask, TArray<uint32_t> *ids) {
      // Mask 0x80 gives the marked list; any other mask gives the general one.
      for (uint32_t id : mask == 0x80 ? s_world->marked : s_world->any)
        ids->Add(id);
    },
    [](const float[4], uint32_t, TArray<uint32_t> *) {},
    [](uint32_t agent) { return s_world->teams.count(agent) ? s_world->teams[agent] : 0u; },
    [](float out[2]) {
      out[0] = s_world->controlledFacing[0];
      out[1] = s_world->controlledFacing[1];
    },
    [](const float f[2]) {
      s_world->controlledFacing[0] = f[0];
      s_world->controlledFacing[1] = f[1];
    },
    [] { return s_world->recentEvent; },
    [](uint32_t marker, float out[2]) {
      // The coordinates are written for every marker, but only marker 5 is reported as found.
      out[0] = 1000;
      out[1] = 2000;
      return marker == 5;
    },
    [](float, float) { return -50.0f; },
    [](uint32_t all) { s_world->terrainCalls.push_back(all); },
    [](uint32_t pref) { return pref == 91 ? s_world->pref91 : 0u; },
    [](float, float eye[3], float lookAt[3], float *fov, uint32_t *flags) {
      for (int i = 0; i < 3; ++i) {
        eye[i] = s_world->cinematic[i];
        lookAt[i] = s_world->cinematic[3 + i];
      }
      *fov = s_world->cinematic[6];
      *flags = s_world->cinematicFlags;
    },
    [](const char16_t *line) { s_world->printed.push_back(line); },
};

// Static, because the rig host is installed by pointer and has to stay valid until TearDown puts
// the old one back.
CamRigHost s_rigHost;

class CamCtlTest : public ::testing::Test {
protected:
  // The World pointer comes first because the fakes read through it, and the rig is initialised
  // only once both hosts are in place.
  void SetUp() override {
    s_world = &m_world;
    m_oldHost = CamCtlSetHost(&FAKE_HOST);
    // Starts as a copy of the installed rig host, so entries not replaced below keep their
    // behaviour.
    s_rigHost = *CamRigGetHost();
    s_rigHost.getControlledFacing = [](float out[2]) {
      out[0] = s_world->controlledFacing[0];
      out[1] = s_world->controlledFacing[1];
    };
    s_rigHost.getAgentPosition = FAKE_HOST.getPosition;
    s_rigHost.getPrefFlag = FAKE_HOST.getPrefFlag;
    m_oldRigHost = CamRigSetHost(&s_rigHost);
    *GmCamGetCloseUpLock() = {0, 0};
    CamRigInit(&m_rig, FOV);
    // No terrain under the tests' camera.
    m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  }
  // The lock is global and the zoom test switches it on, so it is cleared here as well as in
  // SetUp. The World pointer is dropped last, after no installed table refers to it.
  void TearDown() override {
    *GmCamGetCloseUpLock() = {0, 0};
    CamRigSetHost(m_oldRigHost);
    CamCtlSetHost(m_oldHost);
    s_world = nullptr;
  }

  World m_world;
  CCameraRig m_rig;
  const CamCtlHost *m_oldHost = nullptr;
  const CamRigHost *m_oldRigHost = nullptr;
};

// Each wheel step moves 93.75, a quarter of the range from 400 down to 25, so the fourth step
// lands exactly on the minimum: 118.75 - 93.75 = 25.
TEST_F(CamCtlTest, FollowZoomToTheMinimumLocksCloseUpUntilThreeOutwardSteps) {
  CCamCtlFollow follow(&m_rig, 0);
  GmCamCloseUpLock *lock = GmCamGetCloseUpLock();
  ASSERT_EQ(follow.Update(&m_rig, 0.1f, AGENT), 1u);

  const float expected[] = {306.25f, 212.5f, 118.75f, 25};
  for (float d : expected) {
    // Checked before each step, so the lock may come on only with the step that reaches 25.
    EXPECT_EQ(lock->on, 0u);
    follow.Zoom(&m_rig, 1);
    EXPECT_EQ(m_rig.m_distanceTarget, d);
    EXPECT_EQ(m_rig.m_distance, d);  // wheel zoom is not smoothed
    EXPECT_EQ(m_rig.m_persistentDistance, d);
  }
  EXPECT_EQ(lock->on, 1u);
  // The locked range of 1 to 2 is applied by Update, not by the zoom step itself.
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(m_rig.m_minDistance, 1);
  EXPECT_EQ(m_rig.m_maxDistance, 2);
  EXPECT_LE(m_rig.m_distanceTarget, 2);

  // Two outward steps are not enough; the counter only decays.
  follow.Zoom(&m_rig, -1);
  follow.Zoom(&m_rig, -1);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(lock->on, 1u);
  // Two steps count 2 and the 0.1 s Update takes off 0.05. A third step makes 2.95, which is
  // enough for the next Update to release the lock and zero the counter.
  EXPECT_FLOAT_EQ(lock->counter, 1.95f);
  follow.Zoom(&m_rig, -1);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(lock->on, 0u);
  EXPECT_EQ(lock->counter, 0);
  EXPECT_EQ(m_rig.m_minDistance, 25);
  EXPECT_EQ(m_rig.m_maxDistance, 900);
  // The target was at most 2 while locked, so restoring the range has to lift it to the minimum
  // again.
  EXPECT_GE(m_rig.m_distanceTarget, 25);

  // The zoom hands the camera's direction to the character.
  m_rig.m_yawTarget = 0.5f;
  follow.Zoom(&m_rig, -1);
  EXPECT_FLOAT_EQ(m_world.controlledFacing[0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(m_world.controlledFacing[1], std::sin(0.5f));
}

TEST_F(CamCtlTest, HighViewMovesTheLookAtAheadAndKeepsTheLockAway) {
  CCamCtlFollow follow(&m_rig, 0);
  follow.OnEffectAdded(CAM_SKILL_HIGH_VIEW);
  // An unrelated skill must leave the high view in force.
  follow.OnEffectAdded(1234);
  ASSERT_EQ(follow.Update(&m_rig, 0.1f, AGENT), 1u);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[0], 150);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[1], 0);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[2], -180);
  EXPECT_EQ(m_rig.m_minDistance, 400);
  EXPECT_EQ(m_rig.m_maxDistance, 550);
  // Ten steps are far more than the range of 400 to 550 needs, so the target is held at 400. The
  // lock stays off because the close-up minimum is never reached.
  for (int i = 0; i < 10; ++i)
    follow.Zoom(&m_rig, 1);
  EXPECT_EQ(m_rig.m_distanceTarget, 400);
  EXPECT_EQ(GmCamGetCloseUpLock()->on, 0u);

  follow.OnEffectRemoved(CAM_SKILL_HIGH_VIEW);
  follow.OnEffectAdded(CAM_SKILL_LOW_VIEW);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[2], -80);
  EXPECT_EQ(m_rig.m_minDistance, 25);

  // Without an agent there is no view.
  EXPECT_EQ(follow.Update(&m_rig, 0.1f, 0), 0u);
  // Agent 0 and an agent that fails validation both give no view.
  EXPECT_EQ(follow.Update(&m_rig, 0.1f, AGENT + 1), 0u);
}

// The speed limits and ramps scale with the speed factor, while the starting speed of 50 does not.
// Three presses of control 7 give 0.75 * 0.75 * 0.75 = 0.421875.
TEST_F(CamCtlTest, FlySpeedRampsWithTheKeysAndTheSpeedFactor) {
  const float eye[3] = {0, 0, -100}, lookAt[3] = {100, 0, -100};
  uint32_t handled = 0;
  struct Case {
    const char *name;
    int slower;  // presses of control 7
    float factor;
  } cases[] = {{"factor 1", 0, 1.0f}, {"three presses of control 7", 3, 0.421875f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case has flown the camera away, so the rig's view is put back before the next
    // controller is built.
    for (int i = 0; i < 3; ++i) {
      m_rig.m_eye.current[i] = eye[i];
      m_rig.m_lookAt.current[i] = lookAt[i];
    }
    for (int i = 0; i < c.slower; ++i)
      GmCamKeyDown(7, &handled);
    ASSERT_EQ(GmCamGetFlySpeedFactor(), c.factor);
    m_world.terrainCalls.clear();
    CCamCtlFly fly(&m_rig);
    EXPECT_EQ(m_world.terrainCalls, std::vector<uint32_t>{1});
    EXPECT_EQ(fly.m_speed, 50);

    GmCamKeyDown(87, &handled);
    float x = fly.m_position[0];
    fly.Update(&m_rig, 0.5f, AGENT);
    // Update moves first and accelerates afterwards: 50 * 0.5 s = 25, although the speed is
    // already higher when the call returns.
    EXPECT_FLOAT_EQ(fly.m_position[0] - x, 25);  // moved at the old speed
    // The gain is 1750 per second times the factor, so half a second adds 875 at factor 1, giving
    // 925.
    EXPECT_FLOAT_EQ(fly.m_speed, 50 + c.factor * 875);
    for (int i = 0; i < 10; ++i)
      fly.Update(&m_rig, 0.5f, AGENT);
    // Ten more half-second steps would add 8750 times the factor, so the speed is stopped by the
    // cap of 5000 times the factor.
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 5000);
    GmCamKeyUp(87, &handled);
    fly.Update(&m_rig, 0.5f, AGENT);
    // Slowing down is twice as fast as speeding up: 5000 - 1750 = 3250 after half a second at
    // factor 1.
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 5000 - c.factor * 1750);
    for (int i = 0; i < 10; ++i)
      fly.Update(&m_rig, 0.5f, AGENT);
    // The floor does scale, so at factor 0.421875 the speed ends near 21, below the 50 it started
    // with.
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 50);
    EXPECT_EQ(m_rig.m_fov.target, 1.3089970f);

    fly.Detach(&m_rig);
    EXPECT_EQ(m_world.terrainCalls, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(m_rig.m_flags & (CAM_RIG_FREE | CAM_RIG_NO_SIGHT), 0u);
    // Detach has just cleared both flags, and the next case needs them again to keep terrain out
    // of the result.
    m_rig.m_flags |= CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
    // The factor is kept outside the controller, so as many presses of control 8 bring it back to
    // 1 for the next case and later tests.
    for (int i = 0; i < c.slower; ++i)
      GmCamKeyDown(8, &handled);
  }
  EXPECT_EQ(GmCamGetFlySpeedFactor(), 1.0f);
}

// Mouse look turns 0.08 degrees per unit with the sign reversed, so 10 gives -0.01396 rad. A drag
// uses only its second component: +0.1 takes 75 off a distance of 800 but just 15 off 100, while
// -0.1 adds the full 75 even at 100.
TEST_F(CamCtlTest, BaseRotateAndDragZoom) {
  struct Case {
    const char *name;
    uint32_t source;
    float delta[2];
    float distanceTarget;
    float yawStep;
    float pitchStep;
    float distanceAfter;
  } cases[] = {
      {"mouse look", CAM_ROTATE_MOUSE, {10, -5}, 400, -0.013962634f, 0.006981317f, 400},
      {"drag outward close in is slowed", CAM_ROTATE_DRAG, {3, 0.1f}, 100, 0, 0, 85},
      {"drag outward far away", CAM_ROTATE_DRAG, {0, 0.1f}, 800, 0, 0, 725},
      {"drag inward", CAM_ROTATE_DRAG, {0, -0.1f}, 100, 0, 0, 175},
      {"other sources do nothing", 1, {10, 10}, 400, 0, 0, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CamRigInit(&m_rig, FOV);
    m_rig.m_pitchTarget = m_rig.m_pitch = 0;
    CCamCtlPair pair(&m_rig);
    m_rig.m_distanceTarget = c.distanceTarget;
    m_rig.m_yawTarget = m_rig.m_yaw = 0;
    pair.Rotate(&m_rig, c.source, c.delta);
    EXPECT_FLOAT_EQ(m_rig.m_yawTarget, c.yawStep);
    EXPECT_FLOAT_EQ(m_rig.m_pitchTarget, c.pitchStep);
    EXPECT_FLOAT_EQ(m_rig.m_distanceTarget, c.distanceAfter);
  }
}

// The distance shrinks by 5 per second and stops at 275: 277 ends at 275, not 272, and 250 is not
// pushed back out. An infinite zoom timer stands for a user who has not zoomed; a zoom 100 s ago
// still blocks the approach, so waiting out the minute does not lift it.
TEST_F(CamCtlTest, HeadingAndTrailCloseInAfterAMinuteUntilTheUserZooms) {
  struct Case {
    const char *name;
    float sinceTargetPick;
    float sinceZoom;
    float start;
    float after;  // one second later
  } cases[] = {
      {"idle", 60, HUGE_VALF, 400, 395},
      {"ends at 275", 60, HUGE_VALF, 277, 275},
      {"already close", 60, HUGE_VALF, 250, 250},
      {"target chosen recently", 59, HUGE_VALF, 400, 400},
      {"the user zoomed", 60, 100, 400, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int trail = 0; trail < 2; ++trail) {
      CamRigInit(&m_rig, FOV);
      m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
      // Set before the controllers are built, because they take their starting distance from it.
      m_rig.m_persistentDistance = c.start;
      CCamCtlHeading heading(&m_rig);
      CCamCtlTrail trailCtl(&m_rig);
      // The casts give both branches of the conditional the common base type, without which it
      // would not compile.
      CCamCtl *ctl = trail ? (CCamCtl *)&trailCtl : (CCamCtl *)&heading;
      m_rig.m_timers[CAM_TIMER_TARGET_PICK] = c.sinceTargetPick;
      m_rig.m_timers[CAM_TIMER_CLICK_MOVE] = 60;
      m_rig.m_timers[CAM_TIMER_ZOOM] = c.sinceZoom;
      ctl->Update(&m_rig, 1.0f, AGENT);
      EXPECT_FLOAT_EQ(m_rig.m_distanceTarget, c.after) << (trail ? "trail" : "heading");
    }
  }
}

// The direction is the sign of the wrapped difference. From 3 to -3 the plain difference is -6,
// which wraps to about +0.28, so the camera turns the positive way through pi.
TEST_F(CamCtlTest, OrbitTurnsTheShorterWayTowardTheFacingUntilTheUserActs) {
  struct Case {
    float viewYaw;
    float facingYaw;
    float direction;
  } cases[] = {
      {0, 1, 1}, {1, 0, -1}, {3, -3, 1}, {-3, 3, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewYaw << " -> " << c.facingYaw);
    CamRigInit(&m_rig, FOV);
    m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
    m_rig.m_eye.current[0] = 0;
    m_rig.m_eye.current[1] = 0;
    // With the eye at the origin, a look-at point one unit away makes the view's yaw equal to
    // viewYaw.
    m_rig.m_lookAt.current[0] = std::cos(c.viewYaw);
    m_rig.m_lookAt.current[1] = std::sin(c.viewYaw);
    m_world.facing[0] = std::cos(c.facingYaw);
    m_world.facing[1] = std::sin(c.facingYaw);
    CCamCtlOrbit orbit(&m_rig, AGENT);
    EXPECT_EQ(orbit.m_direction, c.direction);
    EXPECT_EQ(m_rig.m_distanceTarget, 700);
    EXPECT_EQ(m_rig.m_minDistance, 150);

    float before = m_rig.m_yawTarget;
    orbit.Update(&m_rig, 0.5f, AGENT);
    // The automatic turn is 0.04 rad per second, so half a second gives 0.02. Wrapping keeps a
    // step across pi from reading as a full turn.
    EXPECT_NEAR(CamAngleWrap(m_rig.m_yawTarget - before), 0.02f * c.direction, 1e-5);
    orbit.Zoom(&m_rig, 1);
    EXPECT_EQ(m_rig.m_pitchMode, 1u);
    before = m_rig.m_yawTarget;
    orbit.Update(&m_rig, 0.5f, AGENT);
    // A single zoom step ends the automatic turn, so the target must stay exactly equal.
    EXPECT_EQ(m_rig.m_yawTarget, before);
    orbit.Detach(&m_rig);
    EXPECT_EQ(m_rig.m_minDistance, 25);
  }
}

TEST_F(CamCtlTest, PointCameraFollowsTheAgentOrTheMarker) {
  // Set beforehand so that the check below can show the constructor clearing it.
  m_rig.m_flags |= CAM_RIG_PERSIST;
  CCamCtlPoint marker(&m_rig, 0, 5);
  EXPECT_EQ(m_rig.m_flags & (CAM_RIG_NO_SIGHT | CAM_RIG_GROUND | CAM_RIG_PERSIST),
            CAM_RIG_NO_SIGHT | CAM_RIG_GROUND);
  EXPECT_EQ(m_rig.m_minDistance, 150);
  EXPECT_EQ(m_rig.m_maxDistance, 1400);
  EXPECT_EQ(m_rig.m_distanceTarget, 700);
  EXPECT_EQ(m_rig.m_pitchMode, 0u);
  // The marker on the ground, 100 above it; an unset rig starts there.
  const float focus[3] = {1000, 2000, -150};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(marker.m_focus.target[i], focus[i]);
    EXPECT_EQ(marker.m_focus.current[i], focus[i]);
  }
  EXPECT_EQ(marker.Update(&m_rig, 0.1f, 0), 1u);
  EXPECT_EQ(marker.m_focus.current[0], 1000);
  // The death test runs the call in a child process, so this controller stays usable for the
  // Detach that follows.
  EXPECT_DEATH(marker.Update(&m_rig, 0.1f, AGENT), "agent == m_agent");
  marker.Detach(&m_rig);
  EXPECT_EQ(m_rig.m_flags & (CAM_RIG_NO_SIGHT | CAM_RIG_GROUND), 0u);
  EXPECT_EQ(m_rig.m_minDistance, 25);
  EXPECT_EQ(m_rig.m_maxDistance, 900);

  // Following an agent, the focus moves toward it at rate 2.5.
  CCamCtlPoint follow(&m_rig, AGENT, 0);
  // Moved after construction, so the new target can only come from Update.
  m_world.position[0] = 400;
  follow.Update(&m_rig, 0.2f, AGENT);
  // A rate of 2.5 over 0.2 s covers half the gap: 1000 - 600 * 0.5 = 700.
  EXPECT_FLOAT_EQ(follow.m_focus.current[0], 1000 + (400 - 1000) * 0.5f);
  EXPECT_FLOAT_EQ(follow.m_focus.target[2], -100);
  // Out of view, the agent's last place stays in focus.
  m_world.position[0] = 0;
  CCamCtlPoint gone(&m_rig, AGENT + 1, 0);
  EXPECT_EQ(gone.m_focus.target[0], m_rig.m_lookAt.current[0]);
  // Update still reports a view here, and FakePosition would fail the test if the missing agent's
  // position were read.
  EXPECT_EQ(gone.Update(&m_rig, 0.2f, AGENT + 1), 1u);

  EXPECT_DEATH(CCamCtlPoint(&m_rig, 0, 6), "found");
}

TEST_F(CamCtlTest, OverviewHoldsStillAfterUserInputAndReachesFullGainAfter7s) {
  struct Case {
    float sinceUser;
    float distanceAfter;
  } cases[] = {{1, 1000}, {2, 1000}, {4.5f, 975}, {7, 950}, {30, 950}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sinceUser);
    CamRigInit(&m_rig, FOV);
    m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
    m_rig.m_eye.current[0] = -500;
    m_rig.m_eye.current[1] = 0;
    CCamCtlOverview overview(&m_rig, AGENT, 0);
    EXPECT_EQ(m_rig.m_minDistance, 500);
    EXPECT_EQ(m_rig.m_maxDistance, 2250);
    m_rig.m_distanceTarget = 1000;
    m_rig.m_timers[CAM_TIMER_ROTATE] = c.sinceUser;
    EXPECT_EQ(overview.Update(&m_rig, 0.1f, AGENT), 1u);
    EXPECT_FLOAT_EQ(m_rig.m_distanceTarget, c.distanceAfter);
    // The scratch array must be left empty, or the next enumeration would add to stale ids.
    EXPECT_EQ(overview.m_reusableAgentArray.Count(), 0u);
  }
}

TEST_F(CamCtlTest, PairCameraFramesTheMarkedPartner) {
  // Agent 20 comes first in the marked list, but 21 has a team token and is nearer. The expected
  // look-at x of 100, half of 200, shows that 21 is chosen.
  m_world.others[20] = {0, 300, 0};
  m_world.others[21] = {200, 0, 0};
  m_world.teams[21] = 0x6e6f6e63;
  m_world.marked = {20, 21};
  m_world.any = {20};
  CCamCtlPair pair(&m_rig);
  // Key movement is the newest input and the user has not turned the camera.
  m_rig.m_timers[CAM_TIMER_KEY_MOVE] = 0;
  m_rig.m_timers[CAM_TIMER_ROTATE] = 5;
  m_rig.m_timers[CAM_TIMER_CLICK_MOVE] = 5;
  m_rig.m_timers[CAM_TIMER_RESET] = 5;
  ASSERT_EQ(pair.Update(&m_rig, 0.1f, AGENT), 1u);
  EXPECT_EQ(m_rig.m_minDistance, 600);
  EXPECT_EQ(m_rig.m_maxDistance, 800);
  // Half-way between the agent's look-at point and the partner at that height.
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[0], 100);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[2], -92);
  // The partner lies along yaw 0, and the camera settles 11.5 degrees to one side of that line.
  EXPECT_FLOAT_EQ(m_rig.m_yawTarget, -0.2007129f);

  // Without a marked partner the first agent is taken; with none at all
  // the pair camera is a plain follow.
  m_world.marked.clear();
  pair.Update(&m_rig, 0.1f, AGENT);
  // Agent 20 is now the partner, and half of its y of 300 is 150.
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[1], 150);
  m_world.any.clear();
  pair.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(m_rig.m_minDistance, 25);
  EXPECT_EQ(m_rig.m_maxDistance, 900);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[0], 0);
}

// The agent faces +y while the view starts along +x, so swinging behind it means a yaw of pi / 2
// and keeping the view means 0.
TEST_F(CamCtlTest, FacingCameraSwingsBehindOnlyWhileTheUserDoesNotSteer) {
  struct Case {
    const char *name;
    uint32_t pref91;
    float sinceRotate;
    float yawAfter;
  } cases[] = {
      {"quiet: behind the agent", 0, 5, 1.5707964f},
      {"preference 91 keeps the view", 1, 5, 0},
      {"recent rotate keeps the view", 0, 0.5f, 0},
  };
  m_world.facing[0] = 0;
  m_world.facing[1] = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CamRigInit(&m_rig, FOV);
    m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
    m_rig.m_persistentAngle = 0;
    m_rig.m_eye.current[0] = -100;
    m_rig.m_eye.current[1] = 0;
    m_rig.m_lookAt.current[0] = 0;
    m_rig.m_lookAt.current[1] = 0;
    m_world.pref91 = c.pref91;
    m_rig.m_timers[CAM_TIMER_ROTATE] = c.sinceRotate;
    // Kept the same in each case, so only the preference and the rotate timer decide the outcome.
    m_rig.m_timers[CAM_TIMER_RESET] = 5;
    CCamCtlFacing facing(&m_rig, 0);
    facing.Update(&m_rig, 0.1f, AGENT);
    EXPECT_FLOAT_EQ(m_rig.m_yawTarget, c.yawAfter);
  }
}

TEST_F(CamCtlTest, CinematicSetsOrSmoothsTheRig) {
  CCamCtlCinematic cinematic;
  EXPECT_EQ(cinematic.Update(&m_rig, 0.1f, 0), 1u);  // no agent needed
  EXPECT_EQ(m_rig.m_eye.current[0], 0);
  EXPECT_EQ(m_rig.m_lookAt.target[0], 100);
  // The mirror eye lies across the look-at point, at the eye's height.
  EXPECT_EQ(m_rig.m_mirrorEye.current[0], 200);
  EXPECT_EQ(m_rig.m_mirrorEye.current[2], -100);
  EXPECT_EQ(m_rig.m_fov.value, 1.0f);

  m_world.cinematicFlags = 0x2;
  m_world.cinematic[6] = 2.0f;
  cinematic.Update(&m_rig, 0.05f, 0);
  // With the smooth flag, 0.05 s covers half the way from 1.0 to 2.0, while the target takes the
  // new value at once.
  EXPECT_FLOAT_EQ(m_rig.m_fov.value, 1.5f);
  EXPECT_EQ(m_rig.m_fov.target, 2.0f);

  m_world.cinematic[6] = 0;
  EXPECT_DEATH(cinematic.Update(&m_rig, 0.1f, 0), "fov != 0.0f");
}

TEST_F(CamCtlTest, FollowHandsTheAgentFacingOnWhileKeysMove) {
  CCamCtlFollow follow(&m_rig, 0);
  m_rig.m_yawTarget = m_rig.m_yaw = m_rig.m_persistentAngle = 0;
  m_world.facing[0] = 0;
  m_world.facing[1] = 1;
  m_rig.m_timers[CAM_TIMER_KEY_MOVE] = 0;
  m_rig.m_timers[CAM_TIMER_ROTATE] = 5;
  m_rig.m_timers[CAM_TIMER_CLICK_MOVE] = 5;
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(m_world.controlledFacing[1], 1);
  // The character's stored direction is updated even though the camera itself does not turn.
  EXPECT_EQ(m_rig.m_yawTarget, 0);  // no recent event: the camera stays
  m_world.recentEvent = true;
  // Put back to zero so that key movement is again the newest input for the second Update.
  m_rig.m_timers[CAM_TIMER_KEY_MOVE] = 0;
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_FLOAT_EQ(m_rig.m_yawTarget, 1.5707964f);

  // A partner turns the camera toward it.
  m_world.others[30] = {-100, 0, 0};
  CCamCtlFollow partner(&m_rig, 30);
  partner.Update(&m_rig, 0.1f, AGENT);
  // Straight behind is pi or -pi, the same direction, so only the size is compared.
  EXPECT_FLOAT_EQ(std::fabs(m_rig.m_yawTarget), 3.1415927f);
  // A partner that has gone is ignored, not read.
  m_world.others.clear();
  EXPECT_EQ(partner.Update(&m_rig, 0.1f, AGENT), 1u);
}

// Two Updates during one press must print one line, and the Update after the release arms the
// print again, so the line count equals the number of presses.
TEST_F(CamCtlTest, FlyPrintsTheViewOncePerPress) {
  const float eye[3] = {0, 0, -100}, lookAt[3] = {100, 0, -100};
  for (int i = 0; i < 3; ++i) {
    m_rig.m_eye.current[i] = eye[i];
    m_rig.m_lookAt.current[i] = lookAt[i];
  }
  CCamCtlFly fly(&m_rig);
  uint32_t handled = 0;
  for (int press = 1; press <= 2; ++press) {
    GmCamKeyDown(0, &handled);
    fly.Update(&m_rig, 0.1f, AGENT);
    fly.Update(&m_rig, 0.1f, AGENT);
    GmCamKeyUp(0, &handled);
    fly.Update(&m_rig, 0.1f, AGENT);
    EXPECT_EQ(m_world.printed.size(), (size_t)press);
  }
  // The view looks along +x, yet the printed angle is 180, the direction from the look-at point
  // back to the eye. The distance of 100 is the gap between the two points.
  EXPECT_EQ(m_world.printed[0],
            u"TargetPos: (100, 0, -100)    CameraPos: (0, 0, -100)    Angle: (180, 0)    "
            u"ViewDistance: (100)    Fov: (75)");
}

}  // namespace
