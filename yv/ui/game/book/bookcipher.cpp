// The cipher device: a page item dropped on it becomes the pending item,
// whose pages the contents list; choosing one asks the server to insert
// it, and the device closes with its animation and opens again on the
// page's text once the server's item change confirms it. Taking the page
// out closes it again and goes back to the contents. One page at most is
// in the device.
#include <algorithm>
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmdlview.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/book/bookalbum_internal.h"
#include "yv/ui/game/book/bookcipher_internal.h"
#include "yv/ui/game/controls/gmctlitemimage.h"

namespace {

constexpr float DEVICE_W = 512, DEVICE_H = 490, SLOT_SIZE = 64;
// The strip's image is 512 high but its top 450 rows are shown, hence the texture limit of 450 /
// 512 in Create.
constexpr float STRIP_W = 128, STRIP_H = 512, STRIP_SHOWN_H = 450;
constexpr float FADE_IN_SECONDS = 0.5f, SMOOTHING = 1.0f;
// Openness runs from 0 to 1. The page reaches full width at OPEN_FULLY and the strip unfolds over
// the rest; below CLOSED the device counts as shut and may swap its content.
constexpr float OPEN_FULLY = 0.75f, CLOSED = 0.1f, STRIP_SHOWN = 0.1f;
// Compared with a squared distance, which spares the square root on each mouse move.
constexpr float DRAG_START_SQUARED = 9;  // 3 units
constexpr FramePoint DRAG_SIZE = {39, 48}, DRAG_HOT_SPOT = {19.5f, 24};
constexpr float CLOSE_Y = 400, CLOSE_FROM_RIGHT = 139;
enum : uint32_t {
  STYLE_MODEL = 0x140,
  STYLE_CHILD = 0x100,
  STYLE_HINT = 0x1100,
  STYLE_VIEW = 0x20100,
  STYLE_BUTTON = 0x20100,
  TEXT_CONTENTS = 71972,
  TEXT_NOTHING_PENDING = 72194,
  TEXT_PENDING = 77603,
  TEXT_TAKE_OUT = 69950,
  FADE_FLAGS = 4,
  DRAG_IMAGE_STYLE = 10,
  TOC_FIRST = 1,
  TOC_LAST = 9,
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

const BookContext *Context() {
  return BookContextExists() ? BookContextGet() : nullptr;
}

// Bit n - 1 stands for page n in the device. Without a book context the mask is 0, which reads as
// an empty device.
uint32_t PageMask() {
  const BookContext *c = Context();
  return c ? c->pageMask : 0;
}

// The pending item as the device answers notify 9; 0 when nobody answers.
int32_t AskPending(uint32_t frame, uint32_t notify) {
  // The parent writes its answer through this address during the call. The device answers -1 when
  // nothing is pending, so 0 stays distinct as "no answer", and ContentsRefresh treats the two
  // differently.
  int32_t answer = 0;
  FrameNotifyParent(frame, notify, &answer, nullptr);
  return answer;
}

// ---- Device ----
struct CBookCipher {
  uint32_t m_frameId = 0;
  // 0 from BeginSwap until the tick that reopens the device, 1 otherwise.
  uint32_t settled = 1;
  // Item id of the dropped page item, -1 for none. It lives here alone; the contents and the slot
  // ask for it by notification.
  int32_t pendingItem = -1;
  // Page number from 1, or 0 for the contents. It is set as soon as a page is chosen, ahead of the
  // page mask, and Tick waits for the two to agree.
  uint32_t shownPage = 0;
  // Time scale of the spring in seconds: larger is slower. Tick divides by it, so it must not be
  // 0.
  float smoothing = SMOOTHING;
  float openness = 1;
  float target = 1;
  float velocity = 0;

  // This is the host frame made in Create; the page's own procedure is given to that host, and
  // messages for the page are sent to the host.
  uint32_t Contents() const { return Child(m_frameId, CIPHER_CHILD_CONTENTS); }
  uint32_t PageView() const { return Child(m_frameId, CIPHER_CHILD_PAGE); }

