// The trader sell page: the player's items of the trader's category with
// the trader's current prices, checked in batches, and a sale of one
// bundle at a binding quote (ask, receive the price, sell at it).
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnservice.h"

namespace {

enum : uint32_t {
  TEXT_EXIT = 967,
  TEXT_QUOTE = 1057,
  TEXT_SELL = 1045,
  TEXT_HELP = 1058,
  TEXT_HELP_QUOTE = 1059,
  TEXT_GOLD_LABEL = 1062,
  TEXT_GOLD_UNKNOWN = 1063,
  TEXT_BUNDLES = 1044,
  STYLE_BUTTON = 0x20000,
  STYLE_DETAIL = 0x1000,
  STYLE_QUANTITY = 0x20000,
  TEXT_MSG_LAYOUT = 75,
  QUANTITY_LAYOUT = 16,
  COLOR_ENOUGH = 0xFFFFEAB8,
  COLOR_SHORT = 0xFFFC423B,
  ITEM_FLAG_STACKABLE = 0x80000,
  NAME_FLAGS_ALL = 255,
};

// Adds to the shared trade entry the idea of a bundle, the number of pieces the trader takes at
// once. The page sends the size after the row exists; until then it is 1.
class CVnTradeSellItem : public CVnItem {
public:
  void CreateChildren() override {
    VnTradeEntryChildren(this, TEXT_GOLD_LABEL, TEXT_GOLD_UNKNOWN);
    // The detail entry gets no quantity text, and Refresh and Layout skip the step when the child
    // is missing.
    if (!Detail())
      if (uint32_t text = VnMakeText(m_frameId, STYLE_QUANTITY, VN_TRADE_ITEM_CHILD_QUANTITY, u"TxtQuantity", nullptr))
        FrameSendMessage(text, TEXT_MSG_LAYOUT, (void *)(uintptr_t)QUANTITY_LAYOUT, nullptr);
  }

  void Refresh(bool first) override {
    CVnItem::Refresh(first);
    // The form name is chosen once, on the first refresh; for a row it depends on whether the item
    // can be stacked.
    if (first) {
      const char16_t *form = Detail() ? u"VnTradeSell-Item-Detail"
                             : (VnItemFlags(m_itemId) & ITEM_FLAG_STACKABLE) ? u"VnTradeSell-Item"
                                                                             : u"VnTradeSell-Item-NonStackable";
      FrameSetFormName(m_frameId, form);
    }
    if (uint32_t text = Child(VN_TRADE_ITEM_CHILD_QUANTITY)) {
      const uint32_t quantity = m_itemId ? VnSvc().itemQuantity(m_itemId) : 0;
      // Counts whole bundles only: 25 pieces in bundles of 10 give 2. The division relies on
      // m_bundle never being 0.
      const uint32_t bundles = quantity / m_bundle;
      // A single piece sold singly needs no count. With bundles the count is shown even when it is
      // 0: 4 pieces in bundles of 10 show 0 in the colour for too few.
      const bool shown = m_itemId && (m_bundle > 1 || bundles > 1);
      FrameShow(text, shown);
      if (shown) {
        CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_BUNDLES, TEXT_PARAM_NUM_FIRST, bundles, 0u));
        CtlTextSetColor(text, quantity >= m_bundle ? COLOR_ENOUGH : COLOR_SHORT);
      }
    }
  }

  // A bundle of two or more gets a tooltip that includes the quantity, provided the service
  // supplies an item tip; otherwise the ordinary one is used.
  void UpdateTooltip() override {
    if (m_bundle < 2 || !VnSvc().itemTipProc) {
      CVnItem::UpdateTooltip();
      return;
    }
    const uint32_t block[3] = {m_itemId, m_bundle, NAME_FLAGS_ALL};
    FrameSetTooltip(m_frameId, 0, GmTipItemQuantityProc, (void *)block, sizeof block);
  }

  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    if (msgId == VN_ITEM_MSG_SET_PRICE) {
      VnTradeEntryPrice(this, (uint32_t)(uintptr_t)param);
      *result = 1;
      return true;
    }
    if (msgId == VN_ITEM_MSG_SET_BUNDLE) {
      // The size arrives in the pointer argument itself. A size of 0 is turned into 1, because
      // Refresh divides by it.
      m_bundle = (uint32_t)(uintptr_t)param;
      if (!m_bundle)
        m_bundle = 1;
      // Both the tooltip and the bundle count depend on the size, so both are renewed. Passing
      // false keeps the form name as it is.
      UpdateTooltip();
      Refresh(false);
      *result = 1;
      return true;
    }
    return false;
  }

  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    VnTradeEntryLayout(this, width, height);
    if (uint32_t text = Child(VN_TRADE_ITEM_CHILD_QUANTITY))
      FrameSetRect(text, {width - 190, 4}, {90, 16});
  }

  uint32_t m_bundle = 1;
};

