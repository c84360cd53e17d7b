// The category page's catalogue frame (two detail views that slide in
// turn, the entry list and the flight of an added record into the cart),
// the category tabs, and the navigation bar with its drop-down cart list.
#include <algorithm>
#include <cwchar>

#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeentry_internal.h"
#include "yv/ui/store/storewin_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  // One past the two real categories 0 and 1. SetCategory uses the category as an index into
  // PRESELECT, so it treats every value above 1 as no category.
  CATEGORY_NONE = 2,
  STYLE_VIEW = 0x20300,
  STYLE_VIEW_EDITABLE = 0xa0300,
  STYLE_BUTTON = 0x20300,
  STYLE_BUTTON_DISABLED = 0x20302,
  STYLE_PRICE = 0x8300,
  LIST_STYLE_READ_ONLY = 0x1000,
  ROW_STYLE_READ_ONLY = 0x1000,
  FLIGHT_STYLE = 32,
  TEXT_CHECKOUT = 38536,
  TEXT_CLOSE = 40,
  TEXT_CART = 32947,
  TEXT_LEAVE = 38551,
  TEXT_REMOVE = 40824,
  TEXT_QUANTITY = 34888,
  TEXT_QUANTITY_VALUE = 4,
  COLOR_ZERO = 0xFFFF0000,
  COLOR_NAME = 0xFFF0F0F0,
  QUANTITY_CHARS = 2,
  ART_TEX_OP = 7,
  ROW_MSG_LEAVING = 72,  // the list fades the row out: it stands for no record now
};

// Codes are unique within one parent, so each group starts again at 0. CHILD_VIEW_1 and
// CHILD_VIEW_2 must stay 1 and 2: ShowEntry and Position take code - 1 as the index of the view's
// spring.
enum : int32_t {
  CHILD_OFFER = 0,
  CHILD_VIEW_1 = 1,
  CHILD_VIEW_2 = 2,
  CHILD_FLIGHT = 3,
  NAV_CART = 0,
  NAV_CHECKOUT = 1,
  NAV_LEAVE = 2,
  NAV_LIST = 3,
  LIST_VIEW = 0,
  LIST_CHECKOUT = 1,
  LIST_CLOSE = 2,
  ROW_REMOVE = 0,
  ROW_QUANTITY = 1,
  ROW_NAME = 2,
  ROW_PRICE = 3,
  ROW_PICTURE = 4,
};

// The same 0.25 as in the springs of the two detail views, so fade and slide run at a matching
// pace. Change them together.
constexpr float FADE_TIME = 0.25f;
constexpr float PANEL_FADE_TIME = 0.125f;

// Candidate records of each category in order of preference; SetCategory shows the first one the
// cart lists. Row 1 fills all 41 places. Row 0 has 25 records and needs its end mark, as the rest
// of the row is zero-filled and would read as record 0.
const uint32_t PRESELECT[2][41] = {
    {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63,
     STORE_ENTRY_NONE},
    {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76, 74, 75, 79, 77, 78, 73, 71,
     72, 70, 68, 69, 61, 58, 59, 60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19},
};

// Small numbers travel in the pointer argument of a message itself. The value is cut to 32 bits
// and must not be dereferenced; Arg is the inverse.
uint32_t Value(const void *param) {
  return (uint32_t)(uintptr_t)param;
}

void *Arg(uint32_t value) {
  return (void *)(uintptr_t)value;
}

// A zero frame gives zero, so a failed lookup can be passed on and tested once at the end.
uint32_t Child(uint32_t frame, int32_t code) {
  return frame ? FrameGetChild(frame, code) : 0;
}

// A store button is its square picture beside its label.
FramePoint ButtonSize(uint32_t parent, int32_t code, float height) {
  const uint32_t button = Child(parent, code);
  // A missing button has no size, so the rows and widths summed from these sizes leave no gap for
  // it.
  if (!button)
    return {};
  FramePoint label = {};
  if (uint32_t text = Child(button, 0))
    FrameMeasure(&label, text, FramePoint{0, 0});
  // Label, square picture and half a font height as the gap. With a label 80 wide, height 32 and
  // font height 16 the button is 80 + 32 + 8 = 120 wide.
  return {label.x + height + FrameGetFontHeight(button) / 2, height};
}

// Records whose reduced price comes from the cart's half price row. StoreCartRowPrice asks this
// after the cart has called the record discounted; being in this set alone reduces nothing.
bool IsHalfPriced(uint32_t index) {
  return (index >= 7 && index <= 12) || index == 14 || index == 17 ||
         (index >= 31 && index <= 36) || index == 63;
}

// ---------------------------------------------------------------------------
// Catalogue frame

class CStoreCatalogue : public CUiWindow {
public:
  // The children come first because SetCategory may show a record at once, and ShowEntry sends it
  // to a detail view. Both views start transparent and are faded in by ShowEntry.
  void OnCreate(void *) override {
    const uint32_t f = m_frameId;
    if (uint32_t offer = FrameCreate(f, 0x300, CHILD_OFFER, StoreEntryListProc, nullptr, nullptr))
      FrameAddClass(offer, StorePanelProc, 0);
    for (int32_t code : {CHILD_VIEW_1, CHILD_VIEW_2}) {
      const CtlViewPage page = {0, StoreDetailsProc, nullptr};
      if (uint32_t view = FrameCreate(f, STYLE_VIEW, code, UiCtlViewProc, (void *)&page, nullptr)) {
        FrameAddClass(view, StorePanelProc, 0);
        FrameSetOpacity(view, 0);
      }
    }
    // Keeps CATEGORY_NONE if no receiver of the broadcast fills in an answer, and the offer bar
    // then stays out.
    uint32_t asked = CATEGORY_NONE;
    FrameBroadcastMessage(STORE_MSG_GET_CATEGORY, nullptr, &asked);
    SetCategory(asked);
    for (uint32_t msg : {(uint32_t)FRAME_MSG_RENDER, (uint32_t)STORE_MSG_SHOW_ENTRY,
                         (uint32_t)STORE_MSG_CATEGORY_CHANGED})
      FrameRegisterMessage(f, msg);
  }

