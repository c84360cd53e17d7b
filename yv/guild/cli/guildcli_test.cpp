// The guild table, the own guild, the alliance and the guild mission table
// as the server's messages build them.
#include "engine/text/text.h"
#include "yv/guild/cli/guildfixture_test.h"

namespace {

// Guild 3 is the one known guild, so each read below can be checked against an unknown id and then
// against a real record. At level 25 its cape shows, since capes read from level 20
// (GUILD_LEVEL_CAPE).
TEST_F(GuildTest, UnknownGuildsReadTheirDefaults) {
  ASSERT_EQ(Info(3, 0x33, u"Known", 25), 1u);
  // Both start at values that are not the defaults (4 and 0), so the checks pass only if the call
  // writes its outputs for an unknown guild too.
  uint32_t faction = 0, points = 9;
  // 0 stands for the own guild, of which there is none yet; 2 and 4 are the neighbours of the
  // known id; 70000 is above any 16-bit wire id and so lies past the table.
  for (uint32_t guild : {0u, 2u, 4u, 70000u}) {
    SCOPED_TRACE(guild);
    EXPECT_EQ(GuildCliGetGuildName(guild), nullptr);
    EXPECT_EQ(GuildCliGetGuildTag(guild), nullptr);
    EXPECT_EQ(GuildCliGetGuildLevel(guild), 0u);
    EXPECT_EQ(GuildCliGetGuildCape(guild), nullptr);
    EXPECT_EQ(GuildCliGetGuildTerritory(guild), (uint32_t)GUILD_NO_TERRITORY);
    GuildCliGetGuildFaction(guild, &faction, &points);
    EXPECT_EQ(faction, (uint32_t)GUILD_NO_FACTION);
    EXPECT_EQ(points, 0u);
  }
  EXPECT_EQ(GuildCliGetGuildHallMissionId(), (uint32_t)GUILD_NO_MISSION);
  EXPECT_EQ(std::u16string(GuildCliGetGuildName(3)), u"Known");
  EXPECT_EQ(std::u16string(GuildCliGetGuildTag(3)), u"TAG");
  ASSERT_NE(GuildCliGetGuildCape(3), nullptr);
  EXPECT_EQ(GuildCliGetGuildCape(3)[6], 106u);
}

// The record under an id is judged by its GUID: the same GUID means the same guild and keeps the
// values that the short form lacks, while a different GUID means the id was given to another guild
// and the old values must not be read as its own.
TEST_F(GuildTest, ShortFormForAnotherGuildForgetsWhatOnlyTheLongFormCarries) {
  // The numbers after the name are territory 3, second score 11, first score 22, standing 33 and
  // flags 1. The message's flag bits are not the record's: 1 here reads as marked, which
  // GUILD_FLAG_MARKED holds as 0x04.
  ASSERT_EQ(InfoFull(7, 0x77, u"Old", 3, 11, 22, 33, 1), 1u);
  EXPECT_EQ(GuildCliGetGuildStanding(7), 33u);
  EXPECT_EQ(GuildCliGetGuildScore1(7), 22u);
  EXPECT_EQ(GuildCliGetGuildScore2(7), 11u);
  EXPECT_EQ(GuildCliGetGuildTerritory(7), 3u);
  EXPECT_TRUE(GuildCliIsGuildMarked(7));

  // The same guild in the short form keeps them, but for the second score.
  ASSERT_EQ(Info(7, 0x77, u"Old"), 1u);
  EXPECT_EQ(GuildCliGetGuildStanding(7), 33u);
  EXPECT_EQ(GuildCliGetGuildScore2(7), 0u);
  EXPECT_TRUE(GuildCliIsGuildMarked(7));

  // Another guild under id 7: flags, standing, first score and territory go.
  ASSERT_EQ(Info(7, 0x78, u"New"), 1u);
  EXPECT_EQ(std::u16string(GuildCliGetGuildName(7)), u"New");
  EXPECT_EQ(GuildCliGetGuildStanding(7), 0u);
  EXPECT_EQ(GuildCliGetGuildScore1(7), 0u);
  EXPECT_EQ(GuildCliGetGuildTerritory(7), (uint32_t)GUILD_NO_TERRITORY);
  EXPECT_FALSE(GuildCliIsGuildMarked(7));

  // The long form overwrites them anyway, and flag bit 1 makes it the host.
  ASSERT_EQ(InfoFull(7, 0x79, u"Third", 2, 1, 2, 3, 2), 1u);
  EXPECT_EQ(GuildCliGetGuildStanding(7), 3u);
  EXPECT_EQ(GuildCliGetHostGuildId(), 7u);
  // Nothing is cleared during the test, so the notices add up: two long forms (GUIDs 0x77 and
  // 0x79) and two short ones (0x77 again and 0x78), each form with its own UI message.
  ASSERT_EQ(Seen(UI_MSG_GUILD_INFO_FULL).size(), 2u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_INFO_FULL)[1].words[0], 7u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_INFO).size(), 2u);
}

