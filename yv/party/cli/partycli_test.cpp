// The party records, the request rules, the battle guide and the party
// search, driven by the server's records and the player's calls.
#include "yv/agentview/avapi.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/party/cli/partyfixture_test.h"

namespace {

enum : uint32_t { A = 11, B = 12, H1 = 501, H2 = 502, H3 = 503, X = 601, M = 701, H9 = 509 };

struct MemberRow {
  uint32_t kind, id;
  bool operator==(const MemberRow &o) const { return kind == o.kind && id == o.id; }
};

std::vector<MemberRow> Members(uint32_t party) {
  std::vector<MemberRow> out;
  for (uint32_t i = 0; const PartyCliMember *m = PartyCliGetMember(party, i); ++i) {
    EXPECT_EQ(m->position, i);
    out.push_back({m->kind, m->id});
  }
  return out;
}

const std::vector<MemberRow> EXPECTED = {{0, A}, {1, H2}, {1, H3}, {0, B},
                                         {1, H1}, {1, X},  {1, M}};

// Players A and B, heroes H1 (B's), H2 and H3 (A's), H9 of a player who is
// not in the party, henchman X.
void AddContents(uint32_t party) {
  EXPECT_EQ(PartyTest::Feed(465, {party, A, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(465, {party, B, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(456, {party, B, H1, 1, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(456, {party, A, H2, 2, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(456, {party, 99, H9, 3, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(456, {party, A, H3, 4, 0}), 1u);
  EXPECT_EQ(PartyTest::Feed(PartyRecord(453).U(party).U(X).S(u"Xander", 20).U(1).U(2)), 1u);
}

TEST_F(PartyTest, MemberListPutsEachPlayersHeroesAfterHimThenHenchmenAndMinions) {
  OwnParty(7, {}, false);
  AddContents(0);
  PartyCliAddMinion(0, M);
  EXPECT_EQ(Members(0), EXPECTED);
  EXPECT_EQ(Members(7), EXPECTED);
  for (uint32_t agent : {H1, H2, H3, X, M}) {
    const PartyCliMember *m = PartyCliFindMemberByAgent(0, agent);
    ASSERT_TRUE(m) << agent;
    EXPECT_EQ(m->id, agent);
  }
  EXPECT_EQ(PartyCliFindMemberByAgent(0, H9), nullptr);
  uint32_t owner = 0;
  EXPECT_TRUE(PartyCliFindHero(0, H9, &owner));  // a hero all the same
  EXPECT_EQ(owner, 99u);
  EXPECT_EQ(PartyCliFindMemberByPlayer(0, B)->position, 3u);

  // A change makes the list stale: the next read has it rebuilt.
  EXPECT_EQ(Feed(470, {0, A}), 1u);
  EXPECT_EQ(Members(0), (std::vector<MemberRow>{{0, B}, {1, H1}, {1, X}, {1, M}}));
  EXPECT_EQ(PartyCliFindMemberByAgent(0, H2), nullptr);
  // The removed player's agent is refreshed.
  EXPECT_EQ(m_refreshed.back(), A + 1000);
}

TEST_F(PartyTest, RebuildFillsTheNewContentsQuietlyAndKeepsMinions) {
  OwnParty(7, {}, false);
  PartyCliAddMinion(7, M);
  ASSERT_EQ(Feed(465, {7, 55, 0}), 1u);
  m_seen.clear();

  ASSERT_EQ(Feed(472, {7}), 1u);
  AddContents(7);
  EXPECT_TRUE(m_seen.empty());  // the party being built tells nobody
  EXPECT_EQ(PartyCliGetPlayerCount(7), 1u);
  ASSERT_EQ(Feed(473, {7}), 1u);
  EXPECT_EQ(Members(0), EXPECTED);

  // A rebuild of an unknown party makes it.
  ASSERT_EQ(Feed(472, {9}), 1u);
  AddContents(9);
  PartyCliAddMinion(9, M);  // the party does not exist yet: made at once
  ASSERT_EQ(Feed(473, {9}), 1u);
  EXPECT_EQ(PartyCliGetPlayerCount(9), 2u);
  EXPECT_EQ(PartyCliGetMinionCount(9), 1u);
}

TEST_F(PartyTest, RecordFaultsEndTheConnectionWithALogLine) {
  OwnParty(7, {A}, false);
  const std::vector<std::vector<uint32_t>> faults = {
      {473, 7},         // no rebuild begun
      {465, 8, A, 0},   // unknown party
      {466, 0, B},      // player not in the party
      {468, 0, B},
      {471, 0, B, 1},
      {470, 0, B},
      {459, 8},         // unknown party
      {461, 7},         // not in the received list
      {448},            // lock not held
      {445, 3},         // past the battle table
      {485, 4},         // no such search entry
      {440, 8, 1},      // own party unknown
  };
  for (const std::vector<uint32_t> &f : faults) {
    SCOPED_TRACE(f[0]);
    m_logs.clear();
    EXPECT_EQ(Feed(f[0], std::vector<uint32_t>(f.begin() + 1, f.end())), 0u);
    EXPECT_EQ(m_logs.size(), 1u);
  }
  ASSERT_EQ(Feed(472, {7}), 1u);
  EXPECT_EQ(Feed(472, {7}), 0u);  // a second begin
  EXPECT_EQ(Feed(473, {8}), 0u);  // another party's end
  // An unknown party is no fault for these.
  for (std::vector<uint32_t> f : std::vector<std::vector<uint32_t>>{
           {469, 8, A}, {470, 8, A}, {454, 8, X}, {455, 8}, {456, 8, A, H1, 0, 0}, {457, 8, 0, H1}, {480, 8, 3}}) {
    SCOPED_TRACE(f[0]);
    EXPECT_EQ(Feed(f[0], std::vector<uint32_t>(f.begin() + 1, f.end())), 1u);
  }
}

TEST_F(PartyTest, MarksNameTheMostRecentAndClearingFallsBack) {
  const uint32_t P1 = 21, P2 = 22, P3 = 23;
  OwnParty(7, {P1, P2, P3}, false);
  PartyCliSetPlayerMark(P1, 901);
  PartyCliSetPlayerMark(P2, 902);
  PartyCliSetPlayerMark(P3, 903);
  ASSERT_TRUE(PartyCliGetMarkedPlayer(0));
  EXPECT_EQ(PartyCliGetMarkedPlayer(0)->playerId, P3);
  EXPECT_EQ(PartyCliGetMarkedPlayer(2)->playerId, P1);
  EXPECT_EQ(PartyCliGetMarkedPlayer(3), nullptr);
  m_seen.clear();
  PartyCliSetPlayerMark(P3, 0);
  PartyCliSetPlayerMark(P1, 0);
  ASSERT_EQ(m_seen.size(), 2u);
  EXPECT_EQ(m_seen[0].words, (std::vector<MsgFieldValue>{P2, 902, P3}));
  EXPECT_EQ(m_seen[1].words, (std::vector<MsgFieldValue>{0, 0, P1}));

  // A removed player leaves no stale position behind.
  ASSERT_EQ(Feed(470, {0, P1}), 1u);
  EXPECT_EQ(PartyCliGetMarkedPlayer(0), nullptr);
}

TEST_F(PartyTest, LockNoticesOnlyOnTheEdgesAndClearForgetsEverything) {
  OwnParty(7, {A}, true);
  ASSERT_EQ(Feed(447), 1u);
  ASSERT_EQ(Feed(447), 1u);
  ASSERT_EQ(Feed(448), 1u);
  EXPECT_TRUE(PartyCliIsMembershipLocked());
  EXPECT_EQ(Seen(UI_MSG_PARTY_LOCK).size(), 1u);
  ASSERT_EQ(Feed(459, {7}), 1u);
  m_seen.clear();
  PartyCliClear();
  EXPECT_TRUE(m_seen.empty());
  EXPECT_FALSE(PartyCliIsMembershipLocked());
  EXPECT_EQ(PartyCliGetPlayerPartyId(), 0u);
  EXPECT_EQ(PartyCliGetPlayer(0, 0), nullptr);
  EXPECT_TRUE(PartyCliIsPlayerReady(7, A));
  TArray<uint32_t> ids;
  PartyCliEnumReceivedInvites(&ids);
  EXPECT_EQ(ids.Count(), 0u);
}

// ---------------------------------------------------------------------------
// Requests

TEST_F(PartyTest, QueueRequestsAreLeaderOnlyAndSingleFlight) {
  OwnParty(7, {A}, false);
  PartyCliQueueBegin();
  EXPECT_TRUE(m_sent.empty());
  ASSERT_EQ(m_chat.size(), 1u);
  EXPECT_EQ(m_chat[0].first, 10u);
  EXPECT_EQ(m_chat[0].second, Text(2610));
  ASSERT_EQ(Seen(UI_MSG_PARTY_REFUSED).size(), 1u);
  EXPECT_EQ(Seen(UI_MSG_PARTY_REFUSED)[0].words[0], 55u);
  EXPECT_EQ(Coded(Seen(UI_MSG_PARTY_REFUSED)[0].words[1]), Text(2610));

  ASSERT_EQ(Feed(464, {1}), 1u);
  m_seen.clear();
  PartyCliQueueBegin();
  PartyCliQueueBegin();
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0], (std::vector<MsgFieldValue>{151}));
  ASSERT_EQ(Seen(UI_MSG_PARTY_REFUSED).size(), 1u);
  EXPECT_EQ(Seen(UI_MSG_PARTY_REFUSED)[0].words[0], 2u);
  EXPECT_EQ(Coded(Seen(UI_MSG_PARTY_REFUSED)[0].words[1]), Text(2599));
  // 447 answers: the group is free again, and the party is active.
  ASSERT_EQ(Feed(447), 1u);
  PartyCliQueueBegin();  // refused: already active
  EXPECT_EQ(Seen(UI_MSG_PARTY_REFUSED).back().words[0], 42u);
  PartyCliQueueCancel();
  EXPECT_EQ(m_sent.back(), (std::vector<MsgFieldValue>{152}));
}

TEST_F(PartyTest, EntryRequestsAndTheirResults) {
  OwnParty(7, {A}, true);
  PartyCliEnterMissionById(877, 5, 1);
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0], (std::vector<MsgFieldValue>{164, 1}));
  // Pending: refused with code 2, and the group is cleared.
  PartyCliEnterMissionById(12, 5, 0);
  EXPECT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(Seen(UI_MSG_PARTY_ENTRY_RESULT).back().words[0], 2u);
  PartyCliEnterMissionById(12, 5, 0);
  EXPECT_EQ(m_sent.back(), (std::vector<MsgFieldValue>{165, 12, 5, 0}));

  struct Case {
    uint32_t code;
    uint32_t text;
  };
  for (Case c : {Case{3, 2582}, Case{200, 2599}, Case{80, 2599}}) {
    SCOPED_TRACE(c.code);
    m_seen.clear();
    ASSERT_EQ(Feed(489, {c.code}), 1u);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].message, UI_MSG_PARTY_ENTRY_RESULT);
    EXPECT_EQ(m_seen[0].words[0], c.code);
    EXPECT_EQ(m_seen[0].words[1], 8u);
    EXPECT_EQ(Coded(m_seen[0].words[2]), Text(c.text));
  }
  // Text indexes past the table are dropped with a log line.
  m_seen.clear();
  EXPECT_EQ(Feed(491, {8}), 1u);
  EXPECT_EQ(Feed(492, {200}), 1u);
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(m_logs.size(), 2u);
  ASSERT_EQ(Feed(492, {7}), 1u);
  EXPECT_EQ(Coded(m_seen[0].words[1]), Text(51804));
  // A server text that is no valid coded text is not shown.
  m_seen.clear();
  EXPECT_EQ(Feed(PartyRecord(490).S(u"\x0001broken", 122)), 1u);
  EXPECT_TRUE(m_seen.empty());
}

TEST_F(PartyTest, EntryStateTakesTheLockAndLeavingNeedsCompany) {
  OwnParty(7, {A}, true);
  PartyCliLeave();
  EXPECT_TRUE(m_sent.empty());  // alone
  ASSERT_EQ(Feed(PartyRecord(479).U(2).U(1).S(u"", 122)), 1u);
  EXPECT_TRUE(PartyCliIsMembershipLocked());
  EXPECT_TRUE(PartyCliIsEntering());
  ASSERT_EQ(Feed(PartyRecord(479).U(3).U(0).S(u"", 122)), 1u);
  EXPECT_TRUE(PartyCliIsEntryBlocked());
  EXPECT_EQ(Seen(UI_MSG_PARTY_ENTERING).size(), 1u);
  PartyCliEnterMission(0);
  EXPECT_EQ(Seen(UI_MSG_PARTY_ENTRY_RESULT).back().words[0], 42u);
  ASSERT_EQ(Feed(PartyRecord(479).U(0).U(0).S(u"", 122)), 1u);
  EXPECT_FALSE(PartyCliIsMembershipLocked());
  ASSERT_EQ(Feed(456, {0, A, H1, 1, 0}), 1u);
  PartyCliLeave();
  EXPECT_EQ(m_sent.back(), (std::vector<MsgFieldValue>{161}));
}

// ---------------------------------------------------------------------------
// Battle guide and party search

TEST_F(PartyTest, BattleGuideStoresEntriesAndFiltersByTournament) {
  OwnParty(7, {A}, true);
  auto battle = [](uint32_t id, uint32_t index, uint32_t kind, uint32_t tournament) {
    return PartyRecord(id).U(index).U(kind).S(u"Arena", 32).U(1).U(2).U(tournament);
  };
  ASSERT_EQ(Feed(battle(441, 3, 6, 0)), 1u);
  EXPECT_TRUE(Seen(UI_MSG_PARTY_BATTLES).empty());
  ASSERT_EQ(Feed(battle(441, 5, 3, 0)), 1u);
  ASSERT_EQ(Feed(battle(443, 6, 3, 42)), 1u);  // a tournament nobody knows
  EXPECT_EQ(Seen(UI_MSG_PARTY_BATTLES).size(), 1u);
  ASSERT_TRUE(PartyCliGetPartyBattle(3));
  uint32_t position = 0;
  PartyCliBattle *b = PartyCliFindPartyBattle(&position);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->index, 5u);
  EXPECT_EQ(PartyCliFindPartyBattle(&position), nullptr);

  // Joining needs an active party.
  PartyCliJoinBattle(5, u"go");
  EXPECT_EQ(Seen(UI_MSG_PARTY_ENTRY_RESULT).back().words[0], 42u);
  ASSERT_EQ(Feed(447), 1u);
  PartyCliJoinBattle(5, u"go");
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0][0], 163u);
  EXPECT_EQ(m_sent[0][1], 5u);
  EXPECT_EQ(m_texts[0], u"go");
}

TEST_F(PartyTest, SearchEntriesMarksAndRequests) {
  OwnParty(7, {A}, true);
  auto entry = [](uint32_t searchId, uint32_t kind, uint32_t value3) {
    return PartyRecord(483).U(searchId).U(16).U(3).U(4).U(5).U(kind).U(value3)
        .S(u"comment", 32).S(u"name", 20).U(10).U(11).U(12).U(13);
  };
  ASSERT_EQ(Feed(entry(4, 1, 2)), 1u);
  ASSERT_EQ(Feed(entry(9, 1, 2)), 1u);
  ASSERT_EQ(Feed(484, {4}), 1u);
  m_seen.clear();

  ASSERT_EQ(Feed(481, {4, 30}), 1u);  // 30 has no entry
  EXPECT_TRUE(m_seen.empty());
  EXPECT_FALSE(PartyCliIsSearchRequestTo(30));
  ASSERT_EQ(Feed(481, {4, 9}), 1u);
  ASSERT_EQ(Feed(481, {9, 4}), 1u);
  EXPECT_TRUE(PartyCliIsSearchRequestTo(9));
  EXPECT_TRUE(PartyCliIsSearchRequestFrom(9));

  m_seen.clear();
  ASSERT_EQ(Feed(488, {9, 1, 2}), 1u);  // the stored values
  EXPECT_TRUE(m_seen.empty());
  ASSERT_EQ(Feed(488, {9, 6, 2}), 1u);
  ASSERT_EQ(Feed(486, {9, 4, 5}), 1u);  // the same values all the same
  ASSERT_EQ(m_seen.size(), 2u);
  EXPECT_EQ(m_seen[0].words[1], 4u);
  EXPECT_EQ(m_seen[1].words, (std::vector<MsgFieldValue>{(MsgFieldValue)PartyCliGetSearchEntry(9), 1}));
  EXPECT_EQ(PartyCliGetSearchEntry(9)->kind, 6u);

  ASSERT_EQ(Feed(484, {4}), 1u);
  EXPECT_FALSE(PartyCliIsSearchRequestTo(9));
  EXPECT_FALSE(PartyCliIsSearchRequestFrom(9));

  // A name or description with control words would break the texts they go
  // into: the message ends the connection and the entry stays as it was.
  for (const char16_t *comment : {u"a\x01" u"b", u"\x09"}) {
    auto bad = PartyRecord(483).U(9).U(16).U(3).U(4).U(5).U(1).U(2).S(comment, 32).S(u"name", 20)
        .U(10).U(11).U(12).U(13);
    EXPECT_EQ(Feed(bad), 0u);
  }
  EXPECT_EQ(Feed(PartyRecord(483).U(12).U(16).U(3).U(4).U(5).U(1).U(2).S(u"", 32).S(u"n\x02", 20)
                     .U(10).U(11).U(12).U(13)), 0u);
  EXPECT_EQ(PartyCliGetSearchEntry(12), nullptr);
  EXPECT_EQ(std::u16string(PartyCliGetSearchEntry(9)->comment), u"comment");

  PartyCliSetSearchEntry(2, u"looking for more", 77);  // no entry 77
  PartyCliSetSearchEntry(2, u"looking for more", 9);
  ASSERT_EQ(m_sent.size(), 2u);
  EXPECT_EQ(m_sent[0][3], 0u);
  EXPECT_EQ(m_sent[1][3], 9u);
  PartyCliSearchRequest(77);
  EXPECT_EQ(m_sent.size(), 2u);
}

// ---------------------------------------------------------------------------
// What the mission client asks of the party

TEST(PartyCliServicesTest, DefaultsNameTheRealModules) {
  const PartyCliServices *s = PartyCliGetServices();
  EXPECT_EQ(s->displayCodedText, CommCliDisplayCodedText);
  EXPECT_EQ(s->playerGetAgent, CharCliPlayerGetAgent);
  EXPECT_EQ(s->refreshCharView, AvCharRefreshAlertFlag);
  EXPECT_EQ(s->refreshCharViews, AvRefreshAllAlertFlags);
  for (const void *entry : {(const void *)s->send, (const void *)s->broadcast,
                            (const void *)s->log})
    EXPECT_TRUE(entry);
}

TEST_F(PartyTest, MissionClientSeesTheOwnTeamAndTheEntryBlock) {
  std::vector<uint32_t> notices;  // the notice kinds of 0x1000013b
  static std::vector<uint32_t> *s_notices;
  s_notices = &notices;
  m_host.broadcast = [](uint32_t message, const void *payload) {
    if (message == UI_MSG_MISSION_TOURNAMENT_NOTICE)
      s_notices->push_back((uint32_t)((const uintptr_t *)payload)[1]);
    if (message == UI_MSG_MISSION_OUTCOME_TEXT)
      s_notices->push_back(1000);
  };
  MissionCliCurrentContext()->missionId = 5;
  m_mission.missionTypes[5] = 4;
  OwnParty(7, {A}, true);
  // The team of the own party's id is the player's: kind 16 shows for it.
  ASSERT_EQ(Feed(PartyRecord(435).U(7).U(77).U(0).U(0).U(0).S(u"Ours", 20)), 1u);
  ASSERT_EQ(Feed(PartyRecord(435).U(8).U(88).U(0).U(0).U(0).S(u"Theirs", 20)), 1u);
  ASSERT_EQ(Feed(406, {16, 88}), 1u);
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(Feed(406, {16, 77}), 1u);
  EXPECT_EQ(notices, (std::vector<uint32_t>{1000}));

  notices.clear();
  ASSERT_EQ(Feed(375, {3, 1, 5000, 0, 0, 0, 1600, 1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0,
                       2}),
            1u);
  ASSERT_EQ(Feed(PartyRecord(379).U(3).U(1).U(4).S(u"Ours", 64)), 1u);  // not blocked
  ASSERT_EQ(Feed(451, {1}), 1u);                                 // blocked, not entering
  ASSERT_EQ(Feed(PartyRecord(479).U(2).U(0).S(u"", 122)), 1u);   // blocked, entering, leader
  ASSERT_EQ(Feed(451, {0}), 1u);                                 // entry state 2 blocks nothing
  EXPECT_EQ(notices, (std::vector<uint32_t>{5, 4, 6, 5}));
}

}  // namespace
