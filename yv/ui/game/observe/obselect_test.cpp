/*
 * Tests the game selection window by feeding it a table of observable games held in the fixture
 * and checking what it lists, selects and requests. Games are put into a World, whose contents
 * reach the window through replaced service functions; a broadcast then makes the window reread
 * the table. The results are read back from the window's child frames and from the observe
 * requests recorded in the World. The services must be in place before the window is created and
 * stay until it is destroyed, so the fixture does both in that order.
 */
#include "yv/ui/game/observe/obselect.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace_internal.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_internal.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obgame.h"
#include "yv/ui/game/observe/oblist.h"
#include "yv/ui/game/observe/obpool.h"

namespace {

// Everything the replaced services read or write. The map orders games by key, whatever order a
// test adds them in.
struct World {
  std::map<uint32_t, MissionCliObservableGame> games;
  // The team name pointers in games point into these strings, so the vector must not reallocate or
  // be cleared while the window may still read them.
  std::vector<std::u16string> names;  // coded, kept alive
  std::vector<uint32_t> observed;
  int refreshes = 0;
};
// The service functions capture nothing, so they reach the running test's World through this
// pointer, which SetUp points at the fixture's own member.
World *g_world;

// Returns null for a key that has left the table, which is how a vanished game appears to the
// caller.
const MissionCliObservableGame *FindGame(uint32_t key) {
  auto it = g_world->games.find(key);
  return it == g_world->games.end() ? nullptr : &it->second;
}

// The index counts in ascending key order and must be below games.size(); there is no check. Keys
// 11 to 14 come out as 11, 12, 13, 14, so any other order in the list is the window's own doing.
const MissionCliObservableGame *GameAt(uint32_t index) {
  auto it = g_world->games.begin();
  std::advance(it, index);
  return &it->second;
}

class ObSelectTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_world = &m_world;
    m_services.findGame = FindGame;
    m_services.gameAt = GameAt;
    m_services.gameCount = [] { return (uint32_t)g_world->games.size(); };
    m_services.refreshGames = [] { ++g_world->refreshes; };
    m_services.observe = [](uint32_t key) { g_world->observed.push_back(key); };
    // The clock stands still, so a game's age in these tests comes from its OB_GAME_MINUTES value
    // alone.
    m_services.clockMs = [] { return 1000u; };
    m_services.log = [](const char *) {};
    // The previous services are kept for TearDown to restore. This precedes FrameCreate because
    // the window already asks for a refresh while it is being created.
    m_saved = ObSetServices(&m_services);
    // The pool is not part of the window, so games left by an earlier test could otherwise be
    // drawn in this one.
    ObRandomPoolClear();
    m_window = FrameCreate(m_parent, 0, 1, ObGameSelectProc, nullptr, nullptr);
    FrameSetRect(m_window, {0, 0}, {400, 500});
    FrameLayoutPass();
  }
  void TearDown() override {
    // The window goes first, while the services and the World it was created with are still there.
    FrameDestroy(m_window);
    ObRandomPoolClear();
    ObSetServices(m_saved);
    UiCtlTest::TearDown();
  }
  // Adds a game, or replaces the one with the same key. The window learns nothing of it before
  // Refresh, and the team names stay null until then.
  void AddGame(uint32_t key, uint32_t kind, uint32_t eventType, uint32_t minutes, uint32_t teams = 2) {
    MissionCliObservableGame game{};
    game.gameKey = key;
    game.values[OB_GAME_MAP_ID] = 1;
    game.values[OB_GAME_MINUTES] = minutes;
    game.values[OB_GAME_KIND] = kind;
    game.values[OB_GAME_EVENT_TYPE] = eventType;
    game.teamCount = teams;
    m_world.games[key] = game;
  }
  void Refresh() {
    // Names are pointers into the world: fill them once the map is final.
    m_world.names.clear();
    // Reserves two names per game, the default team count. Without the room, a push_back could
    // move the strings and leave the c_str pointers already stored in earlier games dangling.
    m_world.names.reserve(m_world.games.size() * 2);
    for (auto &[key, game] : m_world.games)
      for (uint32_t i = 0; i < game.teamCount; ++i) {
        m_world.names.push_back(TextEncodeId(900 + i));
        game.teams[i].name = m_world.names.back().c_str();
      }
    FrameBroadcastMessage(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr, nullptr);
    FrameLayoutPass();
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_window, code); }
  // The kind travels as a plain number in the message's pointer parameter, and the list's answer
  // is copied out of the array it fills.
  std::vector<uint32_t> Keys(uint32_t kind) const {
    TArray<uint32_t> keys;
    FrameSendMessage(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_GET_KEYS, (void *)(uintptr_t)kind, &keys);
    return {keys.Ptr(), keys.Ptr() + keys.Count()};
  }
  // Walks the category list from its first item, each step asking for the one after the current
  // code, until no item is returned. An empty list gives an empty vector.
  std::vector<uint32_t> CategoryCodes() const {
    std::vector<uint32_t> codes;
    uint32_t categories = ObGameListGetCategories(Child(OB_SELECT_CHILD_LIST));
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      codes.push_back(code);
      CtlFrameListGetRelativeItem(categories, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return codes;
  }
  // Goes down two levels: the category's frame in the outer list, then the game's item in the list
  // that is child 1 of that frame. Returns 0 when the category is not listed, so tests assert on
  // the result before using it.
  uint32_t Entry(uint32_t category, uint32_t key) const {
    uint32_t categories = ObGameListGetCategories(Child(OB_SELECT_CHILD_LIST));
    uint32_t frame = CtlFrameListGetItemFrameId(categories, category);
    return frame ? CtlFrameListGetItemFrameId(FrameGetChild(frame, 1), key) : 0;
  }
  bool ObserveEnabled() const { return FrameIsEnabled(Child(OB_SELECT_CHILD_OBSERVE)); }
  // Sends the click straight to the button, even when it is disabled, so a test can check that no
  // request follows.
  void Click(int32_t code) {
    FrameSendMessage(Child(code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
  }

  World m_world;
  ObServices m_services{};
  const ObServices *m_saved = nullptr;
  uint32_t m_window = 0;
};

TEST_F(ObSelectTest, WithoutGamesShowsTheTextAndCannotObserve) {
  // This one refresh was requested when SetUp created the window; the call below only broadcasts
  // and does not add to the count.
  EXPECT_EQ(m_world.refreshes, 1);
  Refresh();
  EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_LIST)));
  EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
  TArray<char16_t> coded;
  CtlTextGetCodedText(CtlViewGetPage(Child(OB_SELECT_CHILD_EMPTY)), &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(832)));
  EXPECT_FALSE(ObserveEnabled());
  Click(OB_SELECT_CHILD_OBSERVE);
  EXPECT_TRUE(m_world.observed.empty());
}

