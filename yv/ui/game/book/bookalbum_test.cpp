// The album's grid, drops and page drags, and the letter's one page.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/game/book/bookalbum_internal.h"
#include "yv/ui/game/book/bookalbum_test.h"

namespace {

using W = BookKindsWorld;

// Opens albums and a letter in the reader and checks the icon grid, the answers to drops, the data
// of a page drag and the closing of the reader. The helpers look up the grid and its icons in the
// frame tree on each call, so they follow whichever album is open. Icons are asked for by page
// number from 1, while the pages in service calls and drag data count from 0.
class BookAlbumTest : public BookKindsTest {
protected:
  uint32_t List() { return Path(Pages(), {ALBUM_CHILD_GRID, ALBUM_GRID_CHILD_LIST}); }
  uint32_t Icon(uint32_t page) { return CtlFrameListGetItemFrameId(List(), page); }
  // How many icons each row holds, from the top.
  std::vector<uint32_t> Rows() {
    // The keys are negated top edges: y runs upwards and a map walks its keys in ascending order,
    // so tops of 192, 128 and 64 come out as the first, second and third row. Icons share a row
    // only if their tops are exactly equal.
    std::map<float, uint32_t> rows;
    for (uint32_t icon = FrameGetRelative(List(), FRAME_RELATION_FIRST_CHILD, 0); icon;
         icon = FrameGetRelative(List(), FRAME_RELATION_NEXT_CHILD, icon)) {
      FrameRect r = {};
      FrameGetVisibleRect(&r, icon);
      ++rows[-r.y1];
    }
    std::vector<uint32_t> out;
    for (const auto &[y, n] : rows)
      out.push_back(n);
    return out;
  }
};

TEST_F(BookAlbumTest, IconsStandThreeToARowFromTheTop) {
  // Seven pages leave one icon alone in a third row; three pages fill one row and must not open a
  // second.
  const struct {
    uint32_t item;
    std::vector<uint32_t> rows;
  } CASES[] = {{W::ALBUM, {3, 3, 1}}, {W::SMALL_ALBUM, {3}}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.item);
    Open(c.item);
    Steps();
    ASSERT_TRUE(FrameHasClass(Pages(), BookAlbumProc));
    EXPECT_EQ(Rows(), c.rows);
    FramePoint size = {0, 0};
    FrameMeasure(&size, List(), {0, 0});
    EXPECT_EQ(size.x, 3 * 64.0f);
    EXPECT_EQ(size.y, 64.0f * c.rows.size());
    // The first icon sits in the top left corner of the grid.
    FrameRect grid = {}, first = {};
    FrameGetVisibleRect(&grid, List());
    FrameGetVisibleRect(&first, Icon(1));
    EXPECT_EQ(first.x0, grid.x0);
    EXPECT_EQ(first.y1, grid.y1);
    Open(c.item);  // closes
    Steps();
    // The next case needs a live reader, so a new one is made under the same parent.
    m_reader = FrameCreate(m_parent, 0x20, 10, BookWndProc, nullptr, nullptr);
    FrameSetRect(m_reader, {0, 0}, {512, 450});
  }
}

// Unlike the cipher device, the album takes pages while others are in it.
TEST_F(BookAlbumTest, DropsInsertPagesThatAreNotInTheAlbum) {
  // Definitions 800 and 801 are pages 1 and 2 of this album, and 999 matches none. Mask 0x2 has
  // bit 1 set, so page 2 is in the album and page 1 is not.
  m_kinds.itemDef = {{501, 800}, {502, 801}, {509, 999}};
  m_kinds.mask[W::ALBUM] = 0x2;
  Open(W::ALBUM);
  const struct {
    uint32_t type;
    uint32_t item;
    int32_t answer;
    const char *insert;  // null: nothing is sent
  } CASES[] = {
      {INV_DRAG_ITEM, 501, BOOK_DROP_ACCEPT, "insert(12, 501, 0)"},
      {INV_DRAG_ITEM, 502, 0, nullptr},  // already in the album
      {INV_DRAG_ITEM, 509, 0, nullptr},  // no page of this book
      {INV_DRAG_BOOK_PAGE, 501, 0, nullptr},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.item);
    // Query and drop run before the one comparison, so it also shows that a query alone inserts
    // nothing.
    m_kinds.calls.clear();
    EXPECT_EQ(DropAnswer(Pages(), c.type, c.item), c.answer);
    Drop(Pages(), c.type, c.item);
    EXPECT_EQ(m_kinds.calls,
              c.insert ? std::vector<std::string>{c.insert} : std::vector<std::string>{});
  }
}

