// The customization page: for a fixed price the NPC puts the character's
// name on one of the player's items. The inventory panel lists what can
// be customized and what already is (greyed, and not again).
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnservice.h"

namespace {

enum : uint32_t {
  TEXT_HELP = 978,
  TEXT_CUSTOMIZE = 977,
  TEXT_EXIT = 967,
  TEXT_CUSTOMIZED = 979,
  STYLE_HELP = 0x40000,
  STYLE_DETAIL = 0x1001,
  STYLE_CUSTOMIZE = 0x20002,
  STYLE_EXIT = 0x20000,
  STYLE_ITEM_GOLD = 0x20000,
  STYLE_CUSTOMIZED = 0x28000,
  TEXT_STYLE_CUSTOMIZED = 2,
  COLOR_CUSTOMIZED = 0xFFA0A0A0,
  COLOR_NAME = 0xFFF0F0F0,
  ITEM_FLAG_CUSTOMIZABLE = 0x2000000,
  // Set by Customize just before the order goes out and cleared by the first answer that OnResult
  // accepts.
  FLAG_PENDING = 0x1,
};

// One class serves the list rows and the detail box, told apart by Detail(). The detail shows the
// price and tells the page whether the item can be paid for and customized; a row carries the
// label for an item already customized.
class CVnCustomizeItem : public CVnItem {
public:
  void CreateChildren() override {
    if (Detail()) {
      FrameCreate(m_frameId, STYLE_ITEM_GOLD, VN_CUSTOMIZE_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    } else if (uint32_t text = VnMakeText(m_frameId, STYLE_CUSTOMIZED, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED,
                                          u"TxtCustomized", TextEncodeId(TEXT_CUSTOMIZED))) {
      FrameSetTextStyle(text, TEXT_STYLE_CUSTOMIZED);
      FrameShow(text, false);
    }
    FrameRegisterMessage(m_frameId, UI_MSG_ITEM_GOLD);
    FrameSetFormName(m_frameId, Detail() ? u"VnCustomize-Item-Detail" : u"VnCustomize-Item");
  }

  // The page is told when the answer changes or when forced. With a price of 500, gold going from
  // 499 to 500 sends one notification and from 500 to 800 sends none. The id is tested first, so
  // canCustomize is never asked about item 0.
  void UpdateAffordable(bool forced) {
    const bool affordable = m_itemId && VnSvc().gold() >= m_price && VnSvcEx().canCustomize(m_itemId);
    if (!forced && affordable == m_affordable)
      return;
    m_affordable = affordable;
    if (Detail())
      FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, (void *)(uintptr_t)affordable, nullptr);
  }

  void Refresh(bool first) override {
    CVnItem::Refresh(first);
    const bool customized = m_itemId && VnSvc().itemCustomized(m_itemId);
    if (uint32_t name = Child(VN_ITEM_CHILD_NAME))
      CtlTextMlSetColor(name, customized ? COLOR_CUSTOMIZED : COLOR_NAME);
    // CreateChildren makes this label for rows alone, so the detail skips the step.
    if (uint32_t text = Child(VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED))
      FrameShow(text, customized);
    UpdateAffordable(first);
  }

  // Returns true for the price message alone, with the result set. The gold message is acted on
  // but still reported as not handled.
  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    if (msgId == VN_ITEM_MSG_SET_PRICE) {
      m_price = (uint32_t)(uintptr_t)param;
      VnSend(Child(VN_CUSTOMIZE_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT, m_price);
      UpdateAffordable(false);
      *result = 1;
      return true;
    }
    if (msgId == UI_MSG_ITEM_GOLD)
      UpdateAffordable(false);
    return false;
  }

  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    // In a row 380 wide the label spans 250 to 376, which leaves 4 at the right edge.
    if (uint32_t text = Child(VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED))
      FrameSetRect(text, {width - 130, 4}, {126, 16});
  }

