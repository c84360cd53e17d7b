// The attributes window: experience, factions, titles and its tab.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccstat.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/game/attributes/attributes_test.h"

namespace {

// Checks the window by driving real frames: a test fills m_world, creates a window, finds children
// by their codes and compares what they hold. Changes are made by altering m_world and then
// broadcasting the message that announces them, since the frames reread their data only when told.
// The experience and title bar calculations are tested as plain functions over tables of cases,
// without any frame. The fixture saves the selected tab around each test, because that choice
// outlives the windows.
TEST(AttribExperience, BarStaysInsideTheBounds) {
  struct Case {
    uint32_t experience, start, term;
    // The fields are the maximum, the value and the amount to the next step. In the last case,
    // with crossed bounds, start 300 is lowered to 100 and 900 is then held at 100, so all three
    // become 0.
    AttribExperience shown;
  } cases[] = {
      {150, 100, 300, {200, 50, 150}},
      {100, 100, 300, {200, 0, 200}},
      {300, 100, 300, {200, 200, 0}},
      // The last step: a full bar.
      {5000, 100, ATTRIB_NO_TERM, {1, 1, 0}},
      // Numbers outside their bounds are held at the nearer bound.
      {50, 100, 300, {200, 0, 200}},
      {900, 100, 300, {200, 200, 0}},
      {900, 300, 100, {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.experience << " in " << c.start << ".." << c.term);
    const AttribExperience x = AttribExperienceOf(c.experience, c.start, c.term);
    EXPECT_EQ(x.maximum, c.shown.maximum);
    EXPECT_EQ(x.value, c.shown.value);
    EXPECT_EQ(x.toNext, c.shown.toNext);
  }
}

// Destroying a window stores its current page in a static variable, so without saving and
// restoring it one test's tab would decide which page the next test opens on.
class AttribFrameTest : public AttribTest {
protected:
  void SetUp() override {
    AttribTest::SetUp();
    m_savedTab = AttribSelectedTab();
  }
  void TearDown() override {
    AttribSetSelectedTab(m_savedTab);
    AttribTest::TearDown();
  }
  uint32_t MakeWindow() {
    uint32_t window = FrameCreate(m_parent, 0, 4, AttribFrameProc, nullptr, nullptr);
    // The size is set explicitly, so the window's own measured size plays no part in these tests.
    FrameSetRect(window, {0, 0}, {360, 480});
    Steps(2);
    return window;
  }
  // Goes from the tab control to the page's view and from there to the view's content, which for
  // the faction and title pages is the row list. Returns 0 if the page has no frame.
  static uint32_t PageRows(uint32_t window, int32_t page) {
    const uint32_t view = CtlPageGetPageFrame(FrameGetChild(window, ATTRIB_CHILD_TABS), page);
    return view ? CtlViewGetPage(view) : 0;
  }
  static int32_t CurrentTab(uint32_t window) {
    // Starting at -1 makes an unanswered query show up as a wrong page.
    int32_t page = -1;
    FrameSendMessage(FrameGetChild(window, ATTRIB_CHILD_TABS), CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, &page);
    return page;
  }
  int32_t m_savedTab = 0;
};

TEST_F(AttribFrameTest, ExperienceBarAndTooltipFollowTheStatistics) {
  m_world.stats = {{ATTRIB_STAT_EXPERIENCE, 1500}, {ATTRIB_STAT_LEVEL, 19}};
  m_world.start = 1400;
  m_world.term = 2000;
  const uint32_t window = MakeWindow();
  const uint32_t bar = FrameGetChild(FrameGetChild(window, ATTRIB_CHILD_EXPERIENCE), ATTRIB_XP_CHILD_BAR);
  // 1500 lies 100 into the step from 1400 to 2000, which is 600 long, so 500 remain for the
  // tooltip.
  EXPECT_EQ(CtlProgressGetMax(bar), 600u);
  EXPECT_EQ(CtlProgressGetValue(bar), 100u);
  EXPECT_EQ(std::u16string(AttribExperienceTipText()), TextEncodeIdArgs(774, TEXT_PARAM_NUM_FIRST, 500u, 0u));

  // Level 20 is the first to use the other tooltip text; the bounds are unchanged, so 1900 gives
  // 500 done and 100 to go.
  m_world.stats = {{ATTRIB_STAT_EXPERIENCE, 1900}, {ATTRIB_STAT_LEVEL, 20}};
  // The bar changes only on this message, whereas the tooltip function reads the statistics
  // directly whenever it is called.
  FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)(uintptr_t)ATTRIB_STAT_EXPERIENCE, nullptr);
  EXPECT_EQ(CtlProgressGetValue(bar), 500u);
  EXPECT_EQ(std::u16string(AttribExperienceTipText()), TextEncodeIdArgs(775, TEXT_PARAM_NUM_FIRST, 100u, 0u));

