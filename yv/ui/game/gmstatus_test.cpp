/*
 * Drives the agent status control against a made-up world and checks what it shows, sends and
 * calls. Each fixture test fills a World, which the fake services read through g_world, and
 * creates the control with Status(), which hangs spy procedures on the bars and the doll.
 * Messages, broadcasts or a click then change something, and the checks read the child frames,
 * g_told for what the spies heard, g_selects for the broadcast selection and World::calls for
 * callouts. The fakes must be installed before a control is created and g_world must stay set
 * while they are. The bar arithmetic is tested apart, without frames.
 */
#include "yv/ui/game/gmstatus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frmouse.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmcoreaction.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

// Agent ids and player ids are separate numbers: the playerAgent fake maps player 7 to agent 40
// and player 8 to agent 42, the controlled one. OTHER belongs to no player.
constexpr uint32_t AGENT = 40, OTHER = 41, OWN = 42, PLAYER = 7, OWN_PLAYER = 8;

// The defaults describe a known, living agent with full bars, so a test sets only what it is
// about.
struct Agent {
  bool known = true;
  // Character state bits, not to be confused with the flags at the end of an AvCharStat: 0x10 here
  // means dead, while 0x10 in a stat record hides the bar's number.
  uint32_t flags = 0;
  uint32_t combo = 0;
  AvCharStat health = {1, 100, 0, 1, 0};
  AvCharStat energy = {1, 20, 0, 1, 0};
};

struct World {
  std::map<uint32_t, Agent> agents;
  uint32_t manual = 0;
  // Anything but 0 is no outpost, so the ready mark stays away unless a test sets 0.
  uint32_t mapKind = 1;
  bool ready = false;
  bool callout = false;
  std::vector<std::pair<uint32_t, uint32_t>> calls;
};
// The services are plain function pointers, so the fakes cannot capture the fixture and reach its
// world through this pointer instead.
World *g_world;

// Returns null for an agent that is not in the world and, unlike operator[], adds no entry, so
// asking about an unknown agent does not make it valid.
Agent *Find(uint32_t agent) {
  auto it = g_world->agents.find(agent);
  return it == g_world->agents.end() ? nullptr : &it->second;
}

// Setting null is the way to read the installed table; the second call puts it straight back, so
// building the fakes changes nothing by itself. The caller installs the result.
GmAgentStatusServices Fake() {
  GmAgentStatusServices s = GmAgentStatusSetServices(nullptr);
  GmAgentStatusSetServices(&s);
  s.agentValid = [](uint32_t agent) { return Find(agent) != nullptr; };
  s.viewType = [](uint32_t agent) { return Find(agent) ? 219u : 0u; };
  s.charKnown = [](uint32_t agent) { return Find(agent) && Find(agent)->known; };
  s.charFlags = [](uint32_t agent) { return Find(agent) ? Find(agent)->flags : 0u; };
  s.comboState = [](uint32_t agent) { return Find(agent) ? Find(agent)->combo : 0u; };
  s.teamColor = [](uint32_t) { return 3u; };
  // The two stat fakes dereference the lookup directly, so they may be asked only about agents in
  // the world; the control has to check validity first, as with agent 99 in the dots test.
  s.energy = [](uint32_t agent, AvCharStat *out) { *out = Find(agent)->energy; };
  s.health = [](uint32_t agent, AvCharStat *out) { *out = Find(agent)->health; };
  s.manualTarget = [] { return g_world->manual; };
  s.mapKind = [] { return g_world->mapKind; };
  s.isObserving = [] { return false; };
  s.playerAgent = [](uint32_t player) {
    // A player outside the pair has agent 0, which is not in the world.
    return player == PLAYER ? AGENT : player == OWN_PLAYER ? OWN : 0u;
  };
  s.controlledAgent = [] { return OWN; };
  s.partyId = [] { return 5u; };
  s.inParty = [](uint32_t party, uint32_t player) {
    return party == 5 && (player == PLAYER || player == OWN_PLAYER);
  };
  s.playerReady = [](uint32_t, uint32_t) { return g_world->ready; };
  s.calloutHeld = [] { return g_world->callout; };
  // Only records the call, in order, so a test can compare the whole list and also notice a
  // callout too many.
  s.callTarget = [](uint32_t kind, uint32_t agent) { g_world->calls.push_back({kind, agent}); };
  return s;
}

