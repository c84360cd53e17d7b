// The page control.
#include "engine/controls/ctlpage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"

namespace {

// Or'ed onto the caller's style for every page that PageAdd creates, so a page always carries it,
// whatever CtlPageItem asks for.
constexpr uint32_t PAGE_STYLE_ADDED = 0x200;
constexpr uint32_t PAGE_TAB_STYLE = 0x10100;
// With either of these styles the control's measured size depends on which page is current, so
// PageSwitch also recalculates the layout.
constexpr uint32_t PAGE_FIT_STYLES =
    CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT | CTL_PAGE_STYLE_FIT_CURRENT_WIDTH;

// The record kept for each control frame. current holds a page code, and since page codes are
// never negative, -1 can stand for no page yet.
struct CtlPage {
  uint32_t frame = 0;
  int32_t current = -1;
};

uint32_t PageFirst(uint32_t frame) {
  return FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0);
}

uint32_t PageNext(uint32_t frame, uint32_t child) {
  return FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child);
}

// Counts hidden tabs too. A single tab that has been hidden still counts as one, so hiding it does
// not change the answer PageSingle gives next time.
uint32_t PageTabCount(uint32_t frame) {
  uint32_t n = 0;
  for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c))
    n += IsBtnCode(FrameGetCode(c));
  return n;
}

bool PageSingle(uint32_t frame, uint32_t style) {
  return (style & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && PageTabCount(frame) <= 1;
}

// Asks the control's own frame rather than filling the answer in directly, so a class stacked
// above can replace or amend the defaults that CtlPageProc gives. The answer is fetched anew on
// every call and is not cached.
CtlPageLayout PageQuery(uint32_t frame, bool single) {
  CtlPageLayout layout = {};
  FrameSendMessage(frame, CTL_PAGE_MSG_GET_LAYOUT, (void *)(uintptr_t)single, &layout);
  return layout;
}

// The stacked class's index is kept (plus one) as the child's user data.
void PageStackClass(uint32_t child, FrameProc proc) {
  // A null class means nothing to stack, and whatever was stacked earlier then stays in place.
  if (!proc)
    return;
  // The plus one lets 0 mean that nothing is stacked yet: class index 0 is stored as 1. Later
  // calls replace the class at that index instead of piling another on top, so PageAdd may restack
  // a child as often as it likes.
  uint32_t stored = FrameGetUserData(child);
  if (stored)
    FrameSetClass(child, stored - 1, proc, 0);
  else
    FrameSetUserData(child, FrameAddClass(child, proc, 0) + 1);
}

// Makes code the current page: hides the old page and unchecks its tab, then shows the new page
// and checks its tab. The caller must have made sure that a page with this code exists. notify is
// true just for a click on a tab; PageAdd and the select message switch silently.
void PageSwitch(CtlPage *p, uint32_t style, int32_t code, bool notify) {
  uint32_t frame = p->frame;
  // Choosing the current page again does nothing, so it sends no notification either.
  if (code == p->current)
    return;
  if (p->current >= 0) {
    FrameShow(FrameGetChild(frame, p->current), false);
    // The complement turns a page code into its tab's child code: page 2 has tab -3, and page 0
    // has tab -1.
    if (uint32_t tab = FrameGetChild(frame, ~p->current)) {
      CtlBtnSetChecked(tab, false);
      FrameSetZOrder(tab, -1);
    }
  }
  uint32_t page = FrameGetChild(frame, code);
  FrameShow(page, true);
  if (uint32_t tab = FrameGetChild(frame, ~code)) {
    CtlBtnSetChecked(tab, true);
    FrameSetZOrder(tab, 1);
  }
  FrameContentInvalidate(frame);
  FrameInvalidateLayout(frame);
  if (style & PAGE_FIT_STYLES)
    FrameRecalcLayout(frame);
  p->current = code;
  FrameActivate(page);
  if (notify)
    FrameNotifyParent(frame, CTL_PAGE_NOTIFY_SWITCHED, (void *)(intptr_t)code, nullptr);
}

// Creates a page and its tab, stacks the classes from the layout query on both, and returns the
// page's frame, or 0 for a null item or a negative page code. A negative code has to be refused
// because the other methods would take such a child for a tab.
uint32_t PageAdd(CtlPage *p, uint32_t style, const CtlPageItem *item) {
  uint32_t frame = p->frame;
  ASSERT_MSG(item, "item");
  if (!item)
    return 0;
  ASSERT_MSG(!IsBtnCode(item->pageCode), "!IsBtnCode(item.code)");
  if (IsBtnCode(item->pageCode))
    return 0;
  uint32_t page = FrameCreate(frame, item->pageStyle | PAGE_STYLE_ADDED, item->pageCode,
                              item->pageProc, item->pageCreateParam, nullptr);
  FrameShow(page, false);
  uint32_t tab = FrameCreate(frame, PAGE_TAB_STYLE, ~item->pageCode, CtlBtnProc,
                             (void *)item->tabCreateParam, nullptr);
  FrameSetZOrder(tab, -1);
  // Asked after the tab is created, so the count includes the new one: the first page gets the
  // single answer and the second does not.
  bool single = PageSingle(frame, style);
  CtlPageLayout layout = PageQuery(frame, single);
  PageStackClass(tab, layout.tabProc);
  PageStackClass(page, layout.pageProc);
  // The first page added becomes current at once and without a notification, so a control with
  // pages has one to show.
  if (PageFirst(frame) == page) {
    PageSwitch(p, style, item->pageCode, false);
    if (style & CTL_PAGE_STYLE_HIDE_SINGLE_TAB)
      FrameShow(tab, false);
  } else if (style & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) {
    // Leaving single mode: the older children take the new answer's classes.
    for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
      // The new pair got its classes just above, and its tab was not hidden, so just the older
      // children need work.
      if (c == page || c == tab)
        continue;
      if (IsBtnCode(FrameGetCode(c))) {
        PageStackClass(c, layout.tabProc);
        FrameShow(c, true);
      } else {
        PageStackClass(c, layout.pageProc);
      }
    }
  }
  FrameContentInvalidate(frame);
  FrameInvalidateLayout(frame);
  return page;
}

