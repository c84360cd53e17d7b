// The bag panel: the contents of the bag in one bag slot as a grid of item
// slots, kept in step with the item client, turning what happens on the
// slots into item requests and the game view's move and equip requests.
#include "yv/ui/game/inventory/inventory.h"

#include <initializer_list>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/game/gmweaponbar.h"

namespace {

// The panel keeps a copy of the bag's contents by position and one InvSlotProc child per position.
// News from the item client updates the copy, and SetUpSlot passes it on to the child. In the
// other direction a slot's notification becomes a request to the client or a broadcast to the game
// view; the panel does not move the item itself but waits for the news that follows. Layout and
// measuring share InvBagColumns and InvBagStartColumn, which let bags in the compact style run on
// from one another as a single grid.
enum : uint32_t {
  UI_MSG_EQUIP_AGENT = 0x1000019c,
  UI_MSG_ITEM_MOVE = 0x1000019e,
  PREF_MSG_FLAG = 0x1000013f,
  ITEM_FLAG_USE_MODE = 0x1000000,
  COMMAND_OPEN_BAG_FIRST = 178,
  NAME_FLAGS_TITLE = 2,
  COLUMNS_MIN = 5,
  BACKGROUND_LAYER = 5,  // not the caret's layer 7, which shows only with the focus
  BACKGROUND_DIRTY = 0x20,
  OVERLAY_FLAGS = GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL,
  OVERLAY_SIDE = 32,
};
constexpr float CELL_WIDTH = 41, ROW_HEIGHT = 50, MARGIN_X = 4;

// Starts with m_bagSlot at ITEM_BAG_SLOTS, one past the last slot, which stands for no slot.
struct BagPanel {
  uint32_t m_bagSlot = ITEM_BAG_SLOTS;
  uint32_t m_frame = 0;
  // Indexed by position, 0 for an empty one. Its length is also the number of slot children, so it
  // may change only together with them.
  TArray<uint32_t> m_slotItem{64};
  uint32_t m_reserved = 0;
};

uint32_t Style(const BagPanel *b) {
  return FrameTestStyles(b->m_frame, INV_BAG_STYLE_NO_TITLE | INV_BAG_STYLE_WIDE |
                                         INV_BAG_STYLE_COMPACT);
}

// Slot children are numbered from INV_BAG_CHILD_FIRST; ChildNotify takes the same offset off
// again.
uint32_t SlotFrame(const BagPanel *b, uint32_t position) {
  return FrameGetChild(b->m_frame, (int32_t)(position + INV_BAG_CHILD_FIRST));
}

// Emptied first, so nothing from the previous reading is left behind.
void ReadItems(BagPanel *b) {
  b->m_slotItem.SetCount(0);
  InvSvc().bagItems((int32_t)b->m_bagSlot, &b->m_slotItem);
}

// Does nothing for a position without a child or outside the copy, so callers may pass one that
// has just gone. The item is sent before the flags, and its weapon sets are asked for only if the
// client knows it.
void SetUpSlot(BagPanel *b, uint32_t position) {
  const uint32_t slot = SlotFrame(b, position);
  if (!slot || position >= b->m_slotItem.Count())
    return;
  const uint32_t item = b->m_slotItem[position];
  FrameSendMessage(slot, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
  const bool weaponSet = item && InvSvc().itemValid(item) && InvSvc().weaponSetMask(item) != 0;
  FrameSendMessage(slot, INV_SLOT_MSG_FLAGS,
                   (void *)(uintptr_t)(weaponSet ? INV_BAG_SLOT_FLAGS_WEAPON_SET : INV_BAG_SLOT_FLAGS),
                   nullptr);
}

void SetUpSlots(BagPanel *b) {
  for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p)
    SetUpSlot(b, p);
}

// Makes all children first and fills them afterwards from the copy, so ReadItems has to run before
// this.
void CreateSlots(BagPanel *b) {
  for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p)
    FrameCreate(b->m_frame, 0, (int32_t)(p + INV_BAG_CHILD_FIRST), InvSlotProc, nullptr, nullptr);
  SetUpSlots(b);
}

// Counts down with p-- > 0 because p is unsigned. If an item is listed twice the last position
// wins; -1 means it is not in this bag. Item 0 would match an empty position, so callers pass a
// real item.
int32_t Position(const BagPanel *b, uint32_t item) {
  for (uint32_t p = b->m_slotItem.Count(); p-- > 0;)
    if (b->m_slotItem[p] == item)
      return (int32_t)p;
  return -1;
}

