/*
 * Drives the target frame with a broadcast message and checks what its children show, with fakes
 * behind both the selection and the status control. The fakes are lambdas without captures, so
 * they read their answers from the World that g_world points to, which the fixture sets up for
 * each test. A test alters that World, then broadcasts or calls, and looks at visibility, opacity
 * or the returned colour. The tint cases call the colour function directly and need no frame.
 */
#include "yv/ui/game/gmtarget.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frfade.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmstatus.h"

namespace {

constexpr uint32_t AGENT = 40, OTHER = 41;

struct World {
  uint32_t manual = 0, automatic = 0;
  uint32_t mapKind = 1, missionFlags = 0, allegiance = 3, token = 0x6d616e;
  bool exists = true;  // the world's agent behind the view
  // Records each call in order; the fake setter does not change manual or automatic.
  std::vector<uint32_t> setTargets;
};
World *g_world;

GmAgentSelectionServices Fake() {
  // Passing null is the way to read the installed table, but it also installs the real one, so the
  // next line puts the table back.
  GmAgentSelectionServices s = GmAgentSelectionSetServices(nullptr);
  GmAgentSelectionSetServices(&s);
  s.manualTarget = [] { return g_world->manual; };
  s.target = [] { return g_world->automatic; };
  s.setTarget = [](uint32_t agent) { g_world->setTargets.push_back(agent); };
  s.mapKind = [] { return g_world->mapKind; };
  s.missionFlags = [] { return g_world->missionFlags; };
  s.agentValid = [](uint32_t agent) { return agent == AGENT || agent == OTHER; };
  s.viewType = [](uint32_t) { return 219u; };
  s.teamToken = [](uint32_t) {
    // The world asserts on an agent it does not hold.
    EXPECT_TRUE(g_world->exists) << "team token of an agent that is not in the world";
    return g_world->token;
  };
  s.agentExists = [](uint32_t) { return g_world->exists; };
  // A single token value counts as having no team; the "no team" case below uses it.
  s.isNonTag = [](uint32_t token) { return token == 0x6e6f6e63 ? 1u : 0u; };
  s.allegiance = [](uint32_t) { return g_world->allegiance; };
  s.charColor = [](uint32_t) { return 0xff2040c0u; };
  return s;
}

// The status control inside knows the agents no better.
GmAgentStatusServices FakeStatus() {
  GmAgentStatusServices s = GmAgentStatusSetServices(nullptr);
  GmAgentStatusSetServices(&s);
  s.agentValid = [](uint32_t) { return false; };
  s.viewType = [](uint32_t) { return 0u; };
  s.charKnown = [](uint32_t) { return false; };
  s.charFlags = [](uint32_t) { return 0u; };
  // Reads the same World as the selection's fake, so the two controls agree on the manual target.
  s.manualTarget = [] { return g_world->manual; };
  s.mapKind = [] { return g_world->mapKind; };
  s.isObserving = [] { return false; };
  return s;
}

class GmAgentSelectionTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    g_world = &m_world;
    // The null call hands over the table to restore later and must come before the fake goes in.
    m_saved = GmAgentSelectionSetServices(nullptr);
    const GmAgentSelectionServices fake = Fake();
    GmAgentSelectionSetServices(&fake);
    m_savedStatus = GmAgentStatusSetServices(nullptr);
    const GmAgentStatusServices status = FakeStatus();
    GmAgentStatusSetServices(&status);
  }
  void TearDown() override {
    // The base is torn down first, while the fakes and g_world still work for anything it calls.
    // g_world is cleared last because the fakes dereference it.
    UiCtlTest::TearDown();
    GmAgentSelectionSetServices(&m_saved);
    GmAgentStatusSetServices(&m_savedStatus);
    g_world = nullptr;
  }
  void Target(uint32_t manual) {
    m_world.manual = manual;
    // The same value as UI_MSG_TARGETS, which is private to gmtarget.cpp, so the two must change
    // together. The World is updated first because Refresh reads it during the broadcast.
    FrameBroadcastMessage(0x10000020, nullptr, nullptr);
  }
  World m_world;
  GmAgentSelectionServices m_saved;
  GmAgentStatusServices m_savedStatus;
};