  // Past the table's last step.
  m_world.term = ATTRIB_NO_TERM;
  // The experience itself has not changed; the message alone makes the bar ask for the bounds
  // again and find no further step.
  FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)(uintptr_t)ATTRIB_STAT_EXPERIENCE, nullptr);
  EXPECT_EQ(CtlProgressGetMax(bar), 1u);
  EXPECT_EQ(CtlProgressGetValue(bar), 1u);
}

TEST_F(AttribFrameTest, FactionRowsShowWhatTheCharacterHasEarned) {
  struct Case {
    const char *what;
    // These are a statistic number, with 0 for none, and the value of the mission's type word.
    // Statistics 4, 6 and 12 are the earned totals of factions 1, 3 and 2.
    uint32_t earnedStat, mapType;
    std::vector<int32_t> shown;  // in list order
  } cases[] = {
      {"nothing earned", 0, 0, {2}},
      {"faction 1 earned", 4, 0, {2, 0, 1, 3}},
      {"faction 3 earned", 6, 0, {2, 0, 1, 3}},
      {"faction 2 only does not count", 12, 0, {2}},
      {"a map of every faction", 0, 2, {2, 0, 1, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a total earned in one case would still show all rows in the next.
    m_world.stats.clear();
    if (c.earnedStat)
      m_world.stats[c.earnedStat] = 10;
    m_world.mission.words[3] = c.mapType;
    const uint32_t window = MakeWindow();
    const uint32_t rows = PageRows(window, ATTRIB_PAGE_FACTIONS);
    ASSERT_TRUE(rows);
    std::vector<int32_t> shown;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeShownItem(rows, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      // The item code is the faction number, so the vector records both which rows are shown and
      // in what order. Faction 2 was moved to the front, which gives 2, 0, 1, 3.
      shown.push_back((int32_t)code);
      CtlFrameListGetRelativeShownItem(rows, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    EXPECT_EQ(shown, c.shown);
    // Only the last shown row goes without a separator.
    for (size_t i = 0; i < shown.size(); ++i) {
      const uint32_t row = CtlFrameListGetItemFrameId(rows, (uint32_t)shown[i]);
      // A single shown row is also the last one, so in the cases with only faction 2 no separator
      // is expected.
      EXPECT_EQ(FrameGetChild(row, ATTRIB_FACTION_CHILD_SEPARATOR) != 0, i + 1 < shown.size());
    }
    // Each case needs a fresh window, because the rows are judged when the panel is created.
    FrameDestroy(window);
  }
}

// Statistic 2 is the earned total of faction 0, yet row 3 has to appear too: one qualifying total
// opens the whole list.
TEST_F(AttribFrameTest, EarningAFactionShowsItsRowsAtOnce) {
  const uint32_t window = MakeWindow();
  const uint32_t rows = PageRows(window, ATTRIB_PAGE_FACTIONS);
  EXPECT_FALSE(CtlFrameListIsItemShown(rows, 0));
  m_world.stats[2] = 1;
  FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)(uintptr_t)2, nullptr);
  EXPECT_TRUE(CtlFrameListIsItemShown(rows, 0));
  EXPECT_TRUE(CtlFrameListIsItemShown(rows, 3));
}

// Lays the arguments out in the word order of CharCliTitle, with word 6 left at 0. In the tables
// below the second argument is the points, and the fourth and sixth are the points where the tier
// begins and ends.
CharCliTitle Title(uint32_t flags, uint32_t points, uint32_t tier, uint32_t start, uint32_t nextTier,
                   uint32_t nextAt, uint32_t firstShown) {
  CharCliTitle t = {};
  const uint32_t words[8] = {flags, points, tier, start, nextTier, nextAt, 0, firstShown};
  std::copy(std::begin(words), std::end(words), t.words);
  return t;
}

TEST_F(AttribFrameTest, CheckingATitleShowsItAndUncheckingHidesIt) {
  m_world.tiers = {{11, {0, 1, nullptr}}, {12, {0, 2, nullptr}}};
  // The first shown tier equals the current tier 11, so this title may be chosen.
  m_world.titles[3] = Title(0, 50, 11, 0, 12, 100, 11);
  const uint32_t window = MakeWindow();
  const uint32_t row = CtlFrameListGetItemFrameId(PageRows(window, ATTRIB_PAGE_TITLES), 3);
  ASSERT_TRUE(row);
  const uint32_t check = FrameGetChild(row, ATTRIB_TITLE_CHILD_CHECK);
  EXPECT_FALSE(CtlBtnIsChecked(check));
  CtlBtnClick(check);
  CtlBtnClick(check);
  // The order matters: the first click checks the box and displays title 3, the second unchecks it
  // and hides the title.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"SetDisplayedTitle(3)", "HideTitle()"}));

  // The player's title shown over the character checks the row.
  m_world.playerTitle = 11;
  // The displayed title is given by its tier, not by its title number: 11 is the current tier of
  // title 3, which is how the row recognises itself.
  const uint32_t notice[] = {7, 11};
  FrameBroadcastMessage(UI_MSG_CHAR_PLAYER_TITLE, (void *)notice, nullptr);
  EXPECT_TRUE(CtlBtnIsChecked(check));
}

TEST_F(AttribFrameTest, TitlesBelowTheirFirstShownTierCannotBeChosen) {
  m_world.tiers = {{11, {0, 1, nullptr}}};
  // The title stands at tier 11 but is first shown from tier 12. The row exists all the same; only
  // its check box is hidden and disabled.
  m_world.titles[3] = Title(0, 5, 11, 0, 12, 100, 12);
  const uint32_t window = MakeWindow();
  const uint32_t row = CtlFrameListGetItemFrameId(PageRows(window, ATTRIB_PAGE_TITLES), 3);
  const uint32_t check = FrameGetChild(row, ATTRIB_TITLE_CHILD_CHECK);
  EXPECT_FALSE(FrameIsShown(check));
  EXPECT_FALSE(FrameIsEnabled(check));
}

TEST_F(AttribFrameTest, TitlesAreOrderedTopTierKindRankProgress) {
  // Tiers 1 to 4 have ranks 1 to 4; tier 9 has none.
  m_world.tiers = {{1, {0, 1, nullptr}}, {2, {0, 2, nullptr}}, {3, {0, 3, nullptr}}, {4, {0, 4, nullptr}},
                   {9, {0, 0, nullptr}}};
  m_world.titles = {
      {0, Title(0, 10, 1, 0, 2, 100, 0)},            // rank 1, 10 %: title 0 is listed too
      {10, Title(0, 20, 1, 0, 2, 100, 0)},           // rank 1, 20 %
      {11, Title(0, 80, 1, 0, 2, 100, 0)},           // rank 1, 80 %
      {12, Title(0, 10, 3, 0, 4, 100, 0)},           // rank 3
      {13, Title(0, 500, 2, 400, 0, 0xFFFFFFFF, 0)},  // top tier
      {14, Title(1, 900, 4, 0, 0, 1000, 0)},         // in tenths
      {15, Title(0, 99, 9, 0, 0, 100, 0)},           // no rank
  };
  const uint32_t window = MakeWindow();
  const uint32_t rows = PageRows(window, ATTRIB_PAGE_TITLES);
  std::vector<uint32_t> order;
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    order.push_back(code);
    CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
  // Title 13 leads for its top tier, although its rank is only 2. Then come rank 3 and the three
  // of rank 1 by falling progress: 80, 20 and 10 percent. Title 14 counts in tenths, so it follows
  // them in spite of rank 4, and title 15 without a rank closes the list.
  EXPECT_EQ(order, (std::vector<uint32_t>{13, 12, 11, 10, 0, 14, 15}));

  // A title that moves on is sorted again.
  m_world.titles[10] = Title(0, 95, 1, 0, 2, 100, 0);
  // At 95 percent title 10 overtakes title 11 with its 80, so it now stands directly behind title
  // 12.
  FrameBroadcastMessage(UI_MSG_CHAR_TITLE_CHANGED, (void *)(uintptr_t)10, nullptr);
  uint32_t second = 0;
  CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_NEXT, 12, &second, &code);
  EXPECT_EQ(code, 10u);
}

TEST(AttribTitleBar, BarsOfEachKind) {
  struct Case {
    CharCliTitle title;
    // An ordinary title shows its progress within the tier: 150 between 100 and 300 gives 50 of
    // 200. With the flag set, the bar runs to 1000 whatever the tier's bounds, so 250 stays 250
    // and 1500 is held at 1000. A title in its last tier shows a full bar of 1.
    uint32_t maximum, value;
  } cases[] = {
      {Title(0, 150, 2, 100, 3, 300, 0), 200, 50},
      {Title(1, 1500, 2, 0, 3, 2000, 0), 1000, 1000},
      {Title(1, 250, 2, 0, 3, 2000, 0), 1000, 250},
      {Title(0, 500, 2, 400, 0, 0xFFFFFFFF, 0), 1, 1},
      // Points the server put outside their tier.
      {Title(0, 50, 2, 100, 3, 300, 0), 200, 0},
      {Title(0, 900, 2, 100, 3, 300, 0), 200, 200},
  };
  for (const Case &c : cases) {
    uint32_t maximum = 0, value = 0;
    AttribTitleBar(c.title, &maximum, &value);
    EXPECT_EQ(maximum, c.maximum);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(AttribFrameTest, TheChosenTabSurvivesReopening) {
  uint32_t window = MakeWindow();
  EXPECT_EQ(CurrentTab(window), (int32_t)ATTRIB_PAGE_FACTIONS);
  CtlPageSelectPage(FrameGetChild(window, ATTRIB_CHILD_TABS), ATTRIB_PAGE_TITLES);
  // Destroying the window is what stores the page: the tab control's parent is notified and asks
  // for the current page at that moment.
  FrameDestroy(window);
  window = MakeWindow();
  EXPECT_EQ(CurrentTab(window), (int32_t)ATTRIB_PAGE_TITLES);
}

TEST_F(AttribFrameTest, ProfessionsLineNamesOneOrBothAndNoneOutsideTheTable) {
  const std::u16string ranger = TextEncodeId(ConstCharGetProfessionName(1));
  // The expected text is built as the window builds it, with both names as coded arguments of text
  // 767. Copying into strings keeps the expectation independent of texts encoded later.
  const std::u16string both =
      TextEncodeIdArgs(767, TEXT_PARAM_CODED_FIRST, ranger.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                       TextEncodeId(ConstCharGetProfessionName(3)), 0u);
  struct Case {
    uint32_t primary, secondary;
    // 200 and 11 both lie outside the table of 11 professions. A bad primary empties the line,
    // while a bad secondary leaves the primary's name alone.
    std::u16string line;
  } cases[] = {{1, 0, ranger}, {1, 3, both}, {0, 0, u""}, {200, 0, u""}, {1, 11, ranger}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary);
    m_world.primary = c.primary;
    m_world.secondary = c.secondary;
    const uint32_t window = MakeWindow();
    TArray<char16_t> words(64);
    CtlTextGetCodedText(FrameGetChild(window, ATTRIB_CHILD_PROFESSIONS), &words);
    // An empty result may hold no characters at all, so the count is checked before the pointer is
    // read.
    EXPECT_EQ(words.Count() ? std::u16string(words.Ptr()) : std::u16string(), c.line);
    FrameDestroy(window);
  }
}

// The character client gives the display name as coded text: its words go
// to the name line as such, where set as plain text they stood beside the
// name as stray characters. A plain name stays plain.
TEST_F(AttribFrameTest, NameLineTakesTheDisplayNameCodedOrPlain) {
  const std::u16string coded = TextEncodeIdArgs(2729, TEXT_PARAM_LITERAL_FIRST, u"Aria Vell", 0u);
  for (const std::u16string &name : {coded, std::u16string(u"Aria Vell")}) {
    SCOPED_TRACE(name == coded ? "coded" : "plain");
    m_world.playerName = name;
    const uint32_t window = MakeWindow();
    const uint32_t line = FrameGetChild(window, ATTRIB_CHILD_NAME);
    TArray<char16_t> words(64);
    // The line is read back with the getter that matches how the name should have been set, so a
    // coded name stored as plain text would fail here.
    if (name == coded) {
      CtlTextGetCodedText(line, &words);
      EXPECT_EQ(words.Count() ? std::u16string(words.Ptr()) : std::u16string(), coded);
    } else {
      CtlTextGetText(line, &words);
      EXPECT_EQ(words.Count() ? std::u16string(words.Ptr()) : std::u16string(), name);
    }
    FrameDestroy(window);
  }
}

// What the account's count line was last told: its number, or -1 for no
// value.
int64_t g_countShown = -2;
// Added on top of the count line's own class, it notes the two value messages and passes
// everything on, so the line goes on working as usual.
int32_t CountSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_STAT_MSG_SET_NUMBER)
    g_countShown = (int32_t)(intptr_t)param;
  if (hdr->msgId == UI_STAT_MSG_SET_VALUE)
    g_countShown = -1;
  return FrameDefProc(hdr, param, extra);
}

