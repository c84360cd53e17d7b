// The letter: the text of its one page on a parchment, with a close button.
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "base/rtl/handle.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/book/bookalbum_internal.h"

namespace {

// Shows a letter as two nested frames: an outer one, 400 by 500, that holds the close button, and
// a page frame that draws the parchment and hosts a view with the text. BOOK_MSG_OPEN and
// BOOK_MSG_CHANGED reach the outer proc, which sends a fixed page number down; SetPage then looks
// that page up and fills the view. Closing goes the other way, from the button's notification to
// the parent of the outer frame. The page frame keeps its state in a LetterPage record, which
// exists between its create and destroy messages.
constexpr float LETTER_W = 400, LETTER_H = 500, ART_SIZE = 512;
constexpr FramePoint CLOSE_AT = {391, 450};
enum : uint32_t {
  STYLE_VIEW = 0x20100,
  LETTER_PAGE = 1,  // a letter shows its first page, however many it has
};

struct LetterPage : ctlinstance<LetterPage> {
  int32_t page = -1;

  // The view gets its page description by pointer to a local, so it has to be read during the
  // FrameCreate call. Layout repeats the margins of 30 and 80 by hand, so change both places
  // together.
  void OnCreate(void *) {
    const CtlViewPage body = {0, BookMarkupTextProc, nullptr};
    FrameCreate(m_frameId, STYLE_VIEW, LETTER_PAGE_CHILD_VIEW, BookViewProc, (void *)&body, nullptr);
    m_layout.BeginColumn(3, 3, false);
    m_layout.AddFrame(LETTER_PAGE_CHILD_VIEW, 3, 3, false)->SetMargins(30, 80, 30, 80);
    m_layout.End();
  }

  // Slot 2 of the texts is the body. Without one the view gets an empty text and is hidden, so
  // nothing of an earlier letter stays visible.
  void SetPage(uint32_t n) {
    page = (int32_t)n;
    BookPageInfo info;
    BookGetPageInfo(n, &info);
    const uint32_t view = FrameGetChild(m_frameId, LETTER_PAGE_CHILD_VIEW);
    if (!view)
      return;
    if (uint32_t text = CtlViewGetPage(view))
      CtlTextMlSetCodedText(text, info.texts[2] ? info.texts[2] : u"");
    FrameShow(view, info.texts[2] != nullptr);
  }

  // At the full 400 by 500 the margins leave the view a rectangle from (30, 80) to (370, 420),
  // that is 340 by 340.
  void Layout(const FrameLayoutRec *rec) {
    FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
    FrameMarginsShrink(80, FRAME_MARGINS_TOP, &m);
    FrameMarginsShrink(30, FRAME_MARGINS_LEFT, &m);
    FrameMarginsShrink(30, FRAME_MARGINS_RIGHT, &m);
    FrameMarginsShrink(80, FRAME_MARGINS_BOTTOM, &m);
    if (uint32_t view = FrameGetChild(m_frameId, LETTER_PAGE_CHILD_VIEW))
      FrameMarginsPlace(view, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, nullptr);
  }
};

}  // namespace

int32_t BookLetterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      BookArtLoad(BOOK_TYPE_LETTER);
      if (uint32_t close = FrameCreate(f, BOOK_BUTTON_STYLE_CLOSE, LETTER_CHILD_CLOSE,
                                       BookButtonProc, nullptr, nullptr))
        FrameSetZOrder(close, 0);
      if (uint32_t page = FrameCreate(f, 0, LETTER_CHILD_PAGE, BookLetterPageProc, nullptr, nullptr))
        FrameSetZOrder(page, 1);
      return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Just the close button's own close notification is passed up; other child notifications end
      // here, because the case returns 1 either way.
      if (n && n->childCode == LETTER_CHILD_CLOSE && n->notifyId == BOOK_NOTIFY_CLOSE)
        FrameNotifyParent(f, BOOK_NOTIFY_CLOSE, nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      // The page covers the whole client area, and the button is then set at a fixed point at its
      // measured size.
      if (uint32_t page = FrameGetChild(f, LETTER_CHILD_PAGE))
        FrameSetRect(page, {0, 0}, {rec->clientWidth, rec->clientHeight});
      if (uint32_t close = FrameGetChild(f, LETTER_CHILD_CLOSE)) {
        FramePoint size = {0, 0};
        FrameMeasure(&size, close, {0, 0});
        FrameSetRect(close, CLOSE_AT, size);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, LETTER_W, LETTER_H);
      return 1;
    case BOOK_MSG_OPEN:
    case BOOK_MSG_CHANGED:
      if (uint32_t page = FrameGetChild(f, LETTER_CHILD_PAGE))
        FrameSendMessage(page, BOOK_PAGE_MSG_SET_PAGE, (void *)(uintptr_t)LETTER_PAGE, nullptr);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookLetterPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      LetterPage::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      LetterPage::Destroy(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Create and destroy are handled before this lookup, since they make and end the record. Without
  // a record a message gets the default handling.
  LetterPage *p = CtlRecordGet<LetterPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      if (!rec || !(rec->dirtyLayers & 1))
        break;
      // The letter fills 400 by 500 of a 512 square texture, so the extents are 0.78125 and
      // 0.9765625. The material handle is closed here after use.
      if (HGrMaterial m = BookArtGetMaterial(BOOK_ART_LETTER)) {
        FrameContentAddMaterial(hdr->frameId, rec->frameRect, m,
                                {LETTER_W / ART_SIZE, LETTER_H / ART_SIZE}, {0, 0}, 0, nullptr);
        HandleClose(m);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        p->Layout((const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      LetterPage::Measure(hdr, param);
      return result;
    }
    case BOOK_PAGE_MSG_SET_PAGE:
      p->SetPage((uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
