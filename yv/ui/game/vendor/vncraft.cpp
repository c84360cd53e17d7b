// The crafting page: a crafter's formulas as a list, each with its gold,
// skill point and material costs, the chosen one in detail with how many
// the player can make, and the order that hands over the material stacks,
// smallest first, from the element cache.
#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/uierror.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnservice.h"

namespace {

// STYLE_SLOT_COUNT and STYLE_SLOT_TIP are bits that the slot and formula controls test on
// themselves; STYLE_FORMULA contains both, so a cost line shows amounts and tooltips. FLAG_PENDING
// belongs to CraftPage::flags, and UNLIMITED is where VnCraftCount starts.
enum : uint32_t {
  TEXT_NUMBER = 4,  // "%num1%"
  TEXT_HELP = 975,
  TEXT_GOLD = 1043,
  TEXT_CRAFT = 972,
  TEXT_EXIT = 967,
  TEXT_TOO_MANY_STACKS = 976,
  TEXT_NO_NAME = 3,
  TEXT_COST = 2506,
  TEXT_TIP_SHORT = 974,
  TEXT_TIP = 973,
  TEXT_SKILL_POINTS = 69952,
  STAT_SKILL_POINTS = 13,
  COLOR_ENOUGH = 0xFFFFEAB8,
  COLOR_SHORT = 0xFFFC423B,
  COLOR_POINTS = 0xFFFFFFFF,
  COLOR_POINTS_SHORT = 0xFFFF0000,
  STYLE_HELP = 0x40000,
  STYLE_GOLD_INV = 0xC000,
  STYLE_GOLD_LABEL = 0x10000,
  STYLE_LIST = 0x20000,
  STYLE_LIST_PAGE = 0x18000,
  STYLE_DETAIL = 0x1001,
  STYLE_CRAFT = 0x20002,
  STYLE_EXIT = 0x20000,
  STYLE_ITEM_GOLD = 0x20300,
  STYLE_FORMULA = 0x3300,
  STYLE_POINTS = 0x301,
  STYLE_QUANTITY = 0x301,
  STYLE_SLOT = 0x301,
  STYLE_SLOT_COUNT = 0x1000,
  STYLE_SLOT_TIP = 0x2000,
  STYLE_COUNT_TEXT = 0x20300,
  ITEM_FLAG_SINGLE = 0x2,
  ITEM_FLAG_STACKABLE = 0x80000,
  FLAG_PENDING = 0x1,
  UNLIMITED = 0xFFFFFFFFu,
};

// Parameter of the display message to VnFormulaProc. A component's need is its amount times arg
// times quantity.
struct FormulaShow {
  uint32_t formula, arg, quantity;
};
// Parameter of the display message to VnElementSlotProc; needed is already multiplied out and
// capped.
struct SlotShow {
  uint32_t element, needed, carried;
};

// One image list shared by all element slots, made at class init and closed at class shutdown.
HFrameImageList s_elementImageList;

// Clamps instead of cutting off the high bits: 0x100000001 becomes 0xFFFFFFFF, where a plain cast
// would give 1.
uint32_t Cap64(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v;
}

void SetTip(uint32_t frame, const char16_t *coded) {
  if (!frame || !coded)
    return;
  uint32_t length = 0;
  while (coded[length])
    ++length;
  // The size is in bytes and takes in the terminator, so 5 characters pass as 12.
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

// The tooltip of a cost: what it takes and, when short, by how much.
const char16_t *CostTip(uint32_t needed, uint32_t carried, const char16_t *name) {
  // The cost text is nested inside the tip text, so its buffer has to live until the outer encode
  // is done. With 10 needed and 4 carried, the short form names 6 as missing.
  TextWordArray cost;
  const char16_t *costText = TextEncodeIdArgsInto(&cost, TEXT_COST, TEXT_PARAM_NUM_FIRST, needed,
                                                  TEXT_PARAM_CODED_FIRST, name, 0u);
  if (carried < needed)
    return TextEncodeIdArgs(TEXT_TIP_SHORT, TEXT_PARAM_CODED_FIRST, costText, TEXT_PARAM_NUM_FIRST,
                            needed - carried, 0u);
  return TextEncodeIdArgs(TEXT_TIP, TEXT_PARAM_CODED_FIRST, costText, 0u);
}

}  // namespace

// ---- Element slot ----------------------------------------------------------------------

int32_t VnElementSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!s_elementImageList, "!s_elementImageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPathStream(VN_ART_ELEMENTS, VN_ART_ELEMENTS_VARIANT, path);
      s_elementImageList =
          FrameImageListCreateFromArt(17, 7, 0, Coord2u(16, 16), Coord2u(128, 128), path, VN_ELEMENTS);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_elementImageList);
      s_elementImageList = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (FrameTestStyles(frame, STYLE_SLOT_COUNT))
        VnMakeText(frame, STYLE_COUNT_TEXT, VN_ELEMENT_CHILD_COUNT, u"count", nullptr);
      ASSERT_MSG(s_elementImageList, "s_elementImageList");
      // The image starts at index -1 and gets its real cell with the first display message.
      const CtlImageListImage image = {s_elementImageList, -1};
      if (uint32_t img = FrameCreate(frame, 0, VN_ELEMENT_CHILD_IMAGE, CtlImageListProc,
                                     s_elementImageList ? (void *)&image : nullptr, nullptr))
        FrameSetMouseFlags(img, 0, (uint32_t)-1);
      // A slot with a tooltip keeps its own mouse flags; one without gets the same call as its
      // image.
      if (FrameTestStyles(frame, STYLE_SLOT_TIP))
        FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
      else
        FrameSetMouseFlags(frame, 0, (uint32_t)-1);
      return result;
    }
    case VN_CTL_MSG_DISPLAY: {
      const auto *s = (const SlotShow *)param;
      if (!s)
        return 0;
      if (uint32_t img = FrameGetChild(frame, VN_ELEMENT_CHILD_IMAGE)) {
        // An element number out of range hides the icon, but the count and the tooltip are still
        // filled in.
        FrameShow(img, s->element < VN_ELEMENTS);
        if (s_elementImageList && s->element < VN_ELEMENTS)
          CtlImageListSetIndex(img, (int32_t)VnElementCell(s->element));
      }
      if (uint32_t count = FrameGetChild(frame, VN_ELEMENT_CHILD_COUNT)) {
        CtlTextSetCodedText(count, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, s->needed, 0u));
        CtlTextSetColor(count, s->carried >= s->needed ? COLOR_ENOUGH : COLOR_SHORT);
      }
      if (FrameTestStyles(frame, STYLE_SLOT_TIP)) {
        const char16_t *name = VnSvcEx().elementName(s->element);
        // Declared outside the branch because name may point to this text until CostTip has used
        // it.
        TextWordArray named;
        if (!name)
          name = TextEncodeIdInto(&named, TEXT_NO_NAME);
        SetTip(frame, CostTip(s->needed, s->carried, name));
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        if (uint32_t img = FrameGetChild(frame, VN_ELEMENT_CHILD_IMAGE))
          FrameSetRect(img, {0, (rec->clientHeight - 16) / 2}, {16, 16});
        // The text starts at 18, past the 16 wide icon and a gap of 2; the clamp keeps a narrow
        // slot from getting a negative width.
        if (uint32_t count = FrameGetChild(frame, VN_ELEMENT_CHILD_COUNT))
          FrameSetRect(count, {18, 0}, {std::max(0.0f, rec->clientWidth - 18), rec->clientHeight});
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Formula control ---------------------------------------------------------------------

int32_t VnFormulaProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // Hands the count and tooltip bits of this control down to its slots, so the creator chooses
      // both with one style.
      const uint32_t style = (FrameTestStyles(frame, STYLE_SLOT_COUNT) ? (uint32_t)(STYLE_SLOT | STYLE_SLOT_COUNT) : (uint32_t)STYLE_SLOT) |
                             (FrameTestStyles(frame, STYLE_SLOT_TIP) ? (uint32_t)STYLE_SLOT_TIP : 0u);
      // Slots for the largest formula are made at once, with the component index as child code,
      // and stay hidden until a display message needs them.
      for (int32_t i = 0; i < (int32_t)VN_FORMULA_COMPONENTS; ++i)
        if (uint32_t slot = FrameCreate(frame, style, i, VnElementSlotProc, nullptr, nullptr))
          FrameShow(slot, false);
      FrameSetMouseFlags(frame, 0, (uint32_t)-1);
      return result;
    }
    case VN_CTL_MSG_DISPLAY: {
      const auto *show = (const FormulaShow *)param;
      VnFormula f = {};
      const bool known = show && VnSvcEx().formula(show->formula, &f);
      // An unknown formula or a null parameter gives a count of 0, which hides every slot below.
      const uint32_t count = known ? std::min(f.count, (uint32_t)VN_FORMULA_COMPONENTS) : 0;
      for (uint32_t i = 0; i < VN_FORMULA_COMPONENTS; ++i) {
        const uint32_t slot = FrameGetChild(frame, (int32_t)i);
        if (!slot)
          continue;
        FrameShow(slot, i < count);
        if (i >= count)
          continue;
        // The cast makes the multiplication 64 bits wide before the cap: 0x10000 times 0x10000
        // shows as the maximum, not as 0. An amount of 5 with arg 10 and quantity 3 needs 150.
        const uint64_t needed = (uint64_t)f.components[i].amount * show->arg * show->quantity;
        // Without a cache the carried amount counts as 0, so the slot shows as short.
        const SlotShow s = {f.components[i].element, Cap64(needed),
                            VnElementCacheExists() ? VnElementCacheGetTotal(f.components[i].element) : 0};
        FrameSendMessage(slot, VN_CTL_MSG_DISPLAY, (void *)&s, nullptr);
      }
      FrameRecalcLayout(frame);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        // The width is divided by the maximum number of components, not by those shown, so columns
        // line up between rows whose formulas differ in length.
        const float w = rec->clientWidth / (float)VN_FORMULA_COMPONENTS;
        for (uint32_t i = 0; i < VN_FORMULA_COMPONENTS; ++i)
          if (uint32_t slot = FrameGetChild(frame, (int32_t)i))
            FrameSetRect(slot, {w * i, 0}, {w, rec->clientHeight});
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Skill point control -------------------------------------------------------------------

int32_t VnSkillPointProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (uint32_t text = FrameCreate(frame, 0, 0, CtlTextMlProc, nullptr, nullptr))
        FrameSetMouseFlags(text, 0, (uint32_t)-1);
      return result;
    }
    case VN_CTL_MSG_DISPLAY: {
      // The cost is the pointer value itself, not something it points to, so 0 is a valid cost
      // here and not a missing parameter.
      const uint32_t cost = (uint32_t)(uintptr_t)param;
      const uint32_t available = VnSvcEx().stat(STAT_SKILL_POINTS);
      if (uint32_t text = FrameGetChild(frame, 0)) {
        CtlTextMlSetCodedText(text, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, cost, 0u));
        CtlTextMlSetColor(text, available < cost ? COLOR_POINTS_SHORT : COLOR_POINTS);
      }
      TextWordArray named;
      SetTip(frame, CostTip(cost, available, TextEncodeIdInto(&named, TEXT_SKILL_POINTS)));
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(frame, 0))
          FrameSetRect(text, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Craftable counts -----------------------------------------------------------------------

uint32_t VnCraftCount(uint32_t itemId, uint32_t gold, uint32_t points) {
  // The count is the smallest of what gold, points, each material and the item's own cap allow.
  // With 1000 gold at 100 each, 8 points at 1 each and 150 of a material at 50 each, the limits
  // are 10, 8 and 3, so 3 can be made.
  VnFormula f = {};
  if (!itemId || !VnSvcEx().formula(VnSvcEx().itemFormula(itemId), &f))
    return 0;
  // The argument scales the material amounts; gold and points are taken per item as they stand.
  const uint64_t a = VnSvcEx().itemFormulaArg(itemId);
  // Costs of zero are skipped, which also avoids dividing by them. A formula without any cost
  // keeps this value and is limited by the cap alone.
  uint64_t c = UNLIMITED;
  if (f.gold)
    c = gold / f.gold;
  if (f.points)
    c = std::min<uint64_t>(c, points / f.points);
  for (uint32_t i = 0; i < std::min(f.count, (uint32_t)VN_FORMULA_COMPONENTS); ++i) {
    // A component that costs nothing per item or past 32 bits per item
    // cannot be met: the item is not craftable.
    const uint64_t each = a * f.components[i].amount;
    if (!each || each > 0xFFFFFFFFu)
      return 0;
    c = std::min<uint64_t>(c, VnElementCacheGetTotal(f.components[i].element) / each);
  }
  const uint32_t flags = VnItemFlags(itemId);
  // The single flag is tested first and wins over the stackable one. The largest cap, 250, still
  // fits the byte that carries the quantity in Craft.
  const uint64_t cap = (flags & ITEM_FLAG_SINGLE) ? 1 : (flags & ITEM_FLAG_STACKABLE) ? 250 : 10;
  return (uint32_t)std::min(c, cap);
}

// Appends whole stacks for each component until their sum covers the need. For a need of 50 and
// stacks of 10, 25 and 40 it takes all three, 75 in total. On false the list may already hold some
// stacks, so the caller must drop it.
bool VnCraftGiveList(uint32_t itemId, uint32_t q, TArray<uint32_t> *stacks) {
  VnFormula f = {};
  if (!VnSvcEx().formula(VnSvcEx().itemFormula(itemId), &f))
    return false;
  const uint64_t m = (uint64_t)VnSvcEx().itemFormulaArg(itemId) * q;
  for (uint32_t i = 0; i < std::min(f.count, (uint32_t)VN_FORMULA_COMPONENTS); ++i) {
    const uint64_t need = m * f.components[i].amount;
    if (!need)
      continue;
    uint64_t have = 0;
    // The cursor is the position in one element's stacks and starts again for each component.
    int32_t cursor = 0;
    while (have < need) {
      // A zero here means the element has no further stack, so the need can't be met.
      const uint32_t stack = VnElementCacheNext(f.components[i].element, &cursor);
      if (!stack)
        return false;
      stacks->Add(stack);
      have += VnSvc().itemQuantity(stack);
    }
  }
  return true;
}

namespace {

// ---- Craft entry ----------------------------------------------------------------------------

class CVnCraftItem : public CVnItem {
public:
  void CreateChildren() override {
    FrameCreate(m_frameId, STYLE_ITEM_GOLD, VN_CRAFT_ITEM_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    FrameCreate(m_frameId, STYLE_FORMULA, VN_CRAFT_ITEM_CHILD_FORMULA, VnFormulaProc, nullptr, u"Formula");
    // The points control starts hidden, and ShowCosts reveals it for formulas that cost points.
    if (uint32_t points = FrameCreate(m_frameId, STYLE_POINTS, VN_CRAFT_ITEM_CHILD_POINTS, VnSkillPointProc,
                                      nullptr, u"SkillPoint"))
      FrameShow(points, false);
    if (Detail())
      FrameCreate(m_frameId, STYLE_QUANTITY, VN_CRAFT_ITEM_CHILD_QUANTITY, VnQuantityProc, nullptr,
                  u"QuantityEdit");
    // Both messages are handled in OnMessage, where they lead to a new count through Update.
    FrameRegisterMessage(m_frameId, UI_MSG_ITEM_GOLD);
    FrameRegisterMessage(m_frameId, UI_MSG_CHAR_STAT_CHANGED);
  }

  // Shows the total for q items, not the price of one. The formula is zeroed first, so an unknown
  // one gives zero gold, and its gold and points controls are hidden.
  void ShowCosts(uint32_t q) {
    VnFormula f = {};
    const uint32_t formula = VnSvcEx().itemFormula(m_itemId);
    const bool known = m_itemId && VnSvcEx().formula(formula, &f);
    if (uint32_t gold = Child(VN_CRAFT_ITEM_CHILD_GOLD)) {
      FrameShow(gold, known);
      // The product is formed in 64 bits and capped, so a large order can't wrap round to a small
      // price.
      VnSend(gold, GM_GOLD_MSG_SET_AMOUNT, Cap64((uint64_t)q * f.gold));
    }
    if (uint32_t points = Child(VN_CRAFT_ITEM_CHILD_POINTS)) {
      FrameShow(points, known && f.points);
      if (f.points)
        VnSend(points, VN_CTL_MSG_DISPLAY, Cap64((uint64_t)q * f.points));
    }
    if (uint32_t formulaCtl = Child(VN_CRAFT_ITEM_CHILD_FORMULA)) {
      // ITEM_FORMULAS takes the place of an unknown formula; the formula control hides its slots
      // when the service finds nothing under that number.
      const FormulaShow show = {known ? formula : (uint32_t)ITEM_FORMULAS, VnSvcEx().itemFormulaArg(m_itemId), q};
      FrameSendMessage(formulaCtl, VN_CTL_MSG_DISPLAY, (void *)&show, nullptr);
    }
  }

  // Recounts how many can be made and redraws the costs. A list row shows the price of one item;
  // the detail shows it for the quantity entered. Pass first when the item has just been set.
  void Update(bool first) {
    if (!m_itemId)
      return;
    const uint32_t c = VnCraftCount(m_itemId, VnSvc().gold(), VnSvcEx().stat(STAT_SKILL_POINTS));
    uint32_t q = 1;
    if (Detail()) {
      const uint32_t quantity = Child(VN_CRAFT_ITEM_CHILD_QUANTITY);
      // The limit is set before the value is read back, so the costs follow what the control holds
      // under the new limit. It never goes below 1, and the control is hidden unless at least 2
      // can be made.
      VnSend(quantity, VN_QUANTITY_MSG_SET_MAX, c ? c : 1);
      if (quantity)
        FrameShow(quantity, c > 1);
      if (first) {
        VnSend(quantity, VN_QUANTITY_MSG_SET_VALUE, 1);
      } else if (quantity) {
        q = (uint32_t)FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr);
        // A value of 0 would show every cost as free, so one item is priced instead.
        if (!q)
          q = 1;
      }
    }
    ShowCosts(q);
    const bool craftable = c > 0;
    // First forces the notice even if the flag stays the same: the page disables its button on
    // deselection, so a newly chosen item must report its state again.
    if (first || craftable != m_craftable) {
      m_craftable = craftable;
      UpdateImageFlags();
      if (Detail())
        FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, (void *)(uintptr_t)craftable, nullptr);
    }
  }

  // Lets a row skip the recount when the element that changed isn't part of its formula.
  bool UsesElement(uint32_t element) const {
    VnFormula f = {};
    if (!VnSvcEx().formula(VnSvcEx().itemFormula(m_itemId), &f))
      return false;
    for (uint32_t i = 0; i < std::min(f.count, (uint32_t)VN_FORMULA_COMPONENTS); ++i)
      if (f.components[i].element == element)
        return true;
    return false;
  }

  void Refresh(bool first) override {
    CVnItem::Refresh(first);
    // A detail that has lost its item reports a null value, which makes the page disable the craft
    // button.
    if (m_itemId)
      Update(first);
    else if (Detail())
      FrameNotifyParent(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, nullptr, nullptr);
  }

  bool OnMessage(uint32_t msgId, void *param, void *, int32_t *result) override {
    switch (msgId) {
      // Meant for the detail with an item set: list rows have no quantity child, and the asserts
      // hold the caller to that.
      case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERT_MSG(m_itemId, "m_itemId");
        const uint32_t quantity = Child(VN_CRAFT_ITEM_CHILD_QUANTITY);
        ASSERT_MSG(quantity, "quantityFrame");
        *result = quantity ? FrameSendMessage(quantity, VN_QUANTITY_MSG_GET_VALUE, nullptr, nullptr) : 1;
        return true;
      }
      // Sent by RefreshElement after the cache has changed; VN_ELEMENT_ALL skips the test against
      // the formula.
      case VN_CRAFT_MSG_ELEMENT: {
        const uint32_t element = (uint32_t)(uintptr_t)param;
        if (m_itemId && (element == VN_ELEMENT_ALL || UsesElement(element)))
          Update(false);
        *result = 1;
        return true;
      }
      case FRAME_MSG_CHILD_NOTIFY: {
        const auto *n = (const FrameNotifyRec *)param;
        // A new quantity changes the costs shown but not how many can be made, so no recount is
        // needed.
        if (n && n->childCode == VN_CRAFT_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_VALUE) {
          ShowCosts(std::max(1u, (uint32_t)(uintptr_t)n->a));
          *result = 1;
          return true;
        }
        return false;
      }
      case UI_MSG_CHAR_STAT_CHANGED:
        // The parameter points to the number of the stat that changed; stats other than skill
        // points don't affect the costs.
        if (m_itemId && param && *(const uint32_t *)param == STAT_SKILL_POINTS)
          Update(false);
        return false;
      case UI_MSG_ITEM_GOLD:
        if (Detail() && m_itemId)
          Update(false);
        return false;
      default:
        return false;
    }
  }

  // A row: icon, name, the formula, the gold and the points in one line.
  // The detail puts the quantity beside the costs under the name.
  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    const uint32_t formula = Child(VN_CRAFT_ITEM_CHILD_FORMULA);
    const uint32_t gold = Child(VN_CRAFT_ITEM_CHILD_GOLD);
    const uint32_t points = Child(VN_CRAFT_ITEM_CHILD_POINTS);
    if (!Detail()) {
      // In a row 400 wide the formula runs from 48 to 250, the points from 250 to 300 and the gold
      // from 306 to 396. The 150 and 94 are offsets from the right edge and have to change
      // together.
      const float x = 48;
      if (uint32_t name = Child(VN_ITEM_CHILD_NAME))
        FrameSetRect(name, {x, height / 2}, {std::max(0.0f, width - x - 4), height / 2 - 2});
      if (formula)
        FrameSetRect(formula, {x, 2}, {std::max(0.0f, width - x - 150), 18});
      if (points)
        FrameSetRect(points, {width - 150, 2}, {50, 18});
      if (gold)
        FrameSetRect(gold, {width - 94, 2}, {90, 18});
      return;
    }
    if (formula)
      FrameSetRect(formula, {4, 28}, {std::max(0.0f, width - 8), 18});
    if (uint32_t quantity = Child(VN_CRAFT_ITEM_CHILD_QUANTITY))
      FrameSetRect(quantity, {4, 4}, {width * 0.4f, 20});
    if (points)
      FrameSetRect(points, {width * 0.45f, 4}, {50, 18});
    if (gold)
      FrameSetRect(gold, {width - 94, 4}, {90, 18});
    // At the detail's height of 155 the description is 59 high and ends at 109, which leaves 46
    // above it.
    if (uint32_t desc = Child(VN_ITEM_CHILD_DESC))
      FrameSetRect(desc, {4, 50}, {std::max(0.0f, width - 8), std::max(0.0f, height - 96)});
  }
  // The 155 is also the fixed height the page gives the detail in its own Layout; change both
  // together.
  float MeasureHeight(float) const override { return Detail() ? 155 : 44; }

  // The state last reported, kept so that Update tells the page about changes and not about every
  // recount.
  bool m_craftable = false;
};

