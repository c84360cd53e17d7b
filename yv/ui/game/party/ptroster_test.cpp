// The party roster driven by the party client's UI messages alone: the
// invitation selection, the count notifications, members and team agents
// in their lists, heroes under their player, and records the server got
// wrong.
#include "yv/ui/game/party/ptroster.h"

#include "engine/frame/frame_internal.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/game/party/pt_test.h"

namespace {

using Lines = std::vector<std::string>;

class PtRosterTest : public PtTest {};

// A click on an invitation, as the party entry takes it.
void Click(uint32_t roster, uint32_t list, uint32_t id) {
  uint32_t item = CtlFrameListGetItemFrameId(FrameGetChild(roster, (int32_t)list), id);
  ASSERT_NE(item, 0u);
  FrameMouseMsg mouse = {0, 0, 1, 1, 1, 1, 0};
  FrameGetRecord(item)->msg.Send(FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
}

TEST_F(PtRosterTest, ReceivedInvitationsKeepOneSelected) {
  uint32_t roster = Roster(ROSTER_STYLE_INCOMING_INVITES_ONLY);
  ASSERT_NE(FrameGetChild(roster, ROSTER_CHILD_INVITES_IN), 0u);
  EXPECT_EQ(FrameGetChild(roster, ROSTER_CHILD_PLAYERS), 0u);

  // The first one selects itself; later ones leave the selection alone.
  Send(UI_MSG_PARTY_INVITE_RECEIVED, {11});
  EXPECT_EQ(Heard(), (Lines{"count 1", "select 4/1/11"}));
  Send(UI_MSG_PARTY_INVITE_RECEIVED, {12});
  Send(UI_MSG_PARTY_INVITE_RECEIVED, {13});
  EXPECT_EQ(Heard(), Lines{});
  EXPECT_EQ(Items(roster, ROSTER_CHILD_INVITES_IN), 3u);

  // Removing the selected one selects the next; an unselected one goes
  // quietly; the last selected one hands over to the one before it.
  Send(UI_MSG_PARTY_UNLINKED, {11, 0});
  EXPECT_EQ(Heard(), (Lines{"select 4/1/12"}));
  Click(roster, ROSTER_CHILD_INVITES_IN, 13);
  EXPECT_EQ(Heard(), (Lines{"select 4/1/13"}));
  Send(UI_MSG_PARTY_UNLINKED, {13, 2});
  EXPECT_EQ(Heard(), (Lines{"select 4/1/12"}));
  // Reasons 1 and 3 are sent invitations; above 3 nothing.
  Send(UI_MSG_PARTY_UNLINKED, {12, 1});
  Send(UI_MSG_PARTY_UNLINKED, {12, 4});
  EXPECT_EQ(Selection(roster).id, 12u);
  Send(UI_MSG_PARTY_UNLINKED, {12, 0});
  EXPECT_EQ(Heard(), (Lines{"select 0/0/0", "count 0"}));
  EXPECT_EQ(Items(roster, ROSTER_CHILD_INVITES_IN), 0u);
}

TEST_F(PtRosterTest, IncomingOnlyOutsideOutpostsIgnoresEverything) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t roster = Roster(ROSTER_STYLE_INCOMING_INVITES_ONLY);
  for (int32_t code = 0; code < 10; ++code)
    EXPECT_EQ(FrameGetChild(roster, code), 0u) << code;
  Send(UI_MSG_PARTY_INVITE_RECEIVED, {11});
  PartyCliPlayer player = {7, 0, 1};
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&player});
  EXPECT_EQ(Heard(), Lines{});
}

TEST_F(PtRosterTest, MembersFillTheirListsAndCount) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t roster = Roster();
  PartyCliPlayer player = {7, 0, 1};
  PartyCliHenchman henchman = {40, u"Aidan", 0, 0};
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&player});
  Send(UI_MSG_PARTY_HENCHMAN_ADDED, {0, (MsgFieldValue)&henchman});
  // Another party's records are not this roster's.
  Send(UI_MSG_PARTY_HENCHMAN_ADDED, {3, (MsgFieldValue)&henchman});
  EXPECT_EQ(Items(roster, ROSTER_CHILD_PLAYERS), 1u);
  EXPECT_EQ(Items(roster, ROSTER_CHILD_HENCHMEN), 1u);
  EXPECT_EQ(Heard(), (Lines{"count 1"}));
  uint32_t changed = 0;
  FrameSendMessage(roster, ROSTER_MSG_CHANGED, nullptr, &changed);
  EXPECT_EQ(changed, 1u);
  FrameSendMessage(roster, ROSTER_MSG_CHANGED, nullptr, &changed);
  EXPECT_EQ(changed, 0u);

  Send(UI_MSG_PARTY_HENCHMEN_CLEARED, {0});
  Send(UI_MSG_PARTY_PLAYER_REMOVED, {0, 7});
  EXPECT_EQ(Heard(), (Lines{"count 0"}));
  EXPECT_TRUE(m_world.logs.empty());
}