  // Brings the offer bar in and shows a first record if the category has a listed one. Without a
  // cart, a candidate or a real category the bar goes out, while the detail view keeps the record
  // it has.
  void SetCategory(uint32_t c) {
    if (c == category)
      return;
    category = c;
    if (c > 1) {
      springs[2].target = 0;
      return;
    }
    CStoreCart *cart = StorePageCart();
    for (uint32_t index : PRESELECT[c]) {
      // Stops at the end mark of the shorter row before the index is used on the cart.
      if (index >= STORE_RECORDS)
        break;
      if (cart && cart->IsListed(index)) {
        springs[2].target = 1;
        ShowEntry(index);
        return;
      }
    }
    springs[2].target = 0;
  }

  // Forgetting the category matters as much as hiding the bar: SetCategory ignores a repeated
  // value, so without this, choosing the same tab after a reset would do nothing. The broadcast
  // goes out even when no category was set.
  void Reset() {
    if (category != CATEGORY_NONE) {
      category = CATEGORY_NONE;
      springs[2].target = 0;
    }
    FrameBroadcastMessage(STORE_MSG_STORE_PAGE_RESET, nullptr, nullptr);
  }

  void ShowEntry(uint32_t r) {
    // Besides saving work, this ends the echo: the closing broadcast carries the message this
    // frame is itself registered for. shownEntry must therefore be set before broadcasting.
    if (r == shownEntry)
      return;
    shownEntry = r;
    const uint32_t old = shownView;
    // The two views take turns. From the initial 2 the first record goes to view 1, so springs[0]
    // heads for 1 and springs[1] for 0; the next record swaps them.
    shownView = old == 1 ? 2 : 1;
    springs[shownView - 1].target = 1;
    springs[old - 1].target = 0;
    const uint32_t oldView = Child(m_frameId, (int32_t)old);
    const uint32_t newView = Child(m_frameId, (int32_t)shownView);
    if (oldView)
      FrameFadeOpacity(oldView, 1, 0, FADE_TIME, 0);
    if (newView)
      FrameFadeOpacity(newView, 0, 1, FADE_TIME, FRAME_FADE_FROM_SOURCE);
    if (r == (uint32_t)-1)
      return;
    if (newView)
      FrameSendMessage(newView, STORE_ENTRY_MSG_SHOW, Arg(r), nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ENTRY, Arg(r), nullptr);
  }

  // Runs on each render message: steps the three springs by the elapsed time, then places the
  // children from their values. ShowEntry and SetCategory set targets and leave the movement to
  // this.
  void Position() {
    const float dt = FrameGetElapsed();
    for (StoreSpring1 &s : springs)
      StoreSpringStep(s.smoothTime, dt, &s.value, s.target, &s.velocity);
    FramePoint size = {};
    FrameGetPlacement(m_frameId, nullptr, &size, nullptr, nullptr);
    const float w = size.x, h = size.y;
    if (uint32_t offer = Child(m_frameId, CHILD_OFFER)) {
      // At spring value 0 the bar lies at x = -340 and ends at -50, outside the frame; at 1 it
      // lies at -10.
      FrameSetRect(offer, {springs[2].value * 330 - 340, h - 66}, {290, 66});
      // Parked outside the frame, the bar is not seen.
      const bool parked = springs[2].target == 0 && springs[2].value < 0.01f;
      // True when the bar is shown but parked, or hidden but needed, so FrameShow is called on a
      // change and not on each render.
      if (FrameIsShown(offer) == parked)
        FrameShow(offer, !parked);
    }
    for (int32_t code : {CHILD_VIEW_1, CHILD_VIEW_2}) {
      const uint32_t view = Child(m_frameId, code);
      if (!view)
        continue;
      FramePoint want = {};
      // The page is measured at the width it will get, as its height depends on how its text
      // wraps.
      FrameMeasure(&want, view, FramePoint{std::max(w - 340, 1.0f), std::max(h - 185, 1.0f)});
      const float viewWidth = std::max(w - 340, 1.0f);
      // The inner max keeps the upper bound at 1 or more. In a frame lower than 186 it would
      // otherwise fall below the lower bound, which std::clamp does not allow.
      const float viewHeight = std::clamp(want.y, 1.0f, std::max(h - 185, 1.0f));
      // In a frame of 1000 by 700 with a page 400 high, the view is 660 wide and lies at y = 275.
      // At spring value 1 its x is 315, leaving 25 at the right; at 0 it is 1315, beyond the right
      // edge.
      FrameSetRect(view, {(1 - springs[code - 1].value) * w + 315, h - viewHeight - 25},
                   {viewWidth, viewHeight});
    }
  }

