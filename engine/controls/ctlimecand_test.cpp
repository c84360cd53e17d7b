/*
 * Exercises the candidate window through a rig: each test builds a window, hands it one page of a
 * list with Set, and reads back its children or the input-method operations the rig recorded.
 * Candidate texts are generated from their place in the whole list, so an entry's text tells which
 * candidate it shows. Calls empties the recorded operations as it reports them, and tests clear
 * them by hand after Set so that only the action under test is compared.
 */
#include "engine/controls/ctlimecand.h"

#include <string>

#include "base/os/ime/ime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"

namespace {

// Turns every unit outside ASCII into '?', so results can be compared with plain literals. The
// string must be NUL-terminated.
std::string CandNarrow(const char16_t *s) {
  std::string out;
  for (; *s; ++s)
    out += *s < 0x80 ? (char)*s : '?';
  return out;
}

// Back-to-back strings "c0", "c1", ... for a page.
std::u16string CandStrings(uint32_t first, uint32_t count) {
  // For first 10 and count 2 this gives "c10", NUL, "c11", NUL, the layout
  // CtlImeCandidates::strings asks for.
  std::u16string out;
  for (uint32_t i = 0; i < count; ++i) {
    for (char ch : "c" + std::to_string(first + i))
      out += (char16_t)ch;
    out += u'\0';
  }
  return out;
}

// The candidate window 480 x 24 (a row) or 120 x 200 (stacked) at (10, 10).
class CtlImeCandTest : public CtlRigTest {
protected:
  // PageButtonsPressPageKeysAndFollowTheEnds expects the page text to end at x = 480, so this
  // default width and that number must change together.
  uint32_t MakeCand(FramePoint size = {480, 24}) {
    uint32_t w = Make(CtlImeCandProc, 0, 4, nullptr, {10, 10}, size);
    m_rig->Step(16);
    CtlHeard();
    return w;
  }
  // The label argument comes last here but third in the structure, so the initializer below
  // follows the field order and not the parameter order.
  void Set(uint32_t w, uint32_t vertical, uint32_t count, int32_t selection, uint32_t pageStart,
           uint32_t pageSize, uint32_t curPageSize, uint32_t firstLabel = 1) {
    // Only a pointer goes into the record. Keeping the text in a member leaves it valid through
    // the following step and until the next Set.
    m_strings = CandStrings(pageStart, curPageSize);
    CtlImeCandidates c = {vertical, count, firstLabel, selection, pageStart,
                          pageSize, curPageSize,       m_strings.data()};
    CtlImeCandSetCandidates(w, &c);
    m_rig->Step(16);
  }
  uint32_t Child(uint32_t w, int32_t code) { return FrameGetChild(w, code); }
  std::string PageText(uint32_t w) {
    TArray<char16_t> text;
    CtlTextGetText(Child(w, CTL_IMECAND_CHILD_PAGE_TEXT), &text);
    // An untouched array has no terminator for CandNarrow to stop at, so it is reported as an
    // empty string.
    return text.Count() ? CandNarrow(text.Ptr()) : "";
  }
  std::string EntryText(uint32_t w, uint32_t i) {
    TArray<char16_t> text;
    CtlTextSelGetText(Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + (int32_t)i), &text);
    return CandNarrow(text.Ptr());
  }
  // Clicks the middle of a child of the window.
  void ClickChild(uint32_t w, uint32_t child) {
    // A child's placement is relative to the window while the mouse takes outer coordinates, so
    // both positions are added. With the window at x = 10, a child at x = 100 and 20 wide is
    // clicked at 10 + 100 + 10 = 120.
    FramePoint pos, size, wpos;
    FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
    FrameGetPlacement(w, &wpos, nullptr, nullptr, nullptr);
    float x = wpos.x + pos.x + size.x / 2, y = wpos.y + pos.y + size.y / 2;
    Down(x, y);
    Up(x, y);
  }
  // The input-method operations since the last call.
  std::string Calls() {
    // Writes the operations in the order they were recorded, a command with its three values, as
    // in "cmd 4 0 11; ". Other kinds are skipped, but the clearing below drops them too.
    std::string out;
    for (const UiImeCall &call : m_rig->imeCalls) {
      if (call.kind == UiImeCall::COMMAND)
        out += "cmd " + std::to_string(call.value[0]) + " " + std::to_string(call.value[1]) +
               " " + std::to_string(call.value[2]) + "; ";
      else if (call.kind == UiImeCall::PAGE_DOWN)
        out += "page down; ";
      else if (call.kind == UiImeCall::PAGE_UP)
        out += "page up; ";
    }
    m_rig->imeCalls.clear();
    return out;
  }
  std::u16string m_strings;
};