// The steps match those of the buy page, but a sale can end in three ways: by the result message,
// by the item's removal, or by its quantity falling below a bundle. The first to arrive calls
// Sold, which returns the page to IDLE.
enum State : uint32_t { STATE_INITIAL, STATE_IDLE, STATE_REQUESTING_QUOTE, STATE_HAVE_QUOTE, STATE_SELLING };

struct TradeSellPage {
  uint32_t m_frameId = 0;
  // The item being quoted or sold, which can differ from the selected one while a sale is under
  // way. It is 0 when the page is idle.
  uint32_t m_quoteItemId = 0;
  uint32_t price = 0;
  // Items whose current price still has to be asked for. They gather here while the page is being
  // made and are sent in batches at the end of Create.
  TArray<uint32_t> pending{64};
  // Kept up to date by the inventory panel's selection notice; 0 means nothing is selected.
  uint32_t m_selectedItemId = 0;
  // Pieces per sale, at least 1.
  uint32_t bundle = 1;
  uint32_t category = 0;
  State m_state = STATE_INITIAL;
};

uint32_t Child(const TradeSellPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The rows belong to the inventory panel, so it is asked for the frame of an item. The result is 0
// for item 0 or when there is no panel.
uint32_t Entry(const TradeSellPage *p, uint32_t item) {
  const uint32_t panel = Child(p, VN_TSELL_CHILD_INVENTORY);
  return panel && item ? (uint32_t)FrameSendMessage(panel, VN_INV_MSG_ITEM_FRAME, (void *)(uintptr_t)item, nullptr)
                       : 0;
}

// True when the player holds at least one full bundle: with a bundle of 10, a stack of 9 does not
// qualify. Both the quote button and RequestQuote depend on this.
bool Bundled(const TradeSellPage *p, uint32_t item) {
  return item && VnSvc().itemQuantity(item) >= p->bundle;
}

// Gives up a quote that is asked for or held, then returns to idle and refreshes the controls. The
// selection is kept, so the quote button comes back on if the selected item still fills a bundle.
void Reset(TradeSellPage *p) {
  if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
    VnSvcEx().cancel(VN_KIND_TRADE_SELL);
  if (p->m_state != STATE_IDLE) {
    p->m_state = STATE_IDLE;
    p->m_quoteItemId = 0;
    p->price = 0;
  }
  const uint32_t detail = Child(p, VN_TSELL_CHILD_DETAIL);
  VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
  if (uint32_t quote = Child(p, VN_TSELL_CHILD_QUOTE)) {
    FrameEnable(quote, p->m_selectedItemId && Bundled(p, p->m_selectedItemId));
    FrameShow(quote, true);
  }
  if (uint32_t sell = Child(p, VN_TSELL_CHILD_SELL))
    FrameEnable(sell, false);
  if (detail)
    FrameShow(detail, false);
  if (uint32_t help = Child(p, VN_TSELL_CHILD_HELP_QUOTE))
    FrameShow(help, true);
  FrameRecalcLayout(p->m_frameId);
}

// Price checks go in batches of at most 16, the last ids first.
void SendPriceChecks(TradeSellPage *p) {
  // With 40 ids waiting, the batches are entries 24 to 39, then 8 to 23, then 0 to 7. Taking them
  // from the end lets Trunc drop each batch without moving the rest.
  while (p->pending.Count()) {
    const uint32_t n = p->pending.Count() < VN_MAX_TRANSACT_ITEMS ? p->pending.Count() : VN_MAX_TRANSACT_ITEMS;
    const uint32_t first = p->pending.Count() - n;
    // The batch points straight into the pending array, so its ids may be cut off only after the
    // request has been made.
    const CharTransactSide give = {0, n, p->pending.Ptr() + first, nullptr};
    const CharTransactSide recv = {0, 0, nullptr, nullptr};
    // The true marks a price check, not a binding quote. The page's state is left alone, and the
    // prices come back through OnTradeList.
    VnSvcEx().requestQuote(VN_KIND_TRADE_SELL, true, give, recv);
    p->pending.Trunc(first);
  }
}

void OnAdded(TradeSellPage *p, uint32_t item) {
  const uint32_t entry = Entry(p, item);
  if (!entry)
    return;
  VnSend(entry, VN_ITEM_MSG_SET_NAME_QUANTITY, p->bundle);
  VnSend(entry, VN_ITEM_MSG_SET_BUNDLE, p->bundle);
  const uint32_t panel = Child(p, VN_TSELL_CHILD_INVENTORY);
  // A row that is not shown gets its bundle size but no price check.
  if (!FrameSendMessage(panel, VN_INV_MSG_ITEM_IS_SHOWN, (void *)(uintptr_t)item, nullptr))
    return;
  p->pending.Add(item);
  // While the page is still being made, the ids only gather, so that Create can send them
  // together. Afterwards each new item is checked at once.
  if (p->m_state != STATE_INITIAL)
    SendPriceChecks(p);
}

void Create(TradeSellPage *p, const CharCliVendorValues *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->head.kind == VN_KIND_TRADE_SELL, "service.service == CHAR_TRANSACTION_TRADE_SELL");
  p->category = r->values[0];
  // A bundle of 0 would let Bundled accept an item the player no longer has, so it is raised to 1.
  p->bundle = r->values[1] ? r->values[1] : 1;
  if (uint32_t back = FrameCreate(frame, 0, VN_TSELL_CHILD_BACKGROUND, UiCtlPanelProc, nullptr, u"QuoteBackground")) {
    FrameSetClassFlags(back, UiCtlPanelProc, UI_PANEL_DARK, 0);
    FrameSetZOrder(back, -1);
  }
  VnMakeButton(frame, STYLE_BUTTON, VN_TSELL_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  VnMakeButton(frame, STYLE_BUTTON, VN_TSELL_CHILD_QUOTE, u"BtnRequestQuote", TEXT_QUOTE);
  VnMakeButton(frame, STYLE_BUTTON, VN_TSELL_CHILD_SELL, u"BtnSell", TEXT_SELL);
  FrameCreate(frame, STYLE_DETAIL, VN_TSELL_CHILD_DETAIL, VnTradeSellItemProc, nullptr, u"ItemDetail");
  VnMakeText(frame, 0, VN_TSELL_CHILD_HELP, u"TxtHelp", TextEncodeId(TEXT_HELP));
  VnMakeText(frame, 0, VN_TSELL_CHILD_HELP_QUOTE, u"TxtHelpQuote", TextEncodeId(TEXT_HELP_QUOTE));
  // The category is passed as the filter's data, in the pointer itself. The panel reports its
  // items while it is being made, so the category and the bundle size must be set before this
  // point.
  const VnPlayerInventoryCreate inventory = {0, VnTradeSellFilter, (void *)(uintptr_t)p->category,
                                             VnTradeSellItemProc};
  FrameCreate(frame, 0, VN_TSELL_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&inventory, u"PlayerInventory");
  for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_TRADE_LIST, (uint32_t)UI_MSG_CHAR_TRADE_VALUES,
                       (uint32_t)UI_MSG_CHAR_VENDOR_OPEN, (uint32_t)UI_MSG_CHAR_VENDOR_CLOSE,
                       (uint32_t)UI_MSG_ITEM_REMOVED, (uint32_t)UI_MSG_ITEM_CHANGED})
    FrameRegisterMessage(frame, msg);
  FrameSetFormName(frame, u"VnTradeSell");
  // What the panel listed while it was made is checked in one go.
  SendPriceChecks(p);
  // Ends STATE_INITIAL, so it must follow the batch above; from here on OnAdded sends its checks
  // itself.
  Reset(p);
}

