// Core actions: the list and default for each kind of target, the requests
// each world action makes, and the drop-down menu that offers them.
#include "yv/ui/game/gmcoreaction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Drives the core actions through fake services that read from and record into one World. SetUp
// points g_world at the fixture's own World and installs lambdas; they capture nothing, so that
// global is their only way to the state. The list tests compare the ids built for a target, and
// the request tests compare the strings Note has appended, in order. The menu fixture puts a real
// control frame on top of the same world and works it with simulated clicks.
constexpr uint32_t PLAYER = 1;

struct FakeAgent {
  uint32_t type;
  uint32_t allegiance;
  uint32_t flags;  // 0x10 dead
  uint32_t playerId;
  bool class4;
};

struct World {
  std::map<uint32_t, FakeAgent> agents;
  bool observing = false;
  bool outpost = false;
  bool weapon = true;
  bool held = false;
  uint32_t autoTarget = 0;
  std::vector<std::string> calls;
};
World *g_world;

// Null for an agent that is not in the map, which the services turn into 0 or false. The pointer
// leads into the map itself, so a later change to the agent shows at once.
const FakeAgent *Find(uint32_t agent) {
  auto found = g_world->agents.find(agent);
  return found == g_world->agents.end() ? nullptr : &found->second;
}

// A negative arg is left out of the text, while a bool prints as 0 or 1: attack on 5 without a
// call gives "attack 5 0", and target on 5 gives just "target 5".
void Note(const std::string &what, uint32_t agent, int32_t arg = -1) {
  g_world->calls.push_back(what + " " + std::to_string(agent) +
                           (arg >= 0 ? " " + std::to_string(arg) : ""));
}

class GmCoreActionTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    g_world = &m_world;
    m_world.agents[PLAYER] = {219, 1, 0, 100, false};
    GmCoreActionServices s = {};
    s.agentValid = [](uint32_t a) { return Find(a) != nullptr; };
    s.observing = [] { return g_world->observing; };
    s.controlledAgent = [] { return PLAYER; };
    s.agentType = [](uint32_t a) { return Find(a) ? Find(a)->type : 0u; };
    s.charFlags = [](uint32_t a) { return Find(a) ? Find(a)->flags : 0u; };
    s.allegiance = [](uint32_t a) { return Find(a) ? Find(a)->allegiance : 0u; };
    s.classFlag4 = [](uint32_t a) { return Find(a) && Find(a)->class4; };
    s.inOutpost = [] { return g_world->outpost; };
    s.playerId = [](uint32_t a) { return Find(a) ? Find(a)->playerId : 0u; };
    s.weaponFlag = [] { return g_world->weapon; };
    s.callOutHeld = [] { return g_world->held; };
    s.autoTarget = [] { return g_world->autoTarget; };
    s.setTarget = [](uint32_t a) { Note("target", a); };
    s.attack = [](uint32_t a, bool c) { Note("attack", a, c); };
    s.interact = [](uint32_t a) { Note("interact", a); };
    s.walkTo = [](uint32_t a) { Note("walk", a); };
    s.world2 = [](uint32_t a, bool c) { Note("world2", a, c); };
    s.world3 = [](uint32_t a, bool c) { Note("world3", a, c); };
    s.world5 = [](uint32_t a, bool c) { Note("world5", a, c); };
    // The kind is written after the agent, so "call 7 3" means kind 3 on agent 7.
    s.callTarget = [](uint32_t kind, uint32_t a) { Note("call", a, (int32_t)kind); };
    GmCoreActionSetServices(&s);
  }
  void TearDown() override {
    // Takes the fakes out while g_world still points at a World; called after the next line, they
    // would go through a null pointer.
    GmCoreActionSetServices(nullptr);
    g_world = nullptr;
    UiCtlTest::TearDown();
  }
  static std::vector<uint32_t> List(uint32_t agent) {
    TArray<uint32_t> actions(CORE_ACTIONS);
    GmCoreActionBuildList(&actions, agent);
    return std::vector<uint32_t>(actions.Ptr(), actions.Ptr() + actions.Count());
  }

  World m_world;
};