  // The details page hands over its picture and where its description
  // lies; the flight ends on the cart button.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId != 6 || (n->childCode != CHILD_VIEW_1 && n->childCode != CHILD_VIEW_2) ||
        !n->a)
      return;
    // The payload is a run of 32-bit words: the record, then the start point as two floats, then
    // the start size as two floats. The floats are copied out with memcpy rather than read through
    // a uint32_t pointer.
    const auto *record = (const uint32_t *)n->a;
    FramePoint start = {}, startSize = {};
    memcpy(&start, record + 1, sizeof(start));
    memcpy(&startSize, record + 3, sizeof(startSize));
    const uint32_t view = Child(m_frameId, n->childCode);
    // The view reports the point in its own coordinates, but the flight is a child of this frame,
    // so the point is converted.
    FramePoint from = start;
    if (view)
      FrameConvertPoint(&from, view, start, m_frameId);
    FrameRect cart = {};
    // The parent answers through the last argument. The rectangle keeps its zeros if it does not,
    // and the flight then heads for the origin with an end size of 0.
    FrameNotifyParent(m_frameId, 6, nullptr, &cart);
    // One flight at a time: a second record added quickly replaces the one in the air, which frees
    // its child code for the new frame.
    if (uint32_t old = Child(m_frameId, CHILD_FLIGHT))
      FrameDestroy(old);
    // The moving picture is square, so the shorter side of the start area is used for both.
    const float side = std::min(startSize.x, startSize.y);
    // The target is the middle of the cart button's x range at its y1 edge, with the button's
    // shorter side as end size. A button from 100, 10 to 180, 42 gives the point 140, 42 and size
    // 32.
    StoreFlightValue value = {record[0], from.x, from.y, side, side,
                              (cart.x0 + cart.x1) / 2, cart.y1, 0,
                              std::min(cart.x1 - cart.x0, cart.y1 - cart.y0)};
    if (uint32_t flight = FrameCreate(m_frameId, FLIGHT_STYLE, CHILD_FLIGHT, StoreFlyToCartProc,
                                      &value, nullptr))
      FrameSetZOrder(flight, 3);
  }

  // The first two move detail views 1 and 2, the third the offer bar. Target 1 is in place, target
  // 0 out of sight.
  StoreSpring1 springs[3] = {{0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.125f, 0, 0, 0}};
  uint32_t shownView = 2;
  // Differs from CATEGORY_NONE on purpose of the first call: SetCategory returns early on an equal
  // value, and this equals none of 0, 1 and 2.
  uint32_t category = (uint32_t)-1;
  uint32_t shownEntry = (uint32_t)-1;
};

// ---------------------------------------------------------------------------
// Category tabs

class CStoreCategoryTabs : public CUiWindow {
public:
  void OnCreate(void *) override {
    FrameCreate(m_frameId, 0x10000, 0, StoreTabButtonProc, (void *)TextEncodeId(32944), nullptr);
    FrameCreate(m_frameId, 0x1000, 1, StoreTabButtonProc, (void *)TextEncodeId(32943), nullptr);
  }
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId != 6 || (n->childCode != 0 && n->childCode != 1))
      return;
    StorePageClick();
    // Both buttons are told, the clicked one 1 and the other 0, so the old tab loses its mark
    // together with the new one gaining it.
    for (int32_t tab = 0; tab < 2; ++tab)
      if (uint32_t button = Child(m_frameId, tab))
        FrameSendMessage(button, STORE_TAB_MSG_SET_SELECTED, Arg(tab == n->childCode), nullptr);
    // Tab order and category numbers run opposite ways: tab 0 selects category 1 and tab 1
    // category 0.
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, Arg(n->childCode == 0 ? 1 : 0), nullptr);
  }
  void OnDraw(const FrameDrawRec *draw) override {
    if (!draw || !(draw->dirtyLayers & 1))
      return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(STORE_ART_CATEGORY_TABS, path);
    FrameContentAddArt(m_frameId, draw->frameRect, path, Coord2u(64, 64), FramePoint{0, 0},
                       FramePoint{64, 64}, ART_TEX_OP, 0, 4, nullptr);
  }
  // Side by side from the right edge, tab 0 rightmost.
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    float x = layout->clientWidth;
    const float height = 2 * FrameGetFontHeight(m_frameId);
    for (int32_t tab = 0; tab < 2; ++tab) {
      FramePoint size = ButtonSize(m_frameId, tab, height);
      // Each tab gets at most half the width, so both fit however long their labels are. In a
      // width of 300, tabs of 120 and 100 land at x = 180 and x = 80.
      size.x = std::min(size.x, layout->clientWidth / 2);
      x -= size.x;
      if (uint32_t button = Child(m_frameId, tab))
        FrameSetRect(button, {x, layout->clientHeight - size.y}, size);
    }
  }
};

// ---------------------------------------------------------------------------
// Navigation bar

uint32_t StoreButton(uint32_t parent, uint32_t style, int32_t code, uint32_t text) {
  return FrameCreate(parent, style, code, StoreTabButtonProc, (void *)TextEncodeId(text), nullptr);
}

