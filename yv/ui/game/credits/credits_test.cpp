/*
 * These tests cover the credits from single entries up to the whole window. Entry tests put lists
 * of names into m_table, let the entry decode them and then compare its child frames by code, text
 * and position; changing the texts and decoding again must leave just the frames of the new lists.
 * Window tests compare the list's frame codes with those enumerated from the credits table, and
 * time a roll by stepping the clock. Because names arrive through decoding, the frames are read
 * only after updates and steps have run.
 */
#include "yv/ui/game/credits/credits.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

constexpr uint32_t NONE = CONST_TEXT_NONE;
// Ids whose texts the tests supply themselves. The headings get theirs in SetUp, the columns in
// each test.
constexpr uint32_t HEADING = 500, SUBHEADING = 501, COLUMN_A = 502, COLUMN_B = 503;
constexpr int32_t A0 = CREDITS_CHILD_CENTRED_FIRST, B0 = CREDITS_CHILD_COLUMNS_FIRST;

class CreditsTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    m_table.Set(0, HEADING, u"Made by");
    m_table.Set(0, SUBHEADING, u"Programming");
  }
  // Alternates table updates with single steps over several rounds, so that frames created for a
  // decoded list can get their own text and layout in a later round.
  void Decode() {
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
  }
  // What a change of language or UI scale sets off.
  void Redecode() {
    // The new texts have to be in m_table before this call, since the entry reads them while it
    // decodes again.
    FrameSetUiScale(0, 1);
    Decode();
  }
  uint32_t Entry(const CreditsRecord &rec, float width = 400) {
    // The create argument points at this member and not at the caller's temporary, so it stays
    // valid after the return. A second call overwrites it, so the tests keep one entry at a time.
    m_record = rec;
    const uint32_t entry = FrameCreate(m_parent, 0, 7, CreditsCategoryProc, &m_record, nullptr);
    FrameSetRect(entry, {0, 0}, {width, 500});
    Decode();
    return entry;
  }
  // The name frames by code and their texts.
  static std::map<int32_t, std::u16string> Names(uint32_t entry) {
    // Covers all children, headings included, so comparing the whole map also catches a frame that
    // should have been removed.
    std::map<int32_t, std::u16string> out;
    for (uint32_t child = FrameGetRelative(entry, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(entry, FRAME_RELATION_NEXT_CHILD, child)) {
      TArray<char16_t> text;
      CtlTextGetText(child, &text);
      // A frame without text gives an empty string here; its buffer is not read.
      out[FrameGetCode(child)] = text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    return out;
  }
  // The frame's rectangle, its insets included.
  static FrameRect Rect(uint32_t frame) {
    // Adding the insets back gives the full boxes, which is what lets stacked rows be tested for
    // touching edges.
    FrameRect r = {}, insets = {};
    FrameGetVisibleRect(&r, frame);
    FrameGetInsets(&insets, frame);
    return {r.x0 - insets.x0, r.y0 - insets.y0, r.x1 + insets.x1, r.y1 + insets.y1};
  }

  CreditsRecord m_record = {};
};

TEST_F(CreditsTest, NamesSplitIntoCentredAndTwoColumnRuns) {
  // Codes count only the names kept: "A;B;;C;" takes three codes in a row, with no gap for the
  // empty one. A single column B name moves to the centred run only when the record has no column
  // A.
  const struct {
    const char *what;
    CreditsRecord rec;
    std::u16string columnA, columnB;
    std::map<int32_t, std::u16string> names;
  } CASES[] = {
      // Python: [s for s in "A;B;;C;".split(';') if s] == ['A', 'B', 'C']
      {"empty names skipped", {2, NONE, NONE, COLUMN_A, NONE}, u"A;B;;C;", u"",
       {{A0, u"A"}, {A0 + 1, u"B"}, {A0 + 2, u"C"}}},
      {"lone column-B name centred", {2, NONE, NONE, NONE, COLUMN_B}, u"", u";Solo;",
       {{A0, u"Solo"}}},
      {"column-B names alternate", {2, NONE, NONE, NONE, COLUMN_B}, u"", u"L1;R1;L2",
       {{B0, u"L1"}, {B0 + 1, u"R1"}, {B0 + 2, u"L2"}}},
      {"beside column A a lone name keeps its column", {2, NONE, NONE, COLUMN_A, COLUMN_B}, u"X",
       u"Y", {{A0, u"X"}, {B0, u"Y"}}},
      {"headings alone make no names", {2, HEADING, SUBHEADING, NONE, NONE}, u"", u"",
       {{CREDITS_CHILD_HEADING, u"Made by"}, {CREDITS_CHILD_SUBHEADING, u"Programming"}}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    // Both texts are set before Entry, which decodes them before it returns.
    m_table.Set(0, COLUMN_A, c.columnA);
    m_table.Set(0, COLUMN_B, c.columnB);
    const uint32_t entry = Entry(c.rec);
    EXPECT_EQ(Names(entry), c.names);
    // The next case uses the same child code and the same m_record.
    FrameDestroy(entry);
  }
}

TEST_F(CreditsTest, RedecodingRemovesAndAddsNames) {
  m_table.Set(0, COLUMN_A, u"A;B;C;D");
  m_table.Set(0, COLUMN_B, u"L;R;L2");
  const uint32_t entry = Entry({2, NONE, NONE, COLUMN_A, COLUMN_B});
  // Four centred names and three in the columns.
  ASSERT_EQ(Names(entry).size(), 7u);

  // A language with fewer names in both lists.
  m_table.Set(0, COLUMN_A, u"A");
  m_table.Set(0, COLUMN_B, u"L;R");
  Redecode();
  // B, C, D and L2 have to be gone, while the names that remain keep their codes.
  EXPECT_EQ(Names(entry), (std::map<int32_t, std::u16string>{
                              {A0, u"A"}, {B0, u"L"}, {B0 + 1, u"R"}}));

  m_table.Set(0, COLUMN_A, u"A;B");
  Redecode();
  // Two names in each run: the centred run grows again after having shrunk.
  EXPECT_EQ(Names(entry).size(), 4u);
  EXPECT_EQ(Names(entry)[A0 + 1], u"B");
}

// Without column A a list may go from one name (centred) to several (two
// columns) and back; neither run keeps the other's names.
TEST_F(CreditsTest, RedecodingMovesALoneNameBetweenRuns) {
  m_table.Set(0, COLUMN_B, u"Solo");
  const uint32_t entry = Entry({2, NONE, NONE, NONE, COLUMN_B});
  ASSERT_EQ(Names(entry), (std::map<int32_t, std::u16string>{{A0, u"Solo"}}));

  m_table.Set(0, COLUMN_B, u"L;R");
  Redecode();
  // The centred frame must have been removed, or A0 would still be a key in the map.
  EXPECT_EQ(Names(entry), (std::map<int32_t, std::u16string>{{B0, u"L"}, {B0 + 1, u"R"}}));

  m_table.Set(0, COLUMN_B, u"Solo");
  Redecode();
  EXPECT_EQ(Names(entry), (std::map<int32_t, std::u16string>{{A0, u"Solo"}}));
}

TEST_F(CreditsTest, HeadingsAndCentredNamesStackAboveTwoColumns) {
  m_table.Set(0, COLUMN_A, u"Centre One;Centre Two");
  m_table.Set(0, COLUMN_B, u"Left One;Right One;Left Two");
  const uint32_t entry = Entry({2, HEADING, SUBHEADING, COLUMN_A, COLUMN_B});
  FramePoint size = {0, 0};
  // Measures at the width of 400 and then takes the measured height, so the entry is just as tall
  // as its content and the last row can be checked against its bottom edge.
  FrameMeasure(&size, entry, {400, 0});
  FrameSetRect(entry, {0, 0}, {400, size.y});
  Steps(2);

  const FrameRect box = Rect(entry);
  const FrameRect heading = Rect(FrameGetChild(entry, CREDITS_CHILD_HEADING));
  const FrameRect sub = Rect(FrameGetChild(entry, CREDITS_CHILD_SUBHEADING));
  const FrameRect a0 = Rect(FrameGetChild(entry, A0)), a1 = Rect(FrameGetChild(entry, A0 + 1));
  const FrameRect l0 = Rect(FrameGetChild(entry, B0)), r0 = Rect(FrameGetChild(entry, B0 + 1));
  const FrameRect l1 = Rect(FrameGetChild(entry, B0 + 2));
  // Rows from the top down (y runs upwards), each centred.
  EXPECT_FLOAT_EQ(heading.y1, box.y1);
  EXPECT_FLOAT_EQ(sub.y1, heading.y0);
  EXPECT_FLOAT_EQ(a0.y1, sub.y0);
  EXPECT_FLOAT_EQ(a1.y1, a0.y0);
  for (const FrameRect &r : {heading, sub, a0, a1})
    EXPECT_NEAR((r.x0 + r.x1) / 2, (box.x0 + box.x1) / 2, 1);
  // The columns start together under the rows, meeting in the middle.
  const float middle = (box.x0 + box.x1) / 2;
  // Both columns begin at the bottom edge of the last centred name. The third name goes back to
  // the left, under the first.
  EXPECT_FLOAT_EQ(l0.y1, a1.y0);
  EXPECT_FLOAT_EQ(r0.y1, a1.y0);
  EXPECT_FLOAT_EQ(l1.y1, l0.y0);
  // Left names end at the middle and right names begin there, within one unit.
  EXPECT_NEAR(l0.x1, middle, 1);
  EXPECT_NEAR(l1.x1, middle, 1);
  EXPECT_NEAR(r0.x0, middle, 1);
  // The measure holds the rows and the taller column: nothing overflows.
  EXPECT_NEAR(l1.y0, box.y0, 1);
  // The heading's room: 64 above and 16 below its text.
  EXPECT_GE(heading.y1 - heading.y0, 80);
}

// ---- Window ---------------------------------------------------------------------

std::vector<uint32_t> ChapterCodes(int32_t chapter) {
  // The cursor is read after each find, when it holds the record's index + 1. A code is therefore
  // never 0, and it matches the code the window gives the record's entry.
  std::vector<uint32_t> codes;
  uint32_t cursor = 0;
  while (ConstCreditsFindNext(chapter, &cursor))
    codes.push_back(cursor);
  return codes;
}

// Walks the children in sibling order, so the comparisons check the order of the entries as well
// as which ones exist.
std::vector<uint32_t> ListCodes(uint32_t list) {
  std::vector<uint32_t> codes;
  for (uint32_t item = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); item;
       item = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, item))
    codes.push_back((uint32_t)FrameGetCode(item));
  return codes;
}

