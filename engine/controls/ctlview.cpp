// The scrolling view. Its children: the content frame (code 0) that clips
// and offsets the page, the header (1), the horizontal bar (2) and the
// vertical bar (3). The bars live only while the page needs them (or the
// style says always); their position requests come back here and become
// the content frame's scroll offset.
#include "engine/controls/ctlview.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/math.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"

namespace {

// Given to the content frame, the page and the header on top of their own styles.
constexpr uint32_t VIEW_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC;
constexpr float VIEW_BAR_GAP = 4;
// A page this much larger than the view still fits: rounding in measured
// text must not bring up a bar.
constexpr float VIEW_FIT_SLACK = 0.1f;

struct CtlView {
  // In scroll units. It is the step of the wheel and of the bars' line buttons, and a page step is
  // shortened by it.
  int32_t wheelStep = 32;
  uint32_t frame = 0;
  // 0 hides the bars without removing them: they keep their position and their space in the
  // layout.
  uint32_t barsVisible = 1;
  // The page of the last layout and the size it was given: placements
  // wait for the layout pass, so the page's own rectangle may lag.
  uint32_t laidOutPage = 0;
  // Handed to the parent as the old size when the next layout finds another one.
  FramePoint laidOutSize = {0, 0};
};

uint32_t ViewContent(uint32_t view) { return FrameGetChild(view, CTL_VIEW_CHILD_CONTENT); }

// The page is child 0 of the content frame, not a child of the view. 0 when either is missing.
uint32_t ViewPage(uint32_t view) {
  uint32_t content = ViewContent(view);
  return content ? FrameGetChild(content, 0) : 0;
}

// A missing bar reads as zeros, so a caller need not ask first whether the axis scrolls.
CtlViewScrollData ViewBarData(uint32_t bar) {
  CtlViewScrollData data = {0, 0, 0, 0};
  if (!bar)
    return data;
  CtlScrollRange range;
  CtlScrollGetRange(bar, &range);
  data.size = CtlScrollGetSize(bar);
  data.rangeMin = range.min;
  data.rangeMax = range.max;
  data.pos = (uint32_t)CtlScrollGetPos(bar);
  return data;
}

// The content frame: it passes the page's control notifications up.
int32_t ViewContentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    // The view's parent sees the page two levels down: this passes a notification to the view,
    // whose own FRAME_MSG_CHILD_NOTIFY case passes it on. Ids below FRAME_NOTIFY_EX stop here.
    if (rec->notifyId >= FRAME_NOTIFY_EX)
      FrameNotifyParent(hdr->frameId, rec->notifyId, rec->a, rec->b);
  }
  return FrameDefProc(hdr, param, extra);
}

// Derives the content's offset from the bars' positions, with 0 for a missing bar, so it has to
// run after a position or a bar has changed.
void ViewRefreshOffset(uint32_t view) {
  uint32_t content = ViewContent(view);
  if (!content)
    return;
  uint32_t hbar = FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL);
  uint32_t vbar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
  float x = hbar ? (float)CtlScrollGetPos(hbar) : 0;
  float y = vbar ? (float)CtlScrollGetPos(vbar) : 0;
  // The signs differ because y counts upward: going right moves the page left, going down moves it
  // up. At vertical position 100 the offset is +100, which puts the page's top 100 above the
  // view's.
  FrameSetScrollOffset(content, {-x, y});
}

uint32_t ViewCreateChild(uint32_t parent, int32_t code, const CtlViewPage *page) {
  ASSERT_MSG(page->proc, "proc");
  if (!page->proc)
    return 0;
  return FrameCreate(parent, page->style | VIEW_CHILD_STYLE, code, page->proc, page->createParam,
                     nullptr);
}

// Replaces the page; a null page just removes the old one. The new page is measured and placed by
// the next layout.
void ViewSetPage(uint32_t view, const CtlViewPage *page) {
  uint32_t content = ViewContent(view);
  if (!content)
    return;
  FrameDestroyChildren(content);
  // Destroying the old page can run other code, so the content frame is checked again before it
  // gets a child.
  if (page && FrameIsValid(content))
    ViewCreateChild(content, 0, page);
}

