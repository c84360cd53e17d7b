// The feat board: requests, its refresh timer, and the entries it lists.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtip.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/feat/feat_test.h"

namespace {

using Requests = std::vector<std::pair<uint32_t, uint32_t>>;

// Runs a real board window against the fake mission client in FeatWorld and checks what it asks
// for and what it lists. A test puts entries into the fake, shows a board by message and announces
// a list with Ready; the board then reads the entries back through the installed services. Results
// are read from the child frames and from the recorded requests, and stepping the rig's clock
// drives the refresh timer.
std::u16string Coded(uint32_t text) {
  TArray<char16_t> words(64);
  CtlTextGetCodedText(text, &words);
  return words.Count() ? std::u16string(words.Ptr()) : std::u16string();
}

class FeatTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The fake goes in before the board is created, so that no call of the board reaches the real
    // client. The table it replaces is kept for TearDown.
    m_old = FeatSetServices(&FeatWorld::Fake());
    m_board = FrameCreate(m_parent, 0, 5, FeatBoardProc, nullptr, nullptr);
    FrameSetRect(m_board, {0, 0}, {420, 500});
  }
  void TearDown() override {
    // Services outlive a single test, so the earlier table goes back here. m_world is a member and
    // is destroyed only after TearDown, so the fake's pointer to it holds throughout the test.
    FeatSetServices(&m_old);
    UiCtlTest::TearDown();
  }
  void Show(uint32_t agent, uint32_t board) {
    const uint32_t words[] = {agent, board};
    FrameSendMessage(m_board, FEAT_MSG_SHOW_BOARD, (void *)words, nullptr);
  }
  uint32_t List(uint32_t cycle) {
    return FrameGetChild(FeatBoardGetPage(m_board, cycle), FEAT_PAGE_CHILD_LIST);
  }
  // Collects the item codes in list order, which are the ranks counted from zero. Each step asks
  // for the item after the last code, and a zero item ends the walk.
  std::vector<uint32_t> Ranks(uint32_t cycle) {
    std::vector<uint32_t> ranks;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(List(cycle), CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      ranks.push_back(code);
      CtlFrameListGetRelativeItem(List(cycle), CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return ranks;
  }
  FeatServices m_old = {};
  FeatWorld m_world;
  uint32_t m_board = 0;
};

TEST_F(FeatTest, ShowingABoardAsksForItsPageEveryThirtySeconds) {
  m_table.Set(m_table.Language(), 31500, u"Hall of Feats");
  // FEAT_BOARDS is one past the last board and stands for none.
  EXPECT_EQ(FeatBoardGetBoard(m_board), (uint32_t)FEAT_BOARDS);
  Show(5, 3);
  EXPECT_EQ(FeatBoardGetBoard(m_board), 3u);
  EXPECT_EQ(m_world.requests, (Requests{{3, 0}}));
  // The title's text arrives only after the string table has been updated. These steps must take
  // less than 100 ms together, or the refresh would already be due in the 29900 ms step below.
  for (int i = 0; i < 3; ++i) {
    m_table.Update(10);
    Steps(1);
  }
  TArray<char16_t> title;
  CtlTextMlGetText(FrameGetChild(m_board, FEAT_CHILD_TITLE), &title);
  EXPECT_EQ(title.Count() ? std::u16string(title.Ptr()) : std::u16string(), u"Hall of Feats");
  m_rig->Step(29900);
  EXPECT_EQ(m_world.requests.size(), 1u);
  // This passes 30000 ms since the board was shown, so exactly one refresh is added.
  m_rig->Step(200);
  EXPECT_EQ(m_world.requests, (Requests{{3, 0}, {3, 0}}));
  m_rig->Step(30000);
  EXPECT_EQ(m_world.requests.size(), 3u);
}

TEST_F(FeatTest, APageChangeAsksForThatCycleAndWaitsAgain) {
  Show(0, 3);
  m_rig->Step(20000);
  const uint32_t pages = FrameGetChild(m_board, FEAT_CHILD_PAGES);
  // The tab button of a page has the complement of the page's code, so page 2 is reached through
  // ~2, which is -3.
  CtlBtnClick(FrameGetChild(pages, ~2));
  EXPECT_EQ(m_world.requests, (Requests{{3, 0}, {3, 2}}));
  // The timer started again at the change: nothing 20 s later.
  m_rig->Step(20000);
  // A timer still counting from Show would have been due 10 seconds into this wait, since 20
  // seconds had passed before the click.
  EXPECT_EQ(m_world.requests.size(), 2u);
  // Now 30100 ms have passed since the page change.
  m_rig->Step(10100);
  EXPECT_EQ(m_world.requests, (Requests{{3, 0}, {3, 2}, {3, 2}}));
}

// Board 13 is the first number past the table and 12 the last one in it. The second half checks
// that a refused board leaves the shown one in place and sends no request.
TEST_F(FeatTest, BoardsOutsideTheTableAreIgnored) {
  Show(0, 13);
  Show(0, 0xFFFFFFFF);
  EXPECT_TRUE(m_world.requests.empty());
  EXPECT_EQ(FeatBoardGetBoard(m_board), (uint32_t)FEAT_BOARDS);
  Show(0, 12);
  Show(0, 13);
  EXPECT_EQ(FeatBoardGetBoard(m_board), 12u);
  EXPECT_EQ(m_world.requests, (Requests{{12, 0}}));
}

TEST_F(FeatTest, AListFillsThePageOfItsCycleOfTheShownBoard) {
  Show(0, 3);
  for (const char16_t *name : {u"Ash", u"Birch", u"Cedar", u"Dogwood", u"Elm"})
    m_world.Add(3, 1, 100, name);
  m_world.Add(4, 1, 100, u"Other");
  // Board 3 is shown, so a list for board 4 must not reach the page, although the cycle matches.
  m_world.Ready(4, 1);
  EXPECT_TRUE(Ranks(1).empty());
  m_world.Ready(3, 1);
  // Page 1 is filled although page 0 is the open one, so lists are not held back until their page
  // is opened.
  EXPECT_EQ(Ranks(1), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(Ranks(0).empty());
  // A fresh list replaces the page's entries.
  m_world.lists[{3, 1}].resize(2);
  m_world.Ready(3, 1);
  EXPECT_EQ(Ranks(1), (std::vector<uint32_t>{0, 1}));
  // A cycle past the pages changes nothing.
  m_world.Ready(3, 3);
  EXPECT_EQ(Ranks(1), (std::vector<uint32_t>{0, 1}));
}

TEST_F(FeatTest, MedalsForTheFirstThreeRanksAndNumbersAfter) {
  Show(0, 2);
  // The values fall by 100 per rank, so the loop below can work out the expected one: rank 3 gives
  // 900 - 300 = 600.
  for (uint32_t value : {900u, 800u, 700u, 600u})
    m_world.Add(2, 0, value, u"Team");
  m_world.Ready(2, 0);
  struct Case {
    uint32_t rank;
    bool medal;
    int32_t textStyle;
  } cases[] = {{0, true, 8}, {1, true, 7}, {2, true, 7}, {3, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rank);
    const uint32_t entry = CtlFrameListGetItemFrameId(List(0), c.rank);
    ASSERT_TRUE(entry);
    EXPECT_EQ(FrameGetChild(entry, FEAT_ENTRY_CHILD_MEDAL) != 0, c.medal);
    const uint32_t rank = FrameGetChild(entry, FEAT_ENTRY_CHILD_RANK);
    // An entry has either a medal or a number, never both.
    EXPECT_EQ(rank != 0, !c.medal);
    if (rank) {
      // Ranks count from zero but are shown from one, so the entry with rank 3 reads 4.
      EXPECT_EQ(Coded(rank), std::u16string(TextEncodeIdArgs(27505, TEXT_PARAM_NUM_FIRST, c.rank + 1, 0u)));
    }
    const uint32_t value = FrameGetChild(entry, FEAT_ENTRY_CHILD_VALUE);
    EXPECT_EQ(Coded(value), std::u16string(TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, 900 - 100 * c.rank, 0u)));
    EXPECT_EQ(FrameGetTextStyleIndex(value), c.textStyle);
  }
}

TEST_F(FeatTest, OnlyEntriesWithDetailsCarryTheTooltip) {
  Show(0, 2);
  m_world.Add(2, 0, 10, u"Plain");
  m_world.Add(2, 0, 9, u"Party", true, {u"Aria", u"Bram"});
  m_world.Ready(2, 0);
  EXPECT_FALSE(FrameHasTooltip(CtlFrameListGetItemFrameId(List(0), 0)));
  EXPECT_TRUE(FrameHasTooltip(CtlFrameListGetItemFrameId(List(0), 1)));
}

// The detail frame is created directly, with no board shown: it looks its entry up by board, cycle
// and rank. Only rank 0 exists here, so rank 5 gets a null entry and must make no children.
TEST_F(FeatTest, TheDetailListsTheMembersAndIsEmptyWhenTheEntryIsGone) {
  m_world.Add(2, 1, 10, u"Party", true, {u"Aria", u"Bram", u"Cole"});
  const FeatDetailCreate there = {2, 1, 0}, gone = {2, 1, 5};
  uint32_t tip = FrameCreate(m_parent, 0, 9, FeatDetailProc, (void *)&there, nullptr);
  EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_MEDAL));
  EXPECT_EQ(Coded(FrameGetChild(tip, FEAT_DETAIL_CHILD_MAP)), std::u16string(TextEncodeId(31600)));
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(FrameGetChild(tip, (int32_t)(FEAT_DETAIL_CHILD_NAME_FIRST + i)));
  // Bullets only between names.
  EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST));
  // A bullet has the index of the name it precedes, so three names have bullets 1 and 2 and none
  // at 0.
  EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 1));
  EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CHILD_BULLET_FIRST + 2));
  FrameDestroy(tip);
  tip = FrameCreate(m_parent, 0, 9, FeatDetailProc, (void *)&gone, nullptr);
  EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_MEDAL));
  EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CHILD_LINE));
}

