// What the menu on a member offers by the two ranks, and the questions
// asked before a request goes out.
#include "yv/ui/game/guild/guildmember.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlml.h"
#include "testing/ui/uitext.h"
#include "yv/guild/cli/guildfixture_test.h"
#include "yv/ui/game/guild/guildui_test.h"
#include "yv/ui/game/guild/guildtrans.h"

namespace {

// Checks the menu rules on two levels. This fixture fills the client's guild data and compares the
// item list for a named member, with no frames involved. GuildMemberEntryTest further down opens
// the roster, plays the menu's and question's notifications into a real entry, and reads back the
// messages sent or the label's text. In both, the player's own entry is the member called Player,
// and Join has to come before members are added.
class GuildMemberMenuTest : public GuildTest {
protected:
  void Join(uint32_t rank) {
    Info(7, 0x11, u"Lions");
    ASSERT_EQ(OwnGuild(7, 0x11, rank), 1u);
  }
  static const GuildCliMember *Find(const std::u16string &name) {
    uint32_t cursor = 0;
    // The cursor starts at zero and is advanced by the call; a null member ends the walk.
    while (const GuildCliMember *m = GuildCliEnumMembers(&cursor))
      if (name == m->charName)
        return m;
    return nullptr;
  }
  // {code, text, enabled} of each item, with a group change as {0, 0}.
  static std::vector<std::vector<uint32_t>> Menu(const std::u16string &name) {
    const GuildCliMember *m = Find(name);
    EXPECT_TRUE(m) << "no member";
    std::vector<std::vector<uint32_t>> out;
    // The expectation above only records the failure, so this return keeps the null member from
    // being used.
    if (!m)
      return out;
    GuildMenuItem items[12];
    const uint32_t n = GuildMemberMenuItems(*m, items, 12);
    for (uint32_t i = 0; i < n; ++i) {
      // Marks the places where the entry's menu would put a separator; the test on i keeps one
      // from leading the list.
      if (i && items[i].group != items[i - 1].group)
        out.push_back({0, 0});
      out.push_back({items[i].code, items[i].text, items[i].enabled});
    }
    return out;
  }
  static void Add(const std::u16string &name, uint32_t rank, uint32_t online) {
    ASSERT_EQ(Member(name, rank, online, name), 1u);
  }
};

using Items = std::vector<std::vector<uint32_t>>;

TEST_F(GuildMemberMenuTest, TheLeadersOwnEntryOffersLeavingOnlyWhenAlone) {
  Join(GUILD_RANK_LEADER);
  Add(u"Player", 5, 1);
  // A guest does not count as an officer, so leaving stays enabled with this member present.
  Add(u"Guest", 2, 1);
  EXPECT_EQ(Menu(u"Player"), (Items{{3, 567, 1}}));
  Add(u"Second", 4, 0);  // a second of rank 3 or more
  EXPECT_EQ(Menu(u"Player"), (Items{{3, 641, 0}}));
  // Leading an alliance with another guild in it outranks that.
  Info(8, 0x22, u"Allies");
  ASSERT_EQ(Alliance(7, 0x11, GUILD_ALLIANCE_LEADING), 1u);
  // The own guild alone would not do: AllianceHasOthers needs an id other than 7.
  ASSERT_EQ(Alliance(8, 0x22, 1), 1u);
  ASSERT_TRUE(GuildCliIsAllianceLeader());
  // The second officer is still there, so this also shows that the alliance check comes first.
  EXPECT_EQ(Menu(u"Player"), (Items{{3, 1852, 0}}));
}

TEST_F(GuildMemberMenuTest, ItemsByTheTwoRanks) {
  struct Case {
    uint32_t playerRank;
    std::u16string member;
    Items items;
  } cases[] = {
      // An officer on an online guest: whisper, then making him a member.
      {4, u"Guest", {{19, 443, 1}, {0, 0}, {11, 563, 1}}},
      // On a member: both member requests.
      {4, u"Member", {{16, 568, 1}, {13, 562, 1}}},
      // On another officer: nothing of his rank.
      {4, u"Officer", {{19, 443, 1}}},
      {4, u"Invited", {{18, 548, 1}}},
      // The leader on an officer: the leader's two requests too.
      {5, u"Officer", {{19, 443, 1}, {0, 0}, {13, 562, 1}, {2, 561, 1}, {1, 560, 1}}},
      {5, u"Member", {{16, 568, 1}, {13, 562, 1}, {2, 561, 1}}},
      // A plain member only whispers.
      {3, u"Officer", {{19, 443, 1}}},
      {3, u"Member", {}},
      // Members leave with 15; guests and the invited have nothing of their own.
      {3, u"Player", {{15, 564, 1}}},
      {4, u"Player", {{15, 564, 1}}},
      {2, u"Player", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.playerRank << " on "
                                    << std::string(c.member.begin(), c.member.end()));
    // Empties the roster left by the previous case, whose members have the same names but a player
    // of another rank.
    GuildCliClear();
    Join(c.playerRank);
    Add(u"Player", c.playerRank, 1);
    Add(u"Guest", 2, 1);
    // Member and Invited are offline, so their expected lists have neither the whisper nor a
    // separator.
    Add(u"Member", 3, 0);
    Add(u"Officer", 4, 1);
    Add(u"Invited", 1, 0);
    EXPECT_EQ(Menu(c.member), c.items);
  }
}

TEST_F(GuildMemberMenuTest, TheMenuOpensForOnlineMembersLowerRanksAndThePlayer) {
  Join(GUILD_RANK_OFFICER);
  Add(u"Player", 4, 1);
  Add(u"Away", 4, 0);
  Add(u"Guest", 2, 0);
  Add(u"Here", 5, 1);
  EXPECT_TRUE(GuildMemberMenuEnabled(*Find(u"Player")));
  // Offline and of equal rank: 4 is not below 4, and the entry is not the player's.
  EXPECT_FALSE(GuildMemberMenuEnabled(*Find(u"Away")));
  EXPECT_TRUE(GuildMemberMenuEnabled(*Find(u"Guest")));
  // Ranks above the player, but being online is enough.
  EXPECT_TRUE(GuildMemberMenuEnabled(*Find(u"Here")));
}

TEST(GuildMemberTextTest, QuestionsAndStatusTexts) {
  // The last two codes have no question: 19 is the whisper, 4 is in no row.
  const uint32_t questions[][2] = {{1, 608}, {2, 609}, {3, 640}, {11, 611}, {13, 613},
                                   {15, 614}, {16, 615}, {18, 616}, {19, 0}, {4, 0}};
  for (const auto &q : questions)
    EXPECT_EQ(GuildMemberQuestionText(q[0]), q[1]) << q[0];
  // Status 4 is the first one past the table and must give the empty text.
  const uint32_t statuses[][2] = {{0, 493}, {1, 494}, {2, 492}, {3, 491}, {4, 100298}};
  for (const auto &s : statuses)
    EXPECT_EQ(GuildMemberStatusText(s[0]), s[1]) << s[0];
}

}  // namespace

