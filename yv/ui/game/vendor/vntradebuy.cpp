// The trader buy page: the trader's stock with the last known prices, a
// binding quote on the chosen item, and the purchase at exactly that
// price. Traders of profession-bound items add a row of profession
// filters.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnservice.h"

// Button k filters by entry k, so the order here fixes which button stands for which profession.
// Note that 10 comes before 9: button 8 filters profession 10 and button 9 filters profession 9.
// The last entry, 0, is the button without a profession, which Filter treats as a case of its own.
const uint32_t VN_TBUY_PROFESSIONS[VN_TBUY_PROF_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};

namespace {

enum : uint32_t {
  TEXT_BUY = 964,
  TEXT_EXIT = 967,
  TEXT_QUOTE = 1050,
  TEXT_HELP = 1051,
  TEXT_HELP_MATERIALS = 99907,
  TEXT_HELP_QUOTE = 1052,
  TEXT_GOLD = 1043,
  TEXT_GOLD_LABEL = 1053,
  TEXT_GOLD_UNKNOWN = 1054,
  STYLE_BUTTON = 0x20000,
  STYLE_PROF_FIRST = 0xC0100,
  STYLE_PROF = 0x40100,
  STYLE_GOLD_INV = 0xC000,
  STYLE_DETAIL = 0x1000,
  STYLE_LIST = 0x20000,
  STYLE_LIST_PAGE = 0x18000,
  STYLE_GOLD_LABEL = 0x28000,
  STYLE_ROW_LABEL = 0x8000,
  COLOR_GOLD_LABEL = 0xFFFFEAB8,
  COLOR_ROW_LABEL = 0xFFA0A0A0,
  CATEGORY_PROFESSIONS = 257,
  CATEGORY_MATERIALS = 14,
  PROFESSION_ANY = 11,
  ERROR_NOT_OFFERED = 10,
};

// One class serves both the rows of the list and the detail entry below it; Detail() tells them
// apart. The children, price and layout come from the VnTradeEntry functions further down, which
// the trader sell page uses as well.
class CVnTradeBuyItem : public CVnItem {
public:
  void CreateChildren() override {
    VnTradeEntryChildren(this, TEXT_GOLD_LABEL, TEXT_GOLD_UNKNOWN, GM_GOLD_STYLE_AFFORD);
    FrameSetFormName(m_frameId, Detail() ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
  }
  // The price travels in the pointer argument itself, so param is cast to a number and must not be
  // dereferenced.
  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    if (msgId != VN_ITEM_MSG_SET_PRICE)
      return false;
    VnTradeEntryPrice(this, (uint32_t)(uintptr_t)param);
    *result = 1;
    return true;
  }
  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    VnTradeEntryLayout(this, width, height);
  }
};

// Create ends in IDLE by way of Reset. RequestQuote then moves to REQUESTING_QUOTE, OnQuote to
// HAVE_QUOTE and Buy to BUYING. Each of these steps checks that it starts from the state before
// it, and Reset is the one way back to IDLE, whether after success, an error, a lost selection or
// a tab switch.
enum State : uint32_t { STATE_INITIAL, STATE_IDLE, STATE_REQUESTING_QUOTE, STATE_HAVE_QUOTE, STATE_BUYING };

struct TradeBuyPage {
  uint32_t m_frameId = 0;
  // The item the quote was asked for, kept apart from the list's selection because the selection
  // may change while a purchase is under way. It is 0 whenever the page is idle.
  uint32_t m_quoteItemId = 0;
  // The quoted gold price, which Buy pays unchanged. Reset sets it back to 0.
  uint32_t price = 0;
  bool professions = false;
  uint32_t nameQuantity = 0;
  State m_state = STATE_INITIAL;
  // Ids of the rows in the list, in the order they were added. Filter walks this array, so
  // whatever adds or removes a row must change it too.
  TArray<uint32_t> stock{32};
};

