// The merchant sell page: the player picks an item from the inventory
// panel, chooses how many of the stack and sells them at the item's
// value. Items in use or specially kept ask first.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Runs the merchant's sell page and the item entries it shows, both as list rows and as the detail
// panel. A selection from the inventory panel fills the detail panel and enables the sell button;
// a click then goes through Sell, which may ask first, to Execute, which sends the transaction.
// The answer arrives as a registered message and is taken only while a request is pending. The
// selected item id and the pending flag are the state these steps share, while the chosen quantity
// stays in the detail panel's control.
enum : uint32_t {
  TEXT_HELP = 1046,
  TEXT_SELL = 1045,
  TEXT_EXIT = 967,
  TEXT_CONFIRM = 36303,
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_COUNT = 1044,
  STYLE_HELP = 0x40000,
  STYLE_DETAIL = 0x1001,
  STYLE_SELL = 0x20002,
  STYLE_EXIT = 0x20000,
  STYLE_CONFIRM = 0x254000,
  STYLE_COUNT = 0x20000,
  COUNT_LAYOUT = 16,
  TEXT_MSG_LAYOUT = 75,
  NAME_FLAGS_ALL = 255,
  EQUIP_SLOT_NONE = 9,
  FLAGS_ASK = 0x20010,
  FLAG_PENDING = 0x1,
};

// A result of 0 means the item cannot be sold: there is no item, no data for it, or no price.
// Select then disables the button and Execute refuses.
uint32_t SellUnit(uint32_t item) {
  uint32_t unit = 0;
  const ItemCliData *data = item ? VnSvc().itemData(item) : nullptr;
  if (data)
    VnSellUnitPrice(data->value, &unit);
  return unit;
}

// ---- Sell entry -------------------------------------------------------------------

class CVnSellItem : public CVnItem {
public:
  // One class serves both forms: the detail panel gets an editable quantity, a list row only a
  // count text. The other methods look each child up and skip the one that does not exist.
  void CreateChildren() override {
    FrameCreate(m_frameId, 0, VN_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    if (Detail()) {
      FrameCreate(m_frameId, 0, VN_SELL_ITEM_CHILD_QUANTITY, VnQuantityProc, nullptr, u"QuantityEdit");
    } else if (uint32_t count = VnMakeText(m_frameId, STYLE_COUNT, VN_SELL_ITEM_CHILD_COUNT,
                                           u"TxtQuantity", nullptr)) {
      FrameSendMessage(count, TEXT_MSG_LAYOUT, (void *)(uintptr_t)COUNT_LAYOUT, nullptr);
    }
    FrameSetFormName(m_frameId, Detail() ? u"VnSell-Item-Detail" : u"VnSell-Item");
  }

  // The product is computed in 64 bits and held at the 32-bit limit for display: 250 pieces at
  // 20,000,000 make 5,000,000,000 and show as 4,294,967,295.
  void ShowGold(uint32_t c) {
    const uint64_t total = (uint64_t)c * SellUnit(m_itemId);
    VnSend(Child(VN_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
           total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total);
  }

  void Refresh(bool first) override {
    CVnItem::Refresh(first);
    const uint32_t n = m_itemId ? VnSvc().itemQuantity(m_itemId) : 0;
    uint32_t c = n;
    if (Detail()) {
      uint32_t quantity = Child(VN_SELL_ITEM_CHILD_QUANTITY);
      // The maximum goes first because setting the value clamps against it; the control starts
      // with a maximum of 1 and would cut a stack of 120 to 1. On later refreshes this also lowers
      // a choice of 50 to 30 when only 30 are left.
      VnSend(quantity, VN_QUANTITY_MSG_SET_MAX, n);
      // A first refresh preselects the whole stack. Later ones keep the player's choice and read
      // it back, since the maximum may have reduced it.
      if (first)
        VnSend(quantity, VN_QUANTITY_MSG_SET_VALUE, n);
      else if (quantity)
        c = (uint32_t)FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr);
      // A single piece leaves nothing to choose, so the control is hidden, though it still answers
      // with its value.
      if (quantity)
        FrameShow(quantity, n > 1);
    } else if (uint32_t count = Child(VN_SELL_ITEM_CHILD_COUNT)) {
      FrameShow(count, n > 1);
      if (n > 1)
        CtlTextSetCodedText(count, TextEncodeIdArgs(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, n, 0u));
    }
    // Must be called here, because the quantity control does not notify when its value is set by
    // message.
    ShowGold(c);
  }

  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    if (msgId == VN_ITEM_MSG_GET_QUANTITY) {
      // Only the detail panel has this child, so the question is meant for it; a list row would
      // assert and answer 0.
      uint32_t quantity = Child(VN_SELL_ITEM_CHILD_QUANTITY);
      ASSERT_MSG(quantity, "quantFrame");
      *result = quantity ? FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr) : 0;
      return true;
    }
    if (msgId == FRAME_MSG_CHILD_NOTIFY) {
      const auto *n = (const FrameNotifyRec *)param;
      // The notification carries the new value itself in its first argument, so the gold follows
      // each change without asking the control again.
      if (n && n->childCode == VN_SELL_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_VALUE) {
        ShowGold((uint32_t)(uintptr_t)n->a);
        *result = 1;
        return true;
      }
    }
    return false;
  }

  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    if (uint32_t quantity = Child(VN_SELL_ITEM_CHILD_QUANTITY))
      FrameSetRect(quantity, {4, 26}, {width * 0.5f, 20});
    if (uint32_t count = Child(VN_SELL_ITEM_CHILD_COUNT))
      FrameSetRect(count, {width - 190, 4}, {90, 16});
  }
};

