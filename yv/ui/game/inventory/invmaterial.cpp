// The material storage pane: the bag of bag slot 5 holds one stack per
// crafting element at the element's position. The pane shows a small slot
// per stored element with its icon and count, and sends whatever material
// is dropped on it to its element's position.
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invstorage.h"

namespace {

// Two frame procedures share the work. The pane reads its bag into a list of item ids indexed by
// element, creates one child slot for each element that has a storage slot, and from then on talks
// to the slots by message only: item, highlight and background. Item messages from the game update
// the list first and then the slot concerned. A drop changes nothing locally; it broadcasts a move
// request, and the slots follow when the resulting item messages arrive. The slots draw from three
// icon lists that live as long as any slot does.
enum : uint32_t {
  UI_MSG_ITEM_MOVE = 0x1000019e,
  UI_MSG_ITEM_REDRAW = 0x10000172,
  BACKGROUND_DIRTY = 0x20,
  BACKGROUND_LAYER = 5,  // as the bag panel's: layer 7 shows only with the focus
  ICON_LAYER = 8,
  COUNT_TEXT_STYLE = 0x28000,
  TEXT_COUNT = 4,  // "%num1%"
  TIP_NAME_FLAGS = 255,
  TIP_ANCHOR = 12,
  TIP_ALIGN = 3,
  DRAG_IMAGE_STYLE = 42,
  MOUSE_ARMED = 0x1,
  MOUSE_DRAGGING = 0x4,
  SPLIT_MODIFIER = 0x4,
  ICON_FORMAT = 17,
  ICON_TEXOP = 7,
};
enum : int32_t {
  CHILD_COUNT_TEXT = 1,
};
// The columns step by 70, so slots 60 wide leave 10 between them, and the last one ends at 144 +
// 60 = 204, 4 short of the pane's width. Rows step by 20 for slots 16 high.
constexpr float SLOT_WIDTH = 60, SLOT_HEIGHT = 16, ROW_HEIGHT = 20;
constexpr float COLUMN_X[3] = {4, 74, 144};
constexpr float PANE_WIDTH = 208;
// Compared with the squared distance from the press, so a drag starts 3 units away: a move of (2,
// 2) gives 8 and does not start one, (3, 0) gives 9 and does.
constexpr float DRAG_START_SQUARED = 9;
constexpr int32_t HAND_HOT_SPOT[2] = {7, 14};

// ---- Element records ------------------------------------------------------------

// The element's storage slot index, or INV_ELEMENT_NONE when the material
// storage keeps no stack of it. There are no more slots than elements.
uint32_t StoredSlot(uint32_t element) {
  // The bound is tested before the lookup, so no record is asked for an element past the table,
  // INV_ELEMENT_NONE itself included.
  if (element >= INV_ELEMENT_NONE)
    return INV_ELEMENT_NONE;
  // The preset values make a lookup that writes nothing count as not stored.
  uint32_t flags = 0, slot = INV_ELEMENT_NONE;
  InvStorageSvc().elementRecord(element, &flags, &slot);
  // A slot index out of range is treated like the not-stored flag, so callers need to test for one
  // value only.
  if ((flags & INV_ELEMENT_FLAG_NOT_STORED) || slot >= INV_ELEMENT_NONE)
    return INV_ELEMENT_NONE;
  return slot;
}

// ---- Pane --------------------------------------------------------------------------

struct ElementBag {
  uint32_t m_frame = 0;
  uint32_t m_bagSlot = INV_MATERIAL_BAG_SLOT;
  // Item id by bag position, 0 where the position is empty. The position is the element's number,
  // not its storage slot index, which only picks the child frame.
  TArray<uint32_t> m_slotItem{64};
  // Slot frames really created, which the measured height depends on. It can be lower than the
  // number of positions, as elements without a storage slot get no frame.
  uint32_t m_slotCount = 0;
  // The element whose slot is lit by a drag, or INV_ELEMENT_NONE. Change it through SetHover while
  // the slot is lit, or the old light stays on.
  uint32_t m_hoverElement = INV_ELEMENT_NONE;
};

// Child code 0 stands for an element with no slot, so it must not reach FrameGetChild. The result
// is 0 too when the frame was never created.
uint32_t ElementSlotFrame(const ElementBag *b, uint32_t element) {
  const int32_t code = InvElementChildCode(element);
  return code ? FrameGetChild(b->m_frame, code) : 0;
}

// Elements without a slot frame are skipped silently, so callers may loop over all positions. The
// value travels in the pointer itself, and the receiver must cast it back, not follow it.
void SendSlot(const ElementBag *b, uint32_t element, uint32_t msg, uint32_t value) {
  if (uint32_t slot = ElementSlotFrame(b, element))
    FrameSendMessage(slot, msg, (void *)(uintptr_t)value, nullptr);
}

void ReadItems(ElementBag *b) {
  // Emptied first so that nothing from the previous read survives if the reader adds no items.
  b->m_slotItem.SetCount(0);
  InvSvc().bagItems((int32_t)b->m_bagSlot, &b->m_slotItem);
}

// Elements stop at INV_ELEMENT_NONE whatever the bag's size: positions
// past it hold no element's stack.
uint32_t ElementCount(const ElementBag *b) {
  const uint32_t n = b->m_slotItem.Count();
  return n < INV_ELEMENT_NONE ? n : (uint32_t)INV_ELEMENT_NONE;
}

void SendItems(ElementBag *b) {
  for (uint32_t e = 0; e < ElementCount(b); ++e)
    SendSlot(b, e, INV_ELEMENT_MSG_ITEM, b->m_slotItem[e]);
}

// Needs ReadItems to have run, since the list's length decides how many elements are looked at. It
// runs once, from Create; later changes only send new items to the frames made here.
void CreateSlots(ElementBag *b) {
  for (uint32_t e = 0; e < ElementCount(b); ++e) {
    const int32_t code = InvElementChildCode(e);
    if (!code)
      continue;
    // Two elements may name the same storage slot. The lower element keeps the frame, and the
    // later one is logged and skipped, so a child code stays unique in the pane.
    if (FrameGetChild(b->m_frame, code)) {
      LogMsgA(2, "material storage: element %u shares slot %d, left out", e, code - 1);
      continue;
    }
    // The element number is the create param, and the slot starts out empty. The item must follow
    // as a message, which works only once the frame exists.
    if (FrameCreate(b->m_frame, 0, code, InvElementSlotProc, (void *)(uintptr_t)e, nullptr)) {
      SendSlot(b, e, INV_ELEMENT_MSG_ITEM, b->m_slotItem[e]);
      ++b->m_slotCount;
    }
  }
}

void SetHover(ElementBag *b, uint32_t element) {
  // Drag-over messages repeat while the cursor moves, so an unchanged element must cost no
  // messages and no redraw.
  if (element == b->m_hoverElement)
    return;
  // The old light goes out before the new one comes on, so at most one slot is lit by a drag.
  if (b->m_hoverElement != INV_ELEMENT_NONE)
    SendSlot(b, b->m_hoverElement, INV_ELEMENT_MSG_HIGHLIGHT, 0);
  b->m_hoverElement = element;
  if (element != INV_ELEMENT_NONE)
    SendSlot(b, element, INV_ELEMENT_MSG_HIGHLIGHT, 1);
  FrameContentInvalidate(b->m_frame);
}

void Place(ElementBag *b, uint32_t item, uint32_t split) {
  // The id comes from a drag or another pane and may name an item the client has since forgotten,
  // so it is checked before any lookup on it.
  if (!InvSvc().itemValid(item))
    return;
  const uint32_t e = InvElementOfItem(item);
  if (e == INV_ELEMENT_NONE)
    return;
  SendSlot(b, e, INV_ELEMENT_MSG_HIGHLIGHT, 0);
  b->m_hoverElement = INV_ELEMENT_NONE;
  // The words are item, bag slot, position and split. The position is the element itself, so the
  // stack lands where the pane looks for it. A split needs at least two pieces: with a quantity of
  // 1 the last word is 0 even when a split was asked for.
  uint32_t words[4] = {item, b->m_bagSlot, e, split && InvSvc().quantity(item) >= 2 ? 1u : 0u};
  FrameBroadcastMessage(UI_MSG_ITEM_MOVE, words, nullptr);
}

uint32_t DraggedItem(const FrameDragMsg *drag) {
  return drag->data ? *(const uint32_t *)drag->data : 0;
}

int32_t DropQuery(ElementBag *b, const FrameDragMsg *drag) {
  // The data is read as an item id only for item drags, because other drag types may carry
  // something else, such as InvBookPage. Item 0 then falls through to a refusal.
  const uint32_t item = drag->type == INV_DRAG_ITEM ? DraggedItem(drag) : 0;
  const uint32_t e = item && InvSvc().itemValid(item) ? InvElementOfItem(item)
                                                       : (uint32_t)INV_ELEMENT_NONE;
  if (drag->accept)
    *drag->accept = e != INV_ELEMENT_NONE ? INV_ACCEPT_MOVE : INV_ACCEPT_NONE;
  // A refused drag passes INV_ELEMENT_NONE here, which puts out the light of an earlier material.
  SetHover(b, e);
  // The message counts as handled even when refused; the answer is in *accept, not in the return
  // value.
  return 1;
}

// A position the server names: inside the bag, or the message is dropped.
bool CheckedPosition(const ElementBag *b, uint32_t msgId, uint32_t position) {
  const uint32_t size = InvSvc().bagSize((int32_t)b->m_bagSlot);
  // Both limits matter: the list's length guards the caller's write into m_slotItem, and the bag's
  // size is the item client's current view, which may differ from the last read.
  if (position < b->m_slotItem.Count() && position < size)
    return true;
  LogMsgA(2, "material storage: position %u outside the bag (size %u) in message 0x%08x",
          position, size, msgId);
  return false;
}

// Fills rows from the top, three to a row, in sibling order. y grows upwards: with a client height
// of 300 the first row sits at 280, the fourth child starts the second at 260. Elements without a
// slot leave no gap, as only existing children are walked.
void Layout(const ElementBag *b, const FrameLayoutRec *rec) {
  float y = rec->clientHeight - ROW_HEIGHT;
  uint32_t column = 0;
  for (uint32_t c = FrameGetRelative(b->m_frame, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(b->m_frame, FRAME_RELATION_NEXT_CHILD, c)) {
    FrameSetRect(c, {COLUMN_X[column], y}, {SLOT_WIDTH, SLOT_HEIGHT});
    if (++column == 3) {
      column = 0;
      y -= ROW_HEIGHT;
    }
  }
}

void Create(ElementBag *b, uint32_t frame, uint32_t bagSlot) {
  b->m_frame = frame;
  // A bag slot out of range falls back to the material storage's own.
  b->m_bagSlot = bagSlot < ITEM_BAG_SLOTS ? bagSlot : (uint32_t)INV_MATERIAL_BAG_SLOT;
  FrameSetMouseFlags(frame, MOUSE_FLAG_DROP, 0);
  // The read must come before CreateSlots, which takes both the number of elements and their items
  // from the list.
  ReadItems(b);
  CreateSlots(b);
  if (!FrameTestStyles(frame, INV_BAG_STYLE_NO_TITLE))
    FrameAddClass(frame, UiCtlTitledPanelProc, 0);
  for (uint32_t msg : {(uint32_t)UI_MSG_ITEM_BAG_COMPACTED, (uint32_t)UI_MSG_ITEM_PLACED,
                       (uint32_t)UI_MSG_ITEM_REMOVED, (uint32_t)UI_MSG_ITEM_CHANGED})
    FrameRegisterMessage(frame, msg);
}

// A nonzero result ends the message in InvElementBagProc; 0 passes it on to FrameDefProc. Item
// broadcasts return 0 even after they were used.
int32_t Handle(ElementBag *b, const FrameMsgHdr *hdr, void *param) {
  const uint32_t *w = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAG_OVER:
      return param ? DropQuery(b, (const FrameDragMsg *)param) : 0;
    case FRAME_MSG_DRAG_HOVER:
      // A null param means the drag has left the pane.
      if (!param)
        SetHover(b, INV_ELEMENT_NONE);
      return 1;
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      if (drag && drag->type == INV_DRAG_ITEM)
        Place(b, DraggedItem(drag), (drag->modifiers & SPLIT_MODIFIER) ? 1 : 0);
      b->m_hoverElement = INV_ELEMENT_NONE;
      FrameContentInvalidate(b->m_frame);
      return 1;
    }
    // Takes a drop that another pane received on this one's behalf, already reduced to item and
    // split, so no drag type is tested here.
    case INV_MATERIAL_MSG_DROP:
      if (auto *drop = (const InvSlotDrop *)param)
        Place(b, drop->itemId, drop->split);
      return 1;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & BACKGROUND_DIRTY)) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(INV_ART_BAG_BACKGROUND, path);
        FrameContentAddArtGridThirds(b->m_frame, draw->clientRect, path, Coord2u(32, 32), 7, 0,
                                     BACKGROUND_LAYER, nullptr);
      }
      return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Handed upwards because the slot that was the drag's source can only notify its own parent,
      // this pane.
      if (n && n->notifyId == INV_ELEMENT_NOTIFY_DRAG_ENDED)
        FrameNotifyParent(b->m_frame, INV_MATERIAL_NOTIFY_DRAG_ENDED, nullptr, nullptr);
      return n && n->notifyId >= FRAME_NOTIFY_EX;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(b, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      // Valid only after Create has counted the slots.
      if (rec && rec->desired)
        *rec->desired = InvElementBagMeasure(b->m_slotCount);
      return 1;
    }
    case UI_MSG_ITEM_BAG_COMPACTED:
      // This message has the bag slot in word 1, while the placed and removed messages below have
      // it in word 2 and the position in word 3.
      if (w && w[1] == b->m_bagSlot) {
        ReadItems(b);
        SendItems(b);
      }
      return 0;
    case UI_MSG_ITEM_PLACED:
    case UI_MSG_ITEM_REMOVED:
      if (w && w[2] == b->m_bagSlot && CheckedPosition(b, hdr->msgId, w[3])) {
        // A removal is stored as item 0, the same value an empty position has.
        const uint32_t item = hdr->msgId == UI_MSG_ITEM_PLACED ? w[1] : 0;
        b->m_slotItem[w[3]] = item;
        // A position can be inside the bag and yet past the last element. The list keeps its item,
        // but there is no slot to tell.
        if (w[3] < INV_ELEMENT_NONE)
          SendSlot(b, w[3], INV_ELEMENT_MSG_ITEM, item);
      }
      return 0;
    case UI_MSG_ITEM_CHANGED:
      // Item 0 is ignored because it would match every empty position in the loop below.
      if (w && w[0]) {
        ReadItems(b);
        for (uint32_t e = 0; e < ElementCount(b); ++e)
          if (b->m_slotItem[e] == w[0])
            SendSlot(b, e, INV_ELEMENT_MSG_ITEM, w[0]);
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Element slot -------------------------------------------------------------------

struct ElementSlot {
  uint32_t m_background = INV_SLOT_BACKGROUND_NONE;
  float m_press[2] = {};
  uint32_t m_dragOverlay = 0;
  // MOUSE_ARMED from a left press, with MOUSE_DRAGGING added once that press has become a drag.
  // Only a release with ARMED alone is a click.
  uint32_t m_mouse = 0;
  uint32_t m_frame = 0;
  // Fixed at creation. It selects the icon within the lists and the tooltip shown while the slot
  // is empty.
  uint32_t m_element = INV_ELEMENT_NONE;
  uint32_t m_itemId = 0;
  uint32_t m_flags = 0;
  uint32_t m_highlight = 0;
};

// The bright, plain and dim icons every slot shares: made by the first
// slot, closed by the last one.
uint32_t s_liveElementSlots;
// Indexed by the result of Look, so the order here, in CountSlot's art table and in RefreshCount's
// colours must stay the same.
HFrameImageList s_icons[3];

// Must be paired with one UncountSlot per slot frame. Only the step from 0 to 1 creates the lists.
void CountSlot() {
  if (s_liveElementSlots++)
    return;
  const uint32_t art[3] = {INV_ART_ELEMENT_BRIGHT, INV_ART_ELEMENT_PLAIN, INV_ART_ELEMENT_DIM};
  for (uint32_t i = 0; i < 3; ++i) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art[i], path);
    s_icons[i] = FrameImageListCreateFromArt(ICON_FORMAT, ICON_TEXOP, 0, Coord2u(16, 16),
                                             Coord2u(128, 128), path, INV_ELEMENT_ICONS);
  }
}