// The stored sizes count the terminator: a name keeps 31 of its 40 characters, and a tag keeps 4,
// although the wire gives it six places and five are used here.
TEST_F(GuildTest, NamesAndTagsAreCutToTheirRoom) {
  const std::u16string longName(40, u'n');
  ASSERT_EQ(Feed(GuildRecord(291).U(1).G(1).S(longName, GUILD_NAME_CHARS).S(u"ABCDE", 6).U(1)
                     .Cape(0).U(4).U(0).U(0)),
            1u);
  EXPECT_EQ(std::u16string(GuildCliGetGuildName(1)), longName.substr(0, GUILD_NAME_CHARS - 1));
  EXPECT_EQ(std::u16string(GuildCliGetGuildTag(1)), u"ABCD");
}

// Message handlers answer 1 to go on and 0 to end the connection. Setting the own guild must fail
// before the rank changes, as the rank indexes the per-rank counters.
TEST_F(GuildTest, OwnGuildNeedsAKnownGuildAndARankWithACount) {
  // The second argument is the kind: one guest invitation, which joining a guild removes, and one
  // of kind 0, which must outlast it.
  ASSERT_EQ(Invitation(1, 2), 1u);
  ASSERT_EQ(Invitation(2, 0), 1u);
  EXPECT_EQ(OwnGuild(5, 0x55, 3), 0u);  // guild 5 unknown
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
  ASSERT_EQ(Info(5, 0x55, u"Mine", 45), 1u);
  // GUILD_RANKS is 6 and the ranks run from 0 to 5, so this is the first value without a counter.
  EXPECT_EQ(OwnGuild(5, 0x55, GUILD_RANKS), 0u);
  EXPECT_EQ(GuildCliGetPlayerRank(), 0u);
  ASSERT_EQ(m_logs.size(), 2u);
  EXPECT_NE(m_logs[0].find("guild (5), connection ended"), std::string::npos) << m_logs[0];

  m_seen.clear();
  ASSERT_EQ(OwnGuild(5, 0x55, 4), 1u);
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 5u);
  EXPECT_EQ(GuildCliGetPlayerRank(), 4u);
  EXPECT_EQ(GuildCliGetPlayerGuildGuid()[15], 0x55);
  EXPECT_EQ(std::u16string(GuildCliGetPlayerName()), u"Player");
  // Guest invitations (kind 2) go without a notice; the others stay.
  EXPECT_EQ(GuildCliGetInvitationCount(2), 0u);
  EXPECT_EQ(GuildCliGetInvitationCount(0), 1u);
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_OWN});
  const GuildSeen &own = m_seen[0];
  EXPECT_EQ(Text(own.words[0]), u"Mine");
  EXPECT_EQ(Text(own.words[1]), u"TAG");
  // The payload is name, tag and seven cape words, which puts the cape at words 2 to 8, with the
  // values 100 to 106.
  EXPECT_EQ(own.words[2], 100u);
  EXPECT_EQ(own.words[8], 106u);
  // The own entry leads an alliance of one.
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 5u);
  // Leading takes both the own guild at the head of the alliance and the player at rank 5. He has
  // rank 4 until message 288 names his guild; a 288 for the unknown guild 6 is refused and leaves
  // the rank at 5.
  EXPECT_FALSE(GuildCliIsAllianceLeader());
  ASSERT_EQ(Feed(288, {5}), 1u);
  EXPECT_TRUE(GuildCliIsAllianceLeader());
  EXPECT_EQ(Feed(288, {6}), 0u);
  EXPECT_EQ(GuildCliGetPlayerRank(), 5u);
  // The hall counts from level 40.
  ASSERT_EQ(Feed(305, {300}), 1u);
  EXPECT_EQ(GuildCliGetGuildHallMissionId(), 300u);
  // The level falls from 45 to 39, one below GUILD_LEVEL_HALL, and the hall reads as none although
  // no message took mission 300 back.
  ASSERT_EQ(Feed(297, {5, 39}), 1u);
  EXPECT_EQ(GuildCliGetGuildHallMissionId(), (uint32_t)GUILD_NO_MISSION);
}

