// The item tooltips.
#include "yv/ui/game/gmtipitem.h"

#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/agentview/avchar.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmitemhelpers.h"

namespace {

// The kind decides which create record is read, which children exist and which service supplies
// the texts. Each exported proc passes its own constant, and TipItem keeps it for every later
// message. A new kind without a case of its own in Create falls into the default branch and is
// read as a GmTipItemCreateEx.
enum Kind : uint32_t {
  KIND_ITEM,
  KIND_PVP,
  KIND_UNLOCK,
  KIND_QUANTITY,
  KIND_STACK,
  KIND_PAIR,
  KIND_ELEMENT,
};

enum : uint32_t {
  TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_RECALC,
  TITLE_TEXT_STYLE = 7,
  TEXT_EMPTY = 1,
  PLACE_FLAGS = FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
};
constexpr float PAIR_GAP = 5;

// The state of one tip frame, allocated in Create, kept in the frame's slot (*hdr->param) and
// freed in Destroy. It holds ids and flags but no texts: a refresh asks the services again, so
// nothing here has to change after creation.
struct TipItem {
  uint32_t m_frameId;
  Kind m_kind;
  uint32_t m_id;      // item id, PvP item index, unlock index or element
  uint32_t m_value;   // quantity, stack size or second item
  // Handed unchanged to the name services; it stays 0 for the element tip, whose record has no
  // flags.
  uint32_t m_nameFlags;
};

void PvpItemName(uint32_t index, uint32_t flags, const char16_t **title, const char16_t **body) {
  ItemCliGetPvpItemName(index, flags, title, body);
}

// The account client names the unlock; it has no description of it.
void UnlockName(uint32_t index, uint32_t flags, const char16_t **title, const char16_t **body) {
  uint32_t unused = 0;
  AccountCliPvpItemGetInfo(index, flags, title, &unused);
  *body = nullptr;
}

// The lookup result is dereferenced at once, so element must be an index the constant table holds.
uint32_t ElementFlags(uint32_t element) {
  return ConstItemGetElement(element)->words[1];
}

const GmTipItemServices DEFAULT_SERVICES = {
    .nameText = ItemCliGetNameTextEx,
    .pvpItemName = PvpItemName,
    .unlockName = UnlockName,
    .itemName = ItemCliGetName,
    .quantity = ItemCliGetQuantity,
    .itemInventory = ItemCliGetItemInventoryId,
    .inventoryAgent = GmItemGetInventoryAgent,
    .charKnown = AvIsCharKnown,
    .charLevel = AvGetCharLevel,
    .elementName = ItemCliGetElementName,
    .elementFlags = ElementFlags,
};

// One table shared by all tips. Replacing it leaves shown texts alone until an open tip next runs
// SetItemTexts.
GmTipItemServices s_svc = DEFAULT_SERVICES;

// Null when the frame has no slot and when the slot is empty, which is the case before Create and
// after Destroy; callers must test the result.
TipItem *TipOf(const FrameMsgHdr *hdr) {
  return hdr->param ? (TipItem *)*hdr->param : nullptr;
}

// A null text is replaced by an encoded empty one instead of being skipped. Otherwise an item that
// loses its description, say from "Sharp" to none, would keep the old body on screen after a
// refresh.
void SetPair(uint32_t frame, int32_t titleCode, int32_t bodyCode, const char16_t *title,
             const char16_t *body) {
  CtlTextMlSetCodedText(FrameGetChild(frame, titleCode), title ? title : TextEncodeId(TEXT_EMPTY));
  CtlTextMlSetCodedText(FrameGetChild(frame, bodyCode), body ? body : TextEncodeId(TEXT_EMPTY));
}

// The level the requirement lines are checked against: the wielder's, for
// a tip on an item image.
uint32_t WielderLevel(const TipItem &tip) {
  // Returns 0 as soon as a link is missing: no wielder style, no inventory, no agent or an unknown
  // character. SetItemTexts passes the result to nameText as the level.
  if (!FrameTestStyles(tip.m_frameId, GM_TIP_ITEM_STYLE_WIELDER))
    return 0;
  const uint32_t inventory = s_svc.itemInventory(tip.m_id);
  // The inventory id is tested first, so the agent lookup is never asked about inventory 0.
  const uint32_t agent = inventory ? s_svc.inventoryAgent(inventory) : 0;
  return agent && s_svc.charKnown(agent) ? s_svc.charLevel(agent) : 0;
}

void SetStackLine(const TipItem &tip) {
  // Read anew on each call, so the line follows the item's quantity when UI_MSG_ITEM_CHANGED
  // arrives.
  const uint32_t total = s_svc.quantity(tip.m_id);
  const uint32_t size = tip.m_value;
  const char16_t *name = s_svc.itemName(tip.m_id, tip.m_nameFlags, 0);
  // Whole stacks only, by integer division: 749 items at 250 a stack give 2, and 249 give 0, which
  // selects the text with the stack size alone. The size must not be 0; Create asserts that for
  // this kind.
  const uint32_t stacks = total / size;
  const char16_t *line =
      stacks >= 1 ? TextEncodeIdArgs(GM_TIP_ITEM_TEXT_STACKS, TEXT_PARAM_CODED_FIRST, name,
                                     TEXT_PARAM_NUM_FIRST, stacks, TEXT_PARAM_NUM_FIRST + 1, size,
                                     0u)
                  : TextEncodeIdArgs(GM_TIP_ITEM_TEXT_STACK_SIZE, TEXT_PARAM_CODED_FIRST, name,
                                     TEXT_PARAM_NUM_FIRST, size, 0u);
  CtlTextMlSetCodedText(FrameGetChild(tip.m_frameId, GM_TIP_ITEM_CHILD_STACK_LINE), line);
}

// Sets the pair of item (the first or, for the pair tip, the second).
void SetItemTexts(const TipItem &tip, bool second) {
  // Both start as null, so a service that writes neither leaves an empty pair instead of stray
  // pointers.
  const char16_t *title = nullptr, *body = nullptr;
  const uint32_t frame = tip.m_frameId;
  switch (tip.m_kind) {
    case KIND_ITEM:
      // This is the one kind that passes a level; the other nameText calls pass 0.
      s_svc.nameText(tip.m_id, tip.m_nameFlags, 0, WielderLevel(tip), &title, &body);
      break;
    case KIND_PVP:
      s_svc.pvpItemName(tip.m_id, tip.m_nameFlags, &title, &body);
      break;
    case KIND_UNLOCK:
      s_svc.unlockName(tip.m_id, tip.m_nameFlags, &title, &body);
      break;
    case KIND_QUANTITY:
      // m_value is the quantity to name here, not the amount the item client holds.
      s_svc.nameText(tip.m_id, tip.m_nameFlags, tip.m_value, 0, &title, &body);
      break;
    case KIND_STACK:
      s_svc.nameText(tip.m_id, tip.m_nameFlags, 0, 0, &title, &body);
      // The pair is set here and the function returns, because the stack line has to be rebuilt
      // along with it and the shared SetPair at the end must not run again.
      SetPair(frame, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, title, body);
      SetStackLine(tip);
      return;
    case KIND_PAIR:
      s_svc.nameText(second ? tip.m_value : tip.m_id, tip.m_nameFlags, 0, 0, &title, &body);
      // The second item goes to its own children and returns; the first leaves the switch and uses
      // the shared SetPair below.
      if (second) {
        SetPair(frame, GM_TIP_ITEM_CHILD_TITLE2, GM_TIP_ITEM_CHILD_BODY2, title, body);
        return;
      }
      break;
    case KIND_ELEMENT:
      title = s_svc.elementName(tip.m_id);
      // Bit 0 of the element's flags picks the body: flags of 1 give the ALT text, flags of 0 or 2
      // the ordinary one.
      body = TextEncodeId((s_svc.elementFlags(tip.m_id) & 1) ? GM_TIP_ITEM_TEXT_ELEMENT_ALT
                                                              : GM_TIP_ITEM_TEXT_ELEMENT);
      break;
  }
  SetPair(frame, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, title, body);
}

// Creates an empty text child under the given code. SetItemTexts later finds it by that code, so
// the return value may be ignored.
uint32_t CreateText(uint32_t frame, int32_t code, uint32_t style, bool title) {
  uint32_t text = FrameCreate(frame, style, code, CtlTextMlProc, nullptr, nullptr);
  FrameSetMouseFlags(text, 0, ~0u);
  if (title)
    FrameSetTextStyle(text, TITLE_TEXT_STYLE);
  return text;
}

void Create(const FrameMsgHdr *hdr, void *param, Kind kind) {
  // The slot must exist and still be empty, since storing a second record would lose the first.
  // The test after the asserts repeats these conditions, so nothing is created if an assert lets
  // execution go on.
  ASSERT_MSG(hdr->param && !*hdr->param, "!obj");
  // param points to a pointer to the create record, hence the double indirection.
  const void *create = param ? *(const void *const *)param : nullptr;
  ASSERT_MSG(create, "msg.createParam");
  if (!hdr->param || *hdr->param || !create)
    return;
  TipItem tip = {hdr->frameId, kind, 0, 0, 0};
  switch (kind) {
    case KIND_ITEM:
    case KIND_PVP:
    case KIND_UNLOCK: {
      // These three kinds share the short record; only the meaning of id differs.
      const auto *c = (const GmTipItemCreate *)create;
      tip.m_id = c->id;
      tip.m_nameFlags = c->nameFlags;
      break;
    }
    case KIND_ELEMENT:
      // The record is the bare index, so it must not be read as a struct.
      tip.m_id = *(const uint32_t *)create;
      break;
    // Quantity, stack and pair tips come here, with value as the quantity, the stack size or the
    // second item.
    default: {
      const auto *c = (const GmTipItemCreateEx *)create;
      tip.m_id = c->id;
      tip.m_value = c->value;
      tip.m_nameFlags = c->nameFlags;
      break;
    }
  }
  // Only these kinds carry an item id, for which 0 means no item. PvP, unlock and element indexes
  // are not checked, so index 0 is accepted there.
  if (kind == KIND_ITEM || kind == KIND_QUANTITY || kind == KIND_STACK || kind == KIND_PAIR)
    ASSERT_MSG(tip.m_id, "itemId");
  // SetStackLine divides by this value.
  if (kind == KIND_STACK)
    ASSERT_MSG(tip.m_value, "m_stackSize");
  if (kind == KIND_PAIR)
    ASSERT_MSG(tip.m_value, "itemId");

  // Built by placement new in a block from the heap's own allocator, so Destroy has to call the
  // destructor itself and then MemFree; delete would not match.
  auto *instance = new (MEM_ALLOC(sizeof(TipItem), 0)) TipItem(tip);
  *hdr->param = instance;
  const uint32_t frame = hdr->frameId;
  CreateText(frame, GM_TIP_ITEM_CHILD_TITLE, TEXT_STYLE, true);
  CreateText(frame, GM_TIP_ITEM_CHILD_BODY, TEXT_STYLE, false);
  // The stack line and the pair's second body share child code 2. That works because a tip is of
  // one kind, so the two children never exist together.
  if (kind == KIND_STACK)
    CreateText(frame, GM_TIP_ITEM_CHILD_STACK_LINE, 0, false);
  if (kind == KIND_PAIR) {
    CreateText(frame, GM_TIP_ITEM_CHILD_TITLE2, TEXT_STYLE, true);
    CreateText(frame, GM_TIP_ITEM_CHILD_BODY2, TEXT_STYLE, false);
  }
  // The texts are set after the children exist, as SetPair looks them up by code.
  SetItemTexts(*instance, false);
  if (kind == KIND_PAIR)
    SetItemTexts(*instance, true);
  // The element texts depend on no item, so that tip does not listen for item changes.
  if (kind != KIND_ELEMENT)
    FrameRegisterMessage(frame, UI_MSG_ITEM_CHANGED);
}

// Undoes Create and clears the slot, so that a message arriving later gets null from TipOf instead
// of a freed record.
void Destroy(const FrameMsgHdr *hdr) {
  TipItem *tip = TipOf(hdr);
  if (!tip)
    return;
  tip->~TipItem();
  MemFree(tip);
  *hdr->param = nullptr;
}

// A missing child counts as size 0 by 0, so callers can pass the result of FrameGetChild without
// testing it.
FramePoint MeasureOf(uint32_t frame, FramePoint available) {
  FramePoint size = {0, 0};
  if (frame)
    FrameMeasure(&size, frame, available);
  return size;
}

// A height of 0 offers no limit.
float Remaining(float height, float used) {
  return height > 0 ? std::max(height - used, 0.0f) : 0.0f;
}
float CapHeight(float height, float available) {
  return available > 0 ? std::min(height, available) : height;
}

// Measures the title first and offers the body the height that is left. The gap counts only when
// the body has height: a title of 14 and a body of 30 need 14 + 5 + 30 = 49, while a title alone
// needs 14.
FramePoint MeasurePair(uint32_t frame, int32_t titleCode, int32_t bodyCode, FramePoint avail) {
  FramePoint title = MeasureOf(FrameGetChild(frame, titleCode), avail);
  title.x = std::min(title.x, avail.x);
  const FramePoint body =
      MeasureOf(FrameGetChild(frame, bodyCode), {avail.x, Remaining(avail.y, title.y)});
  const float gap = body.y > 0 ? PAIR_GAP : 0;
  return {std::min(std::max(title.x, body.x), avail.x), CapHeight(title.y + gap + body.y, avail.y)};
}

void Measure(const FrameMsgHdr *hdr, const FrameMeasureRec *rec) {
  const TipItem *tip = TipOf(hdr);
  if (!tip || !rec || !rec->desired)
    return;
  const uint32_t frame = hdr->frameId;
  // An offer of 1000 is cut to 400, one of 300 stays 300, and 0 or less means no offer and becomes
  // 400. The available height is passed on as it is, with 0 as no limit.
  const float cap = (float)GM_TIP_ITEM_WIDTH_MAX;
  const FramePoint avail = {rec->availWidth > 0 ? std::min(rec->availWidth, cap) : cap,
                            rec->availHeight};
  FramePoint size = MeasurePair(frame, GM_TIP_ITEM_CHILD_TITLE, GM_TIP_ITEM_CHILD_BODY, avail);
  // These two kinds have a second block below the first pair, set apart by half a line for a pair
  // and a whole line for the stack line. With a font height of 16, pair blocks of 49 and 33 need
  // 49 + 8 + 33 = 90.
  if (tip->m_kind == KIND_PAIR || tip->m_kind == KIND_STACK) {
    const bool pair = tip->m_kind == KIND_PAIR;
    const float between = pair ? FrameGetFontHeight(frame) / 2 : FrameGetFontHeight(frame);
    const FramePoint rest = {avail.x, Remaining(avail.y, size.y)};
    const FramePoint more =
        pair ? MeasurePair(frame, GM_TIP_ITEM_CHILD_TITLE2, GM_TIP_ITEM_CHILD_BODY2, rest)
             : MeasureOf(FrameGetChild(frame, GM_TIP_ITEM_CHILD_STACK_LINE),
                         {rest.x, Remaining(rest.y, between)});
    // The blocks stand one above the other, so the width is that of the wider one while the
    // heights add up.
    size.x = std::min(std::max(size.x, more.x), avail.x);
    size.y = CapHeight(size.y + between + more.y, avail.y);
  }
  *rec->desired = size;
}

// margins is the space still free and is passed on by pointer, so each placed child leaves less
// for the next. A missing child takes nothing.
void Place(uint32_t frame, int32_t code, FrameRect *margins) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMarginsPlace(child, PLACE_FLAGS, margins, nullptr);
}