TEST_F(GmCoreActionTest, TheListFitsTheTarget) {
  // The target's braces hold type, allegiance, flags, player id and class4. Neighbouring rows
  // differ in little, to show what one condition does: "dead enemy" is the first row plus flag
  // 0x10 and loses 24.
  const struct {
    const char *what;
    FakeAgent target;
    bool outpost, weapon, observing, playerDead;
    std::vector<uint32_t> list;
  } CASES[] = {
      {"enemy, weapon", {219, 3, 0, 0, false}, false, true, false, false, {24, 25, 3}},
      {"enemy, no weapon", {219, 3, 0, 0, false}, false, false, false, false, {25, 3}},
      {"enemy player, weapon", {219, 2, 0, 7, false}, false, true, false, false, {24, 25, 28, 3}},
      {"dead enemy", {219, 3, 0x10, 0, false}, false, true, false, false, {25, 3}},
      {"gadget", {1024, 0, 0, 0, false}, false, true, false, false, {27, 25, 3}},
      {"item", {512, 0, 0, 0, false}, false, true, false, false, {29, 25, 3}},
      {"other kind", {77, 0, 0, 0, false}, false, true, false, false, {25, 3}},
      {"player, explorable", {219, 1, 0, 7, false}, false, true, false, false, {25, 28, 3}},
      {"ally in outpost, flag", {219, 4, 0, 0, true}, true, true, false, false, {26, 25, 3}},
      {"ally outside, flag", {219, 4, 0, 0, true}, false, true, false, false, {25, 3}},
      {"allegiance 6", {219, 6, 0, 0, false}, false, true, false, false, {26, 25, 3}},
      {"observing", {219, 3, 0, 0, false}, false, true, true, false, {}},
      {"player dead", {219, 3, 0, 0, false}, false, true, false, true, {3}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    // Agent 5 and all four conditions are written anew for each row, so no row depends on the one
    // before it.
    m_world.agents[5] = c.target;
    m_world.outpost = c.outpost;
    m_world.weapon = c.weapon;
    m_world.observing = c.observing;
    m_world.agents[PLAYER].flags = c.playerDead ? 0x10 : 0;
    EXPECT_EQ(List(5), c.list);
  }
  // The last row left the player dead, and that alone gives {3}. Cleared here, so that the {3}
  // below comes from the player being its own target.
  m_world.agents[PLAYER].flags = 0;
  m_world.observing = false;
  EXPECT_EQ(List(PLAYER), std::vector<uint32_t>{3});
  EXPECT_EQ(List(0), std::vector<uint32_t>{});
  EXPECT_EQ(List(99), std::vector<uint32_t>{});  // no such agent
  m_world.agents[5] = {77, 0, 0, 0, false};
  EXPECT_EQ(GmCoreActionGetDefault(5), (uint32_t)CORE_WORLD_ACTIONS);
}

TEST_F(GmCoreActionTest, WorldActionsMakeTheirRequests) {
  m_world.agents[5] = {219, 3, 0, 0, false};     // living enemy
  m_world.agents[6] = {1024, 0, 0, 0, false};    // gadget
  m_world.agents[7] = {219, 1, 0x10, 0, false};  // dead ally
  m_world.autoTarget = 5;
  // The held key turns the trailing 0 into 1, and noCallOut cancels that: action 0 on agent 6
  // gives "attack 6 1", then "attack 6 0". Action 1 interacts with 5 but walks to 6 and 7, with a
  // separate call for 7 when the key is held. Action 4 makes no request.
  const struct {
    uint32_t action, agent;
    bool held, noCallOut;
    std::vector<std::string> calls;
  } CASES[] = {
      {0, 5, false, false, {"attack 5 0", "target 5"}},
      {0, 6, true, false, {"attack 6 1"}},
      {0, 6, true, true, {"attack 6 0"}},
      {1, 5, false, false, {"interact 5"}},
      {1, 6, false, false, {"walk 6"}},
      {1, 7, true, false, {"walk 7", "call 7 3"}},
      {2, 5, true, false, {"world2 5 1"}},
      {3, 6, false, false, {"world3 6 0"}},
      {4, 5, true, false, {}},
      {5, 6, true, false, {"world5 6 1"}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.action);
    m_world.calls.clear();
    m_world.held = c.held;
    GmCoreActionExecuteWorld(c.action, c.agent, c.noCallOut);
    EXPECT_EQ(m_world.calls, c.calls);
  }
}

class GmCoreActionMenuTest : public GmCoreActionTest {
protected:
  void SetUp() override {
    GmCoreActionTest::SetUp();
    m_table.Set(0, 38887, u"Attack");
    m_table.Set(0, 38890, u"Talk");
    m_table.Set(0, 38888, u"Call out");
    m_table.Set(0, 38889, u"Nothing to do");
    m_control = FrameCreate(m_parent, 0, 3, GmCoreActionProc, nullptr, nullptr);
    // A square of 24 at (300, 400) has its centre at (312, 412), the point that Open clicks.
    FrameSetRect(m_control, {300, 400}, {24, 24});
    Steps();
  }
  // Opens the menu with a click on its button; the entries' user data, with
  // a minus for a disabled one.
  std::vector<int64_t> Open() {
    Click(312, 412);
    std::vector<int64_t> out;
    uint32_t list = FrameGetChild(FrameGetChild(m_control, 0), 1);
    if (!list)
      return out;
    for (uint32_t f = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); f;
         f = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, f))
      out.push_back(FrameIsEnabled(f) ? (int64_t)FrameGetUserData(f)
                                      : -(int64_t)FrameGetUserData(f));
    return out;
  }
  // ClickUi takes fractions of the screen, so the point is divided by the screen's size. The steps
  // on both sides of the table update let the click take effect before the caller looks at the
  // frames.
  void Click(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    m_rig->ClickUi(0, x / screen.x, y / screen.y);
    Steps();
    m_table.Update(16);
    Steps();
  }
  uint32_t m_control = 0;
};

