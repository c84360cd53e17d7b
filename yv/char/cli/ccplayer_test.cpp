/*
 * Sends the player, minion, monster class and account messages to CharCliPlayerRecv and checks
 * what they leave in the character context. Recv builds each call, and the receivers reach the
 * outside through HOST, whose lambdas record into the fixture's Fake by way of s_fake. Broadcasts
 * land in notes and the other recorded host calls land in calls as text, so a case can compare
 * content and order. Messages and TakeCalls empty their list as they return it, which lets one
 * case check several stages. SetUp has to install the fake before a message is sent.
 */
#include "yv/char/cli/ccplayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/agent/agent_test_util.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Null gives an empty string, so a missing name and an empty one compare alike; cases that must
// tell them apart test the pointer itself.
std::string Ascii(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += (char)*text;
  return out;
}

struct Fake {
  std::vector<UiNote> notes;
  std::vector<std::string>
      calls; // agent view, party, team and preference calls in order
  // Under kind 1 a new minion joins its group's teams; the minion case switches to 2 to see no
  // team calls.
  uint32_t mapKind = 1;
  uint32_t teams = 2; // teams per group
  // Backs the pointer that displayName returns. The next call overwrites it, so a receiver has to
  // copy the text to keep it.
  std::u16string coded;
};
// The host table holds plain function pointers, which cannot capture, so the lambdas find the
// running test's Fake here.
Fake *s_fake;

void Call(std::string text) { s_fake->calls.push_back(std::move(text)); }

// Filled by position, so the lambdas must follow the field order of CharCliPlayerHost. The party,
// team add and team remove entries share one signature, and swapping them would still compile.
const CharCliPlayerHost HOST = {
    [](uint32_t message, const void *payload) {
      UiNote note{message, {}};
      switch (message) {
      case UI_MSG_CHAR_MINION_RENAMED: {
        const auto *n = static_cast<const CharCliMinionNameNotice *>(payload);
        note.words = {n->agent};
        // The name is flattened behind the agent: "grove" for agent 8 becomes 8 followed by five
        // character words.
        for (const char16_t *c = n->name; *c; ++c)
          note.words.push_back(*c);
        break;
      }
      case UI_MSG_CHAR_ACCT_NAME_INIT:
      case UI_MSG_CHAR_ACCT_NAME_SET:
      case UI_MSG_CHAR_ACCT_NAME_VALUES: {
        // The record itself, not a copy.
        EXPECT_EQ(payload, CharCliGetContext()->acctNameData);
        break;
      }
      default:
        // Any other message is taken to start with one word, the agent, as the tracking notices
        // do.
        note.words = {*static_cast<const uint32_t *>(payload)};
      }
      s_fake->notes.push_back(note);
    },
    [](const char16_t *name) {
      // The brackets tell a display name from the raw one: "birch" becomes "<birch>".
      s_fake->coded = u"<" + std::u16string(name) + u">";
      return (const char16_t *)s_fake->coded.c_str();
    },
    [](uint32_t agent, uint32_t primary, uint32_t secondary) {
      Call("professions " + std::to_string(agent) + " " +
           std::to_string(primary) + " " + std::to_string(secondary));
    },
    [](uint32_t agent) { Call("reset " + std::to_string(agent)); },
    [](uint32_t member, uint32_t agent) {
      Call("party " + std::to_string(member) + " " + std::to_string(agent));
    },
    [] { return s_fake->mapKind; },
    [](uint32_t group, uint32_t index) {
      // Makes the group readable in the team id: group 2 has teams 201 and 202, and index 2 gives
      // the 0 that ends the list.
      return index < s_fake->teams ? group * 100 + index + 1 : 0u;
    },
    [](uint32_t team, uint32_t agent) {
      Call("team add " + std::to_string(team) + " " + std::to_string(agent));
    },
    [](uint32_t team, uint32_t agent) {
      Call("team remove " + std::to_string(team) + " " + std::to_string(agent));
    },
    [](uint32_t bytes, const uint8_t data[]) {
      std::string text = "prefs";
      for (uint32_t i = 0; i < bytes; ++i)
        text += " " + std::to_string(data[i]);
      Call(text);
    },
};