void UncountSlot() {
  ASSERT_MSG(s_liveElementSlots, "s_liveElementSlots");
  if (s_liveElementSlots && --s_liveElementSlots == 0)
    for (HFrameImageList &list : s_icons) {
      HandleCloseSafe(list);
      // Cleared so that DrawSlot's null test holds once the lists are closed.
      list = nullptr;
    }
}

// An item the client no longer knows counts as 0, so its slot looks empty instead of asking for
// the quantity of a stale id.
uint32_t Count(const ElementSlot *s) {
  return s->m_itemId && InvSvc().itemValid(s->m_itemId) ? InvSvc().quantity(s->m_itemId) : 0;
}

// 0 bright, 1 plain, 2 dim, as the count's colour.
uint32_t Look(const ElementSlot *s) {
  // The highlight wins over the count, so an empty slot also turns bright while its material
  // hovers over the pane.
  return s->m_highlight ? 0 : Count(s) ? 1 : 2;
}

// Sets the number and its colour together and redraws the slot, because the icon's brightness
// follows the same state. Call it after any change to the item, its quantity or the highlight.
void RefreshCount(ElementSlot *s) {
  const uint32_t text = FrameGetChild(s->m_frame, CHILD_COUNT_TEXT);
  if (!text)
    return;
  static const uint32_t COLORS[3] = {INV_ELEMENT_COLOR_HIGHLIGHT, INV_ELEMENT_COLOR_FILLED,
                                     INV_ELEMENT_COLOR_EMPTY};
  CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_COUNT, TEXT_PARAM_NUM_FIRST, Count(s), 0u));
  CtlTextSetColor(text, COLORS[Look(s)]);
  FrameContentInvalidate(s->m_frame);
}

