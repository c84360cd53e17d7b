/*
 * Drives the match status display through GmMatchShow on a parent frame of the test rig and checks
 * what appears under it. A table of fake services answers from two globals, the team list and the
 * mission type, so a test must set these before it calls GmMatchShow. The display is read back as
 * child 0 of the parent, and its own children are the cards. The tests cover the cards' order and
 * places, the conditions under which nothing shows, and the timing and texts as the clock is
 * stepped.
 */
#include "yv/ui/game/gmmatchstatus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Team keys and ranks; a team's id is its key + 100.
struct Team {
  // Rank 0 stands for an unranked team.
  uint32_t key, rank, rating;
};
// The service lambdas below capture nothing, so the data they answer from has to be global.
std::vector<Team> g_teams;
uint32_t g_missionType = 3;

// Undoes the key + 100 mapping: id 107 finds key 7. An unknown id gives null, which the fakes turn
// into 0.
const Team *TeamOf(uint32_t id) {
  for (const Team &t : g_teams)
    if (t.key + 100 == id)
      return &t;
  return nullptr;
}

// The entries are positional and must follow the field order of GmMatchServices. Rank and rating
// are asked for by team id, not by key.
const GmMatchServices FAKES = {
    [] { return 1u; },
    [] { return g_missionType; },
    [](TArray<uint32_t> *keys) {
      for (const Team &t : g_teams)
        keys->Add(t.key);
    },
    [](uint32_t key, uint32_t) { return key + 100; },
    [](uint32_t) { return TextEncodeId(1); },
    [](uint32_t) { return 2u; },
    [](uint32_t id) { return TeamOf(id) ? TeamOf(id)->rank : 0; },
    [](uint32_t id) { return TeamOf(id) ? TeamOf(id)->rating : 0; },
    [](uint32_t) { return 0u; },
};

class GmMatchTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // OnlyMatchesOfSeveralTeams leaves 16 here, so the value is set afresh before each test.
    g_missionType = 3;
    // The previous table is kept so that TearDown can put it back and the fakes do not leak into
    // other tests.
    m_old = GmMatchSetServices(&FAKES);
  }
  void TearDown() override {
    GmMatchSetServices(m_old);
    UiCtlTest::TearDown();
  }
  // The cards in creation order.
  static std::vector<uint32_t> Cards(uint32_t container) {
    std::vector<uint32_t> cards;
    // Starts from the first child and follows the siblings until the id 0 ends the chain.
    for (uint32_t c = FrameGetRelative(container, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(container, FRAME_RELATION_NEXT_CHILD, c))
      cards.push_back(c);
    return cards;
  }
  void RunMs(uint32_t ms) {
    // Time moves in 20 ms steps and a remainder is rounded up: 1980 ms takes 99 steps.
    for (uint32_t t = 0; t < ms; t += 20) {
      m_rig->Step(20);
      PropContextSet(s_eventProps);
    }
  }

  const GmMatchServices *m_old = nullptr;
};

// Best rank first at the top, unranked last, the others clockwise on a
// circle whose radius grows with the number of teams.
TEST_F(GmMatchTest, CardsSitOnACircleByRank) {
  // The teams are listed out of rank order on purpose. In the second case key 1 has rank 0 and
  // therefore comes last, after ranks 1 and 3.
  const struct {
    std::vector<Team> teams;
    std::vector<uint32_t> order;  // keys, top first
    float radius;
  } cases[] = {
      {{{7, 2, 0}, {9, 1, 0}}, {9, 7}, 100},
      {{{1, 0, 0}, {2, 3, 0}, {3, 1, 0}}, {3, 2, 1}, 200},
      {{{1, 4, 0}, {2, 3, 0}, {3, 2, 0}, {4, 1, 0}}, {4, 3, 2, 1}, 200},
      {{{1, 3, 0}, {2, 1, 0}, {3, 0, 0}, {4, 2, 0}, {5, 5, 0}}, {2, 4, 1, 5, 3}, 240},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.teams.size());
    g_teams = c.teams;
    GmMatchShow(m_parent);
    const uint32_t container = FrameGetChild(m_parent, 0);
    ASSERT_TRUE(container);
    // Puts the middle of the container at 400, 300, the centre that the script below uses.
    FrameSetRect(container, {0, 0}, {800, 600});
    Steps();
    const std::vector<uint32_t> cards = Cards(container);
    ASSERT_EQ(cards.size(), c.order.size());
    // The angle starts at the top and y grows upwards. With four cards and radius 200, card 0 is
    // expected at 400, 500 and card 1 at 600, 300, which is clockwise.
    std::string script = "import math\nn = " + std::to_string(cards.size()) +
                         "\nfor i in range(n):\n"
                         "    a = 2 * math.pi / n * i\n"
                         "    print('%.2f %.2f' % (400 + math.sin(a) * " +
                         std::to_string((int)c.radius) + ", 300 + math.cos(a) * " +
                         std::to_string((int)c.radius) + "))\n";
    const std::vector<std::string> centres = PythonRun(script);
    ASSERT_EQ(centres.size(), cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
      // A card's frame code is its team's key, which is how the order is recognised.
      EXPECT_EQ((uint32_t)FrameGetCode(cards[i]), c.order[i]) << i;
      FramePoint pos = {0, 0}, size = {0, 0};
      FrameGetPlacement(cards[i], &pos, &size, nullptr, nullptr);
      float x = 0, y = 0;
      ASSERT_EQ(sscanf(centres[i].c_str(), "%f %f", &x, &y), 2);
      // The placement gives a corner, so half the size is added to reach the centre. The tolerance
      // leaves room for a shift of half a pixel.
      EXPECT_NEAR(pos.x + size.x / 2, x, 0.6f) << i;
      EXPECT_NEAR(pos.y + size.y / 2, y, 0.6f) << i;
    }
    // The next case looks up child 0 again, so this container has to be gone by then.
    FrameDestroy(container);
  }
}

