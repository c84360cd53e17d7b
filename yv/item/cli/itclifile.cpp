// The file table (archive files fetched once, items told when theirs
// arrived), book pages and market lists.
#include "base/os/exe/errdump/errassert.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

// Remembers which archive files were requested, and serves market lists and book pages to callers.
// FileRequest asks the downloader for files and, while requests are enabled, queues the item id
// and registers OnFilesDone unless it already is; OnFilesDone then broadcasts the waiting items.
// FileReset empties the table and withdraws the callback. The market functions announce a changed
// list by its index, and the getters hand out pointers into context data, not copies.
void OnFilesDone() {
  ItemCliContext *c = Context();
  CFileTable &t = c->fileTable;
  std::vector<uint32_t> waiting;
  // The list is taken and the registration cleared before broadcasting, so a request made by a
  // listener starts a new list and registers again.
  waiting.swap(t.waiting);
  t.registered = false;
  if (t.enabled)
    for (uint32_t itemId : waiting)
      Broadcast(UI_MSG_ITEM_FILES_READY, {itemId});
}

}  // namespace

namespace ItemClient {

void FileRequest(ItemCliContext *c, uint32_t itemId, uint32_t count, const uint32_t *fileIds) {
  CFileTable &t = c->fileTable;
  bool fresh = false;
  for (uint32_t i = 0; i < count; ++i)
    fresh |= t.files.insert(fileIds[i]).second;
  // One new id is enough to request the whole list; with none, the item is not queued either.
  if (!fresh)
    return;
  Services().dnRequestFiles(count, fileIds, ITEM_FILE_REQUEST_FLAGS);
  if (!t.enabled)
    return;
  // Queued before registering, because a callback that runs at once must already find this item.
  t.waiting.push_back(itemId);
  if (!t.registered) {
    // The downloader may call back at once when nothing is pending.
    t.registered = true;
    Services().dnCallWhenDone(OnFilesDone);
  }
}

void FileRequestComposite(ItemCliContext *c, uint32_t fileId) {
  TArray<uint32_t> &files = c->fileTable.compositeFiles;
  files.SetCount(0);
  Services().compositeGetFiles(1, &fileId, &files);
  if (files.Count())
    Services().dnRequestFiles(files.Count(), files.Ptr(), ITEM_FILE_COMPOSITE_FLAGS);
}

void FileReset(ItemCliContext *c) {
  CFileTable &t = c->fileTable;
  t.files.clear();
  t.enabled = false;
  if (t.registered) {
    Services().dnRemoveCallback(OnFilesDone);
    t.registered = false;
  }
  t.waiting.clear();
  t.waiting.shrink_to_fit();
}

void MarketDropItem(ItemCliContext *c, uint32_t itemId) {
  for (uint32_t n = 0; n < ITEM_MARKET_LISTS; ++n) {
    MarketList *list = c->marketLists[n].get();
    if (!list)
      continue;
    for (size_t i = 0; i < list->entries.size(); ++i)
      if (list->entries[i].itemId == itemId) {
        // The erase shifts the vector, and the break leaves the loop right after it.
        list->entries.erase(list->entries.begin() + (long)i);
        Broadcast(UI_MSG_ITEM_MARKET, {n});
        break;
      }
  }
}

void MarketClear(ItemCliContext *c) {
  for (uint32_t n = 0; n < ITEM_MARKET_LISTS; ++n)
    if (c->marketLists[n]) {
      // Removed before the broadcast, so a listener that asks for the list finds it gone.
      c->marketLists[n].reset();
      Broadcast(UI_MSG_ITEM_MARKET, {n});
    }
  c->marketPending.clear();
  c->marketPending.shrink_to_fit();
}

}  // namespace ItemClient

void ItemCliEnableFileRequests() {
  Context()->fileTable.enabled = true;
}

bool ItemCliGetBookPage(uint32_t itemId, uint32_t page, const char16_t *texts[4]) {
  ItemCliContext *c = Context();
  CItem *item = FindItem(c, itemId);
  ASSERT_MSG(item, "item");
  ASSERT_MSG(item->IsDetailHigh(), "item->IsDetailHigh()");
  uint32_t book = ItemCodeGetWide((uint32_t)item->code.size(), item->code.data(), ITEM_MOD_BOOK,
                                  ITEM_BOOKS);
  for (uint32_t i = 0; i < 4; ++i)
    texts[i] = nullptr;
  // For a book or page that is not stored, the four texts stay null.
  if (book >= c->books.size() || page >= c->books[book].size())
    return false;
  const Page &p = c->books[book][page];
  for (uint32_t i = 0; i < 4; ++i)
    texts[i] = p.present[i] ? p.texts[i].c_str() : nullptr;
  return true;
}

bool ItemCliGetMarketList(uint32_t list, const ItemCliMarketEntry **entries, uint32_t *count,
                          uint32_t *value) {
  ItemCliContext *c = Context();
  // An index out of range reads like an absent list: null entries, count 0, value 0 and false.
  MarketList *m = list < ITEM_MARKET_LISTS ? c->marketLists[list].get() : nullptr;
  *entries = m && !m->entries.empty() ? m->entries.data() : nullptr;
  *count = m ? (uint32_t)m->entries.size() : 0;
  *value = m ? m->value : 0;
  return m != nullptr;
}
