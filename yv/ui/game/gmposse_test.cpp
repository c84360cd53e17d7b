#include "yv/ui/game/gmposse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "net/msg/msgcodec.h"
#include "yv/char/cli/cchero.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/agenttext/at_test.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse_test.h"

namespace {

using namespace posse_test;

// The party icons below drive the agent doll by these numbers.
static_assert((uint32_t)AT_AGENT_DOLL_MSG_SET_AGENT == (uint32_t)AGENT_DOLL_MSG_SET_AGENT);
static_assert((uint32_t)AT_AGENT_DOLL_MSG_SET_BACKGROUND ==
              (uint32_t)AGENT_DOLL_MSG_SET_BACKGROUND);
static_assert((uint32_t)AT_AGENT_DOLL_STYLE_ENABLE_BACKGROUND ==
              (uint32_t)AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
static_assert(sizeof(AtDollColor) == sizeof(GmDollColor));
static_assert(offsetof(AtDollColor, color) == offsetof(GmDollColor, color));
static_assert(offsetof(AtDollColor, immediate) == offsetof(GmDollColor, immediate));

class GmPosseTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    s_world = &m_world;
    m_saved = GmAgentDollSetServices(nullptr);
    const GmAgentDollServices fake = FakeServices();
    GmAgentDollSetServices(&fake);
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    GmAgentDollSetServices(&m_saved);
    s_world = nullptr;
  }
  void AddHero(uint32_t agent, uint32_t owner) { m_world.AddHero(agent, owner); }
  uint32_t Roster(float width = 400) {
    uint32_t r = FrameCreate(m_parent, 0, (int32_t)m_rosters++, GmPosseRosterProc, nullptr, nullptr);
    FrameSetRect(r, {0, 0}, {width, 100});
    return r;
  }
  std::vector<int32_t> Codes(uint32_t roster) {
    std::vector<int32_t> codes;
    for (uint32_t c = FrameGetRelative(roster, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(roster, FRAME_RELATION_NEXT_CHILD, c))
      codes.push_back(FrameGetCode(c));
    return codes;
  }
  static uint32_t DollOf(uint32_t roster, uint32_t agent) {
    return FrameGetChild(roster, CHILD_DOLL_AGENT_FIRST + (int32_t)agent);
  }
  World m_world;
  GmAgentDollServices m_saved = {};
  uint32_t m_rosters = 10;
};

// A player without heroes: the own doll, selected, and seven placeholders
// behind it. Heroes of the party that belong to someone else get no doll.
TEST_F(GmPosseTest, PlayerWithoutHeroesHasSevenPlaceholders) {
  AddHero(120, OTHER_PLAYER);
  uint32_t roster = Roster();
  const std::vector<int32_t> want = {CHILD_DOLL_AGENT_FIRST + (int32_t)PLAYER_AGENT, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Codes(roster), want);
  EXPECT_EQ(GmPosseRosterGetSelected(roster), PLAYER_AGENT);
  EXPECT_EQ(GmPosseRosterGetSharedSelection(), PLAYER_AGENT);
  EXPECT_EQ(GmAgentDollGetAgent(DollOf(roster, PLAYER_AGENT)), PLAYER_AGENT);
  EXPECT_EQ(GmAgentDollGetAgent(FrameGetChild(roster, 0)), 0u);

  // A hero of the player's joins: a doll more, a placeholder less.
  PartyCliHero joined = {};
  joined.agentId = 130;
  joined.ownerId = PLAYER;
  m_world.heroes.push_back(joined);
  const MsgFieldValue added[2] = {0, (MsgFieldValue)&m_world.heroes.back()};
  FrameBroadcastMessage(UI_MSG_PARTY_HERO_ADDED, (void *)added, nullptr);
  EXPECT_TRUE(DollOf(roster, 130));
  EXPECT_TRUE(FrameGetChild(roster, 5));
  EXPECT_FALSE(FrameGetChild(roster, 6));
  FrameDestroy(roster);
  EXPECT_EQ(GmPosseRosterGetSharedSelection(), 0u);
}

// A window with a roster can open before the server hands the character
// over: the roster takes the player's doll and the client goes on.
TEST_F(GmPosseTest, RosterMadeBeforeTheCharacterIsControlled) {
  GmAgentDollServices s = FakeServices();
  s.controlledAgent = [] { return 0u; };
  GmAgentDollSetServices(&s);
  uint32_t roster = Roster();
  EXPECT_EQ(GmPosseRosterGetSelected(roster), PLAYER_AGENT);
  FrameDestroy(roster);
}

// Dolls share the width up to 45 each, one and a half times as high.
TEST_F(GmPosseTest, LayoutSharesTheWidth) {
  const struct {
    float width;
    float side;
  } cases[] = {{200, 25}, {400, 45}, {80, 10}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.width);
    uint32_t roster = Roster(c.width);
    Steps(1);
    FramePoint measured = {};
    FrameMeasure(&measured, roster, {c.width, 300});
    EXPECT_FLOAT_EQ(measured.x, 8 * c.side);
    EXPECT_FLOAT_EQ(measured.y, 1.5f * c.side);
    float x = 0;
    for (int32_t code : Codes(roster)) {
      uint32_t child = FrameGetChild(roster, code);
      FramePoint pos = {}, size = {};
      FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
      EXPECT_FLOAT_EQ(size.x, c.side) << code;
      EXPECT_FLOAT_EQ(size.y, 1.5f * c.side) << code;
      if (c.side) {
        EXPECT_FLOAT_EQ(pos.x, x) << code;
      }
      x += c.side;
    }
    FrameDestroy(roster);
  }
}