// The text and the list take turns as the table fills and empties.
TEST_F(ObSelectTest, TheTextShowsExactlyWhileThereIsNoGame) {
  // Covers filling, emptying, shrinking from two games to one without passing through empty, and
  // filling again with a key not seen before.
  const std::vector<uint32_t> steps[] = {{11}, {}, {11, 12}, {12}, {}, {13}};
  for (const std::vector<uint32_t> &keys : steps) {
    SCOPED_TRACE(testing::Message() << keys.size() << " games");
    m_world.games.clear();
    for (uint32_t key : keys)
      AddGame(key, 2, 0, 10);
    Refresh();
    EXPECT_EQ(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)), keys.empty());
    EXPECT_EQ(FrameIsShown(Child(OB_SELECT_CHILD_LIST)), !keys.empty());
    // The text covers the room the list would take.
    FramePoint listSize, emptySize;
    // The sizes are compared at each step, so they must agree whichever of the two frames is
    // hidden at the time.
    FrameGetPlacement(Child(OB_SELECT_CHILD_LIST), nullptr, &listSize, nullptr, nullptr);
    FrameGetPlacement(Child(OB_SELECT_CHILD_EMPTY), nullptr, &emptySize, nullptr, nullptr);
    EXPECT_EQ(emptySize.x, listSize.x);
    EXPECT_EQ(emptySize.y, listSize.y);
  }
}