  // The art is loaded first because the strip, and later the slot, fetch their materials from the
  // loaded set and would get null otherwise.
  void Create() {
    const uint32_t f = m_frameId;
    BookArtLoad(BOOK_TYPE_CIPHER);
    if (uint32_t model = FrameCreate(f, STYLE_MODEL, CIPHER_CHILD_MODEL, Ctl3dModelProc, nullptr,
                                     nullptr)) {
      FrameSetZOrder(model, 3);
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(CIPHER_MODEL_FILE, path);
      Ctl3dModelSetModel(model, path);
      // Message 70 places the device in its view.
      const float offset[3] = {0, 39.5f, 0};
      Ctl3dModelSetEye(model, offset);
      const float direction[3] = {1, -1, -1};
      const uint8_t white[3] = {255, 255, 255};
      Ctl3dModelSetLight(model, direction, white, 0.75f, white, 0.1f);
    }
    if (uint32_t strip = FrameCreate(f, 0, CIPHER_CHILD_STRIP, CtlImgProc, nullptr, nullptr)) {
      FrameSetZOrder(strip, 1);
      HGrMaterial m = BookArtGetMaterial(BOOK_ART_CIPHER_STRIP);
      CtlImgSetImage(strip, m, {0, 0}, {1, STRIP_SHOWN_H / STRIP_H}, {STRIP_W, STRIP_H});
      // The reference from BookArtGetMaterial belongs to this block and is given up here.
      HandleCloseSafe(m);
    }
    if (uint32_t close =
            FrameCreate(f, BOOK_BUTTON_STYLE_CLOSE, CIPHER_CHILD_CLOSE, BookButtonProc, nullptr, nullptr))
      FrameSetZOrder(close, 2);
    const struct {
      int32_t code;
      FrameProc proc;
    } HOSTS[] = {{CIPHER_CHILD_CONTENTS, BookCipherContentsProc}, {CIPHER_CHILD_PAGE, BookCipherPageProc}};
    for (const auto &h : HOSTS) {
      // Both hosts start hidden. Opened shows the one that fits the page mask, and later Tick
      // exchanges them while the device is shut.
      const uint32_t host = FrameCreate(f, FRAME_STYLE_HIDDEN, h.code, BookPageHostProc, nullptr, nullptr);
      if (!host)
        continue;
      FrameSetZOrder(host, 0);
      const BookHostCreate page = {0, h.proc, nullptr};
      FrameSendMessage(host, BOOK_HOST_MSG_CREATE, (void *)&page, nullptr);
    }
    // Tick messages drive the whole opening and closing animation; without this registration a
    // swap would never finish.
    FrameRegisterMessage(f, FRAME_MSG_TICK);
    // Tells the device when the pending item is gone, so that it does not go on offering its
    // pages.
    FrameRegisterMessage(f, BOOK_UI_ITEM_LEFT);
    FrameSetMouseFlags(f, MOUSE_FLAG_DROP, 0);
    FrameFadeOpacity(f, 0, 1, FADE_IN_SECONDS, FADE_FLAGS);
  }

  // Refills the contents without showing them. Which host is visible is decided in Opened and
  // Tick, so this can run while the page is still on view.
  void ShowContents() {
    const BookTocDef toc = {TOC_FIRST, TOC_LAST, BOOK_SIDE_RIGHT};
    if (uint32_t c = Contents())
      FrameSendMessage(c, BOOK_PAGE_MSG_SET_PAGE, (void *)&toc, nullptr);
  }

  // Records the page and fills its text but leaves visibility alone, so the new text can be set
  // while the device is still closing. Page 0 means the contents.
  void ShowPage(uint32_t n) {
    shownPage = n;
    if (n == 0) {
      ShowContents();
      return;
    }
    if (uint32_t p = PageView())
      FrameSendMessage(p, BOOK_PAGE_MSG_SET_PAGE, (void *)(uintptr_t)n, nullptr);
  }

  void Refresh() {
    // With a page in the device shownPage is kept even if it is 0, as it is after a take-out that
    // the mask does not reflect yet.
    if (PageMask()) {
      ShowPage(shownPage);
      return;
    }
    shownPage = 0;
    ShowContents();
  }

  // Starts the closing half of a swap. The contents and the take-out button are disabled so that
  // no second request can be made before Tick reopens the device and enables both again.
  void BeginSwap() {
    if (uint32_t model = Child(m_frameId, CIPHER_CHILD_MODEL))
      Ctl3dModelPlaySequence(model, CIPHER_SEQUENCE_SWAP, CIPHER_SEQUENCE_FLAGS);
    target = 0;
    settled = 0;
    if (uint32_t p = PageView())
      FrameSendMessage(p, CIPHER_PAGE_MSG_ENABLE, (void *)0, nullptr);
    if (uint32_t c = Contents())
      FrameEnable(c, false);
  }

  // Brings the device straight to the state of the page mask, with no closing animation.
  void Opened() {
    const uint32_t mask = PageMask();
    // The highest set bit gives the page: mask 4 has bit 2 on top, so page 3 is shown. For an
    // empty mask Refresh resets shownPage to 0.
    if (mask)
      shownPage = MathHighBitPos(mask) + 1;
    Refresh();
    if (uint32_t p = PageView())
      FrameShow(p, mask != 0);
    if (uint32_t c = Contents())
      FrameShow(c, mask == 0);
  }

