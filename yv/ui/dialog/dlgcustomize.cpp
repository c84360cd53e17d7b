// The window-layout page.
#include "yv/ui/dialog/dlgcustomize.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/game/gmview.h"

namespace {

enum : uint32_t {
  BUTTON_STYLE = 0x20100,
  CHECK_STYLE = 0x8300,
  PLACE_STYLE = 1,
  TITLE_TEXT_STYLE = 8,
  TITLE_PLACE = 0x130,
  TEXT_PLACE = 0x114,
  BUTTON_PLACE = 0x112,
  VIEW_PLACE = FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT,
};
constexpr float COLUMN_WIDTH = 210;
constexpr float BUTTON_WIDTH = 140;

// Ties one window reported by the game view to its preference. childCode is the window's code
// under the game view, not under this page.
struct Entry {
  int32_t childCode;
  uint32_t prefId;
  PrefWindow opened;  // as it was when the page opened
};

// The page's own state, created with its frame and destroyed with it. The entries are filled once
// in Create and not changed afterwards, so both buttons work on the windows known at opening.
struct CustomizePage {
  uint32_t frameId = 0;
  int32_t firstPlaceCode = 0;
  TArray<Entry> entries{9};
};

void Button(uint32_t frame, int32_t code, uint32_t text) {
  uint32_t b = FrameCreate(frame, BUTTON_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(b, TextEncodeId(text));
}

void Text(uint32_t frame, int32_t code, uint32_t text) {
  uint32_t t = FrameCreate(frame, 0, code, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(t, TextEncodeId(text));
}

// Decides whether the reset button is enabled: one window away from its default is enough. With no
// entries the answer is false.
bool AnyNotDefault(const CustomizePage *page) {
  for (uint32_t i = 0; i < page->entries.Count(); ++i)
    if (!PrefIsWindowDefault(page->entries[i].prefId))
      return true;
  return false;
}

// Decides whether the restore button is enabled, by comparing each preference as it is now with
// the copy taken at opening. A window moved and then put back by hand counts as unmoved.
bool AnyMoved(const CustomizePage *page) {
  for (uint32_t i = 0; i < page->entries.Count(); ++i) {
    PrefWindow now = {};
    PrefGetWindow(page->entries[i].prefId, &now);
    if (!PrefWindowEqual(&now, &page->entries[i].opened))
      return true;
  }
  return false;
}

void Enable(uint32_t frame, int32_t code, bool enable) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameEnable(child, enable);
}

// Asks the game view for its windows, builds the page's controls, copies the windows' present
// places and then lays a placement frame over each. If nothing answers the broadcast, the zeroed
// record gives a page with no boxes and no entries, and both buttons disabled.
void Create(const FrameMsgHdr *hdr) {
  uint32_t frame = hdr->frameId;
  CustomizePage *page = CtlRecordCreate<CustomizePage>(hdr);
  if (!page)
    return;
  page->frameId = frame;
  GmHudCustomization windows = {};
  FrameBroadcastMessage(UI_MSG_HUD_CUSTOMIZE_QUERY, &windows, nullptr);
  Button(frame, DLG_CUSTOMIZE_CHILD_RESET, 41930);
  Button(frame, DLG_CUSTOMIZE_CHILD_RESTORE, 41982);
  Enable(frame, DLG_CUSTOMIZE_CHILD_RESTORE, false);
  Text(frame, DLG_CUSTOMIZE_CHILD_TEXT, 758);
  Text(frame, DLG_CUSTOMIZE_CHILD_TEXT2, 760);
  Text(frame, DLG_CUSTOMIZE_CHILD_TITLE, 38704);
  FrameSetTextStyle(FrameGetChild(frame, DLG_CUSTOMIZE_CHILD_TITLE), TITLE_TEXT_STYLE);
  // The list receives the address of a local variable, so it may read it only while it is being
  // created; ListCreate keeps no pointer to it.
  CtlViewPage list = {0, DlgCustomizeListProc, &windows};
  uint32_t view = FrameCreate(frame, 0, DLG_CUSTOMIZE_CHILD_VIEW, UiCtlViewProc, &list, nullptr);
  if (view)
    FrameAddClass(view, UiCtlPanelProc, 0);
  page->firstPlaceCode = (int32_t)windows.codeTerm;
  // All places are copied before the first placement frame exists, because those frames write the
  // same preferences and the copies must hold the state at opening.
  for (uint32_t i = 0; i < windows.count; ++i) {
    Entry e = {windows.codes[i], windows.prefIds[i], {}};
    PrefGetWindow(e.prefId, &e.opened);
    page->entries.Add(e);
  }
  // The placement frames are children of the game view, not of this page, and take the codes from
  // codeTerm upwards: with codeTerm 50 and three windows they are 50, 51 and 52. The view must
  // keep those codes free.
  for (uint32_t i = 0; i < page->entries.Count(); ++i) {
    UiCtlPlaceCreate place = {page->entries[i].childCode, page->entries[i].prefId};
    FrameCreate(windows.view, PLACE_STYLE, page->firstPlaceCode + (int32_t)i, UiCtlPlaceProc,
                &place, nullptr);
  }
  if (!AnyNotDefault(page))
    Enable(frame, DLG_CUSTOMIZE_CHILD_RESET, false);
  FrameRegisterMessage(frame, PREF_MSG_WINDOW);
}

// Places the title first, then splits the rest into a right-hand column for the texts and buttons
// and a left-hand part for the list. The order of the calls matters, as the placements share one
// rectangle. An empty client area is left alone.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  if (rec->clientWidth == 0 || rec->clientHeight == 0)
    return;
  float a = FrameGetFontHeight(frame);
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  if (uint32_t title = FrameGetChild(frame, DLG_CUSTOMIZE_CHILD_TITLE))
    FrameMarginsPlace(title, TITLE_PLACE, &m, nullptr);
  FrameMarginsShrink(a / 2, FRAME_MARGINS_TOP, &m);
  // The column takes 210 units or the whole width if there is less. A client width of 500 gives a
  // column from 290 to 500 and leaves 0 to 290 for the list; a width of 150 leaves the list
  // nothing.
  float width = m.x1 - m.x0 < COLUMN_WIDTH ? m.x1 - m.x0 : COLUMN_WIDTH;
  FrameRect column = {m.x1 - width, m.y0, m.x1, m.y1};
  // The gap is cut from the column's own left side, so the list's width does not depend on the
  // font.
  FrameMarginsShrink(a / 2, FRAME_MARGINS_LEFT, &column);
  for (int32_t code : {DLG_CUSTOMIZE_CHILD_TEXT, DLG_CUSTOMIZE_CHILD_TEXT2}) {
    if (uint32_t text = FrameGetChild(frame, code))
      FrameMarginsPlace(text, TEXT_PLACE, &column, nullptr);
    FrameMarginsShrink(a, FRAME_MARGINS_TOP, &column);
  }
  for (int32_t code : {DLG_CUSTOMIZE_CHILD_RESET, DLG_CUSTOMIZE_CHILD_RESTORE}) {
    FrameMarginsParams params = {};
    params.inputMask = FrameMarginsParams::INPUT_WIDTH_FIXED;
    params.width = BUTTON_WIDTH;
    if (uint32_t button = FrameGetChild(frame, code))
      FrameMarginsPlace(button, BUTTON_PLACE, &column, &params);
  }
  m.x1 = m.x1 - width;
  if (uint32_t view = FrameGetChild(frame, DLG_CUSTOMIZE_CHILD_VIEW))
    FrameMarginsPlace(view, VIEW_PLACE, &m, nullptr);
}

// ---- The check-box list ---------------------------------------------------------

void ListCreate(uint32_t frame, const GmHudCustomization *windows) {
  if (windows && windows->view) {
    for (uint32_t i = 0; i < windows->count; ++i) {
      if (windows->alwaysShown[i])
        continue;
      uint32_t window = FrameGetChild(windows->view, windows->codes[i]);
      if (!window)
        continue;
      // Using the preference as the child code lets a box's notification and a preference message
      // find each other without a table. It also means that two listed windows must not share a
      // preference, which the assertion checks.
      int32_t code = (int32_t)windows->prefIds[i];
      ASSERT_MSG(!FrameGetChild(frame, code), "!FrameGetChild(frameId, childCode)");
      uint32_t check = FrameCreate(frame, CHECK_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
      if (const char16_t *title = FrameGetTitle(window))
        CtlBtnSetCodedText(check, title);
      CtlBtnSetChecked(check, PrefIsWindowVisible(windows->prefIds[i]));
    }
  }
  FrameRegisterMessage(frame, PREF_MSG_WINDOW);
}

// Stacks the boxes from the top down in child order. As y grows upwards, the running top starts at
// the client height: with a height of 100 and boxes of 20, the first lies at 80 and the second at
// 60.
void ListLayout(uint32_t frame, const FrameLayoutRec *rec) {
  float top = rec->clientHeight;
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, c)) {
    FramePoint size;
    FrameMeasure(&size, c, {rec->clientWidth, 0});
    top -= size.y;
    FrameSetRect(c, {0, top}, {rec->clientWidth, size.y});
  }
}

