#include "yv/ui/game/gmviewinput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uikit.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmwalk.h"

namespace gmviewinput_test {

constexpr uint32_t PLAYER = 7;
constexpr uint32_t CONTROLLED = 40;

// What input asked of the world, in order.
struct Fake {
  bool observing = false;
  bool cinematic = false;
  uint32_t mapKind = 1;
  uint32_t missionId = 12;
  uint32_t picked = 0;
  float pickPoint[2] = {};
  uint32_t pickFilter = 0;
  uint32_t manualTarget = 0;
  float hit[3] = {300, 200, 0};
  std::vector<std::string> calls;
  std::vector<UiMsgGameSelect> selects;
  void Call(const std::string &s) { calls.push_back(s); }
};
Fake *g_fake;

std::string N(uint32_t v) {
  return std::to_string(v);
}

GmViewInputHost FakeHost() {
  GmViewInputHost h = {};
  h.getTarget = [] { return 0u; };
  h.getManualTarget = [] { return g_fake->manualTarget; };
  h.getAutoTarget = [] { return 0u; };
  h.setTarget = [](uint32_t a) { g_fake->Call("target " + N(a)); };
  h.setHighlight = [](uint32_t a) { g_fake->Call("highlight " + N(a)); };
  h.targetNearest = [](uint32_t m) { g_fake->Call("nearest " + N(m)); return 0u; };
  h.targetNext = [](uint32_t m) { g_fake->Call("next " + N(m)); return 0u; };
  h.targetPrevious = [](uint32_t m) { g_fake->Call("previous " + N(m)); return 0u; };
  h.targetScreenRight = [](uint32_t m) { g_fake->Call("right " + N(m)); return 0u; };
  h.targetScreenLeft = [](uint32_t m) { g_fake->Call("left " + N(m)); return 0u; };
  h.targetClear = [] { g_fake->Call("clear cycle"); };
  h.agentValid = [](uint32_t a) { return a != 0; };
  h.canReportPlayer = [](uint32_t) { return false; };
  h.canReportAgent = [](uint32_t) { return true; };
  h.agentPlayerId = [](uint32_t) { return 0u; };
  h.playerAgent = [](uint32_t p) { return p + 100; };
  h.reportPlayer = [](uint32_t p) { g_fake->Call("report player " + N(p)); };
  h.reportAgent = [](uint32_t a) { g_fake->Call("report " + N(a)); };
  h.walkTo = [](uint32_t a) { g_fake->Call("walk to " + N(a)); };
  return h;
}

GmViewServices FakeServices() {
  GmViewServices s = GmViewSvc();
  s.isObserving = [] { return g_fake->observing; };
  s.cinematicPlays = [] { return g_fake->cinematic; };
  s.mapKind = [] { return g_fake->mapKind; };
  s.missionId = [] { return g_fake->missionId; };
  s.controlledAgent = [] { return CONTROLLED; };
  s.localPlayerId = [] { return PLAYER; };
  s.pickAgent = [](uint32_t filter, const float point[2]) {
    g_fake->pickFilter = filter;
    g_fake->pickPoint[0] = point[0];
    g_fake->pickPoint[1] = point[1];
    return g_fake->picked;
  };
  return s;
}

// Movement stands still but for the walks it is asked for.
GmWalkHost FakeWalk() {
  GmWalkHost w = *GmWalkServices();
  w.nowMs = [] { return 1000u; };
  w.playerAgent = [](uint32_t p) { return p == PLAYER ? CONTROLLED : 0u; };
  w.agentValid = [](uint32_t a) { return a == CONTROLLED; };
  w.agentPosition = [](uint32_t, AgentPoint *out) { *out = {0, 0, 0, 0}; };
  w.agentVelocity = [](uint32_t, float out[3]) { out[0] = out[1] = out[2] = 0; };
  w.controlledFlag = [] { return 0u; };
  w.getFacing = [](float out[2]) { out[0] = 1, out[1] = 0; };
  w.setFacing = [](const float[2]) {};
  w.moveDirection = [](const float d[2], float, int32_t f, int32_t s, bool) {
    g_fake->Call("move dir " + std::to_string(f) + " " + std::to_string(s) + " " +
                 std::to_string((int)std::lround(d[0])));
  };
  w.moveToPoint = [](const AgentPoint &p) {
    g_fake->Call("move to " + std::to_string((int)p.x) + " " + std::to_string((int)p.y));
  };
  w.setRotation = [](float) {};
  w.syncPosition = [] {};
  w.viewDirection = [](float out[3]) { out[0] = 1, out[1] = 0, out[2] = 0; };
  w.setCameraMode = [](uint32_t, uint32_t) {};
  w.isFreeLook = [] { return false; };
  w.noteKeyMove = [] {};
  w.castRay = [](const float[2], float hit[3], int32_t *plane) {
    for (int i = 0; i < 3; ++i)
      hit[i] = g_fake->hit[i];
    *plane = 0;
    return true;
  };
  w.showGroundMarker = [](const GmWalkPoint &) {};
  w.timerAdd = [](float, uint32_t) {};
  w.timerRemove = [](uint32_t) {};
  return w;
}

// The view's input as the game view hands it over.
int32_t InputViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (GmViewInputProc(hdr->frameId, hdr->msgId, param))
    return 1;
  return FrameBaseProc(hdr, param, extra);
}