// ---- Page -------------------------------------------------------------------------

struct SellPage {
  uint32_t m_frameId = 0;
  // Only FLAG_PENDING is used: set when a sale is sent, cleared by its answer.
  uint32_t flags = 0;
  // 0 while nothing is selected.
  uint32_t m_selectedItemId = 0;
};

uint32_t Child(const SellPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

void Create(SellPage *p, const VendorServiceRecord *r) {
  const uint32_t frame = p->m_frameId;
  // Without a service record the page stays empty, with no children and no registered messages.
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->kind == VN_KIND_SELL, "service.service == CHAR_TRANSACTION_SELL");
  VnMakeText(frame, STYLE_HELP, VN_SELL_CHILD_HELP, u"TxtHelp", TextEncodeId(TEXT_HELP));
  // The detail panel starts hidden and the sell button disabled; Select changes both once an item
  // is picked.
  if (uint32_t detail = FrameCreate(frame, STYLE_DETAIL, VN_SELL_CHILD_DETAIL, VnSellItemProc, nullptr, u"ItemDetail"))
    FrameShow(detail, false);
  if (uint32_t sell = VnMakeButton(frame, STYLE_SELL, VN_SELL_CHILD_SELL, u"BtnSell", TEXT_SELL))
    FrameEnable(sell, false);
  VnMakeButton(frame, STYLE_EXIT, VN_SELL_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  // Passing VnSellItemProc makes the inventory panel build its entries as sell items, with a count
  // and a total price.
  const VnPlayerInventoryCreate inventory = {0, nullptr, nullptr, VnSellItemProc};
  FrameCreate(frame, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&inventory, u"PlayerInventory");
  // Both messages are needed: OnResult takes the close message as a completed sale and the open
  // message as a refusal.
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameSetFormName(frame, u"VnSell");
}

void Select(SellPage *p, const VnItemInfo *info) {
  // An open question belongs to the previous selection. If it stayed, its Yes would sell the newly
  // selected item, because Execute reads the current id.
  if (uint32_t box = Child(p, VN_SELL_CHILD_CONFIRM))
    FrameDestroy(box);
  const uint32_t detail = Child(p, VN_SELL_CHILD_DETAIL);
  const uint32_t sell = Child(p, VN_SELL_CHILD_SELL);
  if (info && info->itemId) {
    p->m_selectedItemId = info->itemId;
    // An item without a price can still be selected and viewed, but not sold.
    if (sell)
      FrameEnable(sell, SellUnit(info->itemId) != 0);
    if (detail) {
      FrameShow(detail, true);
      FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, (void *)info, nullptr);
    }
  } else {
    VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
    if (detail)
      FrameShow(detail, false);
    p->m_selectedItemId = 0;
    if (sell)
      FrameEnable(sell, false);
  }
  // Showing or hiding the detail panel changes the room left for the inventory, so the page is
  // laid out again.
  FrameRecalcLayout(p->m_frameId);
}

void Execute(SellPage *p) {
  const uint32_t item = p->m_selectedItemId;
  const uint32_t detail = Child(p, VN_SELL_CHILD_DETAIL);
  // The quantity is read at the moment of sale, so a change made while the question was open
  // counts.
  const uint32_t q = detail ? (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, nullptr) : 0;
  const uint32_t unit = SellUnit(item);
  // Counts travel as bytes; a stack never holds more than 250.
  if (!item || !unit || !q || q > 255) {
    LogMsgA(2, "vendor: sale of item %u x %u not sent", item, q);
    return;
  }
  // A total beyond 32 bits is refused, not capped as in the display, since the player would
  // otherwise be paid less than the items' value.
  const uint64_t total = (uint64_t)unit * q;
  if (total > 0xFFFFFFFFu)
    return;
  const uint32_t items[1] = {item};
  const uint8_t counts[1] = {(uint8_t)q};
  // The page gives one item entry and no gold, and asks for the total in gold with no items in
  // return.
  const CharTransactSide give = {0, 1, items, counts};
  const CharTransactSide recv = {(uint32_t)total, 0, nullptr, nullptr};
  // The answer may come back inside the request.
  p->flags |= FLAG_PENDING;
  VnSvc().transact(VN_KIND_SELL, give, recv);
}