  // A page item dropped here that the device would take.
  bool Accepts(const FrameDragMsg *drag) const {
    // A device that already holds a page takes no further item until that page is out.
    if (!drag || drag->type != INV_DRAG_ITEM || PageMask())
      return false;
    const int32_t item = (int32_t)BookDraggedItem(drag);
    // The item that is already pending is turned into -1 and so refused like an item that belongs
    // to no page.
    const int32_t page = item == pendingItem ? -1 : BookFindPageOfItem((uint32_t)item);
    return page > 0 && !(PageMask() >> (page - 1) & 1);
  }

  void Drop(const FrameDragMsg *drag) {
    if (!drag || drag->type != INV_DRAG_ITEM)
      return;
    const int32_t item = (int32_t)BookDraggedItem(drag);
    // Dropping the pending item again changes nothing, and page 0 is refused along with a failed
    // lookup.
    if (item == pendingItem || BookFindPageOfItem((uint32_t)item) <= 0)
      return;
    // This must come before ShowContents, since the contents ask for the pending item while they
    // refill. The server hears nothing until a page is chosen.
    pendingItem = item;
    ShowContents();
  }

  void ChildNotify(const FrameNotifyRec *n) {
    // The child is told apart first because the notification numbers repeat: 9 is a question from
    // the contents but a take-out from the page view.
    switch (n->childCode) {
      case CIPHER_CHILD_CLOSE:
        if (n->notifyId == BOOK_NOTIFY_CLOSE)
          FrameNotifyParent(m_frameId, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
        break;
      case CIPHER_CHILD_CONTENTS:
        if (n->notifyId == CIPHER_NOTIFY_PICK || n->notifyId == CIPHER_NOTIFY_PICK_TITLE) {
          const uint32_t page = (uint32_t)(uintptr_t)n->a;
          // After this the device shuts, and setting shownPage below makes it stay shut until the
          // mask also reports a page.
          BeginSwap();
          FrameNotifyParent(m_frameId, BOOK_NOTIFY_INSERT, (void *)(uintptr_t)page, nullptr);
          ShowPage(page);
        } else if (n->notifyId == CIPHER_NOTIFY_ASK_PENDING) {
          // Answered by writing through the asker's address; -1 is a valid answer and means
          // nothing is pending.
          if (n->a)
            *(int32_t *)n->a = pendingItem;
        } else if (n->notifyId == CIPHER_NOTIFY_FORGET) {
          pendingItem = -1;
        }
        break;
      case CIPHER_CHILD_PAGE:
        if (n->notifyId == CIPHER_NOTIFY_TAKE_OUT) {
          BeginSwap();
          // Sent before shownPage is cleared, because the page number in the request is read from
          // it.
          FrameNotifyParent(m_frameId, BOOK_NOTIFY_TAKE_OUT, (void *)(uintptr_t)shownPage, nullptr);
          pendingItem = -1;
          // With 0 here the device stays shut until the mask is empty as well, then reopens on the
          // contents.
          shownPage = 0;
          ShowContents();
        }
        break;
      default:
        break;
    }
  }

  void Layout(const FrameLayoutRec *rec) {
    FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
    if (uint32_t model = Child(m_frameId, CIPHER_CHILD_MODEL)) {
      FrameMarginsParams half = {FrameMarginsParams::INPUT_WIDTH_FIXED, rec->clientWidth / 2, 0, 0, 0,
                                 0, 0};
      FrameMarginsPlace(model,
                        FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH, &m,
                        &half);
    }
    if (uint32_t strip = Child(m_frameId, CIPHER_CHILD_STRIP)) {
      FramePoint size = {0, 0};
      // The size is read back and kept, since Tick sets it from the openness; the layout decides
      // the position alone.
      FrameGetPlacement(strip, nullptr, &size, nullptr, nullptr);
      FrameSetRect(strip, {rec->clientWidth * 0.25f, 20}, size);
    }
  }

  // The spring of the openness, then the strip, the shown page and the
  // close button placed by it.
  void Tick(float dt) {
    // A critically damped spring. With smoothing 1, dt 0.1, openness 1, target 0 and velocity 0:
    // omega is 2, k 0.2, e about 0.819 and t 0.2, so openness becomes 1.2 * 0.819 = 0.983 and
    // velocity about -0.328.
    const float omega = 2 / smoothing, k = omega * dt;
    // Approximates exp(-k) by the first terms of its series. The divisor grows with dt, so a long
    // frame brings the value near the target instead of throwing it past; dt 0 gives 1 and changes
    // nothing.
    const float e = 1 / (1 + k + 0.5f * k * k + 0.16666667f * k * k * k);
    const float delta = openness - target, t = (velocity + omega * delta) * dt;
    openness = target + (delta + t) * e;
    velocity = (velocity - omega * t) * e;

    const uint32_t mask = PageMask();
    // True when the view chosen here and the server's mask agree: a page in both, or none in both.
    const bool matches = (shownPage != 0) == (mask != 0);
    // Reopening needs the device shut and the mask confirmed. If the confirmation is late, the
    // target stays 0 and the device waits closed.
    if (!settled && openness < CLOSED && matches) {
      target = 1;
      // While waiting the openness may have sunk well below the threshold; opening starts from the
      // same value however long the wait was.
      openness = CLOSED;
      settled = 1;
      // The hosts are exchanged at the narrowest point, where the page is about 0.13 of its width,
      // so the change of content hardly shows.
      if (uint32_t c = Contents())
        FrameShow(c, mask == 0);
      if (uint32_t p = PageView()) {
        FrameShow(p, mask != 0);
        FrameSendMessage(p, CIPHER_PAGE_MSG_ENABLE, (void *)1, nullptr);
      }
      // Both views are enabled although one is hidden, because BeginSwap disabled both.
      if (uint32_t c = Contents())
        FrameEnable(c, true);
    }

    const float w = DEVICE_W, h = DEVICE_H, pageW = 0.75f * w;
    // Unfolds over the last quarter of the opening: openness 0.9 gives 0.15 * 4 = 0.6, a strip 128
    // * 0.6 = 76.8 wide. At 0.75 and below it is 0.
    const float strip = std::max((openness - OPEN_FULLY) * 4, 0.0f);
    const float stripW = 0.25f * w * strip;
    if (uint32_t s = Child(m_frameId, CIPHER_CHILD_STRIP)) {
      // Hides the strip below openness 0.775 instead of drawing a sliver of it.
      if (strip < STRIP_SHOWN) {
        FrameShow(s, false);
      } else {
        FrameSetSize(s, {stripW, h - 40});
        FrameSetScrollOffset(s, {-0.25f * w * (1 - openness), 0});
        FrameShow(s, true);
      }
    }
    // The page's share of its full width: openness 0.3 gives 0.4, and 0.75 reaches 1. From there
    // on the strip takes over the movement.
    const float a = openness > OPEN_FULLY ? 1 : openness * 1.3333334f;
    // Read after the exchange above, so a host shown in this tick is also placed in this tick. The
    // hidden one keeps its old rectangle.
    const uint32_t host = Contents() && FrameIsShown(Contents()) ? Contents() : PageView();
    if (!host)
      return;
    // The page starts at a quarter of the width and is pushed right by the strip: x is 127.5 with
    // no strip and 255.5 when fully open.
    const FramePoint at = {0.25f * w + stripW - 0.5f, 20};
    FrameSetRect(host, at, {a * pageW, h - 40});
    // Scrolls by the missing width so the page appears to slide rather than shrink: at a = 0.4 the
    // host is 153.6 wide with an offset of -230.4.
    FrameSetScrollOffset(host, {-(1 - a) * pageW, 0});
    if (uint32_t close = Child(m_frameId, CIPHER_CHILD_CLOSE)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, close, {0, 0});
      // Measured back from the page's right edge, so the button travels with it: fully open, 384 +
      // 255.5 - 139 = 500.5.
      FrameSetRect(close, {a * pageW + at.x - CLOSE_FROM_RIGHT, CLOSE_Y}, size);
    }
  }
};

// ---- Contents ----
struct CipherContents {
  uint32_t m_frameId = 0;
  uint32_t side = BOOK_SIDE_NONE;
};

// The list is the page inside the view, not a direct child. 0 when there is no view, and callers
// check for that.
uint32_t ContentsList(uint32_t contents) {
  const uint32_t view = Child(contents, CIPHER_CONTENTS_CHILD_LIST);
  return view ? CtlViewGetPage(view) : 0;
}

void ContentsCreate(CipherContents *c) {
  const uint32_t f = c->m_frameId;
  if (uint32_t head = FrameCreate(f, STYLE_CHILD, CIPHER_CONTENTS_CHILD_HEAD, BookHeadTextProc,
                                  nullptr, nullptr))
    CtlTextSetCodedText(head, TextEncodeId(TEXT_CONTENTS));
  FrameCreate(f, STYLE_HINT, CIPHER_CONTENTS_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  if (uint32_t t = FrameCreate(f, STYLE_CHILD, CIPHER_CONTENTS_CHILD_PENDING, BookMarkupTextProc,
                               nullptr, nullptr))
    CtlTextMlSetCodedText(t, TextEncodeId(TEXT_PENDING));
  FrameCreate(f, 0, CIPHER_CONTENTS_CHILD_TEXT, BookMarkupTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_CHILD, CIPHER_CONTENTS_CHILD_SLOT, BookCipherSlotProc, nullptr, nullptr);
  // Tells the view which procedure to create its page with; ContentsList fetches that page later.
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  if (uint32_t view = FrameCreate(f, STYLE_VIEW, CIPHER_CONTENTS_CHILD_LIST, BookViewProc,
                                  (void *)&page, nullptr)) {
    // View and list are separate frames, so each has to be made transparent.
    BookSetTransparent(view);
    if (uint32_t list = CtlViewGetPage(view))
      BookSetTransparent(list);
  }
}

// Whether the pending item is one of the inventory's items of the page's
// definition.
bool PendingIsPage(int32_t pending, uint32_t page) {
  BookPageInfo info;
  // A page without a definition, or with a negative item definition, has no item that could be
  // pending.
  if (!BookGetPageInfo(page, &info) || !info.pageDef || info.pageDef->itemDef < 0)
    return false;
  const uint32_t definition = (uint32_t)info.pageDef->itemDef;
  uint32_t item = 0;
  // The inventory may hold several items of one definition, so all are walked: each call continues
  // after the item passed in, starting from 0, and 0 ends the walk.
  while ((item = BookSvc().findItem(definition, item)) != 0)
    if ((int32_t)item == pending)
      return true;
  return false;
}

// Rebuilds the list, slot and texts from the pending item and the range. Entries are cleared first
// so that pages of an earlier pending item do not remain.
void ContentsRefresh(CipherContents *c, const BookTocDef &toc) {
  const uint32_t f = c->m_frameId;
  c->side = toc.side;
  const uint32_t list = ContentsList(f);
  if (list)
    CtlFrameListClear(list);
  const int32_t pending = AskPending(f, CIPHER_NOTIFY_ASK_PENDING);
  ASSERT_MSG(toc.first < toc.term, "pageRange.min < pageRange.max");
  const uint32_t count = Context() ? Context()->pageCount : 0;
  // The upper end is inclusive, hence the + 1, and both ends are cut to the page count. Range 1 to
  // 9 gives pages 1 to 5 with a count of 6, and 1 to 9 with a count of 20; a count of 0 leaves the
  // loop empty.
  const uint32_t first = std::min(toc.first, count), term = std::min(toc.term + 1, count);
  uint32_t selected = first;
  for (uint32_t i = first; i < term; ++i) {
    // If nobody answered (0), all pages of the range are listed. With -1 the filter applies and
    // finds no matching item, so the list stays empty.
    if (pending != 0 && !PendingIsPage(pending, i))
      continue;
    // The page number serves as the entry's code. It comes back as childCode when the entry is
    // clicked, which is how the choice is turned into a page.
    uint32_t entry = list ? CtlFrameListGetItemFrameId(list, i) : 0;
    if (!entry && list)
      entry = CtlFrameListAddItem(list, 0, i, BookTocEntryProc, nullptr);
    if (entry)
      FrameSendMessage(entry, BOOK_TOC_ENTRY_MSG_SET, (void *)(uintptr_t)i, nullptr);
    // The last listed page wins and is shown in the slot and the text; with none listed it stays
    // at the start of the range.
    selected = i;
  }
  if (uint32_t slot = Child(f, CIPHER_CONTENTS_CHILD_SLOT))
    FrameSendMessage(slot, BOOK_PAGE_MSG_SET_PAGE, (void *)(uintptr_t)selected, nullptr);
  // Covers both "no answer" and "nothing pending".
  const bool nothing = pending <= 0;
  if (uint32_t text = Child(f, CIPHER_CONTENTS_CHILD_TEXT)) {
    BookPageInfo info;
    BookGetPageInfo(selected, &info);
    CtlTextMlSetCodedText(text, nothing ? TextEncodeId(TEXT_NOTHING_PENDING)
                                : info.texts[3] ? info.texts[3] : u"");
  }
  if (uint32_t t = Child(f, CIPHER_CONTENTS_CHILD_PENDING))
    FrameShow(t, !nothing);
  // Sent to the frame itself; the contents procedure does not handle it, so it goes on to the base
  // page procedure.
  FrameSendMessage(f, BOOK_PAGE_MSG_SIDE, (void *)(uintptr_t)c->side, nullptr);
  // Without an item name the caption set at creation stays.
  if (uint32_t head = Child(f, CIPHER_CONTENTS_CHILD_HEAD))
    if (const char16_t *name = BookGetItemName())
      CtlTextSetCodedText(head, name);
  // Needed because the pending line takes up room only while it is shown.
  FrameRecalcLayout(f);
}

void ContentsLayout(uint32_t f, const FrameLayoutRec *rec) {
  // One rectangle is passed through all placements, so each shrink affects whatever is placed
  // after it and the order of the steps is the layout.
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  const float h = FrameGetFontHeight(f) / 2;
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_HEAD))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_HINT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  FrameMarginsShrink(h, FRAME_MARGINS_TOP, &m);
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_SLOT))
    FrameMarginsPlace(c, 0x112, &m, nullptr);
  FrameMarginsShrink(h, FRAME_MARGINS_TOP, &m);
  FrameMarginsShrink(32, FRAME_MARGINS_BOTTOM, &m);
  // The side margins come after the heading and the slot, which therefore use the full width.
  FrameMarginsShrink(20, FRAME_MARGINS_LEFT, &m);
  FrameMarginsShrink(10, FRAME_MARGINS_RIGHT, &m);
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_TEXT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  FrameMarginsShrink(h, FRAME_MARGINS_TOP, &m);
  // A hidden line is skipped together with the gap below it.
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_PENDING); c && FrameIsShown(c)) {
    FrameMarginsPlace(c, 0x114, &m, nullptr);
    FrameMarginsShrink(h, FRAME_MARGINS_TOP, &m);
  }
  if (uint32_t c = Child(f, CIPHER_CONTENTS_CHILD_LIST))
    FrameMarginsPlace(c, 0x30, &m, nullptr);
}