// Team agents: pets under header 8, others under header 7, and minions of
// the classes the roster leaves out nowhere.
TEST_F(PtRosterTest, TeamAgentsGoUnderTheirHeaders) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  m_world.pets = {300};
  m_world.minionFlags = {{301, 0x100}, {302, 0x4000}, {303, 0}};
  uint32_t roster = Roster();
  uint32_t pets = FrameGetChild(roster, ROSTER_CHILD_PETS_HEADER);
  uint32_t agents = FrameGetChild(roster, ROSTER_CHILD_AGENTS_HEADER);
  ASSERT_TRUE(pets && agents);
  EXPECT_FALSE(FrameIsShown(pets));
  for (uint32_t agent : {300u, 301u, 302u}) {
    uint32_t id = agent;
    Send(UI_MSG_PARTY_MINION_ADDED, {0, (MsgFieldValue)&id});
  }
  EXPECT_EQ(Items(roster, ROSTER_CHILD_PETS), 1u);
  EXPECT_EQ(Items(roster, ROSTER_CHILD_AGENTS), 0u);
  EXPECT_TRUE(FrameIsShown(pets));
  EXPECT_FALSE(FrameIsShown(agents));

  uint32_t other = 303;
  Send(UI_MSG_PARTY_MINION_ADDED, {0, (MsgFieldValue)&other});
  EXPECT_TRUE(FrameIsShown(agents));
  Send(UI_MSG_PARTY_MINION_REMOVED, {0, 303});
  EXPECT_FALSE(FrameIsShown(agents));
  // Team agents are not members: no count.
  EXPECT_EQ(Heard(), Lines{});
}

// What the server gets wrong is logged once and leaves the roster whole.
TEST_F(PtRosterTest, BadRecordsAreLoggedNotAsserted) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t roster = Roster();
  PartyCliHenchman henchman = {40, u"Aidan", 0, 0};
  Send(UI_MSG_PARTY_HENCHMAN_ADDED, {0, (MsgFieldValue)&henchman});
  Send(UI_MSG_PARTY_HENCHMAN_ADDED, {0, (MsgFieldValue)&henchman});
  EXPECT_EQ(Items(roster, ROSTER_CHILD_HENCHMEN), 1u);
  ASSERT_EQ(m_world.logs.size(), 1u);
  EXPECT_NE(m_world.logs[0].find("holds 40 already"), std::string::npos);

  // Removing what never came, twice over, never counts below zero.
  m_world.logs.clear();
  Send(UI_MSG_PARTY_HENCHMAN_REMOVED, {0, 41});
  Send(UI_MSG_PARTY_PLAYER_REMOVED, {0, 9});
  EXPECT_EQ(m_world.logs.size(), 2u);
  Send(UI_MSG_PARTY_HENCHMAN_REMOVED, {0, 40});
  EXPECT_EQ(Heard(), (Lines{"count 1", "count 0"}));
  PartyCliHenchman back = {42, u"Mhenlo", 0, 0};
  Send(UI_MSG_PARTY_HENCHMAN_ADDED, {0, (MsgFieldValue)&back});
  EXPECT_EQ(Heard(), (Lines{"count 1"}));
}