// ---- Page -------------------------------------------------------------------------------

struct CraftPage {
  // State of one open page. It lives in the frame's control record from FRAME_MSG_CREATE to
  // FRAME_MSG_DESTROY.
  uint32_t m_frameId = 0;
  uint32_t flags = 0;
  // True once this page is counted in s_cacheUsers; a page created without a record never is, and
  // must not lower the count when it goes.
  bool cacheUser = false;
  // The ids of the rows that were added, kept so that RefreshElement can reach each row.
  TArray<uint32_t> items{16};
};

// Crafting pages open at once (two crafters' records) share the one cache;
// the last to go frees it.
uint32_t s_cacheUsers;

uint32_t Child(const CraftPage *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// The list is child 0 of the view's content frame, not a direct child of the page; the result is 0
// when there is no view.
uint32_t List(const CraftPage *p) {
  uint32_t view = Child(p, VN_CRAFT_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

void Create(CraftPage *p, const CharCliVendorFloatList *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r, "msg.createParam");
  if (!r)
    return;
  ASSERT_MSG(r->head.kind == VN_KIND_CRAFT, "craft.service == CHAR_TRANSACTION_CRAFT");
  // The cache is in place before any entry asks it.
  if (!s_cacheUsers++)
    VnElementCacheBuild();
  p->cacheUser = true;
  VnMakeText(frame, STYLE_HELP, VN_CRAFT_CHILD_HELP, u"TxtHelp", TextEncodeId(TEXT_HELP));
  FrameCreate(frame, STYLE_GOLD_INV, VN_CRAFT_CHILD_GOLD_INV, GmGoldProc, nullptr, u"GoldInv");
  if (uint32_t label = VnMakeText(frame, STYLE_GOLD_LABEL, VN_CRAFT_CHILD_GOLD_LABEL, u"TxtGold",
                                  TextEncodeId(TEXT_GOLD)))
    CtlTextSetColor(label, COLOR_ENOUGH);
  // The list itself is made by the view from this page description, so List can find it only after
  // CtlViewSetPage.
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_CRAFT_CHILD_LIST, UiCtlViewProc, nullptr, u"ListItems")) {
    const CtlViewPage page = {STYLE_LIST_PAGE, CtlFrameListSelProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  if (uint32_t detail = FrameCreate(frame, STYLE_DETAIL, VN_CRAFT_CHILD_DETAIL, VnCraftItemProc, nullptr, u"Detail"))
    FrameShow(detail, false);
  // Stays disabled until the detail reports an item that can be made.
  if (uint32_t craft = VnMakeButton(frame, STYLE_CRAFT, VN_CRAFT_CHILD_CRAFT, u"BtnCraft", TEXT_CRAFT))
    FrameEnable(craft, false);
  VnMakeButton(frame, STYLE_EXIT, VN_CRAFT_CHILD_EXIT, u"BtnExit", TEXT_EXIT);
  if (uint32_t list = List(p))
    for (uint32_t i = 0; i < r->list.count && r->list.words; ++i) {
      const uint32_t item = r->list.words[i];
      // The item id serves as the row's code in the list, so a second row with the same id could
      // not be told apart; duplicates and zeros are logged and skipped.
      if (!item || CtlFrameListGetItemFrameId(list, item)) {
        LogMsgA(2, "vendor: offered formula item %u left out", item);
        continue;
      }
      const VnItemInfo info = {item};
      CtlFrameListAddItem(list, 0, item, VnCraftItemProc, (void *)&info);
      p->items.Add(item);
    }
  // The two vendor messages bring the answer to an order; the three item messages keep the element
  // cache in step with the bags.
  for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_VENDOR_OPEN, (uint32_t)UI_MSG_CHAR_VENDOR_CLOSE, (uint32_t)UI_MSG_ITEM_PLACED,
                       (uint32_t)UI_MSG_ITEM_REMOVED, (uint32_t)UI_MSG_ITEM_CHANGED})
    FrameRegisterMessage(frame, msg);
  FrameSetFormName(frame, u"VnCraft");
}

