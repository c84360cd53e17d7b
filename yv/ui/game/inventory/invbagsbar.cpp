// The bags bar: a button for each carried bag slot (an item slot showing
// the bag placed there) and the trash. Clicking a button opens its bag,
// dropping a bag on it places or swaps bags, dropping an item moves the
// item into that bag. The trash destroys an item once the player confirms.
#include "yv/ui/game/inventory/inventory.h"

#include <initializer_list>

#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  UI_MSG_ITEM_MOVE = 0x1000019e,
  COMMAND_OPEN_BAG_FIRST = 178,
  // Only the first four bag slots have an open command, numbered 178 to 181; the fifth button has
  // no key label.
  KEYED_BUTTONS = 4,
  // Layer 7 is the caret's, shown only with the focus: the art goes below it.
  TRASH_LAYER = 5,
  TEXT_DESTROY_CONFIRM = 793,
  TEXT_OK = 23,
  TEXT_CANCEL = 24,
  STYLE_CONFIRM = 0x289010,
  NAME_FLAGS_ALL = 255,
};
constexpr float BUTTON_GAP = 2, TRASH_SIZE = 32, BUTTON_W = INV_SLOT_WIDTH,
                BUTTON_H = INV_SLOT_HEIGHT;

// Indexed by button, giving the bag slot it stands for. Children and m_bagItem go by button, while
// messages and notices carry bag slots, so ButtonOf is used to go back.
const uint32_t s_bagMap[INV_BAGS_BUTTONS] = {0, 1, 2, 3, 4};
// The look of each button while its bag is not the open one; INV_BAGS_MSG_OPEN_BAG puts it back
// when another bag is opened.
const uint32_t BUTTON_BACKGROUND[INV_BAGS_BUTTONS] = {10, 12, 11, 11, 12};
const char16_t *const BUTTON_NAME[INV_BAGS_BUTTONS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4",
                                                       u"Slot5"};

// One record for each bar frame, made and destroyed by InvBagsProc.
struct BagsBar {
  // The bag item shown on each button, 0 for an empty slot. It is read once in Create and then
  // kept up to date by the bag messages, so a message left unhandled would leave a stale button.
  uint32_t m_bagItem[INV_BAGS_BUTTONS] = {};
  uint32_t m_frame = 0;
  uint32_t m_reserved = 0;
};

// The button of a bag slot, or -1 for a slot the bar does not show.
int32_t ButtonOf(uint32_t bagSlot) {
  for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
    if (s_bagMap[i] == bagSlot)
      return (int32_t)i;
  return -1;
}

// A child that does not exist has id 0, so callers can pass the result of FrameGetChild without
// checking it.
void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// Sends what m_bagItem holds, so the entry must be updated before the call. An entry of 0 clears
// the button.
void ShowButton(BagsBar *b, uint32_t i) {
  const uint32_t button = FrameGetChild(b->m_frame, (int32_t)i);
  Send(button, INV_SLOT_MSG_ITEM, b->m_bagItem[i]);
  Send(button, INV_SLOT_MSG_FLAGS, INV_BAGS_SLOT_FLAGS);
}