// ---- Page view ----
void PageCreate(uint32_t f) {
  const CtlViewPage body = {0, BookMarkupTextProc, nullptr};
  FrameCreate(f, STYLE_VIEW, CIPHER_PAGE_CHILD_VIEW, BookViewProc, (void *)&body, nullptr);
  FrameCreate(f, STYLE_CHILD, CIPHER_PAGE_CHILD_TITLE, BookTitleTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_HINT, CIPHER_PAGE_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  if (uint32_t b = FrameCreate(f, STYLE_BUTTON, CIPHER_PAGE_CHILD_TAKE_OUT, UiCtlBtnProc, nullptr, nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_TAKE_OUT));
  // The side is fixed here, while the contents take theirs from the range they are sent.
  FrameSendMessage(f, BOOK_PAGE_MSG_SIDE, (void *)(uintptr_t)BOOK_SIDE_RIGHT, nullptr);
}

void PageSet(uint32_t f, uint32_t n) {
  BookPageInfo info;
  BookGetPageInfo(n, &info);
  if (uint32_t view = Child(f, CIPHER_PAGE_CHILD_VIEW)) {
    // Text is replaced even when the page has none, so the previous page's text does not linger in
    // the hidden view.
    if (uint32_t text = CtlViewGetPage(view))
      CtlTextMlSetCodedText(text, info.texts[2] ? info.texts[2] : u"");
    FrameShow(view, info.texts[2] != nullptr);
  }
  const char16_t *title = BookPageGetTitle(info);
  if (uint32_t t = Child(f, CIPHER_PAGE_CHILD_TITLE)) {
    // A missing title leaves the old text in place but hides its frame.
    if (title)
      CtlTextSetCodedText(t, title);
    FrameShow(t, title != nullptr);
  }
  FrameRecalcLayout(f);
}

void PageLayout(uint32_t f, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t c = Child(f, CIPHER_PAGE_CHILD_TITLE))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, CIPHER_PAGE_CHILD_HINT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  // One line height is left free before the button and the body are placed.
  FrameMarginsShrink(FrameGetFontHeight(f), FRAME_MARGINS_TOP, &m);
  if (uint32_t c = Child(f, CIPHER_PAGE_CHILD_TAKE_OUT))
    FrameMarginsPlace(c, 0x103, &m, nullptr);
  if (uint32_t c = Child(f, CIPHER_PAGE_CHILD_VIEW))
    FrameMarginsPlace(c, 0x30, &m, nullptr);
}