// The widest a tab may be for the shown tabs to fit one row of width a.
float PageTabCap(uint32_t frame, const CtlPageLayout &layout, float a) {
  // Lowers the cap step by step to the next narrower tab until the row fits or an even share is
  // wider than the tabs left uncapped. Tabs of 100, 60 and 40 in a row of 150 with a gap of 1
  // total 203, so the cap goes to 100 and then 60. The total is now 163, the widest tab below the
  // cap is 40, and the share 150 / 3 = 50 exceeds it, so 50 is returned and the widths become 50,
  // 50 and 40.
  float cap = std::numeric_limits<float>::infinity();
  uint32_t count = 0;
  for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c))
    count += IsBtnCode(FrameGetCode(c)) && FrameIsShown(c);
  // Without a shown tab there is nothing to cap, and the average below would divide by zero.
  if (!count)
    return cap;
  for (;;) {
    float total = 0, noted = 0;
    for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
      if (!IsBtnCode(FrameGetCode(c)) || !FrameIsShown(c))
        continue;
      FramePoint size;
      FrameMeasure(&size, c, {0, 0});
      float w = std::min(size.x, cap);
      total += w + layout.tabGap;
      // Remembers the widest tab still under the cap, which is the next cap to try.
      if (w < cap)
        noted = std::max(noted, w);
    }
    if (total <= a)
      return cap;
    float average = a / (float)count;
    if (average > noted)
      return average;
    // No narrower tab left to cap at: stop rather than go round forever.
    if (noted == cap)
      return cap;
    cap = noted;
  }
}

// Places the tab rows from the top edge down and gives the pages the height that is left. y grows
// upwards here, so the first row sits at h - tabHeight and each further row is one tabHeight
// lower.
void PageLayout(CtlPage *p, uint32_t style, const FrameLayoutRec *rec) {
  uint32_t frame = p->frame;
  float w = rec->clientWidth, h = rec->clientHeight;
  bool single = PageSingle(frame, style);
  CtlPageLayout layout = PageQuery(frame, single);
  bool wrap = style & CTL_PAGE_STYLE_WRAP_TABS;
  // In single mode no tabs are placed, and the page takes the full client height.
  float pageHeight = h;
  if (!single) {
    float cap = wrap ? std::numeric_limits<float>::infinity()
                     : PageTabCap(frame, layout, std::max(0.0f, w - layout.rowStartX));
    float x = layout.rowStartX, y = h - layout.tabHeight;
    for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
      if (!IsBtnCode(FrameGetCode(c)) || !FrameIsShown(c))
        continue;
      FramePoint size;
      FrameMeasure(&size, c, {0, 0});
      // The minimum is applied last and so wins over the cap.
      float width = std::max(layout.minTabWidth, std::min(size.x, cap));
      // A tab that is alone on its row stays there however wide it is.
      if (wrap && x > layout.rowStartX && x + width + layout.tabGap > w) {
        x = layout.rowStartX;
        y -= layout.tabHeight;
      }
      FrameSetRect(c, {x, y}, {width, layout.tabHeight});
      x += width + layout.tabGap;
    }
    // y is now the lower edge of the lowest row. With a height of 200 and three rows of 20 it is
    // 140, which the pages get less pageGap.
    pageHeight = std::max(0.0f, y - layout.pageGap);
  }
  // Hidden pages are given the same rectangle as the current one.
  for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
    if (IsBtnCode(FrameGetCode(c)))
      continue;
    FrameSetRect(c, {0, 0}, {w, pageHeight});
  }
  // PageMeasure counts the rows from where the tabs were placed, so the measured height may change
  // once they have wrapped.
  if (wrap)
    FrameRecalcLayout(frame);
}