void Craft(CraftPage *p) {
  const uint32_t detail = Child(p, VN_CRAFT_CHILD_DETAIL);
  // The order is read from the detail, which holds the chosen item together with the quantity
  // entered.
  const uint32_t item = detail ? (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr) : 0;
  ASSERT_MSG(item, "itemId");
  if (!item)
    return;
  const uint32_t q = (uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, nullptr);
  // What the button showed isn't relied on: the count is worked out again from the present gold,
  // points and materials before anything is sent.
  VnFormula f = {};
  // Quantities travel as bytes; the page never offers more than a stack.
  if (!q || q > 250 || !VnSvcEx().formula(VnSvcEx().itemFormula(item), &f) ||
      VnCraftCount(item, VnSvc().gold(), VnSvcEx().stat(STAT_SKILL_POINTS)) < q)
    return;
  const uint64_t gold = (uint64_t)q * f.gold;
  TArray<uint32_t> stacks(64);
  // Gold travels in 32 bits, so a larger total is refused here instead of being cut off in the
  // cast below.
  if (gold > 0xFFFFFFFFu || !VnCraftGiveList(item, q, &stacks)) {
    LogMsgA(2, "vendor: craft of item %u x %u not met", item, q);
    return;
  }
  // An order needing more stacks than one transaction can hold is not sent at all. The old error
  // box goes first, because the new one takes the same child code.
  if (stacks.Count() > VN_MAX_TRANSACT_ITEMS) {
    if (uint32_t old = Child(p, VN_CRAFT_CHILD_ERROR))
      FrameDestroy(old);
    UiErrorBoxCreate(p->m_frameId, VN_CRAFT_CHILD_ERROR, TextEncodeId(TEXT_TOO_MANY_STACKS), false, false);
    return;
  }
  const uint32_t received[1] = {item};
  const uint8_t counts[1] = {(uint8_t)q};
  // Stacks are handed over without counts, unlike the received item, which has its quantity beside
  // it.
  const CharTransactSide give = {(uint32_t)gold, stacks.Count(), stacks.Ptr(), nullptr};
  const CharTransactSide recv = {0, 1, received, counts};
  // The answer may come back inside the request.
  p->flags |= FLAG_PENDING;
  VnSvc().transact(VN_KIND_CRAFT, give, recv);
}

