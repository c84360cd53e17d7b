// The item slot: one cell of an inventory view. It shows its item through
// the item image it is stacked on, starts drags of that item, answers drop
// queries by the drop rules and tells its parent what the user did.
#include "yv/ui/game/inventory/inventory.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grtex2d.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/uiicon.h"

namespace {

// Runs one inventory cell as a class stacked on the item image. InvSlotProc keeps the record and
// offers messages to Handle; what Handle answers with 0 goes on to the image below. Mouse input
// arms a press, which becomes a click or a drag, while drags over the slot are judged by
// InvDropQuery. Item and bag drops are reported to the parent, which has to do the move, and then
// send the slot its new item. Changes to the look go through RefreshImage. The background sheet is
// shared and counted across live slots.
enum : uint32_t {
  IMAGE_WEAPON_SET = 0x40,
  IMAGE_COUNT = 0x20,
  IMAGE_HOVER = 0x800,
  IMAGE_DRAGGED = 0x1000,
  IMAGE_WEAPON = 0x100,
  IMAGE_INACTIVE = 6,
  IMAGE_OPEN_BAG = 3,
  IMAGE_EMPTY = 1,
  DRAG_IMAGE_STYLE = 42,
  MOUSE_ARMED = 0x1,
  MOUSE_DRAGGING = 0x2,
  TIMER_HOVER_OPEN = 0,
  BACKGROUND_OPEN_BAG = 13,
  BACKGROUND_OPEN_BAG_ALT = 16,
  SHEET_FORMAT = 17,
  SHEET_TEXOP = 7,
  BACKGROUND_LAYER = 0,
};
constexpr float HOVER_OPEN_SECONDS = 0.5f;
// Compared with a squared distance, so a drag needs 3 units of travel: a move of (2, 2) gives 8
// and stays a click, (3, 0) gives 9 and drags.
constexpr float DRAG_START_SQUARED = 9;
constexpr int32_t HAND_HOT_SPOT[2] = {7, 14};

struct Slot {
  // Cell index into the shared sheet, or the none value.
  uint32_t m_background = INV_SLOT_BACKGROUND_NONE;
  float m_press[2] = {};
  // A handle this slot owns; ReleaseOverlay closes it.
  HGrTexture m_dragOverlayTexture = nullptr;
  uint32_t m_equipMask = 0;
  uint32_t m_frame = 0;
  uint32_t m_itemId = 0;
  // Set by the parent, except for the dragged bit, which the slot manages itself.
  uint32_t m_flags = 0;
  // MOUSE_ARMED from the press on, joined by MOUSE_DRAGGING once the drag starts.
  uint32_t m_mouse = 0;
  uint32_t m_dropHover = 0;
  uint32_t m_highlight = 0;
  // Filled by InvDropQuery while a drag is over the slot and read by HoverOpen.
  uint32_t m_pendingItem = 0;
  uint32_t m_dragType = 0;  // of the drag this slot started
  uint32_t m_hoverItem = 0;  // the item of the drag over the slot, refused or not
  uint32_t m_imageFlags = 0;
};

// The backgrounds every slot shares: made by the first slot, closed by the
// last one.
uint32_t s_liveSlots;
// Null while no slot is alive, and Draw also copes with null if loading failed.
HFrameImageList s_backgrounds;

void SetCursorArt(uint32_t frame, uint32_t fileId, const int32_t hotSpot[2]) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  FrameSetCursorArt(frame, path, hotSpot);
}

// The hand over a filled slot, the default over an empty one.
void RestoreCursor(const Slot *s) {
  if (s->m_itemId)
    SetCursorArt(s->m_frame, INV_ART_CURSOR_HAND, HAND_HOT_SPOT);
  else
    FrameClearCursor(s->m_frame);
}

// Has to follow a change to the flags, drop hover, highlight, background or item, since the image
// flags are derived from all five. The invalidate also brings the slot's own background up to
// date.
void RefreshImage(Slot *s) {
  s->m_imageFlags = InvSlotImageFlags(s->m_flags, s->m_dropHover, s->m_highlight, s->m_background,
                                      s->m_itemId);
  FrameSendMessage(s->m_frame, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, (void *)(uintptr_t)s->m_imageFlags,
                   nullptr);
  FrameContentInvalidate(s->m_frame);
}

// Clearing the pointer keeps a later call from closing the same handle twice; both the end of a
// drag and the slot's destruction come through here.
void ReleaseOverlay(Slot *s) {
  HandleCloseSafe(s->m_dragOverlayTexture);
  s->m_dragOverlayTexture = nullptr;
}

