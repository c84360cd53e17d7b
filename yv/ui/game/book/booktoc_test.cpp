// The contents spread: which pages each half lists, the title and picture
// of an empty half, and the markers of inserted, held and missing pages.
#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/book/book_test.h"
#include "yv/ui/game/book/bookart_internal.h"
#include "yv/ui/game/book/booktoc_internal.h"

namespace {

class BookTocTest : public BookTest {
protected:
  // The contents half on a host of the sheet lying open (4 left, 5 right).
  uint32_t Half(int32_t host) {
    for (int32_t s : {0, 1})
      if (uint32_t half = Path(Pages(), {s, host, 0}))
        return half;
    return 0;
  }
  uint32_t Entry(int32_t host, uint32_t page) {
    const uint32_t view = FrameGetChild(Half(host), TOC_CHILD_LIST);
    uint32_t entry = 0;
    if (view)
      FrameSendMessage(CtlViewGetPage(view), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID,
                       (void *)(uintptr_t)page, &entry);
    return entry;
  }
  std::vector<uint32_t> Listed(int32_t host) {
    std::vector<uint32_t> pages;
    const uint32_t view = FrameGetChild(Half(host), TOC_CHILD_LIST);
    if (!view || !FrameIsShown(view))
      return pages;
    for (uint32_t a = 0; a < 20; ++a)
      if (Entry(host, a))
        pages.push_back(a);
    return pages;
  }
  bool Shown(int32_t host, int32_t child) {
    const uint32_t c = FrameGetChild(Half(host), child);
    return c && FrameIsShown(c);
  }
  // {row, state, enabled} of a page's marker.
  std::vector<uint32_t> Marker(uint32_t page) {
    const uint32_t marker = FrameGetChild(Entry(page < 10 ? 4 : 5, page), ENTRY_CHILD_MARKER);
    uint32_t state = 99, row = 99;
    BookMarkerGet(marker, &state, &row);
    return {row, state, marker && FrameIsEnabled(marker) ? 1u : 0u};
  }
};

TEST_F(BookTocTest, HalvesListTheirPagesAndAnEmptyHalfShowsTheBook) {
  Open(2);  // 18 pages
  Steps();
  ASSERT_TRUE(Half(4) && Half(5));
  EXPECT_EQ(Listed(4), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(Listed(5), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
  EXPECT_FALSE(Shown(5, TOC_CHILD_TITLE));
  EXPECT_FALSE(Shown(5, TOC_CHILD_PICTURE));

  Open(3);  // 9 pages, with a title and a picture
  Steps();
  EXPECT_EQ(Listed(4).size(), 9u);
  EXPECT_EQ(Listed(5), std::vector<uint32_t>{});
  EXPECT_TRUE(Shown(5, TOC_CHILD_TITLE));
  EXPECT_TRUE(Shown(5, TOC_CHILD_PICTURE));
  EXPECT_FALSE(Shown(4, TOC_CHILD_TITLE));
}

TEST_F(BookTocTest, MarkersShowInsertedHeldAndMissingPages) {
  m_world.mask[1] = 0x1;
  m_world.Carry(2);
  Open(1);
  Steps();
  const uint32_t AUTO = BOOK_MARKER_STATE_AUTO;
  EXPECT_EQ(Marker(1), (std::vector<uint32_t>{3, 0, 0}));
  EXPECT_EQ(Marker(2), (std::vector<uint32_t>{4, AUTO, 1}));
  EXPECT_EQ(Marker(3), (std::vector<uint32_t>{5, AUTO, 0}));

  // The server's change after the insert: the page is in the book now.
  m_world.mask[1] = 0x3;
  Ui(BOOK_UI_ITEM_CHANGED, {1});
  Steps();
  EXPECT_EQ(Marker(2), (std::vector<uint32_t>{3, 0, 0}));

  // Clicking a held page's marker asks to insert it.
  m_world.calls.clear();
  m_world.Carry(3);
  Ui(BOOK_UI_ITEM_ENTERED, {1, 503, 0, 0});
  FrameNotifyParent(FrameGetChild(Entry(4, 3), ENTRY_CHILD_MARKER), CTL_BTN_NOTIFY_CLICK, nullptr,
                    nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"insert(1, 503, 2)"});
}

TEST(BookTocMarker, RowAndImageOfEveryCase) {
  const struct {
    bool inserted, held;
    uint32_t type, row, state;
    bool enabled;
  } CASES[] = {
      {true, true, BOOK_TYPE_FLIP, 3, 0, false},
      {false, true, BOOK_TYPE_FLIP, 4, 3, true},
      {false, true, BOOK_TYPE_CIPHER, 2, 3, true},
      {false, false, BOOK_TYPE_FLIP, 5, 3, false},
  };
  for (const auto &c : CASES) {
    const BookTocMarker m = BookTocMarkerFor(c.inserted, c.held, c.type);
    EXPECT_EQ(m.row, c.row);
    EXPECT_EQ(m.state, c.state);
    EXPECT_EQ(m.enabled, c.enabled);
  }
  // The image is state + 3 * row; past 14 nothing is drawn.
  EXPECT_EQ(BookMarkerImage(0, 3, false, false), 9);
  EXPECT_EQ(BookMarkerImage(3, 4, false, false), 12);
  EXPECT_EQ(BookMarkerImage(3, 4, false, true), 13);
  EXPECT_EQ(BookMarkerImage(3, 4, true, true), 14);
  EXPECT_EQ(BookMarkerImage(3, 5, false, false), -1);
  EXPECT_EQ(BookMarkerImage(2, 2, false, false), 8);
}

}  // namespace
