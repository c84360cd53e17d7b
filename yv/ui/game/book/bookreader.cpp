// The book reader: the window that shows one book item, its context and
// the page functions every page procedure reads the book through. Page
// procedures report what the player wants; the window turns that into the
// item client's requests, and the server's item change refreshes the book.
#include <bit>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/uiapi.h"

namespace {

// Shows the book behind an item id. Static rows expand once into book and page definitions,
// BookOpen copies the matching one into the single shared context, and a child frame running that
// book type's procedure reads it from there. Pages are numbered from 1 with 0 for the contents,
// while page masks and item requests count from 0. Player actions come up as notifications and
// leave as item requests without touching the context; the item-changed message that follows runs
// BookOpen again, which reads the new mask.
enum : uint32_t {
  KEY_CLOSE = 9,
  PREF_FLAG_NO_CLOSE_KEY = 69,
  LIP_SYNC_FLAGS = 4,
  NAME_FLAGS = 0,
};

// ---- Definitions ----
// The shipped books by row: type, pages, book flags, first page item
// definition (-1: the pages are no items), pages per item definition, page
// flags of odd and even pages, title text and picture of the contents.
struct BookRow {
  uint32_t type;
  uint32_t pages;
  uint32_t flags;
  int32_t firstItemDef;
  uint32_t pagesPerItem;
  uint32_t pageFlags[2];
  uint32_t title;
  uint32_t picture;
};
constexpr BookRow EMPTY = {BOOK_TYPES, 0, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0};
constexpr BookRow FLIP(uint32_t pages) {
  return {BOOK_TYPE_FLIP, pages, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0};
}
constexpr BookRow STORY(uint32_t pages, uint32_t title, uint32_t picture) {
  return {BOOK_TYPE_FLIP, pages, 3, -1, 1, {0, 0}, title, picture};
}
// A row's position is its book id, so rows cannot be reordered or dropped; EMPTY holds the place
// of ids that have no book.
const BookRow s_rows[BOOK_DEFS] = {
    {BOOK_TYPE_FLIP, 4, 1, 7100, 1, {5, 7}, BOOK_TEXT_NONE, 0},  // 0
    {BOOK_TYPE_LETTER, 3, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 1
    {BOOK_TYPE_ALBUM, 3, 0, 7110, 1, {1, 1}, BOOK_TEXT_NONE, 0},  // 2
    {BOOK_TYPE_CIPHER, 1, 0, 7120, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 3
    {BOOK_TYPE_ALBUM, 7, 0, 7130, 1, {1, 1}, BOOK_TEXT_NONE, 0},  // 4
    EMPTY,  // 5
    {BOOK_TYPE_ALBUM, 6, 0, 7140, 1, {1, 1}, BOOK_TEXT_NONE, 0},  // 6
    FLIP(13), FLIP(18), FLIP(18), FLIP(16), FLIP(16),  // 7 .. 11
    {BOOK_TYPE_CIPHER, 9, 0, 7150, 3, {0, 0}, BOOK_TEXT_NONE, 0},  // 12
    {BOOK_TYPE_LETTER, 1, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 13
    {BOOK_TYPE_LETTER, 1, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 14
    {BOOK_TYPE_LETTER, 1, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 15
    EMPTY, EMPTY, EMPTY, EMPTY,  // 16 .. 19
    STORY(6, 71980, 0), STORY(6, 71981, 0), STORY(6, 71982, 0), STORY(6, 71983, 0),  // 20 .. 23
    STORY(5, 71984, 0),  // 24
    FLIP(11), FLIP(11), FLIP(17), FLIP(17), FLIP(18), FLIP(18), FLIP(13),  // 25 .. 31
    {BOOK_TYPE_LETTER, 1, 0, -1, 1, {0, 0}, BOOK_TEXT_NONE, 0},  // 32
};

// Each book points at its run inside the pages array of the same object, so a copy of the table
// would still point into the original.
struct BookTable {
  ItemBookDef books[BOOK_DEFS];
  ItemPageDef pages[BOOK_PAGE_DEFS];
  BookTable() {
    uint32_t next = 0;
    for (uint32_t b = 0; b < BOOK_DEFS; ++b) {
      const BookRow &r = s_rows[b];
      ItemBookDef &d = books[b];
      // An empty row gets the out-of-range id BOOK_DEFS and the type BOOK_TYPES, which BookOpen
      // rejects.
      d.bookId = r.type == BOOK_TYPES ? (int32_t)BOOK_DEFS : (int32_t)b;
      d.bookType = (int32_t)r.type;
      d.flags = r.flags;
      d.titleText = r.title;
      d.pictureFile = r.picture;
      // Runs lie back to back in row order. A row without pages gets equal start and end pointers,
      // which count as zero records.
      d.pageStart = &pages[next];
      for (uint32_t p = 0; p < r.pages; ++p) {
        ItemPageDef &page = pages[next++];
        // Neighbouring pages can share one item definition. Book 12 has 3 pages per item: p 0 to 2
        // give 7150, p 3 to 5 give 7151 and p 6 to 8 give 7152.
        page.itemDef = r.firstItemDef < 0 ? -1 : r.firstItemDef + (int32_t)(p / r.pagesPerItem);
        page.page = p;
        // p counts from 0, so index 0 serves the odd page numbers. In book 0, pages 1 and 3 get 5,
        // pages 2 and 4 get 7.
        page.flags = r.pageFlags[p & 1];
        page.fileId = 0;
      }
      d.pageTerm = &pages[next];
    }
    // The rows add up to 252 pages; changing a page count means changing BOOK_PAGE_DEFS with it.
    ASSERT_MSG(next == BOOK_PAGE_DEFS, "itemPageDef");
  }
};
const BookTable &Table() {
  // Built on first use and never moved, so the definition pointers handed out stay valid until the
  // program ends.
  static const BookTable table;
  return table;
}

// ---- Services ----
void DefaultPlaySound(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  UiPlaySound(path, nullptr);
}

// Plays on the character the player controls; with none there is nobody to animate and the request
// is dropped.
void DefaultLipSync(uint32_t voiceFile) {
  const uint32_t agent = CharCliAgentGetControlled();
  if (!agent)
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(voiceFile, path);
  AvSetCharLipSync(agent, path, LIP_SYNC_FLAGS);
}

const BookServices DEFAULTS = {
    BookGetDef,
    ItemCliGetBook,
    ItemCliGetBookPageMask,
    ItemCliGetBookPage,
    ItemCliGetItemDef,
    ItemCliFindNextItem,
    ItemCliGetName,
    ItemCliSendBookItem,
    ItemCliAddBookPage,
    ItemCliRemoveBookPage,
    DefaultPlaySound,
    DefaultLipSync,
    MissionCliGetMap,
    CompositeLoadUiTexture,
    PrefGetFlag,
};
// The table last given is remembered only so that BookSetServices can return it; calls go through
// the merged copy in s_svc.
const BookServices *s_given = &DEFAULTS;
BookServices s_svc = DEFAULTS;

// ---- Context ----
struct BookContextRec {
  BookContext ctx;
  const ItemBookDef *def;
};
BookContextRec *s_context;

const BookContextRec &Rec() {
  ASSERT_MSG(s_context, "s_context");
  return *s_context;
}

// The page's definition, or null for the contents and pages past the book.
const ItemPageDef *PageDef(uint32_t page) {
  // Definitions start at page 1, hence the page - 1 below; for page 0 that subtraction would wrap.
  if (!s_context || !s_context->def || page == PAGE_INDEX_TOC || page >= s_context->ctx.pageCount)
    return nullptr;
  const ItemPageDef *d = s_context->def->pageStart + (page - 1);
  return d < s_context->def->pageTerm ? d : nullptr;
}

// ---- Window ----
struct BookWnd {
  uint32_t m_frameId = 0;
};

// Runs at creation and again when the preference changes, so the key registration follows the flag
// while the window is open.
void BindCloseKey(uint32_t frame) {
  if (BookSvc().prefFlag(PREF_FLAG_NO_CLOSE_KEY))
    FrameUnregisterKey(frame, KEY_CLOSE, 0);
  else
    FrameRegisterKey(frame, KEY_CLOSE, 0);
}

// The page procedure of each book type; a type without one opens nothing.
const FrameProc s_bookProc[BOOK_TYPES] = {BookFlipProc, BookCipherProc, BookAlbumProc,
                                          BookLetterProc};

void SendPages(uint32_t frame, uint32_t msg) {
  if (uint32_t pages = FrameGetChild(frame, BOOK_CHILD_PAGES))
    FrameSendMessage(pages, msg, nullptr, nullptr);
}

// A page from a notification; pages outside the book send nothing.
bool ValidPage(void *a, uint32_t *page) {
  // Compared at full pointer width before narrowing, so a value such as 0x100000002 is refused and
  // not cut down to page 2.
  const uintptr_t p = (uintptr_t)a;
  if (!s_context || p == PAGE_INDEX_TOC || p >= s_context->ctx.pageCount) {
    LogMsgA(2, "book: page %u is not in the book", (unsigned)p);
    return false;
  }
  *page = (uint32_t)p;
  return true;
}

// Requests leave the page mask alone. The page looks inserted or removed only after
// BOOK_UI_ITEM_CHANGED brings the item's new state.
void OnNotify(BookWnd *w, const FrameNotifyRec *n) {
  if (!s_context)
    return;
  const uint32_t item = s_context->ctx.itemId;
  uint32_t page = 0;
  switch (n->notifyId) {
    case BOOK_NOTIFY_CLOSE:
      FrameClose(w->m_frameId);
      break;
    case BOOK_NOTIFY_ACTION:
      BookSvc().bookAction(item);
      break;
    case BOOK_NOTIFY_TAKE_OUT:
      // Requests count pages from 0: taking out page 4 of item 1 sends index 3.
      if (ValidPage(n->a, &page))
        BookSvc().removePage(item, page - 1, -1, (uint32_t)-1);
      break;
    case BOOK_NOTIFY_INSERT:
      if (ValidPage(n->a, &page))
        if (uint32_t pageItem = BookFindPageItem(page))
          BookSvc().insertPage(item, pageItem, page - 1);
      break;
    default:
      break;
  }
}

void OnUi(BookWnd *w, uint32_t msgId, const uint32_t *words) {
  // Zero stands for no shown item, so the comparisons below test shown first to keep a zero in the
  // message from matching.
  const uint32_t shown = s_context ? s_context->ctx.itemId : 0;
  switch (msgId) {
    case BOOK_UI_ITEM_ENTERED:
      SendPages(w->m_frameId, BOOK_MSG_INVENTORY);
      break;
    case BOOK_UI_ITEM_LEFT:
      // Losing the shown book itself closes the reader; any other item leaving may have been a
      // loose page, so the pages only recheck the inventory.
      if (words && shown && words[1] == shown)
        FrameClose(w->m_frameId);
      else
        SendPages(w->m_frameId, BOOK_MSG_INVENTORY);
      break;
    case BOOK_UI_VOICE_DONE:
      // A nonzero first word is a voice file handed to the lip sync before the window closes.
      if (words && words[0])
        BookSvc().lipSync(words[0]);
      FrameClose(w->m_frameId);
      break;
    case BOOK_UI_ITEM_CHANGED:
      // Toggle is false because the same item would otherwise count as a second click and close
      // the reader; voice 0 avoids starting speech again.
      if (words && shown && words[0] == shown)
        BookOpen(w->m_frameId, shown, false, 0);
      break;
    case BOOK_UI_PREF_FLAG:
      if (words && words[0] == PREF_FLAG_NO_CLOSE_KEY)
        BindCloseKey(w->m_frameId);
      break;
    default:
      break;
  }
}

const uint32_t UI_MESSAGES[] = {BOOK_UI_ITEM_ENTERED, BOOK_UI_ITEM_LEFT, BOOK_UI_VOICE_DONE,
                                BOOK_UI_ITEM_CHANGED, BOOK_UI_PREF_FLAG};

}  // namespace

const ItemBookDef *BookGetDef(uint32_t book) {
  return book < BOOK_DEFS ? &Table().books[book] : nullptr;
}

const BookServices &BookSvc() {
  return s_svc;
}

// Starts from the defaults and overlays the non-null members, so a partial table is enough.
// Passing null restores the defaults. The returned pointer may be passed back later to restore the
// earlier table, which must therefore still exist then.
const BookServices *BookSetServices(const BookServices *services) {
  const BookServices *before = s_given;
  s_given = services ? services : &DEFAULTS;
  s_svc = DEFAULTS;
  const BookServices &g = *s_given;
// Copies one member if the given table has it. A new service needs its own KEEP line, or a
// replacement for it is ignored.
#define KEEP(m) \
  if (g.m)      \
  s_svc.m = g.m
  KEEP(bookDef);
  KEEP(itemBook);
  KEEP(itemPageMask);
  KEEP(itemBookPage);
  KEEP(itemDef);
  KEEP(findItem);
  KEEP(itemName);
  KEEP(bookAction);
  KEEP(insertPage);
  KEEP(removePage);
  KEEP(playSound);
  KEEP(lipSync);
  KEEP(mapKind);
  KEEP(iconTexture);
  KEEP(prefFlag);
#undef KEEP
  return before;
}

const BookServices *BookDefaultServices() {
  return &DEFAULTS;
}

// Does nothing when a context exists, so both window creation and BookOpen may call it without
// losing the shown book.
void BookContextCreate() {
  if (s_context)
    return;
  s_context = new BookContextRec{};
  // One past the last valid id and type, meaning no book is loaded yet.
  s_context->ctx.bookId = BOOK_DEFS;
  s_context->ctx.bookType = BOOK_TYPES;
}

void BookContextDestroy() {
  delete s_context;
  s_context = nullptr;
}

// Asserts without a context, so callers that may run before or after the reader's lifetime ask
// BookContextExists first.
BookContext *BookContextGet() {
  ASSERT_MSG(s_context, "s_context");
  return s_context ? &s_context->ctx : nullptr;
}

bool BookContextExists() {
  return s_context != nullptr;
}

// Counts the definition's records, without the contents and without the BOOK_MAX_PAGES cut, so it
// can exceed the context's pageCount - 1.
uint32_t BookGetPageRecordCount() {
  const ItemBookDef *d = Rec().def;
  return d ? (uint32_t)(d->pageTerm - d->pageStart) : 0;
}

// Clears info first, so a false return leaves a page that is not inserted and has neither texts
// nor definition. The contents page succeeds with inserted set but no definition or item.
bool BookGetPageInfo(uint32_t page, BookPageInfo *info) {
  *info = {};
  if (!s_context || page >= s_context->ctx.pageCount)
    return false;
  info->page = page;
  if (page == PAGE_INDEX_TOC) {
    info->inserted = true;
    return true;
  }
  info->pageDef = PageDef(page);
  info->pageItem = BookFindPageItem(page);
  // Bit 0 is page 1. With mask 0x5, pages 1 and 3 are inserted and page 2 is not.
  info->inserted = (s_context->ctx.pageMask >> (page - 1)) & 1;
  // A failed lookup may have filled some texts, so they are reset to null.
  if (!BookSvc().itemBookPage(s_context->ctx.itemId, page - 1, info->texts))
    for (const char16_t *&t : info->texts)
      t = nullptr;
  return true;
}

// Returns 0 when the page is outside the book, when its pages are no items, or when the service
// finds no such item.
uint32_t BookFindPageItem(uint32_t page) {
  const ItemPageDef *d = PageDef(page);
  if (!d || d->itemDef < 0)
    return 0;
  return BookSvc().findItem((uint32_t)d->itemDef, 0);
}

// Returns the first page using the item's definition, or -1. In book 12 an item of definition 7151
// gives page 4, though pages 5 and 6 share it.
int32_t BookFindPageOfItem(uint32_t itemId) {
  uint32_t definition = 0;
  if (!s_context || !s_context->def || !BookSvc().itemDef(itemId, &definition))
    return -1;
  for (const ItemPageDef *d = s_context->def->pageStart; d < s_context->def->pageTerm; ++d)
    if (d->itemDef >= 0 && (uint32_t)d->itemDef == definition)
      return (int32_t)(d->page + 1);
  return -1;
}

// A page not in the book prefers its second text and falls back to the first. The result can be
// null when the lookup gave no texts.
const char16_t *BookPageGetTitle(const BookPageInfo &info) {
  if (info.page == PAGE_INDEX_TOC)
    return TextEncodeId(BOOK_TEXT_CONTENTS);
  if (!info.inserted && info.texts[1])
    return info.texts[1];
  return info.texts[0];
}

const char16_t *BookGetItemName() {
  if (!s_context || !s_context->ctx.itemId)
    return nullptr;
  return BookSvc().itemName(s_context->ctx.itemId, NAME_FLAGS, 0);
}

bool BookOpen(uint32_t reader, uint32_t itemId, bool toggle, uint32_t voiceFile) {
  // The server names the item: one that is no book (or a book of a kind
  // this client has no pages for) is left alone.
  const uint32_t b = BookSvc().itemBook(itemId);
  const ItemBookDef *def = b < BOOK_DEFS ? BookSvc().bookDef(b) : nullptr;
  // Checked before the context is touched, so a refused item leaves the shown book as it was. The
  // sign test must precede the unsigned cast, and the pointer order keeps the record count from
  // wrapping.
  if (!def || def->bookType < 0 || (uint32_t)def->bookType >= BOOK_TYPES ||
      def->pageTerm < def->pageStart || !s_bookProc[def->bookType]) {
    LogMsgA(2, "book: item %u is no book (%u)", itemId, b);
    return false;
  }
  BookContextCreate();
  BookContext &c = s_context->ctx;
  // Opening the item already shown closes the reader, before any voice starts.
  if (toggle && c.itemId == itemId) {
    FrameClose(reader);
    return true;
  }
  if (voiceFile)
    BookSvc().lipSync(voiceFile);
  s_context->def = def;
  c.itemId = itemId;
  c.bookId = b;
  c.bookFlags = def->flags;
  c.titleText = def->titleText;
  c.pictureFile = def->pictureFile;
  c.bookType = (uint32_t)def->bookType;
  uint32_t records = (uint32_t)(def->pageTerm - def->pageStart);
  if (records > BOOK_MAX_PAGES) {
    LogMsgA(2, "book: book %u has %u pages; only %u are shown", b, records, BOOK_MAX_PAGES);
    records = BOOK_MAX_PAGES;
  }
  // One extra for the contents, so valid pages are 0 to pageCount - 1; a book of 4 pages has a
  // pageCount of 5.
  c.pageCount = records + 1;
  // Bits past the book's pages would index past its run of page records.
  const uint32_t raw = BookSvc().itemPageMask(itemId);
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. Four records keep 0xf,
  // which turns a raw mask of 0xfffffff5 into 0x5.
  const uint32_t keep = records >= 32 ? ~0u : (1u << records) - 1;
  if (raw & ~keep)
    LogMsgA(2, "book: item %u marks pages past its book (mask %#x)", itemId, raw);
  c.pageMask = raw & keep;

  const uint32_t msg = toggle ? BOOK_MSG_OPEN : BOOK_MSG_CHANGED;
  const FrameProc proc = s_bookProc[c.bookType];
  uint32_t pages = FrameGetChild(reader, BOOK_CHILD_PAGES);
  // A page frame is kept between books of the same type; another type needs another procedure, so
  // the old frame is destroyed first to free its child code.
  if (pages && !FrameHasClass(pages, proc)) {
    FrameDestroy(pages);
    pages = 0;
  }
  if (!pages)
    pages = FrameCreate(reader, BOOK_PAGES_STYLE, BOOK_CHILD_PAGES, proc, nullptr, nullptr);
  // The message carries no data: the page procedure reads the context, which is completely filled
  // by now.
  if (pages)
    FrameSendMessage(pages, msg, nullptr, nullptr);
  return true;
}

int32_t BookWndProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (BookWnd *w = CtlRecordCreate<BookWnd>(hdr)) {
        w->m_frameId = hdr->frameId;
        BookContextCreate();
        for (uint32_t m : UI_MESSAGES)
          FrameRegisterMessage(hdr->frameId, m);
        BindCloseKey(hdr->frameId);
        FrameSetMouseFlags(hdr->frameId, 0, (uint32_t)-1);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // Only a window that got its record frees the shared art and context, matching the creation
      // above.
      if (CtlRecordGet<BookWnd>(hdr)) {
        BookArtFree();
        BookContextDestroy();
      }
      CtlRecordDestroy<BookWnd>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  BookWnd *w = CtlRecordGet<BookWnd>(hdr);
  if (!w)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
      if (param && ((const FrameKeyRec *)param)->key == KEY_CLOSE) {
        FrameClose(w->m_frameId);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->childCode == BOOK_CHILD_PAGES) {
        OnNotify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (uint32_t pages = FrameGetChild(w->m_frameId, BOOK_CHILD_PAGES); pages && rec)
        FrameSetRect(pages, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      // Without a place to write the size, the default procedure answers.
      if (!rec || !rec->desired)
        break;
      *rec->desired = {0, 0};
      // The reader wants exactly what its page frame wants; with no book open the size stays zero.
      if (uint32_t pages = FrameGetChild(w->m_frameId, BOOK_CHILD_PAGES))
        FrameMeasure(rec->desired, pages, {rec->availWidth, rec->availHeight});
      return 1;
    }
    case BOOK_MSG_OPEN:
      if (param) {
        // Two words are read: the item, then the voice file or 0 for none.
        const uint32_t *words = (const uint32_t *)param;
        BookOpen(w->m_frameId, words[0], true, words[1]);
      }
      return 1;
    case BOOK_UI_ITEM_ENTERED:
    case BOOK_UI_ITEM_LEFT:
    case BOOK_UI_VOICE_DONE:
    case BOOK_UI_ITEM_CHANGED:
    case BOOK_UI_PREF_FLAG:
      OnUi(w, hdr->msgId, (const uint32_t *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
