/*
 * Checks how a game is put in a category, how a list of game keys is sorted and which icon an
 * entry gets. The category and icon tests are tables of inputs and expected results; the sort test
 * swaps in its own game lookup and log through ObSetServices and puts the old ones back at the
 * end.
 */
#include "yv/ui/game/observe/obgame.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "yv/const/const.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/ui/game/observe/obcontext.h"

namespace {

// Kind 0 splits on the event type: 0 gives category 10, 1 to 24 give 0, and the tested values
// above that give 12. Categories 0 to 8 keep a flag, 27 plus the category, so category 7 has 34;
// the tested ones from 9 on have none.
TEST(ObGameTest, CategoryOfKindAndEventType) {
  struct Case {
    uint32_t kind, eventType, category, prefFlag;
  } cases[] = {
      {0, 5, 0, 27},  {0, 1, 0, 27},   {0, 24, 0, 27},  {0, 0, 10, 0},  {0, 25, 12, 0},
      {0, 30, 12, 0}, {1, 0, 7, 34},   {2, 3, 3, 30},   {3, 0, 4, 31},  {4, 0, 5, 32},
      {5, 0, 8, 35},  {6, 0, 9, 0},    {7, 0, 6, 33},   {8, 0, 2, 29},  {9, 0, 1, 28},
      {10, 0, 13, 0}, {255, 7, 13, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " event " << c.eventType);
    uint32_t category = ObGameGetCategory(c.kind, c.eventType);
    EXPECT_EQ(category, c.category);
    EXPECT_EQ(ObCategoryGetPrefFlag(category), c.prefFlag);
  }
}

std::map<uint32_t, MissionCliObservableGame> g_games;
std::vector<std::string> g_log;

const MissionCliObservableGame *FindGame(uint32_t key) {
  auto it = g_games.find(key);
  return it == g_games.end() ? nullptr : &it->second;
}

TEST(ObGameTest, GamesSortByMinutesAndVanishedOnesGoLast) {
  ObServices services{};
  services.findGame = FindGame;
  services.log = [](const char *text) { g_log.push_back(text); };
  const ObServices *saved = ObSetServices(&services);
  // key -> minutes
  for (auto [key, minutes] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 30}, {2, 5}, {3, 12}, {4, 5}}) {
    MissionCliObservableGame game{};
    game.gameKey = key;
    game.values[OB_GAME_MINUTES] = minutes;
    game.values[OB_GAME_KIND] = 2;
    g_games[key] = game;
  }
  std::vector<uint32_t> keys = {1, 99, 2, 3, 4};
  ObGameSortKeys(keys.data(), (uint32_t)keys.size());
  // Games 2 and 4 both run for 5 minutes and keep their given order; 99 has no game, so it ends up
  // last.
  EXPECT_EQ(keys, (std::vector<uint32_t>{2, 4, 3, 1, 99}));
  EXPECT_FALSE(g_log.empty());
  EXPECT_EQ(ObGameGetCategory(g_games[1]), 3u);
  ObSetServices(saved);
  g_games.clear();
  g_log.clear();
}

}  // namespace

namespace {

TEST(ObGameTest, IconOfEventTypeAndMap) {
  struct Case {
    uint32_t eventType, mapId;
    int32_t icon;
  } cases[] = {
      {1, 0, 22}, {2, 0, 23}, {3, 0, 24}, {4, 0, 4},    {12, 0, 12},
      {13, 0, 29}, {14, 0, 28}, {0, MISSIONS, -1}, {25, 0xFFFFFFFF, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ObGameIconIndex(c.eventType, c.mapId), c.icon) << c.eventType << " " << c.mapId;
  // Other games take their map's: the hall has its own unless its type
  // column names another.
  const ConstMissionClientData *hall = ConstMissionGetClientData(75);
  if (hall->words[3] != 3 && hall->words[3] != 16) {
    EXPECT_EQ(ObGameIconIndex(0, 75), 3);
  }
}

}  // namespace