void Highlight(BagPanel *b, uint32_t item, bool on) {
  const int32_t p = item ? Position(b, item) : -1;
  if (p >= 0)
    FrameSendMessage(SlotFrame(b, (uint32_t)p), INV_SLOT_MSG_HIGHLIGHT, (void *)(uintptr_t)on,
                     nullptr);
}

// Items offered before the panel opened were announced before it was listening, so they are asked
// for once here; later ones come by message.
void HighlightOffer(BagPanel *b) {
  uint32_t gold = 0, count = 0;
  const TradeCliOfferItem *items = nullptr;
  InvSvc().tradeOffer(&gold, &count, &items);
  for (uint32_t i = 0; items && i < count; ++i)
    Highlight(b, items[i].itemId, true);
}

// A split needs at least two pieces: with quantity 1 the split word is sent as 0 and the whole
// item moves. An item the client does not know is dropped.
void MoveRequest(const BagPanel *b, uint32_t item, uint32_t position, uint32_t split) {
  if (!InvSvc().itemValid(item))
    return;
  uint32_t words[4] = {item, b->m_bagSlot, position,
                       split && InvSvc().quantity(item) >= 2 ? 1u : 0u};
  FrameBroadcastMessage(UI_MSG_ITEM_MOVE, words, nullptr);
}

// The member the doll shows wears it; without a doll, the controlled
// character.
void EquipRequest(uint32_t item) {
  uint32_t agent = InvSvc().controlledAgent();
  // The controlled agent goes in as the answer to fall back on, and a listener may write another
  // one through the pointer during the broadcast. If the result is 0 nobody is there to wear the
  // item, and the request is dropped.
  FrameBroadcastMessage(UI_MSG_EQUIP_AGENT, &agent, nullptr);
  if (!agent)
    return;
  uint32_t words[2] = {item, agent};
  FrameBroadcastMessage(GM_MSG_EQUIP_REQUEST, words, nullptr);
}

// The mode's overlay; a dye's carries the dye's colour. The copy and the
// tint wait for the art to load.
HGrTexture Overlay(const InvUseMode &mode, const ItemCliData &data) {
  if (!mode.overlay)
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(mode.overlay, path);
  HGrTexture art = GrTextureLoad(path, OVERLAY_FLAGS);
  // Without a tint to apply, the loaded art itself is the result; a failed load comes back as null
  // the same way.
  if (!art || !mode.tinted || ConstItemColorIsIdentity(data.dye, data.flags))
    return art;
  // The tint goes on a copy of its own, leaving the loaded art as it is. If no copy can be made,
  // the untinted art is returned.
  HGrTexture tinted = GrTextureCreateModifiable(GR_FORMAT_ARGB8888,
                                                Coord2u(OVERLAY_SIDE, OVERLAY_SIDE), 0, OVERLAY_FLAGS);
  if (!tinted)
    return art;
  GrTextureBltAll(tinted, Coord2u(0, 0), art, 0);
  // Only the copy is returned from here on, so this handle is closed. On the earlier paths the art
  // goes to the caller, who closes it.
  HandleCloseSafe(art);
  float a[COLOR_ADJUST_FLOATS];
  ConstItemColorDecode(data.dye, data.flags, data.material, a);
  GrTextureAdjustColor(tinted, a[0], a[1], a[2], a[3], a[4]);
  return tinted;
}

// An item used at once needs no drag and returns first; a mode with no drag type does nothing, not
// even a sound. DoubleClick has already found data for the item, which the dereference of itemData
// below relies on.
void StartUseMode(BagPanel *b, uint32_t item) {
  const int32_t p = Position(b, item);
  if (p < 0)
    return;
  const InvUseMode mode = InvGetUseMode(item);
  if (mode.useNow) {
    InvSvc().useItem(item);
    return;
  }
  if (!mode.dragType)
    return;
  if (mode.sound)
    InvSvc().playSound(mode.sound);
  HGrTexture overlay = Overlay(mode, *InvSvc().itemData(item));
  const InvSlotUseDrag use = {mode.dragType, overlay};
  FrameSendMessage(SlotFrame(b, (uint32_t)p), INV_SLOT_MSG_USE_DRAG, (void *)&use, nullptr);
  // Closed right after the send, so a slot that shows the overlay for longer must hold its own
  // reference.
  HandleCloseSafe(overlay);
}

