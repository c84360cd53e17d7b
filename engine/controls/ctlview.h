// The scrolling view: one page frame, larger than the view if need be,
// inside a clipping content frame, with an optional header above it and
// vertical and horizontal scroll bars that the view creates, sizes and
// removes as the page's measured size requires. Control messages the view
// does not know go on to the page, so that callers may treat a view as the
// page it hosts; the page's notifications reach the view's parent
// unchanged. The view's own messages use private ids just below
// 0x80000000. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000,     // a lower page sits at the bottom, not the top
  CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000,      // a narrower page sits at the right, not the left
  CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000, // horizontal scrolling, bar at the bottom
  CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000,  // vertical scrolling, bar at the left
  CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000, // vertical scrolling, bar at the right
  CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000,   // horizontal scrolling, bar at the top
  CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000,   // enabled bars exist even when the page fits
};

// Child codes of the view; the page is child 0 of the content frame.
enum : int32_t {
  CTL_VIEW_CHILD_CONTENT = 0,
  CTL_VIEW_CHILD_HEADER = 1,
  CTL_VIEW_CHILD_HSCROLL = 2,
  CTL_VIEW_CHILD_VSCROLL = 3,
};

enum : uint32_t {
  CTL_VIEW_MSG_SHOW_HEADER = 0x7ffffff3,       // param: show (value)
  CTL_VIEW_MSG_SET_VSCROLL_POS = 0x7ffffff4,   // param: int32_t position (value)
  CTL_VIEW_MSG_SET_PAGE = 0x7ffffff5,          // param: const CtlViewPage *
  CTL_VIEW_MSG_SET_WHEEL_STEP = 0x7ffffff6,    // param: int32_t step (value)
  CTL_VIEW_MSG_SET_HSCROLL_POS = 0x7ffffff7,   // param: int32_t position (value)
  CTL_VIEW_MSG_SET_HEADER = 0x7ffffff8,        // param: const CtlViewPage *
  CTL_VIEW_MSG_SCROLL_RECT_INTO_VIEW = 0x7ffffff9,  // param: const FrameRect * in page units
  CTL_VIEW_MSG_SHOW_SCROLL_BARS = 0x7ffffffa,  // param: show (value)
  CTL_VIEW_MSG_GET_VSCROLL_DATA = 0x7ffffffb,  // extra: CtlViewScrollData *
  CTL_VIEW_MSG_GET_PAGE = 0x7ffffffc,          // extra: uint32_t *
  // Sent by the view to itself before it creates a scroll bar: a class
  // above may answer a proc (extra: FrameProc *) to stack on each new bar.
  CTL_VIEW_MSG_SCROLL_BAR_CLASS = 0x7ffffffd,
  CTL_VIEW_MSG_GET_HSCROLL_DATA = 0x7ffffffe,  // extra: CtlViewScrollData *
  CTL_VIEW_MSG_GET_HEADER = 0x7fffffff,        // extra: uint32_t *
};

// After a layout that changed the page's size; a: CtlViewPageSizeNotify *.
constexpr uint32_t CTL_VIEW_NOTIFY_PAGE_SIZE = 0x7fffffff;

// The page or the header to create (style gets 0x300).
struct CtlViewPage {
  uint32_t style;
  FrameProc proc;
  void *createParam;
};

// A bar's state as it reports it; all zero without the bar.
struct CtlViewScrollData {
  uint32_t size;
  int32_t rangeMin;
  int32_t rangeMax;
  uint32_t pos;
};

struct CtlViewPageSizeNotify {
  float oldWidth, oldHeight;
  CtlViewScrollData oldHScroll, oldVScroll;
  float newWidth, newHeight;
  CtlViewScrollData newHScroll, newVScroll;
};

// Create param: a CtlViewPage * for the first page, or null. The styles
// SCROLL_ON_LEFT with SCROLL_ON_RIGHT, and SCROLL_ON_BOTTOM with
// SCROLL_ON_TOP, may not be combined.
int32_t CtlViewProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The header must exist.
void CtlViewShowHeader(uint32_t frameId, bool show);
void CtlViewSetVScrollPos(uint32_t frameId, int32_t pos);
// Replaces the page.
void CtlViewSetPage(uint32_t frameId, const CtlViewPage *page);
// The step of the wheel and of the arrows, in units (32 at first).
void CtlViewSetWheelStep(uint32_t frameId, int32_t step);
void CtlViewSetHScrollPos(uint32_t frameId, int32_t pos);
// Replaces the header.
void CtlViewSetHeader(uint32_t frameId, const CtlViewPage *header);
// rect in the page's units, x1 >= x0 and y1 >= y0: the bars ask for
// positions that show it.
void CtlViewScrollRectIntoView(uint32_t frameId, const FrameRect &rect);
void CtlViewShowScrollBars(uint32_t frameId, bool show);
void CtlViewGetVScrollData(uint32_t frameId, CtlViewScrollData *data);
uint32_t CtlViewGetPage(uint32_t frameId);
void CtlViewGetHScrollData(uint32_t frameId, CtlViewScrollData *data);
uint32_t CtlViewGetHeader(uint32_t frameId);
