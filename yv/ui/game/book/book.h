// The book reader: the game view's child "Book" that shows one book item
// at a time, the page procedures of the four kinds of book (flip book,
// cipher device, album, letter), the half pages and contents they share,
// and the art and skinned controls that give every book its look.
//
// A book opens on the item client's UI message 0x100000f2 {book item,
// voice file}, which the game view turns into message 70 to the reader.
// Page numbers in every message of the family are 1-based with 0 for the
// contents; the item requests carry them 0-based.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "yv/ui/game/inventory/inventory.h"

enum : uint32_t {
  BOOK_TYPE_FLIP = 0,
  BOOK_TYPE_CIPHER = 1,
  BOOK_TYPE_ALBUM = 2,
  BOOK_TYPE_LETTER = 3,
  BOOK_TYPES = 4,  // also "no book" in the context

  BOOK_DEFS = 33,        // rows of the book table; also "no book"
  BOOK_PAGE_DEFS = 252,  // page records of all books
  BOOK_MAX_PAGES = 18,
  PAGE_INDEX_TOC = 0,

  ITEM_BOOK_FLAG_ACTION = 0x2,
  ITEM_PAGE_FLAG_ICON = 0x1,
  ITEM_PAGE_FLAG_SMALL = 0x2,
  ITEM_PAGE_FLAG_REMOVABLE = 0x4,
  BOOK_TEXT_NONE = 100298,
  BOOK_TEXT_CONTENTS = 71972,

  // Reader and page procedures.
  BOOK_MSG_OPEN = 70,       // reader: param {item id, voice file id}; page: opened afresh
  BOOK_MSG_CHANGED = 71,    // page: the same book changed (mask, texts)
  BOOK_MSG_INVENTORY = 72,  // page: the player's inventory changed
  BOOK_NOTIFY_CLOSE = 6,
  BOOK_NOTIFY_ACTION = 7,
  BOOK_NOTIFY_TAKE_OUT = 8,  // a: page
  BOOK_NOTIFY_INSERT = 9,    // a: page

  // Page procedure child of the reader.
  BOOK_CHILD_PAGES = 0,
  BOOK_PAGES_STYLE = 0x200,

  // UI messages the reader listens to.
  BOOK_UI_ITEM_ENTERED = 0x100000ec,
  BOOK_UI_ITEM_LEFT = 0x100000ef,
  BOOK_UI_VOICE_DONE = 0x100000f1,
  BOOK_UI_OPEN = 0x100000f2,
  BOOK_UI_ITEM_CHANGED = 0x10000104,
  BOOK_UI_PREF_FLAG = 0x1000013f,

  // Page marker (BookMarkerButtonProc).
  BOOK_MARKER_MSG_STATE = 81,
  BOOK_MARKER_MSG_ROW = 82,
  BOOK_MARKER_STATE_AUTO = 3,
  BOOK_MARKER_ROW_CIPHER_HELD = 2,
  BOOK_MARKER_ROW_INSERTED = 3,
  BOOK_MARKER_ROW_HELD = 4,
  BOOK_MARKER_ROW_NONE = 5,
  BOOK_BUTTON_STYLE_CLOSE = 0x800000,  // BookButtonProc: the close look, else contents

  // Half pages, picture, holder, contents.
  BOOK_PAGE_MSG_BLANK = 70,      // base: {flag}
  BOOK_PAGE_MSG_SIDE = 71,       // base: {side}
  BOOK_PAGE_MSG_SET_PAGE = 72,   // left/right page: {page}; contents half: const BookTocDef *
  BOOK_PAGE_MSG_MISSING = 70,    // right page: {not-inserted flag}
  BOOK_PICTURE_MSG_SET = 70,     // param: const BookPictureSpec *
  BOOK_TOC_ENTRY_MSG_SET = 70,   // {page}
  BOOK_HOST_MSG_CREATE = 0x7fffffff,  // param: const BookHostCreate *
  BOOK_SIDE_LEFT = 0,
  BOOK_SIDE_RIGHT = 1,
  BOOK_SIDE_NONE = 2,