// Tells the detail and every row which element changed; those that don't use it leave their counts
// alone.
void RefreshElement(CraftPage *p, uint32_t element) {
  VnSend(Child(p, VN_CRAFT_CHILD_DETAIL), VN_CRAFT_MSG_ELEMENT, element);
  const uint32_t list = List(p);
  for (uint32_t i = 0; list && i < p->items.Count(); ++i)
    VnSend(CtlFrameListGetItemFrameId(list, p->items[i]), VN_CRAFT_MSG_ELEMENT, element);
}

// Brings the cache up to date first and redraws after, since the entries read their totals from
// it. Nothing is redrawn when the cache reports no change.
void OnItemEvent(CraftPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || !VnElementCacheExists())
    return;
  bool changed = false;
  uint32_t item = 0;
  if (msgId == UI_MSG_ITEM_CHANGED) {
    // A change message has the item in its first word; placed and removed messages have it in the
    // second and the bag in the third.
    item = words[0];
    changed = VnElementCacheUpdate(item);
  } else {
    item = words[1];
    // Bags past the last basic one don't count towards materials here, so moves in and out of them
    // are ignored.
    if (words[2] > ITEM_BAG_SLOT_BASIC_LAST)
      return;
    changed = msgId == UI_MSG_ITEM_PLACED ? VnElementCacheAdd(item) : VnElementCacheRemove(item);
  }
  if (changed)
    RefreshElement(p, VnSvcEx().itemElement(item));
}