TEST_F(GmCoreActionMenuTest, OffersTheTargetsActionsAndRunsTheChosenOne) {
  // With no agent set the menu holds a single disabled entry, 31, which Open reports as -31.
  EXPECT_EQ(Open(), (std::vector<int64_t>{-31}));
  Click(312, 412);  // closes
  m_world.agents[5] = {219, 3, 0, 0, false};
  // The agent's id travels in the pointer value itself; nothing is read through it.
  FrameSendMessage(m_control, CORE_ACTION_MSG_SET_AGENT, (void *)5, nullptr);
  EXPECT_EQ(Open(), (std::vector<int64_t>{24, 25, 3}));
  uint32_t list = FrameGetChild(FrameGetChild(m_control, 0), 1);
  uint32_t first = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0);
  FrameRect rect;
  FrameGetVisibleRect(&rect, first);
  Click((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  // The world's autoTarget is 0 here, and no "target 5" is expected after the attack.
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"attack 5 0"});

  // Calling out a dead target says so.
  m_world.calls.clear();
  m_world.agents[5].flags = 0x10;
  // The dead flag removes 24, so the last entry clicked below is 3, whose request is a call of
  // kind 0.
  EXPECT_EQ(Open(), (std::vector<int64_t>{25, 3}));
  list = FrameGetChild(FrameGetChild(m_control, 0), 1);
  FrameGetVisibleRect(&rect, FrameGetRelative(list, FRAME_RELATION_LAST_CHILD, 0));
  Click((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"call 5 0"});
  FrameDestroy(m_control);
}

}  // namespace