// The first match wins: use mode, then equipping, then placing a bag. A wearable item with the use
// flag is therefore used and not worn. A position past the copy counts as item 0.
void DoubleClick(BagPanel *b, uint32_t position) {
  const uint32_t item = position < b->m_slotItem.Count() ? b->m_slotItem[position] : 0;
  const ItemCliData *data = InvSvc().itemValid(item) ? InvSvc().itemData(item) : nullptr;
  if (!data)
    return;
  if (data->flags & ITEM_FLAG_USE_MODE) {
    StartUseMode(b, item);
  } else if (InvSvc().canEquip(item)) {
    EquipRequest(item);
  } else if (data->type == ITEM_TYPE_BAG) {
    // Preset to the no-slot value, which remains if the bag is not in any slot; only then is it
    // put to use.
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    InvSvc().bagInfo(item, &bagSlot, &count);
    if (bagSlot == ITEM_BAG_SLOTS)  // the client refuses a bag in use
      InvSvc().useBagItem(item, -1);
  }
}

void ChildNotify(BagPanel *b, const FrameNotifyRec *n) {
  // Codes below the first slot's belong to other children, and subtracting from them would wrap
  // round to a huge position.
  if (n->childCode < (int32_t)INV_BAG_CHILD_FIRST)
    return;
  const uint32_t position = (uint32_t)(n->childCode - INV_BAG_CHILD_FIRST);
  switch (n->notifyId) {
    case INV_SLOT_NOTIFY_BOOK_PAGE:
      // Pages run from 0 to 17; a missing record, an unknown book or a higher page is ignored.
      if (auto *page = (const InvBookPage *)n->a; page && InvSvc().itemValid(page->bookItemId) &&
                                                  page->page < 18)
        InvSvc().placeBookPage(page->bookItemId, page->page, (int32_t)b->m_bagSlot, position);
      break;
    case INV_SLOT_NOTIFY_DOUBLE_CLICK:
      DoubleClick(b, position);
      break;
    case INV_SLOT_NOTIFY_DROP:
      if (auto *drop = (const InvSlotDrop *)n->a)
        MoveRequest(b, drop->itemId, position, drop->split);
      break;
    case INV_SLOT_NOTIFY_DRAG_ENDED:
      // Passed up without data, as the parent needs to know only that a drag from this bag is
      // over.
      FrameNotifyParent(b->m_frame, INV_BAG_NOTIFY_DRAG_ENDED, nullptr, nullptr);
      break;
    default:
      break;
  }
}

void SetKeyHint(BagPanel *b) {
  if (!ItemCliIsCarriedBagSlot((int32_t)b->m_bagSlot))
    return;
  uint32_t index = 0, osKey = 0;
  // Each carried bag has its own command, 178 plus the slot, so slot 2 asks for 180. With no key
  // bound the hint is cleared, so a remap leaves no old key showing.
  if (FrameEnumKeyRemap(COMMAND_OPEN_BAG_FIRST + b->m_bagSlot, &index, &osKey))
    FrameSetHotkey(b->m_frame, ConstKeyGetName(osKey));
  else
    FrameSetHotkey(b->m_frame, u"");
}

void SetTitle(BagPanel *b) {
  if (!ItemCliIsCarriedBagSlot((int32_t)b->m_bagSlot))
    return;
  const uint32_t bagItem = InvSvc().bagItemId((int32_t)b->m_bagSlot);
  const char16_t *name =
      InvSvc().itemValid(bagItem) ? InvSvc().itemName(bagItem, NAME_FLAGS_TITLE, 0) : nullptr;
  FrameSetTitle(b->m_frame, name ? name : u"");
  SetKeyHint(b);
}

void Create(BagPanel *b, uint32_t frame, uint32_t bagSlot) {
  b->m_frame = frame;
  // Any out-of-range slot becomes the one no-slot value.
  b->m_bagSlot = bagSlot < ITEM_BAG_SLOTS ? bagSlot : (uint32_t)ITEM_BAG_SLOTS;
  FrameSetMouseFlags(frame, 0, ~0u);
  ReadItems(b);
  CreateSlots(b);
  SetTitle(b);
  // Registered after the first reading, within the same call. Most of the messages name a bag
  // slot, which Handle compares with its own.
  for (uint32_t msg : std::initializer_list<uint32_t>{UI_MSG_ITEM_BAG_RESIZED, UI_MSG_ITEM_PLACED, UI_MSG_ITEM_REMOVED,
                       UI_MSG_ITEM_CHANGED, UI_MSG_TRADE_ITEM_ADDED, UI_MSG_TRADE_ITEM_REMOVED,
                       PREF_MSG_FLAG, UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_BAG_SLOTS_SWAPPED,
                       UI_MSG_ITEM_BAG_REMOVED, FRAME_MSG_KEY_REMAP})
    FrameRegisterMessage(frame, msg);
  HighlightOffer(b);
  if (!(Style(b) & INV_BAG_STYLE_NO_TITLE))
    FrameAddClass(frame, UiCtlTitledPanelProc, 0);
}