// What the control told its bars and its doll, by frame.
struct Told {
  std::map<uint32_t, uintptr_t> last;
  std::u16string text;
};
std::map<uint32_t, Told> g_told;

// Added on top of the bar's own class. Text is copied because it arrives as a pointer, and a null
// pointer counts as empty text; for other control messages the last parameter is kept by message
// id. Passing the message on lets the real bar still take its value, which the tests read back
// with CtlProgressGetValue.
int32_t BarSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  Told &t = g_told[hdr->frameId];
  if (hdr->msgId == CTL_PROGRESS_MSG_SET_CODED_TEXT)
    t.text = param ? (const char16_t *)param : u"";
  else if (hdr->msgId >= FRAME_MSG_EX)
    t.last[hdr->msgId] = (uintptr_t)param;
  return FrameDefProc(hdr, param, extra);
}

// The background message carries a pointer to a colour record, so the colour itself is copied out.
// For the two flag messages 0x100 is added to tell "sent with 0" (0x100) from "never sent" (no
// entry).
int32_t DollSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == AGENT_DOLL_MSG_SET_BACKGROUND && param)
    g_told[hdr->frameId].last[hdr->msgId] = ((const GmDollColor *)param)->color;
  else if (hdr->msgId == AGENT_DOLL_MSG_SET_HOVER || hdr->msgId == AGENT_DOLL_MSG_SET_SELECTED)
    g_told[hdr->frameId].last[hdr->msgId] = 0x100 | (uintptr_t)param;
  return FrameDefProc(hdr, param, extra);
}

// Hears the selection the control broadcasts.
std::vector<std::pair<uint32_t, UiMsgGameSelect>> g_selects;
// Copies the record during the broadcast, so the checks do not depend on the sender's storage
// afterwards. A frame with this procedure still has to register for the message.
int32_t ListenProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if ((hdr->msgId == UI_MSG_GAME_SELECT || hdr->msgId == UI_MSG_GAME_SELECT_PLAYER) && param)
    g_selects.push_back({hdr->msgId, *(const UiMsgGameSelect *)param});
  return FrameDefProc(hdr, param, extra);
}

// The encoded form the control should send to a bar. Number(0) is still an encoded text and not
// the same as u"", a difference the bars-only cases rely on.
std::u16string Number(uint32_t n) {
  return TextEncodeIdArgs(AGENT_STATUS_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, n, 0u);
}

class GmAgentStatusTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the text module's context
    g_world = &m_world;
    g_told.clear();
    g_selects.clear();
    // Keeps what was installed before the test for TearDown, and leaves the real services in place
    // until the fakes replace them.
    m_saved = GmAgentStatusSetServices(nullptr);
    const GmAgentStatusServices fake = Fake();
    GmAgentStatusSetServices(&fake);
    m_world.agents[AGENT] = Agent();
    m_world.agents[OTHER] = Agent();
    m_world.agents[OWN] = Agent();
  }
  // The base class is torn down while the fakes are still installed, and g_world is cleared only
  // after they are gone, because they dereference it.
  void TearDown() override {
    UiCtlTest::TearDown();
    GmAgentStatusSetServices(&m_saved);
    g_world = nullptr;
  }
  // Creates the control for an agent, with 0 for none. The children exist only after creation, so
  // the spies miss what was sent during it; setting the same agent again makes the control repeat
  // its state to them. Parts the style leaves out are skipped.
  uint32_t Status(uint32_t style, uint32_t agent) {
    uint32_t frame = FrameCreate(m_parent, style, 3, GmAgentStatusProc, &agent, nullptr);
    FrameSetRect(frame, {10, 10}, {200, 40});
    for (int32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY})
      if (uint32_t child = FrameGetChild(frame, code))
        FrameAddClass(child, BarSpyProc, 0);
    if (uint32_t doll = FrameGetChild(frame, AGENT_STATUS_CHILD_DOLL))
      FrameAddClass(doll, DollSpyProc, 0);
    // The spies hear from the next change on.
    FrameSendMessage(frame, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    return frame;
  }
  // Starts from 0, so a control that did not answer would read as having no flags.
  static uint32_t Flags(uint32_t frame) {
    uint32_t flags = 0;
    FrameSendMessage(frame, AGENT_STATUS_MSG_GET_FLAGS, nullptr, &flags);
    return flags;
  }
  // Gives 0 when the doll was told no colour, which matches none of the AGENT_STATUS_COLOR values.
  static uint32_t DollColor(uint32_t frame) {
    return (uint32_t)g_told[FrameGetChild(frame, AGENT_STATUS_CHILD_DOLL)]
        .last[AGENT_DOLL_MSG_SET_BACKGROUND];
  }
  void Tick() { Steps(1); }

  World m_world;
  GmAgentStatusServices m_saved;
};