// Removing the selected hero selects the player's character, and every
// other roster follows the shared selection.
TEST_F(GmPosseTest, RemovingTheSelectedHeroSelectsThePlayer) {
  AddHero(120, PLAYER);
  uint32_t a = Roster(), b = Roster();
  FrameSendMessage(a, POSSE_MSG_SELECT, (void *)(uintptr_t)120, nullptr);
  EXPECT_EQ(GmPosseRosterGetSelected(a), 120u);
  EXPECT_EQ(GmPosseRosterGetSelected(b), 120u);
  m_world.heroes.clear();
  const MsgFieldValue removed[4] = {0, 120, 0, PLAYER};
  FrameBroadcastMessage(UI_MSG_PARTY_HERO_REMOVED, (void *)removed, nullptr);
  for (uint32_t roster : {a, b}) {
    EXPECT_EQ(GmPosseRosterGetSelected(roster), PLAYER_AGENT);
    EXPECT_FALSE(DollOf(roster, 120));
    EXPECT_TRUE(FrameGetChild(roster, 6));
  }
  EXPECT_EQ(GmPosseRosterGetSharedSelection(), PLAYER_AGENT);
  // A click with the left button on a doll selects its agent.
  AddHero(121, PLAYER);
  FrameBroadcastMessage(UI_MSG_PARTY_OWN, nullptr, nullptr);
  FrameNotifyParent(FrameGetChild(DollOf(a, 121), AGENT_DOLL_CHILD_DOLL), DOLL_NOTIFY_CLICK,
                    nullptr, nullptr);
  EXPECT_EQ(GmPosseRosterGetSelected(a), 121u);
  EXPECT_EQ(GmPosseRosterGetSelected(b), 121u);
}

int32_t Query(uint32_t doll, uint32_t type, uint32_t value) {
  int32_t answer = 0;
  FrameDragMsg drag = {0, 0, type, (const void *)(uintptr_t)value, 0, &answer, 0, 0};
  FrameGetRecord(doll)->msg.Send(FRAME_MSG_DRAG_OVER, &drag, nullptr);
  return answer;
}

std::vector<uint32_t> s_dropped;
int32_t DropListener(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_AGENT_DOLL_ITEM_DROPPED && param) {
    s_dropped.push_back(((const uint32_t *)param)[0]);
    s_dropped.push_back(((const uint32_t *)param)[1]);
  }
  return FrameDefProc(hdr, param, extra);
}

// A hero's armour is the hero's own: dropping armour on a hero's doll is
// refused, a weapon is taken; the drop goes out under the doll's own id.
// Gold is taken over the own doll while storage can give some.
TEST_F(GmPosseTest, DropsOnAgentDolls) {
  AddHero(120, PLAYER);
  uint32_t roster = Roster();
  uint32_t hero = DollOf(roster, 120), own = DollOf(roster, PLAYER_AGENT);
  EXPECT_EQ(Query(hero, AGENT_DOLL_DRAG_ITEM, ARMOUR), 0);
  EXPECT_EQ(Query(hero, AGENT_DOLL_DRAG_ITEM, WEAPON), (int32_t)AGENT_DOLL_ACCEPT_ITEM);
  EXPECT_EQ(Query(own, AGENT_DOLL_DRAG_ITEM, ARMOUR), (int32_t)AGENT_DOLL_ACCEPT_ITEM);
  EXPECT_EQ(Query(FrameGetChild(roster, 0), AGENT_DOLL_DRAG_ITEM, WEAPON), 0);

  const struct {
    uint32_t gold, storage;
    int32_t answer;
  } gold[] = {{0, 10, 5}, {99999, 10, 5}, {100000, 10, 0}, {5, 0, 0}};
  for (const auto &g : gold) {
    m_world.gold = g.gold;
    m_world.storageGold = g.storage;
    EXPECT_EQ(Query(own, AGENT_DOLL_DRAG_GOLD, 1), g.answer) << g.gold << " " << g.storage;
    EXPECT_EQ(Query(hero, AGENT_DOLL_DRAG_GOLD, 1), 0);
  }

  uint32_t listener = FrameCreate(m_parent, 0, 99, DropListener, nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_AGENT_DOLL_ITEM_DROPPED);
  s_dropped.clear();
  FrameDragMsg drop = {0, 0, AGENT_DOLL_DRAG_ITEM, (const void *)(uintptr_t)WEAPON,
                       AGENT_DOLL_ACCEPT_ITEM, nullptr, 0, 0};
  FrameGetRecord(hero)->msg.Send(FRAME_MSG_DROP, &drop, nullptr);
  const std::vector<uint32_t> want = {WEAPON, 120};
  EXPECT_EQ(s_dropped, want);
}

