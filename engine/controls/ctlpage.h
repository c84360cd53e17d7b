// The page control: a tabbed container. Each page is a child frame with a
// page code >= 0 and has a tab button whose child code is the complement of
// the page code, so every negative child code is a tab. One page is current:
// shown, with its tab checked. Tabs sit in rows above the pages and shrink
// to fit or wrap into more rows. A class above may answer the layout query
// (CTL_PAGE_MSG_GET_LAYOUT) with classes for tabs and pages and the row
// geometry. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_PAGE_STYLE_HIDE_SINGLE_TAB = 0x2000,     // no tab row while there is one tab at most
  CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT = 0x8000,  // measured height from the current page
  CTL_PAGE_STYLE_FIT_CURRENT_WIDTH = 0x10000,  // measured width from the current page
  CTL_PAGE_STYLE_WRAP_TABS = 0x20000,          // tabs wrap into more rows instead of shrinking
};

enum : uint32_t {
  CTL_PAGE_MSG_ADD_PAGE = 70,          // param: const CtlPageItem *; extra: uint32_t * page frame, or null
  CTL_PAGE_MSG_DISABLE_PAGE = 71,      // param: page code (value)
  CTL_PAGE_MSG_ENABLE_PAGE = 72,       // param: page code (value)
  CTL_PAGE_MSG_GET_CURRENT_PAGE = 73,  // extra: int32_t *
  CTL_PAGE_MSG_GET_PAGE_FRAME = 74,    // param: page code (value); extra: uint32_t *
  CTL_PAGE_MSG_GET_PAGE_CODE = 75,     // param: tab code (value); extra: int32_t *
  CTL_PAGE_MSG_IS_PAGE_ENABLED = 76,   // param: page code (value); extra: uint32_t *
  CTL_PAGE_MSG_SELECT_PAGE = 77,       // param: page code (value); no notification
  CTL_PAGE_MSG_GET_LAYOUT = 78,        // param: single flag (value); extra: CtlPageLayout *
};

enum : uint32_t {
  CTL_PAGE_NOTIFY_SWITCHED = 6,     // a: the new page code
  CTL_PAGE_NOTIFY_PAGE_NOTIFY = 7,  // a: const CtlPageNotify *
};

inline bool IsBtnCode(int32_t code) { return code < 0; }

struct CtlPageItem {
  const void *tabCreateParam;  // the tab button's (a coded label, or null)
  uint32_t pageStyle;
  int32_t pageCode;  // >= 0
  FrameProc pageProc;
  void *pageCreateParam;
};

// The layout query's answer; zeroed before it is sent.
struct CtlPageLayout {
  FrameProc pageProc;  // stacked on every page, or null
  FrameProc tabProc;   // stacked on every tab, or null
  float rowStartX;
  float tabGap;        // after each tab
  float pageGap;       // between the lowest tab row and the pages
  float tabHeight;
  float minTabWidth;
};

// A page's notification as the parent gets it.
struct CtlPageNotify {
  int32_t pageCode;
  uint32_t notifyId;
  void *a;
};

// No create param.
int32_t CtlPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The new page's frame.
uint32_t CtlPageAddPage(uint32_t frameId, const CtlPageItem *item);
void CtlPageDisablePage(uint32_t frameId, int32_t pageCode);
void CtlPageEnablePage(uint32_t frameId, int32_t pageCode);
// -1 while there is none.
int32_t CtlPageGetCurrentPage(uint32_t frameId);
uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode);
int32_t CtlPageGetPageCode(uint32_t frameId, int32_t tabCode);
bool CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode);
void CtlPageSelectPage(uint32_t frameId, int32_t pageCode);