// Takes the largest width and height over all pages, hidden ones included, or those of the current
// page for a fit style, then adds the height of the tab rows.
void PageMeasure(CtlPage *p, uint32_t style, const FrameMeasureRec *rec) {
  if (!rec->desired)
    return;
  uint32_t frame = p->frame;
  FramePoint out = {0, 0};
  for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
    if (IsBtnCode(FrameGetCode(c)))
      continue;
    FramePoint size;
    FrameMeasure(&size, c, {rec->availWidth, rec->availHeight});
    bool current = FrameGetCode(c) == p->current;
    if (style & CTL_PAGE_STYLE_FIT_CURRENT_WIDTH) {
      if (current)
        out.x = size.x;
    } else {
      out.x = std::max(out.x, size.x);
    }
    if (style & CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT) {
      if (current)
        out.y = size.y;
    } else {
      out.y = std::max(out.y, size.y);
    }
  }
  bool single = PageSingle(frame, style);
  CtlPageLayout layout = PageQuery(frame, single);
  // Works out the extra rows from the tabs' present positions. Rows at 180, 160 and 140 with a
  // tabHeight of 20 give (180 - 140) / 20 = 2, which adds 40; the first row is added further down.
  // The 0.5 rounds to a whole number of rows.
  if (style & CTL_PAGE_STYLE_WRAP_TABS) {
    float low = 0, high = 0;
    bool any = false;
    for (uint32_t c = PageFirst(frame); c; c = PageNext(frame, c)) {
      if (!IsBtnCode(FrameGetCode(c)) || !FrameIsShown(c))
        continue;
      FramePoint pos;
      FrameGetPlacement(c, &pos, nullptr, nullptr, nullptr);
      low = any ? std::min(low, pos.y) : pos.y;
      high = any ? std::max(high, pos.y) : pos.y;
      any = true;
    }
    if (any && layout.tabHeight > 0)
      out.y += std::floor((high - low) / layout.tabHeight + 0.5f) * layout.tabHeight;
  }
  if (!single)
    out.y += layout.tabHeight;
  *rec->desired = out;
}

// Returns the tab of a page, or 0 if there is none. The complement of a tab code is a page code,
// so without the check -3 would find page 2 and the caller would act on the page itself.
uint32_t PageTab(uint32_t frame, int32_t pageCode) {
  ASSERT_MSG(!IsBtnCode(pageCode), "!IsBtnCode(pageCode)");
  return IsBtnCode(pageCode) ? 0 : FrameGetChild(frame, ~pageCode);
}

}  // namespace

