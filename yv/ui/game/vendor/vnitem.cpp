// Item entries: an item's icon, name and selection highlight as a list
// row, or with its description, price and quantity as a page's detail.
#include "yv/ui/game/vendor/vnitem_internal.h"

#include <cmath>
#include <new>

#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/uiicon.h"

namespace {

// Serves item entries through one frame procedure and gives the vendor pages helpers for children,
// placement and prices. On creation the caller's factory builds the object, the frame's param slot
// keeps it, base and derived children are made, and then the item is set, since Refresh writes
// into those children. Later messages reach the object's OnMessage first and the shared switch
// second; changes to m_itemId or m_nameQuantity are shown through Refresh. The detail style is
// read from the frame when needed, so m_frameId must be set before Detail or Child is called.
enum : uint32_t {
  TEXT_NO_DESCRIPTION = 1,
  NAME_FLAGS = 0x4d,
  NAME_FLAGS_QUANTITY = 0x4f,
  IMAGE_FLAGS = 2,
  IMAGE_FLAGS_IN_USE = 0x42,
  EQUIP_SLOT_NONE = 9,
  STYLE_CHILD = 0x300,
  TEXT_FORMAT = 16,
  TEXT_STYLE_DETAIL = 7,
  PRICE_LIMIT = 0x3FFFFF,
};
constexpr float ICON = 40;
constexpr float ROW = 44;
constexpr float GOLD_WIDTH = 90;

const uint32_t UI_MESSAGES[] = {UI_MSG_ITEM_ICON_CHANGED, UI_MSG_ITEM_CHANGED};

}  // namespace

uint32_t VnMakeText(uint32_t parent, uint32_t style, int32_t code, const char16_t *name,
                    const char16_t *coded) {
  uint32_t text = FrameCreate(parent, style, code, CtlTextProc, nullptr, name);
  if (text && coded)
    CtlTextSetCodedText(text, coded);
  return text;
}

uint32_t VnMakeButton(uint32_t parent, uint32_t style, int32_t code, const char16_t *name,
                      uint32_t textId) {
  return FrameCreate(parent, style, code, UiCtlBtnProc, (void *)TextEncodeId(textId), name);
}

void VnSend(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// The exit button keeps to the left margin and the action to the right: with width 400 and margin
// 6 they start at x 6 and 400 - 6 - 110 = 284. A zero handle is skipped, and with neither button
// the band is 0 high.
float VnPlaceButtons(uint32_t exit, uint32_t action, float width, float margin) {
  constexpr float BUTTON_WIDTH = 110;
  float tallest = 0;
  for (uint32_t button : {exit, action}) {
    if (!button)
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, button, {BUTTON_WIDTH, 64});
    // A button that measures as 0 still gets 24 units of height.
    const float height = std::fmax(size.y, 24.0f);
    const float x = button == exit ? margin : width - margin - BUTTON_WIDTH;
    FrameSetRect(button, {x, margin}, {BUTTON_WIDTH, height});
    tallest = std::fmax(tallest, height);
  }
  return tallest;
}

// A missing or hidden frame uses no space. A shown one with top 500 and height 18 is put at y 482,
// and 482 is returned; a hidden one returns 500.
float VnPlaceRow(uint32_t frame, float x, float top, float width, float height) {
  if (frame && FrameIsShown(frame))
    FrameSetRect(frame, {x, top - height}, {width, height});
  return frame && FrameIsShown(frame) ? top - height : top;
}

uint32_t VnItemValue(uint32_t itemId) {
  const ItemCliData *data = itemId ? VnSvc().itemData(itemId) : nullptr;
  return data ? data->value : 0;
}

uint32_t VnItemFlags(uint32_t itemId) {
  const ItemCliData *data = itemId ? VnSvc().itemData(itemId) : nullptr;
  return data ? data->flags : 0;
}

