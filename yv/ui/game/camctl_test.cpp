#include "yv/ui/game/camctl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t AGENT = 11;
constexpr float FOV = 1.3089970f;

// The world as the controllers see it: one agent at the origin facing +x.
struct World {
  float position[3] = {0, 0, 0};
  float facing[2] = {1, 0};
  float height = 100;
  float controlledFacing[2] = {1, 0};
  std::vector<uint32_t> terrainCalls;
};
World *s_world;

const CamCtlHost FAKE_HOST = {
    [](uint32_t agent) { return agent == AGENT; },
    [](float out[3], uint32_t) {
      for (int i = 0; i < 3; ++i)
        out[i] = s_world->position[i];
    },
    [](float out[2], uint32_t) {
      out[0] = s_world->facing[0];
      out[1] = s_world->facing[1];
    },
    [](uint32_t) { return s_world->height; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t, TArray<uint32_t> *) {},
    [](const float[4], uint32_t, TArray<uint32_t> *) {},
    [](uint32_t) { return 0u; },
    [](float out[2]) {
      out[0] = s_world->controlledFacing[0];
      out[1] = s_world->controlledFacing[1];
    },
    [](const float f[2]) {
      s_world->controlledFacing[0] = f[0];
      s_world->controlledFacing[1] = f[1];
    },
    [] { return false; },
    [](uint32_t, float[2]) { return false; },
    [](float, float) { return 0.0f; },
    [](uint32_t all) { s_world->terrainCalls.push_back(all); },
    [](uint32_t) { return 0u; },
    [](float, float eye[3], float lookAt[3], float *fov, uint32_t *flags) {
      for (int i = 0; i < 3; ++i)
        eye[i] = lookAt[i] = 0;
      *fov = FOV;
      *flags = 0;
    },
    [](const char16_t *) {},
};

CamRigHost s_rigHost;

class CamCtlTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_world = &m_world;
    m_oldHost = CamCtlSetHost(&FAKE_HOST);
    s_rigHost = *CamRigGetHost();
    s_rigHost.getControlledFacing = [](float out[2]) {
      out[0] = s_world->controlledFacing[0];
      out[1] = s_world->controlledFacing[1];
    };
    s_rigHost.getAgentPosition = FAKE_HOST.getPosition;
    s_rigHost.getPrefFlag = [](uint32_t) { return 0u; };
    m_oldRigHost = CamRigSetHost(&s_rigHost);
    *GmCamGetCloseUpLock() = {0, 0};
    CamRigInit(&m_rig, FOV);
    // No terrain under the tests' camera.
    m_rig.m_flags = CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
  }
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

TEST_F(CamCtlTest, FollowZoomToTheMinimumLocksCloseUpUntilThreeOutwardSteps) {
  CCamCtlFollow follow(&m_rig, 0);
  GmCamCloseUpLock *lock = GmCamGetCloseUpLock();
  ASSERT_EQ(follow.Update(&m_rig, 0.1f, AGENT), 1u);

  const float expected[] = {306.25f, 212.5f, 118.75f, 25};
  for (float d : expected) {
    EXPECT_EQ(lock->on, 0u);
    follow.Zoom(&m_rig, 1);
    EXPECT_EQ(m_rig.m_distanceTarget, d);
    EXPECT_EQ(m_rig.m_distance, d);  // wheel zoom is not smoothed
    EXPECT_EQ(m_rig.m_persistentDistance, d);
  }
  EXPECT_EQ(lock->on, 1u);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(m_rig.m_minDistance, 1);
  EXPECT_EQ(m_rig.m_maxDistance, 2);
  EXPECT_LE(m_rig.m_distanceTarget, 2);

  // Two outward steps are not enough; the counter only decays.
  follow.Zoom(&m_rig, -1);
  follow.Zoom(&m_rig, -1);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(lock->on, 1u);
  EXPECT_FLOAT_EQ(lock->counter, 1.95f);
  follow.Zoom(&m_rig, -1);
  follow.Update(&m_rig, 0.1f, AGENT);
  EXPECT_EQ(lock->on, 0u);
  EXPECT_EQ(lock->counter, 0);
  EXPECT_EQ(m_rig.m_minDistance, 25);
  EXPECT_EQ(m_rig.m_maxDistance, 900);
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
  follow.OnEffectAdded(1234);
  ASSERT_EQ(follow.Update(&m_rig, 0.1f, AGENT), 1u);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[0], 150);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[1], 0);
  EXPECT_FLOAT_EQ(m_rig.m_lookAt.target[2], -180);
  EXPECT_EQ(m_rig.m_minDistance, 400);
  EXPECT_EQ(m_rig.m_maxDistance, 550);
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
  EXPECT_EQ(follow.Update(&m_rig, 0.1f, AGENT + 1), 0u);
}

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
    EXPECT_FLOAT_EQ(fly.m_position[0] - x, 25);  // moved at the old speed
    EXPECT_FLOAT_EQ(fly.m_speed, 50 + c.factor * 875);
    for (int i = 0; i < 10; ++i)
      fly.Update(&m_rig, 0.5f, AGENT);
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 5000);
    GmCamKeyUp(87, &handled);
    fly.Update(&m_rig, 0.5f, AGENT);
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 5000 - c.factor * 1750);
    for (int i = 0; i < 10; ++i)
      fly.Update(&m_rig, 0.5f, AGENT);
    EXPECT_FLOAT_EQ(fly.m_speed, c.factor * 50);
    EXPECT_EQ(m_rig.m_fov.target, 1.3089970f);

    fly.Detach(&m_rig);
    EXPECT_EQ(m_world.terrainCalls, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(m_rig.m_flags & (CAM_RIG_FREE | CAM_RIG_NO_SIGHT), 0u);
    m_rig.m_flags |= CAM_RIG_FREE | CAM_RIG_NO_SIGHT;
    for (int i = 0; i < c.slower; ++i)
      GmCamKeyDown(8, &handled);
  }
  EXPECT_EQ(GmCamGetFlySpeedFactor(), 1.0f);
}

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
      m_rig.m_persistentDistance = c.start;
      CCamCtlHeading heading(&m_rig);
      CCamCtlTrail trailCtl(&m_rig);
      CCamCtl *ctl = trail ? (CCamCtl *)&trailCtl : (CCamCtl *)&heading;
      m_rig.m_timers[CAM_TIMER_TARGET_PICK] = c.sinceTargetPick;
      m_rig.m_timers[CAM_TIMER_CLICK_MOVE] = 60;
      m_rig.m_timers[CAM_TIMER_ZOOM] = c.sinceZoom;
      ctl->Update(&m_rig, 1.0f, AGENT);
      EXPECT_FLOAT_EQ(m_rig.m_distanceTarget, c.after) << (trail ? "trail" : "heading");
    }
  }
}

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
    EXPECT_NEAR(CamAngleWrap(m_rig.m_yawTarget - before), 0.02f * c.direction, 1e-5);
    orbit.Zoom(&m_rig, 1);
    EXPECT_EQ(m_rig.m_pitchMode, 1u);
    before = m_rig.m_yawTarget;
    orbit.Update(&m_rig, 0.5f, AGENT);
    EXPECT_EQ(m_rig.m_yawTarget, before);
    orbit.Detach(&m_rig);
    EXPECT_EQ(m_rig.m_minDistance, 25);
  }
}

}  // namespace