class CharCliPlayerTest : public AgentContextTest {
protected:
  void SetUp() override {
    AgentContextTest::SetUp();
    s_fake = &fake;
    CharCliPlayerSetHost(&HOST);
  }
  void TearDown() override {
    // The base teardown runs while s_fake is still set, so a host call made during it has
    // somewhere to land instead of going through a null pointer.
    AgentContextTest::TearDown();
    CharCliPlayerSetHost(nullptr);
    s_fake = nullptr;
  }
  // The counts come from the vectors, so a case sends a short message just by passing fewer
  // values. A true result means the message was recognised, not that it was applied: dropped ones
  // return true as well.
  static bool Recv(uint32_t id, std::vector<uint32_t> values,
                   std::vector<const char16_t *> texts = {}) {
    CharRecvCall call{id,
                      "",
                      (uint32_t)values.size(),
                      values.data(),
                      (uint32_t)texts.size(),
                      texts.data()};
    return CharCliPlayerRecv(&call);
  }
  static CharCliContext *C() { return CharCliGetContext(); }
  static std::vector<uint32_t> Tracked() {
    const TArray<uint32_t> &t = C()->trackedAgents;
    return std::vector<uint32_t>(t.Ptr(), t.Ptr() + t.Count());
  }
  // Returns the ids alone and clears the notes, so a later look at fake.notes starts from this
  // point.
  std::vector<uint32_t> Messages() {
    std::vector<uint32_t> out;
    for (const UiNote &note : fake.notes)
      out.push_back(note.message);
    fake.notes.clear();
    return out;
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> out;
    out.swap(fake.calls);
    return out;
  }

  Fake fake;
  LogLines log;
};

// The info block as message 89 carries it after the player and agent: flags at index 4,
// professions at 5 and 6. The filler words are nonzero so that a record left uncleared shows.
std::vector<uint32_t> Info(uint32_t flags, uint32_t primary,
                           uint32_t secondary) {
  return {1, 2, 3, 4, flags, primary, secondary, 8};
}

// Message 89 first gives player 5 an agent and info; message 88 for the same id must then wipe
// both and leave only the new names. Id 5 grows the table to six records, the first five blank.
TEST_F(CharCliPlayerTest, PlayerNameGrowsTheTableAndClearsTheRecord) {
  std::vector<uint32_t> values = {5, 40};
  for (uint32_t w : Info(0, 6, 7))
    values.push_back(w);
  ASSERT_TRUE(Recv(89, values, {u"amber"}));
  ASSERT_TRUE(Recv(88, {5}, {u"birch"}));
  ASSERT_EQ(C()->players.Count(), 6u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(C()->players[i].agent, 0u);
    EXPECT_EQ(C()->players[i].name, nullptr);
  }
  const CharCliPlayer &p = C()->players[5];
  EXPECT_EQ(p.agent, 0u);
  for (uint32_t w : p.info)
    EXPECT_EQ(w, 0u);
  EXPECT_EQ(Ascii(p.name), "birch");
  EXPECT_EQ(Ascii(p.displayName), "<birch>");
}