class CStoreNavBar : public CUiWindow {
public:
  void OnCreate(void *) override {
    const uint32_t f = m_frameId;
    StoreButton(f, 0x4300, NAV_CART, TEXT_CART);
    // Starts disabled; the list's notification 70 enables it once the cart has an entry.
    if (uint32_t checkout = StoreButton(f, 0x8300, NAV_CHECKOUT, TEXT_CHECKOUT))
      FrameEnable(checkout, false);
    StoreButton(f, 0x2300, NAV_LEAVE, TEXT_LEAVE);
    // Made after the buttons, because a list created over a filled cart reports 70 while adding
    // its rows, and the handler looks up the cart and checkout buttons.
    if (uint32_t list = FrameCreate(f, 0x300, NAV_LIST, StoreCartListProc, nullptr, nullptr)) {
      FrameSetZOrder(list, 2);
      FrameSetOpacity(list, 0);
    }
    FrameSetMouseFlags(f, 0, 0xFFFFFFFF);
    FrameRegisterMessage(f, FRAME_MSG_RENDER);
    FrameRegisterMessage(f, STORE_MSG_STORE_PAGE_RESET);
  }

  void Pulse(uint32_t on) {
    if (uint32_t cart = Child(m_frameId, NAV_CART))
      FrameSendMessage(cart, STORE_TAB_MSG_PULSE, Arg(on), nullptr);
  }

  // The caller must provide two points: the position goes to the first and the size, not the far
  // corner, to the second. Without a cart button both stay as they were.
  void CartRect(FramePoint *out) {
    if (uint32_t cart = Child(m_frameId, NAV_CART))
      FrameGetPlacement(cart, &out[0], &out[1], nullptr, nullptr);
  }

  // Runs on each render message. The list lies outside the bar, its far edge fixed at y = -61, and
  // grows from there to 370 as the panel spring goes to 1. Its right edge is 10 short of the
  // bar's.
  void Animate() {
    StoreSpringStep(panel.smoothTime, FrameGetElapsed(), &panel.value, panel.target,
                    &panel.velocity);
    const uint32_t list = Child(m_frameId, NAV_LIST);
    if (!list)
      return;
    FramePoint size = {};
    FrameGetPlacement(m_frameId, nullptr, &size, nullptr, nullptr);
    // A closed panel keeps a height of 1, so the list does not get an empty or negative size.
    const float height = std::max(370 * panel.value, 1.0f);
    FrameSetRect(list, {size.x - 385, -61 - height}, {375, height});
    // Fades start where the panel is about 55 high (370 * 0.15). fadedOut lets each fade start
    // once per crossing; without it the fade would restart on every render. Comparing the target
    // exactly works because it is set to 0 or 1 and nothing between.
    if (panel.target == 0 && panel.value < 0.15f && !fadedOut) {
      FrameFadeOpacity(list, 1, 0, PANEL_FADE_TIME, 0);
      fadedOut = true;
    } else if (panel.target == 1 && panel.value > 0.15f && fadedOut) {
      FrameFadeOpacity(list, 0, 1, PANEL_FADE_TIME, 0);
      fadedOut = false;
    }
  }

  // Notification numbers depend on the sender. From a button 6 is a click; from the list 70 tells
  // whether the cart is filled, 71 asks for checkout and 72 for closing. Towards its own parent
  // the bar uses 70 for checkout and 71 for leaving, so the list's 71 goes up as 70.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n)
      return;
    switch (n->childCode) {
      case NAV_CART:
        if (n->notifyId == 6)
          panel.target = panel.target == 0 ? 1 : 0;
        break;
      case NAV_CHECKOUT:
        if (n->notifyId == 6)
          FrameNotifyParent(m_frameId, 70, nullptr, nullptr);
        break;
      case NAV_LEAVE:
        if (n->notifyId == 6)
          FrameNotifyParent(m_frameId, 71, nullptr, nullptr);
        break;
      case NAV_LIST:
        if (n->notifyId == 71) {
          FrameNotifyParent(m_frameId, 70, nullptr, nullptr);
        } else if (n->notifyId == 72) {
          panel.target = 0;
          if (uint32_t cart = Child(m_frameId, NAV_CART))
            FrameContentInvalidate(cart);
        } else if (n->notifyId == 70) {
          // The argument is the number itself, not a pointer to it.
          const uint32_t filled = Value(n->a) ? 1 : 0;
          Pulse(filled);
          if (uint32_t checkout = Child(m_frameId, NAV_CHECKOUT)) {
            FrameEnable(checkout, filled != 0);
            FrameContentInvalidate(checkout);
          }
          // The panel follows the cart on each report: an added record opens it again even if the
          // user had closed it, and removing the last one closes it.
          panel.target = (float)filled;
        }
        break;
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    // In one row from the right edge: cart, checkout, leave.
    const float height = std::min(layout->clientHeight, 32.0f);
    float x = layout->clientWidth;
    // Placed from the right edge inwards, so the order here is the reverse of the order on screen.
    for (int32_t code : {NAV_LEAVE, NAV_CHECKOUT, NAV_CART}) {
      const FramePoint size = ButtonSize(m_frameId, code, height);
      x -= size.x;
      if (uint32_t button = Child(m_frameId, code))
        FrameSetRect(button, {x, layout->clientHeight - height}, size);
    }
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    // One font height of slack beside the buttons, which are measured at 32, the greatest height
    // OnLayout gives them.
    float width = FrameGetFontHeight(m_frameId);
    for (int32_t code : {NAV_CART, NAV_CHECKOUT, NAV_LEAVE})
      width += ButtonSize(m_frameId, code, 32).x;
    *measure->desired = {width, 32};
  }

  StoreSpring1 panel = {0.25f, 0, 0, 0};
  // Matches the opacity 0 set in OnCreate. Were it false, the first opening would not fade the
  // list in.
  bool fadedOut = true;
};

// ---------------------------------------------------------------------------
// Cart list