uint32_t Child(const TradeBuyPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The list is not a direct child of the page: it is child 0 of the content frame inside the
// scrolling view.
uint32_t List(const TradeBuyPage *p) {
  uint32_t view = Child(p, VN_TBUY_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

// The output is cleared first, so callers get 0 when there is no list or nothing is selected. A
// selected id of 0 counts as no selection.
bool Selection(const TradeBuyPage *p, uint32_t *item) {
  *item = 0;
  const uint32_t list = List(p);
  return list && CtlFrameListGetSelection(list, item) && *item;
}

// Brings the page back to idle from whatever state it is in. When it is already idle, this still
// refreshes the buttons, the detail entry and the help text, so it can be called repeatedly.
void Reset(TradeBuyPage *p) {
  // A quote that was asked for or is held must be given up at the service. A purchase already sent
  // is not cancelled here, which is why a refused purchase causes no cancel call.
  if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
    VnSvcEx().cancel(VN_KIND_TRADE_BUY);
  if (p->m_state != STATE_IDLE) {
    p->m_state = STATE_IDLE;
    p->m_quoteItemId = 0;
    p->price = 0;
  }
  if (uint32_t buy = Child(p, VN_TBUY_CHILD_BUY))
    FrameEnable(buy, false);
  if (uint32_t quote = Child(p, VN_TBUY_CHILD_QUOTE)) {
    uint32_t selected = 0;
    // The selection survives a purchase, so the same item can be quoted again straight away; with
    // no row selected the button stays off.
    FrameEnable(quote, Selection(p, &selected));
    FrameShow(quote, true);
  }
  const uint32_t detail = Child(p, VN_TBUY_CHILD_DETAIL);
  VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
  if (detail)
    FrameShow(detail, false);
  if (uint32_t help = Child(p, VN_TBUY_CHILD_HELP_QUOTE))
    FrameShow(help, true);
  // Layout places the detail entry, the quote button and the help text only while they are shown,
  // so each change of visibility needs a new layout pass.
  FrameRecalcLayout(p->m_frameId);
}

// A profession other than 0 needs an exact match, while 0 shows items of no profession and items
// marked 11. With items of professions 10, 3, 0 and 11, filter 10 shows the first and filter 0 the
// last two. An item marked 11 is therefore hidden under each single profession.
void Filter(TradeBuyPage *p, uint32_t profession) {
  const uint32_t list = List(p);
  for (uint32_t i = 0; list && i < p->stock.Count(); ++i) {
    const uint32_t own = VnSvcEx().itemProfession(p->stock[i]);
    const bool shown = profession ? own == profession : own == 0 || own == PROFESSION_ANY;
    CtlFrameListShowItem(list, p->stock[i], shown);
  }
}

// Replaces the whole stock; nothing is merged with the rows from an earlier notice. listA holds
// the item ids and listB the price for the same index.
void OnStock(TradeBuyPage *p, const CharCliTradeListNotice *n) {
  if (!n || n->kind != VN_KIND_TRADE_BUY)
    return;
  // Drops the quote first, since it belongs to a row that is about to be removed.
  Reset(p);
  const uint32_t list = List(p);
  if (!list)
    return;
  FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
  p->stock.Clear();
  for (uint32_t i = 0; i < n->count && n->listA && n->listB; ++i) {
    const uint32_t item = n->listA[i];
    // The id is the key of a row, so 0 and repeated ids are skipped. With ids 41, 41 and prices
    // 100, 200 there is one row, and it shows 100.
    if (!item || CtlFrameListGetItemFrameId(list, item)) {
      LogMsgA(2, "vendor: trader's item %u left out", item);
      continue;
    }
    const VnItemInfo info = {item};
    const uint32_t row = CtlFrameListAddItem(list, 0, item, VnTradeBuyItemProc, (void *)&info);
    VnSend(row, VN_ITEM_MSG_SET_NAME_QUANTITY, p->nameQuantity);
    // A price of 0 is passed on as it is; the row then shows the text for an unknown price instead
    // of an amount.
    VnSend(row, VN_ITEM_MSG_SET_PRICE, n->listB[i]);
    p->stock.Add(item);
  }
  // Each new stock starts with the filter of the player's primary profession, replacing a filter
  // chosen before. Profession 0 matches the last button. Filter is called directly here and does
  // not wait for the button to report its check.
  if (p->professions) {
    const uint32_t profession = VnSvcEx().primaryProfession(VnSvcEx().controlledAgent());
    for (uint32_t k = 0; k < VN_TBUY_PROF_BUTTONS; ++k)
      if (VN_TBUY_PROFESSIONS[k] == profession)
        VnSend(Child(p, VN_TBUY_CHILD_PROF_FIRST + (int32_t)k), CTL_BTN_MSG_SET_CHECKED, 1);
    Filter(p, profession);
  }
}

// Without a create record the page gets no children, registers no messages and stays in
// STATE_INITIAL.
void Create(TradeBuyPage *p, const CharCliVendorValues *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->head.kind == VN_KIND_TRADE_BUY, "service.service == CHAR_TRANSACTION_TRADE_BUY");
  // The first value is the trader's category, which decides on the profession buttons here and on
  // the help text below. The second is the quantity handed to the names of the rows and of the
  // detail entry.
  p->professions = r->values[0] == CATEGORY_PROFESSIONS;
  p->nameQuantity = r->values[1];
  if (p->professions)
    for (int32_t k = VN_TBUY_PROF_BUTTONS - 1; k >= 0; --k) {
      // Builds the form name from the index: 3 gives profBtn3 and 10 gives profBtn10. For a single
      // digit the second place already holds the terminator. This works up to index 19.
      const char16_t name[] = {u'p', u'r', u'o', u'f', u'B', u't', u'n', k >= 10 ? u'1' : (char16_t)(u'0' + k),
                               k >= 10 ? (char16_t)(u'0' + k - 10) : u'\0', u'\0'};
      // The buttons are made from the last index down. The one made first, index 10, has a style
      // that differs from the others by the bit 0x80000, so reversing the loop would also mean
      // moving that style.
      FrameCreate(frame, k == VN_TBUY_PROF_BUTTONS - 1 ? STYLE_PROF_FIRST : STYLE_PROF,
                  VN_TBUY_CHILD_PROF_FIRST + k, UiCtlBtnProc, nullptr, name);
    }
  if (uint32_t back = FrameCreate(frame, 0, VN_TBUY_CHILD_BACKGROUND, UiCtlPanelProc, nullptr, u"QuoteBackground")) {
    FrameSetClassFlags(back, UiCtlPanelProc, UI_PANEL_DARK, 0);
    // The panel covers the same rectangle as the detail entry and the quote controls, so it needs
    // a z-order of its own.
    FrameSetZOrder(back, -1);
  }
  VnMakeButton(frame, STYLE_BUTTON, VN_TBUY_CHILD_BUY, u"BtnBuy", TEXT_BUY);
  VnMakeButton(frame, STYLE_BUTTON, VN_TBUY_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  VnMakeButton(frame, STYLE_BUTTON, VN_TBUY_CHILD_QUOTE, u"BtnRequestQuote", TEXT_QUOTE);
  FrameCreate(frame, STYLE_GOLD_INV, VN_TBUY_CHILD_GOLD_INV, GmGoldProc, nullptr, u"GoldInv");
  FrameCreate(frame, STYLE_DETAIL, VN_TBUY_CHILD_DETAIL, VnTradeBuyItemProc, nullptr, u"ItemDetail");
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_TBUY_CHILD_LIST, UiCtlViewProc, nullptr, u"ListItems")) {
    const CtlViewPage page = {STYLE_LIST_PAGE, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  if (uint32_t label = VnMakeText(frame, STYLE_GOLD_LABEL, VN_TBUY_CHILD_GOLD_LABEL, u"TxtGoldLabel",
                                  TextEncodeId(TEXT_GOLD)))
    CtlTextSetColor(label, COLOR_GOLD_LABEL);
  VnMakeText(frame, 0, VN_TBUY_CHILD_HELP, u"TxtHelp",
             TextEncodeId(r->values[0] == CATEGORY_MATERIALS ? TEXT_HELP_MATERIALS : TEXT_HELP));
  VnMakeText(frame, 0, VN_TBUY_CHILD_HELP_QUOTE, u"TxtHelpQuote", TextEncodeId(TEXT_HELP_QUOTE));
  // These notices are broadcast, and VnTradeBuyProc has a case for each. A further broadcast
  // handled there needs its message added here.
  for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_TRADE_LIST, (uint32_t)UI_MSG_CHAR_TRADE_VALUES,
                       (uint32_t)UI_MSG_CHAR_VENDOR_OPEN, (uint32_t)UI_MSG_CHAR_VENDOR_CLOSE,
                       (uint32_t)UI_MSG_ITEM_GOLD})
    FrameRegisterMessage(frame, msg);
  FrameSetFormName(frame, u"VnTradeBuy");
  // Must come last: it sets up the children made above and takes the page from STATE_INITIAL to
  // STATE_IDLE, without which RequestQuote would refuse.
  Reset(p);
}

void RequestQuote(TradeBuyPage *p) {
  uint32_t item = 0;
  ASSERT_MSG(p->m_state == STATE_IDLE, "m_state == STATE_IDLE");
  if (p->m_state != STATE_IDLE || !Selection(p, &item))
    return;
  const uint32_t items[1] = {item};
  const CharTransactSide give = {0, 0, nullptr, nullptr};
  // Nothing is given yet and one item is wanted; the answer supplies the gold that Buy then puts
  // on the give side.
  const CharTransactSide recv = {0, 1, items, nullptr};
  if (uint32_t quote = Child(p, VN_TBUY_CHILD_QUOTE))
    FrameEnable(quote, false);
  // State and item are set before the call, so that even an answer arriving inside it would pass
  // the checks in OnQuote.
  p->m_state = STATE_REQUESTING_QUOTE;
  p->m_quoteItemId = item;
  VnSvcEx().requestQuote(VN_KIND_TRADE_BUY, false, give, recv);
}

// Runs when a quote arrives and again when the player's gold changes. Gold equal to the price is
// enough: at a price of 500, 499 leaves the button off and 500 turns it on.
void UpdateBuy(TradeBuyPage *p) {
  if (uint32_t buy = Child(p, VN_TBUY_CHILD_BUY))
    FrameEnable(buy, p->m_state == STATE_HAVE_QUOTE && VnSvc().gold() >= p->price);
}

// values[0] is the item and values[1] its price. An answer is dropped when no quote is awaited or
// when it names another item, which covers answers that arrive after Reset.
void OnQuote(TradeBuyPage *p, const CharCliVendorValues2 *q) {
  if (!q || p->m_state != STATE_REQUESTING_QUOTE || q->values[0] != p->m_quoteItemId)
    return;
  const uint32_t row = CtlFrameListGetItemFrameId(List(p), p->m_quoteItemId);
  ASSERT_MSG(row, "listItemFrameId");
  if (!row)
    return;
  p->m_state = STATE_HAVE_QUOTE;
  p->price = q->values[1];
  VnItemInfo info = {0};
  // The detail entry is filled from the row's own info, so both describe the same item. The row
  // keeps its last known price until the purchase succeeds.
  FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &info);
  if (uint32_t detail = Child(p, VN_TBUY_CHILD_DETAIL)) {
    FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, &info, nullptr);
    VnSend(detail, VN_ITEM_MSG_SET_NAME_QUANTITY, p->nameQuantity);
    VnSend(detail, VN_ITEM_MSG_SET_PRICE, p->price);
    FrameShow(detail, true);
  }
  // The quote button and its help share their place with the detail entry. With the button hidden,
  // the next quote has to wait until Reset shows it again.
  for (int32_t hide : {VN_TBUY_CHILD_QUOTE, VN_TBUY_CHILD_HELP_QUOTE})
    if (uint32_t frame = Child(p, hide))
      FrameShow(frame, false);
  UpdateBuy(p);
  FrameRecalcLayout(p->m_frameId);
}