// All three cases write player 2, so each also shows that a new message replaces the old record.
// With agent 0 there is nobody to set professions on, and no call is expected.
TEST_F(CharCliPlayerTest, PlayerInfoMarksTheBlockAndSetsProfessionsOfAnAgent) {
  struct Case {
    uint32_t agent, flags;
    std::vector<std::string> calls;
  } cases[] = {
      {0, 0, {}},
      {0, 8, {}},
      {9, 0x801, {"professions 9 3 12"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.agent);
    std::vector<uint32_t> values = {2, k.agent};
    for (uint32_t w : Info(k.flags, 3, 12))
      values.push_back(w);
    ASSERT_TRUE(Recv(89, values, {u"cedar"}));
    const CharCliPlayer &p = C()->players[2];
    EXPECT_EQ(p.agent, k.agent);
    // The receiver adds its own mark to the flags it was sent, so even a block sent with flags 0
    // counts as filled.
    EXPECT_EQ(p.info[CHAR_PLAYER_INFO_FLAGS],
              k.flags | CHAR_PLAYER_FLAG_FILLED);
    EXPECT_EQ(p.info[CHAR_PLAYER_INFO_PROFESSION], 3u);
    EXPECT_EQ(Ascii(p.displayName), "<cedar>");
    EXPECT_EQ(TakeCalls(), k.calls);
  }
}

// Agent 12 is entered as player, minion, displayed and tracked agent, with agent 14 beside it as
// minion and tracked agent, so the removal must pick out the right entries.
TEST_F(CharCliPlayerTest, PlayerRemoveForgetsItsAgentAndKeepsTheNames) {
  std::vector<uint32_t> values = {3, 12};
  for (uint32_t w : Info(0, 1, 2))
    values.push_back(w);
  ASSERT_TRUE(Recv(89, values, {u"dune"}));
  // Set by hand so that the removal has nonzero values to clear.
  C()->players[3].linkedPlayer = 4;
  C()->players[3].title = 6;
  ASSERT_TRUE(Recv(171, {12, 2, 30}));
  ASSERT_TRUE(Recv(171, {14, 2, 30}));
  ASSERT_TRUE(Recv(155, {12, 7}));
  ASSERT_TRUE(Recv(156, {12}, {u"ember"}));
  ASSERT_TRUE(Recv(113, {12}));
  ASSERT_TRUE(Recv(113, {14}));
  // The setup has itself caused calls and notices; dropping them leaves only those of the removal.
  TakeCalls();
  Messages();

  ASSERT_TRUE(Recv(90, {3}));
  // The agent leaves both teams of its minion group 2 before its character data is reset, and the
  // comparison holds that order.
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"team remove 201 12",
                                      "team remove 202 12", "reset 12"}));
  EXPECT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_CHAR_TRACKED_REMOVED});
  ASSERT_EQ(C()->minionDisplays.Count(), 1u);
  EXPECT_EQ(C()->minionDisplays[0].agent, 14u);
  // The display table is indexed by agent, so the entry is blanked in place rather than deleted.
  EXPECT_EQ(C()->agentDisplays[12].flags, 0u);
  EXPECT_EQ(C()->agentDisplays[12].name, nullptr);
  EXPECT_EQ(Tracked(), std::vector<uint32_t>{14});
  const CharCliPlayer &p = C()->players[3];
  EXPECT_EQ(p.agent, 0u);
  EXPECT_EQ(p.info[CHAR_PLAYER_INFO_FLAGS], 0u);
  EXPECT_EQ(p.linkedPlayer, 0u);
  EXPECT_EQ(p.title, 0u);
  EXPECT_EQ(Ascii(p.name), "dune");
  EXPECT_EQ(Ascii(p.displayName), "<dune>");

  // Removing a player without an agent leaves the agents alone.
  ASSERT_TRUE(Recv(90, {3}));
  // The first removal set the player's agent to 0, so the second has nothing to take out.
  EXPECT_TRUE(TakeCalls().empty());
}