TEST_F(ObSelectTest, ListsGamesByCategorySelectsTheNewestAndObservesIt) {
  AddGame(11, 2, 0, 40);  // category 3
  AddGame(12, 0, 5, 30);  // special event: category 0
  AddGame(13, 0, 7, 3);   // category 0, started last
  AddGame(14, 2, 0, 8);
  Refresh();
  EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_LIST)));
  EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
  EXPECT_EQ(CategoryCodes(), (std::vector<uint32_t>{0, 3}));
  // Categories come in ascending order and, within one, the game with the fewest minutes first: 13
  // (3) before 12 (30) in category 0, then 14 (8) before 11 (40) in category 3.
  EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{13, 12, 14, 11}));
  ASSERT_TRUE(ObserveEnabled());

  Click(OB_SELECT_CHILD_OBSERVE);
  EXPECT_EQ(m_world.observed, (std::vector<uint32_t>{13}));
  // Pending: neither the button nor a second click sends another request.
  EXPECT_FALSE(ObserveEnabled());
  Click(OB_SELECT_CHILD_OBSERVE);
  EXPECT_EQ(m_world.observed.size(), 1u);
  // The end of the request enables the button again without a new list, as the selection is still
  // there.
  FrameBroadcastMessage(UI_MSG_OBSERVE_DONE, nullptr, nullptr);
  EXPECT_TRUE(ObserveEnabled());

  // A double click on another game observes that one.
  uint32_t entry = Entry(3, 11);
  ASSERT_NE(entry, 0u);
  // What the entry tells its list on the first press and on the second.
  FrameNotifyParent(entry, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  FrameNotifyParent(entry, 8, nullptr, nullptr);
  EXPECT_EQ(m_world.observed, (std::vector<uint32_t>{13, 11}));
}

TEST_F(ObSelectTest, VanishedGamesLeaveAndEmptyCategoriesGo) {
  AddGame(11, 2, 0, 40);
  AddGame(12, 6, 0, 30);  // category 9, always expanded
  AddGame(13, 6, 0, 3);
  Refresh();
  EXPECT_EQ(CategoryCodes(), (std::vector<uint32_t>{3, 9}));
  // List order puts category before age: 11 has run 40 minutes and 13 only 3, yet 11 leads because
  // category 3 precedes 9. That also makes it the initial selection.
  EXPECT_EQ(Keys(OB_KEYS_EXPANDED), (std::vector<uint32_t>{11, 13, 12}));

  // The selected game (11) and its whole category vanish: the first game
  // left is selected.
  m_world.games.erase(11);
  Refresh();
  EXPECT_EQ(CategoryCodes(), (std::vector<uint32_t>{9}));
  EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{13, 12}));
  // The selection is checked through its effect: the request carries the key that was selected.
  Click(OB_SELECT_CHILD_OBSERVE);
  EXPECT_EQ(m_world.observed, (std::vector<uint32_t>{13}));

  m_world.games.clear();
  Refresh();
  EXPECT_TRUE(CategoryCodes().empty());
  EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
}

// Returns the frame's record, not its id, so callers compare it with FrameGetRecord of the child
// they expect.
Frame *Named(uint32_t parent, const char16_t *name) {
  return FrameFindNamed(&FrameGetRecord(parent)->relation, StrHashI(name));
}