int32_t SelectListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_GAME_SELECT && param)
    g_fake->selects.push_back(*(const UiMsgGameSelect *)param);
  return FrameBaseProc(hdr, param, extra);
}

class GmViewInputTest : public testing::Test {
protected:
  void SetUp() override {
    g_fake = &m_fake;
    m_services = FakeServices();
    GmViewSetServices(&m_services);
    m_host = FakeHost();
    m_oldHost = GmViewInputSetHost(&m_host);
    m_walk = FakeWalk();
    m_oldWalk = GmWalkSetHost(&m_walk);
    GmWalkReset();
    GmWalkSetPlayer(PLAYER);
    UiRigOptions options = FrameRigOptions();
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    FrameSetKeyRemapTable(CONST_KEY_BINDINGS, ConstKeyGetDefaultBindings());
    m_view = FrameCreate(0, 0x80, 1, InputViewProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {1024, 768});
    FrameSetMouseFlags(m_view, 47, 0);
    m_listener = FrameCreate(0, 0, 2, SelectListenerProc, nullptr, nullptr);
    FrameRegisterMessage(m_listener, UI_MSG_GAME_SELECT);
    GmViewInputAttach(m_view);
    Step(16);
    m_fake.calls.clear();
  }
  void TearDown() override {
    FrameDestroy(m_view);
    FrameDestroy(m_listener);
    Step(16);
    PropContextSet(m_savedProps);
    m_rig.reset();
    GmViewModifyFlags(0, ~0u);
    GmCamSetMode(CAM_MODE_MOUSE_LOOK, 0);
    GmWalkReset();
    GmWalkSetHost(m_oldWalk);
    GmViewInputSetHost(m_oldHost);
    GmViewSetServices(nullptr);
    g_fake = nullptr;
  }
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  void Mouse(uint32_t msg, uint32_t button, uint32_t held, float x, float y,
             uint32_t doubleClick = 0) {
    FrameMouseMsg m = {button, doubleClick, x, y, 1, held, 0};
    EXPECT_TRUE(GmViewInputProc(m_view, msg, &m));
  }
  void Key(uint32_t msg, uint32_t key, uint32_t modifiers = 0) {
    FrameKeyRec k = {key, 0, modifiers};
    EXPECT_TRUE(GmViewInputProc(m_view, msg, &k));
  }
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  Fake m_fake;
  GmViewServices m_services = {};
  GmViewInputHost m_host = {};
  const GmViewInputHost *m_oldHost = nullptr;
  GmWalkHost m_walk = {};
  const GmWalkHost *m_oldWalk = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_view = 0;
  uint32_t m_listener = 0;
};