void RequestQuote(TradeSellPage *p) {
  ASSERT_MSG(p->m_state == STATE_IDLE, "m_state == STATE_IDLE");
  ASSERT_MSG(p->m_selectedItemId, "m_selectedItemId");
  // The quantity is tested again here, and an empty selection fails the same test.
  if (p->m_state != STATE_IDLE || !Bundled(p, p->m_selectedItemId))
    return;
  const uint32_t items[1] = {p->m_selectedItemId};
  // Only the item id is given, without a quantity; the gold to receive is what the answer will
  // state.
  const CharTransactSide give = {0, 1, items, nullptr};
  const CharTransactSide recv = {0, 0, nullptr, nullptr};
  if (uint32_t quote = Child(p, VN_TSELL_CHILD_QUOTE))
    FrameEnable(quote, false);
  // Both are set before the request so that an answer arriving inside the call would match in
  // OnQuote.
  p->m_state = STATE_REQUESTING_QUOTE;
  p->m_quoteItemId = p->m_selectedItemId;
  VnSvcEx().requestQuote(VN_KIND_TRADE_SELL, false, give, recv);
}

// Takes only the answer for the item that was asked for, and only while one is awaited. Unlike
// buying, selling needs no gold, so the sell button is turned on without a further condition.
void OnQuote(TradeSellPage *p, const CharCliVendorValues2 *q) {
  if (!q || p->m_state != STATE_REQUESTING_QUOTE || q->values[0] != p->m_quoteItemId)
    return;
  const uint32_t entry = Entry(p, p->m_quoteItemId);
  ASSERT_MSG(entry, "listItemFrameId");
  if (!entry)
    return;
  p->m_state = STATE_HAVE_QUOTE;
  p->price = q->values[1];
  VnItemInfo info = {0};
  // The info is read from the item's row so that the detail entry describes the same item.
  FrameSendMessage(entry, VN_ITEM_MSG_GET_INFO, nullptr, &info);
  const uint32_t detail = Child(p, VN_TSELL_CHILD_DETAIL);
  if (detail) {
    FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, &info, nullptr);
    VnSend(detail, VN_ITEM_MSG_SET_NAME_QUANTITY, p->bundle);
    VnSend(detail, VN_ITEM_MSG_SET_PRICE, p->price);
    FrameShow(detail, true);
  }
  for (int32_t hide : {VN_TSELL_CHILD_QUOTE, VN_TSELL_CHILD_HELP_QUOTE})
    if (uint32_t frame = Child(p, hide))
      FrameShow(frame, false);
  if (uint32_t sell = Child(p, VN_TSELL_CHILD_SELL))
    FrameEnable(sell, true);
  FrameRecalcLayout(p->m_frameId);
}

