#include "yv/ui/game/observe/obhud.h"

#include <gtest/gtest.h>

#include <vector>

#include "yv/ui/game/observe/obcontext.h"

namespace {

// Token t names team t - 100; tokens below 100 have no team.
uint32_t FindTeam(uint32_t token, uint32_t) {
  return token >= 100 ? token - 100 : 0;
}

class ObHudTest : public testing::Test {
protected:
  void SetUp() override {
    m_services.findTeam = FindTeam;
    m_saved = ObSetServices(&m_services);
  }
  void TearDown() override { ObSetServices(m_saved); }
  std::vector<uint32_t> Teams() const { return {m_hud.teams.Ptr(), m_hud.teams.Ptr() + m_hud.teams.Count()}; }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
  CObHudRanking m_hud;
};

TEST_F(ObHudTest, RankingKeepsOrderDropsUnknownTokensAndWaitsForThePointer) {
  uint32_t ranked[] = {105, 3, 102, 107, 101};
  EXPECT_TRUE(ObHudRankingUpdate(&m_hud, 5, ranked));
  EXPECT_EQ(Teams(), (std::vector<uint32_t>{5, 2, 7, 1}));
  EXPECT_TRUE(m_hud.shown);
  // The same ranking again changes nothing.
  EXPECT_FALSE(ObHudRankingUpdate(&m_hud, 5, ranked));

  // With the pointer on the HUD a new order is dropped...
  m_hud.mouseInside = true;
  uint32_t reordered[] = {101, 105};
  EXPECT_FALSE(ObHudRankingUpdate(&m_hud, 2, reordered));
  EXPECT_EQ(Teams(), (std::vector<uint32_t>{5, 2, 7, 1}));
  // ...and the next one after it leaves is applied.
  m_hud.mouseInside = false;
  EXPECT_TRUE(ObHudRankingUpdate(&m_hud, 2, reordered));
  EXPECT_EQ(Teams(), (std::vector<uint32_t>{1, 5}));

  // Nothing known: hidden and emptied.
  uint32_t unknown[] = {1, 2};
  EXPECT_TRUE(ObHudRankingUpdate(&m_hud, 2, unknown));
  EXPECT_FALSE(m_hud.shown);
  EXPECT_EQ(m_hud.teams.Count(), 0u);
}

TEST_F(ObHudTest, RostersThatFitTheWidth) {
  uint32_t ranked[] = {101, 102, 103, 104, 105};
  ObHudRankingUpdate(&m_hud, 5, ranked);
  struct Case {
    int32_t width;
    uint32_t shown;
  } cases[] = {{500, 3}, {440, 2}, {441, 3}, {100, 1}, {1, 1}, {0, 0}, {-5, 0}, {5000, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ObHudVisibleCount(m_hud, c.width), c.shown);
  }
  EXPECT_EQ(ObHudDesiredWidth(m_hud, 2000), 1400);
  EXPECT_EQ(ObHudDesiredWidth(m_hud, 500), 500);
}

}  // namespace