InvSlotState State(const Slot *s) {
  return {s->m_itemId, s->m_flags, s->m_equipMask};
}

// Drags of items carry the item id as their first word. No data reads as item 0.
uint32_t DraggedItem(const FrameDragMsg *drag) {
  return drag->data ? *(const uint32_t *)drag->data : 0;
}

// The parent receives the point in its own coordinates. It lives on this stack, so it must be read
// during the notification.
void NotifyPoint(const Slot *s, uint32_t notify, float x, float y) {
  FramePoint point = {x, y};
  if (uint32_t parent = FrameGetParent(s->m_frame))
    FrameConvertPoint(&point, s->m_frame, {x, y}, parent);
  FrameNotifyParent(s->m_frame, notify, &point, nullptr);
}

void SetItem(Slot *s, uint32_t item) {
  // Sending the same item again changes nothing, so the highlight survives it.
  if (item == s->m_itemId)
    return;
  s->m_itemId = item;
  const GmCtlItemImageItem image = {0, item, item ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  FrameSendMessage(s->m_frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&image, nullptr);
  // The highlight belonged to the previous item.
  s->m_highlight = 0;
  RefreshImage(s);
  RestoreCursor(s);
}

void BeginDrag(Slot *s) {
  const ItemCliData *data =
      InvSvc().itemValid(s->m_itemId) ? InvSvc().itemData(s->m_itemId) : nullptr;
  // Without valid data no drag starts, and the press stays armed, so letting go inside still
  // counts as a click.
  if (!data)
    return;
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  GmCtlItemImageCreate image = {DRAG_IMAGE_STYLE, 0, s->m_itemId, GM_CTL_ITEM_TYPE_ITEM};
  FrameCreateDragFrame(0, GmCtlItemImageProc, &image,
                       {(float)INV_SLOT_WIDTH, (float)INV_SLOT_HEIGHT},
                       {(float)INV_SLOT_WIDTH / 2, (float)INV_SLOT_HEIGHT / 2});
  // Set before the drag begins, so further moves do not start a second one and the release is not
  // taken for a click.
  s->m_mouse |= MOUSE_DRAGGING;
  s->m_flags |= INV_SLOT_FLAG_DRAGGED;
  // Bags travel under their own type, which lets Drop and DropQuery tell them from plain items.
  s->m_dragType = data->type == ITEM_TYPE_BAG ? INV_DRAG_BAG : INV_DRAG_ITEM;
  RefreshImage(s);
  const uint32_t item = s->m_itemId;
  FrameDragBegin(s->m_frame, 0, 0, s->m_dragType, &item, sizeof item);
}

// A double-click on a bag panel's item starts a mode that ends with a
// click on the target.
void BeginUseDrag(Slot *s, const InvSlotUseDrag *use) {
  if (!use || !s->m_itemId)
    return;
  // A running drag ends first: ended here, it would take the new overlay.
  if (FrameGetDragSource())
    FrameDragCancel();
  ReleaseOverlay(s);
  // Duplicated so that the slot can close its handle without touching the sender's.
  if (use->overlay)
    s->m_dragOverlayTexture = (HGrTexture)HandleDuplicate(use->overlay);
  s->m_flags |= INV_SLOT_FLAG_DRAGGED;
  s->m_dragType = use->type;
  RefreshImage(s);
  const uint32_t item = s->m_itemId;
  FrameDragBegin(s->m_frame, 0, FRAME_DRAG_CLICK, use->type, &item, sizeof item);
}

// Runs on the slot the drag came from. The cursor follows the drag type and the target's latest
// answer, with the overlay and the forbidden mark laid on top where the rules ask for them.
void DragMoved(Slot *s, const FrameDragMsg *drag) {
  const InvDragCursor cursor = InvGetDragCursor(drag->type, drag->dropAccepted);
  const int32_t hotSpot[2] = {0, 0};
  SetCursorArt(s->m_frame, cursor.art, hotSpot);
  if (cursor.useOverlay && s->m_dragOverlayTexture)
    FrameSetCursorTexture(s->m_frame, s->m_dragOverlayTexture);
  if (cursor.forbidden) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(INV_ART_FORBIDDEN, path);
    FrameSetCursorImage(s->m_frame, path);
  }
}

void DragEnded(Slot *s) {
  s->m_flags &= ~INV_SLOT_FLAG_DRAGGED;
  // Drops the armed bit as well, so a late mouse release cannot turn into a click.
  s->m_mouse = 0;
  s->m_dragType = 0;
  ReleaseOverlay(s);
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  RefreshImage(s);
  RestoreCursor(s);
  // Sent last, when the slot has already returned to its resting state and the parent may change
  // it again.
  FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_DRAG_ENDED, nullptr, nullptr);
}