// A left click picks at the point it was made, as -1..1 of the view with y
// up; an agent found is selected, else the character walks to the ground
// unless the world, the view or the mission rules that out.
TEST_F(GmViewInputTest, LeftClickSelectsAnAgentOrWalksToTheGround) {
  struct Case {
    const char *name;
    uint32_t picked;
    uint32_t doubleClick;
    bool observing;
    uint32_t viewFlags;
    uint32_t missionId;
    bool cinematic;
    std::vector<std::string> calls;
    uint32_t selectFlags;  // 0: no selection broadcast
  };
  const Case cases[] = {
      {"ground", 0, 0, false, 0, 12, false, {"move to 300 200"}, 0},
      {"agent", 9, 0, false, 0, 12, false, {"target 9", "report 9"}, 2},
      {"agent, double", 9, 1, false, 0, 12, false, {"target 9", "report 9", "walk to 9"}, 3},
      {"ground, observing", 0, 0, true, 0, 12, false, {}, 0},
      {"ground, no click moves", 0, 0, false, GM_VIEW_FLAG_NO_CLICK_MOVE, 12, false, {}, 0},
      {"ground, interaction held", 0, 0, false, GM_VIEW_FLAG_NO_INTERACT, 12, false, {}, 0},
      {"ground, mission without", 0, 0, false, 0, 467, false, {}, 0},
      {"ground, cinematic", 0, 0, false, 0, 12, true, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_fake.picked = c.picked;
    m_fake.observing = c.observing;
    m_fake.missionId = c.missionId;
    m_fake.cinematic = c.cinematic;
    m_fake.calls.clear();
    m_fake.selects.clear();
    m_fake.pickFilter = 0;
    GmViewModifyFlags(c.viewFlags, ~0u);
    GmWalkStopSend();
    Mouse(FRAME_MSG_MOUSE_DOWN, 0, 1, 768, 192, c.doubleClick);
    Mouse(FRAME_MSG_MOUSE_UP, 0, 0, 768, 192);
    EXPECT_EQ(m_fake.calls, c.calls);
    if (c.selectFlags) {
      ASSERT_EQ(m_fake.selects.size(), 1u);
      EXPECT_EQ(m_fake.selects[0].selectFlags, c.selectFlags);
      EXPECT_EQ(m_fake.selects[0].agent, c.picked);
    } else {
      EXPECT_TRUE(m_fake.selects.empty());
    }
    if (!c.cinematic) {
      EXPECT_EQ(m_fake.pickFilter, c.observing ? 67118811u : 100673243u);
      EXPECT_FLOAT_EQ(m_fake.pickPoint[0], 0.5f);
      EXPECT_FLOAT_EQ(m_fake.pickPoint[1], -0.5f);
    }
  }
}

// The player's own keys and buttons, from the window through the frame
// system: W walks while held, the right button turns the camera while held,
// a click on the ground walks there.
TEST_F(GmViewInputTest, KeysAndButtonsFromTheWindowReachTheView) {
  GmWalkState state;
  m_rig->Key('W', true);
  Step(16);
  GmWalkGetState(&state);
  EXPECT_TRUE(state.keyForward);
  m_rig->Key('W', false);
  Step(16);
  GmWalkGetState(&state);
  EXPECT_FALSE(state.keyForward);

  m_rig->ButtonDown(2, 500, 300);
  Step(16);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_MOUSE_LOOK), 1u);
  // The left button while the right is held steers: no pick, no walk.
  m_rig->ButtonDown(0, 500, 300);
  Step(16);
  EXPECT_EQ(m_fake.pickFilter, 0u);
  EXPECT_TRUE(m_fake.calls.empty());
  m_rig->ButtonUp(0, 500, 300);
  m_rig->ButtonUp(2, 500, 300);
  Step(16);
  EXPECT_EQ(GmCamGetMode(CAM_MODE_MOUSE_LOOK), 0u);

  m_fake.calls.clear();
  WinPoint at = m_rig->UiToPixel(0.75f, 0.25f);
  m_rig->Click(0, at.x, at.y);
  Step(16);
  EXPECT_EQ(m_fake.calls, std::vector<std::string>{"move to 300 200"});
  EXPECT_NEAR(m_fake.pickPoint[0], 0.5f, 0.01f);
  EXPECT_NEAR(m_fake.pickPoint[1], -0.5f, 0.01f);
}

