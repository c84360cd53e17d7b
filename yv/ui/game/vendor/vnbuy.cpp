// The merchant buy page: the merchant's stock as a list, the chosen item
// in detail with a quantity and its total, and the Buy button. Prices
// follow from the item's value and the merchant's price factor.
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

namespace {

// Shows what a merchant sells, prices it and sends the purchase. The page builds a list row per
// offered item and one detail entry, both of the same entry class, and selecting a row copies its
// item into the detail. Entries hold no price factor: they ask for it with a notification that the
// page answers by writing through a pointer. The detail reports whether its total is affordable,
// which switches the Buy button. A purchase sets a pending flag before the request, and the result
// handler ignores answers that come while the flag is clear.
enum : uint32_t {
  TEXT_HELP = 965,
  TEXT_GOLD = 1043,
  TEXT_BUY = 964,
  TEXT_EXIT = 967,
  GOLD_LABEL_COLOR = 0xFFFFEAB8,
  STYLE_HELP = 0x40000,
  STYLE_GOLD_INV = 0xC000,
  STYLE_GOLD_LABEL = 0x28000,
  STYLE_LIST = 0x20000,
  STYLE_LIST_PAGE = 0x18000,
  STYLE_DETAIL = 0x1001,
  STYLE_BUY = 0x20002,
  STYLE_EXIT = 0x20000,
  STYLE_ITEM_GOLD = GM_GOLD_STYLE_AFFORD,
  STYLE_QUANTITY = 1,
  FLAG_PENDING = 0x1,
  UNLIMITED = 0xFFFFFFFFu,
};

// ---- Buy entry --------------------------------------------------------------------

class CVnBuyItem : public CVnItem {
public:
  // Rows and the detail share this class, and Detail() tells them apart. A row has no quantity
  // field, so the code that looks for that child must cope with 0.
  void CreateChildren() override {
    FrameCreate(m_frameId, STYLE_ITEM_GOLD, VN_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    if (Detail())
      FrameCreate(m_frameId, STYLE_QUANTITY, VN_BUY_ITEM_CHILD_QUANTITY, VnQuantityProc, nullptr,
                  u"QuantityEdit");
    FrameRegisterMessage(m_frameId, UI_MSG_ITEM_GOLD);
    FrameSetFormName(m_frameId, Detail() ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
  }

  // The unit price at the page's factor; false when the item has none.
  bool Unit(uint32_t *unit) const {
    // The parent writes the factor into this local during the notification, so it can be read on
    // the next line. If nobody answers, 1.0 stands and the item is priced at its plain value.
    float factor = 1.0f;
    FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_PRICE_FACTOR, &factor, nullptr);
    const ItemCliData *data = m_itemId ? VnSvc().itemData(m_itemId) : nullptr;
    // An empty entry, or an item the client has no data for, has no price. The unit is zeroed so
    // that totals made from it come out as 0.
    if (!data) {
      *unit = 0;
      return false;
    }
    return VnBuyUnitPrice(data->value, factor, unit);
  }

  // Works out how many units the player may ask for and returns the quantity to price. An unpriced
  // item gets a limit of 1, and the field is hidden unless there is a choice of more than one. On
  // the first refresh the quantity starts again at 1; later the field's value is kept and read
  // after the new maximum has been set. Without a field the answer is 1.
  uint32_t UpdateQuantityLimit(bool first) {
    uint32_t quantity = Child(VN_BUY_ITEM_CHILD_QUANTITY);
    uint32_t unit = 0;
    const bool priced = Unit(&unit);
    const uint32_t limit = priced ? VnBuyQuantityLimit(VnSvc().gold(), unit, VnItemFlags(m_itemId)) : 1;
    VnSend(quantity, VN_QUANTITY_MSG_SET_MAX, limit);
    if (quantity)
      FrameShow(quantity, limit > 1);
    if (first) {
      VnSend(quantity, VN_QUANTITY_MSG_SET_VALUE, 1);
      return 1;
    }
    return quantity ? (uint32_t)FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr) : 1;
  }