uint32_t ViewMakeBar(uint32_t view, uint32_t style, int32_t code) {
  FrameProc skin = nullptr;
  // Asks the view's own classes for a bar class to add. CtlViewProc leaves the answer null, which
  // gives a plain bar; a class added to the view can write one.
  FrameSendMessage(view, CTL_VIEW_MSG_SCROLL_BAR_CLASS, nullptr, &skin);
  uint32_t bar = FrameCreate(view, style, code, CtlScrollProc, nullptr, nullptr);
  if (bar && skin)
    FrameAddClass(bar, skin, 0);
  return bar;
}

// Keeps, creates or removes one bar; returns it (0 when removed).
uint32_t ViewFitBar(const CtlView *view, int32_t code, bool wanted, uint32_t barStyle,
                    uint32_t placeFlags, uint32_t shrinkEdge, FrameRect *free) {
  uint32_t bar = FrameGetChild(view->frame, code);
  if (!wanted) {
    // Removing the bar also loses its position; one made later starts afresh.
    if (bar)
      FrameDestroy(bar);
    return 0;
  }
  if (!bar)
    bar = ViewMakeBar(view->frame, barStyle, code);
  if (!bar)
    return 0;
  // Placing goes on for a hidden bar too, so hiding the bars does not change the page's width or
  // height.
  FrameShow(bar, view->barsVisible != 0);
  // free comes back smaller by the bar and its gap, so what is fitted next gets what is left.
  FrameMarginsPlace(bar, placeFlags, free, nullptr);
  FrameMarginsShrink(VIEW_BAR_GAP, shrinkEdge, free);
  return bar;
}

