// The contents of a flip book: two halves listing pages 1 to 9 and 10 to
// 18, one entry per page with a marker (in the book, held, missing), the
// title as a link, a dotted leader and the page number. A half with no
// pages shows the book's title and picture instead.
#include <algorithm>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/book/bookpage_internal.h"
#include "yv/ui/game/book/booktoc_internal.h"

namespace {

// Builds the contents halves of a flip book and the entries listed in them. A half receives a page
// range, clips it to the open book and fills a frame list with one entry per page, or shows the
// book's picture and title if nothing is left. Each entry reads its page through the shared book
// context and sets its marker, link, leader and number. Clicks climb from entry to list to half,
// which passes them to its parent with the page number; that number is the entry's list id, so the
// two must stay equal.
enum : uint32_t {
  TEXT_PAGE_NUMBER = 4,
  TEXT_LEADER = 8,
  COLOR_LINK = 0xff054b50,
  COLOR_LINK_HOVER = 0xff09828b,
  STYLE_TITLE = 0x24000,
  STYLE_CHILD = 0x100,
  STYLE_HINT = 0x1100,
  STYLE_VIEW = 0x20100,
  STYLE_LINK = 0x300,
  STYLE_LEADER = 0x80000,
  STYLE_NUMBER = 0x300,
  STYLE_MARKER = 0x20300,
  ARG_NUMBER = 1,
  ARG_STRING = 7,
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// The side stays BOOK_SIDE_NONE until the first range arrives, so no corner is drawn before that.
struct TocHalf {
  uint32_t m_frameId = 0;
  bool empty = false;
  uint32_t side = BOOK_SIDE_NONE;
};

// The list is the page inside the scrolling view, not a direct child of the half. Returns 0 if the
// view is missing.
uint32_t List(uint32_t half) {
  const uint32_t view = Child(half, TOC_CHILD_LIST);
  return view ? CtlViewGetPage(view) : 0;
}

// Creates the children once; HalfSetRange later decides which are shown and with what text. The
// heading reads as the contents until an item name replaces it.
void HalfCreate(TocHalf *h) {
  const uint32_t f = h->m_frameId;
  FrameCreate(f, STYLE_TITLE, TOC_CHILD_TITLE, BookTitleTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_CHILD, TOC_CHILD_PICTURE, BookPictureProc, nullptr, nullptr);
  if (uint32_t head = FrameCreate(f, STYLE_CHILD, TOC_CHILD_HEAD, BookHeadTextProc, nullptr, nullptr))
    CtlTextSetCodedText(head, TextEncodeId(BOOK_TEXT_CONTENTS));
  FrameCreate(f, STYLE_HINT, TOC_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  if (uint32_t view = FrameCreate(f, STYLE_VIEW, TOC_CHILD_LIST, BookViewProc, (void *)&page, nullptr)) {
    // View, list and half are all hidden from the mouse, so the empty space around the links does
    // not catch it.
    BookSetTransparent(view);
    if (uint32_t list = CtlViewGetPage(view))
      BookSetTransparent(list);
  }
  BookSetTransparent(f);
}

// Takes a half-open range, first up to but not including term. Can be called again for another
// book or range, since it resets the list, picture and title each time.
void HalfSetRange(TocHalf *h, const BookTocDef &def) {
  const uint32_t f = h->m_frameId;
  // The count includes the contents page, so it is also one past the last page number.
  const uint32_t count = BookContextExists() ? BookContextGet()->pageCount : 0;
  // Pages past the book have no entries.
  const uint32_t first = std::min(def.first, count), term = std::min(std::max(def.term, first), count);
  h->empty = first >= term;
  h->side = def.side;
  // The half sends this to itself; its own switch has no case for it, so it goes on to the default
  // procedure.
  FrameSendMessage(f, BOOK_PAGE_MSG_SIDE, (void *)(uintptr_t)def.side, nullptr);
  const BookContext *c = BookContextExists() ? BookContextGet() : nullptr;
  const bool picture = h->empty && c && c->pictureFile;
  if (picture) {
    const BookPictureSpec spec = {1, c->pictureFile, 1, 0};
    if (uint32_t p = Child(f, TOC_CHILD_PICTURE))
      FrameSendMessage(p, BOOK_PICTURE_MSG_SET, (void *)&spec, nullptr);
  }
  // Each change of visibility is collected and the half is laid out once at the end. The |= below
  // does not short-circuit, so the later children are still updated after an earlier change.
  bool relayout = BookShowChild(f, TOC_CHILD_PICTURE, picture);
  if (uint32_t list = List(f)) {
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t a = first; a < term; ++a) {
      uint32_t entry = 0;
      // An entry the list still has for this page is reused; only a result of 0 adds a new one.
      FrameSendMessage(list, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(uintptr_t)a, &entry);
      if (!entry) {
        // The page number serves as the item id, which comes back as the childCode in click
        // notifications.
        const CtlFrameListItem item = {0, a, BookTocEntryProc, nullptr};
        FrameSendMessage(list, CTL_FRAMELIST_MSG_ADD_ITEM, (void *)&item, &entry);
      }
      // The number travels in the pointer argument itself. It is sent to reused entries too,
      // because page state may have changed since they were filled.
      if (entry)
        FrameSendMessage(entry, BOOK_TOC_ENTRY_MSG_SET, (void *)(uintptr_t)a, nullptr);
    }
  }
  relayout |= BookShowChild(f, TOC_CHILD_LIST, !h->empty);
  const bool title = h->empty && c && c->titleText != BOOK_TEXT_NONE;
  if (title)
    if (uint32_t t = Child(f, TOC_CHILD_TITLE))
      CtlTextSetCodedText(t, TextEncodeId(c->titleText));
  relayout |= BookShowChild(f, TOC_CHILD_TITLE, title);
  // Without an item name the heading keeps its previous text.
  if (uint32_t head = Child(f, TOC_CHILD_HEAD))
    if (const char16_t *name = BookGetItemName())
      CtlTextSetCodedText(head, name);
  if (relayout)
    FrameRecalcLayout(f);
}

// Children are placed from the top down within one shrinking rectangle, so the order of the steps
// is the layout. The list is shown only for a half with pages, the picture and title only for an
// empty one, so they do not compete for room.
void HalfLayout(uint32_t f, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  const float font = FrameGetFontHeight(f);
  if (uint32_t c = Child(f, TOC_CHILD_HEAD))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, TOC_CHILD_HINT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  FrameMarginsShrink(font / 2, FRAME_MARGINS_TOP, &m);
  if (uint32_t c = Child(f, TOC_CHILD_LIST); c && FrameIsShown(c)) {
    FrameMarginsShrink(32, FRAME_MARGINS_BOTTOM, &m);
    FrameMarginsPlace(c, 0x30, &m, nullptr);
  }
  if (uint32_t c = Child(f, TOC_CHILD_PICTURE); c && FrameIsShown(c)) {
    FrameMarginsPlace(c, 0x112, &m, nullptr);
    FrameMarginsShrink(font / 2, FRAME_MARGINS_TOP, &m);
  }
  if (uint32_t c = Child(f, TOC_CHILD_TITLE); c && FrameIsShown(c))
    FrameMarginsPlace(c, 0x30, &m, nullptr);
}

// ---- Entries ----
struct TocEntry {
  uint32_t m_frameId = 0;
  int32_t page = -1;
};

// Sets up what is the same for each page: link colours and the dotted leader. Page-dependent
// content waits for EntrySet.
void EntryCreate(TocEntry *e) {
  const uint32_t f = e->m_frameId;
  if (uint32_t link = FrameCreate(f, STYLE_LINK, ENTRY_CHILD_TITLE, CtlTextBtnProc, nullptr, nullptr)) {
    const uint32_t normal = COLOR_LINK, hover = COLOR_LINK_HOVER;
    FrameSendMessage(link, CTL_TEXTBTN_MSG_SET_COLOR, (void *)&normal, nullptr);
    FrameSendMessage(link, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, (void *)&hover, nullptr);
  }
  if (uint32_t leader = FrameCreate(f, STYLE_LEADER, ENTRY_CHILD_LEADER, BookBodyTextProc, nullptr, nullptr)) {
    // Thirty-two pairs of space and dot fill indexes 0 to 63, leaving index 64 for the terminator.
    char16_t dots[65];
    for (uint32_t i = 0; i < 32; ++i)
      dots[2 * i] = u' ', dots[2 * i + 1] = u'.';
    dots[64] = 0;
    CtlTextSetCodedText(leader, TextEncodeIdArgs(TEXT_LEADER, ARG_STRING, dots, 0));
  }
  FrameCreate(f, STYLE_NUMBER, ENTRY_CHILD_NUMBER, BookBodyTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_MARKER, ENTRY_CHILD_MARKER, BookMarkerButtonProc, nullptr, nullptr);
  BookSetTransparent(f);
}

// Safe to repeat on the same entry: every shown part is set again from the page's current state.
void EntrySet(TocEntry *e, uint32_t a) {
  const uint32_t f = e->m_frameId;
  e->page = (int32_t)a;
  BookPageInfo info;
  BookGetPageInfo(a, &info);
  const uint32_t type = BookContextExists() ? BookContextGet()->bookType : BOOK_TYPES;
  // Holding the page means BookGetPageInfo found an item for it, which a book whose pages are no
  // items never does.
  const BookTocMarker look = BookTocMarkerFor(info.inserted, info.pageItem != 0, type);
  if (uint32_t marker = Child(f, ENTRY_CHILD_MARKER)) {
    FrameSendMessage(marker, BOOK_MARKER_MSG_ROW, (void *)(uintptr_t)look.row, nullptr);
    FrameSendMessage(marker, BOOK_MARKER_MSG_STATE, (void *)(uintptr_t)look.state, nullptr);
    // The enabled state and the mouse flags change together, so only a marker offering an
    // insertion reacts to the mouse.
    FrameEnable(marker, look.enabled);
    if (look.enabled)
      FrameSetMouseFlags(marker, 17, 0);
    else
      FrameSetMouseFlags(marker, 0, (uint32_t)-1);
  }
  // Cipher books list their pages without numbers, and the leader goes too as it has nothing to
  // lead to.
  const bool numbered = type != BOOK_TYPE_CIPHER;
  BookShowChild(f, ENTRY_CHILD_NUMBER, numbered);
  BookShowChild(f, ENTRY_CHILD_LEADER, numbered);
  if (numbered)
    if (uint32_t n = Child(f, ENTRY_CHILD_NUMBER))
      CtlTextSetCodedText(n, TextEncodeIdArgs(TEXT_PAGE_NUMBER, ARG_NUMBER, a, 0));
  const char16_t *title = BookPageGetTitle(info);
  if (uint32_t link = Child(f, ENTRY_CHILD_TITLE); link && title)
    FrameSendMessage(link, CTL_TEXTBTN_MSG_SET_CODED_TEXT, (void *)title, nullptr);
  // A null title sends no text, so the link is hidden to keep the previous page's title from
  // showing.
  BookShowChild(f, ENTRY_CHILD_TITLE, title != nullptr);
  // A new title or number changes the widths the leader depends on.
  FrameRecalcLayout(f);
}

// One pass of the entry's layout; measure only totals the room used.
void EntryLayout(uint32_t f, FrameRect m, FramePoint *measure) {
  const float font = FrameGetFontHeight(f);
  auto place = [&](uint32_t c, uint32_t flags, FrameMarginsParams *p) {
    if (measure)
      FrameMarginsMeasure(c, flags, &m, measure, p);
    else
      FrameMarginsPlace(c, flags, &m, p);
  };
  if (uint32_t marker = Child(f, ENTRY_CHILD_MARKER))
    place(marker, 0x86, nullptr);
  if (measure)
    FrameMarginsReserve(2, FRAME_MARGINS_LEFT, &m, measure);
  else
    FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &m);
  const uint32_t number = Child(f, ENTRY_CHILD_NUMBER);
  const bool numbered = number && FrameIsShown(number);
  if (numbered) {
    FramePoint size = {0, 0};
    // The number is sized on a copy so that this trial takes nothing from the real margins. Its
    // width then gets 4 more: 30 becomes 34.
    FrameRect probe = m;
    FrameMarginsMeasure(number, 0x0a, &probe, &size, nullptr);
    FrameMarginsParams p = {9, size.x + 4, size.y, 0, 0, 0, 0};
    place(number, 0x8a, &p);
    FrameMarginsShrink(font / 2, FRAME_MARGINS_RIGHT, &m);
  }
  if (uint32_t link = Child(f, ENTRY_CHILD_TITLE); link && FrameIsShown(link)) {
    FrameMarginsParams p = {0x10, 0, 2 * font, 0, 0, 0, 0};
    place(link, 0x86, &p);
  }
  const uint32_t leader = Child(f, ENTRY_CHILD_LEADER);
  if (!leader)
    return;
  // Dots need a visible number and more than two font heights of width left over. With a font
  // height of 16, a gap of 33 shows them and a gap of 32 does not.
  const bool dots = numbered && m.x1 - m.x0 > 2 * font;
  // Shown or hidden only on a real change. This happens in the measuring pass too, though the
  // leader adds nothing to the measured size.
  if (FrameIsShown(leader) != dots)
    FrameShow(leader, dots);
  if (dots && !measure) {
    FrameMarginsShrink(font / 2, FRAME_MARGINS_LEFT, &m);
    FrameMarginsPlace(leader, 0x22, &m, nullptr);
  }
}

}  // namespace