  // Turns a quantity into the total on display and, in the detail, into the affordable state.
  // forced sends that state even when it has not changed: the page also disables Buy by itself on
  // deselection, and m_affordable alone would not show that.
  void UpdatePrice(bool forced, uint32_t q) {
    uint32_t unit = 0;
    const bool priced = Unit(&unit);
    // Widened before the multiplication, as 32 bits could wrap: 250 units at 20,000,000 make
    // 5,000,000,000. The purse is compared with this full total, while the gold display below is
    // capped at 0xFFFFFFFF.
    const uint64_t total = (uint64_t)q * unit;
    if (Detail()) {
      const bool affordable = priced && m_itemId && VnSvc().gold() >= total;
      if (forced || affordable != m_affordable) {
        m_affordable = affordable;
        FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, (void *)(uintptr_t)affordable, nullptr);
      }
    }
    if (uint32_t gold = Child(VN_ITEM_CHILD_GOLD)) {
      FrameShow(gold, priced && m_itemId);
      VnSend(gold, GM_GOLD_MSG_SET_AMOUNT, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total);
    }
  }

  void Refresh(bool first) override {
    CVnItem::Refresh(first);
    // The limit is updated first because it settles the quantity that the price is made from. A
    // row shows the price of a single unit.
    const uint32_t q = Detail() ? UpdateQuantityLimit(first) : 1;
    UpdatePrice(first, q);
  }

  // The branches that return true also fill in *result; the others leave it untouched and return
  // false.
  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    switch (msgId) {
      case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERT_MSG(m_itemId, "m_itemId");
        // With no quantity field the answer is 0, which Buy takes as a reason not to purchase.
        uint32_t quantity = Child(VN_BUY_ITEM_CHILD_QUANTITY);
        ASSERT_MSG(quantity, "quantFrame");
        *result = quantity ? FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr) : 0;
        return true;
      }
      case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = (const FrameNotifyRec *)param;
        // The new quantity comes as a number in the pointer field, so the field need not be asked
        // for it again.
        if (n && n->childCode == VN_BUY_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_VALUE) {
          UpdatePrice(false, (uint32_t)(uintptr_t)n->a);
          *result = 1;
          return true;
        }
        return false;
      }
      // A changed purse can move both the quantity limit and the affordable state, so the limit is
      // redone before the price. Rows skip this, since their unit price does not depend on the
      // player's gold.
      case UI_MSG_ITEM_GOLD:
        if (Detail() && m_itemId)
          UpdatePrice(false, UpdateQuantityLimit(false));
        return false;
      default:
        return false;
    }
  }

  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    if (uint32_t quantity = Child(VN_BUY_ITEM_CHILD_QUANTITY))
      FrameSetRect(quantity, {4, 26}, {width * 0.5f, 20});
  }

  // The state last sent to the page. UpdatePrice compares against it so that Buy is not switched
  // again on each change of quantity.
  bool m_affordable = false;
};

// ---- Page -------------------------------------------------------------------------

struct BuyPage {
  uint32_t m_frameId = 0;
  uint32_t flags = 0;
  float factor = 1.0f;
};