// Fits header, bars and page into the client area. The order matters: the header is taken off
// first, the page is measured to decide on the bars, the bars narrow the free rect, and the page
// is measured again if they did. Only then are the bars' ranges, the page's rectangle and the
// scroll offset set. Calls that can run foreign code are followed by a check that the view still
// exists.
void ViewLayout(CtlView *view, uint32_t style, const FrameLayoutRec *rec) {
  uint32_t frame = view->frame;
  uint32_t content = ViewContent(frame);
  uint32_t page = content ? FrameGetChild(content, 0) : 0;
  if (!content || !page)
    return;
  // A page this view has not laid out yet counts as empty.
  FramePoint oldPage = page == view->laidOutPage ? view->laidOutSize : FramePoint{0, 0};
  float viewHeight = rec->clientHeight;
  FrameRect free = {0, 0, rec->clientWidth, viewHeight};

  uint32_t header = FrameGetChild(frame, CTL_VIEW_CHILD_HEADER);
  // A hidden header takes no space.
  bool headerShown = header && FrameIsShown(header);
  if (headerShown) {
    FramePoint occupied = {0, 0};
    FrameMarginsMeasure(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &free, &occupied, nullptr);
  }

  bool vScroll = style & (CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
  bool hScroll = style & (CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
  bool always = style & CTL_VIEW_STYLE_SCROLL_ALWAYS;
  // 0 leaves an axis unlimited, so a page can report its full size where it may scroll. A view 300
  // wide that scrolls vertically measures its page in {300, 0}.
  FramePoint measuredIn = {hScroll ? 0 : free.x1 - free.x0, vScroll ? 0 : free.y1 - free.y0};
  FramePoint pageSize;
  FrameMeasure(&pageSize, page, measuredIn);
  if (!FrameIsValid(frame))
    return;
  // Read before the bars are changed or removed, as the page size notification reports the old
  // state beside the new.
  CtlViewScrollData oldH = ViewBarData(FrameGetChild(frame, CTL_VIEW_CHILD_HSCROLL));
  CtlViewScrollData oldV = ViewBarData(FrameGetChild(frame, CTL_VIEW_CHILD_VSCROLL));
  // Taken after the header and before the bars, so a difference later means that a bar took space.
  FramePoint freeBefore = {free.x1 - free.x0, free.y1 - free.y0};

  bool left = style & CTL_VIEW_STYLE_SCROLL_ON_LEFT;
  // The vertical bar is fitted first, so the test for the horizontal one sees the width it has
  // left. With the slack, a page 200.05 high in a view of 200 gets no bar, and one of 200.2 does.
  uint32_t vbar = ViewFitBar(
      view, CTL_VIEW_CHILD_VSCROLL,
      vScroll && (always || pageSize.y > free.y1 - free.y0 + VIEW_FIT_SLACK), FRAME_STYLE_PARENT_LAYOUT,
      (left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT) | FRAME_MARGINS_FILL_HEIGHT | FRAME_MARGINS_USE_WIDTH,
      left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT, &free);
  bool bottom = style & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;
  uint32_t hbar = ViewFitBar(
      view, CTL_VIEW_CHILD_HSCROLL,
      hScroll && (always || pageSize.x > free.x1 - free.x0 + VIEW_FIT_SLACK),
      (uint32_t)CTL_SCROLL_STYLE_HORIZONTAL | FRAME_STYLE_PARENT_LAYOUT,
      (bottom ? FRAME_MARGINS_BOTTOM : FRAME_MARGINS_TOP) | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
      bottom ? FRAME_MARGINS_BOTTOM : FRAME_MARGINS_TOP, &free);
  // Making or destroying a bar sends messages, and their handlers may have destroyed the view.
  if (!FrameIsValid(frame))
    return;

  // The header spans the page's columns at the top of the view, above a
  // horizontal bar on top; it was taken off the free rect at the start.
  if (headerShown) {
    // Takes its columns from the free rect, beside a vertical bar, but its top from the whole
    // view.
    FrameRect strip = {free.x0, free.y0, free.x1, viewHeight};
    FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &strip, nullptr);
  }

  float freeW = free.x1 - free.x0, freeH = free.y1 - free.y0;
  if (freeW != freeBefore.x || freeH != freeBefore.y) {
    // A bar changes the space the page wraps in: text measured at 300 that loses 20 to the bar now
    // wraps at 280 and may be taller. An axis is left unlimited here only if its bar exists.
    FrameMeasure(&pageSize, page, {hbar ? 0 : freeW, vbar ? 0 : freeH});
    if (!FrameIsValid(frame))
      return;
  }
  if (vbar) {
    // The visible part of the page. A negative height is raised to 0 first, as the cast to
    // unsigned would make it huge.
    CtlScrollSetSize(vbar, (uint32_t)std::max(MathRoundToInt(freeH), 0));
    // Rounded up, so that the last fraction of the page can be reached.
    CtlScrollSetRange(vbar, 0, MathCeilToInt(pageSize.y));
  }
  if (hbar) {
    CtlScrollSetSize(hbar, (uint32_t)std::max(MathRoundToInt(freeW), 0));
    CtlScrollSetRange(hbar, 0, MathCeilToInt(pageSize.x));
  }
  FrameMarginsPlace(content, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &free, nullptr);

  float x = (style & CTL_VIEW_STYLE_ALIGN_RIGHT) && pageSize.x < freeW ? freeW - pageSize.x : 0;
  // y counts up from the bottom, so freeH - pageSize.y lines the page's top up with the view's. A
  // page 500 high in 200 goes to -300, and a page of 50 goes to 150, or to 0 when aligned to the
  // bottom.
  float y = (style & CTL_VIEW_STYLE_ALIGN_BOTTOM) && pageSize.y < freeH ? 0 : freeH - pageSize.y;
  FrameSetRect(page, {x, y}, pageSize);
  view->laidOutPage = page;
  view->laidOutSize = pageSize;
  // The ranges set above may have moved the bars' positions, so the offset is taken from them
  // again.
  ViewRefreshOffset(frame);

  bool shownBar = (vbar && FrameIsShown(vbar)) || (hbar && FrameIsShown(hbar));
  const uint32_t wheel = MOUSE_FLAG_WHEEL;
  // The view takes the wheel just while a bar is shown; otherwise the flag is cleared.
  FrameSetMouseFlags(frame, shownBar ? wheel : 0, shownBar ? 0 : wheel);

  // A new page counts as coming from {0, 0}, so its first layout notifies unless it measures as
  // empty.
  if (pageSize.x != oldPage.x || pageSize.y != oldPage.y) {
    CtlViewPageSizeNotify notify = {oldPage.x, oldPage.y, oldH, oldV, pageSize.x, pageSize.y,
                                    ViewBarData(hbar), ViewBarData(vbar)};
    // Comes last: nothing after it uses the record, and the caller checks the frame again. notify
    // is on the stack, so a receiver must copy what it wants to keep.
    FrameNotifyParent(frame, CTL_VIEW_NOTIFY_PAGE_SIZE, &notify, nullptr);
  }
}

void ViewMeasure(uint32_t view, const FrameMeasureRec *rec) {
  uint32_t page = ViewPage(view);
  if (!page || !rec->desired)
    return;
  FramePoint size;
  // The answer is the page's own size, cut below to what is available; header and bars add nothing
  // to it.
  FrameMeasure(&size, page, {rec->availWidth, rec->availHeight});
  *rec->desired = {std::min(size.x, rec->availWidth), std::min(size.y, rec->availHeight)};
}

void ViewScrollBy(uint32_t bar, int32_t delta) {
  if (bar)
    CtlScrollSmoothScroll(bar, delta);
}

// A bar's request: the page is scrolled only by the bar's own position.
void ViewBarNotify(CtlView *view, const FrameNotifyRec *rec) {
  uint32_t bar = rec->childId;
  int32_t step = view->wheelStep;
  // One step less than the visible part, so a strip of the old view stays in sight: with 200
  // visible and a step of 32, a page step moves 168.
  int32_t page = (int32_t)CtlScrollGetSize(bar) - step;
  switch (rec->notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_NEXT: ViewScrollBy(bar, step); break;
    case CTL_SCROLL_NOTIFY_LINE_PREV: ViewScrollBy(bar, -step); break;
    case CTL_SCROLL_NOTIFY_PAGE_NEXT: ViewScrollBy(bar, page); break;
    case CTL_SCROLL_NOTIFY_PAGE_PREV: ViewScrollBy(bar, -page); break;
    case CTL_SCROLL_NOTIFY_POSITION:
      // a carries the position asked for. The bar takes it first, because the offset is read back
      // from the bar.
      CtlScrollSetPos(bar, (int32_t)(intptr_t)rec->a);
      ViewRefreshOffset(view->frame);
      break;
    default: break;
  }
}

void ViewSetBarPos(uint32_t view, int32_t code, int32_t pos) {
  uint32_t bar = FrameGetChild(view, code);
  // Without a bar on this axis the request has no effect, and the present position needs no new
  // offset.
  if (!bar || CtlScrollGetPos(bar) == pos)
    return;
  CtlScrollSetPos(bar, pos);
  ViewRefreshOffset(view);
}

void ViewScrollRectIntoView(uint32_t view, const FrameRect *rect) {
  ASSERT_MSG(rect && rect->x1 >= rect->x0 && rect->y1 >= rect->y0, "MathRectIsValid(data)");
  // Written as a negated >=, so a NaN coordinate is turned away as well.
  if (!rect || !(rect->x1 >= rect->x0 && rect->y1 >= rect->y0))
    return;
  // Floor and ceil widen the rect to whole units, so none of it is cut off by rounding.
  if (uint32_t hbar = FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL))
    CtlScrollShowRange(hbar, MathFloorToInt(rect->x0), MathCeilToInt(rect->x1));
  if (uint32_t vbar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL)) {
    // Bar positions count down from the page's top; page units count up.
    CtlScrollRange range;
    CtlScrollGetRange(vbar, &range);
    // The ends swap in the turn: with a page 500 high, the rect from y 100 to 150 becomes the bar
    // range 350 to 400.
    CtlScrollShowRange(vbar, range.max - MathCeilToInt(rect->y1), range.max - MathFloorToInt(rect->y0));
  }
}

}  // namespace