void SetCursorArt(uint32_t frame, uint32_t fileId, const int32_t hotSpot[2]) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FrameSetCursorArt(frame, path, hotSpot);
}

void RestoreCursor(const ElementSlot *s) {
  if (s->m_itemId)
    SetCursorArt(s->m_frame, INV_ART_CURSOR_HAND, HAND_HOT_SPOT);
  else
    FrameClearCursor(s->m_frame);
}

// The one way to change the slot's item: tooltip, cursor and count all depend on it. A filled slot
// gets the item's tooltip, an empty one its element's, so the player can still see what belongs
// there.
void SetItem(ElementSlot *s, uint32_t item) {
  s->m_itemId = item;
  if (item) {
    GmTipItemCreate tip = {item, TIP_NAME_FLAGS};
    FrameSetTooltip(s->m_frame, 0, GmTipItemProc, &tip, sizeof tip);
  } else {
    uint32_t element = s->m_element;
    FrameSetTooltip(s->m_frame, 0, GmTipItemElementProc, &element, sizeof element);
  }
  FrameSetTooltipPlacement(s->m_frame, TIP_ANCHOR, TIP_ALIGN, {0, 0});
  RestoreCursor(s);
  RefreshCount(s);
}

void BeginDrag(ElementSlot *s) {
  const ItemCliData *data =
      InvSvc().itemValid(s->m_itemId) ? InvSvc().itemData(s->m_itemId) : nullptr;
  // Without item data there is no type to choose a drag by. The slot stays armed, so the next
  // mouse move tries again.
  if (!data)
    return;
  // A drag image left from an earlier drag is removed before the new one is created.
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  GmCtlItemImageCreate image = {DRAG_IMAGE_STYLE, 0, s->m_itemId, GM_CTL_ITEM_TYPE_ITEM};
  FrameCreateDragFrame(0, GmCtlItemImageProc, &image,
                       {(float)INV_SLOT_WIDTH, (float)INV_SLOT_HEIGHT},
                       {(float)INV_SLOT_WIDTH / 2, (float)INV_SLOT_HEIGHT / 2});
  // Set before FrameDragBegin, so moves that arrive during the drag do not start a second one.
  s->m_mouse |= MOUSE_DRAGGING;
  s->m_flags |= INV_SLOT_FLAG_DRAGGED;
  const uint32_t item = s->m_itemId;
  FrameDragBegin(s->m_frame, 0, 0, data->type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM,
                 &item, sizeof item);
}