void Sell(TradeSellPage *p) {
  ASSERT_MSG(p->m_quoteItemId, "m_quoteItemId");
  ASSERT_MSG(p->m_state == STATE_HAVE_QUOTE, "m_state == STATE_HAVE_QUOTE");
  if (!p->m_quoteItemId || p->m_state != STATE_HAVE_QUOTE)
    return;
  const uint32_t items[1] = {p->m_quoteItemId};
  const CharTransactSide give = {0, 1, items, nullptr};
  // Asks for exactly the quoted gold in return, with no items.
  const CharTransactSide recv = {p->price, 0, nullptr, nullptr};
  if (uint32_t sell = Child(p, VN_TSELL_CHILD_SELL))
    FrameEnable(sell, false);
  // The answer may come back inside the request.
  p->m_state = STATE_SELLING;
  // An answer inside this call must find STATE_SELLING, or OnResult would ignore it and the sale
  // would never be closed on this page.
  VnSvc().transact(VN_KIND_TRADE_SELL, give, recv);
}

// The common end of a sale. A caller that still needs the quoted item or price must use it first,
// as Reset clears both. Once the page is idle, a second event for the same sale finds nothing to
// finish, so the sound plays once.
void Sold(TradeSellPage *p) {
  Reset(p);
  VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
}

