// The roster's member order and its categories, fed through the guild
// client as the server would.
#include "yv/ui/game/guild/guildroster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "yv/ui/game/guild/guildui_test.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildinvite.h"
#include "yv/ui/game/guild/guildmember.h"
#include "yv/ui/game/guild/guildtrans.h"
#include "yv/ui/game/guild/guildwin.h"

namespace {

// A member as the order sees him: name, online status, last-online
// minutes and how long ago that value arrived.
struct Seen {
  std::u16string name;
  uint32_t online;
  uint32_t minutes;
  uint32_t agoMs;
};
Seen Online(const std::u16string &name, uint32_t status = 1) {
  return {name, status, 0, 0};
}
Seen Offline(const std::u16string &name, uint32_t minutes, uint32_t agoMs = 0) {
  return {name, 0, minutes, agoMs};
}
void Fill(GuildCliMember *m, const Seen &s, uint32_t now) {
  s.name.copy(m->charName, GUILD_CHAR_NAME_CHARS - 1);
  m->online = s.online;
  m->lastSeenMinutes = s.minutes;
  m->statusMs = now - s.agoMs;
}

TEST(GuildRosterOrderTest, OnlineFirstThenTheMostRecentlySeenThenNames) {
  const uint32_t now = 10'000'000;
  const Seen cases[][2] = {
      // {goes first, goes after}
      {Online(u"Zed"), Offline(u"Ann", 1)},
      {Online(u"Ann", 3), Online(u"Bob", 1)},
      {Offline(u"Zed", 3 * 60), Offline(u"Ann", 2 * 24 * 60)},  // 3 hours before 2 days
      {Offline(u"Zed", 50), Offline(u"Ann", 2 * 60)},           // minutes before hours
      {Offline(u"Ann", 3 * 60), Offline(u"Bob", 3 * 60 + 10)},  // both "3 hours": names
      {Offline(u"Zed", 24 * 60), Offline(u"Ann", 0)},           // a value before none
      {Offline(u"Ann", 0), Offline(u"Bob", 0)},
      {Online(u"Bob"), Online(u"ann")},                         // code units: 'B' < 'a'
      // The time since the value arrived counts: 50 minutes plus 20 minutes
      // since the value arrived is still before an hour.
      {Offline(u"Zed", 50, 9 * 60'000), Offline(u"Ann", 50, 20 * 60'000)},
  };
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    GuildCliMember first, after;
    Fill(&first, cases[i][0], now);
    Fill(&after, cases[i][1], now);
    EXPECT_FALSE(GuildMemberGoesAfter(&first, &after, now));
    EXPECT_TRUE(GuildMemberGoesAfter(&after, &first, now));
  }
  GuildCliMember ann;
  Fill(&ann, Online(u"Ann"), now);
  EXPECT_TRUE(GuildMemberGoesAfter(nullptr, &ann, now)) << "an unknown member sorts last";
  EXPECT_FALSE(GuildMemberGoesAfter(&ann, nullptr, now));
  EXPECT_FALSE(GuildMemberGoesAfter(nullptr, nullptr, now));
}

TEST(GuildRosterOrderTest, CategoriesGoLeaderOfficersMembersInvitedGuests) {
  const uint32_t ranks[] = {5, 4, 3, 1, 2, 0};
  for (uint32_t i = 0; i < std::size(ranks); ++i)
    EXPECT_EQ(GuildRankCategoryKey(ranks[i]), i) << ranks[i];
}

TEST_F(GuildRosterTest, CategoriesStackByRankAndCountTheirMembers) {
  Join(GUILD_RANK_LEADER);
  Add(u"Player", 5);
  Add(u"Guest", 2, 0);
  Add(u"Officer", 4);
  Add(u"Invited", 1, 0);
  Add(u"Member", 3, 0);
  Add(u"Member2", 3);
  OpenRoster();
  EXPECT_EQ(ShownRanks(), (std::vector<uint32_t>{5, 4, 3, 1, 2}));
  EXPECT_EQ(Counts(3).total, 2u);
  EXPECT_EQ(Counts(3).online, 1u);
  EXPECT_EQ(Counts(2).online, 0u);

  // Going offline lowers the online count; a rank change moves the member
  // and removes the category he leaves empty.
  Update(u"Member2", 3, 0, 5);
  Steps();
  EXPECT_EQ(Counts(3).online, 0u);
  EXPECT_EQ(Counts(3).total, 2u);
  Update(u"Officer", 3, 1);
  Steps();
  EXPECT_EQ(Category(4), 0u);
  EXPECT_EQ(Counts(3).total, 3u);
  EXPECT_EQ(Counts(3).online, 1u);
  EXPECT_EQ(ShownRanks(), (std::vector<uint32_t>{5, 3, 1, 2}));
}

TEST_F(GuildRosterTest, TheOfficerViewKeepsTheInvitedAndGuestsEvenEmpty) {
  Join(GUILD_RANK_OFFICER);
  Add(u"Player", 4);
  OpenRoster();
  EXPECT_EQ(ShownRanks(), (std::vector<uint32_t>{4, 1, 2}));
  EXPECT_EQ(Counts(1).total, 0u);
  // Demoted: the empty categories go.
  ASSERT_EQ(GuildTest::Feed(288, {3}), 1u);
  Steps();
  EXPECT_EQ(ShownRanks(), (std::vector<uint32_t>{4}));
}