// The remap table goes from key to command, and this turns it round for the open-bag commands.
// Buttons without a bound key are sent 0, which also removes a label left from an earlier binding.
void SetKeyLabels(BagsBar *b) {
  uint32_t table[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  uint32_t keys[INV_BAGS_BUTTONS] = {};
  // A key whose entry is 180 gives the label of button 2, since 180 - 178 = 2. If two keys share a
  // command, the one with the higher number wins because it is met last.
  for (uint32_t key = 0; key < KEY_NUM_KEYS; ++key)
    if (table[key] >= COMMAND_OPEN_BAG_FIRST && table[key] < COMMAND_OPEN_BAG_FIRST + KEYED_BUTTONS)
      keys[table[key] - COMMAND_OPEN_BAG_FIRST] = key;
  for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
    Send(FrameGetChild(b->m_frame, (int32_t)i), INV_SLOT_MSG_KEY, keys[i]);
}

// Only broadcasts the wish to move; nothing is changed here. The split word is 1 only when a split
// was asked for and the item counts at least two, so a single item moves whole.
void MoveRequest(uint32_t item, uint32_t bagSlot, uint32_t split) {
  uint32_t words[4] = {item, bagSlot, INV_POSITION_FIRST_FREE,
                       split && InvSvc().quantity(item) >= 2 ? 1u : 0u};
  FrameBroadcastMessage(UI_MSG_ITEM_MOVE, words, nullptr);
}

// A carried bag is swapped or put into the held bag, a loose bag fills an empty slot, an equipped
// item is taken off into the bag, and whatever is left becomes a move request. An invalid item or
// button does nothing.
void DropOnButton(BagsBar *b, uint32_t i, const InvSlotDrop &drop) {
  const uint32_t d = drop.itemId;
  const ItemCliData *data = InvSvc().itemValid(d) ? InvSvc().itemData(d) : nullptr;
  if (!data || i >= INV_BAGS_BUTTONS)
    return;
  const uint32_t target = s_bagMap[i];
  if (data->type == ITEM_TYPE_BAG) {
    // ITEM_BAG_SLOTS is one past the real slots and stands for a bag that is not in any. If it is
    // still there after bagInfo, the bag is treated as loose.
    uint32_t s = ITEM_BAG_SLOTS, n = 0;
    InvSvc().bagInfo(d, &s, &n);
    const uint32_t a = b->m_bagItem[i];
    if (s != ITEM_BAG_SLOTS) {
      // Take a bag from slot 3 dropped on button 1. With items in it, or with button 1 empty,
      // slots 3 and 1 are swapped. If it is empty and button 1 holds a bag, it is stored inside
      // that bag.
      if (n != 0 || a == 0)
        InvSvc().swapBagSlots((int32_t)s, (int32_t)i);
      else  // an empty bag goes into the bag the button holds
        InvSvc().moveBag(d, (int32_t)target, (int32_t)INV_POSITION_FIRST_FREE);
      return;
    }
    // A loose bag takes the free slot. When the slot is filled, it goes on to the move request
    // below and is handled like an ordinary item.
    if (a == 0) {
      InvSvc().useBagItem(d, (int32_t)i);
      return;
    }
  } else {
    // Worn items are taken off through the agent that owns their inventory. The branch returns
    // even when no agent is found, so an equipped item never turns into a plain move request.
    const uint32_t equipSlot = InvSvc().equippedSlot(d);
    if (equipSlot != ITEM_EQUIP_SLOT_NONE) {
      const uint32_t inventory = InvSvc().itemInventory(d);
      const uint32_t agent = inventory ? InvSvc().inventoryAgent(inventory) : 0;
      if (agent)
        InvSvc().unequip(agent, equipSlot, target, INV_POSITION_FIRST_FREE);
      return;
    }
  }
  MoveRequest(d, target, drop.split);
}

// Notices from children that are not bag buttons are dropped by the range check, which also keeps
// the index valid for s_bagMap.
void ChildNotify(BagsBar *b, const FrameNotifyRec *n) {
  if (n->childCode < 0 || n->childCode >= (int32_t)INV_BAGS_BUTTONS)
    return;
  const uint32_t i = (uint32_t)n->childCode;
  switch (n->notifyId) {
    case INV_SLOT_NOTIFY_CLICK:
      // The bar does not open bags itself: it passes the bag slot, not the button number, to its
      // parent, which can answer with INV_BAGS_MSG_OPEN_BAG.
      FrameNotifyParent(b->m_frame, INV_BAGS_NOTIFY_CLICK, (void *)(uintptr_t)s_bagMap[i], nullptr);
      break;
    case INV_SLOT_NOTIFY_HOVER_OPEN:
      FrameNotifyParent(b->m_frame, INV_BAGS_NOTIFY_HOVER_OPEN, (void *)(uintptr_t)s_bagMap[i],
                        nullptr);
      break;
    case INV_SLOT_NOTIFY_DROP:
      if (n->a)
        DropOnButton(b, i, *(const InvSlotDrop *)n->a);
      break;
    default:
      break;
  }
}

// The order matters: m_frame is set first because the helpers find the buttons through it, and the
// buttons must exist before their items, backgrounds and key labels are sent, as Send silently
// skips missing ones.
void Create(BagsBar *b, uint32_t frame) {
  b->m_frame = frame;
  FrameSetMouseFlags(frame, 0, ~0u);
  for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
    FrameCreate(frame, 0, (int32_t)i, InvSlotProc, nullptr, BUTTON_NAME[i]);
  FrameCreate(frame, 0, INV_BAGS_CHILD_TRASH, InvTrashProc, nullptr, u"Trash");
  FrameSetFormName(frame, u"Inventory-Bags");
  for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i) {
    b->m_bagItem[i] = InvSvc().bagItemId((int32_t)s_bagMap[i]);
    ShowButton(b, i);
    Send(FrameGetChild(frame, (int32_t)i), INV_SLOT_MSG_BACKGROUND, BUTTON_BACKGROUND[i]);
  }
  SetKeyLabels(b);
  // Handle has a case for each of these messages; a new broadcast case there needs its message
  // added here as well.
  for (uint32_t msg : std::initializer_list<uint32_t>{
           UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_BAG_SLOTS_SWAPPED, UI_MSG_ITEM_BAG_REMOVED,
           FRAME_MSG_KEY_REMAP})
    FrameRegisterMessage(frame, msg);
}