class CStoreCartList : public CUiWindow {
public:
  // Read from the frame's style, so it holds already during OnCreate. A read-only list has no
  // buttons, and its rows hide the remove button and disable the quantity.
  bool ReadOnly() const { return FrameTestStyles(m_frameId, LIST_STYLE_READ_ONLY) != 0; }

  void OnCreate(void *) override {
    const uint32_t f = m_frameId;
    const bool readOnly = ReadOnly();
    FrameAddClass(f, StorePanelProc, readOnly ? 0u : 1u);
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    FrameCreate(f, readOnly ? (uint32_t)STYLE_VIEW : (uint32_t)STYLE_VIEW_EDITABLE, LIST_VIEW, UiCtlViewProc,
                (void *)&page, nullptr);
    const CStoreCart *cart = StorePageCart();
    if (!readOnly) {
      // Sets the state for an empty cart, where no row follows. With entries, each AddRow below
      // calls UpdateCheckout, which also looks at the quantities.
      const bool empty = !cart || !cart->Count();
      if (uint32_t checkout = FrameCreate(f, empty ? (uint32_t)STYLE_BUTTON_DISABLED : (uint32_t)STYLE_BUTTON,
                                          LIST_CHECKOUT, UiCtlBtnProc, nullptr, nullptr))
        CtlBtnSetCodedText(checkout, TextEncodeId(TEXT_CHECKOUT));
      if (uint32_t close = FrameCreate(f, STYLE_BUTTON, LIST_CLOSE, UiCtlBtnProc, nullptr, nullptr))
        CtlBtnSetCodedText(close, TextEncodeId(TEXT_CLOSE));
    }
    // A list made after the cart was filled starts with its entries.
    for (uint32_t i = 0; cart && i < cart->Count(); ++i)
      AddRow(StoreRecordIndex(cart->entries[i].record));
    for (uint32_t msg : {(uint32_t)STORE_MSG_CART_ADDED, (uint32_t)STORE_MSG_CART_REMOVED,
                         (uint32_t)STORE_MSG_CART_QUANTITY})
      FrameRegisterMessage(f, msg);
  }

  uint32_t View() const { return Child(m_frameId, LIST_VIEW); }

  void AddRow(uint32_t record) {
    const uint32_t view = View();
    if (!view || record >= STORE_RECORDS)
      return;
    // Item codes count up and are not reused, so a new row cannot clash with one that is still
    // fading out.
    const uint32_t row = CtlFrameListAddItem(view, ReadOnly() ? (uint32_t)ROW_STYLE_READ_ONLY : 0u, nextRow++,
                                             StoreCartRowProc, Arg(record));
    if (row)
      FrameFadeOpacity(row, 0, 1, FADE_TIME, FRAME_FADE_FROM_SOURCE);
    if (!ReadOnly()) {
      const CStoreCart *cart = StorePageCart();
      FrameNotifyParent(m_frameId, 70, Arg(cart && cart->Count() ? 1 : 0), nullptr);
      UpdateCheckout();
    }
  }

  // The row of a record; a row on its way out answers none.
  uint32_t RowOf(uint32_t record) const {
    // Asks each row instead of keeping a table, because a remap changes a row's record without the
    // list taking part. The search runs over all codes handed out so far and skips those without a
    // frame. The record must be a real index: STORE_ENTRY_NONE would match a row on its way out.
    const uint32_t view = View();
    for (uint32_t code = 0; view && code < nextRow; ++code) {
      const uint32_t row = CtlFrameListGetItemFrameId(view, code);
      // Set anew for each row, so one that does not answer cannot pass for the row before it.
      uint32_t answer = STORE_ENTRY_NONE;
      if (row)
        FrameSendMessage(row, STORE_ROW_MSG_RECORD, nullptr, &answer);
      if (row && answer == record)
        return row;
    }
    return 0;
  }