// Keeps the record from create to destroy and turns messages into calls on the children. Set
// messages carry small values inside param itself, and get messages write through extra. Ids from
// FRAME_MSG_EX up that have no case here go to the page.
int32_t CtlViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!((hdr->style & CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                   (hdr->style & CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                 "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                 "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
      ASSERT_MSG(!((hdr->style & CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                   (hdr->style & CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                 "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                 "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
      auto *view = CtlRecordCreate<CtlView>(hdr);
      // Set before the page is made, since layout reaches its children through this id.
      view->frame = frame;
      uint32_t content =
          FrameCreate(frame, VIEW_CHILD_STYLE, CTL_VIEW_CHILD_CONTENT, ViewContentProc, nullptr, nullptr);
      if (content) {
        // Clears its mouse flags, so the content frame itself takes no mouse input.
        FrameSetMouseFlags(content, 0, ~0u);
        FrameSetScrollOffset(content, {0, 0});
      }
      // On create, param points at the create parameter, hence the extra step.
      if (auto *page = (const CtlViewPage *)(param ? *(void **)param : nullptr))
        ViewSetPage(frame, page);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlView>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Before the record exists this is an ordinary case, so it goes to the default procedure without
  // the assert below.
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  auto *view = CtlRecordGet<CtlView>(hdr);
  ASSERT_MSG(view, "ptr");
  if (!view)
    return FrameDefProc(hdr, param, extra);

  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      ViewLayout(view, hdr->style, (const FrameLayoutRec *)param);
      // Layout may have ended with the view destroyed; the default procedure must not then run on
      // it.
      if (!FrameIsValid(frame))
        return 0;
      break;
    case FRAME_MSG_MEASURE:
      ViewMeasure(frame, (const FrameMeasureRec *)param);
      break;
    case FRAME_MSG_MOUSE_WHEEL: {
      auto *mouse = (const FrameMouseMsg *)param;
      uint32_t bar = FrameGetChild(frame, CTL_VIEW_CHILD_VSCROLL);
      // The wheel moves the horizontal bar only when there is no vertical one.
      if (!bar)
        bar = FrameGetChild(frame, CTL_VIEW_CHILD_HSCROLL);
      // In a wheel message button holds the turn, read as signed: 0 or less scrolls on by a step,
      // more scrolls back.
      if (mouse && bar)
        ViewScrollBy(bar, (int32_t)mouse->button < 1 ? view->wheelStep : -view->wheelStep);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // A bar's notifications are used up by the view, while the content frame's go on to the
      // parent. Those of the header are not passed on here.
      if (rec->childCode == CTL_VIEW_CHILD_HSCROLL || rec->childCode == CTL_VIEW_CHILD_VSCROLL)
        ViewBarNotify(view, rec);
      else if (rec->childCode == CTL_VIEW_CHILD_CONTENT && rec->notifyId >= FRAME_NOTIFY_EX)
        FrameNotifyParent(frame, rec->notifyId, rec->a, rec->b);
      break;
    }
    case FRAME_MSG_FOCUS:
      // The page is what shows the content, so it hears of focus changes too.
      if (uint32_t page = ViewPage(frame))
        FrameGetRecord(page)->msg.Send(FRAME_MSG_FOCUS, param, extra);
      break;
    case CTL_VIEW_MSG_SHOW_HEADER: {
      uint32_t header = FrameGetChild(frame, CTL_VIEW_CHILD_HEADER);
      ASSERT_MSG(header, "headerId");
      if (header)
        FrameShow(header, param != nullptr);
      // Showing or hiding the header changes the height left for the page.
      FrameInvalidateLayout(frame);
      break;
    }
    case CTL_VIEW_MSG_SET_VSCROLL_POS:
      ViewSetBarPos(frame, CTL_VIEW_CHILD_VSCROLL, (int32_t)(intptr_t)param);
      break;
    case CTL_VIEW_MSG_SET_HSCROLL_POS:
      ViewSetBarPos(frame, CTL_VIEW_CHILD_HSCROLL, (int32_t)(intptr_t)param);
      break;
    case CTL_VIEW_MSG_SET_PAGE:
      ViewSetPage(frame, (const CtlViewPage *)param);
      break;
    case CTL_VIEW_MSG_SET_WHEEL_STEP:
      view->wheelStep = (int32_t)(intptr_t)param;
      break;
    case CTL_VIEW_MSG_SET_HEADER: {
      // The old header goes first, as both use the same child code. Destroying it can run other
      // code, so the view is checked before it gets a new child.
      if (uint32_t old = FrameGetChild(frame, CTL_VIEW_CHILD_HEADER))
        FrameDestroy(old);
      if (param && FrameIsValid(frame))
        ViewCreateChild(frame, CTL_VIEW_CHILD_HEADER, (const CtlViewPage *)param);
      break;
    }
    case CTL_VIEW_MSG_SCROLL_RECT_INTO_VIEW:
      ViewScrollRectIntoView(frame, (const FrameRect *)param);
      break;
    case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
      // Layout applies this to the bars, those it creates later included.
      view->barsVisible = param != nullptr;
      FrameInvalidateLayout(frame);
      break;
    case CTL_VIEW_MSG_GET_VSCROLL_DATA:
    case CTL_VIEW_MSG_GET_HSCROLL_DATA:
      ASSERT_MSG(extra, "scrollData");
      if (extra)
        *(CtlViewScrollData *)extra = ViewBarData(FrameGetChild(
            frame, hdr->msgId == CTL_VIEW_MSG_GET_VSCROLL_DATA ? CTL_VIEW_CHILD_VSCROLL
                                                               : CTL_VIEW_CHILD_HSCROLL));
      break;
    case CTL_VIEW_MSG_GET_PAGE:
      ASSERT_MSG(extra, "pageId");
      if (extra)
        *(uint32_t *)extra = ViewPage(frame);
      break;
    case CTL_VIEW_MSG_GET_HEADER:
      ASSERT_MSG(extra, "headerId");
      if (extra)
        *(uint32_t *)extra = FrameGetChild(frame, CTL_VIEW_CHILD_HEADER);
      break;
    // Has its own case so that the question does not fall into the default below and reach the
    // page.
    case CTL_VIEW_MSG_SCROLL_BAR_CLASS:
      break;
    default:
      // Whatever else a caller sends is meant for the page.
      if (hdr->msgId >= FRAME_MSG_EX) {
        if (uint32_t page = ViewPage(frame)) {
          int32_t result = FrameSendMessage(page, hdr->msgId, param, extra);
          // The default procedure still sees the message, but the caller gets the page's result.
          // Without a page the normal path below is taken.
          FrameDefProc(hdr, param, extra);
          return result;
        }
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Wrappers --------------------------------------------------------------------

void CtlViewShowHeader(uint32_t frameId, bool show) {
  // The flag travels as a null or non-null param, not as a pointer to a bool.
  FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_HEADER, (void *)(uintptr_t)show, nullptr);
}

void CtlViewSetVScrollPos(uint32_t frameId, int32_t pos) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SET_VSCROLL_POS, (void *)(intptr_t)pos, nullptr);
}

void CtlViewSetPage(uint32_t frameId, const CtlViewPage *page) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SET_PAGE, (void *)page, nullptr);
}

void CtlViewSetWheelStep(uint32_t frameId, int32_t step) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SET_WHEEL_STEP, (void *)(intptr_t)step, nullptr);
}

void CtlViewSetHScrollPos(uint32_t frameId, int32_t pos) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SET_HSCROLL_POS, (void *)(intptr_t)pos, nullptr);
}