// A position the server names: inside the bag, or the message is dropped.
bool CheckedPosition(const BagPanel *b, uint32_t msgId, uint32_t position) {
  const uint32_t size = InvSvc().bagSize((int32_t)b->m_bagSlot);
  // The copy's length guards the write into m_slotItem; the client's size can already differ from
  // it until the resize message has been handled. Both have to hold.
  if (position < b->m_slotItem.Count() && position < size)
    return true;
  LogMsgA(2, "inventory: position %u outside bag slot %u (size %u) in message 0x%08x", position,
          b->m_bagSlot, size, msgId);
  return false;
}

// y grows upwards, so the first row is at the top and later rows subtract ROW_HEIGHT. When a
// compact bag starts at a column other than 0, its first slots lie above its own top edge, in the
// last row of the bag before. With 5 columns and 7 positions before it, it starts at column 2,
// fills columns 2 to 4 at y = clientHeight, and continues 50 lower at column 0.
void Layout(BagPanel *b, const FrameLayoutRec *rec) {
  const uint32_t style = Style(b);
  const uint32_t columns = InvBagColumns(style, rec->clientWidth);
  const uint32_t c0 = InvBagStartColumn(style, b->m_bagSlot, columns);
  const float margin = (style & INV_BAG_STYLE_COMPACT) ? (c0 ? 0.0f : 2.0f) : 4.0f;
  float y = rec->clientHeight - margin - (c0 ? 0.0f : (float)INV_SLOT_HEIGHT);
  uint32_t c = c0;
  for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p) {
    if (uint32_t slot = SlotFrame(b, p))
      FrameSetRect(slot, {MARGIN_X + CELL_WIDTH * (float)c, y},
                   {(float)INV_SLOT_WIDTH, (float)INV_SLOT_HEIGHT});
    if (++c == columns) {
      c = 0;
      y -= ROW_HEIGHT;
    }
  }
}

// Nonzero ends the handling; 0 lets InvBagProc pass the message on to the default as well.
int32_t Handle(BagPanel *b, const FrameMsgHdr *hdr, void *param) {
  const uint32_t *w = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The dirty mask 0x20 is the bit of layer 5 (1 << 5), so the art is added only when that
      // layer is being redrawn. Compact panels have none.
      if (draw && (draw->dirtyLayers & BACKGROUND_DIRTY) &&
          !(Style(b) & INV_BAG_STYLE_COMPACT)) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(INV_ART_BAG_BACKGROUND, path);
        FrameContentAddArtGridThirds(b->m_frame, draw->clientRect, path, Coord2u(32, 32), 7, 0,
                                     BACKGROUND_LAYER, nullptr);
      }
      return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(b, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(b, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = InvBagMeasure(Style(b), b->m_bagSlot, b->m_slotItem.Count(), rec->availWidth);
      return 1;
    }
    case FRAME_MSG_KEY_REMAP:
      SetKeyHint(b);
      return 0;
    case INV_BAG_MSG_STORAGE_DROP:
      // The drop names no position, so the first free one is asked for.
      if (auto *drop = (const InvSlotDrop *)param)
        MoveRequest(b, drop->itemId, INV_POSITION_FIRST_FREE, drop->split);
      return 1;
    case UI_MSG_ITEM_BAG_COMPACTED:
      if (w && w[1] == b->m_bagSlot) {
        ReadItems(b);
        SetUpSlots(b);
      }
      return 0;
    case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
      if (w && (w[1] == b->m_bagSlot || w[2] == b->m_bagSlot))
        FrameDestroy(b->m_frame);
      return 0;
    case UI_MSG_ITEM_BAG_REMOVED:
      if (w && w[1] == b->m_bagSlot)
        FrameDestroy(b->m_frame);
      return 0;
    case UI_MSG_ITEM_BAG_RESIZED:
      if (w && w[1] == b->m_bagSlot) {
        // Runs over the old count, before ReadItems replaces it. A bag going from 20 to 5
        // positions would otherwise keep 15 stray children.
        for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p)
          if (uint32_t slot = SlotFrame(b, p))
            FrameDestroy(slot);
        ReadItems(b);
        CreateSlots(b);
        FrameRecalcLayout(b->m_frame);
        // Sent after the new children are in place, because the parent measures the panel again in
        // answer; the aggregate list restacks its panels on it.
        FrameNotifyParent(b->m_frame, INV_BAG_NOTIFY_RESIZED, nullptr, nullptr);
      }
      return 0;
    case UI_MSG_ITEM_PLACED:
    case UI_MSG_ITEM_REMOVED:
      // Words 1 to 3 are the item, the bag slot and the position. The position is checked before
      // it is used as an index.
      if (w && w[2] == b->m_bagSlot && CheckedPosition(b, hdr->msgId, w[3])) {
        b->m_slotItem[w[3]] = hdr->msgId == UI_MSG_ITEM_PLACED ? w[1] : 0;
        SetUpSlot(b, w[3]);
      }
      return 0;
    case UI_MSG_TRADE_ITEM_ADDED:
    case UI_MSG_TRADE_ITEM_REMOVED:
      if (w)
        Highlight(b, w[0], hdr->msgId == UI_MSG_TRADE_ITEM_ADDED);
      return 0;
    case UI_MSG_ITEM_CHANGED:
      if (w && w[0]) {
        // The news gives just the item and not where it is, so the bag is read again and every
        // position holding the item is refreshed.
        ReadItems(b);
        for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p)
          if (b->m_slotItem[p] == w[0])
            SetUpSlot(b, p);
      }
      return 0;
    case PREF_MSG_FLAG:
      // Only redraws the slots; their items stay as they are.
      if (w && w[0] == 88)
        for (uint32_t p = 0; p < b->m_slotItem.Count(); ++p)
          if (uint32_t slot = SlotFrame(b, p))
            FrameContentInvalidate(slot);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