// With a record read as {fraction, maximum, rate, limit fraction, flags}, 0.375 gives 0.375 * 2048
// = 768 and the number 0.375 * 480 = 180. A limit of 0.5 cuts 0.9 down to 1024 and 240. A scale of
// 0.8 shrinks value and limit (819 and 1638) but not the number. The minimum raises only the
// number: 0.48 becomes 1 while the value stays 2. The rate is fraction times maximum over the
// divisor: -0.02 * 600 / 2 = -6.
TEST(GmAgentStatusCalcBarTest, ValueLimitRateAndNumber) {
  const struct {
    const char *name;
    AvCharStat stat;
    float divisor, minShown, scale;
    GmAgentStatusBar want;
  } CASES[] = {
      {"health 37.5 % of 480", {0.375f, 480, 0, 1, 0}, 2, 1, 0, {768, 2048, 0, 180}},
      {"numbers hidden", {0.375f, 480, 0, 1, 0x10}, 2, 1, 0, {768, 2048, 0, 0}},
      {"limited by the server", {0.9f, 480, 0, 0.5f, 0}, 2, 1, 0, {1024, 1024, 0, 240}},
      {"scaled", {0.5f, 480, 0, 1, 0x20}, 2, 1, 0.8f, {819, 1638, 0, 240}},
      {"at least the minimum", {0.001f, 480, 0, 1, 0}, 2, 1, 0, {2, 2048, 0, 1}},
      {"energy rate", {0.5f, 30, 0.011f, 1, 0}, 0.33f, 0, 0, {1024, 2048, 1, 15}},
      {"health draining", {0.5f, 600, -0.02f, 1, 0}, 2, 1, 0, {1024, 2048, -6, 300}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    GmAgentStatusBar bar = GmAgentStatusCalcBar(c.stat, c.divisor, c.minShown, c.scale);
    EXPECT_EQ(bar.value, c.want.value);
    EXPECT_EQ(bar.limit, c.want.limit);
    EXPECT_EQ(bar.rate, c.want.rate);
    EXPECT_EQ(bar.number, c.want.number);
  }
}

// The HUD's own bars: numbers on the bar, the skin by the record's flags.
TEST_F(GmAgentStatusTest, BarsOnlyHealthShowsItsNumber) {
  const struct {
    const char *name;
    uint32_t style;
    bool known;
    uint32_t flags;
    uint32_t value;
    std::u16string text;
    uint32_t skin;
  } CASES[] = {
      {"plain", 0, true, 0, 768, Number(180), 5},
      {"numbers hidden", 0, true, 0x10, 768, Number(0), 5},
      {"degenerating", 0, true, 0x40, 768, Number(180), 7},
      {"regenerating", 0, true, 0x400, 768, Number(180), 1},
      {"not known", 0, false, 0, 0, u"", 8},
      {"not known, shown full", AGENT_STATUS_STYLE_UNKNOWN_FULL, false, 0, 2048, Number(1), 5},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    Agent &a = m_world.agents[AGENT];
    a.known = c.known;
    // The record stays at 0.375 in the unknown cases too, so a value of 0 or 2048 there shows that
    // the control did not use it. A hidden number is sent as an encoded zero, whereas an unknown
    // agent's text is empty.
    a.health = {0.375f, 480, 0, 1, c.flags};
    uint32_t frame = Status(AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_HEALTH |
                                AGENT_STATUS_STYLE_TALL | c.style, AGENT);
    uint32_t bar = FrameGetChild(frame, AGENT_STATUS_CHILD_HEALTH);
    ASSERT_NE(bar, 0u);
    EXPECT_EQ(FrameGetChild(frame, AGENT_STATUS_CHILD_DOLL), 0u);
    EXPECT_EQ(FrameGetChild(frame, AGENT_STATUS_CHILD_DOTS), 0u);
    Tick();
    EXPECT_EQ(CtlProgressGetValue(bar), c.value);
    EXPECT_EQ(CtlProgressGetMax(bar), 2048u);
    EXPECT_EQ(g_told[bar].text, c.text);
    EXPECT_EQ(g_told[bar].last[UI_BAR_MSG_STAT_SKIN], c.skin);
    FrameDestroy(frame);
  }
}

TEST_F(GmAgentStatusTest, DisabledBarsAreClearedAndTheEnergyBarFollowsItsStat) {
  m_world.agents[AGENT].energy = {0.5f, 30, 0, 1, 0};
  uint32_t frame = Status(AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT);
  uint32_t energy = FrameGetChild(frame, AGENT_STATUS_CHILD_ENERGY);
  Tick();
  EXPECT_EQ(CtlProgressGetValue(energy), 1024u);
  EXPECT_EQ(g_told[energy].last[UI_BAR_MSG_STAT_SKIN], 3u);
  EXPECT_EQ(g_told[energy].text, u"");  // numbers only on the bars-only style
  // A null parameter is flag 0 and disables the control. The bar is read without another step, so
  // the clearing has to happen while the message is handled.
  FrameSendMessage(frame, AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
  EXPECT_EQ(CtlProgressGetValue(energy), 0u);
  EXPECT_EQ(g_told[energy].last[UI_BAR_MSG_STAT_SKIN], 2u);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(frame, AGENT_STATUS_CHILD_DOTS)));
  // Both bars: twelve units taller.
  FramePoint size;
  FrameMeasure(&size, frame, {200, 100});
  EXPECT_EQ(size.y, 34.0f);
}