// A special event's entry names its event beside the teams and takes the
// form of its own; other entries have no event text.
TEST_F(ObSelectTest, SpecialEventEntriesNameTheirEvent) {
  FormClearAll();  // forms live for the run
  // Forms need a control, but one for child 99 places nothing in an entry. The two forms differ in
  // width, 301 against 302, so an entry's default width tells which form it took.
  const FrameFormControl none = {99, 0, 0, 10, 10, 0, 0, 0};  // a child they lack
  FormRegister(u"ObGameEntry", 301, 24, 1, &none);
  FormRegister(u"ObGameEntry-SpecialEvent", 302, 24, 1, &none);
  AddGame(41, 0, 1, 5);   // event type 1
  AddGame(42, 0, 24, 6);  // the last special event type
  AddGame(43, 0, 25, 7);  // category 12: no event text
  AddGame(44, 2, 0, 8);   // category 3
  Refresh();
  const struct {
    uint32_t category, key;
    uint32_t eventText;  // 0: none
    uint32_t form;
  } cases[] = {{0, 41, ConstObserveGetTypeName(1), 302},
               {0, 42, ConstObserveGetTypeName(24), 302},
               {12, 43, 0, 301},
               {3, 44, 0, 301}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    const uint32_t entry = Entry(c.category, c.key);
    ASSERT_NE(entry, 0u);
    // Child 2 is the event text and exists only for special events; child 3 is the title that
    // every entry here has.
    const uint32_t event = FrameGetChild(entry, 2);
    EXPECT_EQ(event != 0, c.eventText != 0);
    if (event) {
      TArray<char16_t> coded;
      CtlTextGetCodedText(event, &coded);
      EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(c.eventText)));
      EXPECT_EQ(Named(entry, u"TxtEvent"), FrameGetRecord(event));
    }
    EXPECT_EQ(Named(entry, u"TxtTitle"), FrameGetRecord(FrameGetChild(entry, 3)));
    uint32_t size[2] = {};
    FormGetDefSize(FrameGetRecord(entry), size);
    EXPECT_EQ(size[0], c.form);
  }
  // Clears the forms again so that later tests do not lay out their entries with them.
  FormClearAll();
}

// A key the server sends twice is listed once, as the game the mission
// client finds under it.
TEST_F(ObSelectTest, AKeySentTwiceIsListedOnce) {
  AddGame(51, 2, 0, 5);  // category 3
  AddGame(52, 0, 5, 9);  // category 0
  // Static because the capture-free service functions below have to reach it. It stands in for the
  // table by index, while lookups by key still go to the World's map.
  static std::vector<MissionCliObservableGame> s_sent;
  s_sent = {m_world.games[51], m_world.games[52], m_world.games[51]};
  // Only the copy is changed, so the two sources disagree about 51: by index its second record
  // says category 0, by key it is still category 3. The expected result follows the lookup by key.
  s_sent[2].values[OB_GAME_KIND] = 0;  // the copy would go to category 0
  s_sent[2].values[OB_GAME_EVENT_TYPE] = 5;
  m_services.gameCount = [] { return (uint32_t)s_sent.size(); };
  m_services.gameAt = [](uint32_t i) { return (const MissionCliObservableGame *)&s_sent[i]; };
  // The return value is dropped on purpose: m_saved must keep the services that SetUp replaced.
  ObSetServices(&m_services);
  Refresh();
  EXPECT_EQ(CategoryCodes(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{52, 51}));
  // Sent twice again: nothing more is added.
  Refresh();
  EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{52, 51}));
}