// Outside a match, or with one team, nothing shows.
TEST_F(GmMatchTest, OnlyMatchesOfSeveralTeams) {
  g_teams = {{1, 1, 0}};
  GmMatchShow(m_parent);
  EXPECT_FALSE(FrameGetChild(m_parent, 0));
  g_teams = {{1, 1, 0}, {2, 2, 0}};
  // Two teams would be enough, so here the mission type alone keeps the display away.
  g_missionType = 4;
  GmMatchShow(m_parent);
  EXPECT_FALSE(FrameGetChild(m_parent, 0));
  g_missionType = 16;
  GmMatchShow(m_parent);
  EXPECT_TRUE(FrameGetChild(m_parent, 0));
}

// Cards appear every 0.2 s from 2 s on, stay ten seconds, fade, and the
// display goes with the last one. An unranked team says so; a rating of 0
// shows as 1000.
TEST_F(GmMatchTest, CardsComeInTurnAndGo) {
  g_teams = {{1, 3, 1500}, {2, 1, 0}, {3, 0, 0}, {4, 2, 0}, {5, 5, 0}};
  GmMatchShow(m_parent);
  const uint32_t container = FrameGetChild(m_parent, 0);
  ASSERT_TRUE(container);
  FrameSetRect(container, {0, 0}, {800, 600});
  const std::vector<uint32_t> cards = Cards(container);
  ASSERT_EQ(cards.size(), 5u);
  // One digit per card in creation order, 1 as soon as its opacity is above zero.
  auto shown = [&] {
    std::string s;
    for (uint32_t card : cards)
      s += FrameGetOpacity(card) > 0 ? '1' : '0';
    return s;
  };
  // Stops at 1.98 s, just short of the first card at 2.0 s.
  RunMs(1980);
  EXPECT_EQ(shown(), "00000");
  // At 2.08 s only the first card is due, as the second follows at 2.2 s.
  RunMs(100);
  EXPECT_EQ(shown(), "10000");
  RunMs(200);
  EXPECT_EQ(shown(), "11000");
  // At 2.88 s the fifth card, due at 2.8 s, has begun to fade in.
  RunMs(600);
  EXPECT_EQ(shown(), "11111");

  auto rankLine = [](uint32_t card) -> std::u16string {
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(card, GM_MATCH_CHILD_RANK), &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  };
  // Cards in rank order: keys 2, 4, 1, 5, then the unranked 3.
  EXPECT_EQ(rankLine(cards[4]),
            std::u16string(TextEncodeIdArgs(531, TEXT_PARAM_CODED_FIRST,
                                            TextEncodeId(GM_MATCH_TEXT_UNRANKED),
                                            TEXT_PARAM_NUM_FIRST, 1000u, 0u)));
  // This card is key 1, with rank 3 and rating 1500. The rank is a coded text of its own, nested
  // in the line.
  EXPECT_EQ(rankLine(cards[2]),
            std::u16string(TextEncodeIdArgs(
                531, TEXT_PARAM_CODED_FIRST,
                TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, 3u, 0u), TEXT_PARAM_NUM_FIRST,
                1500u, 0u)));

  // The last card shows at 2.8 s and fades out from 12.8 s to 13.3 s.
  RunMs(10200);
  // The clock is at 13.08 s: the first card, shown at 2.0 s, is gone, while the last one is still
  // fading and keeps the container alive.
  EXPECT_FALSE(FrameIsValid(cards[0]));
  EXPECT_TRUE(FrameIsValid(container));
  // At 13.48 s the last fade is over, and the container must have gone with it.
  RunMs(400);
  EXPECT_FALSE(FrameIsValid(container));
}

}  // namespace