// Disabled wins over dead, and dead over target. The selected flag is checked in each case as
// well, because a stronger tint must not drop the selection.
TEST_F(GmAgentStatusTest, DollTintFollowsDeathDisablingAndTheTarget) {
  const struct {
    const char *name;
    uint32_t charFlags;
    bool disabled;
    uint32_t color;
  } CASES[] = {
      {"target", 0, false, AGENT_STATUS_COLOR_TARGET},
      {"dead target", 0x10, false, AGENT_STATUS_COLOR_DEAD},
      {"disabled target", 0, true, AGENT_STATUS_COLOR_DISABLED},
      {"disabled dead target", 0x10, true, AGENT_STATUS_COLOR_DISABLED},
  };
  m_world.manual = AGENT;
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.agents[AGENT].flags = c.charFlags;
    uint32_t frame = Status(AGENT_STATUS_STYLE_SELECTION | AGENT_STATUS_STYLE_NO_DOTS | AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT);
    if (c.disabled)
      FrameSendMessage(frame, AGENT_STATUS_MSG_ENABLE, nullptr, nullptr);
    EXPECT_EQ(DollColor(frame), c.color);
    EXPECT_TRUE(Flags(frame) & AGENT_STATUS_FLAG_SELECTED);
    FrameDestroy(frame);
  }
  // Death reported later tints it too; another target takes the mark off.
  m_world.agents[AGENT].flags = 0;
  uint32_t frame = Status(AGENT_STATUS_STYLE_SELECTION | AGENT_STATUS_STYLE_NO_DOTS | AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT);
  // The payload is {agent, new state, changed bits}. The world's own flags stay 0 here, so the
  // dead tint can come only from the message.
  uint32_t died[3] = {AGENT, 0x10, 0x10};
  FrameBroadcastMessage(UI_MSG_CHAR_STATUS, died, nullptr);
  EXPECT_EQ(DollColor(frame), AGENT_STATUS_COLOR_DEAD);
  uint32_t rose[3] = {AGENT, 0, 0x10};
  FrameBroadcastMessage(UI_MSG_CHAR_STATUS, rose, nullptr);
  EXPECT_EQ(DollColor(frame), AGENT_STATUS_COLOR_TARGET);
  // The broadcast carries no target, so the control has to ask manualTarget again; the world must
  // change first.
  m_world.manual = OTHER;
  FrameBroadcastMessage(0x10000020, nullptr, nullptr);
  EXPECT_EQ(DollColor(frame), AGENT_STATUS_COLOR_PLAIN);
  EXPECT_FALSE(Flags(frame) & AGENT_STATUS_FLAG_SELECTED);

  // The host's hover and selection frames reach the portrait, each its own.
  auto &told = g_told[FrameGetChild(frame, AGENT_STATUS_CHILD_DOLL)].last;
  FrameSendMessage(frame, AGENT_STATUS_MSG_DOLL_HOVER, (void *)1, nullptr);
  EXPECT_EQ(told[AGENT_DOLL_MSG_SET_HOVER], 0x101u);
  EXPECT_FALSE(told.count(AGENT_DOLL_MSG_SET_SELECTED));
  FrameSendMessage(frame, AGENT_STATUS_MSG_DOLL_SELECTED, (void *)1, nullptr);
  FrameSendMessage(frame, AGENT_STATUS_MSG_DOLL_HOVER, nullptr, nullptr);
  EXPECT_EQ(told[AGENT_DOLL_MSG_SET_HOVER], 0x100u);
  EXPECT_EQ(told[AGENT_DOLL_MSG_SET_SELECTED], 0x101u);
  EXPECT_TRUE(FrameGetChild(FrameGetChild(frame, AGENT_STATUS_CHILD_DOLL), AGENT_DOLL_CHILD_OVERLAY));
}