// Team names come from the server as coded texts; one that is none (or is
// missing) shows as the blank text on the entry and the card.
TEST_F(ObSelectTest, ANameThatIsNoCodedTextShowsBlank) {
  AddGame(61, 2, 0, 5);
  static const char16_t PLAIN[] = u"Red Lions";
  m_world.games[61].teams[0].name = PLAIN;
  m_world.games[61].teams[1].name = nullptr;
  // Broadcasts directly because Refresh would overwrite both names with valid coded texts.
  FrameBroadcastMessage(UI_MSG_MISSION_OBSERVABLE_GAMES, nullptr, nullptr);
  FrameLayoutPass();
  auto coded = [](uint32_t text) {
    TArray<char16_t> out;
    CtlTextGetCodedText(text, &out);
    return std::u16string(out.Count() ? out.Ptr() : u"");
  };
  const std::u16string blank = TextEncodeId(3);
  // The expected title is text 835 with both team names as coded arguments, here blank twice; the
  // 0 ends the argument list.
  const std::u16string title =
      TextEncodeIdArgs(835, TEXT_PARAM_CODED_FIRST, blank.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                       blank.c_str(), 0u);
  const uint32_t entry = Entry(3, 61);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(coded(FrameGetChild(entry, 3)), title);
  const uint32_t card = FrameGetChild(Child(OB_SELECT_CHILD_LIST), OB_LIST_CHILD_CARD);
  EXPECT_EQ(coded(FrameGetChild(card, 0)), blank);
}

TEST_F(ObSelectTest, RefreshFeedsThePoolWithExpandedGames) {
  AddGame(21, 2, 0, 1);
  AddGame(22, 2, 0, 2);
  Refresh();
  uint32_t first = ObRandomPoolNext();
  uint32_t second = ObRandomPoolNext();
  // Either order passes, but both games must come out before one repeats.
  EXPECT_TRUE((first == 21 && second == 22) || (first == 22 && second == 21));
}

}  // namespace

namespace {

TEST_F(ObSelectTest, AutoObservePicksAGameWhenTheCountdownRunsOut) {
  uint32_t automatic = Child(OB_SELECT_CHILD_AUTO);
  ASSERT_NE(automatic, 0u);
  uint32_t check = FrameGetChild(automatic, OB_AUTO_CHILD_CHECK);
  // The countdown child exists only while automatic observing is on, so its presence serves as the
  // state check throughout this test.
  EXPECT_EQ(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN), 0u);

  // Nothing to pick: the countdown starts again.
  FrameSendMessage(check, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_NE(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN), 0u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_AUTO), 1u);
  // Sixteen steps of 1000 ms pass the 15 s countdown once but stay well short of a second expiry.
  for (int i = 0; i < 16; ++i)
    m_rig->Step(1000);
  // Selects the event context again after stepping, since the frame calls that follow rely on it.
  PropContextSet(s_eventProps);
  EXPECT_TRUE(m_world.observed.empty());
  EXPECT_NE(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN), 0u);

  AddGame(11, 2, 0, 40);
  AddGame(12, 2, 0, 30);
  Refresh();
  for (int i = 0; i < 16; ++i)
    m_rig->Step(1000);
  PropContextSet(s_eventProps);
  // The countdown restarted after its first expiry, so these sixteen steps again contain one
  // expiry, at about 30 s in all, and must yield exactly one request.
  ASSERT_EQ(m_world.observed.size(), 1u);
  EXPECT_TRUE(m_world.observed[0] == 11 || m_world.observed[0] == 12);

  // Unchecking takes the countdown away at once and clears the preference.
  FrameSendMessage(check, CTL_BTN_MSG_CLICK, nullptr, nullptr);
  EXPECT_EQ(FrameGetChild(automatic, OB_AUTO_CHILD_COUNTDOWN), 0u);
  EXPECT_EQ(PrefGetFlag(OB_PREF_FLAG_AUTO), 0u);
}

}  // namespace

namespace {

TEST_F(ObSelectTest, NoRequestForAGameTheNewListDropped) {
  AddGame(11, 2, 0, 40);
  Refresh();
  ASSERT_TRUE(ObserveEnabled());
  // The mission client's table changed; the window has not refreshed yet.
  m_world.games.clear();
  // The list still shows 11 and the button is enabled, so a request is held back only if the click
  // consults the current table and not the list.
  Click(OB_SELECT_CHILD_OBSERVE);
  EXPECT_TRUE(m_world.observed.empty());
}

}  // namespace
