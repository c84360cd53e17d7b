#include "yv/ui/game/observe/obpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obpool_internal.h"

namespace {

// RandomUnsigned played from a script; past its end it counts up.
std::vector<uint32_t> g_script;
size_t g_next;
uint32_t Scripted() {
  return g_next < g_script.size() ? g_script[g_next++] : (uint32_t)g_next++ * 2654435761u;
}

class ObPoolTest : public testing::Test {
protected:
  void SetUp() override {
    g_script.clear();
    g_next = 0;
    m_services.random = Scripted;
    m_saved = ObSetServices(&m_services);
    ObRandomPoolClear();
  }
  void TearDown() override {
    ObRandomPoolClear();
    ObSetServices(m_saved);
  }
  static std::vector<uint32_t> Pool() {
    const CObRandomPool &p = ObRandomPoolGet();
    return {p.pool.Ptr(), p.pool.Ptr() + p.pool.Count()};
  }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
};

// The order a shuffle must leave, written out independently: for every i
// the element at n - 1 - i trades places with one drawn from all n.
std::vector<uint32_t> OracleShuffle(std::vector<uint32_t> v, const std::vector<uint32_t> &draws) {
  size_t n = v.size();
  for (size_t i = 0; i < n; ++i)
    std::swap(v[n - 1 - i], v[draws[i] % n]);
  return v;
}

TEST_F(ObPoolTest, ShuffleDrawsFromTheWholeArray) {
  // Draws that land behind the moving position as well as in front of it.
  g_script = {4, 4, 0, 9, 3};
  TArray<uint32_t> keys;
  for (uint32_t k : {11u, 12u, 13u, 14u, 15u})
    keys.Add(k);
  ObRandomPoolShuffle(&keys);
  std::vector<uint32_t> got(keys.Ptr(), keys.Ptr() + keys.Count());
  EXPECT_EQ(got, OracleShuffle({11, 12, 13, 14, 15}, g_script));
  EXPECT_EQ(g_next, 5u);
}

TEST_F(ObPoolTest, RefreshKeepsPickedGamesOutOfThePoolAndDropsVanishedOnes) {
  g_script = {0, 0, 0};
  uint32_t three[] = {1, 2, 3};
  ObRandomPoolRefresh(three, 3);
  EXPECT_EQ(Pool(), OracleShuffle({1, 2, 3}, {0, 0, 0}));
  uint32_t first = ObRandomPoolNext();
  uint32_t second = ObRandomPoolNext();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // first vanishes, 4 arrives: the pool holds the unpicked game and 4; the
  // history keeps second only.
  std::vector<uint32_t> now;
  for (uint32_t k : {1u, 2u, 3u, 4u})
    if (k != first)
      now.push_back(k);
  ObRandomPoolRefresh(now.data(), (uint32_t)now.size());
  std::vector<uint32_t> pool = Pool();
  std::sort(pool.begin(), pool.end());
  uint32_t unpicked = 1 + 2 + 3 - first - second;
  std::vector<uint32_t> want = {unpicked, 4};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(pool, want);
  const CObRandomPool &p = ObRandomPoolGet();
  ASSERT_EQ(p.history.Count(), 1u);
  EXPECT_EQ(p.history[0], second);
}

TEST_F(ObPoolTest, NextNeverPicksExcludedNorTheSameTwiceInARow) {
  std::vector<uint32_t> keys = {10, 20, 30, 40, 50, 60};
  ObRandomPoolRefresh(keys.data(), (uint32_t)keys.size());
  uint32_t excluded[] = {40, 20};
  ObRandomPoolSetExcluded(excluded, 2);
  uint32_t last = 0;
  std::vector<uint32_t> firstRound;
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    uint32_t key = ObRandomPoolNext();
    ASSERT_NE(key, 0u);
    EXPECT_NE(key, 20u);
    EXPECT_NE(key, 40u);
    EXPECT_NE(key, last);
    if (i < 4)
      firstRound.push_back(key);
    last = key;
    // Now and then the list is refreshed with the same games.
    if (i % 7 == 6)
      ObRandomPoolRefresh(keys.data(), (uint32_t)keys.size());
  }
  // Every allowed game is picked once before any comes back.
  std::sort(firstRound.begin(), firstRound.end());
  EXPECT_EQ(firstRound, (std::vector<uint32_t>{10, 30, 50, 60}));
}

TEST_F(ObPoolTest, NextGivesZeroWhenOnlyTheLastPickIsLeft) {
  uint32_t one[] = {7};
  ObRandomPoolRefresh(one, 1);
  EXPECT_EQ(ObRandomPoolNext(), 7u);
  EXPECT_EQ(ObRandomPoolNext(), 0u);
  EXPECT_EQ(ObRandomPoolNext(), 0u);

  // Two games, one of them collapsed: the other is the only candidate.
  uint32_t two[] = {7, 8};
  ObRandomPoolRefresh(two, 2);
  EXPECT_EQ(ObRandomPoolNext(), 8u);
  uint32_t collapsed[] = {7};
  ObRandomPoolSetExcluded(collapsed, 1);
  EXPECT_EQ(ObRandomPoolNext(), 0u);
  // Expanding it again brings it back.
  ObRandomPoolSetExcluded(nullptr, 0);
  EXPECT_EQ(ObRandomPoolNext(), 7u);
  EXPECT_EQ(ObRandomPoolNext(), 8u);

  // Nothing at all.
  ObRandomPoolClear();
  EXPECT_EQ(ObRandomPoolNext(), 0u);
}

}  // namespace