// Places the children from the top down in the order in which Measure adds them up. The spacing
// before the second block, half a line or a whole one, is the same in both and has to be changed
// in both.
void Layout(const FrameMsgHdr *hdr, const FrameLayoutRec *rec) {
  const TipItem *tip = TipOf(hdr);
  if (!tip || !rec)
    return;
  const uint32_t frame = hdr->frameId;
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  Place(frame, GM_TIP_ITEM_CHILD_TITLE, &margins);
  FrameMarginsShrink(PAIR_GAP, FRAME_MARGINS_TOP, &margins);
  Place(frame, GM_TIP_ITEM_CHILD_BODY, &margins);
  if (tip->m_kind == KIND_PAIR) {
    FrameMarginsShrink(FrameGetFontHeight(frame) / 2, FRAME_MARGINS_TOP, &margins);
    Place(frame, GM_TIP_ITEM_CHILD_TITLE2, &margins);
    FrameMarginsShrink(PAIR_GAP, FRAME_MARGINS_TOP, &margins);
    Place(frame, GM_TIP_ITEM_CHILD_BODY2, &margins);
  } else if (tip->m_kind == KIND_STACK) {
    FrameMarginsShrink(FrameGetFontHeight(frame), FRAME_MARGINS_TOP, &margins);
    Place(frame, GM_TIP_ITEM_CHILD_STACK_LINE, &margins);
  }
}