namespace {

// The entry on the UI rig: its menu's choices, the question and the text
// it shows.
class GuildMemberEntryTest : public GuildUiTest {
protected:
  void TearDown() override {
    // Goes before the base teardown, while the rest of the rig still stands.
    GuildTransactionMgrDestroy();
    GuildUiTest::TearDown();
  }
  uint32_t Entry(uint32_t rank, uint32_t slot) const {
    // A category numbers its entries from 16 by slot, so slot 2 is child 18.
    return FrameGetChild(Category(rank), (int32_t)(16 + slot));
  }
  std::u16string Shown(uint32_t label) {
    // The label holds coded text that resolves through the table, so table and interface run four
    // rounds before it is read.
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
    TArray<char16_t> text(32);
    CtlTextMlGetText(label, &text);
    return text.Count() ? std::u16string(text.Ptr()) : u"";
  }
};

TEST_F(GuildMemberEntryTest, AQuestionGuardsEachRequestAndNoSendsNothing) {
  Join(GUILD_RANK_OFFICER);
  Add(u"Player", 4);
  // Added second, which makes this slot 2, the one Entry looks for.
  Add(u"Member", 3, 0);
  GuildTransactionMgrCreate();
  OpenRoster();
  const uint32_t entry = Entry(3, 2);
  ASSERT_NE(entry, 0u);
  const uint32_t menu = FrameGetChild(entry, GUILD_MEMBER_CHILD_MENU);
  // Plays the menu's chosen notification with the code as its first value, as if the item had been
  // picked.
  FrameNotifyParent(menu, 7, (void *)(uintptr_t)GUILD_TX_OFFICER_REQUEST_2, nullptr);
  uint32_t question = FrameGetChild(entry, GUILD_MEMBER_CHILD_QUESTION);
  ASSERT_NE(question, 0u);
  FrameNotifyParent(question, 9, nullptr, nullptr);  // no
  Steps();
  EXPECT_TRUE(m_sent.empty());
  // The refused request left nothing waiting, so the same choice must ask again. The question is a
  // new frame and its id has to be fetched anew.
  FrameNotifyParent(menu, 7, (void *)(uintptr_t)GUILD_TX_OFFICER_REQUEST_2, nullptr);
  question = FrameGetChild(entry, GUILD_MEMBER_CHILD_QUESTION);
  ASSERT_NE(question, 0u);
  FrameNotifyParent(question, 11, nullptr, nullptr);  // yes
  // Exactly one message after both rounds, so it stems from the yes alone.
  EXPECT_EQ(m_sent, std::vector<uint32_t>{185});
  EXPECT_EQ(GuildTransactionPendingCount(), 1u);
}

TEST_F(GuildMemberEntryTest, GoingOfflineShowsOfflineUntilALastOnlineValueArrives) {
  m_table.Set(0, 494, u"Online");
  m_table.Set(0, 493, u"Offline");
  // The number takes the count and the string takes the unit's name, here from text 1638.
  m_table.Set(0, 1635, u"%num1% %str1% ago");
  m_table.Set(0, 1638, u"hours");
  Join(GUILD_RANK_MEMBER);
  Add(u"Player", 3);
  Add(u"Ann", 3, 1);
  OpenRoster();
  const uint32_t status = FrameGetChild(Entry(3, 2), GUILD_MEMBER_CHILD_STATUS);
  Steps(4);
  EXPECT_EQ(Shown(status), u"Online");
  // No last-online value comes with this update, so the elapsed count is 0 and the plain offline
  // text shows.
  Update(u"Ann", 3, 0);
  Steps(4);
  EXPECT_EQ(Shown(status), u"Offline");
  // 180 minutes are 10800 seconds, which split into 3 hours. The status stays 0, so the changed
  // elapsed time alone must cause the redraw.
  Update(u"Ann", 3, 0, 3 * 60);
  Steps(4);
  EXPECT_EQ(Shown(status), u"3 hours ago");
}

}  // namespace
