#include "yv/ui/game/gmwalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t PLAYER = 7;
constexpr uint32_t AGENT = 42;

struct Move {
  float dir[2];
  float distance;
  int32_t forward;
  int32_t strafe;
  bool send;
};

struct ModeCall {
  uint32_t mode;
  uint32_t on;
};

// A recording stand-in for the character client, the camera and the world.
struct Fake {
  uint32_t now = 1000;
  AgentPoint position = {0, 0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float facing[2] = {1, 0};
  float camera[3] = {1, 0, 0};
  bool freeLook = false;
  bool rayHits = true;
  float hit[3] = {500, 0, 0};
  bool keysDown[256] = {};
  std::vector<Move> moves;
  std::vector<AgentPoint> points;
  std::vector<float> rotations;
  std::vector<ModeCall> modes;
  int syncs = 0;
  int keyMoves = 0;
  std::vector<uint32_t> timers;
};
Fake *s_fake;

const GmWalkHost FAKE_HOST = {
    [] { return s_fake->now; },
    [](uint32_t player) { return player == PLAYER ? AGENT : 0u; },
    [](uint32_t agent) { return agent == AGENT; },
    [](uint32_t, AgentPoint *out) { *out = s_fake->position; },
    [](uint32_t, float out[3]) {
      for (int i = 0; i < 3; ++i)
        out[i] = s_fake->velocity[i];
    },
    []() { return 0u; },
    [](float out[2]) {
      out[0] = s_fake->facing[0];
      out[1] = s_fake->facing[1];
    },
    [](const float f[2]) {
      s_fake->facing[0] = f[0];
      s_fake->facing[1] = f[1];
    },
    [](const float dir[2], float distance, int32_t forward, int32_t strafe, bool send) {
      s_fake->moves.push_back({{dir[0], dir[1]}, distance, forward, strafe, send});
    },
    [](const AgentPoint &p) { s_fake->points.push_back(p); },
    [](float value) { s_fake->rotations.push_back(value); },
    [] { ++s_fake->syncs; },
    [](float, float, int32_t) {},
    [](float out[3]) {
      for (int i = 0; i < 3; ++i)
        out[i] = s_fake->camera[i];
    },
    [](uint32_t mode, uint32_t on) { s_fake->modes.push_back({mode, on}); },
    [] { return s_fake->freeLook; },
    [] { ++s_fake->keyMoves; },
    [](const float[2], float hit[3], int32_t *plane) {
      for (int i = 0; i < 3; ++i)
        hit[i] = s_fake->hit[i];
      *plane = 3;
      return s_fake->rayHits;
    },
    [](const GmWalkPoint &) {},
    [](uint32_t command) { return command < 256 && s_fake->keysDown[command]; },
    [](float, uint32_t slot) { s_fake->timers.push_back(slot); },
    [](uint32_t) {},
    [](uint32_t, float[2]) { return false; },
};

class GmWalkTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_fake = &m_fake;
    m_old = GmWalkSetHost(&FAKE_HOST);
    GmWalkReset();
    GmWalkStopSend();
    GmWalkSetTurn(0);
    GmWalkSetPlayer(PLAYER);
    // What was last sent, and when, outlives a reset: a press and release
    // at time 0 leave it as a fresh start does, stopped and sent long ago.
    m_fake.now = 0;
    uint32_t taken = 0;
    GmWalkKeyDown(WALK_CMD_FORWARD, &taken);
    GmWalkUpdate(0);
    GmWalkKeyUp(WALK_CMD_FORWARD, &taken);
    GmWalkUpdate(0);
    GmWalkSetPlayer(PLAYER);
    GmWalkStopSend();
    m_fake = Fake();
  }
  void TearDown() override {
    GmWalkReset();
    GmWalkSetHost(m_old);
    s_fake = nullptr;
  }

  void Down(uint32_t command) {
    uint32_t taken = 0;
    GmWalkKeyDown(command, &taken);
    EXPECT_EQ(taken, 1u) << command;
    m_fake.keysDown[command] = true;
  }
  void Up(uint32_t command) {
    uint32_t taken = 0;
    m_fake.keysDown[command] = false;
    GmWalkKeyUp(command, &taken);
    EXPECT_EQ(taken, 1u) << command;
  }
  // Runs ticks of dt seconds until ms have passed.
  void Run(uint32_t ms, uint32_t stepMs = 25) {
    for (uint32_t t = 0; t < ms; t += stepMs) {
      m_fake.now += stepMs;
      GmWalkUpdate(stepMs / 1000.0f);
    }
  }
  GmWalkState State() {
    GmWalkState state;
    GmWalkGetState(&state);
    return state;
  }
  bool ModeSeen(uint32_t mode, uint32_t on) {
    for (const ModeCall &call : m_fake.modes)
      if (call.mode == mode && call.on == on)
        return true;
    return false;
  }

  Fake m_fake;
  const GmWalkHost *m_old = nullptr;
};