void ItemChanged(const TipItem &tip, const void *param) {
  if (!param)
    return;
  // The message carries a pointer to the id of the changed item.
  const uint32_t item = *(const uint32_t *)param;
  if (item == tip.m_id)
    SetItemTexts(tip, false);
  // A separate test and not an else, because a pair may name the same item twice and then both
  // halves need new texts.
  if (tip.m_kind == KIND_PAIR && item == tip.m_value)
    SetItemTexts(tip, true);
}

// Handles the messages of all the tips. kind matters only for the create message; afterwards the
// kind stored in the record counts. Apart from the class query, each message also goes on to
// FrameDefProc.
int32_t TipProc(const FrameMsgHdr *hdr, void *param, void *extra, Kind kind) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      Create(hdr, param, kind);
      break;
    case FRAME_MSG_DESTROY:
      Destroy(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      Layout(hdr, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      Measure(hdr, (const FrameMeasureRec *)param);
      break;
    case UI_MSG_ITEM_CHANGED:
      // The broadcast can reach a frame without a record, hence the test.
      if (const TipItem *tip = TipOf(hdr))
        ItemChanged(*tip, param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

GmTipItemServices GmTipItemSetServices(const GmTipItemServices *services) {
  const GmTipItemServices previous = s_svc;
  // The table is taken as a whole and its entries are called without a null test, so a caller must
  // fill every one that its tips use.
  s_svc = services ? *services : DEFAULT_SERVICES;
  return previous;
}

const GmTipItemServices *GmTipItemDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The exported procs differ only in the kind they pass. The proc must fit the record handed to
// FrameCreate: this one, the PvP one and the unlock one read a GmTipItemCreate.
int32_t GmTipItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_ITEM);
}
int32_t GmTipItemPvpProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_PVP);
}
int32_t GmTipItemUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_UNLOCK);
}
// Reads a GmTipItemCreateEx, as do the stack and pair procs below.
int32_t GmTipItemQuantityProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_QUANTITY);
}
int32_t GmTipItemStackProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_STACK);
}
int32_t GmTipItemPairProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_PAIR);
}
// Reads a single uint32_t, the element index.
int32_t GmTipItemElementProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TipProc(hdr, param, extra, KIND_ELEMENT);
}