// ---- Slot ----
struct Slot {
  uint32_t m_frameId = 0;
  float pressX = 0, pressY = 0;
  // 1 from a press on a pending item until the release or the start of the drag.
  uint32_t pressing = 0;
};

void SlotShow(uint32_t f, uint32_t page) {
  const uint32_t picture = Child(f, CIPHER_SLOT_CHILD_PICTURE);
  if (!picture)
    return;
  BookPageInfo info;
  BookGetPageInfo(page, &info);
  const ItemPageDef *def = info.pageDef;
  // The picture is dimmed when the page is neither in the device nor backed by a pending item.
  const bool faint = !info.inserted && AskPending(f, CIPHER_NOTIFY_SLOT_ASK) <= 0;
  const BookPictureSpec spec = {def && (def->flags & ITEM_PAGE_FLAG_ICON) ? 0u : 1u,
                                def ? def->fileId : 0, 0, faint ? 1u : 0u};
  FrameSendMessage(picture, BOOK_PICTURE_MSG_SET, (void *)&spec, nullptr);
  FrameSetOpacity(picture, faint ? 0.5f : 1.0f);
}

void SlotMove(Slot *s, const FrameMouseMsg *m) {
  if (!s->pressing)
    return;
  const float dx = m->x - s->pressX, dy = m->y - s->pressY;
  // A move of (2, 2) gives 8 and is still a click; (3, 0) gives 9 and starts the drag.
  if (dx * dx + dy * dy < DRAG_START_SQUARED)
    return;
  // Asked again because the item may have gone since the button was pressed.
  const int32_t item = AskPending(s->m_frameId, CIPHER_NOTIFY_SLOT_ASK);
  if (item <= 0)
    return;
  // Cleared before the drag begins, so that further moves do not start a second one.
  s->pressing = 0;
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  GmCtlItemImageCreate image = {DRAG_IMAGE_STYLE, 0, (uint32_t)item, 0};
  FrameCreateDragFrame(0, GmCtlItemImageProc, &image, DRAG_SIZE, DRAG_HOT_SPOT);
  // As the inventory's slots carry an item: the id copied into the drag.
  const uint32_t id = (uint32_t)item;
  FrameDragBegin(s->m_frameId, 0, 0, INV_DRAG_ITEM, &id, sizeof id);
}

}  // namespace