// Officers and the leader invite members from the invited category, and
// guests from the guests' category once the guild has its hall.
TEST_F(GuildRosterTest, InviteEditorsFollowRankAndHall) {
  struct Case {
    uint32_t rank, level;
    bool invited, guests;
  } cases[] = {
      {GUILD_RANK_LEADER, 40, true, true},
      {GUILD_RANK_OFFICER, 40, true, true},
      {GUILD_RANK_OFFICER, 39, true, false},
  };
  auto editor = [&](uint32_t rank) { return FrameGetChild(Category(rank), 1); };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.rank << "/" << c.level);
    if (m_window)
      FrameDestroy(m_window);
    Join(c.rank, c.level);
    Add(u"Player", c.rank);
    OpenRoster();
    EXPECT_EQ(editor(GUILD_RANK_INVITED) != 0, c.invited);
    EXPECT_EQ(editor(GUILD_RANK_GUEST) != 0, c.guests);
    EXPECT_EQ(editor(c.rank), 0u);
  }
  // A collapsed category hides its editor; a demoted player loses it.
  const uint32_t invited = Category(GUILD_RANK_INVITED);
  FrameNotifyParent(FrameGetChild(invited, 0), 6, nullptr, nullptr);
  EXPECT_FALSE(FrameIsShown(editor(GUILD_RANK_INVITED)));
  FrameNotifyParent(FrameGetChild(invited, 0), 6, nullptr, nullptr);
  EXPECT_TRUE(FrameIsShown(editor(GUILD_RANK_INVITED)));
  ASSERT_EQ(GuildTest::Feed(288, {3}), 1u);
  Steps();
  EXPECT_EQ(Category(GUILD_RANK_INVITED), 0u);
}

// Server records in any order never leave a category with more online
// members than members, nor a count below zero.
TEST_F(GuildRosterTest, RandomRecordsKeepTheCountsConsistent) {
  Join(GUILD_RANK_LEADER);
  OpenRoster();
  std::mt19937 random(106);
  const std::u16string names[] = {u"Ann", u"Bob", u"Cid", u"Dee", u"Eve", u"Fay"};
  bool present[std::size(names)] = {};
  for (int step = 0; step < 400; ++step) {
    const uint32_t who = random() % std::size(names);
    const uint32_t rank = 1 + random() % 5, online = random() % 4;
    if (!present[who]) {
      Add(names[who], rank, online);
      present[who] = true;
    } else if (random() % 3 == 0) {
      Remove(names[who]);
      present[who] = false;
    } else {
      Update(names[who], rank, online, random() % 3000);
    }
    uint32_t total = 0;
    for (uint32_t r = 0; r < GUILD_RANKS; ++r) {
      if (!Category(r))
        continue;
      const GuildCatCounts c = Counts(r);
      ASSERT_LE(c.online, c.total) << "step " << step << " rank " << r;
      total += c.total;
    }
    uint32_t expected = 0;
    for (bool p : present)
      expected += p;
    ASSERT_EQ(total, expected) << "step " << step;
  }
}

}  // namespace

namespace {

// The server's names may hold control words, which a coded text's literal
// may not: they show as replacement characters, and the roster draws.
TEST_F(GuildRosterTest, ControlWordsInANameShowAsReplacements) {
  Join(GUILD_RANK_LEADER);
  Add(u"Player", 5);
  Add(std::u16string(u"Ann\x01Lee"), 3);
  OpenRoster();
  const uint32_t entry = FrameGetChild(Category(3), 16 + 2);
  ASSERT_TRUE(entry);
  Steps();
  EXPECT_EQ(std::u16string(GuildLiteral(u"Ann\x01Lee").str), u"Ann\uFFFDLee");
}

TEST_F(GuildRosterTest, TheTabardShowsTheOwnCapeFromLevel20) {
  Join(GUILD_RANK_MEMBER, 19);
  Add(u"Player", 3);
  OpenRoster();
  const uint32_t tabard = FrameGetChild(m_window, GUILD_ROSTER_CHILD_TABARD);
  ASSERT_NE(tabard, 0u);
  EXPECT_FALSE(FrameIsShown(tabard));
  Info(9, 0x33, u"Others", 25);  // another guild's record changes nothing
  EXPECT_FALSE(FrameIsShown(tabard));
  Info(7, 0x11, u"Lions", 20);
  EXPECT_TRUE(FrameIsShown(tabard));
}

}  // namespace

namespace {

TEST_F(GuildRosterTest, ACollapsedCategoryStaysCollapsedWhenTheRosterReopens) {
  Join(GUILD_RANK_MEMBER);
  Add(u"Player", 3);
  Add(u"Ann", 3, 0);
  OpenRoster();
  const uint32_t entry = FrameGetChild(Category(3), 16 + 2);
  ASSERT_NE(entry, 0u);
  EXPECT_TRUE(FrameIsShown(entry));
  FrameNotifyParent(FrameGetChild(Category(3), 0), 6, nullptr, nullptr);  // the header
  EXPECT_FALSE(FrameIsShown(entry));
  EXPECT_EQ(GuildUiContextGet()->memberCollapsed, 1u << 3);
  FrameDestroy(m_window);
  OpenRoster();
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(3), 16 + 2)));
  Add(u"Bob", 3, 1);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(Category(3), 16 + 3))) << "a newcomer too";
  FrameNotifyParent(FrameGetChild(Category(3), 0), 6, nullptr, nullptr);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(Category(3), 16 + 3)));
  EXPECT_EQ(GuildUiContextGet()->memberCollapsed, 0u);
}

}  // namespace