  // Art files of the book look (BookArtLoad, BookArtGetMaterial).
  BOOK_ART_CIPHER_PAGE = 0,
  BOOK_ART_CIPHER_STRIP = 1,
  BOOK_ART_CIPHER_SLOT = 2,
  BOOK_ART_LEFT_PICTURE = 3,
  BOOK_ART_LEFT_BLANK = 4,
  BOOK_ART_SEAL = 5,
  BOOK_ART_RIGHT = 6,
  BOOK_ART_LETTER = 7,
  BOOK_ART_SHADE_A = 8,
  BOOK_ART_SHADE_B = 9,
  BOOK_ART_CORNER = 10,
  ART_FILES = 11,
};

// ---- Definitions -------------------------------------------------------------------

struct ItemPageDef {
  int32_t itemDef;  // item definition of the page item; -1: the page is no item
  uint32_t page;    // 0-based within the book
  uint32_t flags;   // ITEM_PAGE_FLAG_*
  uint32_t fileId;  // picture: archive texture, or composite file with ITEM_PAGE_FLAG_ICON; 0 none
};

struct ItemBookDef {
  int32_t bookId;     // equals the row; BOOK_DEFS marks an empty row
  int32_t bookType;   // BOOK_TYPE_*; BOOK_TYPES in empty rows
  uint32_t flags;     // ITEM_BOOK_FLAG_*
  uint32_t titleText;    // shown on an empty contents half; BOOK_TEXT_NONE
  uint32_t pictureFile;  // shown on an empty contents half; 0 none
  const ItemPageDef *pageStart;
  const ItemPageDef *pageTerm;
};

// The book's definition; null past the table.
const ItemBookDef *BookGetDef(uint32_t book);

// ---- Context ----------------------------------------------------------------------

struct BookContext {
  uint32_t itemId;       // 0 before the first open
  uint32_t bookId;       // BOOK_DEFS: none
  uint32_t bookFlags;
  uint32_t pictureFile;
  uint32_t titleText;
  uint32_t bookType;     // BOOK_TYPES: none
  uint32_t pageCount;    // page definitions + 1 (page 0: the contents)
  uint32_t pageMask;     // bit n - 1: page n is in the book; only the book's pages
};

struct BookPageInfo {
  uint32_t page;
  uint32_t pageItem;  // first inventory item that is this page; 0 none
  bool inserted;
  const char16_t *texts[4];  // coded: title, title while missing, body, description
  const ItemPageDef *pageDef;  // null for the contents
};

void BookContextCreate();
void BookContextDestroy();
// Asserts that the context exists.
BookContext *BookContextGet();
bool BookContextExists();
uint32_t BookGetPageRecordCount();
// False, with info cleared, for a page outside 0 .. pageCount - 1.
bool BookGetPageInfo(uint32_t page, BookPageInfo *info);
// The first inventory item that is page n; 0 for the contents, pages past
// the book and pages that are no item.
uint32_t BookFindPageItem(uint32_t page);
// The page the item would fill in the open book, or -1.
int32_t BookFindPageOfItem(uint32_t itemId);
// Coded title; null when the page has none.
const char16_t *BookPageGetTitle(const BookPageInfo &info);
const char16_t *BookGetItemName();

// Opens the book item (toggle: a second open of the shown item closes the
// reader). False, logged, when the item is no book.
bool BookOpen(uint32_t reader, uint32_t itemId, bool toggle, uint32_t voiceFile);

// The reader (the game view's child 10 "Book").
int32_t BookWndProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The drag payload of a page taken out of a book (INV_DRAG_BOOK_PAGE):
// {book item, page - 1}.
typedef InvBookPage BookDragPage;

// ---- Art and skinned controls (bookart.cpp) ---------------------------------------------

