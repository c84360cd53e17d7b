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
#include "yv/guild/cli/guildfixture_test.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/guild/guildctx.h"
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

// The roster page on the UI rig with the guild client's broadcasts
// delivered to the frames.
class GuildRosterTest : public UiCtlTest {
protected:
  static inline GuildRosterTest *s_self;
  GuildCliServices m_services = {};
  std::vector<std::string> m_logs;
  uint32_t m_window = 0;

  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // A mission client with no map: the player is not observing.
    static const MissionCliHost HOST = {};
    MissionCliSetHost(&HOST);
    s_self = this;
    m_services = *GuildCliSetServices(nullptr);
    m_services.send = [](const MsgFieldValue *, uint32_t) {};
    m_services.broadcast = [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    };
    m_services.characterName = [] { return (const char16_t *)u"Player"; };
    m_services.log = [](uint32_t, const char *text) { s_self->m_logs.push_back(text); };
    GuildCliSetServices(&m_services);
    GuildCliClear();
    GuildUiContextCreate();
  }
  void TearDown() override {
    FrameDestroy(m_window);
    GuildUiContextDestroy();
    GuildCliClear();
    GuildCliSetServices(nullptr);
    MissionCliSetHost(nullptr);
    UiCtlTest::TearDown();
  }

  static void Join(uint32_t rank, uint32_t level = 30) {
    ASSERT_EQ(GuildTest::Feed(GuildRecord(291).U(7).G(0x11).S(u"Lions", GUILD_NAME_CHARS)
                                  .S(u"LN", 6).U(level).Cape(100).U(4).U(0).U(0)), 1u);
    ASSERT_EQ(GuildTest::Feed(GuildRecord(283).U(7).G(0x11).U(rank)), 1u);
  }
  static void Add(const std::u16string &name, uint32_t rank, uint32_t online = 1) {
    ASSERT_EQ(GuildTest::Feed(GuildRecord(298).S(name, 20).S(name, 20).S(u"acct", 20)
                                  .S(u"", 64).U(0).U(15).U(7).U(online).U(rank)), 1u);
  }
  // An update of the member's rank and online state.
  static void Update(const std::u16string &name, uint32_t rank, uint32_t online,
                     uint32_t lastSeen = 0) {
    ASSERT_EQ(GuildTest::Feed(GuildRecord(300).S(name, 20)), 1u);
    ASSERT_EQ(GuildTest::Feed(304, {rank}), 1u);
    ASSERT_EQ(GuildTest::Feed(303, {lastSeen, online}), 1u);
    ASSERT_EQ(GuildTest::Feed(GuildRecord(301).S(name, 20)), 1u);
  }
  static void Remove(const std::u16string &name) {
    ASSERT_EQ(GuildTest::Feed(GuildRecord(299).S(name, 20)), 1u);
  }

  uint32_t OpenRoster() {
    m_window = FrameCreate(m_parent, 0, 3, GuildRosterPageProc, nullptr, nullptr);
    FrameSetRect(m_window, {10, 10}, {400, 500});
    Steps();
    return m_window;
  }
  uint32_t List() const { return FrameGetChild(m_window, GUILD_ROSTER_CHILD_MEMBERS); }
  uint32_t Category(uint32_t rank) const { return FrameGetChild(List(), (int32_t)rank); }
  GuildCatCounts Counts(uint32_t rank) const {
    GuildCatCounts counts = {~0u, ~0u};
    FrameSendMessage(Category(rank), GUILD_CAT_MSG_COUNTS, &counts, nullptr);
    return counts;
  }
  // The ranks of the categories from top to bottom.
  std::vector<uint32_t> ShownRanks() const {
    std::vector<std::pair<float, uint32_t>> at;
    for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank)
      if (uint32_t c = Category(rank)) {
        FramePoint pos, size;
        FrameGetPlacement(c, &pos, &size, nullptr, nullptr);
        at.push_back({pos.y, rank});
      }
    std::sort(at.begin(), at.end());
    std::vector<uint32_t> ranks;
    for (auto &a : at)
      ranks.push_back(a.second);
    return ranks;
  }
};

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
