// Teams, outcome notices, score timers and tournaments of the mission
// client, fed with the server's records on a fake clock.
#include "yv/mission/cli/mcgame.h"

#include <gtest/gtest.h>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/mission/cli/mcfixture_test.h"
#include "yv/mission/cli/mcproto.h"

namespace {

// One broadcast, copied out while it is being delivered, so a test can check it after the payload
// has gone.
struct Seen {
  uint32_t message;
  std::vector<uintptr_t> words;
  std::u16string text, second;  // of an outcome notice
  uint32_t color;
};

// Each test gets a new interactive context, host and clock, so nothing carries over between tests.
// The test pointer, party id and blocked flag are static because hooks and broadcast are plain
// function pointers, whose lambdas cannot capture the fixture.
class MissionGameTest : public testing::Test {
protected:
  static inline MissionGameTest *s_test;
  static inline uint32_t s_partyId;
  static inline bool s_blocked;
  MissionFake m_fake;
  MissionCliHost m_host = {};
  PropContext *m_context = nullptr;
  std::vector<Seen> m_seen;
  MissionCliPartyHooks m_hooks = {
      [] { return s_partyId; },
      [] { return s_blocked; },
      [] { return false; },
      [] { return false; },
  };

  // How many pointer-sized words the broadcast hook may read from a payload. A message that is not
  // listed gives 0, so its payload is never read as words; add a message here before checking its
  // words.
  static uint32_t Words(uint32_t message) {
    switch (message) {
      case UI_MSG_MISSION_TOURNAMENT_NOTICE: return 4;
      case UI_MSG_MISSION_TOURNAMENT_PARTIES:
      case UI_MSG_MISSION_SCORE: return 2;
      case UI_MSG_MISSION_SCORE_REMOVED: return 1;
      default: return 0;
    }
  }

  void SetUp() override {
    s_test = this;
    s_partyId = 0;
    s_blocked = false;
    MissionFake::s_fake = &m_fake;
    m_host = MissionFake::Host();
    m_host.broadcast = [](uint32_t message, const void *payload) {
      Seen seen = {message, {}, {}, {}, 0};
      if (message == UI_MSG_MISSION_OUTCOME_TEXT) {
        const MissionCliOutcomeText *n = (const MissionCliOutcomeText *)payload;
        seen.text = n->text;
        // The marker keeps a null second text apart from an empty one.
        seen.second = n->secondText ? n->secondText : u"(none)";
        seen.color = n->color;
      }
      const uintptr_t *words = (const uintptr_t *)payload;
      for (uint32_t i = 0; words && i < Words(message); ++i)
        seen.words.push_back(words[i]);
      s_test->m_seen.push_back(seen);
    };
    MissionCliSetHost(&m_host);
    MissionCliSetPartyHooks(&m_hooks);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    TimeContextStart(TimeSecondsToFileTime(800000000), 1);
    // The context must be current before it is fetched here. The map is set by hand because teams
    // are valid only on a game map.
    c = MissionCliCurrentContext();
    c->map = MISSION_MAP_GAME;
  }
  void TearDown() override {
    // The context is deselected, then destroyed, while host and hooks are still installed; they
    // point into this fixture and must be taken out before it goes.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    MissionCliSetPartyHooks(nullptr);
    MissionCliSetHost(nullptr);
    MissionFake::s_fake = nullptr;
  }

  // Builds a record and runs the handler that its first word selects; the tests read 1 as accepted
  // and 0 as a fault. Field indices start at 0 after the message id. For a text field the word
  // gives the room in characters: in Team, field 5 holds 20, so "Reds" takes 40 bytes, zero-filled
  // after the text. A text must fit its room.
  static uint32_t Feed(std::vector<uint32_t> words, std::vector<std::pair<size_t, std::u16string>> texts = {}) {
    // Texts go in at their field index, in their whole room.
    std::vector<uint8_t> record;
    size_t field = 0;
    auto put = [&](uint32_t v) {
      size_t at = record.size();
      record.resize(at + 4);
      BytePutLe32(record.data() + at, v);
    };
    put(words[0]);
    for (size_t i = 1; i < words.size(); ++i, ++field) {
      for (auto &t : texts) {
        if (t.first == field) {
          uint32_t chars = (uint32_t)words[i];
          size_t at = record.size();
          record.resize(at + 2 * chars);
          for (size_t k = 0; k < t.second.size(); ++k)
            BytePutLe16(record.data() + at + 2 * k, t.second[k]);
          // Leaves the search and skips the put below, which would otherwise write the room size
          // into the record as a field of its own.
          goto next;
        }
      }
      put(words[i]);
    next:;
    }
    MissionCliRecvProc proc = MissionCliGetRecvProc(words[0]);
    EXPECT_TRUE(proc);
    return proc ? proc(record.data(), nullptr) : 0;
  }
  // 435 {team id, key, flags, colour, territory, name}.
  static uint32_t Team(uint32_t id, uint32_t key, uint32_t flags, uint32_t colour) {
    return Feed({435, id, key, flags, colour, 3, 20}, {{5, u"Reds"}});
  }
  // 375 with the fields the notice reads.
  static uint32_t Tournament(uint32_t id, uint32_t kind, uint32_t state, uint32_t serverNow,
                             uint32_t next) {
    return Feed({375, id, kind, 5000, 0, 0, 0, next, serverNow, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                 0, 0, 0, 0, state});
  }
  static uint32_t Registration(uint32_t key, uint32_t kind, uint32_t value) {
    // The room of 64 characters is the record's, not the 32 of MISSION_TOURNAMENT_NAME_CHARS.
    return Feed({379, key, kind, value, 64}, {{3, u"Our party"}});
  }
  std::vector<Seen> Of(uint32_t message) const {
    std::vector<Seen> out;
    for (const Seen &s : m_seen)
      if (s.message == message)
        out.push_back(s);
    return out;
  }