// Without a selection the counter is page over pages: start 20 by 10 is page 3, and 45 entries
// round up to 5 pages. With one it is position over entries, so index 7 of 42 reads "8/42".
TEST_F(CtlImeCandTest, PageCounterShowsThePageOrTheSelection) {
  uint32_t w = MakeCand();
  struct Case {
    uint32_t count;
    int32_t selection;
    uint32_t pageStart, pageSize, curPageSize;
    const char *text;
  } cases[] = {
      {45, -1, 20, 10, 10, "3/5"},  // page 3 of 5, no selection
      {42, 7, 0, 9, 9, "8/42"},     // index 7 selected
      {41, -1, 40, 10, 1, "5/5"},
      {0, -1, 0, 0, 0, "1/0"},      // no page size: no division by zero
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Set(w, 0, c.count, c.selection, c.pageStart, c.pageSize, c.curPageSize);
    EXPECT_EQ(PageText(w), c.text);
    EXPECT_TRUE(FrameIsShown(Child(w, CTL_IMECAND_CHILD_PAGE_TEXT)));
    // The page buttons go with the selection: in a row without one, the counter stays but the next
    // button is hidden.
    EXPECT_EQ(FrameIsShown(Child(w, CTL_IMECAND_CHILD_NEXT)), c.selection != -1);
    EXPECT_FALSE(FrameIsShown(Child(w, CTL_IMECAND_CHILD_SCROLL)));
  }
}

TEST_F(CtlImeCandTest, EntriesShowLabelsTextsAndTheHighlight) {
  uint32_t w = MakeCand();
  // A full page: labels 1 .. 9 then 10 shown as 0; an 8-entry last page
  // keeps ten slots, the last two disabled and empty.
  Set(w, 0, 18, 3, 0, 10, 10);
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    uint32_t entry = Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + (int32_t)i);
    EXPECT_EQ(CtlTextSelGetNumber(entry).number, i == 9 ? 0 : (int32_t)i + 1);
    // The label column of a row is 16 wide; a stacked list uses 24, checked in
    // StackedListScrollsThroughTheInputMethod.
    EXPECT_EQ(CtlTextSelGetNumber(entry).width, 16.0f);
    EXPECT_EQ(EntryText(w, i), "c" + std::to_string(i));
    EXPECT_EQ(CtlTextSelIsSelected(entry), i == 3 ? 1u : 0u);
  }
  // The selection is an index into the whole list, so 12 on a page starting at 10 highlights slot
  // 2.
  Set(w, 0, 18, 12, 10, 10, 8);
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    uint32_t entry = Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + (int32_t)i);
    EXPECT_TRUE(FrameIsShown(entry));
    EXPECT_EQ(FrameIsEnabled(entry), i < 8);
    EXPECT_EQ(EntryText(w, i), i < 8 ? "c" + std::to_string(10 + i) : "");
    EXPECT_EQ(CtlTextSelIsSelected(entry), i == 2 ? 1u : 0u);
  }
  // A smaller page hides the rest; no selection leaves nothing highlighted
  // nor selectable.
  Set(w, 0, 5, -1, 0, 5, 5);
  for (uint32_t i = 0; i < 10; ++i) {
    uint32_t entry = Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + (int32_t)i);
    EXPECT_EQ(FrameIsShown(entry), i < 5);
    EXPECT_EQ(CtlTextSelIsSelected(entry), 0u);
    // Only the visible entries are asked whether they can be selected; the hidden ones need only
    // be free of a highlight.
    if (i < 5) {
      EXPECT_EQ(CtlTextSelIsSelectable(entry), 0u);
    }
  }
}

TEST_F(CtlImeCandTest, OversizedPagesAreClamped) {
  uint32_t w = MakeCand();
  // The input method claims 15 entries a page: ten are shown, no fault.
  Set(w, 0, 30, 0, 0, 15, 15);
  for (uint32_t i = 0; i < 10; ++i)
    EXPECT_EQ(EntryText(w, i), "c" + std::to_string(i));
  // Only the page is cut to ten. The counter still uses the full list, so index 0 of 30 reads
  // "1/30".
  EXPECT_EQ(PageText(w), "1/30");
}

TEST_F(CtlImeCandTest, ClickingAnEntrySelectsAndClosesTheList) {
  uint32_t w = MakeCand();
  Set(w, 0, 42, 20, 20, 9, 9);
  // Drops whatever Set caused, leaving only the click's own commands to compare.
  m_rig->imeCalls.clear();
  ClickChild(w, Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + 3));
  // Slot 3 of a page starting at 20 is index 23 of the list. The pick must come first and the
  // closing command second.
  EXPECT_EQ(Calls(), "cmd 3 0 23; cmd 2 0 0; ");
}