TEST_F(CreditsTest, TableIsSortedAndEnumeratedByChapter) {
  uint32_t total = 0;
  int32_t last = 0;
  // Goes one chapter past each end of the selector's range of 1 to 5, so records filed there are
  // counted in the total too.
  for (int32_t chapter = 0; chapter <= 6; ++chapter) {
    const std::vector<uint32_t> codes = ChapterCodes(chapter);
    // Consecutive codes mean that a chapter's records form one unbroken block in the table.
    for (size_t k = 1; k < codes.size(); ++k)
      EXPECT_EQ(codes[k], codes[k - 1] + 1);
    if (!codes.empty()) {
      EXPECT_GT(chapter, last);
      last = chapter;
    }
    total += (uint32_t)codes.size();
  }
  // A record of a chapter outside 0 to 6 would leave the total short.
  EXPECT_EQ(total, ConstCreditsGetCount());
  // Other tests rely on chapter 1 having no records: the emptied list and the short roll.
  EXPECT_TRUE(ChapterCodes(1).empty());
}

TEST_F(CreditsTest, ChapterSelectorShowsThatChaptersRecords) {
  const uint32_t wnd =
      FrameCreate(m_parent, CREDITS_WND_STYLE_BROWSE, 8, CreditsWndProc, nullptr, nullptr);
  FrameSetRect(wnd, {0, 0}, {400, 500});
  const uint32_t chapters = FrameGetChild(wnd, CREDITS_WND_CHILD_CHAPTERS);
  ASSERT_TRUE(chapters);
  ASSERT_EQ(CtlDropListGetCount(chapters), 5u);
  FrameSendMessage(wnd, CREDITS_WND_MSG_SHOW_CHAPTER, (void *)2, nullptr);
  // The selector counts from 0 and chapters from 1, so chapter 2 is selection 1.
  EXPECT_EQ(CtlDropListGetSelection(chapters), 1);
  EXPECT_EQ(ListCodes(CreditsWndGetList(wnd)), ChapterCodes(2));

  // The player picks the third entry: chapter 3, in table order.
  FrameNotifyParent(chapters, CTL_DROPLIST_NOTIFY_SELECT, (void *)2, nullptr);
  // Without this, the next comparison could pass on two empty lists.
  ASSERT_FALSE(ChapterCodes(3).empty());
  EXPECT_EQ(ListCodes(CreditsWndGetList(wnd)), ChapterCodes(3));
  // A chapter without credits leaves the list empty.
  FrameSendMessage(wnd, CREDITS_WND_MSG_SHOW_CHAPTER, (void *)1, nullptr);
  // The entries of chapter 3 were listed just before, so this also shows that they are removed.
  EXPECT_TRUE(ListCodes(CreditsWndGetList(wnd)).empty());
  EXPECT_EQ(CtlDropListGetSelection(chapters), 0);
  FrameDestroy(wnd);
}