int32_t CtlPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (auto *p = CtlRecordCreate<CtlPage>(hdr))
        p->frame = frame;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CtlPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    // Answered before the record is looked up, since it needs no state. These defaults stack no
    // classes, start the row at 0, leave a gap of 1 after each tab and make tabs 20 high.
    case CTL_PAGE_MSG_GET_LAYOUT:
      if (extra)
        *(CtlPageLayout *)extra = {nullptr, nullptr, 0, 1.0f, 0, 20.0f, 0};
      return 1;
    default:
      break;
  }
  auto *p = CtlRecordGet<CtlPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  // Meaningful just for the messages that carry a code by value in param; the others read param as
  // a pointer.
  auto code = (int32_t)(intptr_t)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec || rec->notifyId < FRAME_NOTIFY_EX)
        break;
      if (!IsBtnCode(rec->childCode)) {
        // Lives on the stack, so the parent may read it only while it handles the notification.
        CtlPageNotify n = {rec->childCode, rec->notifyId, rec->a};
        FrameNotifyParent(frame, CTL_PAGE_NOTIFY_PAGE_NOTIFY, &n, nullptr);
      } else if (rec->notifyId == CTL_BTN_NOTIFY_CLICK) {
        PageSwitch(p, hdr->style, ~rec->childCode, true);
      }
      // The parent's handler may have destroyed this control, and then neither the record nor the
      // frame may be touched again.
      if (!FrameIsValid(frame))
        return 0;
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        PageLayout(p, hdr->style, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      // Runs first so that PageMeasure's result replaces the default one.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (param)
        PageMeasure(p, hdr->style, (const FrameMeasureRec *)param);
      return result;
    }
    case CTL_PAGE_MSG_ADD_PAGE: {
      uint32_t page = PageAdd(p, hdr->style, (const CtlPageItem *)param);
      if (extra)
        *(uint32_t *)extra = page;
      break;
    }
    case CTL_PAGE_MSG_DISABLE_PAGE:
    case CTL_PAGE_MSG_ENABLE_PAGE:
      // Enables or disables the tab alone; the page's own frame and the current page stay as they
      // are.
      if (uint32_t tab = PageTab(frame, code))
        FrameEnable(tab, hdr->msgId == CTL_PAGE_MSG_ENABLE_PAGE);
      break;
    case CTL_PAGE_MSG_GET_CURRENT_PAGE:
      ASSERT_MSG(extra, "code");
      if (extra)
        *(int32_t *)extra = p->current;
      break;
    case CTL_PAGE_MSG_GET_PAGE_FRAME:
      ASSERT_MSG(!IsBtnCode(code), "!IsBtnCode(code)");
      ASSERT_MSG(extra, "itemFrame");
      if (extra)
        *(uint32_t *)extra = IsBtnCode(code) ? 0 : FrameGetChild(frame, code);
      break;
    case CTL_PAGE_MSG_GET_PAGE_CODE:
      ASSERT_MSG(IsBtnCode(code), "IsBtnCode(btnCode)");
      ASSERT_MSG(extra, "pageCode");
      if (extra)
        *(int32_t *)extra = ~code;
      break;
    case CTL_PAGE_MSG_IS_PAGE_ENABLED: {
      uint32_t tab = PageTab(frame, code);
      ASSERT_MSG(tab, "btnFrame");
      ASSERT_MSG(extra, "enabled");
      if (extra)
        *(uint32_t *)extra = tab && FrameIsEnabled(tab);
      break;
    }
    case CTL_PAGE_MSG_SELECT_PAGE:
      ASSERT_MSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
      // An unknown page code is ignored. PageSwitch would otherwise hide the current page and
      // record a code that has no frame.
      if (!IsBtnCode(code) && FrameGetChild(frame, code))
        PageSwitch(p, hdr->style, code, false);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t CtlPageAddPage(uint32_t frameId, const CtlPageItem *item) {
  // Stays 0 if the page is refused or nothing handles the message.
  uint32_t page = 0;
  FrameSendMessage(frameId, CTL_PAGE_MSG_ADD_PAGE, (void *)item, &page);
  return page;
}

void CtlPageDisablePage(uint32_t frameId, int32_t pageCode) {
  FrameSendMessage(frameId, CTL_PAGE_MSG_DISABLE_PAGE, (void *)(intptr_t)pageCode, nullptr);
}

void CtlPageEnablePage(uint32_t frameId, int32_t pageCode) {
  FrameSendMessage(frameId, CTL_PAGE_MSG_ENABLE_PAGE, (void *)(intptr_t)pageCode, nullptr);
}

int32_t CtlPageGetCurrentPage(uint32_t frameId) {
  int32_t code = -1;
  FrameSendMessage(frameId, CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, &code);
  return code;
}

uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t pageCode) {
  uint32_t page = 0;
  FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(intptr_t)pageCode, &page);
  return page;
}

int32_t CtlPageGetPageCode(uint32_t frameId, int32_t tabCode) {
  int32_t code = -1;
  FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, (void *)(intptr_t)tabCode, &code);
  return code;
}

bool CtlPageIsPageEnabled(uint32_t frameId, int32_t pageCode) {
  // A full 32-bit word because the handler writes a uint32_t through extra; a bool would be too
  // small for it.
  uint32_t enabled = 0;
  FrameSendMessage(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, (void *)(intptr_t)pageCode, &enabled);
  return enabled;
}

void CtlPageSelectPage(uint32_t frameId, int32_t pageCode) {
  FrameSendMessage(frameId, CTL_PAGE_MSG_SELECT_PAGE, (void *)(intptr_t)pageCode, nullptr);
}