// The price rounding accepts what fits 22 bits; past that, and for a
// factor that is no price at all, there is no price.
bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t *unit) {
  *unit = 0;
  // NaN and infinity must go before the arithmetic, because a NaN or infinite float has no defined
  // conversion to an integer.
  if (!std::isfinite(factor) || factor < 0)
    return false;
  // The volatile floats force each step to be stored in single precision, so wider intermediate
  // results cannot change the rounding. Value 5 with factor 0.25 gives 1.25, doubled 2.5, which
  // nearbyint turns into 2 in the default round-half-to-even mode.
  volatile float scaled = (float)value * factor;
  volatile float doubled = scaled * 2.0f;
  if (!(doubled <= (float)PRICE_LIMIT))
    return false;
  *unit = (uint32_t)std::nearbyint((float)doubled);
  return true;
}

// The record's value is itself the unit price. On failure the output is 0, so callers need the
// return value to tell a refused price from an item worth nothing.
bool VnSellUnitPrice(uint32_t value, uint32_t *unit) {
  *unit = 0;
  if (value > PRICE_LIMIT)
    return false;
  *unit = value;
  return true;
}

// Takes the lower of what the gold pays for and a cap chosen by an item flag. Gold 95 at unit 30
// gives 3; gold 5000 at unit 30 gives 166, cut to 10 without the flag. The result is at least 1
// even when the gold does not cover one, so it does not prove that the purchase is affordable.
uint32_t VnBuyQuantityLimit(uint32_t gold, uint32_t unit, uint32_t itemFlags) {
  uint32_t limit = 0xFFFFFFFFu;
  // A unit price of 0 skips the division and leaves just the cap.
  if (unit) {
    limit = gold / unit;
    if (limit < 1)
      limit = 1;
  }
  const uint32_t cap = (itemFlags & 0x80000) ? 250 : 10;
  return limit < cap ? limit : cap;
}

// ---- Base entry ---------------------------------------------------------------------

bool CVnItem::Detail() const {
  return FrameTestStyles(m_frameId, VN_ITEM_STYLE_DETAIL) != 0;
}

// The base leaves the flags as they are. An override edits them in place, and Refresh compares the
// result with its own base flags.
void CVnItem::GetNameFlags(uint32_t *flags) {
  ASSERT_MSG(flags, "itemShowFlags");
}

void CVnItem::UpdateTooltip() {
  if (!VnSvc().itemTipProc)
    return;
  const uint32_t block[2] = {m_itemId, 255};
  FrameSetTooltip(m_frameId, 0, VnSvc().itemTipProc, (void *)block, sizeof block);
}