  void OnRemoved(uint32_t record) {
    if (uint32_t row = RowOf(record)) {
      // Must come before the fade. The row lives on for its 0.25 and would otherwise still answer
      // for the record; if that is added again meanwhile, quantity changes could go to the dying
      // row.
      FrameSendMessage(row, ROW_MSG_LEAVING, nullptr, nullptr);
      FrameFadeOpacity(row, 1, 0, FADE_TIME, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
    }
    // The count comes from the cart and not from the rows, which still include the one fading out.
    const CStoreCart *cart = StorePageCart();
    FrameNotifyParent(m_frameId, 70, Arg(cart && cart->Count() ? 1 : 0), nullptr);
    UpdateCheckout();
  }

  // The pair holds the record first and its new quantity second. Checkout is looked at again even
  // without a matching row, since a quantity of 0 anywhere blocks it.
  void OnQuantity(const StoreCartPair *pair) {
    if (!pair)
      return;
    if (uint32_t row = RowOf(pair->first))
      FrameSendMessage(row, STORE_ROW_MSG_QUANTITY, Arg(pair->second), nullptr);
    UpdateCheckout();
  }

  void UpdateCheckout() {
    const uint32_t checkout = Child(m_frameId, LIST_CHECKOUT);
    const CStoreCart *cart = StorePageCart();
    if (checkout)
      FrameEnable(checkout, cart && StoreCartCheckoutAllowed(*cart));
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId != 6)
      return;
    if (n->childCode == LIST_CHECKOUT) {
      FrameNotifyParent(m_frameId, 71, nullptr, nullptr);
      StorePageClick();
    } else if (n->childCode == LIST_CLOSE) {
      FrameNotifyParent(m_frameId, 72, nullptr, nullptr);
      StorePageClick();
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const float w = layout->clientWidth, h = layout->clientHeight;
    const uint32_t view = View();
    if (ReadOnly()) {
      if (view)
        FrameSetRect(view, {10, 0}, {std::max(w - 10, 1.0f), std::max(h - 10, 1.0f)});
      return;
    }
    // With a list of 375 by 370 and buttons of 100 by 24 and 60 by 24, checkout lies at 265, 336
    // and close at 195, 336. The view then gets 355 by 316, starting at 10, 10.
    const FramePoint checkout = StorePageMeasure(m_frameId, LIST_CHECKOUT);
    const FramePoint close = StorePageMeasure(m_frameId, LIST_CLOSE);
    if (uint32_t button = Child(m_frameId, LIST_CHECKOUT))
      FrameSetRect(button, {w - 10 - checkout.x, h - 10 - checkout.y}, checkout);
    if (uint32_t button = Child(m_frameId, LIST_CLOSE))
      FrameSetRect(button, {w - 20 - checkout.x - close.x, h - 10 - close.y}, close);
    const float top = h - 10 - std::max(checkout.y, close.y) - 10;
    // The bar shrinks this list to a height of 1 while closed, where the subtraction goes below
    // zero; the lower bound of 1 keeps the size valid.
    if (view)
      FrameSetRect(view, {10, 10}, {std::max(w - 20, 1.0f), std::max(top - 10, 1.0f)});
  }

  // The next item code, and so also the upper end of the search in RowOf.
  uint32_t nextRow = 0;
};

// ---------------------------------------------------------------------------
// Cart row

class CStoreCartRow : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    record = Value(createParam);
    const uint32_t f = m_frameId;
    const bool readOnly = FrameTestStyles(f, ROW_STYLE_READ_ONLY) != 0;
    if (uint32_t remove = FrameCreate(f, STYLE_BUTTON, ROW_REMOVE, UiCtlBtnProc, nullptr, nullptr)) {
      CtlBtnSetCodedText(remove, TextEncodeId(TEXT_REMOVE));
      FrameShow(remove, !readOnly);
    }
    const UiCtlLabelEditCreate edit = {CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_HIDE_SCROLL,
                                       TextEncodeId(TEXT_QUANTITY)};
    if (uint32_t quantity = FrameCreate(f, 0x300, ROW_QUANTITY, UiCtlLabelEditProc, (void *)&edit,
                                        nullptr)) {
      FrameAddClass(quantity, StoreTextFilterProc, 0);
      // One line high: the edit would take all the room below its label.
      if (uint32_t field = FrameGetChild(quantity, 0))
        FrameSetMaxSize(field, 0, (int32_t)(1.5f * FrameGetFontHeight(field)) + 1);
      FrameSendMessage(quantity, CTL_EDIT_MSG_SET_MAX_CHARS, Arg(QUANTITY_CHARS + 1), nullptr);
      FrameEnable(quantity, !readOnly);
    }
    if (uint32_t name = FrameCreate(f, 0x300, ROW_NAME, CtlTextProc, nullptr, nullptr))
      CtlTextSetCodedText(name, TextEncodeId(StorePageRecordWord(record, STORE_WORD_TITLE)));
    FrameCreate(f, STYLE_PRICE, ROW_PRICE, StorePriceProc, nullptr, nullptr);
    FrameCreate(f, 0x300, ROW_PICTURE, FrameDefProc, nullptr, nullptr);
    // An added or removed record can change the discount of the others, so each row prices itself
    // again on both messages.
    for (uint32_t msg : {(uint32_t)STORE_MSG_CART_ADDED, (uint32_t)STORE_MSG_CART_REMOVED,
                         (uint32_t)STORE_MSG_CART_REMAPPED})
      FrameRegisterMessage(f, msg);
    const CStoreCart *cart = StorePageCart();
    // Comes after the children are made, since the quantity's text and the name's colour are sent
    // to them.
    SetQuantity(cart ? cart->QuantityOf(record) : 0);
    UpdatePrice();
  }

  // Changes the display and not the cart. The number is encoded as text and set on the row under
  // key 1; OnDecodedText then receives the decoded string and puts it into the edit field.
  void SetQuantity(uint32_t q) {
    const char16_t *coded = TextEncodeIdArgs(TEXT_QUANTITY_VALUE, 1, q, 0);
    FrameSetCodedText(m_frameId, coded, 1);
    Colour(q);
  }
  void Colour(uint32_t q) {
    // A zero quantity turns the name red, marking the row that makes StoreCartCheckoutAllowed
    // refuse.
    if (uint32_t name = Child(m_frameId, ROW_NAME))
      CtlTextSetColor(name, q == 0 ? COLOR_ZERO : COLOR_NAME);
  }

  void OnDecodedText(const FrameDecodedText *decoded) override {
    // Key 1 is the one SetQuantity set the text with; other texts of the row are not meant for the
    // field.
    if (!decoded || decoded->key != 1 || !decoded->text)
      return;
    if (uint32_t quantity = Child(m_frameId, ROW_QUANTITY))
      FrameSendMessage(quantity, CTL_EDIT_MSG_SET_TEXT, (void *)decoded->text, nullptr);
  }

  void UpdatePrice() {
    const CStoreCart *cart = StorePageCart();
    if (!cart)
      return;
    StorePriceRecord price;
    StoreCartRowPrice(*cart, record, &price);
    if (uint32_t text = Child(m_frameId, ROW_PRICE))
      FrameSendMessage(text, STORE_CTL_MSG_SET_PRICE, &price, nullptr);
  }

  // Each row hears of every remap and acts on its own record. For the pair 3, 9 the row of record
  // 3 becomes that of 9, and the list finds it under 9 from then on. The record is replaced first
  // because price and title are read through it.
  void OnRemapped(const StoreCartPair *pair) {
    if (!pair || pair->first != record)
      return;
    record = pair->second;
    UpdatePrice();
    if (uint32_t name = Child(m_frameId, ROW_NAME))
      CtlTextSetCodedText(name, TextEncodeId(StorePageRecordWord(record, STORE_WORD_TITLE)));
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId != 6)
      return;
    CStoreCart *cart = StorePageCart();
    if (n->childCode == ROW_REMOVE) {
      // The row stays visible while it fades, so both controls are switched off before the record
      // goes and a second click finds nothing to act on.
      if (uint32_t remove = Child(m_frameId, ROW_REMOVE))
        FrameEnable(remove, false);
      if (uint32_t quantity = Child(m_frameId, ROW_QUANTITY))
        FrameEnable(quantity, false);
      // The cart may no longer hold the record, and a row on its way out stands for
      // STORE_ENTRY_NONE, so presence is checked before the call.
      if (cart && cart->IndexOf(record) != (uint32_t)-1)
        cart->Remove(record);
      StorePageClick();
    } else if (n->childCode == ROW_QUANTITY) {
      const uint32_t quantity = Child(m_frameId, ROW_QUANTITY);
      // Five characters, all zero. If there is no field or its text is empty, the loop below stops
      // at once and the quantity is 0.
      char16_t text[QUANTITY_CHARS + 3] = {};
      if (quantity)
        FrameSendMessage(quantity, CTL_EDIT_MSG_GET_TEXT, Arg(QUANTITY_CHARS + 3), text);
      // Only digits reach the field; the count is as typed.
      uint32_t q = 0;
      // Reads up to four digits and stops at the first other character, so the index stays inside
      // the buffer and the result at 9999 or less. For "12", q goes from 0 to 1 to 12.
      for (uint32_t i = 0; i < 4 && text[i] >= u'0' && text[i] <= u'9'; ++i)
        q = q * 10 + (uint32_t)(text[i] - u'0');
      if (cart && cart->IndexOf(record) != (uint32_t)-1)
        cart->SetQuantity(record, q);
      Colour(q);
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const float b = StorePageHalfFont(m_frameId);
    // The room still free. Each child placed takes its part, and the gaps are cut off between
    // them: picture, remove and quantity from the left, price from the right. The name comes last
    // because it fills what remains.
    FrameRect m = {b, 0, layout->clientWidth - b, layout->clientHeight};
    const uint32_t across = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH;
    StorePagePlace(m_frameId, ROW_PICTURE, across, &m, 16, 16);
    FrameMarginsShrink(b, FRAME_MARGINS_LEFT, &m);
    StorePagePlace(m_frameId, ROW_REMOVE, across, &m);
    FrameMarginsShrink(b, FRAME_MARGINS_LEFT, &m);
    if (uint32_t quantity = Child(m_frameId, ROW_QUANTITY)) {
      // The label and room for two digits.
      const float font = FrameGetFontHeight(quantity);
      // With a label 60 wide and a font height of 16 this gives 60 + 32 = 92, at a height of 24.
      const float width = UiCtlLabelEditGetLabelSize(quantity).x + 2 * font;
      StorePagePlace(m_frameId, ROW_QUANTITY, across, &m, width, 1.5f * font);
    }
    FrameMarginsShrink(b, FRAME_MARGINS_LEFT, &m);
    StorePagePlace(m_frameId, ROW_PRICE,
                   FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH, &m);
    FrameMarginsShrink(b, FRAME_MARGINS_RIGHT, &m);
    StorePagePlace(m_frameId, ROW_NAME, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH,
                   &m);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (!measure || !measure->desired)
      return;
    // The picture's side is the least height. The quantity is not measured; its 1.5 font heights,
    // as used in OnLayout, enter two lines below.
    float h = 16;
    for (int32_t code : {ROW_REMOVE, ROW_NAME, ROW_PRICE})
      h = std::max(h, StorePageMeasure(m_frameId, code).y);
    h = std::max(h, 1.5f * FrameGetFontHeight(m_frameId));
    *measure->desired = {measure->availWidth, h + StorePageHalfFont(m_frameId)};
  }
  void OnDraw(const FrameDrawRec *draw) override {
    if (!draw || !(draw->dirtyLayers & 1))
      return;
    FramePoint pos = {}, size = {};
    // The picture child is an empty frame that reserves the place. The row draws the art itself,
    // so the child's position is moved by the row's client origin.
    if (uint32_t picture = Child(m_frameId, ROW_PICTURE)) {
      FrameGetPlacement(picture, &pos, &size, nullptr, nullptr);
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(STORE_ART_CART_ROW, path);
      const FrameRect at = {draw->clientRect.x0 + pos.x, draw->clientRect.y0 + pos.y,
                            draw->clientRect.x0 + pos.x + size.x, draw->clientRect.y0 + pos.y + size.y};
      FrameContentAddArt(m_frameId, at, path, Coord2u(16, 16), FramePoint{0, 0}, FramePoint{16, 16},
                         ART_TEX_OP, 0, 0, nullptr);
    }
  }

  // Holds a real record from OnCreate until ROW_MSG_LEAVING puts STORE_ENTRY_NONE back.
  uint32_t record = STORE_ENTRY_NONE;
};

}  // namespace