  MissionCliContext *c = nullptr;
};

TEST_F(MissionGameTest, TeamsSharingAKeyAreFoundInTheOrderTheyCame) {
  ASSERT_EQ(Team(4, 77, TEAM_PARTY_FLAG_ACCOUNT, 1), 1u);
  ASSERT_EQ(Team(2, 77, TEAM_PARTY_FLAG_GUILD | TEAM_FLAG_CAPE, 2), 1u);
  // Team 4 arrived first, so it is found first although 2 is the lower id. Past the last match the
  // answer is 0.
  EXPECT_EQ(MissionCliFindTeam(77, 0), 4u);
  EXPECT_EQ(MissionCliFindTeam(77, 1), 2u);
  EXPECT_EQ(MissionCliFindTeam(77, 2), 0u);
  EXPECT_TRUE(MissionCliValidateTeam(77));
  EXPECT_FALSE(MissionCliValidateTeam(78));
  EXPECT_EQ(MissionCliGetTeamCount(), 2u);
  EXPECT_EQ(MissionCliGetTeamTerritory(4), 3u);
  EXPECT_EQ(MissionCliGetTeamTerritory(5), 7u);
  EXPECT_EQ(MissionCliGetTeamColor(2), 2u);

  // 434 carries {team id, rank, rating, name} for an account party. From then on the name comes
  // from it and no longer from the "Reds" of 435.
  ASSERT_EQ(Feed({434, 4, 9, 1500, 20}, {{3, u"Ours"}}), 1u);
  EXPECT_EQ(MissionCliGetTeamRank(4), 9u);
  EXPECT_EQ(MissionCliGetTeamRating(4), 1500u);
  EXPECT_EQ(std::u16string(MissionCliGetTeamName(4)),
            std::u16string(TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ours", 0)));
  EXPECT_EQ(MissionCliGetTeamGuildCape(2), nullptr);  // no guild information yet
  // 436 carries the team id, seven cape values, rank, rating, name and tag, which puts the texts
  // at fields 10 and 11. The sixth cape value is the 16-bit one, and 600 would not survive being
  // cut to 8 bits.
  ASSERT_EQ(Feed({436, 2, 1, 2, 3, 4, 5, 600, 7, 3, 1400, 32, 6}, {{10, u"Guild"}, {11, u"TAG"}}),
            1u);
  ASSERT_TRUE(MissionCliGetTeamGuildCape(2));
  EXPECT_EQ(MissionCliGetTeamGuildCape(2)->values[5], 600u);
  EXPECT_EQ(MissionCliGetTeamRank(2), 3u);

  // Faults of the server: an occupied slot, information of the other kind
  // or for no team.
  EXPECT_EQ(Team(4, 90, 0, 0), 0u);
  // Team 2 is a guild party, so account information for it is refused; team 9 does not exist.
  EXPECT_EQ(Feed({434, 2, 1, 1, 20}, {{3, u"x"}}), 0u);
  EXPECT_EQ(Feed({434, 9, 1, 1, 20}, {{3, u"x"}}), 0u);
  EXPECT_EQ(MissionCliGetTeamCount(), 2u);
}

// With a limit the timer shows what is left and stops at 0: 60000 less 10000 is 50000. With limit
// 0 it shows the time passed instead.
TEST_F(MissionGameTest, ScoreTimersCountDownAndFreeze) {
  struct Case {
    uint32_t limit, afterMs, expect;
  };
  const Case cases[] = {{60000, 10000, 50000}, {60000, 60000, 0}, {60000, 70000, 0},
                        {0, 10000, 10000}};
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // All four entries start at the same clock reading, so the advances below add up to 10, 60 and
    // 70 seconds for each. The timed flag alone is enough to make them run.
    ASSERT_EQ(Feed({428, i, MISSION_SCORE_FLAG_TIMED, cases[i].limit, 122, 5, 122, 1, 2, 3},
                   {{3, u"Time"}, {5, u""}}),
              1u);
  }
  TimeContextAdvance(10000);
  EXPECT_EQ(MissionCliGetScoreTimer(0), 50000u);
  EXPECT_EQ(MissionCliGetScoreTimer(3), 10000u);
  TimeContextAdvance(50000);
  EXPECT_EQ(MissionCliGetScoreTimer(1), 0u);
  TimeContextAdvance(10000);
  EXPECT_EQ(MissionCliGetScoreTimer(2), 0u);
  // 431 freezes with the server's value; 430 runs on from there.
  ASSERT_EQ(Feed({431, 0, 20000}), 1u);
  // 20000 is the time used up, so 60000 less 20000 leaves 40000, and the 5 seconds passing here
  // change nothing.
  TimeContextAdvance(5000);
  EXPECT_EQ(MissionCliGetScoreTimer(0), 40000u);
  // The 0 in 430 does not restart the count: after 5 more seconds 40000 has become 35000, not
  // 55000.
  ASSERT_EQ(Feed({430, 0, 0}), 1u);
  TimeContextAdvance(5000);
  EXPECT_EQ(MissionCliGetScoreTimer(0), 35000u);
  ASSERT_EQ(Feed({429, 0}), 1u);
  EXPECT_EQ(MissionCliGetScoreTimer(0), 0u);
  EXPECT_EQ(MissionCliGetScoreTimer(99), 0u);
  // One message for each 428; freezing, resuming and removing send none of this kind.
  EXPECT_EQ(Of(UI_MSG_MISSION_SCORE).size(), 4u);
}

TEST_F(MissionGameTest, NoticeOnlyForRegistrationValuesOfTheMask) {
  c->missionId = 5;
  m_fake.missionTypes[5] = 4;
  struct Case {
    uint32_t value;
    bool notice;
  };
  // The value is looked up as a whole, not bit by bit: 1 and 4 give a notice, but 5 does not.
  for (Case k : {Case{2, false}, Case{3, false}, Case{5, false}, Case{1, true}, Case{4, true},
                 Case{12, true}, Case{13, false}}) {
    SCOPED_TRACE(k.value);
    // Cleared before the batch begins, so that a withdrawal of the previous round's notice counts
    // towards this round.
    m_seen.clear();
    ASSERT_EQ(Feed({373}), 1u);
    ASSERT_EQ(Tournament(3, 1, 1, 1000, 1600), 1u);
    ASSERT_EQ(Registration(3, 1, k.value), 1u);
    ASSERT_EQ(Feed({374}), 1u);
    std::vector<Seen> notices = Of(UI_MSG_MISSION_TOURNAMENT_NOTICE);
    if (!k.notice) {
      for (const Seen &n : notices)
        EXPECT_EQ(n.words[0], 0u);  // at most the withdrawal of an earlier one
      continue;
    }
    ASSERT_FALSE(notices.empty());
    // The last message is the one that stands. The clock does not move, so an event at 1600
    // against a server time of 1000 is 600 seconds away.
    EXPECT_EQ(notices.back().words[1], 4u);
    EXPECT_EQ(notices.back().words[2], 3u);
    EXPECT_EQ(notices.back().words[3], 600u);
  }
  // Batches: a second begin and an end without one are faults.
  EXPECT_EQ(Feed({374}), 0u);
  ASSERT_EQ(Feed({373}), 1u);
  EXPECT_EQ(Feed({373}), 0u);
  // Ids past the table end the connection.
  EXPECT_EQ(Tournament(MISSION_TOURNAMENT_ID_LIMIT, 1, 1, 0, 0), 0u);
}

TEST_F(MissionGameTest, PartyListingsAreAskedAtMostEveryTwoSeconds) {
  ASSERT_EQ(Tournament(3, 1, 1, 0, 0), 1u);
  EXPECT_EQ(MissionCliRequestTournamentParties(3, 1), 0u);
  EXPECT_EQ(MissionCliRequestTournamentParties(3, 1), 0u);  // no group yet: asks again
  // This 0 does not mean that a request went out; the count of two below shows that only the first
  // two calls sent.
  EXPECT_EQ(MissionCliRequestTournamentParties(4, 1), 0u);  // no such tournament
  EXPECT_EQ(m_fake.SentWithId(149).size(), 2u);

  for (uint32_t rank = 0; rank < 2; ++rank)
    ASSERT_EQ(Feed({382, 10 + rank, 64, 6, 0xffff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                    15, 16},
                   {{1, u"Party"}, {2, u"TAG"}}),
              1u);
  // 383 {tournament, group, version} closes a listing: the entries received through 382 become
  // that group's, ranked from 1 in the order they came.
  ASSERT_EQ(Feed({383, 3, 1, 9}), 1u);
  ASSERT_EQ(MissionCliGetTournamentPartyCount(3, 1), 2u);
  const MissionCliListingEntry *e = MissionCliGetTournamentParty(3, 1, 1);
  EXPECT_EQ(e->rank, 2u);
  EXPECT_EQ(e->value, 0xffffffffu);
  EXPECT_EQ(e->fields[4], 6u);  // the pair after four 8-bit values, swapped
  EXPECT_EQ(e->fields[5], 5u);

  TimeContextAdvance(1500);
  m_fake.sent.clear();
  EXPECT_EQ(MissionCliRequestTournamentParties(3, 1), 1500u);
  EXPECT_TRUE(m_fake.sent.empty());
  // Now exactly 2000 ms have passed, which is no longer less than the limit, so the request goes
  // out with the known version 9.
  TimeContextAdvance(500);
  EXPECT_EQ(MissionCliRequestTournamentParties(3, 1), 0u);
  ASSERT_EQ(m_fake.sent.size(), 1u);
  EXPECT_EQ(m_fake.sent[0].fields, (std::vector<uint32_t>{3, 1, 9}));
  // After MISSION_TOURNAMENT_FULL_MS the request carries version 0 in place of 9.
  TimeContextAdvance(60001);
  EXPECT_EQ(MissionCliRequestTournamentParties(3, 1), 0u);
  EXPECT_EQ(m_fake.sent[1].fields, (std::vector<uint32_t>{3, 1, 0}));

  // A listing for a tournament nobody knows is dropped.
  ASSERT_EQ(Feed({382, 1, 64, 6, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                 {{1, u"P"}, {2, u"T"}}),
            1u);
  // Accepted, yet the waiting entry must go too: if it stayed, the next 383 would put it into
  // group 2 and the count there would be 1.
  ASSERT_EQ(Feed({383, 8, 1, 9}), 1u);
  ASSERT_EQ(Feed({383, 3, 2, 9}), 1u);
  EXPECT_EQ(MissionCliGetTournamentPartyCount(3, 2), 0u);
}

TEST_F(MissionGameTest, OutcomeNoticesByKindTeamAndMission) {
  ASSERT_EQ(Team(7, 77, 0, 0), 1u);
  ASSERT_EQ(Team(8, 88, 0, 0), 1u);
  // Makes team 7, with key 77, the player's own party; key 88 is another team's.
  s_partyId = 7;
  c->outcomeCount = 4;
  c->missionId = 5;
  struct Case {
    uint32_t type, kind, key;
    uint32_t text;  // 0: nothing shown
    bool second;
    uint32_t color;
  };
  // Kind 16 shows only for the own team, and mission type 4 adds a second text with the outcome
  // count. Kinds 2 and 7 show for another team as well.
  const Case cases[] = {
      {3, 16, 77, 2648, false, MISSION_OUTCOME_GREEN},
      {4, 16, 77, 2648, true, MISSION_OUTCOME_GREEN},
      {4, 16, 88, 0, false, 0},
      {4, 2, 88, 2631, false, MISSION_OUTCOME_RED},
      {4, 0, 77, 2628, false, MISSION_OUTCOME_RED},
      {4, 7, 88, 2641, false, 0xffffffff},
      {4, 13, 77, 0, false, 0},
      {4, 2, 99, 0, false, 0},  // no team has the key
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.kind * 1000 + k.key);
    m_fake.missionTypes[5] = k.type;
    m_seen.clear();
    // A record that shows nothing is still accepted, even when no team has its key.
    ASSERT_EQ(Feed({406, k.kind, k.key}), 1u);
    if (!k.text) {
      EXPECT_TRUE(m_seen.empty());
      continue;
    }
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].text, std::u16string(TextEncodeId(k.text)));
    EXPECT_EQ(m_seen[0].second,
              k.second ? std::u16string(TextEncodeIdArgs(2652, TEXT_PARAM_NUM_FIRST, 4u, 0))
                       : u"(none)");
    EXPECT_EQ(m_seen[0].color, k.color);
  }
}

}  // namespace