void Sell(SellPage *p) {
  const uint32_t item = p->m_selectedItemId;
  ASSERT_MSG(item, "m_selectedItemId");
  if (!item)
    return;
  if (!VnSellNeedsConfirm(item)) {
    Execute(p);
    return;
  }
  // Clicking sell again replaces the question, so that at most one child holds this code and Child
  // finds the current one.
  if (uint32_t old = Child(p, VN_SELL_CHILD_CONFIRM))
    FrameDestroy(old);
  const char16_t *name = VnSvc().itemName(item, NAME_FLAGS_ALL, 0);
  // The name is already coded text, so it goes in as a coded argument, not as a literal. Without a
  // name the question is asked with no argument.
  const char16_t *text = name ? TextEncodeIdArgs(TEXT_CONFIRM, TEXT_PARAM_CODED_FIRST, name, 0u)
                              : TextEncodeId(TEXT_CONFIRM);
  uint32_t box = FrameCreate(p->m_frameId, STYLE_CONFIRM, VN_SELL_CHILD_CONFIRM, DlgMsgProc, nullptr, nullptr);
  // If the question cannot be shown, nothing is sold.
  if (!box)
    return;
  FrameAddClass(box, UiCtlDlgProc, 0);
  DlgMsgSetText(box, text);
  DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
}

void OnNotify(SellPage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_SELL_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_SELL_CHILD_SELL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Sell(p);
      break;
    case VN_SELL_CHILD_INVENTORY:
      // The first argument differs by notification: a selection carries a pointer to the item
      // info, a double click the item id itself. The double click counts only for the item already
      // selected and is passed to the sell button as a click.
      if (n->notifyId == VN_INV_NOTIFY_SELECTION)
        Select(p, (const VnItemInfo *)n->a);
      else if (n->notifyId == VN_INV_NOTIFY_DOUBLE_CLICK && p->m_selectedItemId &&
               (uint32_t)(uintptr_t)n->a == p->m_selectedItemId)
        VnSend(Child(p, VN_SELL_CHILD_SELL), CTL_BTN_MSG_CLICK, 0);
      break;
    case VN_SELL_CHILD_CONFIRM:
      // Only Yes acts here, and only if an item is still selected; it goes straight to Execute, so
      // the question is not asked twice.
      if (n->notifyId == DLG_MSG_NOTIFY_YES && p->m_selectedItemId)
        Execute(p);
      break;
    default:
      break;
  }
}

void OnResult(SellPage *p, uint32_t msgId, const uint32_t *words) {
  // The first word is the transaction kind, so answers to other kinds are ignored, as are sale
  // results this page did not ask for.
  if (!words || words[0] != VN_KIND_SELL || !(p->flags & FLAG_PENDING))
    return;
  // Cleared before either outcome is handled, so one request accepts one answer and a repeated
  // message is ignored.
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_SALE]);
    return;
  }
  // A new error replaces the old box instead of stacking on it.
  if (uint32_t old = Child(p, VN_SELL_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_SELL_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(words[0], words[1])), false, false);
}

// Heights count upward from the bottom: the help text sits at the top, the buttons at the bottom,
// and the inventory takes what lies between.
void Layout(const SellPage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = VnPlaceRow(Child(p, VN_SELL_CHILD_HELP), m, h - m, w - 2 * m, 32) - m;
  const float buttons = VnPlaceButtons(Child(p, VN_SELL_CHILD_EXIT), Child(p, VN_SELL_CHILD_SELL), w, m);
  float low = buttons + 2 * m;
  // A shown detail panel takes 120 plus a gap of 6, which is the 126 added to the lower edge. A
  // hidden one takes no room.
  if (uint32_t detail = Child(p, VN_SELL_CHILD_DETAIL); detail && FrameIsShown(detail)) {
    FrameSetRect(detail, {m, low}, {w - 2 * m, 120});
    low += 126;
  }
  // In a very small window the two edges can cross; the height is then 0 instead of negative.
  if (uint32_t inventory = Child(p, VN_SELL_CHILD_INVENTORY))
    FrameSetRect(inventory, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// Any one reason is enough: the item is customized, is equipped (slot 9 means it is not), belongs
// to a set mask, or has either bit of FLAGS_ASK.
bool VnSellNeedsConfirm(uint32_t item) {
  return VnSvc().itemCustomized(item) || VnSvc().itemEquippedSlot(item) != EQUIP_SLOT_NONE ||
         VnSvc().itemSetMask(item) != 0 || (VnItemFlags(item) & FLAGS_ASK) != 0;
}

int32_t VnSellItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The shared item procedure handles the messages; the lambda only supplies the object, so list
  // rows and the detail panel get this class's overrides.
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnSellItem), 0)) CVnSellItem;
  });
}

int32_t VnSellProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (SellPage *p = CtlRecordCreate<SellPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The parameter points to a pointer to the service record, hence the extra dereference.
        Create(p, param ? *(const VendorServiceRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SellPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  SellPage *p = CtlRecordGet<SellPage>(hdr);
  // Messages that arrive while the frame has no record, before creation or after destruction, get
  // the default handling.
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
      // Unlike the page's own messages, these results also go on to the default procedure.
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      // The page asks for a fixed 380 by 460, written after the default handling so that it is not
      // overwritten.
      if (rec && rec->desired)
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