// The two messages place the item id differently: a removal has it in words[1], a change in
// words[0].
void OnItemEvent(TradeSellPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words)
    return;
  if (msgId == UI_MSG_ITEM_REMOVED) {
    const uint32_t item = words[1];
    // An item that is gone must not be sent in a later price check.
    for (uint32_t i = p->pending.Count(); i-- > 0;)
      if (p->pending[i] == item)
        p->pending.DeleteOrdered(i);
    if (item != p->m_quoteItemId || !item)
      return;
    // The quoted item disappearing during a sale means that its last pieces were sold. While a
    // quote is open it only makes that quote pointless.
    if (p->m_state == STATE_SELLING)
      Sold(p);
    else if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
      Reset(p);
    return;
  }
  const uint32_t item = words[0];
  if (p->m_state == STATE_IDLE) {
    // A changed stack can cross the bundle limit either way: with bundles of 10, going from 9 to
    // 10 turns the quote button on.
    if (item == p->m_selectedItemId)
      if (uint32_t quote = Child(p, VN_TSELL_CHILD_QUOTE))
        FrameEnable(quote, Bundled(p, item));
    return;
  }
  // A change counts only when less than a full bundle is left. With bundles of 10, a sale from 12
  // pieces leaves 2 and ends here, while one from 25 leaves 15 and waits for the result message.
  if (item != p->m_quoteItemId || !item || Bundled(p, item))
    return;
  if (p->m_state == STATE_SELLING)
    Sold(p);
  else if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
    Reset(p);
}

void OnNotify(TradeSellPage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_TSELL_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_TSELL_CHILD_QUOTE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        RequestQuote(p);
      break;
    case VN_TSELL_CHILD_SELL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Sell(p);
      break;
    case VN_TSELL_CHILD_INVENTORY:
      // The payload differs by notice: an added item comes as an id in the pointer, a selection as
      // a pointer to the item's info, null for none.
      if (n->notifyId == VN_INV_NOTIFY_ADDED) {
        OnAdded(p, (uint32_t)(uintptr_t)n->a);
      } else if (n->notifyId == VN_INV_NOTIFY_SELECTION) {
        const auto *info = (const VnItemInfo *)n->a;
        p->m_selectedItemId = info ? info->itemId : 0;
        // The selection is always recorded, but Reset is held back in two states: during a sale it
        // would lose the quoted item and price, and during creation it would end STATE_INITIAL too
        // early.
        if (p->m_state != STATE_SELLING && p->m_state != STATE_INITIAL)
          Reset(p);
      }
      break;
    default:
      break;
  }
}

// Fills in the prices from the batched checks. No state is tested or changed, so these may arrive
// while a binding quote is open.
void OnTradeList(TradeSellPage *p, const CharCliTradeListNotice *list) {
  if (!list || list->kind != VN_KIND_TRADE_SELL || !list->listA || !list->listB)
    return;
  for (uint32_t i = 0; i < list->count; ++i)
    VnSend(Entry(p, list->listA[i]), VN_ITEM_MSG_SET_PRICE, list->listB[i]);
}

// As on the buy page, VENDOR_CLOSE means the transaction is done and VENDOR_OPEN carries an error
// code in words[1].
void OnResult(TradeSellPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_TRADE_SELL)
    return;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    if (p->m_state == STATE_SELLING) {
      // The row takes the price just received; this comes before Sold, which clears it.
      VnSend(Entry(p, p->m_quoteItemId), VN_ITEM_MSG_SET_PRICE, p->price);
      Sold(p);
    }
    return;
  }
  // An error that arrives while the page is idle, such as one for a price check, shows no box.
  if (p->m_state != STATE_REQUESTING_QUOTE && p->m_state != STATE_SELLING)
    return;
  if (uint32_t old = Child(p, VN_TSELL_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_TSELL_CHILD_ERROR, TextEncodeId(VnTransactErrorText(words[0], words[1])),
                   false, false);
  Reset(p);
}