// What a drop target hears of the running drag.
uint32_t s_heardType;
std::vector<uint8_t> s_heardData;
int32_t Target(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAG_OVER && param) {
    const auto *drag = (const FrameDragMsg *)param;
    s_heardType = drag->type;
    const auto *bytes = (const uint8_t *)drag->data;
    // The bytes are copied so that they can be compared after the message has returned.
    s_heardData.assign(bytes, bytes + 8);
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(BookAlbumTest, InsertedRemovablePagesDragOutAsPagePayloads) {
  m_kinds.mask[W::ALBUM] = 0x7;  // pages 1 to 3; page 2 is not removable
  Open(W::ALBUM);
  Steps();
  // Page 4 is bit 3, which mask 0x7 lacks; page 3 is both inserted and removable.
  const struct {
    uint32_t page;
    bool drags;
  } CASES[] = {{2, false}, {4, false}, {3, true}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.page);
    const WinPoint p = PixelIn(Icon(c.page));
    m_rig->ButtonDown(0, p.x, p.y);
    Steps(1);
    m_rig->MouseMove(p.x + 2, p.y);
    Steps(1);
    EXPECT_EQ(FrameGetDragSource(), 0u);  // under 3 units
    m_rig->MouseMove(p.x + 6, p.y);
    Steps(1);
    EXPECT_EQ(FrameGetDragSource(), c.drags ? Icon(c.page) : 0u);
    if (c.drags) {
      s_heardData.clear();
      // The target covers the whole screen, so it is created only once the drag runs; earlier it
      // would lie over the icon that has to be pressed.
      const uint32_t target = FrameCreate(0, FRAME_STYLE_POPUP, 77, Target, nullptr, nullptr);
      FramePoint screen = {};
      FrameGetScreenSize(&screen);
      FrameSetRect(target, {0, 0}, screen);
      FrameSetMouseFlags(target, MOUSE_FLAG_DROP, 0);
      Steps(1);
      m_rig->MouseMove(p.x + 20, p.y + 20);
      Steps(1);
      EXPECT_EQ(s_heardType, (uint32_t)INV_DRAG_BOOK_PAGE);
      // Python: struct.pack('<II', 12, 2)
      EXPECT_EQ(s_heardData, (std::vector<uint8_t>{12, 0, 0, 0, 2, 0, 0, 0}));
      FrameDestroy(target);
    }
    // The release ends the press in the cases without a drag too, so the next one starts with the
    // button up.
    m_rig->ButtonUp(0, p.x + 20, p.y + 20);
    Steps(1);
  }
}

TEST_F(BookAlbumTest, ItsOwnCloseClosesTheReader) {
  Open(W::ALBUM);
  Steps();
  FrameClose(Pages());
  Steps();
  // A closed reader may still be valid while it is being destroyed, so either state counts as
  // closed.
  EXPECT_FALSE(FrameIsValid(m_reader) && !FrameIsDestroying(m_reader));
}

TEST_F(BookKindsTest, ALetterShowsItsFirstPageOnly) {
  Open(W::LETTER);
  // The page text is a coded string, so the text table and the frames are run forward before it is
  // read.
  Decode();
  const uint32_t view = Path(Pages(), {LETTER_CHILD_PAGE, LETTER_PAGE_CHILD_VIEW});
  ASSERT_TRUE(view);
  TArray<char16_t> text;
  CtlTextMlGetText(CtlViewGetPage(view), &text);
  ASSERT_TRUE(text.Count());
  EXPECT_EQ(std::u16string(text.Ptr()), u"Body 1");
  // The letter's close closes the reader.
  FrameNotifyParent(FrameGetChild(Pages(), LETTER_CHILD_CLOSE), BOOK_NOTIFY_CLOSE, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_reader) && !FrameIsDestroying(m_reader));
}

}  // namespace
