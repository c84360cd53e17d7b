// The file table, book files and market lists.
#include "yv/item/cli/itfixture_test.h"

namespace {

// Drives the file table, composite fetches, market lists and book pages through server records and
// reads the outcome from m_fake, which records requests, callbacks, broadcasts and logs. Downloads
// stay pending until CompleteDownloads is called, so a test can act between request and
// completion. Payloads holds one inner vector of words per expected broadcast.
typedef std::vector<std::vector<uint32_t>> Payloads;

ItemRecord FileRecord(uint32_t itemId, uint32_t fileId) {
  return ItemRecord(318).U32(itemId).U32(fileId);
}

TEST_F(ItemTest, OneNewFileForTwoItemsIsFetchedOnceAndAnnouncedForTheFirst) {
  ItemCliEnableFileRequests();
  ASSERT_EQ(Feed(FileRecord(5, 0x300)), 1u);
  // File 0x300 is already known, so this makes no request and item 6 is not queued; only 5 is
  // announced.
  ASSERT_EQ(Feed(FileRecord(6, 0x300)), 1u);
  ASSERT_EQ(m_fake.requests.size(), 1u);
  EXPECT_EQ(m_fake.requests[0].flags, 0x14u);
  EXPECT_EQ(m_fake.callbacks.size(), 1u);
  m_fake.CompleteDownloads();
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_FILES_READY), (Payloads{{5}}));

  // A book asks for its pages' files and its own, new or not.
  const ConstItemBook *book = ConstItemGetBook(2);
  // The expected order is the non-zero ids of words 1 to 6, then word 0 last.
  std::vector<uint32_t> files;
  for (uint32_t i = 1; i < 7; ++i)
    if (book->words[i])
      files.push_back(book->words[i]);
  files.push_back(book->words[0]);
  // Makes word 0 a known file beforehand; the book's request must list it all the same.
  ASSERT_EQ(Feed(FileRecord(7, book->words[0])), 1u);
  ASSERT_EQ(Feed(Full(8, ITEM_TYPE_BOOK, {(647u << 20) | 2})), 1u);
  EXPECT_EQ(m_fake.requests.back().files, files);
}

TEST_F(ItemTest, CompletionWhileNotEnabledAnnouncesNothing) {
  ASSERT_EQ(Feed(FileRecord(5, 0x300)), 1u);
  EXPECT_EQ(m_fake.requests.size(), 1u);  // fetched all the same
  EXPECT_TRUE(m_fake.callbacks.empty());  // but nobody waits
  ItemCliEnableFileRequests();
  ASSERT_EQ(Feed(FileRecord(6, 0x301)), 1u);
  // A reset before the downloads end: the callback goes, nothing is told.
  ItemCliReset();
  EXPECT_TRUE(m_fake.callbacks.empty());
  ItemCliEnableFileRequests();
  ASSERT_EQ(Feed(FileRecord(7, 0x301)), 1u);  // forgotten by the reset
  // The three are 0x300, 0x301, and 0x301 again once the reset had emptied the table.
  EXPECT_EQ(m_fake.requests.size(), 3u);
  // The file table can be disabled again while a completion is pending.
  ItemCliReset();
  m_fake.CompleteDownloads();
  EXPECT_TRUE(m_fake.Payloads(UI_MSG_ITEM_FILES_READY).empty());
}

TEST_F(ItemTest, CompositeItemPlacedFetchesItsCompositeFiles) {
  PlayerWithBags({0});
  m_fake.compositeFiles = {71, 72};
  ASSERT_EQ(Feed(Full(5, 2, {}, 1, ITEM_FLAG_COMPOSITE)), 1u);
  Place(5, 10, 0);
  ASSERT_EQ(m_fake.requests.size(), 1u);
  EXPECT_EQ(m_fake.requests[0].files, (std::vector<uint32_t>{71, 72}));
  EXPECT_EQ(m_fake.requests[0].flags, 0x10u);
}

TEST_F(ItemTest, MarketListsCommitReplaceAndDropReplacedItems) {
  // Record 347 adds a pending entry; the next record 348 commits the pending ones as the list
  // named by its first word, with its second word as the list's value.
  auto add = [](uint32_t itemId) {
    ASSERT_EQ(Feed(ItemRecord(347).U32(itemId).U32(1).U32(2).U32(60)), 1u);
  };
  add(5);
  add(6);
  ASSERT_EQ(Feed(ItemRecord(348).U32(0).U32(40)), 1u);
  add(5);
  ASSERT_EQ(Feed(ItemRecord(348).U32(3).U32(41)), 1u);
  add(9);
  ASSERT_EQ(Feed(ItemRecord(348).U32(2).U32(1)), 1u);
  add(10);
  ASSERT_EQ(Feed(ItemRecord(348).U32(2).U32(2)), 1u);  // replaces the first list 2
  m_fake.logs.clear();
  ASSERT_EQ(Feed(ItemRecord(348).U32(6).U32(2)), 1u);  // no such list
  EXPECT_EQ(m_fake.logs.size(), 1u);

  const ItemCliMarketEntry *entries;
  uint32_t count, value;
  ASSERT_TRUE(ItemCliGetMarketList(2, &entries, &count, &value));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].itemId, 10u);
  // The last word of record 347 is an age in seconds, turned into a time by subtracting it from
  // now.
  EXPECT_EQ(entries[0].listed, NOW_SECONDS - 60);
  EXPECT_EQ(value, 2u);

  ASSERT_EQ(Feed(Full(5, 2)), 1u);
  m_fake.Clear();
  ASSERT_EQ(Feed(Full(5, 2, {}, 1, 0, 0, 358)), 1u);
  // Lists 0 and 3 both held item 5 and each announce the loss; list 2 holds only item 10 and stays
  // silent.
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_MARKET), (Payloads{{0}, {3}}));
  ASSERT_TRUE(ItemCliGetMarketList(0, &entries, &count, &value));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].itemId, 6u);
}

TEST_F(ItemTest, PendingMarketEntriesAreCapped) {
  // Five entries more than the cap are sent. Their records are still handled, but the committed
  // list stops at the cap.
  for (uint32_t i = 0; i < ITEM_MARKET_PENDING_MAX + 5; ++i)
    ASSERT_EQ(Feed(ItemRecord(347).U32(i).U32(0).U32(0).U32(0)), 1u);
  ASSERT_EQ(Feed(ItemRecord(348).U32(1).U32(0)), 1u);
  const ItemCliMarketEntry *entries;
  uint32_t count, value;
  ASSERT_TRUE(ItemCliGetMarketList(1, &entries, &count, &value));
  EXPECT_EQ(count, (uint32_t)ITEM_MARKET_PENDING_MAX);
}

TEST_F(ItemTest, BookPagesPastTheLimitsAreDropped) {
  m_fake.logs.clear();
  ASSERT_EQ(Feed(ItemRecord(315).U32(ITEM_BOOK_ID_LIMIT).U32(0).Str(u"a", 8)), 1u);
  EXPECT_EQ(m_fake.logs.size(), 1u);
  ASSERT_EQ(Feed(Full(5, 43, {(647u << 20) | 1})), 1u);
  const char16_t *texts[4];
  // The page sent above was dropped, so there is nothing to return.
  EXPECT_FALSE(ItemCliGetBookPage(5, 0, texts));
}

}  // namespace