void Buy(TradeBuyPage *p) {
  ASSERT_MSG(p->m_state == STATE_HAVE_QUOTE && p->m_quoteItemId, "m_state == STATE_HAVE_QUOTE");
  if (p->m_state != STATE_HAVE_QUOTE || !p->m_quoteItemId || VnSvc().gold() < p->price)
    return;
  const uint32_t items[1] = {p->m_quoteItemId};
  // The give side carries exactly the quoted gold and no items.
  const CharTransactSide give = {p->price, 0, nullptr, nullptr};
  const CharTransactSide recv = {0, 1, items, nullptr};
  if (uint32_t buy = Child(p, VN_TBUY_CHILD_BUY))
    FrameEnable(buy, false);
  // The answer may come back inside the request.
  p->m_state = STATE_BUYING;
  // Were the state still HAVE_QUOTE here, OnResult would ignore an answer given inside the call,
  // and the page would then wait in BUYING for a result that had already passed.
  VnSvc().transact(VN_KIND_TRADE_BUY, give, recv);
}

// words[0] is the kind of transaction. Despite the message names, VENDOR_CLOSE reports a completed
// purchase and VENDOR_OPEN a failure, with the error code in words[1].
void OnResult(TradeBuyPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_TRADE_BUY)
    return;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    if (p->m_state != STATE_BUYING)
      return;
    const uint32_t row = CtlFrameListGetItemFrameId(List(p), p->m_quoteItemId);
    ASSERT_MSG(row, "itemFrameId");
    // The price paid becomes the row's last known price. This has to precede Reset, which clears
    // both the price and the item id.
    VnSend(row, VN_ITEM_MSG_SET_PRICE, p->price);
    Reset(p);
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
    return;
  }
  // A failure matters only while an answer is awaited; in the other states it raises no error box.
  if (p->m_state != STATE_BUYING && p->m_state != STATE_REQUESTING_QUOTE)
    return;
  // The box has a fixed child code, so the former one is destroyed before the next is made.
  if (uint32_t old = Child(p, VN_TBUY_CHILD_ERROR))
    FrameDestroy(old);
  // The trader no longer has it: the row goes.
  if (words[1] == ERROR_NOT_OFFERED && p->m_state == STATE_REQUESTING_QUOTE && p->m_quoteItemId) {
    if (const uint32_t list = List(p))
      FrameSendMessage(list, CTL_FRAMELIST_MSG_REMOVE_ITEM, (void *)(uintptr_t)p->m_quoteItemId, nullptr);
    // Counting down keeps a deletion from shifting entries that are still to be compared.
    for (uint32_t i = p->stock.Count(); i-- > 0;)
      if (p->stock[i] == p->m_quoteItemId)
        p->stock.DeleteOrdered(i);
  }
  UiErrorBoxCreate(p->m_frameId, VN_TBUY_CHILD_ERROR, TextEncodeId(VnTransactErrorText(words[0], words[1])),
                   false, false);
  Reset(p);
}