// Asks for the widest box and the sum of the heights, measuring each box as ListLayout does so
// that the two agree. The caller makes sure that desired is not null.
void ListMeasure(uint32_t frame, FrameMeasureRec *rec) {
  FramePoint total = {0, 0};
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, c)) {
    FramePoint size;
    FrameMeasure(&size, c, {rec->availWidth, 0});
    if (size.x > total.x)
      total.x = size.x;
    total.y += size.y;
  }
  *rec->desired = total;
}

}  // namespace

int32_t DlgCustomizeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr);
      break;
    case FRAME_MSG_DESTROY:
      // Destroying the page does not destroy the placement frames, which belong to the game view;
      // this broadcast is what tells them to go.
      FrameBroadcastMessage(UI_MSG_LAYOUT_PAGE_CLOSED, nullptr, nullptr);
      FrameUnregisterMessage(frame, PREF_MSG_WINDOW);
      CtlRecordDestroy<CustomizePage>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      CustomizePage *page = CtlRecordGet<CustomizePage>(hdr);
      if (!n || !page || n->notifyId != CTL_BTN_NOTIFY_CLICK)
        break;
      if (n->childCode == DLG_CUSTOMIZE_CHILD_RESET) {
        // Each reset comes back as PREF_MSG_WINDOW, and that handler enables the restore button if
        // a window has left the place it had at opening.
        for (uint32_t i = page->entries.Count(); i-- > 0;)
          PrefResetWindow(page->entries[i].prefId);
        Enable(frame, DLG_CUSTOMIZE_CHILD_RESET, false);
      } else if (n->childCode == DLG_CUSTOMIZE_CHILD_RESTORE) {
        // Writes back every entry, moved or not. The messages this causes also enable the reset
        // button again if a window was away from its default at opening.
        for (uint32_t i = 0; i < page->entries.Count(); ++i)
          PrefSetWindow(page->entries[i].prefId, &page->entries[i].opened);
        Enable(frame, DLG_CUSTOMIZE_CHILD_RESTORE, false);
      }
      return 1;
    }
    case PREF_MSG_WINDOW: {
      CustomizePage *page = CtlRecordGet<CustomizePage>(hdr);
      if (!page || !param)
        break;
      uint32_t pref = *(const uint32_t *)param;
      for (uint32_t i = 0; i < page->entries.Count(); ++i) {
        if (page->entries[i].prefId != pref)
          continue;
        // Both buttons depend on all the windows, so each change checks the whole list: if two
        // windows were moved and one is put back, restore must stay enabled. Changes to
        // preferences outside the list are ignored.
        Enable(frame, DLG_CUSTOMIZE_CHILD_RESET, AnyNotDefault(page));
        Enable(frame, DLG_CUSTOMIZE_CHILD_RESTORE, AnyMoved(page));
        break;
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(frame, (const FrameLayoutRec *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t DlgCustomizeListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The create message carries the address of the create argument, which is itself a pointer,
      // hence the double indirection.
      ListCreate(frame, param ? *(const GmHudCustomization *const *)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      FrameUnregisterMessage(frame, PREF_MSG_WINDOW);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (n && (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
        // The child code is the preference, so it can be passed on directly.
        PrefSetWindowVisible((uint32_t)n->childCode, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
        return 1;
      }
      break;
    }
    case PREF_MSG_WINDOW:
      if (param) {
        uint32_t pref = *(const uint32_t *)param;
        // Keeps the box in step when the visibility is changed elsewhere. Windows without a box,
        // such as those always shown, are passed over.
        if (uint32_t check = FrameGetChild(frame, (int32_t)pref))
          CtlBtnSetChecked(check, PrefIsWindowVisible(pref));
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param) {
        ListLayout(frame, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (param && ((FrameMeasureRec *)param)->desired) {
        ListMeasure(frame, (FrameMeasureRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
