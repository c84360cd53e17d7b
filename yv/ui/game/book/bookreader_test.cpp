// The reader: opening and closing books, the item requests its page
// procedure's notifications turn into, and the page information every
// page reads.
#include <gtest/gtest.h>

#include "yv/ui/game/book/book_test.h"

namespace {

// What child 0 was told: 70 opened, 71 changed, 72 inventory.
std::vector<uint32_t> *s_told;
int32_t Spy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (s_told && hdr->msgId >= BOOK_MSG_OPEN && hdr->msgId <= BOOK_MSG_INVENTORY)
    s_told->push_back(hdr->msgId);
  return FrameDefProc(hdr, param, extra);
}

class BookReaderTest : public BookTest {
protected:
  void SetUp() override {
    BookTest::SetUp();
    s_told = &m_told;
  }
  void TearDown() override {
    s_told = nullptr;
    BookTest::TearDown();
  }
  // Opens the item and spies on the page procedure it gets.
  uint32_t OpenAndSpy(uint32_t item) {
    Open(item);
    const uint32_t pages = Pages();
    if (pages)
      FrameAddClass(pages, Spy, 0);
    m_told.clear();
    return pages;
  }
  bool ReaderOpen() { return FrameIsValid(m_reader) && !FrameIsDestroying(m_reader); }

  std::vector<uint32_t> m_told;
};

TEST_F(BookReaderTest, OpeningTheShownBookClosesAndAnotherBookReusesThePages) {
  const uint32_t pages = OpenAndSpy(1);
  ASSERT_TRUE(pages);
  EXPECT_TRUE(FrameHasClass(pages, BookFlipProc));
  EXPECT_EQ(BookContextGet()->itemId, 1u);
  EXPECT_EQ(BookContextGet()->pageCount, 5u);

  // Another flip book: the same page procedure hears 70.
  Open(2);
  EXPECT_EQ(Pages(), pages);
  EXPECT_EQ(m_told, std::vector<uint32_t>{BOOK_MSG_OPEN});
  EXPECT_EQ(BookContextGet()->itemId, 2u);
  EXPECT_EQ(BookContextGet()->pageCount, 19u);

  Open(2);
  Steps();
  EXPECT_FALSE(ReaderOpen());
}

TEST_F(BookReaderTest, ItemMessagesRefreshOrCloseTheShownBook) {
  OpenAndSpy(1);
  m_world.mask[1] = 0x3;
  Ui(BOOK_UI_ITEM_CHANGED, {1});
  Ui(BOOK_UI_ITEM_CHANGED, {7});  // another item: nothing
  Ui(BOOK_UI_ITEM_ENTERED, {1, 600, 0, 0});
  Ui(BOOK_UI_ITEM_LEFT, {1, 600, 0, 0});
  EXPECT_EQ(m_told, (std::vector<uint32_t>{BOOK_MSG_CHANGED, BOOK_MSG_INVENTORY,
                                           BOOK_MSG_INVENTORY}));
  EXPECT_EQ(BookContextGet()->pageMask, 0x3u);
  EXPECT_TRUE(ReaderOpen());

  Ui(BOOK_UI_ITEM_LEFT, {1, 1, 0, 0});
  Steps();
  EXPECT_FALSE(ReaderOpen());
}

TEST_F(BookReaderTest, TheVoiceStartsOnOpenAndItsEndClosesTheReader) {
  Open(1, 4455);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"lipSync(4455)"});
  Ui(BOOK_UI_VOICE_DONE, {0});
  Steps();
  EXPECT_FALSE(ReaderOpen());
  EXPECT_EQ(m_world.calls.size(), 1u);
}

// The server names the item; anything that is not a book of a kind this
// client shows is left alone.
TEST_F(BookReaderTest, ItemsThatAreNoBookOpenNothing) {
  // 9 is no book, 5 a row of no type.
  for (uint32_t item : {9u, 5u}) {
    SCOPED_TRACE(item);
    Open(item);
    EXPECT_EQ(Pages(), 0u);
    EXPECT_TRUE(ReaderOpen());
  }
  EXPECT_FALSE(BookOpen(m_reader, 9, true, 0));
}

TEST_F(BookReaderTest, NotificationsBecomeItemRequestsForPagesOfTheBook) {
  const uint32_t pages = OpenAndSpy(1);
  ASSERT_TRUE(pages);
  m_world.Carry(2);
  const struct {
    uint32_t notify;
    uintptr_t page;
    const char *call;  // null: nothing is sent
  } CASES[] = {
      {BOOK_NOTIFY_INSERT, 2, "insert(1, 502, 1)"},
      {BOOK_NOTIFY_INSERT, 3, nullptr},  // the player holds no such page
      {BOOK_NOTIFY_INSERT, 0, nullptr},  // the contents
      {BOOK_NOTIFY_INSERT, 5, nullptr},  // past the book
      {BOOK_NOTIFY_INSERT, 0xffffffff, nullptr},
      {BOOK_NOTIFY_TAKE_OUT, 4, "remove(1, 3, -1, -1)"},
      {BOOK_NOTIFY_TAKE_OUT, 0, nullptr},
      {BOOK_NOTIFY_TAKE_OUT, 5, nullptr},
      {BOOK_NOTIFY_ACTION, 0, "action(1)"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.notify << " " << c.page);
    m_world.calls.clear();
    FrameNotifyParent(pages, c.notify, (void *)c.page, nullptr);
    EXPECT_EQ(m_world.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
  FrameNotifyParent(pages, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(ReaderOpen());
}

// Bits past the book's pages would read past its page records.
TEST_F(BookReaderTest, PageMaskKeepsOnlyTheBooksPages) {
  m_world.mask[1] = 0xfffffff5;
  Open(1);
  EXPECT_EQ(BookContextGet()->pageMask, 0x5u);
  BookPageInfo info;
  const struct {
    uint32_t page;
    bool valid, inserted;
  } CASES[] = {{0, true, true}, {1, true, true}, {2, true, false},
               {3, true, true}, {4, true, false}, {5, false, false}, {40, false, false}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(BookGetPageInfo(c.page, &info), c.valid);
    EXPECT_EQ(info.inserted, c.inserted);
    EXPECT_EQ(info.pageDef != nullptr, c.valid && c.page > 0);
  }
}

TEST_F(BookReaderTest, PagesAndPageItemsFindEachOther) {
  Open(1);
  m_world.Carry(3);
  m_world.itemDef[77] = 900;  // no page: definitions start at 901
  EXPECT_EQ(BookFindPageItem(3), 503u);
  EXPECT_EQ(BookFindPageItem(2), 0u);
  EXPECT_EQ(BookFindPageItem(0), 0u);
  EXPECT_EQ(BookFindPageOfItem(503), 3);
  EXPECT_EQ(BookFindPageOfItem(77), -1);
  EXPECT_EQ(BookFindPageOfItem(12345), -1);
  BookPageInfo info;
  BookGetPageInfo(3, &info);
  EXPECT_EQ(info.pageItem, 503u);
  EXPECT_EQ(std::u16string(BookPageGetTitle(info)), std::u16string(info.texts[0]));
  EXPECT_NE(info.texts[0], nullptr);

  // A book whose pages are no items never finds one, whatever is carried.
  Open(2);
  m_world.itemDef[78] = (uint32_t)-1;
  EXPECT_EQ(BookFindPageItem(1), 0u);
  EXPECT_EQ(BookFindPageOfItem(78), -1);
}

}  // namespace