void SetDropHover(Slot *s, uint32_t hover) {
  // Drag queries repeat while the pointer moves; an unchanged answer should not cause a redraw.
  if (hover == s->m_dropHover)
    return;
  s->m_dropHover = hover;
  RefreshImage(s);
}

// The verdict goes out through the accept pointer; the return value just marks the query as
// handled.
int32_t DropQuery(Slot *s, const FrameDragMsg *drag) {
  const int32_t code = InvDropQuery(State(s), drag->type, DraggedItem(drag), &s->m_pendingItem);
  // Kept even when the item is refused, because HoverOpen needs it then. Other drag types leave 0.
  s->m_hoverItem = drag->type == INV_DRAG_ITEM || drag->type == INV_DRAG_BAG ? DraggedItem(drag) : 0;
  if (drag->accept)
    *drag->accept = code;
  SetDropHover(s, code != INV_ACCEPT_NONE);
  return 1;
}

void Drop(Slot *s, const FrameDragMsg *drag) {
  uint32_t pending = 0;
  const uint32_t d = DraggedItem(drag);
  const InvSlotState state = State(s);
  // Asks the rules again at the moment of the drop instead of relying on the last hover answer.
  // The pending item goes to a local, leaving the slot's own value alone.
  const int32_t code = InvDropQuery(state, drag->type, d, &pending);
  SetDropHover(s, 0);
  if (code == INV_ACCEPT_NONE || code == INV_ACCEPT_BAG_IN_USE)
    return;
  InvSlotDrop dropped = {d, (drag->modifiers & 0x4) ? 1u : 0u};
  switch (drag->type) {
    case INV_DRAG_BOOK_PAGE:
      FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_BOOK_PAGE, (void *)drag->data, nullptr);
      break;
    case INV_DRAG_ITEM:
      // The equip notification carries the item id in the pointer itself, whereas a drop passes
      // the address of a record. A parent has to read the parameter by notification code.
      if (code == INV_ACCEPT_EQUIP)
        FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_EQUIP, (void *)(uintptr_t)d, nullptr);
      else if (s->m_flags & INV_SLOT_FLAG_ITEMS)
        FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_DROP, &dropped, nullptr);
      break;
    case INV_DRAG_BAG:
      FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_DROP, &dropped, nullptr);
      break;
    default:
      // The remaining types are use modes, which act on this slot's item directly without going
      // through the parent.
      InvDropUse(state, drag->type, d);
      break;
  }
}

// Called when a drag has rested on the slot for the hover time. A slot without a bag notifies too,
// with its item id or 0, and leaves the decision to the parent.
void HoverOpen(Slot *s) {
  uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
  const ItemCliData *data = InvSvc().itemValid(s->m_itemId) ? InvSvc().itemData(s->m_itemId) : nullptr;
  if (data && data->type == ITEM_TYPE_BAG)
    InvSvc().bagInfo(s->m_itemId, &bagSlot, &count);
  // The equipment bag opens only for what it can hold. The item refused
  // has no pending move, so the item over the slot decides.
  const uint32_t over = s->m_pendingItem ? s->m_pendingItem : s->m_hoverItem;
  // Over the equipment bag, a sword that can be equipped lets it open while an item that cannot
  // keeps it shut. With no item known, as in a use mode, it opens.
  if (bagSlot == 4 && over && (!InvSvc().itemValid(over) || !InvSvc().canEquip(over)))
    return;
  FrameNotifyParent(s->m_frame, INV_SLOT_NOTIFY_HOVER_OPEN, (void *)(uintptr_t)s->m_itemId, nullptr);
}

// The dragged item left its bag under the drag.
void ItemRemoved(Slot *s, const uint32_t *words) {
  // The second word is the removed item. Other slots hear the same message and must ignore it.
  if (!words || words[1] != s->m_itemId || !(s->m_flags & INV_SLOT_FLAG_DRAGGED))
    return;
  s->m_flags &= ~INV_SLOT_FLAG_DRAGGED;
  ReleaseOverlay(s);
  RefreshImage(s);
  RestoreCursor(s);
  // Checked so that a drag started by another slot is not cancelled.
  if (FrameGetDragSource() == s->m_frame)
    FrameDragCancel();
}