// Fills in the current price row and, for a discounted record, the regular price to show with it.
// The result is cleared first, so an index out of range yields zero prices with the currency set,
// and an undiscounted record a regular price of 0.
void StoreCartRowPrice(const CStoreCart &cart, uint32_t index, StorePriceRecord *out) {
  *out = {};
  out->currency = cart.currency;
  if (index >= STORE_RECORDS)
    return;
  cart.GetPriceRow(index, out->price);
  if (!cart.IsDiscounted(index, true))
    return;
  // Taken before GetHalfPriceRow overwrites the price row. A currency outside the table counts as
  // 0 instead of reading past its end.
  const float row = cart.currency < NET_SHOP_CURS ? out->price[cart.currency] : 0;
  // Two kinds of discount. Here the row read above is the regular price and the half price row
  // replaces it; otherwise the row is already the reduced price and the regular one is worked out
  // from it.
  if (IsHalfPriced(index)) {
    out->regularPrice = row;
    cart.GetHalfPriceRow(index, out->price);
  } else {
    out->regularPrice = cart.RegularPrice(row);
  }
}

// An empty cart is refused, and so is one with any quantity at 0: 1, 0, 3 fails, 1, 2, 3 passes. A
// zero quantity stays in the cart as an entry, so Count alone does not tell.
bool StoreCartCheckoutAllowed(const CStoreCart &cart) {
  if (!cart.Count())
    return false;
  for (uint32_t i = 0; i < cart.entries.Count(); ++i)
    if (cart.entries[i].quantity == 0)
      return false;
  return true;
}