void OnListNotify(CraftPage *p, const FrameNotifyRec *n) {
  const uint32_t detail = Child(p, VN_CRAFT_CHILD_DETAIL);
  switch (n->notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
      // The notification carries the item id, which is also the row's code in the list.
      const uint32_t row = CtlFrameListGetItemFrameId(List(p), (uint32_t)(uintptr_t)n->a);
      ASSERT_MSG(row, "itemFrame");
      if (!row || !detail)
        return;
      VnItemInfo info = {0};
      // The row writes its info into the local record through the extra parameter, and the detail
      // then takes it as its own item.
      FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &info);
      FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, &info, nullptr);
      // The detail has to be visible before the layout runs, because Layout reserves space for it
      // only when it is shown.
      FrameShow(detail, true);
      FrameRecalcLayout(p->m_frameId);
      break;
    }
    // Clears the detail as well as hiding it, so that Craft finds no item to order.
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
      VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
      if (detail)
        FrameShow(detail, false);
      if (uint32_t craft = Child(p, VN_CRAFT_CHILD_CRAFT))
        FrameEnable(craft, false);
      break;
    case CTL_FRAMELIST_NOTIFY_ITEM: {
      // A row's own notification comes wrapped inside the list's, so the inner record is the one
      // to test.
      const auto *item = (const FrameNotifyRec *)n->a;
      // A double click is passed on as a click of the craft button, so it takes the same path into
      // Craft as a press.
      if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        VnSend(Child(p, VN_CRAFT_CHILD_CRAFT), CTL_BTN_MSG_CLICK, 0);
      break;
    }
    default:
      break;
  }
}