uint32_t Child(const BuyPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The list sits inside the scrolling view, as the first child of its content frame. Returns 0 when
// the view was not created.
uint32_t List(const BuyPage *p) {
  uint32_t view = Child(p, VN_BUY_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

void Create(BuyPage *p, const CharCliVendorFloatList *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->head.kind == VN_KIND_BUY, "service.service == CHAR_TRANSACTION_BUY");
  // Must be set before the entries are created below, because they ask the page for it when they
  // price themselves.
  p->factor = r->value;
  VnMakeText(frame, STYLE_HELP, VN_BUY_CHILD_HELP, u"TxtHelp", TextEncodeId(TEXT_HELP));
  FrameCreate(frame, STYLE_GOLD_INV, VN_BUY_CHILD_GOLD_INV, GmGoldProc, nullptr, u"GoldInv");
  if (uint32_t label = VnMakeText(frame, STYLE_GOLD_LABEL, VN_BUY_CHILD_GOLD_LABEL, u"TxtGold",
                                  TextEncodeId(TEXT_GOLD)))
    CtlTextSetColor(label, GOLD_LABEL_COLOR);
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_BUY_CHILD_LIST, UiCtlViewProc, nullptr, u"ListItems")) {
    const CtlViewPage page = {STYLE_LIST_PAGE, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  if (uint32_t detail = FrameCreate(frame, STYLE_DETAIL, VN_BUY_CHILD_DETAIL, VnBuyItemProc, nullptr, u"Detail"))
    FrameShow(detail, false);
  if (uint32_t buy = VnMakeButton(frame, STYLE_BUY, VN_BUY_CHILD_BUY, u"BtnBuy", TEXT_BUY))
    FrameEnable(buy, false);
  VnMakeButton(frame, STYLE_EXIT, VN_BUY_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  // The feed hands over what the server listed: ids are the item
  // client's; one it does not know shows as an empty row.
  if (uint32_t list = List(p))
    for (uint32_t i = 0; i < r->list.count && r->list.words; ++i) {
      const uint32_t item = r->list.words[i];
      // The item id is also the row's code in the list, so it has to be nonzero and unique. An
      // offer of 7, 0, 7, 9 gives the rows 7 and 9 and two log lines.
      if (!item || CtlFrameListGetItemFrameId(list, item)) {
        LogMsgA(2, "vendor: offered item %u left out", item);
        continue;
      }
      const VnItemInfo info = {item};
      CtlFrameListAddItem(list, 0, item, VnBuyItemProc, (void *)&info);
    }
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameSetFormName(frame, u"VnBuy");
}

// Works the price out again from the detail's item and quantity instead of taking the amount on
// display, which may be capped. Without an item, a price or a quantity from 1 to 250, no request
// is sent.
void Buy(BuyPage *p) {
  const uint32_t detail = Child(p, VN_BUY_CHILD_DETAIL);
  const uint32_t item = detail ? (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr) : 0;
  ASSERT_MSG(item, "itemId");
  if (!item)
    return;
  const uint32_t q = (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, nullptr);
  const ItemCliData *data = VnSvc().itemData(item);
  uint32_t unit = 0;
  // Quantities travel as bytes: more than a stack is never asked for.
  if (!data || !VnBuyUnitPrice(data->value, p->factor, &unit) || !q || q > 250)
    return;
  const uint64_t total = (uint64_t)unit * q;
  // The gold field of the request has 32 bits. At a unit price of 20,000,000, 214 units cost
  // 4,280,000,000 and pass, while 215 cost 4,300,000,000 and are refused rather than cut down to a
  // wrong sum.
  if (total > 0xFFFFFFFFu)
    return;
  const uint32_t items[1] = {item};
  const uint8_t counts[1] = {(uint8_t)q};
  const CharTransactSide give = {(uint32_t)total, 0, nullptr, nullptr};
  const CharTransactSide recv = {0, 1, items, counts};
  // The answer may come back inside the request.
  p->flags |= FLAG_PENDING;
  VnSvc().transact(VN_KIND_BUY, give, recv);
}

void OnListNotify(BuyPage *p, const FrameNotifyRec *n) {
  const uint32_t detail = Child(p, VN_BUY_CHILD_DETAIL);
  switch (n->notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
      // The notification carries the item id, which is the row's code, so the row can be looked up
      // with it directly.
      uint32_t row = CtlFrameListGetItemFrameId(List(p), (uint32_t)(uintptr_t)n->a);
      ASSERT_MSG(row, "itemFrame");
      if (!row || !detail)
        return;
      VnItemInfo info = {0};
      FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &info);
      FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, &info, nullptr);
      FrameShow(detail, true);
      // The detail takes up room only while it is shown, so the list has to shrink to make space
      // for it.
      FrameRecalcLayout(p->m_frameId);
      break;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
      VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
      if (detail)
        FrameShow(detail, false);
      if (uint32_t buy = Child(p, VN_BUY_CHILD_BUY))
        FrameEnable(buy, false);
      break;
    case CTL_FRAMELIST_NOTIFY_ITEM: {
      // The list wraps a row's own notification in its own: n->a points to the inner record. That
      // is how a row's double click and its question about the price factor reach the page.
      const auto *item = (const FrameNotifyRec *)n->a;
      if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        VnSend(Child(p, VN_BUY_CHILD_BUY), CTL_BTN_MSG_CLICK, 0);
      else if (item && item->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && item->a)
        *(float *)item->a = p->factor;
      break;
    }
    default:
      break;
  }
}

void OnNotify(BuyPage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_BUY_CHILD_BUY:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Buy(p);
      break;
    case VN_BUY_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_BUY_CHILD_LIST:
      OnListNotify(p, n);
      break;
    case VN_BUY_CHILD_DETAIL:
      // The affordable state travels in the pointer itself: null means no, and anything else means
      // yes.
      if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
        if (uint32_t buy = Child(p, VN_BUY_CHILD_BUY))
          FrameEnable(buy, n->a != nullptr);
      } else if (n->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && n->a) {
        *(float *)n->a = p->factor;
      }
      break;
    default:
      break;
  }
}