void Layout(const TradeSellPage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  const float top = VnPlaceRow(Child(p, VN_TSELL_CHILD_HELP), m, h - m, w - 2 * m, 32) - m;
  const float buttons = VnPlaceButtons(Child(p, VN_TSELL_CHILD_EXIT), Child(p, VN_TSELL_CHILD_SELL), w, m);
  float low = buttons + 2 * m;
  // The bottom of the quote area is remembered because low has moved on to the inventory by the
  // time the background panel is placed.
  const float quoteBottom = low;
  if (uint32_t detail = Child(p, VN_TSELL_CHILD_DETAIL); detail && FrameIsShown(detail))
    FrameSetRect(detail, {m, low}, {w - 2 * m, 110});
  if (uint32_t quote = Child(p, VN_TSELL_CHILD_QUOTE); quote && FrameIsShown(quote))
    FrameSetRect(quote, {w - m - 110, low + 40}, {110, 26});
  if (uint32_t help = Child(p, VN_TSELL_CHILD_HELP_QUOTE); help && FrameIsShown(help))
    FrameSetRect(help, {m, low + 4}, {w - 2 * m, 32});
  low += 116;
  if (uint32_t back = Child(p, VN_TSELL_CHILD_BACKGROUND))
    FrameSetRect(back, {m, quoteBottom}, {w - 2 * m, 110});
  // The inventory fills the space between the quote area and the help text, with a height of 0 if
  // nothing remains.
  if (uint32_t inventory = Child(p, VN_TSELL_CHILD_INVENTORY))
    FrameSetRect(inventory, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// Returns true for an item to leave out and false for one to list. An item without data is left
// out.
bool VnTradeSellFilter(uint32_t itemId, void *filterData) {
  const ItemCliData *data = itemId ? VnSvc().itemData(itemId) : nullptr;
  if (!data)
    return true;
  const uint32_t flags = data->flags;
  switch ((uint32_t)(uintptr_t)filterData) {
    case 10: {
      if (data->type != 10 || (flags & 0x100))
        return true;
      uint32_t components[4] = {};
      VnSvcEx().colorComponents(itemId, components);
      // Read as signed, so a value such as 0xFFFFFFFF counts as negative. Items whose second
      // component is 0, 1 or 14 are left out; 5 or -1 is listed.
      const int32_t second = (int32_t)components[1];
      return !(second < 0 || (second >= 2 && second != 14));
    }
    case 11:
      // Lists type 11 with the flag 0x20. Category 258 below requires that flag to be clear, so no
      // item fits both.
      return !(data->type == 11 && !(flags & 0x100) && (flags & 0x20));
    case 14:
      return data->type != 14;
    case 31:
      return data->type != 31;
    case 257:
      // Three conditions must hold for an item to be listed: type 8, an upgrade target type of 0,
      // and the flag 0x800000 clear.
      return !(data->type == 8 && VnSvcEx().upgradeTargetType(itemId) == 0 && !(flags & 0x800000));
    case 258:
      return !(data->type == 11 && !(flags & (0x100 | 0x20 | 0x20000)));
    default:
      // A category without a case of its own lists nothing.
      return true;
  }
}

int32_t VnTradeSellItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnTradeSellItem), 0)) CVnTradeSellItem;
  });
}

// Has the same shape as the buy page's procedure, with item removals and changes in place of gold
// changes, as this page depends on what the player holds.
int32_t VnTradeSellProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (TradeSellPage *p = CtlRecordCreate<TradeSellPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, param ? *(const CharCliVendorValues *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // An open quote is given up when the page goes away; this must happen before the record that
      // holds the state is destroyed.
      if (TradeSellPage *p = CtlRecordGet<TradeSellPage>(hdr))
        if (p->m_state == STATE_HAVE_QUOTE || p->m_state == STATE_REQUESTING_QUOTE)
          VnSvcEx().cancel(VN_KIND_TRADE_SELL);
      CtlRecordDestroy<TradeSellPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  TradeSellPage *p = CtlRecordGet<TradeSellPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_TRADE_LIST:
      OnTradeList(p, (const CharCliTradeListNotice *)param);
      break;
    case UI_MSG_CHAR_TRADE_VALUES:
      OnQuote(p, (const CharCliVendorValues2 *)param);
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, (const uint32_t *)param);
      break;
    case UI_MSG_ITEM_REMOVED:
    case UI_MSG_ITEM_CHANGED:
      OnItemEvent(p, hdr->msgId, (const uint32_t *)param);
      break;
    // Leaving or entering the tab ends an open quote, and an answer that comes later fails the
    // state check in OnQuote.
    case VN_MSG_TAB_SWITCHED:
      Reset(p);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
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