// The messages about one guild's values need it known; the own guild's are
// told to the UI.
TEST_F(GuildTest, GuildValuesNeedAKnownGuild) {
  // Guild 2 is the own one, guild 3 is known but foreign, and guild 9 is never announced, which
  // gives the three outcomes each message can have.
  ASSERT_EQ(Info(2, 2, u"Own"), 1u);
  ASSERT_EQ(Info(3, 3, u"Other"), 1u);
  ASSERT_EQ(OwnGuild(2, 2, 1), 1u);
  struct Case {
    uint32_t id;
    // The fields that follow the guild id; the last one is what the getter must return. Faction
    // and points come back through pointers, so that row has no getter and is checked after the
    // loop.
    std::vector<uint32_t> values;
    uint32_t notice;
    uint32_t (*read)(uint32_t);
  } cases[] = {
      {289, {41}, UI_MSG_GUILD_SCORE2, GuildCliGetGuildScore2},
      {296, {42}, UI_MSG_GUILD_STANDING, GuildCliGetGuildStanding},
      {307, {43}, UI_MSG_GUILD_SCORE1, GuildCliGetGuildScore1},
      {297, {44}, UI_MSG_GUILD_LEVEL, GuildCliGetGuildLevel},
      {293, {1, 45}, UI_MSG_GUILD_FACTION, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    m_seen.clear();
    m_logs.clear();
    auto fields = [&](uint32_t guild) {
      std::vector<uint32_t> f = {guild};
      f.insert(f.end(), c.values.begin(), c.values.end());
      return f;
    };
    EXPECT_EQ(Feed(c.id, fields(9)), 0u);
    EXPECT_EQ(m_logs.size(), 1u);
    EXPECT_TRUE(m_seen.empty());
    ASSERT_EQ(Feed(c.id, fields(3)), 1u);
    // The level is told for every guild, the rest for the own one only.
    EXPECT_EQ(m_seen.size(), c.id == 297 ? 1u : 0u);
    ASSERT_EQ(Feed(c.id, fields(2)), 1u);  // the own guild
    // The notices of guild 3 are still in the record, so the level message counts two here (one
    // per guild) and the others one.
    ASSERT_EQ(Seen(c.notice).size(), c.id == 297 ? 2u : 1u);
    if (c.read) {
      EXPECT_EQ(c.read(3), c.values.back());
      // Guild 0 resolves to the own guild, so this reads guild 2.
      EXPECT_EQ(c.read(0), c.values.back());
    }
  }
  uint32_t faction, points;
  GuildCliGetGuildFaction(0, &faction, &points);
  EXPECT_EQ(faction, 1u);
  EXPECT_EQ(points, 45u);
}

TEST_F(GuildTest, LeadingAllianceEntryGoesFirstAndOwnEntryStandsAlone) {
  ASSERT_EQ(Info(1, 1, u"Own", 1, 2, 10), 1u);
  ASSERT_EQ(OwnGuild(1, 1, 5), 1u);
  // With an empty list the own entry is the alliance.
  const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr);
  // The own entry is kept outside the list, and the enumeration falls back on it when the list is
  // empty. Passing it back must end the walk, or callers would loop for ever.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->guildId, 1u);
  EXPECT_EQ(GuildCliEnumAllianceGuilds(e), nullptr);
  uint32_t faction, points;
  GuildCliGetAllianceFaction(&faction, &points);
  EXPECT_EQ(faction, 2u);
  EXPECT_EQ(points, 10u);
  EXPECT_EQ(GuildCliGetAllianceMemberKind(0), (uint32_t)GUILD_ALLIANCE_LEADING);
  GuildCliLeaveAlliance(77);  // the own guild leads: nothing at all
  EXPECT_TRUE(m_sent.empty());

  ASSERT_EQ(Info(2, 2, u"Member", 1, 2, 20), 1u);
  ASSERT_EQ(Info(3, 3, u"Leader", 1, 2, 30), 1u);
  ASSERT_EQ(Info(4, 4, u"Other side", 1, 3, 40), 1u);
  m_seen.clear();
  // The arguments are guild id, GUID and kind. Guilds 2, 4 and 1 are appended in order of arrival,
  // and guild 3, of the leading kind, goes to the front, giving 3, 2, 4, 1.
  ASSERT_EQ(Alliance(2, 2, 2), 1u);
  ASSERT_EQ(Alliance(4, 4, 2), 1u);
  ASSERT_EQ(Alliance(1, 1, 1), 1u);
  ASSERT_EQ(Alliance(3, 3, GUILD_ALLIANCE_LEADING), 1u);
  std::vector<uint32_t> order;
  for (e = GuildCliEnumAllianceGuilds(nullptr); e; e = GuildCliEnumAllianceGuilds(e))
    order.push_back(e->guildId);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 4, 1}));
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 3u);
  // The player still has rank 5, but guild 3 now heads the alliance.
  EXPECT_FALSE(GuildCliIsAllianceLeader());
  EXPECT_TRUE(GuildCliIsAllied(2));
  // The leading entry made the own entry's id go away first.
  ASSERT_EQ(Seen(UI_MSG_GUILD_ALLIANCE_REMOVED).size(), 1u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_ALLIANCE_REMOVED)[0].words[0], 1u);
  // The points of entries of kind 2 or more in the leader's faction: 30 and 20.
  GuildCliGetAllianceFaction(&faction, &points);
  EXPECT_EQ(faction, 2u);
  // Guild 3 gives 30 and guild 2 gives 20. Guild 4's 40 points are left out because its faction is
  // 3, not 2, and the own guild's 10 because its listed entry is of kind 1.
  EXPECT_EQ(points, 50u);
  GuildCliLeaveAlliance(78);
  // With guild 3 leading, the request goes out: message id 187, then the transaction id.
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0].fields, (std::vector<MsgFieldValue>{187, 78}));

  // The leader leaves: its entry goes, and the own entry is told again.
  m_seen.clear();
  ASSERT_EQ(Feed(GuildRecord(282).G(3)), 1u);
  EXPECT_FALSE(GuildCliIsAllied(3));
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_REMOVED,
                                               UI_MSG_GUILD_ALLIANCE_ADDED}));
  // The payload word is a pointer to the client's entry and not a copy, so it can be read only
  // while that entry lives.
  EXPECT_EQ(((const GuildCliAllianceEntry *)m_seen[1].words[0])->guildId, 1u);

  // The own guild's entry going means the own guild left: the list goes.
  m_seen.clear();
  ASSERT_EQ(Feed(GuildRecord(282).G(1)), 1u);
  // Guilds 2 and 4 were still listed; they go under the one cleared notice, with no removal notice
  // each.
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_CLEARED,
                                               UI_MSG_GUILD_ALLIANCE_ADDED}));
  e = GuildCliEnumAllianceGuilds(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->guildId, 1u);
  EXPECT_EQ(GuildCliEnumAllianceGuilds(e), nullptr);
}