// A player entry holds seven heroes; an eighth is logged and left out.
// Selecting a hero goes through its player's entry and back.
TEST_F(PtRosterTest, HeroesSitUnderTheirPlayer) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t roster = Roster();
  PartyCliPlayer player = {7, 0, 1};
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&player});
  uint32_t entry = CtlFrameListGetItemFrameId(FrameGetChild(roster, ROSTER_CHILD_PLAYERS), 7);
  ASSERT_NE(entry, 0u);
  PartyCliHero heroes[8];
  for (uint32_t i = 0; i < 8; ++i) {
    heroes[i] = {200 + i, 7, 10 + i, {0, 0}, 0};
    Send(UI_MSG_PARTY_HERO_ADDED, {0, (MsgFieldValue)&heroes[i]});
  }
  PartyCliHero stranger = {250, 8, 3, {0, 0}, 0};
  Send(UI_MSG_PARTY_HERO_ADDED, {0, (MsgFieldValue)&stranger});
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(FrameGetChild(entry, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 200 + i)) != 0, i < 7)
        << i;
  EXPECT_EQ(FrameGetChild(entry, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 250)), 0u);
  ASSERT_EQ(m_world.logs.size(), 1u);
  EXPECT_NE(m_world.logs[0].find("seven heroes"), std::string::npos);

  // The hero's name row reports a click.
  uint32_t hero = FrameGetChild(entry, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 202));
  Heard();
  FrameNotifyParent(FrameGetChild(hero, 0), AGENT_STATUS_NOTIFY_SELECTED, (void *)1, nullptr);
  EXPECT_EQ(Heard(), (Lines{"select 3/1/" + std::to_string(PtUtilPackHeroId(7, 202))}));
  // Its removal tells the roster first, and the freed slot takes the eighth.
  Send(UI_MSG_PARTY_HERO_REMOVED, {0, 202, 0, 7});
  EXPECT_EQ(Heard(), (Lines{"select 0/0/0"}));
  EXPECT_EQ(FrameGetChild(entry, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 202)), 0u);
  Send(UI_MSG_PARTY_HERO_ADDED, {0, (MsgFieldValue)&heroes[7]});
  EXPECT_NE(FrameGetChild(entry, (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 207)), 0u);
}

}  // namespace

namespace {

std::vector<std::string> g_commander;
int32_t CommanderListenProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == 0x10000197 || hdr->msgId == 0x10000198)
    g_commander.push_back((hdr->msgId == 0x10000198 ? "open " : "close ") +
                          std::to_string((uintptr_t)param));
  return FrameDefProc(hdr, param, extra);
}

// The local player's heroes carry a commander button that follows the
// commander's window and opens or closes it; other players' heroes have
// none.
TEST_F(PtRosterTest, OwnHeroesHaveCommanderButtons) {
  m_world.mapKind = PT_MAP_EXPLORABLE;
  uint32_t roster = Roster();
  uint32_t listen = FrameCreate(m_host, 0, 9, CommanderListenProc, nullptr, nullptr);
  FrameRegisterMessage(listen, 0x10000197);
  FrameRegisterMessage(listen, 0x10000198);
  g_commander.clear();
  PartyCliPlayer own = {m_world.playerId, 0, 1}, other = {7, 0, 1};
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&own});
  Send(UI_MSG_PARTY_PLAYER_ADDED, {0, (MsgFieldValue)&other});
  PartyCliHero mine = {200, m_world.playerId, 31, {0, 0}, 0};
  PartyCliHero theirs = {201, 7, 32, {0, 0}, 0};
  Send(UI_MSG_PARTY_HERO_ADDED, {0, (MsgFieldValue)&mine});
  Send(UI_MSG_PARTY_HERO_ADDED, {0, (MsgFieldValue)&theirs});
  uint32_t players = FrameGetChild(roster, ROSTER_CHILD_PLAYERS);
  uint32_t ownHero = FrameGetChild(CtlFrameListGetItemFrameId(players, m_world.playerId),
                                   (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 200));
  uint32_t otherHero = FrameGetChild(CtlFrameListGetItemFrameId(players, 7),
                                     (int32_t)(PT_PLAYER_CHILD_HERO_FIRST + 201));
  ASSERT_TRUE(ownHero && otherHero);
  EXPECT_EQ(FrameGetChild(otherHero, PT_ENTRY_CHILD_COMMANDER), 0u);
  uint32_t button = FrameGetChild(ownHero, PT_ENTRY_CHILD_COMMANDER);
  ASSERT_NE(button, 0u);
  EXPECT_FALSE(CtlBtnIsChecked(button));

  // The commander opened elsewhere checks it; the button closes it by the
  // hero's id, not the agent's.
  FrameBroadcastMessage(0x10000183, (void *)200, nullptr);
  EXPECT_TRUE(CtlBtnIsChecked(button));
  FrameBroadcastMessage(0x10000181, (void *)201, nullptr);
  EXPECT_TRUE(CtlBtnIsChecked(button));
  CtlBtnClick(button);
  EXPECT_FALSE(CtlBtnIsChecked(button));
  CtlBtnClick(button);
  EXPECT_EQ(g_commander, (std::vector<std::string>{"close 31", "open 31"}));
}

}  // namespace