// The mark needs an outpost and a player other than one's own. The control starts with agent 0 and
// gets its agent through the player id.
TEST_F(GmAgentStatusTest, PartyMembersShowTheReadyMarkInAnOutpost) {
  const struct {
    const char *name;
    uint32_t mapKind, player;
    bool mark;
  } CASES[] = {
      {"member in an outpost", 0, PLAYER, true},
      {"own character", 0, OWN_PLAYER, false},
      {"member in a game map", 1, PLAYER, false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.mapKind = c.mapKind;
    m_world.ready = true;
    uint32_t frame = Status(AGENT_STATUS_STYLE_SHOW_HEALTH, 0);
    FrameSendMessage(frame, AGENT_STATUS_MSG_SET_PLAYER, (void *)(uintptr_t)c.player, nullptr);
    uint32_t mark = FrameGetChild(frame, AGENT_STATUS_CHILD_READY);
    EXPECT_EQ(mark != 0, c.mark);
    if (mark) {
      EXPECT_TRUE(FrameIsShown(mark));
      m_world.ready = false;
      uint32_t notReady[2] = {0, c.player};
      FrameBroadcastMessage(0x10000127, notReady, nullptr);
      EXPECT_FALSE(FrameIsShown(mark));
      uint32_t someoneElse[2] = {0, OWN_PLAYER};
      // Readiness is turned on again before a message about another player; had the control
      // reacted to it, it would have found the member ready and shown the mark.
      m_world.ready = true;
      FrameBroadcastMessage(0x10000127, someoneElse, nullptr);
      EXPECT_FALSE(FrameIsShown(mark));
    }
    FrameDestroy(frame);
  }
}

// The callout kind follows the bar, 5 for health and 1 for energy, but a dead agent gives 0 even
// on a health bar. Without the key there is no callout, yet the selection must still be broadcast
// exactly once.
TEST_F(GmAgentStatusTest, ClickSelectsAndCallsTheTargetOutWithTheKeyHeld) {
  const struct {
    const char *name;
    uint32_t style;
    bool held;
    uint32_t charFlags;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
  } CASES[] = {
      {"health", AGENT_STATUS_STYLE_SHOW_HEALTH, true, 0, {{5, AGENT}}},
      {"energy", AGENT_STATUS_STYLE_SHOW_ENERGY, true, 0, {{1, AGENT}}},
      {"dead", AGENT_STATUS_STYLE_SHOW_HEALTH, true, 0x10, {{0, AGENT}}},
      {"key not held", AGENT_STATUS_STYLE_SHOW_HEALTH, false, 0, {}},
  };
  uint32_t listener = FrameCreate(m_parent, 0, 9, ListenProc, nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_GAME_SELECT);
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.calls.clear();
    g_selects.clear();
    m_world.callout = c.held;
    m_world.agents[AGENT].flags = c.charFlags;
    uint32_t frame = Status(AGENT_STATUS_STYLE_BARS_ONLY | c.style, AGENT);
    Steps(2);
    FramePoint screen = {}, at = {};
    FrameGetScreenSize(&screen);
    FrameConvertPoint(&at, frame, {100, 20}, 0);
    // The click takes fractions of the screen, so the point inside the control is converted to
    // screen units and divided by the screen size.
    m_rig->ClickUi(0, at.x / screen.x, at.y / screen.y);
    Steps(2);
    EXPECT_EQ(m_world.calls, c.calls);
    ASSERT_EQ(g_selects.size(), 1u);
    EXPECT_EQ(g_selects[0].second.agent, AGENT);
    EXPECT_EQ(g_selects[0].second.selectFlags, 6u);
    FrameDestroy(frame);
  }
}