void CtlViewSetHeader(uint32_t frameId, const CtlViewPage *header) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SET_HEADER, (void *)header, nullptr);
}

void CtlViewScrollRectIntoView(uint32_t frameId, const FrameRect &rect) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SCROLL_RECT_INTO_VIEW, (void *)&rect, nullptr);
}

void CtlViewShowScrollBars(uint32_t frameId, bool show) {
  FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, (void *)(uintptr_t)show, nullptr);
}

// Zeroed before sending, so a view without that bar, or a frame that does not answer, gives zeros
// and not old values.
void CtlViewGetVScrollData(uint32_t frameId, CtlViewScrollData *data) {
  ASSERT_MSG(data, "scrollData");
  if (!data)
    return;
  *data = {0, 0, 0, 0};
  FrameSendMessage(frameId, CTL_VIEW_MSG_GET_VSCROLL_DATA, nullptr, data);
}

uint32_t CtlViewGetPage(uint32_t frameId) {
  // Stays 0 when the view has no page.
  uint32_t page = 0;
  FrameSendMessage(frameId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
  return page;
}

void CtlViewGetHScrollData(uint32_t frameId, CtlViewScrollData *data) {
  ASSERT_MSG(data, "scrollData");
  if (!data)
    return;
  *data = {0, 0, 0, 0};
  FrameSendMessage(frameId, CTL_VIEW_MSG_GET_HSCROLL_DATA, nullptr, data);
}

uint32_t CtlViewGetHeader(uint32_t frameId) {
  uint32_t header = 0;
  FrameSendMessage(frameId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
  return header;
}