class CreditsRollTest : public CreditsTest {
protected:
  static constexpr float HEIGHT = 200;
  // Style 0 lacks the browse bit, so this window rolls. It needs its rectangle and a chapter
  // before the roll can be timed.
  uint32_t Roll(uint32_t chapter) {
    const uint32_t wnd = FrameCreate(m_parent, 0, 9, CreditsWndProc, nullptr, nullptr);
    FrameSetRect(wnd, {0, 0}, {400, HEIGHT});
    FrameSendMessage(wnd, CREDITS_WND_MSG_SHOW_CHAPTER, (void *)(uintptr_t)chapter, nullptr);
    return wnd;
  }
  // How far the list has come up into the window.
  static float Shown(uint32_t wnd) {
    // Distance from the window's bottom edge up to the list's top edge. It is about 0 at the start
    // and grows as the list rises, reaching the window's height when the first row gets to the
    // top.
    const FrameRect r = Rect(CreditsWndGetList(wnd));
    return r.y1 - Rect(wnd).y0;
  }
  // Steps of ms until total ms passed.
  void Run(uint32_t total, uint32_t ms) {
    // Runs whole steps only, so a total that is not a multiple of ms is overshot: 250 in steps of
    // 100 runs 300.
    for (uint32_t t = 0; t < total; t += ms)
      m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
};

TEST_F(CreditsRollTest, MovesSixteenUnitsASecondAtAnyFrameRate) {
  for (int i = 0; i < 3; ++i)
    m_table.Set(0, 98800 + i, u"Name");
  const uint32_t fast = Roll(2);
  Steps(1);
  EXPECT_LE(Shown(fast), 1);
  // Two seconds at 16 units are 32 units, in steps of 0.16 each. A roll that rounded every step to
  // whole units would fall far behind.
  Run(2000, 10);
  const float atFast = Shown(fast);
  EXPECT_NEAR(atFast, 32, 1.5);
  FrameDestroy(fast);

  const uint32_t slow = Roll(2);
  Steps(1);
  // The same two seconds in eight steps of 4 units must end at the same place.
  Run(2000, 250);
  EXPECT_NEAR(Shown(slow), atFast, 1);
  FrameDestroy(slow);
}

TEST_F(CreditsRollTest, EndsOnceTheListHasPassed) {
  // An empty chapter ends as soon as the offset passes the window's height.
  uint32_t wnd = Roll(1);
  Steps(1);
  Run(12400, 100);  // 198.4 units
  // Looked up under the parent by its code, because the window destroys itself at the end and its
  // id can't be used after that.
  EXPECT_TRUE(FrameGetChild(m_parent, 9));
  Run(200, 100);  // 201.6 units
  EXPECT_FALSE(FrameGetChild(m_parent, 9));

  // A full chapter: the window height plus the list's.
  wnd = Roll(2);
  // The names must be decoded before the measure, since they make up the list's height and so the
  // length of the roll.
  Decode();
  FramePoint list = {0, 0};
  FrameMeasure(&list, CreditsWndGetList(wnd), {400, 0});
  ASSERT_GT(list.y, 50);
  // A list 300 units tall would take (200 + 300) / 16 = 31.25 seconds, or 31250 ms.
  const uint32_t end = (uint32_t)((HEIGHT + list.y) / CREDITS_ROLL_SPEED * 1000);
  // Stops about 300 ms short, which is 4.8 units. The 500 ms that follow carry the roll past its
  // end, with some slack for the steps already run while decoding.
  Run(end - 300, 100);
  EXPECT_TRUE(FrameGetChild(m_parent, 9));
  Run(500, 100);
  EXPECT_FALSE(FrameGetChild(m_parent, 9));
}

}  // namespace