TEST_F(AttribFrameTest, AccountPageShowsTheNameOnlyWhenThereIsOne) {
  // The page is created directly under the test's parent, without the window or its tabs around
  // it.
  const uint32_t page = FrameCreate(m_parent, 0, 5, AttribAccountPageProc, nullptr, nullptr);
  FrameSetRect(page, {0, 0}, {300, 300});
  const uint32_t name = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_NAME);
  EXPECT_FALSE(FrameIsShown(name));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_TEXT)));
  const uint32_t count = FrameGetChild(page, ATTRIB_ACCOUNT_CHILD_COUNT);
  const uint32_t line = CtlFrameListGetItemFrameId(FrameGetChild(count, 1), 0);
  ASSERT_TRUE(line);
  // The spy joins after the page is built, so only messages caused by the broadcasts below can
  // change g_countShown from its initial -2.
  FrameAddClass(line, CountSpy, 0);

  char16_t account[] = u"tester";
  // The sixth value is the one the count line shows, here 3.
  CharCliAcctNameData record = {account, {0, 0, 0, 0, 0, 3}, 0};
  FrameBroadcastMessage(UI_MSG_CHAR_ACCT_NAME_INIT, &record, nullptr);
  EXPECT_TRUE(FrameIsShown(name));
  EXPECT_EQ(g_countShown, 3);
  // A count of 0 is expected to appear as no value at all, not as the number 0, hence -1 from the
  // spy.
  record.values[5] = 0;
  FrameBroadcastMessage(UI_MSG_CHAR_ACCT_NAME_VALUES, &record, nullptr);
  EXPECT_EQ(g_countShown, -1);
  char16_t none[] = u"";
  // An empty name has to hide the name line again, just as if no name had ever arrived.
  record.name = none;
  FrameBroadcastMessage(UI_MSG_CHAR_ACCT_NAME_SET, &record, nullptr);
  EXPECT_FALSE(FrameIsShown(name));
}

}  // namespace