  bool m_affordable = false;
  uint32_t m_price = 0;
};

struct CustomizePage {
  uint32_t m_frameId = 0;
  uint32_t price = 0;
  uint32_t flags = 0;
  uint32_t m_selectedItemId = 0;
};

uint32_t Child(const CustomizePage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// Copies the price out of the record, which is not needed afterwards. The detail starts hidden and
// the button disabled, because both wait for a selection: Select shows the detail, and the
// detail's affordable notification enables the button.
void Create(CustomizePage *p, const VendorServiceRecord *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->kind == VN_KIND_CUSTOMIZE, "service.service == CHAR_TRANSACTION_CUSTOMIZE");
  p->price = r->value;
  VnMakeText(frame, STYLE_HELP, VN_CUSTOMIZE_CHILD_HELP, u"TxtHelp", TextEncodeId(TEXT_HELP));
  if (uint32_t detail = FrameCreate(frame, STYLE_DETAIL, VN_CUSTOMIZE_CHILD_DETAIL, VnCustomizeItemProc, nullptr,
                                    u"ItemDetail"))
    FrameShow(detail, false);
  if (uint32_t button = VnMakeButton(frame, STYLE_CUSTOMIZE, VN_CUSTOMIZE_CHILD_CUSTOMIZE, u"BtnCustomize",
                                     TEXT_CUSTOMIZE))
    FrameEnable(button, false);
  VnMakeButton(frame, STYLE_EXIT, VN_CUSTOMIZE_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  // This is a local, so the panel has to take what it needs from it while FrameCreate runs.
  const VnPlayerInventoryCreate inventory = {VN_BAG_SELECT_STYLE_EQUIPPED, VnCustomizeFilter, nullptr,
                                             VnCustomizeItemProc};
  FrameCreate(frame, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc, (void *)&inventory,
              u"PlayerInventory");
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameSetFormName(frame, u"VnCustomize");
}

void Select(CustomizePage *p, const VnItemInfo *info) {
  const uint32_t detail = Child(p, VN_CUSTOMIZE_CHILD_DETAIL);
  if (info && info->itemId) {
    p->m_selectedItemId = info->itemId;
    if (detail) {
      FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, (void *)info, nullptr);
      // The price follows the item, because the check it triggers looks at the item the detail
      // holds at that moment; sent first, it would judge the previous item or none.
      VnSend(detail, VN_ITEM_MSG_SET_PRICE, p->price);
      FrameShow(detail, true);
    }
  } else {
    VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
    if (detail)
      FrameShow(detail, false);
    p->m_selectedItemId = 0;
    if (uint32_t button = Child(p, VN_CUSTOMIZE_CHILD_CUSTOMIZE))
      FrameEnable(button, false);
  }
  // The detail box takes its room from the inventory, so showing or hiding it calls for a new
  // layout.
  FrameRecalcLayout(p->m_frameId);
}

void Customize(CustomizePage *p) {
  const uint32_t item = p->m_selectedItemId;
  ASSERT_MSG(item, "m_selectedItemId");
  // The button may be pressed by a double click: only what can be
  // customized and paid for goes.
  if (!item || !VnSvcEx().canCustomize(item) || VnSvc().gold() < p->price)
    return;
  const uint32_t items[1] = {item};
  const CharTransactSide give = {p->price, 1, items, nullptr};
  const CharTransactSide recv = {0, 0, nullptr, nullptr};
  if (uint32_t button = Child(p, VN_CUSTOMIZE_CHILD_CUSTOMIZE))
    FrameEnable(button, false);
  // Set before transact, because OnResult drops an answer that finds no flag, and one could arrive
  // during the call.
  p->flags |= FLAG_PENDING;
  VnSvc().transact(VN_KIND_CUSTOMIZE, give, recv);
}