TEST_F(GuildTest, AllianceEntryOfAGUIDAlreadyThereIsReplaced) {
  ASSERT_EQ(Info(2, 2, u"A"), 1u);
  ASSERT_EQ(Alliance(2, 2, 2, 5), 1u);
  m_seen.clear();
  // The same GUID with a new kind and value: the old entry is withdrawn before the new one is
  // announced, so a UI list keyed by guild doesn't show it twice.
  ASSERT_EQ(Alliance(2, 2, 1, 6), 1u);
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_REMOVED,
                                               UI_MSG_GUILD_ALLIANCE_ADDED}));
  const GuildCliAllianceEntry *e = GuildCliEnumAllianceGuilds(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 6u);
  EXPECT_EQ(GuildCliEnumAllianceGuilds(e), nullptr);

  // An unknown guild only logs.
  m_seen.clear();
  // Unlike the messages about a guild's values, this one answers 1 for an unknown guild: it is
  // dropped and the connection stays.
  ASSERT_EQ(Alliance(9, 9, 2), 1u);
  EXPECT_TRUE(m_seen.empty());
  EXPECT_EQ(m_logs, std::vector<std::string>{"Guild: 9 Rank: 2"});

  // Kind 2 first removes the invitations of kind 0, each with its notice.
  ASSERT_EQ(Invitation(1, 0), 1u);
  ASSERT_EQ(Invitation(2, 1), 1u);
  ASSERT_EQ(Invitation(3, 0), 1u);
  m_seen.clear();
  ASSERT_EQ(Info(4, 4, u"B"), 1u);
  ASSERT_EQ(Alliance(4, 4, 2), 1u);
  ASSERT_EQ(Seen(UI_MSG_GUILD_INVITATION_REMOVED).size(), 2u);
  // Slots count from 1, as slot 0 stays null. The invitations took slots 1, 2 and 3 with kinds 0,
  // 1 and 0, so 1 and 3 go and slot 2 remains.
  EXPECT_EQ(Seen(UI_MSG_GUILD_INVITATION_REMOVED)[0].words[0], 1u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_INVITATION_REMOVED)[1].words[0], 3u);
  EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);
  EXPECT_EQ(GuildCliGetInvitationCount(1), 1u);
}