void OnNotify(CraftPage *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_CRAFT_CHILD_CRAFT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Craft(p);
      break;
    case VN_CRAFT_CHILD_EXIT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_CRAFT_CHILD_LIST:
      OnListNotify(p, n);
      break;
    case VN_CRAFT_CHILD_DETAIL:
      // The value is the craftable flag sent by CVnCraftItem, with null meaning that the item
      // can't be made.
      if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE)
        if (uint32_t craft = Child(p, VN_CRAFT_CHILD_CRAFT))
          FrameEnable(craft, n->a != nullptr);
      break;
    default:
      break;
  }
}

// Several crafting pages may hear the same answer; the pending flag lets the one that placed the
// order react, and clearing it makes the page ignore later answers until the next order.
void OnResult(CraftPage *p, uint32_t msgId, const uint32_t *words) {
  if (!words || words[0] != VN_KIND_CRAFT || !(p->flags & FLAG_PENDING))
    return;
  p->flags &= ~FLAG_PENDING;
  // The close message is the success case and just plays the sound. Otherwise the second word is
  // the error code from which the text is chosen.
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_CRAFT]);
    return;
  }
  if (uint32_t old = Child(p, VN_CRAFT_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_CRAFT_CHILD_ERROR, TextEncodeId(VnTransactErrorText(words[0], words[1])),
                   false, false);
}

