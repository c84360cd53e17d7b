// The guild windows on the UI rig: the guild client with its broadcasts
// delivered to the frames, a mission client with no map, the guild UI
// context.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "yv/guild/cli/guildfixture_test.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/guild/guildctx.h"
#include "yv/ui/game/guild/guildroster.h"

// The roster page on the UI rig with the guild client's broadcasts
// delivered to the frames.
class GuildUiTest : public UiCtlTest {
protected:
  static inline GuildUiTest *s_self;
  GuildCliServices m_services = {};
  std::vector<std::string> m_logs;
  std::vector<uint32_t> m_sent;  // the ids of the messages sent
  uint32_t m_window = 0;

  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // A mission client with no map: the player is not observing.
    static const MissionCliHost HOST = {};
    MissionCliSetHost(&HOST);
    s_self = this;
    m_services = *GuildCliSetServices(nullptr);
    m_services.send = [](const MsgFieldValue *fields, uint32_t) {
      s_self->m_sent.push_back((uint32_t)fields[0]);
    };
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

  static void Info(uint32_t id, uint8_t fill, const std::u16string &name, uint32_t level = 30) {
    ASSERT_EQ(GuildTest::Feed(GuildRecord(291).U(id).G(fill).S(name, GUILD_NAME_CHARS)
                                  .S(u"LN", 6).U(level).Cape(100).U(4).U(0).U(0)), 1u);
  }
  static void Join(uint32_t rank, uint32_t level = 30) {
    Info(7, 0x11, u"Lions", level);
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
        at.push_back({-pos.y, rank});  // from the top down
      }
    std::sort(at.begin(), at.end());
    std::vector<uint32_t> ranks;
    for (auto &a : at)
      ranks.push_back(a.second);
    return ranks;
  }
};

using GuildRosterTest = GuildUiTest;