TEST_F(GuildTest, AllianceEntriesGetTheirNewIdsAfterTheGuildsWereReset) {
  ASSERT_EQ(Info(1, 1, u"Own"), 1u);
  ASSERT_EQ(Info(6, 6, u"Leader"), 1u);
  ASSERT_EQ(OwnGuild(1, 1, 3), 1u);
  ASSERT_EQ(Alliance(6, 6, GUILD_ALLIANCE_LEADING), 1u);
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 6u);

  // Guild ids hold for one map connection, GUIDs for good. The reset zeroes the ids but keeps the
  // alliance entries, which are matched again by GUID as guild information arrives.
  GuildCliResetGuilds();
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 0u);
  EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
  EXPECT_EQ(GuildCliGetGuildName(6), nullptr);
  // The next map numbers the guilds anew.
  ASSERT_EQ(Info(12, 1, u"Own"), 1u);
  // Only the own guild has been announced on the new map, so the leader's entry still has id 0; it
  // gets 14 from the next message, which carries GUID 6.
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 0u);
  ASSERT_EQ(Info(14, 6, u"Leader"), 1u);
  EXPECT_EQ(GuildCliGetAllianceLeaderGuildId(), 14u);
  EXPECT_TRUE(GuildCliIsAllied(14));
  EXPECT_TRUE(GuildCliIsAllied(12));  // the own entry's GUID
  EXPECT_EQ(GuildCliGetAllianceMemberKind(14), (uint32_t)GUILD_ALLIANCE_LEADING);
  EXPECT_EQ(GuildCliGetAllianceMemberGuid(14)[0], 6);
  EXPECT_EQ(GuildCliGetAllianceMemberGuid(13), nullptr);
}