// Being in the book wins over being held, so a spare copy of an inserted page offers no second
// insertion. Only a held page that is not inserted gives an enabled marker, and the book type
// matters only in that case.
BookTocMarker BookTocMarkerFor(bool inserted, bool held, uint32_t bookType) {
  if (inserted)
    return {BOOK_MARKER_ROW_INSERTED, 0, false};
  if (held)
    return {bookType == BOOK_TYPE_CIPHER ? BOOK_MARKER_ROW_CIPHER_HELD : BOOK_MARKER_ROW_HELD,
            BOOK_MARKER_STATE_AUTO, true};
  return {BOOK_MARKER_ROW_NONE, BOOK_MARKER_STATE_AUTO, false};
}

int32_t BookTocHalfProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Answered before the record lookup because it needs no per-frame state.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = BookPageBaseProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (TocHalf *h = CtlRecordCreate<TocHalf>(hdr)) {
        h->m_frameId = hdr->frameId;
        HalfCreate(h);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TocHalf>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  TocHalf *h = CtlRecordGet<TocHalf>(hdr);
  if (!h)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      // Only the right half draws the corner, and only when the layer behind bit 2 is dirty; the
      // default procedure still runs afterwards.
      if (rec && (rec->dirtyLayers & 2) && h->side == BOOK_SIDE_RIGHT)
        BookArtDrawCorner(hdr->frameId, false, rec->frameRect);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // The list wraps an entry's notification in its own, with the entry's record in a. Anything
      // else from the children is swallowed here.
      if (!n || n->childCode != TOC_CHILD_LIST || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->a)
        return 1;
      const auto *item = (const FrameNotifyRec *)n->a;
      // The entry's childCode is its page number. A marker click on page 12 leaves as
      // PAGE_NOTIFY_INSERT with 12, a title click as PAGE_NOTIFY_TITLE with 12.
      if (item->notifyId == ENTRY_NOTIFY_MARKER || item->notifyId == ENTRY_NOTIFY_TITLE)
        FrameNotifyParent(hdr->frameId,
                          item->notifyId == ENTRY_NOTIFY_MARKER ? PAGE_NOTIFY_INSERT : PAGE_NOTIFY_TITLE,
                          (void *)(intptr_t)item->childCode, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        HalfLayout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      if (param)
        HalfSetRange(h, *(const BookTocDef *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookTocEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (TocEntry *e = CtlRecordCreate<TocEntry>(hdr)) {
        e->m_frameId = hdr->frameId;
        EntryCreate(e);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TocEntry>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  TocEntry *e = CtlRecordGet<TocEntry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_GET_INSETS:
      // Leaves 4 units above and 4 below the entry's content.
      if (extra)
        *(FrameRect *)extra = {0, 4, 0, 4};
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // The entry reports only which part was clicked; the half recovers the page from the list's
      // record.
      if (n && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        if (n->childCode == ENTRY_CHILD_MARKER)
          FrameNotifyParent(f, ENTRY_NOTIFY_MARKER, nullptr, nullptr);
        else if (n->childCode == ENTRY_CHILD_TITLE)
          FrameNotifyParent(f, ENTRY_NOTIFY_TITLE, nullptr, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (rec)
        EntryLayout(f, {0, 0, rec->clientWidth, rec->clientHeight}, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        break;
      *rec->desired = {0, 0};
      // The size is zeroed first because the measuring pass adds to what it finds there.
      EntryLayout(f, {0, 0, rec->availWidth, rec->availHeight}, rec->desired);
      return 1;
    }
    case BOOK_TOC_ENTRY_MSG_SET:
      // The parameter is the page number and not an address, so it is not tested for null.
      EntrySet(e, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