void Draw(Slot *s, const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & (1u << BACKGROUND_LAYER)) || !s_backgrounds)
    return;
  // A dragged, inactive or highlighted slot shows no background. The upper bound matters because
  // the index arrives unchecked in a message and is used to pick a cell.
  if ((s->m_flags & (INV_SLOT_FLAG_DRAGGED | INV_SLOT_FLAG_INACTIVE)) || s->m_highlight ||
      s->m_background == INV_SLOT_BACKGROUND_NONE || s->m_background >= INV_SLOT_BACKGROUNDS)
    return;
  // An item hides the background, except for the two open-bag cells: cell 5 is drawn in an empty
  // slot but not under an item, cell 13 in both.
  if (s->m_itemId && s->m_background != BACKGROUND_OPEN_BAG &&
      s->m_background != BACKGROUND_OPEN_BAG_ALT)
    return;
  FrameContentAddImage(s->m_frame, draw->clientRect, s_backgrounds, s->m_background,
                       BACKGROUND_LAYER, nullptr);
}

// The first slot picks the sheet variant, so a changed variant shows once all slots are gone and a
// new one is made. At 52 by 64 a cell, a 512 by 256 sheet holds nine columns and four rows, 36
// cells.
void CountSlot() {
  if (s_liveSlots++ == 0) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(InvSvc().backgroundVariant() ? INV_ART_SLOT_SHEET_ALT : INV_ART_SLOT_SHEET, path);
    // Textures load in powers of two: the cells fill the sheet's rows of
    // nine from the top left.
    s_backgrounds = FrameImageListCreateFromArt(SHEET_FORMAT, SHEET_TEXOP, 0, Coord2u(52, 64),
                                                Coord2u(512, 256), path, INV_SLOT_BACKGROUNDS);
  }
}

void UncountSlot() {
  ASSERT_MSG(s_liveSlots, "s_liveSlots");
  // The extra test keeps the count from wrapping below zero should execution pass the assertion.
  if (s_liveSlots && --s_liveSlots == 0) {
    HandleCloseSafe(s_backgrounds);
    s_backgrounds = nullptr;
  }
}