// Loads the art files the book type uses, releasing the previous set.
void BookArtLoad(uint32_t bookType);
void BookArtFree();
// A new handle to an art file's material (the caller closes it); null,
// logged, when the file is not loaded for the current type.
HGrMaterial BookArtGetMaterial(uint32_t file);
void BookArtGetDims(uint32_t file, uint32_t *width, uint32_t *height);
// The page corner art on content layer 1 of the frame; mirrored for left
// pages.
void BookArtDrawCorner(uint32_t frame, bool mirrored, const FrameRect &rect);

int32_t BookTitleTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookHeadTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookBodyTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookMarkupTextProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookViewProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookScrollBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookMarkerButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The marker's image for a state and row; -1: nothing is drawn.
int32_t BookMarkerImage(uint32_t state, uint32_t row, bool pressedOrDisabled, bool mouseOver);

// ---- Half pages (bookpage.cpp) --------------------------------------------------------

struct BookPictureSpec {
  uint32_t useFile;  // 1: archive texture; 0: composite file's UI icon
  uint32_t fileId;
  uint32_t layout;   // 0: 64x64; 1: 240x330
  uint32_t grey;
};

struct BookHostCreate {
  uint32_t style;
  FrameProc proc;
  void *param;
};

int32_t BookPageBaseProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookPictureProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookPageHostProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookLeftPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookRightPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Contents (booktoc.cpp) -------------------------------------------------------------

struct BookTocDef {
  uint32_t first;  // first page
  uint32_t term;   // exclusive for a contents half, inclusive for the cipher contents
  uint32_t side;
};

int32_t BookTocHalfProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookTocEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Page procedures ---------------------------------------------------------------------

int32_t BookFlipProc(const FrameMsgHdr *hdr, void *param, void *extra);     // bookflip.cpp
int32_t BookSheetProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookCipherProc(const FrameMsgHdr *hdr, void *param, void *extra);   // bookcipher.cpp
int32_t BookCipherContentsProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookCipherPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookCipherSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookAlbumProc(const FrameMsgHdr *hdr, void *param, void *extra);    // bookalbum.cpp
int32_t BookAlbumGridProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookAlbumIconProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t BookLetterProc(const FrameMsgHdr *hdr, void *param, void *extra);   // bookletter.cpp
int32_t BookLetterPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------------
// The item, character and mission clients, the composite icons, the lip
// sync of the controlled character and the UI's sound. Null members keep
// the defaults.
struct BookServices {
  const ItemBookDef *(*bookDef)(uint32_t book);           // BookGetDef
  uint32_t (*itemBook)(uint32_t item);                    // ItemCliGetBook
  uint32_t (*itemPageMask)(uint32_t item);                // ItemCliGetBookPageMask
  bool (*itemBookPage)(uint32_t item, uint32_t page, const char16_t *texts[4]);
  bool (*itemDef)(uint32_t item, uint32_t *definition);   // ItemCliGetItemDef
  uint32_t (*findItem)(uint32_t definition, uint32_t previous);  // ItemCliFindNextItem
  const char16_t *(*itemName)(uint32_t item, uint32_t flags, uint32_t quantity);
  void (*bookAction)(uint32_t item);                                    // request 100
  void (*insertPage)(uint32_t book, uint32_t pageItem, uint32_t page);  // request 101
  void (*removePage)(uint32_t book, uint32_t page, int32_t bagSlot, uint32_t position);  // 102
  void (*playSound)(uint32_t fileId);
  void (*lipSync)(uint32_t voiceFile);  // on the controlled character
  uint32_t (*mapKind)();                // MissionCliGetMap: 0 outpost
  HGrTexture (*iconTexture)(uint32_t compositeFile);  // CompositeLoadUiTexture
  uint32_t (*prefFlag)(uint32_t pref);                // PrefGetFlag
};
const BookServices &BookSvc();
// Returns the table installed before (the defaults when none was).
const BookServices *BookSetServices(const BookServices *services);
// The real entries, which null restores (start-up installs them).
const BookServices *BookDefaultServices();