// Records arrive one by one in any order, and message 286 closes the series. The same message arms
// the table so that the next record starts a new one.
TEST_F(GuildTest, GuildMissionTableIsSortedWhenCompleteAndRefilledAfter) {
  auto record = [](uint32_t mission, uint32_t side, const std::u16string &name) {
    return Feed(GuildRecord(285).U(mission).U(1).U(side).U(2).S(name, GUILD_NAME_CHARS)
                    .S(u"TT", 6).Cape(0));
  };
  ASSERT_EQ(record(50, 0, u"Fifty"), 1u);
  ASSERT_EQ(record(10, 1, u"Ten"), 1u);
  ASSERT_EQ(record(30, 0, u"Thirty"), 1u);
  // There are two sides, 0 and 1. The refused record must leave no trace, which the side counts of
  // 2 and 1 below confirm.
  EXPECT_EQ(record(40, 2, u"No side"), 0u);
  ASSERT_EQ(Feed(286, {99, 7}), 1u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_MISSIONS).size(), 1u);
  // Of the two fields of message 286, the getter returns the second.
  EXPECT_EQ(GuildCliGetMissionTableValue(), 7u);
  GuildCliContext *c = GuildCliGetContext();
  EXPECT_EQ(c->sideCounts[0], 2u);
  EXPECT_EQ(c->sideCounts[1], 1u);
  // The missions came as 50, 10, 30; the lookups cover the first, middle and last after sorting,
  // then a gap between them (20) and an id past the end (60).
  for (auto [mission, name] : {std::pair<uint32_t, const char16_t *>{10, u"Ten"},
                               {30, u"Thirty"}, {50, u"Fifty"}, {20, nullptr}, {60, nullptr}}) {
    SCOPED_TRACE(mission);
    const GuildCliMission *m = GuildCliFindMissionOwner(mission);
    EXPECT_EQ(m ? std::u16string(m->name) : u"(none)", name ? name : u"(none)");
  }
  // The first record of the next series empties the table.
  ASSERT_EQ(record(20, 1, u"Twenty"), 1u);
  EXPECT_EQ(c->missions.Count(), 1u);
  // The counts start again with the table; had they been kept, side 0 would still read 2 and side
  // 1 would read 2.
  EXPECT_EQ(c->sideCounts[0], 0u);
  EXPECT_EQ(c->sideCounts[1], 1u);
}

TEST_F(GuildTest, LeavingKeepsTheTableAndTheResetAlsoForgetsInvitations) {
  ASSERT_EQ(Info(1, 1, u"Own", 45), 1u);
  ASSERT_EQ(OwnGuild(1, 1, 5), 1u);
  ASSERT_EQ(Feed(GuildRecord(306).S(u"Hello", GUILD_MOTD_CHARS).S(u"Boss", 20)), 1u);
  ASSERT_EQ(Member(u"Ann", 2), 1u);
  ASSERT_EQ(Feed(GuildRecord(290).U(1).S(u"joined", 64)), 1u);
  ASSERT_EQ(Invitation(7, 1), 1u);
  ASSERT_EQ(Feed(310, {9}), 1u);

  // The order matters: 284 comes first and must leave the redirect word and the invitation, so
  // that 308 still has them to forget. 308 then runs with no own guild, and both notices go out
  // all the same.
  for (uint32_t id : {284u, 308u}) {
    SCOPED_TRACE(id);
    m_seen.clear();
    ASSERT_EQ(Feed(id), 1u);
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_CLEARED,
                                                 UI_MSG_GUILD_CLEARED}));
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    EXPECT_EQ(GuildCliGetPlayerRank(), 0u);
    EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"");
    EXPECT_EQ(GuildCliGetMemberData(1), nullptr);
    EXPECT_EQ(GuildCliGetEvent(0), nullptr);
    // With no own guild there is no own entry to stand alone, so the walk is empty from the start.
    EXPECT_EQ(GuildCliEnumAllianceGuilds(nullptr), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(1)), u"Own");
    EXPECT_EQ(GuildCliGetRedirectWord(), id == 284 ? 9u : 0u);
    EXPECT_EQ(GuildCliGetInvitationCount(1), id == 284 ? 1u : 0u);
  }

  m_seen.clear();
  // The full clear goes further than both messages: the guild table, which they left in place, is
  // emptied too.
  GuildCliClear();
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_ALLIANCE_CLEARED,
                                               UI_MSG_GUILD_CLEARED}));
  EXPECT_EQ(GuildCliGetGuildName(1), nullptr);
  EXPECT_EQ(GuildCliGetPlayerName(), nullptr);
}