TEST_F(GmAgentSelectionTest, FollowsTheTargetBlinksOnChangeAndHidesWithoutOne) {
  uint32_t frame = FrameCreate(m_parent, 0, 111, GmAgentSelectionProc, nullptr, nullptr);
  FrameSetRect(frame, {250, 500}, {300, 60});
  uint32_t status = FrameGetChild(frame, AGENT_SELECTION_CHILD_STATUS);
  uint32_t clear = FrameGetChild(frame, AGENT_SELECTION_CHILD_CLEAR);
  ASSERT_NE(status, 0u);
  ASSERT_NE(clear, 0u);
  EXPECT_FALSE(FrameIsShown(status));
  EXPECT_FALSE(FrameIsShown(clear));

  // The status was hidden until now, so it appears at full opacity without a blink.
  Target(AGENT);
  EXPECT_TRUE(FrameIsShown(status));
  EXPECT_TRUE(FrameIsShown(clear));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(frame, AGENT_SELECTION_CHILD_PANEL)));
  EXPECT_FALSE(FrameIsFading(status));
  EXPECT_EQ(FrameGetOpacity(status), 1.0f);
  Steps(2);

  Target(OTHER);
  EXPECT_TRUE(FrameIsFading(status));
  EXPECT_LT(FrameGetOpacity(status), 1.0f);
  // The steps have to outlast the quarter-second fade.
  Steps(30);
  EXPECT_FALSE(FrameIsFading(status));
  EXPECT_EQ(FrameGetOpacity(status), 1.0f);

  // The clear button drops the manual target; the frame hides once the
  // target is gone.
  CtlBtnClick(clear);
  EXPECT_EQ(m_world.setTargets, std::vector<uint32_t>{0});
  // An automatic target remains while the manual one goes, which shows that it alone does not keep
  // the frame up.
  m_world.automatic = OTHER;
  Target(0);
  EXPECT_FALSE(FrameIsShown(status));
  EXPECT_FALSE(FrameIsShown(clear));
  uint32_t flags = 0;
  FrameSendMessage(status, AGENT_STATUS_MSG_GET_FLAGS, nullptr, &flags);
  EXPECT_FALSE(flags & AGENT_STATUS_FLAG_SELECTED);
  FrameDestroy(frame);
}

TEST_F(GmAgentSelectionTest, PanelIsTintedForTeamsInGameMaps) {
  const struct {
    const char *name;
    uint32_t mapKind, missionFlags, allegiance, token, target;
    uint32_t color;
  } CASES[] = {
      {"team member in a game map", 1, 0, 1, 0x6d616e, AGENT, 0x802040c0},
      {"outpost", 0, 0, 3, 0x6d616e, AGENT, 0},
      {"no team", 1, 0, 3, 0x6e6f6e63, AGENT, 0},
      {"enemies only: a friend", 1, 0x20000, 1, 0x6d616e, AGENT, 0},
      {"enemies only: an enemy", 1, 0x20000, 3, 0x6d616e, AGENT, 0x802040c0},
      {"no view", 1, 0, 3, 0x6d616e, 99, 0},
  };
  // Each row sets every input except exists, which stays true throughout. Target 99 fails the fake
  // agentValid.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.mapKind = c.mapKind;
    m_world.missionFlags = c.missionFlags;
    m_world.allegiance = c.allegiance;
    m_world.token = c.token;
    EXPECT_EQ(GmAgentSelectionPanelColor(c.target), c.color);
  }
  // A view whose agent the world has let go carries no team.
  m_world.mapKind = 1;
  m_world.missionFlags = 0;
  m_world.token = 0x6d616e;
  // The other inputs would give 0x802040c0, so exists alone decides the result. The fake teamToken
  // also fails the test if it is asked in this state.
  m_world.exists = false;
  EXPECT_EQ(GmAgentSelectionPanelColor(AGENT), 0u);
}

}  // namespace
