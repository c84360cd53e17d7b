/*
 * Tests the card that shows one game, driving it only through frame messages. The card reaches its
 * data through a services table that the fixture replaces, so a test puts a game into a file-level
 * map, sends OB_CARD_MSG_SHOW with the game's key and then inspects the card's children by their
 * codes. One test checks names and text styles before a game is shown; the other checks the tabard
 * descriptions made from team data, and that key 0 hides the children again.
 */
#include "yv/ui/game/observe/oblist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obgame.h"
#include "yv/ui/uitabard.h"

namespace {

// The fake findGame hands out pointers into this map. Adding other keys leaves them valid; clear()
// does not.
std::map<uint32_t, MissionCliObservableGame> g_games;

class ObCardTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    m_services.findGame = [](uint32_t key) -> const MissionCliObservableGame * {
      auto it = g_games.find(key);
      return it == g_games.end() ? nullptr : &it->second;
    };
    m_services.clockMs = [] { return 1000u; };
    // Installed before the card is created, so its create handler already runs against the fakes.
    // The returned table goes back in TearDown.
    m_saved = ObSetServices(&m_services);
    m_card = FrameCreate(m_parent, 0x300, 1, ObGameCardProc, nullptr, nullptr);
    FrameSetRect(m_card, {0, 0}, {300, 200});
  }
  void TearDown() override {
    // The card goes first, while the fake services and the games are still there for its destroy
    // handler.
    FrameDestroy(m_card);
    ObSetServices(m_saved);
    g_games.clear();
    UiCtlTest::TearDown();
  }
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
  uint32_t m_card = 0;
};

// The card's children carry the names its form places them by, the team
// names and the mission in their own text styles.
TEST_F(ObCardTest, ChildrenAreNamedForTheCardsForm) {
  FormClearAll();  // forms live for the run
  const FrameFormControl none = {99, 0, 0, 10, 10, 0, 0, 0};  // a child it lacks
  FormRegister(u"ObGameCard", 303, 120, 1, &none);
  // The card from SetUp was created before the form was registered, so a fresh one is needed to
  // pick it up. Storing it in m_card leaves its destruction to TearDown.
  FrameDestroy(m_card);
  m_card = FrameCreate(m_parent, 0x300, 1, ObGameCardProc, nullptr, nullptr);
  uint32_t size[2] = {};
  FormGetDefSize(FrameGetRecord(m_card), size);
  EXPECT_EQ(size[0], 303u);
  const struct {
    int32_t code;
    const char16_t *name;
    int32_t textStyle;  // -2: not a text; 0: the window's
  } children[] = {{0, u"TxtTeam1", 8},       {1, u"TxtTeam2", 8},       {2, u"TxtVersus", 0},
                  {3, u"TxtMission", 7},     {4, u"TxtTime", 0},        {5, u"TabardTeam1", -2},
                  {6, u"TabardTeam2", -2},   {7, u"ImgMission", -2}};
  for (const auto &c : children) {
    SCOPED_TRACE(c.code);
    const uint32_t child = FrameGetChild(m_card, c.code);
    ASSERT_NE(child, 0u);
    EXPECT_FALSE(FrameIsShown(child));
    // Looking the child up by name hash must give the same record as looking it up by code, so a
    // name attached to the wrong child fails here.
    EXPECT_EQ(FrameFindNamed(&FrameGetRecord(m_card)->relation, StrHashI(c.name)),
              FrameGetRecord(child));
    if (c.textStyle != -2) {
      EXPECT_EQ(FrameGetTextStyleIndex(child), c.textStyle);
    }
  }
  FormClearAll();
}

struct Side {
  uint32_t color;
  bool cape;
};

TEST_F(ObCardTest, TabardsShowCapesOrTheTeamColourAndGreyForNobody) {
  static const uint32_t CAPE[MISSION_OBSERVE_TEAM_VALUES] = {4, 5, 6, 1, 2, 30, 3};
  struct Case {
    const char *what;
    uint32_t teamCount;
    Side sides[2];
    // A cape keeps the side's colour as variant, even 0, with flags 0 and the seven values in
    // order. Without a cape the words are zero, and colour 0 becomes variant 7. A side past
    // teamCount also gets 7.
    UiTabardDesc expect[2];
  } cases[] = {
      {"a cape, and a side without colour",
       2,
       {{3, true}, {0, false}},
       {{3, 0, {4, 5, 6, 1, 2, 30, 3}}, {7, UI_TABARD_NO_CAPE, {}}}},
      {"a cape on a side without colour",
       2,
       {{0, true}, {2, false}},
       {{0, 0, {4, 5, 6, 1, 2, 30, 3}}, {2, UI_TABARD_NO_CAPE, {}}}},
      {"one team", 1, {{2, false}, {5, true}}, {{2, UI_TABARD_NO_CAPE, {}}, {7, UI_TABARD_NO_CAPE, {}}}},
  };
  const std::u16string name = TextEncodeId(3);
  uint32_t key = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MissionCliObservableGame game{};
    game.gameKey = key;
    game.values[OB_GAME_MAP_ID] = 1;
    game.teamCount = c.teamCount;
    // Both sides are filled whatever teamCount says. In the one-team case the second side holds
    // colour 5 and a cape, yet variant 7 without a cape is expected, so the count must decide.
    for (uint32_t i = 0; i < 2; ++i) {
      game.teams[i].value = c.sides[i].color;
      game.teams[i].flag1 = c.sides[i].cape;
      if (c.sides[i].cape)
        std::copy(std::begin(CAPE), std::end(CAPE), game.teams[i].values);
      game.teams[i].name = name.c_str();
    }
    // Stored before the message, which carries only the key.
    g_games[key] = game;
    FrameSendMessage(m_card, OB_CARD_MSG_SHOW, (void *)(uintptr_t)key, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
      uint32_t tabard = FrameGetChild(m_card, 5 + (int32_t)i);
      ASSERT_TRUE(tabard && FrameIsShown(tabard));
      uint32_t id = UiTabardGetId(tabard);
      ASSERT_NE(id, 0u);
      const UiTabardDesc &desc = UiTabardGetDesc(id);
      EXPECT_EQ(desc.variant, c.expect[i].variant) << i;
      EXPECT_EQ(desc.flags, c.expect[i].flags) << i;
      EXPECT_EQ(std::vector<uint32_t>(desc.cape, desc.cape + UI_TABARD_CAPE_WORDS),
                std::vector<uint32_t>(c.expect[i].cape, c.expect[i].cape + UI_TABARD_CAPE_WORDS))
          << i;
    }
    // Keys start at 1 and differ per case, since 0 would clear the card.
    ++key;
  }
  // Nothing selected: the card is empty.
  FrameSendMessage(m_card, OB_CARD_MSG_SHOW, nullptr, nullptr);
  for (int32_t code = 0; code < 8; ++code)
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_card, code))) << code;
}

}  // namespace