void OnNotify(TradeBuyPage *p, const FrameNotifyRec *n) {
  // The profession buttons have consecutive child codes, so one range test covers them and the
  // offset is the index into VN_TBUY_PROFESSIONS.
  if (n->childCode >= VN_TBUY_CHILD_PROF_FIRST &&
      n->childCode < VN_TBUY_CHILD_PROF_FIRST + (int32_t)VN_TBUY_PROF_BUTTONS) {
    if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
      Filter(p, VN_TBUY_PROFESSIONS[n->childCode - VN_TBUY_CHILD_PROF_FIRST]);
    return;
  }
  switch (n->childCode) {
    case VN_TBUY_CHILD_BUY:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Buy(p);
      break;
    case VN_TBUY_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_TBUY_CHILD_QUOTE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        RequestQuote(p);
      break;
    case VN_TBUY_CHILD_LIST:
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        if (uint32_t quote = Child(p, VN_TBUY_CHILD_QUOTE))
          FrameEnable(quote, p->m_state == STATE_IDLE);
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED && p->m_state != STATE_BUYING) {
        // Losing the selection ends a quote. A purchase already sent is exempt, because OnResult
        // still needs the item id and the price.
        Reset(p);
      }
      break;
    default:
      break;
  }
}

// Heights count upward from the bottom edge. The help text and profession buttons are stacked down
// from the top, the exit and buy buttons, gold line and quote area up from the bottom, and the
// list takes what is left between top and low.
void Layout(const TradeBuyPage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = VnPlaceRow(Child(p, VN_TBUY_CHILD_HELP), m, h - m, w - 2 * m, 32) - m;
  if (p->professions) {
    // The buttons share the width evenly: at a width of 380 this is 368 / 11, about 33.5 each.
    const float side = (w - 2 * m) / (float)VN_TBUY_PROF_BUTTONS;
    for (uint32_t k = 0; k < VN_TBUY_PROF_BUTTONS; ++k)
      if (uint32_t button = Child(p, VN_TBUY_CHILD_PROF_FIRST + (int32_t)k))
        FrameSetRect(button, {m + side * k, top - 24}, {side, 24});
    top -= 24 + m;
  }
  const float buttons = VnPlaceButtons(Child(p, VN_TBUY_CHILD_EXIT), Child(p, VN_TBUY_CHILD_BUY), w, m);
  float low = buttons + 2 * m;
  if (uint32_t label = Child(p, VN_TBUY_CHILD_GOLD_LABEL))
    FrameSetRect(label, {m, low}, {w * 0.5f, 18});
  if (uint32_t gold = Child(p, VN_TBUY_CHILD_GOLD_INV))
    FrameSetRect(gold, {w * 0.5f, low}, {w * 0.5f - m, 18});
  low += 24;
  if (uint32_t back = Child(p, VN_TBUY_CHILD_BACKGROUND))
    FrameSetRect(back, {m, low}, {w - 2 * m, 110});
  if (uint32_t detail = Child(p, VN_TBUY_CHILD_DETAIL); detail && FrameIsShown(detail))
    FrameSetRect(detail, {m, low}, {w - 2 * m, 110});
  if (uint32_t quote = Child(p, VN_TBUY_CHILD_QUOTE); quote && FrameIsShown(quote))
    FrameSetRect(quote, {w - m - 110, low + 40}, {110, 26});
  if (uint32_t help = Child(p, VN_TBUY_CHILD_HELP_QUOTE); help && FrameIsShown(help))
    FrameSetRect(help, {m, low + 4}, {w - 2 * m, 32});
  low += 116;
  // The list starts 152 above the value returned for the buttons (12 + 24 + 116). In a window too
  // low for that its height becomes 0 instead of negative.
  if (uint32_t list = Child(p, VN_TBUY_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// A detail entry gets just the gold amount, visible at once. A row also gets a label and the text
// for an unknown price, and its amount stays hidden until VnTradeEntryPrice shows it.
void VnTradeEntryChildren(CVnItem *entry, uint32_t labelText, uint32_t unknownText, uint32_t detailGoldStyle) {
  const uint32_t frame = entry->m_frameId;
  const bool detail = entry->Detail();
  if (uint32_t gold = FrameCreate(frame, detail ? detailGoldStyle : 0, VN_TRADE_ITEM_CHILD_GOLD, GmGoldProc, nullptr,
                                  u"Gold"))
    FrameShow(gold, detail);
  if (detail)
    return;
  if (uint32_t label = VnMakeText(frame, STYLE_ROW_LABEL, VN_TRADE_ITEM_CHILD_GOLD_LABEL, u"TxtGoldLabel",
                                  TextEncodeId(labelText)))
    CtlTextSetColor(label, COLOR_ROW_LABEL);
  VnMakeText(frame, STYLE_ROW_LABEL, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN, u"TxtGoldUnknown", TextEncodeId(unknownText));
}

// In a row exactly one of the two is visible: the amount for a price other than 0, the unknown
// text for 0. The detail entry has no unknown text and returns early.
void VnTradeEntryPrice(CVnItem *entry, uint32_t price) {
  const uint32_t gold = entry->Child(VN_TRADE_ITEM_CHILD_GOLD);
  VnSend(gold, GM_GOLD_MSG_SET_AMOUNT, price);
  if (entry->Detail())
    return;
  const uint32_t unknown = entry->Child(VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN);
  ASSERT_MSG(gold, "goldFrameId");
  ASSERT_MSG(unknown, "goldUnknownFrameId");
  if (gold)
    FrameShow(gold, price != 0);
  if (unknown)
    FrameShow(unknown, price == 0);
}

// The amount and the unknown text share one rectangle because they are never shown together. In a
// row 300 wide the label starts at 110 and the amount at 206.
void VnTradeEntryLayout(CVnItem *entry, float width, float) {
  if (entry->Detail())
    return;
  if (uint32_t label = entry->Child(VN_TRADE_ITEM_CHILD_GOLD_LABEL))
    FrameSetRect(label, {width - 190, 22}, {90, 16});
  if (uint32_t unknown = entry->Child(VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN))
    FrameSetRect(unknown, {width - 94, 22}, {90, 16});
  if (uint32_t gold = entry->Child(VN_TRADE_ITEM_CHILD_GOLD))
    FrameSetRect(gold, {width - 94, 22}, {90, 16});
}

int32_t VnTradeBuyItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnTradeBuyItem), 0)) CVnTradeBuyItem;
  });
}