TEST_F(GuildTest, MessageOfTheDayIsShownInChatUnlessEmpty) {
  ASSERT_EQ(Feed(GuildRecord(306).S(u"Raid at nine", GUILD_MOTD_CHARS).S(u"Boss", 20)), 1u);
  ASSERT_EQ(m_chat.size(), 1u);
  EXPECT_EQ(m_chat[0].first, (uint32_t)GUILD_COMM_TYPE);
  // The chat line is coded text: text id 532 with the author as the first literal and the message
  // as the second, and 0 ending the arguments.
  EXPECT_EQ(m_chat[0].second,
            std::u16string(TextEncodeIdArgs(GUILD_TEXT_MOTD, TEXT_PARAM_LITERAL_FIRST, u"Boss",
                                            TEXT_PARAM_LITERAL_FIRST + 1, u"Raid at nine", 0)));
  ASSERT_EQ(Seen(UI_MSG_GUILD_MOTD).size(), 1u);
  EXPECT_EQ(Text(Seen(UI_MSG_GUILD_MOTD)[0].words[1]), u"Boss");

  m_seen.clear();
  ASSERT_EQ(Feed(GuildRecord(306).S(u"", GUILD_MOTD_CHARS).S(u"Boss", 20)), 1u);
  // An empty message adds no chat line but still tells the UI, and its author is dropped, so both
  // payload texts are empty.
  EXPECT_EQ(m_chat.size(), 1u);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(Text(m_seen[0].words[0]), u"");
  EXPECT_EQ(Text(m_seen[0].words[1]), u"");
  EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"");

  // Control words would break the chat line's literal: the message goes,
  // what was there stays.
  ASSERT_EQ(Feed(GuildRecord(306).S(u"Kept", GUILD_MOTD_CHARS).S(u"Boss", 20)), 1u);
  // One case has the control character in the text, the other in the author, as both become
  // literals of the chat line. The literal is split after \x05 because b is a hex digit and would
  // otherwise join the escape.
  for (auto [text, author] : {std::pair<std::u16string, std::u16string>{u"a\x05" u"b", u"Boss"},
                              {u"fine", u"B\x01"}}) {
    m_seen.clear();
    // The answer is 1: such a message is logged and dropped, and the connection goes on.
    ASSERT_EQ(Feed(GuildRecord(306).S(text, GUILD_MOTD_CHARS).S(author, 20)), 1u);
    EXPECT_TRUE(m_seen.empty());
    EXPECT_EQ(std::u16string(GuildCliGetMotd()), u"Kept");
    EXPECT_EQ(std::u16string(GuildCliGetMotdAuthor()), u"Boss");
  }
  // The two chat lines are "Raid at nine" and "Kept"; the two log lines belong to the refused
  // messages.
  EXPECT_EQ(m_chat.size(), 2u);
  EXPECT_EQ(m_logs.size(), 2u);
}

TEST_F(GuildTest, RedirectWordOnlyRisesUntilZero) {
  struct Step {
    uint32_t value, word;
  } steps[] = {{9, 9}, {5, 9}, {12, 12}, {0, 0}, {3, 3}};
  // Each step builds on the word before it: 5 is below 9 and is ignored, 12 raises it, 0 resets
  // it, and after that even 3 is accepted.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.value);
    ASSERT_EQ(Feed(310, {s.value}), 1u);
    EXPECT_EQ(GuildCliGetRedirectWord(), s.word);
  }
  EXPECT_TRUE(m_seen.empty());
  ASSERT_EQ(Feed(287), 1u);
  EXPECT_EQ(GuildCliIsReady(), 1u);
  ASSERT_EQ(Feed(311), 1u);
  // None of the redirect messages told the UI anything, so the whole record is one notice each
  // from 287 and 311.
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_READY, UI_MSG_GUILD_DE}));
}

}  // namespace