bool BookCipherGetState(uint32_t frame, BookCipherState *out) {
  // The state message is private to this class and its number could mean something else to another
  // frame, so the class is checked before sending.
  if (!frame || !FrameHasClass(frame, BookCipherProc))
    return false;
  // Stays null if the frame has no record to hand out; the call then fails and leaves *out
  // untouched.
  CBookCipher *c = nullptr;
  FrameSendMessage(frame, CIPHER_MSG_GET_STATE, nullptr, &c);
  if (!c)
    return false;
  *out = {c->settled, c->pendingItem, c->shownPage, c->openness, c->target, c->velocity};
  return true;
}

int32_t BookCipherProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The default handling runs first, and its result is returned whether or not the record
      // could be created.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (CBookCipher *c = CtlRecordCreate<CBookCipher>(hdr)) {
        c->m_frameId = hdr->frameId;
        c->Create();
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CBookCipher>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  CBookCipher *c = CtlRecordGet<CBookCipher>(hdr);
  // Messages can arrive before the record exists or after it is destroyed; they get the default
  // handling.
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CIPHER_MSG_GET_STATE:
      if (extra)
        *(CBookCipher **)extra = c;
      return 1;
    case FRAME_MSG_DROP:
      c->Drop((const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_DRAG_OVER: {
      const auto *drag = (const FrameDragMsg *)param;
      // The answer goes back through the drag record, not the return value; 0 refuses the drop.
      if (drag && drag->accept)
        *drag->accept = c->Accepts(drag) ? (int32_t)BOOK_DROP_ACCEPT : 0;
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        c->ChildNotify((const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        c->Layout((const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, DEVICE_W, DEVICE_H);
      return 1;
    case FRAME_MSG_TICK:
      if (param)
        c->Tick(((const FrameTickRec *)param)->smoothed);
      // Unlike the messages that return 1, the tick also goes on to the default handling.
      break;
    case BOOK_MSG_OPEN:
      c->Opened();
      return 1;
    case BOOK_MSG_CHANGED:
      c->Refresh();
      return 1;
    case BOOK_MSG_INVENTORY:
      // The list depends on which items the inventory holds, so an inventory change rebuilds it.
      c->ShowContents();
      return 1;
    case BOOK_UI_ITEM_LEFT: {
      const auto *words = (const uint32_t *)param;
      // The second word is compared as the id of the item that left; other items do not concern
      // the device.
      if (words && (int32_t)words[1] == c->pendingItem) {
        c->pendingItem = -1;
        c->ShowContents();
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookCipherContentsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = BookPageBaseProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (CipherContents *c = CtlRecordCreate<CipherContents>(hdr)) {
        c->m_frameId = f;
        ContentsCreate(c);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CipherContents>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  CipherContents *c = CtlRecordGet<CipherContents>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (!n)
        return 1;
      if (n->childCode == CIPHER_CONTENTS_CHILD_SLOT) {
        // Passes the slot's question on to the device under the contents' own number, since a
        // notification goes to the direct parent. The answer returns through n->a.
        if (n->notifyId == CIPHER_NOTIFY_SLOT_ASK && n->a)
          *(int32_t *)n->a = AskPending(f, CIPHER_NOTIFY_ASK_PENDING);
        else if (n->notifyId == CIPHER_NOTIFY_SLOT_DRAGGED)
          FrameNotifyParent(f, CIPHER_NOTIFY_FORGET, nullptr, nullptr);
      } else if (n->childCode == CIPHER_CONTENTS_CHILD_LIST &&
                 n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->a) {
        // Both the marker and the title of an entry insert its page.
        const auto *item = (const FrameNotifyRec *)n->a;
        // The list wraps the entry's own notification in a. Its childCode is the page number given
        // when the entry was added, and the device reads it as such.
        if (item->notifyId == CIPHER_NOTIFY_PICK || item->notifyId == CIPHER_NOTIFY_PICK_TITLE)
          FrameNotifyParent(f, item->notifyId, (void *)(intptr_t)item->childCode, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        ContentsLayout(f, (const FrameLayoutRec *)param);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      if (param)
        ContentsRefresh(c, *(const BookTocDef *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookCipherPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // This page keeps no record: what it shows lives in its child frames, and the device remembers
  // the page number.
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = BookPageBaseProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      PageCreate(f);
      return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == CIPHER_PAGE_CHILD_TAKE_OUT && n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(f, CIPHER_NOTIFY_TAKE_OUT, nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        PageLayout(f, (const FrameLayoutRec *)param);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      // The parameter is the page number itself, not an address, so it is not checked for null.
      PageSet(f, (uint32_t)(uintptr_t)param);
      return 1;
    case CIPHER_PAGE_MSG_ENABLE:
      if (uint32_t b = Child(f, CIPHER_PAGE_CHILD_TAKE_OUT))
        FrameEnable(b, param != nullptr);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookCipherSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (Slot *s = CtlRecordCreate<Slot>(hdr)) {
        s->m_frameId = f;
        if (uint32_t picture = FrameCreate(f, STYLE_CHILD, CIPHER_SLOT_CHILD_PICTURE, BookPictureProc,
                                           nullptr, nullptr))
          BookSetTransparent(picture);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Slot>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Slot *s = CtlRecordGet<Slot>(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      // Draws for the lowest layer bit; other redraws are left to the default handling.
      if (!rec || !(rec->dirtyLayers & 1))
        break;
      if (HGrMaterial m = BookArtGetMaterial(BOOK_ART_CIPHER_SLOT)) {
        FrameContentAddMaterial(f, rec->frameRect, m, {1, 1}, {0, 0}, 0, nullptr);
        // The material is fetched for each draw and its reference given back at once, so the slot
        // holds no art between draws.
        HandleClose(m);
      }
      return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *m = (const FrameMouseMsg *)param;
      // A drag can begin with button 0 and a pending item; a picture shown without one cannot be
      // picked up.
      if (m && m->button == 0 && AskPending(f, CIPHER_NOTIFY_SLOT_ASK) > 0) {
        s->pressX = m->x;
        s->pressY = m->y;
        s->pressing = 1;
      }
      return 1;
    }
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        SlotMove(s, (const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_UP:
      if (param && ((const FrameMouseMsg *)param)->button == 0)
        s->pressing = 0;
      return 1;
    case FRAME_MSG_DRAG_END: {
      const auto *drag = (const FrameDragMsg *)param;
      // An accepted drop means the item went elsewhere, so the device is told to forget it. After
      // a refused drop it stays pending.
      if (drag && drag->dropAccepted)
        FrameNotifyParent(f, CIPHER_NOTIFY_SLOT_DRAGGED, nullptr, nullptr);
      // The drag image and cursor are cleaned up whether or not the drop was accepted.
      FrameDestroyDragFrame();
      FrameClearCursor(f);
      return 1;
    }
    case FRAME_MSG_DRAG_MOVE:
      if (BookDragFeedback(f, (const FrameDragMsg *)param, INV_DRAG_ITEM))
        return 1;
      break;
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      if (uint32_t picture = Child(f, CIPHER_SLOT_CHILD_PICTURE)) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        FrameMarginsParams size = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                       FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                   52, 64, 0, 0, 0, 0};
        // The picture is 52 by 64 in a slot of 64 by 64, so centring leaves 6 on the left and
        // right.
        FrameMarginsPlace(picture, FRAME_MARGINS_CENTER, &m, &size);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, SLOT_SIZE, SLOT_SIZE);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      SlotShow(f, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