TEST_F(GmWalkTest, ForwardDoubleTapWithinTheWindowTurnsAutoRunOn) {
  struct Case {
    const char *name;
    bool doubleTap;
    bool windowClosed;  // the 0.2-s timer fired between the taps
    bool autoRun;
  } cases[] = {
      {"second tap inside the window", true, false, true},
      {"second tap after the window", true, true, false},
      {"double tap disabled", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GmWalkSetPlayer(PLAYER);
    GmWalkSetDoubleTap(c.doubleTap);
    Down(WALK_CMD_FORWARD);
    Up(WALK_CMD_FORWARD);
    if (c.windowClosed)
      GmWalkOnDoubleTapTimer(1);
    Down(WALK_CMD_FORWARD);
    Up(WALK_CMD_FORWARD);
    EXPECT_EQ(State().autoRun, c.autoRun);
    EXPECT_FALSE(State().keyForward);
  }

  // Auto-run keeps running with no key held, in the camera's direction.
  m_fake.camera[0] = 0;
  m_fake.camera[1] = 1;
  GmWalkSetPlayer(PLAYER);
  GmWalkSetDoubleTap(true);
  Down(WALK_CMD_FORWARD);
  Up(WALK_CMD_FORWARD);
  Down(WALK_CMD_FORWARD);
  Up(WALK_CMD_FORWARD);
  m_fake.moves.clear();
  Run(100);
  ASSERT_EQ(m_fake.moves.size(), 1u);
  EXPECT_NEAR(m_fake.moves[0].dir[0], 0, 1e-6);
  EXPECT_NEAR(m_fake.moves[0].dir[1], 1, 1e-6);
  EXPECT_EQ(m_fake.moves[0].distance, 768);
  EXPECT_EQ(m_fake.moves[0].forward, 1);
  EXPECT_TRUE(m_fake.moves[0].send);

  EXPECT_DEATH(GmWalkOnDoubleTapTimer(KEYSTATES), "evt.code < KEYSTATES");
}

TEST_F(GmWalkTest, BackTwiceTurnsAroundUnlessAMouseButtonIsHeld) {
  GmWalkSetDoubleTap(true);
  m_fake.camera[0] = 0;
  m_fake.camera[1] = 2;  // not normalised: the unit must do it
  Down(WALK_CMD_BACK);
  Up(WALK_CMD_BACK);
  m_fake.now += 100;
  Down(WALK_CMD_BACK);
  Up(WALK_CMD_BACK);
  EXPECT_TRUE(State().turnAround);
  m_fake.moves.clear();
  Run(25);
  ASSERT_EQ(m_fake.moves.size(), 1u);
  EXPECT_EQ(m_fake.moves[0].distance, 2);
  EXPECT_NEAR(m_fake.moves[0].dir[0], 0, 1e-6);
  EXPECT_NEAR(m_fake.moves[0].dir[1], -1, 1e-6);
  EXPECT_NEAR(m_fake.facing[1], -1, 1e-6);
  // The heading camera stays on for half a second after the turn.
  EXPECT_TRUE(ModeSeen(4, 1));
  EXPECT_FALSE(ModeSeen(4, 0));
  Run(500);
  EXPECT_TRUE(ModeSeen(4, 0));

  GmWalkSetPlayer(PLAYER);
  GmWalkSetDoubleTap(true);
  GmWalkSetMouseButtons(4, true);
  Down(WALK_CMD_BACK);
  Up(WALK_CMD_BACK);
  Down(WALK_CMD_BACK);
  EXPECT_FALSE(State().turnAround);
}

TEST_F(GmWalkTest, HeldLeftSteeringSendsAfter750MsThenEvery100Ms) {
  GmWalkBeginMouseSteer();
  const float cursor[2] = {0.25f, -0.5f};
  GmWalkSetCursor(cursor);
  const uint32_t pressed = m_fake.now;
  std::vector<uint32_t> sentAt;
  for (uint32_t t = 0; t < 1000; t += 10) {
    m_fake.now += 10;
    m_fake.hit[1] = (float)t;  // the ground under the cursor moves with the camera
    size_t before = m_fake.moves.size();
    GmWalkUpdate(0.01f);
    if (m_fake.moves.size() != before)
      sentAt.push_back(m_fake.now - pressed);
  }
  EXPECT_EQ(sentAt, (std::vector<uint32_t>{750, 850, 950}));
  EXPECT_TRUE(State().holdSteering);
  EXPECT_TRUE(ModeSeen(6, 1));
  EXPECT_EQ(m_fake.moves[0].distance, 768);

  // Release: face the camera, trail camera off, stop.
  m_fake.camera[0] = 0;
  m_fake.camera[1] = -3;
  int syncs = m_fake.syncs;
  GmWalkEndMouseSteer();
  EXPECT_FALSE(State().holdSteering);
  EXPECT_TRUE(ModeSeen(6, 0));
  EXPECT_EQ(m_fake.syncs, syncs + 1);
  EXPECT_NEAR(m_fake.facing[1], -1, 1e-6);
}

TEST_F(GmWalkTest, TurningWhileRunningRampsUpAndInPlaceIsFullSpeed) {
  Down(WALK_CMD_FORWARD);
  Down(WALK_CMD_TURN_LEFT);
  Run(1250, 125);
  EXPECT_EQ(m_fake.rotations, (std::vector<float>{0.425f, 0.565f, 0.752f, 1.0f}));

  // Standing still, turning is at full speed at once.
  Up(WALK_CMD_FORWARD);
  Up(WALK_CMD_TURN_LEFT);
  Run(125, 125);
  m_fake.rotations.clear();
  m_fake.facing[0] = 1;
  m_fake.facing[1] = 0;
  Down(WALK_CMD_TURN_RIGHT);
  Run(125, 125);
  EXPECT_EQ(m_fake.rotations, (std::vector<float>{-1.0f}));
  // The character turns by 2 pi / 3 per second.
  EXPECT_NEAR(std::atan2(m_fake.facing[1], m_fake.facing[0]), -2.0943952 * 0.125, 1e-5);

  // A moving character does not turn in place.
  Up(WALK_CMD_TURN_RIGHT);
  Run(125, 125);
  m_fake.rotations.clear();
  m_fake.velocity[0] = 5;
  Down(WALK_CMD_TURN_LEFT);
  Run(125, 125);
  EXPECT_TRUE(m_fake.rotations.empty());
}

TEST_F(GmWalkTest, AfterAClickHeldKeysStaySilentUntilOneIsPressedAgain) {
  Down(WALK_CMD_FORWARD);
  Run(100);
  ASSERT_FALSE(m_fake.moves.empty());

  // The clicked point lies off to the side of the held direction.
  m_fake.hit[0] = 0;
  m_fake.hit[1] = 500;
  const float point[2] = {0.1f, 0.1f};
  GmWalkClickMove(point);
  ASSERT_EQ(m_fake.points.size(), 1u);
  EXPECT_EQ(m_fake.points[0].y, 500);
  EXPECT_EQ(m_fake.points[0].plane, 3);
  GmWalkEndMouseSteer();
  m_fake.moves.clear();
  int syncs = m_fake.syncs;
  // The walk to the clicked point goes on while forward stays held, even
  // when the camera turns.
  m_fake.camera[0] = 0;
  m_fake.camera[1] = 1;
  Run(2000);
  EXPECT_TRUE(m_fake.moves.empty());
  EXPECT_EQ(m_fake.syncs, syncs);
  EXPECT_TRUE(m_fake.rotations.empty());

  Up(WALK_CMD_FORWARD);
  Run(100);
  EXPECT_TRUE(m_fake.moves.empty());
  Down(WALK_CMD_FORWARD);
  Run(25);
  EXPECT_EQ(m_fake.moves.size(), 1u);
}

TEST_F(GmWalkTest, HeldAxesFollowPairsButtonsAndFreeLook) {
  struct Case {
    const char *name;
    uint32_t buttons;  // mouse bits 1 and 2; bit 0 from BeginMouseSteer
    bool freeLook;
    uint32_t key;
    int32_t forward;
    int32_t strafe;
  } cases[] = {
      {"turn key turns", 0, false, WALK_CMD_TURN_RIGHT, 0, 0},
      {"right button makes turn keys strafe", 4, false, WALK_CMD_TURN_RIGHT, 0, 1},
      {"free look keeps turn keys turning", 4, true, WALK_CMD_TURN_RIGHT, 0, 0},
      {"left and right buttons run forward", 5, false, 0, 1, 0},
      {"strafe key", 0, false, WALK_CMD_STRAFE_LEFT, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GmWalkSetPlayer(PLAYER);
    GmWalkStopSend();
    m_fake.moves.clear();
    m_fake.freeLook = c.freeLook;
    if (c.buttons & 1)
      GmWalkBeginMouseSteer();
    GmWalkSetMouseButtons(c.buttons & 6, true);
    if (c.key)
      Down(c.key);
    Run(25);
    if (!c.forward && !c.strafe) {
      EXPECT_TRUE(m_fake.moves.empty());
    } else {
      ASSERT_EQ(m_fake.moves.size(), 1u);
      EXPECT_EQ(m_fake.moves[0].forward, c.forward);
      EXPECT_EQ(m_fake.moves[0].strafe, c.strafe);
    }
    if (c.key)
      Up(c.key);
  }

  // Releasing strafe right while strafe left is still down resumes left.
  GmWalkSetPlayer(PLAYER);
  Down(WALK_CMD_STRAFE_LEFT);
  Down(WALK_CMD_STRAFE_RIGHT);
  EXPECT_FALSE(State().keyStrafeLeft);
  Up(WALK_CMD_STRAFE_RIGHT);
  EXPECT_TRUE(State().keyStrafeLeft);
}

TEST_F(GmWalkTest, RepeatedKeyRequestsAreThrottled) {
  // The character keeps running while its direction turns by an angle; the
  // last target is still far ahead, so the change of direction decides.
  struct Case {
    uint32_t sinceMs;
    float angle;  // radians; squared difference 2 - 2 cos(angle)
    bool sent;
    bool replanned;  // re-aimed locally instead
  } cases[] = {
      {100, 0.1f, false, true},  {100, 0.6f, false, true},  {300, 0.1f, false, true},
      {300, 0.6f, true, false},  {600, 0.1f, true, false},  {600, 0.01f, false, false},
      {40, 0.1f, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sinceMs << " ms, " << c.angle << " rad");
    GmWalkSetPlayer(PLAYER);
    GmWalkStopSend();
    m_fake.facing[0] = 1;
    m_fake.facing[1] = 0;
    Down(WALK_CMD_FORWARD);
    Run(10, 10);
    ASSERT_EQ(m_fake.moves.size(), 1u);
    m_fake.moves.clear();
    m_fake.facing[0] = std::cos(c.angle);
    m_fake.facing[1] = std::sin(c.angle);
    Run(c.sinceMs, c.sinceMs);
    bool sent = false, replanned = false;
    for (const Move &move : m_fake.moves)
      (move.send ? sent : replanned) = true;
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(replanned, c.replanned);
    Up(WALK_CMD_FORWARD);
    Run(10, 10);
    m_fake.moves.clear();
  }
  Down(WALK_CMD_FORWARD);
  Run(25);

  // Releasing the key stops once.
  int syncs = m_fake.syncs;
  Up(WALK_CMD_FORWARD);
  Run(200);
  EXPECT_EQ(m_fake.syncs, syncs + 1);
  EXPECT_TRUE(std::isinf(State().lastTarget.x));
}

TEST_F(GmWalkTest, AnalogStickWalksRelativeToTheCamera) {
  m_fake.camera[0] = 0;
  m_fake.camera[1] = 1;
  GmWalkSetAnalog(1, 0);  // a quarter turn clockwise from the camera's direction
  Run(10, 10);
  ASSERT_EQ(m_fake.moves.size(), 1u);
  EXPECT_NEAR(m_fake.moves[0].dir[0], 1, 1e-6);
  EXPECT_NEAR(m_fake.moves[0].dir[1], 0, 1e-6);
  EXPECT_TRUE(State().analogActive);
  EXPECT_TRUE(ModeSeen(3, 1));

  // At most one request per 16 ms.
  GmWalkSetAnalog(0, 1);
  Run(10, 5);
  EXPECT_EQ(m_fake.moves.size(), 1u);
  Run(10, 5);
  ASSERT_EQ(m_fake.moves.size(), 2u);
  EXPECT_NEAR(m_fake.moves[1].dir[1], 1, 1e-6);

  // Letting go stops, faces the camera and drops the facing camera.
  int syncs = m_fake.syncs;
  GmWalkSetAnalog(0, 0);
  Run(10, 10);
  EXPECT_FALSE(State().analogActive);
  EXPECT_TRUE(ModeSeen(3, 0));
  EXPECT_EQ(m_fake.syncs, syncs + 1);
}

TEST_F(GmWalkTest, AnotherButtonEndsHoldSteering) {
  GmWalkBeginMouseSteer();
  const float cursor[2] = {0.5f, 0.5f};
  GmWalkSetCursor(cursor);
  Run(800);
  ASSERT_TRUE(State().holdSteering);
  GmWalkSetMouseButtons(2, true);
  EXPECT_FALSE(State().holdSteering);
  EXPECT_TRUE(ModeSeen(6, 0));
}

TEST_F(GmWalkTest, SteeringAtTheCharacterItselfSendsNothing) {
  m_fake.position = {500, 0, 0, 0};  // the ray hits the character's own spot
  GmWalkBeginMouseSteer();
  const float cursor[2] = {0.5f, 0.5f};
  GmWalkSetCursor(cursor);
  Run(1000);
  EXPECT_TRUE(State().holdSteering);
  EXPECT_TRUE(m_fake.moves.empty());  // no direction, so no request
}

TEST_F(GmWalkTest, NothingMovesWithoutAPlayer) {
  GmWalkReset();
  Down(WALK_CMD_FORWARD);
  Run(100);
  GmWalkMoveTo({10, 10, 0, 0});
  EXPECT_TRUE(m_fake.moves.empty());
  EXPECT_TRUE(m_fake.points.empty());

  // A world action's walk goes out once; the same point is not resent.
  GmWalkSetPlayer(PLAYER);
  GmWalkMoveTo({10, 10, 0, 0});
  GmWalkMoveTo({10, 10, 0, 0});
  EXPECT_EQ(m_fake.points.size(), 1u);
  EXPECT_TRUE(State().walkFlags & WALK_EXTERNAL);
}

}  // namespace
