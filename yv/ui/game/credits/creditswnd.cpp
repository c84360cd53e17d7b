// The credits window: the credits of one chapter, browsed under a chapter
// selector or rolled once past the window, after which the roll closes
// itself.
#include <cmath>

#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/credits/credits.h"

namespace {

// Shows one chapter of the credits in either of two modes, chosen by CREDITS_WND_STYLE_BROWSE.
// Browsing puts the list in a view under a drop list of chapters; otherwise the list is a direct
// child that ticks scroll upwards until the window destroys itself. Both modes fill the list
// through ShowChapter, reached by message or by a choice in the drop list, and CreditsWndGetList
// hides where the list sits. In the roll, layout supplies the end offset that the ticks compare
// against.
enum : uint32_t {
  STYLE_VIEW = 0x20000,
  STYLE_LIST = 0x100,
  STYLE_CHAPTERS = 0x100,
  STYLE_ITEM = 0,
};

// m_offset is the distance rolled so far and m_lastTick the clock at the last step; both matter
// only in the roll, as a browsed window never registers for ticks.
struct CCreditsWnd : ctlinstance<CCreditsWnd> {
  uint32_t m_lastTick = 0;
  float m_offset = 0;
  // Unknown until the first layout has measured the list: a tick before it
  // must not end the roll.
  float m_endOffset = INFINITY;

  bool Browsed() const { return FrameTestStyles(m_frameId, CREDITS_WND_STYLE_BROWSE) != 0; }

  void OnCreate(void *) {
    const uint32_t frame = m_frameId;
    if (Browsed()) {
      const CtlViewPage page = {STYLE_LIST, CtlFrameListProc, nullptr};
      FrameCreate(frame, STYLE_VIEW, CREDITS_WND_CHILD_LIST, UiCtlViewProc, (void *)&page, nullptr);
      if (uint32_t chapters = FrameCreate(frame, STYLE_CHAPTERS, CREDITS_WND_CHILD_CHAPTERS,
                                          UiCtlDropListProc, nullptr, nullptr))
        for (uint32_t c = CREDITS_CHAPTER_FIRST; c <= CREDITS_CHAPTER_LAST; ++c)
          CtlDropListAddItem(chapters, TextEncodeId(ConstChapterGetName(c)), c);
      m_layout.BeginColumn(3, 3, false);
      m_layout.AddFrame(CREDITS_WND_CHILD_CHAPTERS, 3, 0, true);
      m_layout.AddFrame(CREDITS_WND_CHILD_LIST, 3, 3, false);
      m_layout.End();
      return;
    }
    const uint32_t list =
        FrameCreate(frame, STYLE_LIST, CREDITS_WND_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    FrameSetMouseFlags(list, 0, ~0u);
    FrameSetMouseFlags(frame, 0, ~0u);
    // The clock is read before ticks are registered; otherwise the first tick would count the time
    // since zero and jump far ahead.
    m_lastTick = TimeGetMs();
    FrameRegisterMessage(frame, FRAME_MSG_TICK);
  }

  uint32_t List() const { return CreditsWndGetList(m_frameId); }

  void ShowChapter(uint32_t chapter) {
    if (uint32_t chapters = FrameGetChild(m_frameId, CREDITS_WND_CHILD_CHAPTERS))
      if (chapter >= CREDITS_CHAPTER_FIRST && chapter <= CREDITS_CHAPTER_LAST)
        CtlDropListSetSelection(chapters, chapter - 1);
    const uint32_t list = List();
    if (!list)
      return;
    CtlFrameListClear(list);
    // A zero cursor makes the table search for the chapter's first record. Each find leaves the
    // cursor one past the record, so the record at index 7 becomes the item with code 8, and codes
    // stay unique in the list.
    uint32_t cursor = 0;
    while (const CreditsRecord *rec = ConstCreditsFindNext((int32_t)chapter, &cursor))
      CtlFrameListAddItem(list, STYLE_ITEM, cursor, CreditsCategoryProc, (void *)rec);
  }

  void ChildNotify(const FrameNotifyRec *n) {
    if (!n || n->childCode != CREDITS_WND_CHILD_CHAPTERS || n->notifyId != CTL_DROPLIST_NOTIFY_SELECT)
      return;
    const uint32_t index = (uint32_t)(uintptr_t)n->a;
    ShowChapter(CtlDropListGetItemData(n->childId, index));
  }

  void Layout(const FrameLayoutRec *rec) {
    if (Browsed()) {
      CtlInstanceLayout(this, rec);
      return;
    }
    const uint32_t list = List();
    if (!rec || !list)
      return;
    FramePoint size = {0, 0};
    FrameMeasure(&size, list, FramePoint{rec->clientWidth, 0});
    // The list starts wholly below the window, its top at 0. With a window 500 high and a list of
    // 1200 it spans -1200 to 0, and after an offset of 1700 its bottom has reached the window's
    // top.
    FrameSetRect(list, FramePoint{0, -size.y}, FramePoint{rec->clientWidth, size.y});
    m_endOffset = rec->clientHeight + size.y;
  }

  // The roll moves by the time that passed, whatever the frame rate.
  void Tick() {
    const uint32_t now = TimeGetMs();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    m_offset += (float)(now - m_lastTick) * CREDITS_ROLL_SPEED / 1000;
    m_lastTick = now;
    if (m_offset > m_endOffset) {
      FrameDestroy(m_frameId);
      // The destroy handler releases this object, so no member may be used after the call above.
      return;
    }
    FrameSetScrollOffset(m_frameId, FramePoint{0, m_offset});
  }
};

}  // namespace

uint32_t CreditsWndGetList(uint32_t frame) {
  // When browsing, the child with this code is the view, and the list is the page inside it.
  const uint32_t child = FrameGetChild(frame, CREDITS_WND_CHILD_LIST);
  if (child && FrameTestStyles(frame, CREDITS_WND_STYLE_BROWSE))
    return CtlViewGetPage(child);
  return child;
}

int32_t CreditsWndProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CCreditsWnd::Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CCreditsWnd::Destroy(hdr);
      break;
    case CREDITS_WND_MSG_SHOW_CHAPTER:
      if (CCreditsWnd *w = CCreditsWnd::Ptr(hdr))
        w->ShowChapter((uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (CCreditsWnd *w = CCreditsWnd::Ptr(hdr))
        w->ChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (CCreditsWnd *w = CCreditsWnd::Ptr(hdr))
        w->Layout((const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling comes first and its result is the one returned; the instance then
      // measures with the same param.
      const int32_t result = FrameDefProc(hdr, param, extra);
      CCreditsWnd::Measure(hdr, param);
      return result;
    }
    case FRAME_MSG_TICK:
      if (CCreditsWnd *w = CCreditsWnd::Ptr(hdr); w && !w->Browsed())
        w->Tick();
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