// Undoes BeginDrag whether or not the drop was accepted. m_mouse goes to 0 as a whole, so a
// release that arrives later is not taken for a click.
void DragEnded(ElementSlot *s) {
  s->m_flags &= ~INV_SLOT_FLAG_DRAGGED;
  s->m_mouse = 0;
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  RestoreCursor(s);
  FrameContentInvalidate(s->m_frame);
  FrameNotifyParent(s->m_frame, INV_ELEMENT_NOTIFY_DRAG_ENDED, nullptr, nullptr);
}

// The slot is the drag's source, so it shows the target's answer on its own cursor until DragEnded
// restores the normal one.
void DragMoved(ElementSlot *s, const FrameDragMsg *drag) {
  const InvDragCursor cursor = InvGetDragCursor(drag->type, drag->dropAccepted);
  const int32_t hotSpot[2] = {0, 0};
  SetCursorArt(s->m_frame, cursor.art, hotSpot);
  if (cursor.forbidden) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(INV_ART_FORBIDDEN, path);
    FrameSetCursorImage(s->m_frame, path);
  }
}

void DrawSlot(const ElementSlot *s, const FrameDrawRec *draw) {
  // The layer's bit is 1 << 8 = 0x100. The element is checked against the number of icons because
  // it is used as an image index.
  if (!draw || !(draw->dirtyLayers & (1u << ICON_LAYER)) || s->m_element >= INV_ELEMENT_ICONS)
    return;
  HFrameImageList list = s_icons[Look(s)];
  if (!list)
    return;
  const FrameRect &r = draw->clientRect;
  const float side = r.y1 - r.y0;
  // A square as high as the slot, at its right edge: in a slot of 60 x 16 the icon covers x from
  // 44 to 60.
  FrameContentAddImage(s->m_frame, {r.x1 - side, r.y0, r.x1, r.y1}, list, s->m_element,
                       ICON_LAYER, nullptr);
}