// An item counts as in use when it is in the inventory and also belongs to a set or sits in an
// equipment slot. An entry with no item gets the plain style.
void CVnItem::UpdateImageFlags() {
  uint32_t flags = IMAGE_FLAGS;
  if (m_itemId && VnSvc().itemInInventory(m_itemId) &&
      (VnSvc().itemSetMask(m_itemId) || VnSvc().itemEquippedSlot(m_itemId) != EQUIP_SLOT_NONE))
    flags = IMAGE_FLAGS_IN_USE;
  VnSend(Child(VN_ITEM_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, flags);
}

// Rewrites the texts from the current item. With no item the name becomes empty and a detail shows
// the no-description text. The bool is true when SetItem calls it and false for later updates of
// the same item; the base ignores it, overrides may not.
void CVnItem::Refresh(bool) {
  UpdateImageFlags();
  const uint32_t base = m_nameQuantity ? NAME_FLAGS_QUANTITY : NAME_FLAGS;
  uint32_t flags = base;
  GetNameFlags(&flags);
  const char16_t *name = nullptr, *description = nullptr;
  if (m_itemId)
    VnSvc().itemNameText(m_itemId, flags, m_nameQuantity, &name, &description);
  if (uint32_t text = Child(VN_ITEM_CHILD_NAME))
    CtlTextMlSetCodedText(text, name ? name : u"");
  if (!Detail())
    return;
  // Changed flags are meant for the name alone, so the description is fetched again with the base
  // flags. The second name goes to a throwaway pointer because the name has already been set.
  if (flags != base && m_itemId) {
    const char16_t *ignored = nullptr;
    VnSvc().itemNameText(m_itemId, base, m_nameQuantity, &ignored, &description);
  }
  if (uint32_t desc = Child(VN_ITEM_CHILD_DESC))
    CtlTextMlSetCodedText(desc, description ? description : TextEncodeId(TEXT_NO_DESCRIPTION));
}

// Null info or id 0 empties the entry. The image then gets GM_CTL_ITEM_TYPES, the out-of-range
// type, in place of a real one.
void CVnItem::SetItem(const VnItemInfo *info) {
  m_itemId = info ? info->itemId : 0;
  const GmCtlItemImageItem image = {0, m_itemId, m_itemId ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  if (uint32_t img = Child(VN_ITEM_CHILD_IMAGE))
    FrameSendMessage(img, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&image, nullptr);
  if (!Detail())
    UpdateTooltip();
  Refresh(true);
}

bool CVnItem::OnMessage(uint32_t, void *, void *, int32_t *) {
  return false;
}

// The icon on the left, the name beside it and the price at the right;
// the detail adds the description below and the derived rows above it.
void CVnItem::Layout(float width, float height) {
  // Y grows upward, so the icon hangs from the top edge: in a row 44 high it sits at y 44 - 2 - 40
  // = 2.
  float top = height;
  if (uint32_t img = Child(VN_ITEM_CHILD_IMAGE))
    FrameSetRect(img, {2, top - 2 - ICON}, {ICON, ICON});
  if (uint32_t sel = Child(VN_ITEM_CHILD_SELECTION))
    FrameSetRect(sel, {0, 0}, {width, height});
  const float textX = ICON + 8;
  if (!Detail()) {
    if (uint32_t name = Child(VN_ITEM_CHILD_NAME))
      FrameSetRect(name, {textX, 2}, {width - textX - GOLD_WIDTH, height - 4});
    if (uint32_t gold = Child(VN_ITEM_CHILD_GOLD))
      FrameSetRect(gold, {width - GOLD_WIDTH - 4, 4}, {GOLD_WIDTH, 16});
    return;
  }
  if (uint32_t name = Child(VN_ITEM_CHILD_NAME))
    FrameSetRect(name, {textX, top - 2 - ICON}, {width - textX, ICON});
  if (uint32_t gold = Child(VN_ITEM_CHILD_GOLD))
    FrameSetRect(gold, {width - GOLD_WIDTH - 4, 4}, {GOLD_WIDTH, 18});
  // The description fills the space between y 48 and the icon. At height 180 it is 180 - 40 - 52 =
  // 88 high and ends at 136, 2 below the icon; fmax stops a short entry from giving a negative
  // height.
  if (uint32_t desc = Child(VN_ITEM_CHILD_DESC))
    FrameSetRect(desc, {4, 48}, {width - 8, std::fmax(0.f, top - ICON - 52)});
}

float CVnItem::MeasureHeight(float) const {
  return Detail() ? 180 : ROW;
}

int32_t VnItemProcWith(const FrameMsgHdr *hdr, void *param, void *extra, CVnItem *(*make)()) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    int32_t result = FrameDefProc(hdr, param, extra);
    ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
    // A slot that already holds an object is left alone, so creation cannot replace it.
    if (!hdr->param || *hdr->param)
      return result;
    CVnItem *item = make();
    *hdr->param = item;
    const uint32_t frame = hdr->frameId;
    item->m_frameId = frame;
    const bool detail = item->Detail();
    const GmCtlItemImageCreate image = {2, 0, 0, 0};
    FrameCreate(frame, STYLE_CHILD, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, (void *)&image, u"ImgItem");
    if (uint32_t name = FrameCreate(frame, STYLE_CHILD, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr, u"TxtName")) {
      FrameSetMouseFlags(name, 0, (uint32_t)-1);
      CtlTextMlSetFormat(name, TEXT_FORMAT);
      if (detail)
        FrameSetTextStyle(name, TEXT_STYLE_DETAIL);
    }
    if (uint32_t sel = FrameCreate(frame, STYLE_CHILD, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection"))
      FrameSetZOrder(sel, -1);
    if (detail)
      FrameCreate(frame, 0x40000, VN_ITEM_CHILD_DESC, CtlTextMlProc, nullptr, u"TxtDesc");
    // Derived children must exist before SetItem below, because its Refresh looks them up by code.
    item->CreateChildren();
    for (uint32_t msg : UI_MESSAGES)
      FrameRegisterMessage(frame, msg);
    if (FrameTestStyles(frame, VN_ITEM_STYLE_FORM_NAME))
      FrameSetFormName(frame, detail ? u"VnItem-Detail" : u"VnItem");
    // At creation param points to a pointer to the info, while VN_ITEM_MSG_SET_INFO passes the
    // info itself.
    const auto *info = param ? *(const VnItemInfo *const *)param : nullptr;
    if (info && info->itemId)
      item->SetItem(info);
    return result;
  }
  if (!hdr->param || !*hdr->param) {
    ASSERT_MSG(hdr->msgId < FRAME_MSG_EX || hdr->msgId == FRAME_MSG_DESTROY, "*hdr.param");
    return FrameDefProc(hdr, param, extra);
  }
  CVnItem *item = (CVnItem *)*hdr->param;
  int32_t result = 0;
  // A true result ends processing here, so an override must return false for FRAME_MSG_DESTROY or
  // the object is not released.
  if (item->OnMessage(hdr->msgId, param, extra, &result))
    return result;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      *hdr->param = nullptr;
      // The object was placed by new into MemAlloc-style storage, so it is destroyed by hand and
      // freed with MemFree. The slot is cleared first, so no message finds a dying object.
      item->~CVnItem();
      MemFree(item);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(hdr->frameId,
                          (mouse->doubleClick & 1) ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_PRESS,
                          nullptr, nullptr);
      break;
    }
    case FRAME_MSG_PLACED: {
      // The tooltip opens toward the middle of the screen.
      FramePoint pos, size, centre, screen;
      FrameGetPlacement(hdr->frameId, &pos, &size, nullptr, nullptr);
      FrameConvertPoint(&centre, hdr->frameId, {size.x / 2, size.y / 2}, 0);
      FrameGetScreenSize(&screen);
      if (centre.x > screen.x / 2)
        FrameSetTooltipPlacement(hdr->frameId, 3, 12, {0, 0});
      else
        FrameSetTooltipPlacement(hdr->frameId, 5, 10, {0, 0});
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      if (!item->Detail())
        VnSend(item->Child(VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, (uintptr_t)param);
      break;
    case VN_ITEM_MSG_DESELECT:
    case VN_ITEM_MSG_SELECT:
      VnSend(item->Child(VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
             hdr->msgId == VN_ITEM_MSG_SELECT);
      return 1;
    case VN_ITEM_MSG_CLEAR:
      item->SetItem(nullptr);
      return 1;
    case VN_ITEM_MSG_GET_INFO:
      ASSERT_MSG(extra, "itemInfo");
      if (extra)
        ((VnItemInfo *)extra)->itemId = item->m_itemId;
      return 1;
    case VN_ITEM_MSG_GET_ITEM_ID:
      if (extra)
        *(uint32_t *)extra = item->m_itemId;
      // The id is delivered both through extra and as the result, so a caller may pass no output.
      return (int32_t)item->m_itemId;
    case VN_ITEM_MSG_SET_INFO: {
      const VnItemInfo *info = (const VnItemInfo *)param;
      item->SetItem(info);
      return 1;
    }
    case VN_ITEM_MSG_SET_NAME_QUANTITY: {
      const uint32_t quantity = (uint32_t)(uintptr_t)param;
      // An unchanged quantity skips the text lookup; a change also switches between the two sets
      // of name flags.
      if (quantity != item->m_nameQuantity) {
        item->m_nameQuantity = quantity;
        item->Refresh(false);
      }
      return 1;
    }
    case UI_MSG_ITEM_CHANGED:
      // Here param points to the changed id, unlike the icon message below.
      if (param && item->m_itemId && *(const uint32_t *)param == item->m_itemId)
        item->Refresh(false);
      break;
    case UI_MSG_ITEM_ICON_CHANGED:
      // The item id is the message's word itself.
      if (item->m_itemId && (uint32_t)(uintptr_t)param == item->m_itemId) {
        item->UpdateImageFlags();
        if (uint32_t img = item->Child(VN_ITEM_CHILD_IMAGE))
          FrameContentInvalidate(img);
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        item->Layout(rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling runs first so that the size written next is the one that stays.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, item->MeasureHeight(rec->availWidth)};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return VnItemProcWith(hdr, param, extra, [] {
    // The allocation size must be that of the class being built, which is why each entry class has
    // its own factory.
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnItem), 0)) CVnItem;
  });
}