// The buttons in a row from the left, the trash at the right end.
void Layout(const BagsBar *b, const FrameLayoutRec *rec) {
  float x = 0;
  for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i, x += BUTTON_W + BUTTON_GAP)
    if (uint32_t button = FrameGetChild(b->m_frame, (int32_t)i))
      FrameSetRect(button, {x, 0}, {BUTTON_W, BUTTON_H});
  if (uint32_t trash = FrameGetChild(b->m_frame, INV_BAGS_CHILD_TRASH)) {
    // At a client width of 240 the right end puts the trash at 240 - 32 = 208. If the buttons
    // reach further than that, it follows directly after them and is not drawn over them.
    const float left = rec->clientWidth - TRASH_SIZE > x ? rec->clientWidth - TRASH_SIZE : x;
    FrameSetRect(trash, {left, (BUTTON_H - TRASH_SIZE) / 2},
                 {TRASH_SIZE, TRASH_SIZE});
  }
}

// A result of 1 ends the message, while 0 lets InvBagsProc pass it on to FrameDefProc. The
// broadcasts return 0 even after they have been used.
int32_t Handle(BagsBar *b, const FrameMsgHdr *hdr, void *param) {
  const uint32_t *w = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(b, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_KEY_REMAP:
      SetKeyLabels(b);
      return 0;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(b, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      // The gap after the last button is counted too, so at exactly this width the trash starts
      // where the row of buttons ends.
      if (rec && rec->desired)
        *rec->desired = {(float)INV_BAGS_BUTTONS * (BUTTON_W + BUTTON_GAP) + TRASH_SIZE, BUTTON_H};
      return 1;
    }
    case INV_BAGS_MSG_OPEN_BAG:
      // All buttons are sent a background, so the one marked before goes back to its own look. A
      // slot that matches no button clears the mark.
      for (uint32_t i = 0; i < INV_BAGS_BUTTONS; ++i)
        Send(FrameGetChild(b->m_frame, (int32_t)i), INV_SLOT_MSG_BACKGROUND,
             s_bagMap[i] == (uint32_t)(uintptr_t)param ? INV_BAGS_BACKGROUND_OPEN
                                                        : BUTTON_BACKGROUND[i]);
      return 1;
    case UI_MSG_ITEM_BAG_ADDED:
      if (w) {
        const int32_t i = ButtonOf(w[1]);
        if (i >= 0) {
          b->m_bagItem[i] = w[2];
          ShowButton(b, (uint32_t)i);
        }
      }
      return 0;
    case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
      if (w) {
        const int32_t i = ButtonOf(w[1]), j = ButtonOf(w[2]);
        // A swap with a slot the bar does not show reads that side afresh.
        const uint32_t first = i >= 0 ? b->m_bagItem[i] : InvSvc().bagItemId((int32_t)w[1]);
        const uint32_t second = j >= 0 ? b->m_bagItem[j] : InvSvc().bagItemId((int32_t)w[2]);
        // Both ids were read before either entry is written, so neither is lost: with 100 on
        // button 0 and 102 on button 2, the entries end up as 102 and 100.
        if (i >= 0)
          b->m_bagItem[i] = second;
        if (j >= 0)
          b->m_bagItem[j] = first;
        if (i >= 0)
          ShowButton(b, (uint32_t)i);
        if (j >= 0)
          ShowButton(b, (uint32_t)j);
      }
      return 0;
    case UI_MSG_ITEM_BAG_REMOVED:
      if (w) {
        const int32_t i = ButtonOf(w[1]);
        if (i >= 0) {
          b->m_bagItem[i] = 0;
          ShowButton(b, (uint32_t)i);
        }
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Trash ------------------------------------------------------------------------

void TrashDrop(uint32_t frame, const FrameDragMsg *drag) {
  // The drag data points to the item id; without data the id is 0 and is left to the query to
  // judge.
  const uint32_t item = drag->data ? *(const uint32_t *)drag->data : 0;
  // The same test answers the drag-over message, so a drop is taken exactly when hovering showed
  // it as accepted.
  if (InvTrashDropQuery(drag->type, item) == INV_ACCEPT_NONE)
    return;
  // Only one question is open at a time: a new drop replaces the box, and with it the item the old
  // one would have destroyed.
  if (uint32_t old = FrameGetChild(frame, 0))
    FrameDestroy(old);
  const char16_t *name = InvSvc().itemName(item, NAME_FLAGS_ALL, 0);
  const char16_t *text = name ? TextEncodeIdArgs(TEXT_DESTROY_CONFIRM, TEXT_PARAM_CODED_FIRST, name, 0u)
                              : TextEncodeId(TEXT_DESTROY_CONFIRM);
  // The box gets child code 0, which is how InvTrashProc recognises its answer and how the next
  // drop finds it.
  const uint32_t box = FrameCreate(frame, STYLE_CONFIRM, 0, DlgMsgProc, nullptr, nullptr);
  if (!box)
    return;
  FrameAddClass(box, UiCtlDlgProc, 0);
  DlgMsgSetText(box, text);
  DlgMsgSetOkText(box, TextEncodeId(TEXT_OK));
  DlgMsgSetCancelText(box, TextEncodeId(TEXT_CANCEL));
  // The box itself carries the item id until OK is pressed, so the trash needs no record of its
  // own.
  FrameSetUserData(box, item);
}

}  // namespace

// Items need only be valid. A bag must also be empty and must not be in bag slot 0: an empty bag
// in slot 2 is accepted, the same bag with three items in it is refused, and so is the one in slot
// 0 even when empty.
int32_t InvTrashDropQuery(uint32_t type, uint32_t dragged) {
  if (!InvSvc().itemValid(dragged))
    return INV_ACCEPT_NONE;
  if (type == INV_DRAG_ITEM)
    return INV_ACCEPT_TRASH;
  if (type != INV_DRAG_BAG)
    return INV_ACCEPT_NONE;
  uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
  InvSvc().bagInfo(dragged, &bagSlot, &count);
  return count == 0 && bagSlot != 0 ? INV_ACCEPT_TRASH : INV_ACCEPT_NONE;
}

int32_t InvBagsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (BagsBar *b = CtlRecordCreate<BagsBar>(hdr))
        Create(b, hdr->frameId);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BagsBar>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Without a record, as when its creation failed, the message goes straight to the default
  // handling.
  BagsBar *b = hdr->param ? CtlRecordGet<BagsBar>(hdr) : nullptr;
  if (b && Handle(b, hdr, param))
    return 1;
  return FrameDefProc(hdr, param, extra);
}

// Accepts drags, asks for confirmation on a drop and destroys the item only when the box reports
// OK. Other notices from the box destroy nothing.
int32_t InvTrashProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetMouseFlags(frame, MOUSE_FLAG_DROP, 0);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The picture is added only when its own layer is marked dirty, so redrawing another layer
      // does not add it again.
      if (draw && (draw->dirtyLayers & (1u << TRASH_LAYER))) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(INV_ART_TRASH, path);
        FrameContentAddArt(frame, draw->clientRect, path, Coord2u(32, 32), {0, 0},
                           {TRASH_SIZE, TRASH_SIZE}, 7, 0, TRASH_LAYER, nullptr);
      }
      break;
    }
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      // The verdict goes back through the accept pointer; the return value only says that the
      // message was handled.
      if (drag && drag->accept)
        *drag->accept = InvTrashDropQuery(drag->type, drag->data ? *(const uint32_t *)drag->data : 0);
      return 1;
    }
    case FRAME_MSG_DROP:
      if (param)
        TrashDrop(frame, (const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == 0 && n->notifyId == DLG_MSG_NOTIFY_OK) {
        const uint32_t item = FrameGetUserData(n->childId);
        // The item may have gone while the question was open, so its id is checked again before it
        // is destroyed.
        if (InvSvc().itemValid(item))
          InvSvc().destroyItem(item);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
