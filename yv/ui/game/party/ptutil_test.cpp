// The party helpers: hero ids, the category order, which missions have a
// start button, and the party-change set.
#include "yv/ui/game/party/ptutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "yv/party/cli/partycli.h"

namespace {

// Words of the fake mission record by word number; key 100 holds the map kind. A word that was not
// set reads as 0. The fakes are plain function pointers and cannot capture, hence the globals.
std::map<uint32_t, uint32_t> g_words;
std::vector<std::string> g_logs;

// Replaces just the mission word, the map kind and the log; the null members are filled from the
// defaults. TearDown puts back the table that was in force before.
class PtUtilTest : public testing::Test {
protected:
  PtUtilServices m_svc = {};
  const PtUtilServices *m_saved = nullptr;
  void SetUp() override {
    g_words.clear();
    g_logs.clear();
    m_svc.missionWord = [](uint32_t word) { return g_words[word]; };
    m_svc.mapKind = [] { return g_words[100]; };
    m_svc.log = [](const char *text) { g_logs.push_back(text); };
    m_saved = PtUtilSetServices(&m_svc);
  }
  void TearDown() override { PtUtilSetServices(m_saved); }
};

TEST_F(PtUtilTest, HeroIdsPackPlayerOverAgent) {
  const struct {
    uint32_t player, agent, packed;
  } CASES[] = {{2, 5, 0x00020005}, {0, 0, 0}, {0xFFFE, 0xFFFE, 0xFFFEFFFE}, {1, 0xFFFE, 0x1FFFE}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(PtUtilPackHeroId(c.player, c.agent), c.packed);
    // Starts from 99, a value none of the cases holds, so an output left unwritten fails the test.
    uint32_t player = 99, agent = 99;
    PtUtilUnpackHeroId(c.packed, &player, &agent);
    EXPECT_EQ(player, c.player);
    EXPECT_EQ(agent, c.agent);
  }
  // Either half alone.
  uint32_t agent = 0;
  PtUtilUnpackHeroId(0x00070009, nullptr, &agent);
  EXPECT_EQ(agent, 9u);
}

TEST_F(PtUtilTest, HeroIdsRejectTheReservedHalves) {
  EXPECT_DEATH(PtUtilPackHeroId(0xFFFF, 1), "playerId < 0xFFFF");
  EXPECT_DEATH(PtUtilPackHeroId(1, 0xFFFF), "heroAgentId < 0xFFFF");
}

TEST_F(PtUtilTest, CategoriesShowInTheirDisplayOrder) {
  const uint32_t shown[] = {1, 2, 0, 4, 3};
  // Runs past the last position, 4, to see that 5 to 7 all give the "none" value.
  for (uint32_t position = 0; position < 8; ++position)
    EXPECT_EQ(PtUtilGetCategoryAt(position), position < 5 ? shown[position] : 5u) << position;
  const struct {
    uint32_t category;
    int32_t position;
    uint32_t text;
  } CASES[] = {{0, 2, 57782}, {1, 0, 57784}, {2, 1, 57785}, {3, 4, 57786},
               {4, 3, 57833}, {5, -1, 100298}, {7, -1, 100298}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.category);
    EXPECT_EQ(PtUtilGetCategoryPosition(c.category), c.position);
    EXPECT_EQ(PtUtilGetCategoryText(c.category), c.text);
  }
}

TEST_F(PtUtilTest, StartButtonByMissionTypeAndFlag) {
  const std::vector<uint32_t> withButton = {0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 15};
  for (uint32_t flags : {0u, 0x80000u, 0x1000000u}) {
    // Goes beyond 31 to cover the types for which the bit mask must not be shifted.
    for (uint32_t type = 0; type < 40; ++type) {
      SCOPED_TRACE(std::to_string(type) + " flags " + std::to_string(flags));
      g_words[PT_MISSION_WORD_TYPE] = type;
      g_words[PT_MISSION_WORD_FLAGS] = flags;
      bool listed = std::count(withButton.begin(), withButton.end(), type) != 0;
      EXPECT_EQ(PtUtilHasStartButton(), listed && flags != 0x1000000u);
      // The two flags are independent: 0x80000 stops forming a party but leaves the start button,
      // and 0x1000000 does the reverse.
      EXPECT_EQ(PtUtilCanFormParty(), flags != 0x80000u);
      for (uint32_t map : {0u, 1u}) {
        g_words[100] = map;
        EXPECT_EQ(PtUtilIsBattleOutpost(), (type == 4 || type == 15) && map == 0);
      }
    }
  }
}

TEST_F(PtUtilTest, PartyChangeSetIsTheEightMemberMessages) {
  const uint32_t expected[] = {0x10000119, 0x1000011a, 0x1000011b, 0x1000011c,
                               0x1000011d, 0x10000121, 0x10000126, 0x10000130};
  // Compares position by position, so reordering PARTY_CHANGE_MSGS fails here too.
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(PARTY_CHANGE_MSGS)));
  uint32_t count = 0;
  // Scans the ids around the set, adding 1 for each match; a total of 8 shows that no neighbouring
  // message is taken for a party change.
  for (uint32_t msg = 0x10000100; msg < 0x10000140; ++msg)
    count += PtUtilIsPartyChangeMsg(msg);
  EXPECT_EQ(count, 8u);
}

// The server may describe a party before its first player: no name, one
// line in the log, no assertion.
TEST_F(PtUtilTest, PartyWithoutLeaderHasNoName) {
  // No party 42 has been set up, so the lookup of its first player finds nothing.
  EXPECT_EQ(PtUtilGetLeaderName(42), nullptr);
  ASSERT_EQ(g_logs.size(), 1u);
  EXPECT_NE(g_logs[0].find("without a leader"), std::string::npos);
}

}  // namespace