// The view may open before the player is known: the character handed over
// starts movement, and the view still sees the message.
TEST_F(GmViewInputTest, ControlledCharacterStartsMovement) {
  GmWalkSetPlayer(0);
  uint32_t agent = CONTROLLED;
  EXPECT_FALSE(GmViewInputProc(m_view, 0x10000022, (void *)(uintptr_t)agent));
  GmWalkState state;
  GmWalkGetState(&state);
  EXPECT_EQ(state.player, PLAYER);
  GmWalkSetPlayer(0);
  m_fake.observing = true;
  GmViewInputProc(m_view, 0x10000022, (void *)(uintptr_t)agent);
  GmWalkGetState(&state);
  EXPECT_EQ(state.player, 0u);
}

TEST_F(GmViewInputTest, MovementKeysWaitOutObserversAndCinematics) {
  GmWalkState state;
  for (bool observing : {true, false}) {
    m_fake.observing = observing;
    m_fake.cinematic = !observing;
    Key(FRAME_MSG_KEY_DOWN, WALK_CMD_FORWARD);
    GmWalkGetState(&state);
    EXPECT_FALSE(state.keyForward) << observing;
    Key(FRAME_MSG_KEY_UP, WALK_CMD_FORWARD);
  }
}

TEST_F(GmViewInputTest, TargetKeysUseTheFilterOfTheMap) {
  struct Case {
    uint32_t mapKind;
    uint32_t key;
    uint32_t modifiers;
    const char *call;
  };
  const Case cases[] = {
      {1, 149, 0, "next 8200"},         {0, 149, 0, "next 33554433"},
      {1, 149, 4, "previous 8200"},     {1, 158, 0, "previous 8200"},
      {1, 158, 4, "next 8200"},         {0, 147, 0, "nearest 33554433"},
      {1, 305, 0, "right 8200"},        {1, 306, 0, "left 8200"},
      {1, 227, 0, "target 0"},          {1, 160, 0, "target 40"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.mapKind));
    m_fake.mapKind = c.mapKind;
    m_fake.calls.clear();
    Key(FRAME_MSG_KEY_DOWN, c.key, c.modifiers);
    Key(FRAME_MSG_KEY_UP, c.key, c.modifiers);
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{c.call});
  }
}

// A selection makes the target and reports it; a double click acts on it,
// but not while key 208 holds interaction back.
TEST_F(GmViewInputTest, SelectionTargetsReportsAndActsOnDoubleClick) {
  struct Case {
    uint32_t flags;
    bool hold208;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {2, false, {"target 9", "report 9"}},
      {3, false, {"target 9", "report 9", "walk to 9"}},
      {4, false, {"target 9", "report 9"}},
      {3, true, {"target 9"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + (c.hold208 ? " held" : ""));
    if (c.hold208)
      Key(FRAME_MSG_KEY_DOWN, 208);
    m_fake.calls.clear();
    UiMsgGameSelect select = {c.flags, 9};
    EXPECT_TRUE(GmViewInputProc(m_view, UI_MSG_GAME_SELECT, &select));
    EXPECT_EQ(m_fake.calls, c.calls);
    if (c.hold208)
      Key(FRAME_MSG_KEY_UP, 208);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT);
  }
  // The player's form selects the player's agent.
  m_fake.calls.clear();
  UiMsgGameSelect player = {4, 5};
  EXPECT_TRUE(GmViewInputProc(m_view, UI_MSG_GAME_SELECT_PLAYER, &player));
  EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"target 105", "report 105"}));
}

TEST_F(GmViewInputTest, ClearKeyDropsAManualTargetOnly) {
  Key(FRAME_MSG_KEY_DOWN, 302);
  EXPECT_TRUE(m_fake.calls.empty());
  m_fake.manualTarget = 9;
  Key(FRAME_MSG_KEY_DOWN, 302);
  EXPECT_EQ(m_fake.calls, (std::vector<std::string>{"clear cycle", "target 0", "highlight 0"}));
}

}  // namespace gmviewinput_test