uint32_t InvBagColumns(uint32_t style, float width) {
  if (!(style & INV_BAG_STYLE_WIDE))
    return COLUMNS_MIN;
  // A width of 300 gives 7.3, so 7 columns; 100 gives 2.4 and is raised to the minimum of 5.
  const float fit = width / CELL_WIDTH;
  // A width past any screen (or not a number) still gives a sane grid.
  if (!(fit >= (float)COLUMNS_MIN))
    return COLUMNS_MIN;
  // Compared before the cast, since converting a float too large for the integer type is
  // undefined.
  return fit > 255 ? 255u : (uint32_t)fit;
}

// Adds up the sizes of the bag slots before this one: after bags of 20 and 5, with 7 columns, the
// next starts at 25 % 7 = 4. Zero columns returns early, before the division.
uint32_t InvBagStartColumn(uint32_t style, uint32_t bagSlot, uint32_t columns) {
  if (!(style & INV_BAG_STYLE_COMPACT) || !columns)
    return 0;
  uint32_t before = 0;
  for (uint32_t slot = 0; slot < bagSlot && slot < ITEM_BAG_SLOTS; ++slot)
    before += InvSvc().bagSize((int32_t)slot);
  return before % columns;
}

FramePoint InvBagMeasure(uint32_t style, uint32_t bagSlot, uint32_t positions, float width) {
  const uint32_t columns = InvBagColumns(style, width);
  const uint32_t b = InvBagStartColumn(style, bagSlot, columns);
  // Positions that fit into the row begun by the bag before cost this panel no height. The
  // subtraction is signed since it can go below zero: 2 positions starting at column 2 of 5 give 2
  // - 3 = -1, hence no rows.
  const int32_t d = (int32_t)positions - (int32_t)(b ? columns - b : 0);
  // Rounds up: 12 positions in 5 columns give (12 + 4) / 5 = 3 rows, which is 156 high with the
  // border or 150 in the compact style.
  const uint32_t rows = d < 1 ? 0 : ((uint32_t)d + columns - 1) / columns;
  const float w = CELL_WIDTH * (float)columns + 6;
  // Height 1 and not 0 marks a panel without rows; the aggregate grid recognises it and gives the
  // line back.
  if (!rows)
    return {w, 1};
  return {w, ROW_HEIGHT * (float)rows + ((style & INV_BAG_STYLE_COMPACT) ? 0.0f : 6.0f)};
}

int32_t InvBagProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (BagPanel *b = CtlRecordCreate<BagPanel>(hdr))
        Create(b, hdr->frameId, (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr));
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BagPanel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Null until the record exists, so earlier messages go straight to the default.
  BagPanel *b = hdr->param ? CtlRecordGet<BagPanel>(hdr) : nullptr;
  if (b && Handle(b, hdr, param))
    return 1;
  return FrameDefProc(hdr, param, extra);
}