// A nonzero result ends the message here; 0 passes it on to the item image.
int32_t Handle(Slot *s, const FrameMsgHdr *hdr, void *param) {
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        return 0;
      // A double-click does not arm the slot, so the release that follows it is not reported as
      // another click.
      if (mouse->doubleClick && s->m_itemId) {
        NotifyPoint(s, INV_SLOT_NOTIFY_DOUBLE_CLICK, mouse->x, mouse->y);
      } else {
        s->m_press[0] = mouse->x;
        s->m_press[1] = mouse->y;
        s->m_mouse |= MOUSE_ARMED;
      }
      return 1;
    }
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || (s->m_mouse & (MOUSE_ARMED | MOUSE_DRAGGING)) != MOUSE_ARMED)
        return 0;
      const float dx = mouse->x - s->m_press[0], dy = mouse->y - s->m_press[1];
      // An empty or locked slot does not drag, but it stays armed and still reports a click on
      // release.
      if (dx * dx + dy * dy >= DRAG_START_SQUARED && s->m_itemId &&
          !(s->m_flags & INV_SLOT_FLAG_LOCKED))
        BeginDrag(s);
      return 1;
    }
    case FRAME_MSG_MOUSE_UP: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        return 0;
      // Needs exactly the armed state: a press that became a drag has the second bit set and fails
      // the comparison.
      const bool click = s->m_mouse == MOUSE_ARMED && mouse->inside;
      s->m_mouse &= ~(MOUSE_ARMED | MOUSE_DRAGGING);
      if (click)
        NotifyPoint(s, INV_SLOT_NOTIFY_CLICK, mouse->x, mouse->y);
      return 1;
    }
    case FRAME_MSG_DRAG_END:
      DragEnded(s);
      return 1;
    case FRAME_MSG_DRAG_MOVE:
      if (param)
        DragMoved(s, (const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_DRAG_HOVER:
      // A parameter means a drag is over the slot, null that it has left. Leaving stops the timer,
      // so a bag merely passed over does not open.
      if (param) {
        FrameSetTimer(s->m_frame, TIMER_HOVER_OPEN, HOVER_OPEN_SECONDS);
      } else {
        FrameKillTimer(s->m_frame, TIMER_HOVER_OPEN);
        s->m_hoverItem = 0;
        SetDropHover(s, 0);
      }
      return 1;
    case FRAME_MSG_TIMER: {
      auto *timer = (const FrameTimerMsg *)param;
      if (!timer || timer->timerId != TIMER_HOVER_OPEN)
        return 0;
      HoverOpen(s);
      return 1;
    }
    case FRAME_MSG_DRAG_OVER:
      return param ? DropQuery(s, (const FrameDragMsg *)param) : 0;
    case FRAME_MSG_DROP:
      if (param)
        Drop(s, (const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_DRAW:
      Draw(s, (const FrameDrawRec *)param);
      return 0;
    case INV_SLOT_MSG_USE_DRAG:
      BeginUseDrag(s, (const InvSlotUseDrag *)param);
      return 1;
    case INV_SLOT_MSG_BACKGROUND:
      s->m_background = (uint32_t)(uintptr_t)param;
      RefreshImage(s);
      return 1;
    case INV_SLOT_MSG_EQUIP_MASK:
      // No refresh is needed, since the mask feeds the drop rules and not the look.
      s->m_equipMask = (uint32_t)(uintptr_t)param;
      return 1;
    case INV_SLOT_MSG_FLAGS:
      // The dragged look is the slot's own.
      s->m_flags = ((uint32_t)(uintptr_t)param & ~INV_SLOT_FLAG_DRAGGED) |
                   (s->m_flags & INV_SLOT_FLAG_DRAGGED);
      RefreshImage(s);
      return 1;
    case INV_SLOT_MSG_KEY:
      FrameSendMessage(s->m_frame, GM_CTL_ITEM_IMAGE_MSG_SET_KEY_LABEL, param, nullptr);
      return 1;
    case INV_SLOT_MSG_ITEM:
      SetItem(s, (uint32_t)(uintptr_t)param);
      return 1;
    case INV_SLOT_MSG_HIGHLIGHT: {
      // Reduced to 0 or 1 so that two different nonzero values do not count as a change.
      const uint32_t on = param ? 1 : 0;
      if (on != s->m_highlight) {
        s->m_highlight = on;
        RefreshImage(s);
      }
      return 1;
    }
    case UI_MSG_ITEM_REMOVED:
      ItemRemoved(s, (const uint32_t *)param);
      return 0;
    case UI_MSG_ITEM_ICON_CHANGED:
      // The second test keeps an empty slot from answering a message about item 0.
      if (param && *(const uint32_t *)param == s->m_itemId && s->m_itemId)
        FrameContentInvalidate(s->m_frame);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Works out the image flags from its arguments alone. An empty slot with the count flag and
// background 5 gives 0x20 + 1 = 0x21; the same slot while dragged gives 0x1020.
uint32_t InvSlotImageFlags(uint32_t flags, uint32_t dropHover, uint32_t highlight,
                           uint32_t background, uint32_t itemId) {
  uint32_t image = 0;
  if (flags & INV_SLOT_FLAG_WEAPON_SET)
    image |= IMAGE_WEAPON_SET;
  if (flags & INV_SLOT_FLAG_COUNT)
    image |= IMAGE_COUNT;
  if (dropHover || (flags & INV_SLOT_FLAG_HOVER))
    image |= IMAGE_HOVER;
  if ((flags & INV_SLOT_FLAG_DRAGGED) || highlight)
    image |= IMAGE_DRAGGED;
  if (flags & INV_SLOT_FLAG_WEAPON)
    image |= IMAGE_WEAPON;
  // The inactive, open-bag and empty values overlap in their bits, so at most one may be added.
  // Dragged outranks them, then inactive, open bag and empty in that order.
  if (!(image & IMAGE_DRAGGED)) {
    if (flags & INV_SLOT_FLAG_INACTIVE)
      image |= IMAGE_INACTIVE;
    else if (background == BACKGROUND_OPEN_BAG || background == BACKGROUND_OPEN_BAG_ALT)
      image |= IMAGE_OPEN_BAG;
    else if (!itemId && background != INV_SLOT_BACKGROUND_NONE)
      image |= IMAGE_EMPTY;
  }
  return image;
}

uint32_t InvSlotLiveCount() {
  return s_liveSlots;
}

int32_t InvSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmCtlItemImageProc);
    case FRAME_MSG_CREATE: {
      // The item image first: it takes no parameter of ours.
      const int32_t result = FrameDefProc(hdr, nullptr, extra);
      // Counted even if the record cannot be made, because the destroy message takes one off
      // regardless.
      CountSlot();
      if (Slot *s = CtlRecordCreate<Slot>(hdr)) {
        s->m_frame = hdr->frameId;
        FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_ICON_CHANGED);
        FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_REMOVED);
        FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, 0);
        RefreshImage(s);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // Closes the overlay of a slot destroyed in the middle of a use drag.
      CtlRecordDestroy<Slot>(hdr, [](Slot *s) { ReleaseOverlay(s); });
      UncountSlot();
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Without a record the message goes straight to the item image.
  Slot *s = hdr->param ? CtlRecordGet<Slot>(hdr) : nullptr;
  if (s && Handle(s, hdr, param))
    return 1;
  return FrameDefProc(hdr, param, extra);
}