// Five adds name three different agents out of order: the list must end up sorted, and the two
// repeats must raise no notice.
TEST_F(CharCliPlayerTest, TrackedAgentsStaySortedAndAreAnnouncedOnce) {
  for (uint32_t agent : {30u, 10u, 20u, 10u, 30u})
    ASSERT_TRUE(Recv(113, {agent}));
  EXPECT_EQ(Tracked(), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(Messages(), std::vector<uint32_t>(3, UI_MSG_CHAR_TRACKED_ADDED));
  ASSERT_TRUE(Recv(62, {20}));
  EXPECT_EQ(Tracked(), (std::vector<uint32_t>{10, 30}));
  // Messages emptied the notes above, so the single one here belongs to the removal of agent 20.
  EXPECT_EQ(fake.notes.size(), 1u);
  EXPECT_EQ(fake.notes[0].words, std::vector<uint32_t>{20});
}

TEST_F(CharCliPlayerTest, MinionNameNoticeOnlyWhenTheNameChanges) {
  ASSERT_TRUE(Recv(171, {8, 1, 5}));
  ASSERT_TRUE(Recv(156, {9}, {u"fern"})); // no minion: stored, not announced
  EXPECT_EQ(Ascii(C()->agentDisplays[9].name), "fern");
  // "grove" and "grover" share a prefix and follow each other both ways, so a comparison that
  // stops at the end of the shorter name would miss a change.
  struct Step {
    const char16_t *name;
    bool notice;
  } steps[] = {
      {u"grove", true}, {u"grove", false}, {u"grover", true}, {u"grove", true}};
  for (const Step &s : steps) {
    ASSERT_TRUE(Recv(156, {8}, {s.name}));
    EXPECT_EQ(Ascii(C()->agentDisplays[8].name), Ascii(s.name));
    EXPECT_EQ(fake.notes.size(), s.notice ? 1u : 0u) << Ascii(s.name);
    if (s.notice) {
      std::vector<uint32_t> words = {8};
      for (const char16_t *c = s.name; *c; ++c)
        words.push_back(*c);
      EXPECT_EQ(fake.notes[0].words, words);
    }
    fake.notes.clear();
  }
}

// In map kind 1 a minion of group 3 joins teams 301 and 302. The repeated message with group 4
// must neither move it nor call the teams again.
TEST_F(CharCliPlayerTest, MinionJoinsTheGroupsTeamsOnlyInAGameMap) {
  ASSERT_TRUE(Recv(171, {8, 3, 5}));
  ASSERT_TRUE(Recv(171, {8, 4, 6})); // known agent: unchanged
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"team add 301 8", "team add 302 8"}));
  ASSERT_EQ(C()->minionDisplays.Count(), 1u);
  EXPECT_EQ(C()->minionDisplays[0].group, 3u);
  // From here the teams are left alone: agent 4 is listed without joining any, and agent 8 is only
  // reset on leaving although it had joined two.
  fake.mapKind = 2;
  ASSERT_TRUE(Recv(171, {4, 3, 5}));
  ASSERT_TRUE(Recv(62, {8}));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"reset 8"});
  ASSERT_EQ(C()->minionDisplays.Count(), 1u);
  EXPECT_EQ(C()->minionDisplays[0].agent, 4u);
}

TEST_F(CharCliPlayerTest, AgentForgetDeletesOnlyTheFirstEffectPair) {
  for (CharCliEffectAgent pair :
       {CharCliEffectAgent{5, 1}, {6, 2}, {5, 3}, {7, 4}})
    C()->effectAgents.Add(pair);
  EXPECT_FALSE(Recv(249, {5})); // the other modules hear it too
  const TArray<CharCliEffectAgent> &pairs = C()->effectAgents;
  // The last pair fills the gap of the deleted one: 5:1, 6:2, 5:3, 7:4 becomes 7:4, 6:2, 5:3.
  // Order is not kept, and the second pair of agent 5 stays.
  ASSERT_EQ(pairs.Count(), 3u);
  EXPECT_EQ(pairs[0].agent, 7u);
  EXPECT_EQ(pairs[0].value, 4u);
  EXPECT_EQ(pairs[1].agent, 6u);
  EXPECT_EQ(pairs[2].agent, 5u);
  EXPECT_EQ(pairs[2].value, 3u);
}

// Message 49 creates the record; 50 and 51 only change one that exists. Sent too early, each is
// logged and dropped without a notice.
TEST_F(CharCliPlayerTest, AccountNameRecordMustExistOnceBeforeItChanges) {
  ASSERT_TRUE(Recv(50, {}, {u"hollow"}));
  ASSERT_TRUE(Recv(51, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(C()->acctNameData, nullptr);
  EXPECT_EQ(log.Take().size(), 2u);
  EXPECT_TRUE(Messages().empty());

  ASSERT_TRUE(Recv(49, {1, 2, 3, 4, 5, 6}, {u"hollow"}));
  ASSERT_TRUE(Recv(49, {9, 9, 9, 9, 9, 9}, {u"isle"})); // dropped
  EXPECT_EQ(log.Take().size(), 1u);
  ASSERT_TRUE(Recv(50, {}, {u"juniper"}));
  ASSERT_TRUE(Recv(51, {7, 8, 9, 10, 11, 12}));
  const CharCliAcctNameData *data = C()->acctNameData;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(Ascii(data->name), "juniper");
  EXPECT_EQ(data->values[0], 7u);
  EXPECT_EQ(data->values[5], 12u);
  // The messages sent here leave this field alone, so it must read zero in a new record.
  EXPECT_EQ(data->word, 0u);
  EXPECT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_CHAR_ACCT_NAME_INIT,
                                               UI_MSG_CHAR_ACCT_NAME_SET,
                                               UI_MSG_CHAR_ACCT_NAME_VALUES}));
}