void Layout(const CraftPage *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  // The space is filled from both ends: top moves down from the help text, low moves up from the
  // buttons, and the list gets what is left between them.
  const float top = VnPlaceRow(Child(p, VN_CRAFT_CHILD_HELP), m, h - m, w - 2 * m, 32) - m;
  const float buttons = VnPlaceButtons(Child(p, VN_CRAFT_CHILD_EXIT), Child(p, VN_CRAFT_CHILD_CRAFT), w, m);
  float low = buttons + 2 * m;
  if (uint32_t label = Child(p, VN_CRAFT_CHILD_GOLD_LABEL))
    FrameSetRect(label, {m, low}, {w * 0.5f, 18});
  if (uint32_t gold = Child(p, VN_CRAFT_CHILD_GOLD_INV))
    FrameSetRect(gold, {w * 0.5f, low}, {w * 0.5f - m, 18});
  // Each step is a height plus the margin of 6: 18 + 6 for the gold line, and 155 + 6 for the
  // detail below.
  low += 24;
  if (uint32_t detail = Child(p, VN_CRAFT_CHILD_DETAIL); detail && FrameIsShown(detail)) {
    FrameSetRect(detail, {m, low}, {w - 2 * m, 155});
    low += 161;
  }
  // When the page is too small for everything, the list gets height 0, not a negative one.
  if (uint32_t list = Child(p, VN_CRAFT_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

int32_t VnCraftItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // List rows and the detail use this same procedure. The function passed in supplies the crafting
  // entry, built in place in memory from MEM_ALLOC.
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnCraftItem), 0)) CVnCraftItem;
  });
}

