// The observable-games list: staging until the list is complete, the
// refresh interval and the observe request.
#include "yv/mission/cli/mcobserve.h"

#include <gtest/gtest.h>

#include "testing/time/fakeclock.h"
#include "yv/mission/cli/mcfixture_test.h"

namespace {

class ObserveTest : public MissionTest {
protected:
  FakeClockScope m_clock;

  // Builds a decoded message whose numbers follow from the key and the team index, so that a
  // swapped or shifted field shows up as a wrong value.
  static MissionCliObservableGameMsg Game(uint32_t key, uint32_t teams) {
    MissionCliObservableGameMsg m = {};
    m.gameKey = key;
    for (uint32_t i = 0; i < 5; ++i)
      m.values[i] = key + i;
    m.teamCount = teams;
    const char16_t *names[2] = {u"Red Lions", u"Blue"};
    for (uint32_t t = 0; t < teams && t < 2; ++t) {
      // Opposite bits per team tell flag0 and flag1 apart.
      m.teams[t].flags = t == 0 ? 1 : 2;
      for (uint32_t v = 0; v < 8; ++v)
        m.teams[t].values[v] = 10 * (t + 1) + v;
      std::u16string name = names[t];
      // copy writes no terminator; the zeroed message supplies it.
      name.copy(m.teams[t].name, name.size());
    }
    return m;
  }
};

// Requests go out at 5000 and 20000. The call at 19900 broadcasts instead and must not restart the
// interval, or the one at 20000 would come too early as well.
TEST_F(ObserveTest, RefreshWithinFifteenSecondsOnlyTellsTheUi) {
  FakeClockScope::tickMs = 5000;
  MissionCliRefreshObservableGames();
  FakeClockScope::Advance(14900);
  MissionCliRefreshObservableGames();
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_OBSERVABLE_GAMES).size(), 1u);
  EXPECT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_OBSERVABLE_GAMES), 1u);
  FakeClockScope::Advance(100);
  MissionCliRefreshObservableGames();
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_OBSERVABLE_GAMES).size(), 2u);

  // A reset forgets the request: the next refresh asks at once.
  MissionCliReset(m_context);
  MissionCliRefreshObservableGames();
  EXPECT_EQ(m_fake.SentWithId(MISSION_SEND_OBSERVABLE_GAMES).size(), 3u);
}

// Follows two lists through staging: the first becomes visible as a whole, and the second leaves
// it in place until its own end message.
TEST_F(ObserveTest, GamesAppearOnlyWithTheEndOfTheirList) {
  MissionCliOnObservableGame(Game(100, 2));
  MissionCliOnObservableGame(Game(200, 1));
  EXPECT_EQ(MissionCliGetObservableGameCount(), 0u);
  MissionCliOnObservableGamesDone();
  EXPECT_EQ(m_fake.BroadcastCount(UI_MSG_MISSION_OBSERVABLE_GAMES), 1u);
  ASSERT_EQ(MissionCliGetObservableGameCount(), 2u);

  const MissionCliObservableGame *g = MissionCliGetObservableGame(0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->gameKey, 100u);
  EXPECT_EQ(g->values[4], 104u);
  EXPECT_EQ(g->teamCount, 2u);
  EXPECT_EQ(g->teams[0].flag0, 1u);
  EXPECT_EQ(g->teams[0].flag1, 0u);
  EXPECT_EQ(g->teams[1].flag1, 1u);
  EXPECT_EQ(g->teams[0].value, 10u);
  // The decoded values of team 1 run from 20 to 27. The first goes to value, so values[6] holds
  // the eighth, 27.
  EXPECT_EQ(g->teams[1].values[6], 27u);
  EXPECT_EQ(std::u16string(g->teams[0].name), u"Red Lions");
  EXPECT_EQ(std::u16string(g->teams[1].name), u"Blue");

  // One team: the second slot stays zero.
  g = MissionCliFindObservableGame(200);
  ASSERT_TRUE(g);
  const MissionCliObserveTeam &empty = g->teams[1];
  EXPECT_EQ(empty.value | empty.flag0 | empty.flag1 | empty.values[0] | empty.values[6], 0u);
  EXPECT_EQ(empty.name, nullptr);
  EXPECT_EQ(MissionCliGetObservableGame(2), nullptr);

  // The next list replaces this one only when it ends.
  MissionCliOnObservableGame(Game(300, 0));
  EXPECT_TRUE(MissionCliFindObservableGame(100));
  EXPECT_FALSE(MissionCliFindObservableGame(300));
  MissionCliOnObservableGamesDone();
  EXPECT_EQ(MissionCliGetObservableGameCount(), 1u);
  EXPECT_FALSE(MissionCliFindObservableGame(100));
  EXPECT_TRUE(MissionCliFindObservableGame(300));

  MissionCliObserveGame(300);
  auto sent = m_fake.SentWithId(MISSION_SEND_OBSERVE);
  ASSERT_EQ(sent.size(), 1u);
  // The message id travels apart from the fields, which hold just the key.
  EXPECT_EQ(sent[0]->fields, std::vector<uint32_t>{300});
}

TEST_F(ObserveTest, NamesAreCutAtTheirFieldAndTeamsAtTwo) {
  MissionCliObservableGameMsg m = Game(1, 2);
  // Claims more teams than the array holds; the handler must stop at two.
  m.teamCount = 9;
  for (char16_t &ch : m.teams[1].name)
    ch = u'x';  // no terminator
  MissionCliOnObservableGame(m);
  MissionCliOnObservableGamesDone();
  const MissionCliObservableGame *g = MissionCliGetObservableGame(0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->teamCount, 2u);
  // All 48 units are filled, so the copy keeps 47 and adds its own terminator.
  EXPECT_EQ(std::u16string(g->teams[1].name).size(), MISSION_OBSERVE_NAME_CHARS - 1u);
}

// Runs without the fixture, so the fake, the host and the context are set up by hand before the
// call that must die.
TEST(ObserveDeathTest, ObservingAnUnknownGameIsACallerFault) {
  // This style runs the test anew in a child process instead of just forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MissionFake fake;
  MissionFake::s_fake = &fake;
  MissionCliHost host = MissionFake::Host();
  MissionCliSetHost(&host);
  MissionCliContext *context = MissionCliContextCreate();
  MissionCliSetContext(context);
  EXPECT_DEATH(MissionCliObserveGame(5), "MissionCliFindObservableGame");
  // The context is detached before it is destroyed, so that the current one never points to freed
  // memory.
  MissionCliSetContext(nullptr);
  MissionCliContextDestroy(context);
  MissionFake::s_fake = nullptr;
}

}  // namespace