TEST_F(CharCliPlayerTest, MonsterClassWordsNameAndComposites) {
  // The second value says how many of the eight slots count: 3 keeps 11, 12 and 13 and ignores the
  // zeros.
  ASSERT_TRUE(Recv(87, {4, 3, 11, 12, 13, 0, 0, 0, 0, 0}));
  ASSERT_EQ(C()->monsterClasses.Count(), 5u);
  EXPECT_EQ(C()->monsterClasses[4].composites->Count(), 3u);
  EXPECT_EQ((*C()->monsterClasses[4].composites)[2], 13u);
  // A class that was never set still has its empty composites.
  ASSERT_NE(C()->monsterClasses[1].composites, nullptr);
  EXPECT_EQ(C()->monsterClasses[1].composites->Count(), 0u);

  // Setting the class words also empties its composites, so composites sent before message 86 are
  // lost and have to come after it.
  ASSERT_TRUE(Recv(86, {4, 1, 2, 3, 4, 5, 6, 0, 8}, {u"kelp"}));
  const CharCliMonsterClass &k = C()->monsterClasses[4];
  EXPECT_EQ(k.words[0], 1u);
  EXPECT_EQ(k.words[7], 8u);
  EXPECT_EQ(Ascii(k.name), "kelp");
  EXPECT_EQ(k.composites->Count(), 0u);
}

// Each row must log exactly one line. The tables must still be empty at the end, which holds only
// if a message is checked in full before its table grows.
TEST_F(CharCliPlayerTest, OutOfRangeIdsAndShortMessagesAreDropped) {
  // Long enough for message 89, with player and agent both 1, so the bad text is the only reason
  // to drop that row.
  const std::vector<uint32_t> info(2 + CHAR_PLAYER_INFO_WORDS, 1);
  // Some rows fail by length instead of range: 182 announces three bytes but carries two, and the
  // last 89 has no info block.
  struct Case {
    uint32_t id;
    std::vector<uint32_t> values;
    const char16_t *text = u"lark";
  } cases[] = {
      {88, {CHAR_MAX_PLAYER_COUNT}},
      // A control character cannot stand in the display name's coded string.
      {88, {3}, u"la\x01rk"},
      {89, info, u"\x09"},
      // Agent 0 names no agent.
      {62, {0}},
      {113, {0}},
      {155, {0, 1}},
      {156, {0}},
      {171, {0, 1, 2}},
      {90, {0xFFFFFFF0}},
      {86, {CHAR_MAX_MONSTER_CLASS_COUNT, 0, 0, 0, 0, 0, 0, 0, 0}},
      {87, {1, MONSTER_COMPOSITE_MAX_DWORDS + 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {155, {CHAR_MAX_AGENT_ID + 1, 1}},
      {156, {0x80000000}},
      {182, {3, 1, 2}},
      {89, {1, 2}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    ASSERT_TRUE(Recv(k.id, k.values, {k.text}));
    EXPECT_EQ(log.Take().size(), 1u);
  }
  EXPECT_EQ(C()->players.Count(), 0u);
  EXPECT_EQ(C()->monsterClasses.Count(), 0u);
  EXPECT_EQ(C()->agentDisplays.Count(), 0u);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(CharCliPlayerTest, PartyPreferencesAndOwnNamePassThrough) {
  ASSERT_TRUE(Recv(53, {2, 17}));
  // The first value is the byte count and each following word holds one byte, so three bytes 1,
  // 255 and 0 reach the host; the zero does not end the data.
  ASSERT_TRUE(Recv(182, {3, 1, 255, 0}));
  EXPECT_EQ(TakeCalls(),
            (std::vector<std::string>{"party 2 17", "prefs 1 255 0"}));
  ASSERT_TRUE(Recv(176, {}, {u"moss"}));
  ASSERT_TRUE(Recv(176, {}, {u"mossy"}));
  EXPECT_EQ(Ascii(C()->ownDisplayName), "mossy");
  // Message 52 lies between handled ids but is not one of them, so it must be refused.
  EXPECT_FALSE(Recv(52, {}));
}

} // namespace