// Create and destroy are handled before the record is looked up, since they make and remove it. A
// message that finds no record goes to the default handling.
int32_t VnTradeBuyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (TradeBuyPage *p = CtlRecordCreate<TradeBuyPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        // param is the address of a pointer to the record, hence the double dereference.
        Create(p, param ? *(const CharCliVendorValues *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // Closing the page must give up an open quote as well. Only the cancel from Reset is
      // repeated, as the child frames need no refresh now.
      if (TradeBuyPage *p = CtlRecordGet<TradeBuyPage>(hdr))
        if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
          VnSvcEx().cancel(VN_KIND_TRADE_BUY);
      CtlRecordDestroy<TradeBuyPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  TradeBuyPage *p = CtlRecordGet<TradeBuyPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications with lower ids are left to the default handling.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_TRADE_LIST:
      OnStock(p, (const CharCliTradeListNotice *)param);
      break;
    case UI_MSG_CHAR_TRADE_VALUES:
      OnQuote(p, (const CharCliVendorValues2 *)param);
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, (const uint32_t *)param);
      break;
    case UI_MSG_ITEM_GOLD:
      // In the other states the buy button is already off, so a change of gold has no effect on
      // it.
      if (p->m_state == STATE_HAVE_QUOTE)
        UpdateBuy(p);
      break;
    case VN_MSG_TAB_SWITCHED:
      Reset(p);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first so that the fixed size written below replaces its result.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