// 25 entries by ten make pages starting at 0, 10 and 20. Each Set passes a selection, because
// without one the buttons are hidden and could not be clicked.
TEST_F(CtlImeCandTest, PageButtonsPressPageKeysAndFollowTheEnds) {
  uint32_t w = MakeCand();
  uint32_t next = Child(w, CTL_IMECAND_CHILD_NEXT), prev = Child(w, CTL_IMECAND_CHILD_PREV);
  Set(w, 0, 25, 0, 0, 10, 10);  // first page
  EXPECT_TRUE(FrameIsEnabled(next));
  EXPECT_FALSE(FrameIsEnabled(prev));
  Set(w, 0, 25, 12, 10, 10, 10);
  EXPECT_TRUE(FrameIsEnabled(next));
  EXPECT_TRUE(FrameIsEnabled(prev));
  m_rig->imeCalls.clear();
  ClickChild(w, next);
  ClickChild(w, prev);
  EXPECT_EQ(Calls(), "page down; page up; ");
  Set(w, 0, 25, 21, 20, 10, 5);  // last page
  EXPECT_FALSE(FrameIsEnabled(next));
  EXPECT_TRUE(FrameIsEnabled(prev));
  // The buttons sit at the right edge, left of the page text.
  FramePoint textPos, textSize, nextPos, nextSize;
  FrameGetPlacement(Child(w, CTL_IMECAND_CHILD_PAGE_TEXT), &textPos, &textSize, nullptr, nullptr);
  FrameGetPlacement(next, &nextPos, &nextSize, nullptr, nullptr);
  EXPECT_EQ(textPos.x + textSize.x, 480);
  // A gap of 6 separates the next button from the page text, which itself ends at the window's
  // right edge.
  EXPECT_EQ(nextPos.x + nextSize.x, textPos.x - 6);
}

TEST_F(CtlImeCandTest, StackedListScrollsThroughTheInputMethod) {
  uint32_t w = MakeCand({120, 200});
  Set(w, 1, 42, 12, 10, 5, 5);
  uint32_t bar = Child(w, CTL_IMECAND_CHILD_SCROLL);
  EXPECT_TRUE(FrameIsShown(bar));
  EXPECT_FALSE(FrameIsShown(Child(w, CTL_IMECAND_CHILD_PAGE_TEXT)));
  EXPECT_FALSE(FrameIsShown(Child(w, CTL_IMECAND_CHILD_NEXT)));
  CtlScrollRange range;
  CtlScrollGetRange(bar, &range);
  EXPECT_EQ(range.min, 0);
  // The range covers entry indices 0 to 41, not page starts. With a bar size of 5 the last
  // position that can be reached is 42 - 5 = 37.
  EXPECT_EQ(range.max, 41);
  EXPECT_EQ(CtlScrollGetSize(bar), 5u);
  EXPECT_EQ(CtlScrollGetPos(bar), 10);
  EXPECT_EQ(CtlTextSelGetNumber(Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST)).width, 24.0f);
  // The entries stack from the top, left of the bar.
  FramePoint p0, s0, p1, barPos;
  FrameGetPlacement(Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST), &p0, &s0, nullptr, nullptr);
  FrameGetPlacement(Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + 1), &p1, nullptr, nullptr,
                    nullptr);
  FrameGetPlacement(bar, &barPos, nullptr, nullptr, nullptr);
  // Y grows upward: the first entry's top edge is at the window's height of 200, and the next
  // entry lies one entry height lower.
  EXPECT_EQ(p0.y + s0.y, 200);
  EXPECT_EQ(p1.y, p0.y - s0.y);
  EXPECT_EQ(s0.x, barPos.x);
  m_rig->imeCalls.clear();
  // All cases start from position 10, since a notification only sends a command and the bar waits
  // for a new list. A line moves by 1, and a page by 4, one less than the page size, so one entry
  // stays in view: 14 and 6.
  struct Case {
    uint32_t notify;
    int32_t a;
    const char *calls;
  } cases[] = {
      {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, "cmd 4 0 11; "},
      {CTL_SCROLL_NOTIFY_LINE_PREV, 0, "cmd 4 0 9; "},
      {CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, "cmd 4 0 14; "},
      {CTL_SCROLL_NOTIFY_PAGE_PREV, 0, "cmd 4 0 6; "},
      {CTL_SCROLL_NOTIFY_POSITION, 30, "cmd 4 0 30; "},
      {CTL_SCROLL_NOTIFY_POSITION, 400, "cmd 4 0 37; "},  // clamped by the bar
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.calls);
    // The position travels in the pointer-sized parameter itself; just the POSITION cases give it
    // a value other than zero.
    FrameNotifyParent(bar, c.notify, (void *)(intptr_t)c.a, nullptr);
    EXPECT_EQ(Calls(), c.calls);
  }
}

// The expected size is built from the children's own measurements, so the test does not depend on
// the font.
TEST_F(CtlImeCandTest, MeasureAddsEntriesGapsAndExtras) {
  uint32_t w = MakeCand();
  Set(w, 1, 3, 0, 0, 3, 3);
  FramePoint size;
  FrameMeasure(&size, w, {400, 400});
  float rows = 0, widest = 0;
  for (int32_t i = 0; i < 3; ++i) {
    FramePoint e;
    FrameMeasure(&e, Child(w, CTL_IMECAND_CHILD_CANDIDATE_FIRST + i), {400, 400});
    rows += e.y;
    widest = std::max(widest, e.x);
  }
  FramePoint barSize;
  FrameMeasure(&barSize, Child(w, CTL_IMECAND_CHILD_SCROLL), {400, 400});
  // The minimum of 60 applies to the entries alone and the bar's width is added after it, even
  // though all three candidates fit on one page.
  EXPECT_EQ(size.x, std::max(60.0f, widest) + barSize.x);
  EXPECT_EQ(size.y, rows);
}

}  // namespace