TEST_F(GmAgentStatusTest, DotsFollowTheStateAndTheComboDotItsAgent) {
  m_world.agents[AGENT].flags = 0x80 | 0x8000;
  m_world.agents[AGENT].combo = 2;
  uint32_t frame = Status(AGENT_STATUS_STYLE_SHOW_HEALTH, AGENT);
  uint32_t dots = FrameGetChild(frame, AGENT_STATUS_CHILD_DOTS);
  ASSERT_NE(dots, 0u);
  // One digit for each dot: the combo dot first, then state bits 0x80, 0x2, 0x800 and 0x8000. The
  // starting flags 0x8080 with a combo state therefore read "11001".
  auto shown = [dots] {
    std::string s;
    for (int32_t code = 0; code < 5; ++code)
      s += FrameIsShown(FrameGetChild(dots, code)) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(shown(), "11001");
  // Image indices start at 0 while combo states start at 1, so state 2 shows image 1.
  EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(dots, 0)), 1);
  // Mask 0x8082 covers three bits, of which only 0x2 is set in the new state: the dots for 0x80
  // and 0x8000 go out and the one for 0x2 lights up.
  uint32_t changed[3] = {AGENT, 0x2, 0x8082};
  FrameBroadcastMessage(UI_MSG_CHAR_STATUS, changed, nullptr);
  EXPECT_EQ(shown(), "10100");
  // A mark on another agent puts this control's combo dot out and leaves the state dots alone.
  uint32_t otherCombo[2] = {OTHER, 3};
  FrameBroadcastMessage(UI_MSG_CHAR_TARGET_MARK, otherCombo, nullptr);
  EXPECT_EQ(shown(), "00100");
  uint32_t ownCombo[2] = {AGENT, 3};
  FrameBroadcastMessage(UI_MSG_CHAR_TARGET_MARK, ownCombo, nullptr);
  EXPECT_EQ(shown(), "10100");
  EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(dots, 0)), 2);
  // A value past the combo states is no state.
  uint32_t stray[2] = {AGENT, 9};
  FrameBroadcastMessage(UI_MSG_CHAR_TARGET_MARK, stray, nullptr);
  EXPECT_EQ(shown(), "00100");
  // Unknown agents show none.
  FrameSendMessage(frame, AGENT_STATUS_MSG_SET_AGENT, (void *)(uintptr_t)99, nullptr);
  EXPECT_EQ(shown(), "00000");
}

// The parts a style word asks for, and only those.
TEST_F(GmAgentStatusTest, StyleWordPicksTheParts) {
  const struct {
    uint32_t style;
    const char *children;  // 0 to 5: core actions, ready, doll, health, energy, dots
  } CASES[] = {
      {AGENT_STATUS_STYLE_SHOW_HEALTH, "001101"},
      {AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_NO_DOTS, "001010"},
      {AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_HEALTH |
           AGENT_STATUS_STYLE_SHOW_ENERGY, "000110"},
      {AGENT_STATUS_STYLE_CORE_ACTIONS | AGENT_STATUS_STYLE_SHOW_HEALTH, "101101"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.style);
    uint32_t frame = Status(c.style, 0);
    std::string children;
    for (int32_t code = 0; code < 6; ++code)
      children += FrameGetChild(frame, code) ? '1' : '0';
    EXPECT_EQ(children, c.children);
    if (uint32_t actions = FrameGetChild(frame, AGENT_STATUS_CHILD_CORE_ACTIONS)) {
      EXPECT_TRUE(FrameHasClass(actions, GmCoreActionProc));
    }
    FrameDestroy(frame);
  }
}

}  // namespace