TEST_F(FeatTest, NamesThatDoNotFitWrapWithoutALeadingBullet) {
  std::vector<std::u16string> members;
  for (const char16_t *name : {u"Aldebaran", u"Betelgeuse", u"Capella", u"Deneb", u"Enif", u"Fomalhaut"})
    members.push_back(name);
  m_world.Add(2, 1, 10, u"Party", true, members);
  const FeatDetailCreate create = {2, 1, 0};
  const uint32_t tip = FrameCreate(m_parent, 0, 9, FeatDetailProc, (void *)&create, nullptr);
  FrameSetRect(tip, {0, 0}, {224, 300});
  // Lets the layout run at the new width before any placement is read.
  Steps(2);
  // Follow the names: a name lower than the one before starts a line,
  // and its bullet is hidden; a name on the same line has one shown.
  FramePoint last = {};
  bool wrapped = false;
  for (uint32_t i = 0; i < members.size(); ++i) {
    FramePoint pos = {}, size = {};
    FrameGetPlacement(FrameGetChild(tip, (int32_t)(FEAT_DETAIL_CHILD_NAME_FIRST + i)), &pos, &size, nullptr, nullptr);
    if (i > 0) {
      const uint32_t bullet = FrameGetChild(tip, (int32_t)(FEAT_DETAIL_CHILD_BULLET_FIRST + i));
      // The y axis points up, so a smaller y means a lower line.
      const bool newLine = pos.y < last.y;
      wrapped |= newLine;
      EXPECT_EQ(FrameIsShown(bullet), !newLine) << i;
      if (newLine) {
        EXPECT_EQ(pos.x, 0.0f) << i;
      }
    }
    // No name may pass the right edge of the 224 wide frame.
    EXPECT_LE(pos.x + size.x, 224.0f) << i;
    last = pos;
  }
  // Without a wrap the checks for new lines would never have run, so the test insists on at least
  // one.
  EXPECT_TRUE(wrapped);
}

}  // namespace