// Handles the answer to a purchase sent by Buy. words[0] is the kind of transaction and words[1]
// goes into the choice of error text. The pending flag is cleared at once, so a second message for
// the same request is ignored.
void OnResult(BuyPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_BUY || !(p->flags & FLAG_PENDING))
    return;
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
    return;
  }
  // The error box has a fixed child code, so the one from an earlier attempt goes before a new one
  // is made under that code.
  if (uint32_t old = Child(p, VN_BUY_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_BUY_CHILD_ERROR, TextEncodeId(VnTransactErrorText(words[0], words[1])),
                   false, false);
}

// The list fills the page but for the help on top, the detail and the
// gold rows under it and the buttons at the bottom.
void Layout(const BuyPage *p, const FrameLayoutRec *rec) {
  // y counts upwards from the bottom edge: top moves down from above, low moves up from below, and
  // the list gets what is left between them. At a width of 380 the label starts at 6, and the gold
  // amount runs from 190 for 184 units, ending 6 short of the edge.
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = h - m;
  top = VnPlaceRow(Child(p, VN_BUY_CHILD_HELP), m, top, w - 2 * m, 32) - m;
  const float buttons = VnPlaceButtons(Child(p, VN_BUY_CHILD_EXIT), Child(p, VN_BUY_CHILD_BUY), w, m);
  float low = buttons + 2 * m;
  if (uint32_t label = Child(p, VN_BUY_CHILD_GOLD_LABEL))
    FrameSetRect(label, {m, low}, {w * 0.5f, 18});
  if (uint32_t gold = Child(p, VN_BUY_CHILD_GOLD_INV))
    FrameSetRect(gold, {w * 0.5f, low}, {w * 0.5f - m, 18});
  low += 24;
  // A hidden detail takes no space. A shown one moves low up by 126, its height of 120 and a gap
  // of 6.
  if (uint32_t detail = Child(p, VN_BUY_CHILD_DETAIL); detail && FrameIsShown(detail)) {
    FrameSetRect(detail, {m, low}, {w - 2 * m, 120});
    low += 126;
  }
  if (uint32_t list = Child(p, VN_BUY_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

int32_t VnBuyItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The shared item procedure does the message handling; this function supplies the step that
  // builds the entry, so that it becomes a CVnBuyItem.
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnBuyItem), 0)) CVnBuyItem;
  });
}

int32_t VnBuyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (BuyPage *p = CtlRecordCreate<BuyPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        // param points to the caller's create pointer, so it is dereferenced once to reach the
        // offer. Create copes with null, but then leaves the page without children.
        Create(p, param ? *(const CharCliVendorFloatList *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BuyPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  BuyPage *p = CtlRecordGet<BuyPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, (const uint32_t *)param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first and its size is then overwritten with the page's fixed 380
      // by 460.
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