int32_t VnCraftProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (CraftPage *p = CtlRecordCreate<CraftPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The create parameter points to the record pointer, not to the record, so it is read once
        // more here.
        Create(p, param ? *(const CharCliVendorFloatList *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // The record is still needed to see whether this page counted as a cache user, so this comes
      // before CtlRecordDestroy. With two pages open, the first to close lowers the count to 1 and
      // the cache stays.
      if (CraftPage *p = CtlRecordGet<CraftPage>(hdr); p && p->cacheUser && !--s_cacheUsers)
        VnElementCacheDestroy();
      CtlRecordDestroy<CraftPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  CraftPage *p = CtlRecordGet<CraftPage>(hdr);
  // Messages can arrive while the frame has no record, and these get the default handling.
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications numbered below FRAME_NOTIFY_EX are left to the default procedure.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      // Answers and item events go on to the default procedure after the page has dealt with them.
      OnResult(p, hdr->msgId, (const uint32_t *)param);
      break;
    case UI_MSG_ITEM_PLACED:
    case UI_MSG_ITEM_REMOVED:
    case UI_MSG_ITEM_CHANGED:
      OnItemEvent(p, hdr->msgId, (const uint32_t *)param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default measuring runs first, so that the fixed size of 380 by 460 written afterwards
      // is the one that stands.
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