int32_t StoreCatalogueProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The instance is reached through hdr->param, which is empty until creation has stored it.
  // Creation itself and messages without an instance go straight to UiCtlInstanceProc.
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CStoreCatalogue>(hdr);
    switch (hdr->msgId) {
      case STORE_CATALOGUE_MSG_RESET:
        page->Reset();
        return 1;
      case STORE_MSG_CATEGORY_CHANGED:
        page->SetCategory(Value(param));
        return 1;
      case STORE_MSG_SHOW_ENTRY:
        page->ShowEntry(Value(param));
        return 1;
      // Leaves the switch instead of returning, so the common handler gets the render message as
      // well.
      case FRAME_MSG_RENDER:
        page->Position();
        break;
    }
  }
  return UiCtlInstanceProc<CStoreCatalogue>(hdr, param, extra);
}

int32_t StoreCategoryTabsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreCategoryTabs>(hdr, param, extra);
}

int32_t StoreNavBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *bar = UiCtlInstance<CStoreNavBar>(hdr);
    switch (hdr->msgId) {
      // The answer goes to extra, which must point to two FramePoint values, position and size.
      case STORE_PAGE_MSG_FILL2:
        if (extra)
          bar->CartRect((FramePoint *)extra);
        return 1;
      case STORE_PAGE_MSG_THIRD:
        if (uint32_t leave = Child(hdr->frameId, NAV_LEAVE))
          if (uint32_t label = Child(leave, 0))
            CtlTextSetCodedText(label, TextEncodeId(TEXT_LEAVE));
        return 1;
      case STORE_PAGE_MSG_CHECKOUT:
        // The store base hands the flag by reference.
        bar->Pulse(param ? *(const uint32_t *)param : 0);
        return 1;
      // Closes the panel and stops the pulse. Animate does the visible part over the following
      // renders.
      case STORE_MSG_STORE_PAGE_RESET:
        bar->panel.target = 0;
        bar->Pulse(0);
        return 1;
      case FRAME_MSG_RENDER:
        bar->Animate();
        break;
    }
  }
  return UiCtlInstanceProc<CStoreNavBar>(hdr, param, extra);
}

int32_t StoreCartListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CStoreCartList>(hdr);
    switch (hdr->msgId) {
      case STORE_MSG_CART_ADDED:
        list->AddRow(Value(param));
        return 1;
      case STORE_MSG_CART_REMOVED:
        list->OnRemoved(Value(param));
        return 1;
      case STORE_MSG_CART_QUANTITY:
        list->OnQuantity((const StoreCartPair *)param);
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreCartList>(hdr, param, extra);
}

int32_t StoreCartRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId != FRAME_MSG_CREATE && hdr->param && *hdr->param) {
    auto *row = UiCtlInstance<CStoreCartRow>(hdr);
    switch (hdr->msgId) {
      // The answer RowOf compares. It is the row's present record, so it follows a remap and is
      // STORE_ENTRY_NONE once the row is leaving.
      case STORE_ROW_MSG_RECORD:
        if (extra)
          *(uint32_t *)extra = row->record;
        return 1;
      case STORE_ROW_MSG_QUANTITY:
        row->SetQuantity(Value(param));
        return 1;
      case ROW_MSG_LEAVING:
        row->record = STORE_ENTRY_NONE;
        return 1;
      case STORE_MSG_CART_ADDED:
      case STORE_MSG_CART_REMOVED:
        row->UpdatePrice();
        return 1;
      case STORE_MSG_CART_REMAPPED:
        row->OnRemapped((const StoreCartPair *)param);
        return 1;
    }
  }
  return UiCtlInstanceProc<CStoreCartRow>(hdr, param, extra);
}