// Roster dolls show the head close-up with everything else hidden; a
// placeholder hides the whole model and shows its black backdrop.
TEST_F(GmPosseTest, DollsShowTheHeadPlaceholdersTheBackdrop) {
  uint32_t roster = Roster();
  GmDollState own, placeholder;
  GmDollGetState(FrameGetChild(DollOf(roster, PLAYER_AGENT), AGENT_DOLL_CHILD_DOLL), &own);
  GmDollGetState(FrameGetChild(FrameGetChild(roster, 0), AGENT_DOLL_CHILD_DOLL), &placeholder);
  EXPECT_EQ(own.hiddenMask, (int32_t)0xffffff70);
  EXPECT_EQ(own.baseSlot, (uint32_t)DOLL_CAMERA_NONE);
  EXPECT_EQ(placeholder.hiddenMask, -1);
  EXPECT_TRUE(placeholder.hasModel);
  const float black[4] = {0, 0, 0, 255};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(placeholder.backdropColor[i], black[i]) << i;
}

// The character doll's own messages are not for the agent doll around it:
// a caller that sends them there has the wrong frame.
TEST_F(GmPosseTest, DollMessagesToAnAgentDollAssert) {
  uint32_t roster = Roster();
  uint32_t own = DollOf(roster, PLAYER_AGENT);
  EXPECT_DEATH(FrameSendMessage(own, DOLL_MSG_SET_APPEARANCE, nullptr, nullptr),
               "hdr.msgId >= FRAME_MSG_EX");
  const GmDollCamera camera = {DOLL_CAMERA_HEAD, 0};
  EXPECT_EQ(FrameSendMessage(own, AGENT_DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr), 1);
}

// A party icon of a value below 2 shows the player's agent in an agent doll
// on a backdrop of the icon's colour, at once; the doll is a small square.
class GmPartyIconTest : public AtTest {
protected:
  void SetUp() override {
    AtTest::SetUp();
    s_world = &m_world;
    m_saved = GmAgentDollSetServices(nullptr);
    const GmAgentDollServices fake = FakeServices();
    GmAgentDollSetServices(&fake);
    AtViewHost host = AT_TEST_VIEW_HOST;
    host.agentDollProc = GmAgentDollProc;
    m_host = host;
    AtSetViewHost(&m_host);
  }
  void TearDown() override {
    AtTest::TearDown();
    GmAgentDollSetServices(&m_saved);
    s_world = nullptr;
  }
  World m_world;
  GmAgentDollServices m_saved = {};
  AtViewHost m_host = {};
};

TEST_F(GmPartyIconTest, ValueOneShowsThePlayersAgentInADoll) {
  PutAgent(103, 0, 0, true);  // player 3's agent
  AtPartyCreate rec = {3, 1, 0x80402010};
  uint32_t icon = FrameCreate(m_view, 0x100, 0x4000103, AtPartyProc, &rec, nullptr);
  ASSERT_TRUE(icon);
  uint32_t doll = FrameGetChild(icon, 5);
  ASSERT_TRUE(doll);
  EXPECT_FALSE(FrameGetChild(icon, 4));
  uint32_t agent = 0;
  FrameSendMessage(doll, AGENT_DOLL_MSG_GET_AGENT, nullptr, &agent);
  EXPECT_EQ(agent, 103u);
  GmDollState state;
  GmDollGetState(FrameGetChild(doll, AGENT_DOLL_CHILD_DOLL), &state);
  const float backdrop[4] = {0x10, 0x20, 0x40, 0x80};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(state.backdropColor[i], backdrop[i]) << i;
  AtAvoidUpdate();
  Steps(1);
  FramePoint size = {0, 0};
  FrameGetPlacement(doll, nullptr, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 16.0f);
  EXPECT_EQ(size.y, 16.0f);
  FrameDestroy(icon);
}

}  // namespace