void OnNotify(CustomizePage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_CUSTOMIZE_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Customize(p);
      break;
    case VN_CUSTOMIZE_CHILD_DETAIL:
      if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE)
        if (uint32_t button = Child(p, VN_CUSTOMIZE_CHILD_CUSTOMIZE))
          FrameEnable(button, n->a != nullptr);
      break;
    // A null selection clears the page. A double click counts only on the item already selected,
    // and it goes through the button's own click message, so it ends in Customize just as a press
    // does.
    case VN_CUSTOMIZE_CHILD_INVENTORY:
      if (n->notifyId == VN_INV_NOTIFY_SELECTION)
        Select(p, (const VnItemInfo *)n->a);
      else if (n->notifyId == VN_INV_NOTIFY_DOUBLE_CLICK && p->m_selectedItemId &&
               (uint32_t)(uintptr_t)n->a == p->m_selectedItemId)
        VnSend(Child(p, VN_CUSTOMIZE_CHILD_CUSTOMIZE), CTL_BTN_MSG_CLICK, 0);
      break;
    default:
      break;
  }
}

// words[0] is the transaction kind and words[1] the refusal code. CLOSE means the order went
// through; OPEN ends in an error box. The flag is cleared at once, so a second message for the
// same order is ignored.
void OnResult(CustomizePage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_CUSTOMIZE || !(p->flags & FLAG_PENDING))
    return;
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_CUSTOMIZE]);
    return;
  }
  // A box left from an earlier refusal goes first, as the new one takes the same child code.
  if (uint32_t old = Child(p, VN_CUSTOMIZE_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_CUSTOMIZE_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(words[0], words[1])), false, false);
}

// Coordinates grow upwards: the help hangs from the top, the buttons stand at the bottom, and low
// climbs past what has been placed. A visible detail takes 120 plus a gap of 6. The inventory gets
// what is left, with 0 as the least height.
void Layout(const CustomizePage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  const float top = VnPlaceRow(Child(p, VN_CUSTOMIZE_CHILD_HELP), m, h - m, w - 2 * m, 32) - m;
  const float buttons =
      VnPlaceButtons(Child(p, VN_CUSTOMIZE_CHILD_EXIT), Child(p, VN_CUSTOMIZE_CHILD_CUSTOMIZE), w, m);
  float low = buttons + 2 * m;
  if (uint32_t detail = Child(p, VN_CUSTOMIZE_CHILD_DETAIL); detail && FrameIsShown(detail)) {
    FrameSetRect(detail, {m, low}, {w - 2 * m, 120});
    low += 126;
  }
  if (uint32_t inventory = Child(p, VN_CUSTOMIZE_CHILD_INVENTORY))
    FrameSetRect(inventory, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

// True hides the item. The order of the tests matters: an item already customized is let in before
// canCustomize is asked, since a refusal there would drop it from the list instead of showing it
// in grey.
bool VnCustomizeFilter(uint32_t itemId, void *) {
  if (!(VnItemFlags(itemId) & ITEM_FLAG_CUSTOMIZABLE))
    return true;
  if (VnSvc().itemCustomized(itemId))
    return false;
  return !VnSvcEx().canCustomize(itemId);
}

int32_t VnCustomizeItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The factory allocates the size of the derived class and hands back the base pointer that the
  // shared item procedure works with.
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnCustomizeItem), 0)) CVnCustomizeItem;
  });
}

int32_t VnCustomizeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (CustomizePage *p = CtlRecordCreate<CustomizePage>(hdr)) {
        p->m_frameId = hdr->frameId;
        // On create, param points to a pointer to the record, hence the double indirection; a null
        // param reaches Create as a null record.
        Create(p, param ? *(const VendorServiceRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CustomizePage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  CustomizePage *p = CtlRecordGet<CustomizePage>(hdr);
  // The page record does not exist before create has run or after destroy, so messages at those
  // times get the default handling.
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications with lower ids are left to the default procedure.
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
      // The default runs first, so that the size written after it is the one that stays.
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
