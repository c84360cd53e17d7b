// The options window.
#include "yv/ui/dialog/dlgoptions.h"

#include "base/rtl/prop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplace.h"

namespace {

enum : uint32_t {
  TEXT_BUILD = 1346,  // {build number, product abbreviation}
  PAGE_CONTROL_STYLE = CTL_PAGE_STYLE_WRAP_TABS,
  BUILD_LINE_PLACE = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT,
  PAGES_PLACE = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
  // Window preference flags the saved placement may have: left and top
  // anchored, with or without the visible bit.
  WINDOW_FLAGS_PLACED = 12,
};

// One tab of the window. The scrolling flag puts proc inside a scrolling view; an inGameOnly page
// keeps its tab outside the game but loses its procedure there.
struct PageRow {
  int32_t code;
  uint32_t tabText;
  FrameProc proc;
  bool scrolling;
  bool inGameOnly;
};

// A page code added to the header without a row here would leave a zero-filled row, which AddPage
// would treat as a second page 0 without a procedure and disable.
const PageRow PAGES[DLG_OPTIONS_PAGES] = {
    {DLG_OPTIONS_PAGE_GENERAL, 38697, DlgOptGeneralProc, true, false},
    {DLG_OPTIONS_PAGE_GRAPHICS, 38700, DlgOptGrProc, true, false},
    {DLG_OPTIONS_PAGE_SOUND, 38701, DlgOptSoundProc, true, false},
    {DLG_OPTIONS_PAGE_KEYS, 38699, DlgKeyProc, false, true},
    {DLG_OPTIONS_PAGE_LAYOUT, 38698, DlgCustomizeProc, false, true},
};

// Starts at 0, the general page, and is shared by windows opened inside and outside the game.
int32_t s_lastPage;

uint32_t WindowPref(uint32_t style) {
  return (style & DLG_OPTIONS_STYLE_PREGAME) ? DLG_OPTIONS_PREF_WINDOW_PREGAME
                                              : DLG_OPTIONS_PREF_WINDOW_GAME;
}

// The listeners get a pointer to a local word, so they must read it while they handle the message.
void BroadcastLayoutShown(bool shown) {
  uint32_t word = shown ? 1 : 0;
  FrameBroadcastMessage(UI_MSG_LAYOUT_PAGE_SHOW, &word, nullptr);
}

void AddPage(uint32_t pages, const PageRow &row, uint32_t style) {
  FrameProc proc = row.proc;
  // A null procedure both leaves the page empty and, at the end, makes its tab unavailable.
  if (row.inGameOnly && (style & DLG_OPTIONS_STYLE_PREGAME))
    proc = nullptr;
  CtlPageItem item = {TextEncodeId(row.tabText), 0, row.code, nullptr, nullptr};
  if (row.scrolling) {
    item.pageProc = UiCtlViewProc;
    item.pageStyle = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
    uint32_t view = CtlPageAddPage(pages, &item);
    // Nested three deep: the view is the tab's page, a frame list fills the view, and the real
    // page is the list's item.
    if (view && proc) {
      CtlViewPage list = {0, CtlFrameListProc, nullptr};
      CtlViewSetPage(view, &list);
      if (uint32_t listFrame = CtlViewGetPage(view))
        CtlFrameListAddItem(listFrame, 0, 0, proc, nullptr);
    }
  } else {
    // FrameDefProc stands in so that an unavailable tab still has a page frame.
    item.pageProc = proc ? proc : FrameDefProc;
    CtlPageAddPage(pages, &item);
  }
  if (!proc)
    CtlPageDisablePage(pages, row.code);
}

void Create(uint32_t frame, uint32_t style) {
  uint32_t build = FrameCreate(frame, 0, DLG_OPTIONS_CHILD_BUILD, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(build, TextEncodeIdArgs(TEXT_BUILD, TEXT_PARAM_NUM_FIRST, ProductGetBuild(),
                                              TEXT_PARAM_LITERAL_FIRST, ProductGetAbbrev(), 0));
  uint32_t pages = FrameCreate(frame, PAGE_CONTROL_STYLE, DLG_OPTIONS_CHILD_PAGES, UiCtlPageProc,
                               nullptr, nullptr);
  for (const PageRow &row : PAGES)
    AddPage(pages, row, style);
  // The layout style wins over the remembered page. With page 3 remembered outside the game
  // neither branch runs, as AddPage has disabled that page: nothing is selected or broadcast.
  if (style & DLG_OPTIONS_STYLE_LAYOUT) {
    CtlPageSelectPage(pages, DLG_OPTIONS_PAGE_LAYOUT);
    BroadcastLayoutShown(true);
  } else if (s_lastPage >= 0 && s_lastPage < DLG_OPTIONS_PAGES &&
             CtlPageIsPageEnabled(pages, s_lastPage)) {
    CtlPageSelectPage(pages, s_lastPage);
    BroadcastLayoutShown(s_lastPage == DLG_OPTIONS_PAGE_LAYOUT);
  }
  // A saved placement puts the window back; anything else (a reset of the
  // window preferences) leaves it where its form puts it.
  PrefWindow saved = {};
  PrefGetWindow(WindowPref(style), &saved);
  if ((saved.flags & ~PREF_WINDOW_FLAG_SHOWN) == WINDOW_FLAGS_PLACED) {
    // The record holds left, bottom, right, top, with heights counted up from the parent's bottom
    // edge; the position takes left, top, right, bottom, hence p4 before p2.
    FramePosition position = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, saved.p1, saved.p4, saved.p3,
                              saved.p2};
    FrameSetPosition(frame, &position);
  }
}

// Stores the edges measured from the parent's left and bottom. In a parent 600 high, a window at
// (120, 80) of 500 by 400 gives 120, 120, 620 and 520.
void SavePosition(uint32_t frame, uint32_t style) {
  uint32_t pref = WindowPref(style);
  FramePoint pos = {}, size = {}, parent = {};
  FrameGetPlacement(frame, &pos, &size, &parent, nullptr);
  float height = parent.y;
  // The visible bit is carried over from the preference, so a move does not change whether the
  // window counts as shown.
  PrefWindow record = {WINDOW_FLAGS_PLACED | (PrefIsWindowVisible(pref) ? 1u : 0u), pos.x,
                       height - (pos.y + size.y), pos.x + size.x, height - pos.y};
  PrefSetWindow(pref, &record);
}

void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  if (rec->clientWidth == 0 || rec->clientHeight == 0)
    return;
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t build = FrameGetChild(frame, DLG_OPTIONS_CHILD_BUILD))
    FrameMarginsPlace(build, BUILD_LINE_PLACE, &margins, nullptr);
  if (uint32_t pages = FrameGetChild(frame, DLG_OPTIONS_CHILD_PAGES))
    FrameMarginsPlace(pages, PAGES_PLACE, &margins, nullptr);
}

}  // namespace

int32_t DlgOptionsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(frame, hdr->style);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == DLG_OPTIONS_CHILD_PAGES && n->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
        // A window opened straight on the layout page leaves the remembered page alone, so the
        // next ordinary opening returns to the player's own choice.
        if (!(hdr->style & DLG_OPTIONS_STYLE_LAYOUT))
          s_lastPage = CtlPageGetCurrentPage(n->childId);
        BroadcastLayoutShown((int32_t)(intptr_t)n->a == DLG_OPTIONS_PAGE_LAYOUT);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(frame, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
      SavePosition(frame, hdr->style);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t DlgOptionsGetLastPage() {
  return s_lastPage;
}

// Takes any number unchecked; Create ignores one outside 0 to 4 or one whose page is disabled.
void DlgOptionsSetLastPage(int32_t page) {
  s_lastPage = page;
}