int32_t HandleSlot(ElementSlot *s, const FrameMsgHdr *hdr, void *param) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      DrawSlot(s, (const FrameDrawRec *)param);
      return 0;
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        return 0;
      s->m_press[0] = mouse->x;
      s->m_press[1] = mouse->y;
      s->m_mouse |= MOUSE_ARMED;
      return 1;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      // Passes only when armed and not yet dragging, so one press starts at most one drag.
      if (!mouse || (s->m_mouse & (MOUSE_ARMED | MOUSE_DRAGGING)) != MOUSE_ARMED)
        return 0;
      const float dx = mouse->x - s->m_press[0], dy = mouse->y - s->m_press[1];
      if (dx * dx + dy * dy >= DRAG_START_SQUARED && s->m_itemId)
        BeginDrag(s);
      return 1;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        return 0;
      // Read before the flags are cleared on the next line; afterwards a click and the end of a
      // drag would look alike.
      const bool click = s->m_mouse == MOUSE_ARMED && mouse->inside;
      s->m_mouse &= ~(MOUSE_ARMED | MOUSE_DRAGGING);
      if (click) {
        // The parent expects the click in its own coordinates. The slot's own are the fallback
        // when there is no parent to convert to.
        FramePoint point = {mouse->x, mouse->y};
        if (uint32_t parent = FrameGetParent(s->m_frame))
          FrameConvertPoint(&point, s->m_frame, {mouse->x, mouse->y}, parent);
        FrameNotifyParent(s->m_frame, INV_ELEMENT_NOTIFY_CLICK, &point, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_DRAG_END:
      DragEnded(s);
      return 1;
    case FRAME_MSG_DRAG_MOVE:
      if (param)
        DragMoved(s, (const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      // Leaves 23 at the right for the icon: in a slot of 60 x 16 the text is 37 wide, 7 short of
      // the icon at 44.
      if (uint32_t text = FrameGetChild(s->m_frame, CHILD_COUNT_TEXT); text && rec)
        FrameSetRect(text, {0, -3}, {rec->clientWidth - 23, rec->clientHeight});
      return 1;
    }
    case INV_ELEMENT_MSG_BACKGROUND:
      s->m_background = (uint32_t)(uintptr_t)param;
      FrameContentInvalidate(s->m_frame);
      return 1;
    case INV_ELEMENT_MSG_HIGHLIGHT: {
      const uint32_t on = param ? 1 : 0;
      // Repeated highlights of the same value cause no new text and no redraw.
      if (on != s->m_highlight) {
        s->m_highlight = on;
        RefreshCount(s);
      }
      return 1;
    }
    case INV_ELEMENT_MSG_ITEM:
      SetItem(s, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_ITEM_REDRAW:
      // The broadcast reaches every slot, and only the one holding the item refreshes. An empty
      // slot is ruled out first, so an id of 0 matches nothing.
      if (param && s->m_itemId && *(const uint32_t *)param == s->m_itemId)
        RefreshCount(s);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

FramePoint InvElementBagMeasure(uint32_t slots) {
  // Adding 2 before the division rounds up to whole rows: 38 slots give 40 / 3 = 13 rows and a
  // height of 264. No slots give a height of 4.
  return {PANE_WIDTH, ROW_HEIGHT * (float)((slots + 2) / 3) + 4};
}

// Returns the element, not its storage slot. An element the storage keeps no stack of gives
// INV_ELEMENT_NONE, just like an item that is no material. The item must be valid.
uint32_t InvElementOfItem(uint32_t item) {
  const uint32_t e = InvStorageSvc().element(item);
  return StoredSlot(e) != INV_ELEMENT_NONE ? e : (uint32_t)INV_ELEMENT_NONE;
}

int32_t InvElementChildCode(uint32_t element) {
  const uint32_t slot = StoredSlot(element);
  // Shifted by one because 0 means no child: storage slot 0 has code 1.
  return slot != INV_ELEMENT_NONE ? (int32_t)slot + 1 : 0;
}

int32_t InvElementBagProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The create param arrives as a pointer to the value given to FrameCreate, hence the extra
      // dereference, unlike the pane's other messages.
      if (ElementBag *b = CtlRecordCreate<ElementBag>(hdr))
        Create(b, hdr->frameId, (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr));
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ElementBag>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // No record exists before creation or after destruction, or when it could not be made; messages
  // then get the default handling only.
  ElementBag *b = hdr->param ? CtlRecordGet<ElementBag>(hdr) : nullptr;
  if (b && Handle(b, hdr, param))
    return 1;
  return FrameDefProc(hdr, param, extra);
}

int32_t InvElementSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      // Counted outside the record test, because the destroy case below uncounts without looking
      // for a record. Moving it inside would unbalance the two when no record was made.
      CountSlot();
      if (ElementSlot *s = CtlRecordCreate<ElementSlot>(hdr)) {
        s->m_frame = hdr->frameId;
        s->m_element = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_LEFT, 0);
        FrameCreate(hdr->frameId, COUNT_TEXT_STYLE, CHILD_COUNT_TEXT, CtlTextProc, nullptr,
                    nullptr);
        FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_REDRAW);
        // Item 0 sets up the empty look and the element's tooltip. It needs m_frame, m_element and
        // the count text created above.
        SetItem(s, 0);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ElementSlot>(hdr);
      UncountSlot();
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  ElementSlot *s = hdr->param ? CtlRecordGet<ElementSlot>(hdr) : nullptr;
  if (s && HandleSlot(s, hdr, param))
    return 1;
  return FrameDefProc(hdr, param, extra);
}
