// The trade cart: seven item slots and a line summarising them. The
// partner's cart only shows; into the player's the player puts items,
// which the trade window then offers. Items always fill slots 0 to
// count - 1.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmtrade.h"

namespace {

// Runs the cart as a frame proc: GmTradeCartProc keeps a Cart record for the frame and turns
// messages into Add, Remove, Clear and OnItem, which change the arrays, refresh the slots and
// rebuild the summary. Their notify argument decides whether the parent hears of a change; items
// put in with GM_TRADE_CART_MSG_ADD are not reported. SlotProc sits on the item images and never
// touches the record: it finds the cart two parents up and sends it messages. A drag out of a slot
// runs through Press, Move and FRAME_MSG_DRAG_END, which share s_press.
enum : uint32_t {
  FLAG_PENDING = 0x1,
  FLAG_LOCKED = 0x2,

  UI_MSG_ITEM_CHANGED = 0x10000104,  // {item}
  UI_MSG_ITEM_ICON = 0x10000172,     // item
  UI_MSG_ITEM_REMOVED = 0x100000ef,  // {inventory, item, bag slot, position}

  SLOT_STYLE = 0x20,  // the stack count shows
  SLOT_STYLE_HIGHLIGHT = 0x800,
  SLOT_STYLE_DRAGGED = 0x1000,
  SUMMARY_Z = 21,
  TEXT_ASK_OK = 1097,
  TEXT_ASK_PROMPT = 1098,
  TEXT_SINGLE = 75295,
  TEXT_LITERAL = 8,
  NAME_FLAGS = 255,
  ITEM_FLAG_NO_TRADE = 0x100,
  // Drags a cart takes: an item, or a bag, of the inventory.
  DRAG_ITEM = 5,
  DRAG_BAG_ITEM = 6,
  DROP_EFFECT = 3,
  DRAG_CART_ITEM = 7,
  DRAG_IMAGE_STYLE = 0x2A,
  READ_ONLY_LAYER = 8,
  READ_ONLY_COLOR = 0x80FFFFFF,
};
constexpr float SLOT_WIDTH = 52;
constexpr float SLOT_HEIGHT = 64;
constexpr float DRAG_IMAGE_W = 39;
constexpr float DRAG_IMAGE_H = 48;
// Compared with the squared distance, which saves a square root: 9 stands for three units.
constexpr float DRAG_START_SQUARED = 9;
// Seven slots of 52 make 364, without gaps between them.
constexpr float LIST_WIDTH = SLOT_WIDTH * (float)GM_TRADE_CART_SLOTS;

// items and quantities run in parallel, and only their first count entries mean anything; what
// lies behind them may be left over from removed items.
struct Cart {
  uint32_t m_frameId;
  uint32_t flags;
  bool readOnly;
  uint32_t count;
  uint32_t items[GM_TRADE_CART_SLOTS];
  uint32_t quantities[GM_TRADE_CART_SLOTS];
};

uint32_t Slot(const Cart *c, uint32_t i) {
  return FrameGetChild(FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_LIST), (int32_t)i);
}

// Brings one slot's image in line with the record. An index at or past count empties the slot, so
// callers change count first and then show the slots concerned, including the one just vacated.
void ShowSlot(const Cart *c, uint32_t i) {
  uint32_t slot = Slot(c, i);
  if (!slot)
    return;
  bool filled = i < c->count;
  GmCtlItemImageItem item = {0, filled ? c->items[i] : 0u,
                             filled ? (uint32_t)GM_CTL_ITEM_TYPE_ITEM : (uint32_t)GM_CTL_ITEM_TYPES};
  FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
  FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                   (void *)(uintptr_t)(filled ? c->quantities[i] : GM_CTL_ITEM_STACK_OVERRIDE_NONE),
                   nullptr);
}

// Rebuilds the whole line from the record, so it has to run after the arrays have changed.
void Summarise(const Cart *c) {
  uint32_t text = FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_SUMMARY);
  if (!text)
    return;
  TextWordArray summary;
  for (uint32_t i = 0; i < c->count; ++i) {
    const char16_t *name = GmTradeSvc().itemName(c->items[i], NAME_FLAGS, c->quantities[i]);
    if (!name)
      continue;
    // The separator depends on what has been written, not on the index, so an item without a name
    // leaves no stray separator.
    if (summary.Count())
      TextAppendIdArgs(&summary, TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u". ", 0u);
    if (c->quantities[i] == 1)
      TextAppendIdArgs(&summary, TEXT_SINGLE, TEXT_PARAM_CODED_FIRST, name, 0u);
    else
      TextAppendCoded(&summary, name);
  }
  FrameSendMessage(text, CTLML_MSG_SET_CODED_TEXT,
                   (void *)(summary.Count() ? summary.Ptr() : TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"", 0u)),
                   nullptr);
}

int32_t Find(const Cart *c, uint32_t item) {
  for (uint32_t i = 0; i < c->count; ++i)
    if (c->items[i] == item)
      return (int32_t)i;
  return -1;
}

void Add(Cart *c, uint32_t item, uint32_t quantity, bool notify) {
  // Only reported additions are refused here. The trade window fills a read-only cart with notify
  // false and gets through.
  if (notify && c->readOnly) {
    LogMsgA(2, "trade cart: item %u put into a read-only cart", item);
    return;
  }
  // Checked before the stack question, so a full cart does not ask for a quantity it has no room
  // for.
  if (c->count >= GM_TRADE_CART_SLOTS)
    return;
  // Quantity 0 means not chosen yet. A stack of 5 opens the prompt and returns with the cart
  // unchanged; when the prompt reports 3, the proc calls Add again with 3, which skips this block.
  // A single item goes straight in as 1.
  if (!quantity) {
    uint32_t stack = GmTradeSvc().itemQuantity(item);
    if (stack > 1) {
      // The prompt has a fixed child code, so one still open for an earlier item makes way for the
      // new one.
      if (uint32_t old = FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_SPLIT))
        FrameDestroy(old);
      GmItemSplitCreate ask = {item, TEXT_ASK_OK, TEXT_ASK_PROMPT};
      FrameCreate(c->m_frameId, 0, GM_TRADE_CART_CHILD_SPLIT, GmItemSplitProc, &ask, nullptr);
      return;
    }
    quantity = 1;
  }
  if (notify)
    c->flags |= FLAG_PENDING;
  // The record and the slot are updated before the parent is told, so a parent that queries the
  // cart from its handler already sees the item.
  uint32_t i = c->count++;
  c->items[i] = item;
  c->quantities[i] = quantity;
  ShowSlot(c, i);
  if (notify) {
    uint32_t pair[2] = {item, quantity};
    FrameNotifyParent(c->m_frameId, GM_TRADE_CART_NOTIFY_ADDED, pair, nullptr);
  }
  if (FrameIsValid(c->m_frameId))
    Summarise(c);
}

// Takes slot i out; the items after it move up one slot.
void Remove(Cart *c, uint32_t i, bool notify) {
  // The lock holds back each removal that comes through here, including those from item messages;
  // Clear lifts it for its own.
  if ((c->flags & FLAG_LOCKED) || i >= c->count)
    return;
  // Copied first, because the shift below overwrites slot i and the parent is told afterwards.
  uint32_t pair[2] = {c->items[i], c->quantities[i]};
  // Closes the gap: taking slot 0 out of 50, 51, 52 leaves 51, 52 in slots 0 and 1.
  for (uint32_t j = i; j + 1 < c->count; ++j) {
    ASSERT_MSG(c->quantities[j + 1], "stackCount");
    c->items[j] = c->items[j + 1];
    c->quantities[j] = c->quantities[j + 1];
  }
  --c->count;
  // Runs up to and including the new count, since that slot has just become empty. With three
  // items and slot 0 removed, slots 0, 1 and 2 are refreshed.
  for (uint32_t j = i; j <= c->count; ++j)
    ShowSlot(c, j);
  if (notify)
    FrameNotifyParent(c->m_frameId, GM_TRADE_CART_NOTIFY_REMOVED, pair, nullptr);
  if (FrameIsValid(c->m_frameId))
    Summarise(c);
}

void Clear(Cart *c) {
  // Clearing refreshes a cart: it does not wait for the lock.
  uint32_t flags = c->flags;
  // Remove does nothing on a locked cart, so with the lock in place count would never fall and the
  // loop would not end. The saved flags bring the lock back afterwards.
  c->flags &= ~FLAG_LOCKED;
  // Takes the last item each time, so nothing has to move up, and the parent is told of each one.
  while (c->count && FrameIsValid(c->m_frameId))
    Remove(c, c->count - 1, true);
  c->flags = flags;
}

// The item changed or left: out of the cart when it is no longer the
// player's to offer.
void OnItem(Cart *c, uint32_t msgId, uint32_t item) {
  int32_t i = Find(c, item);
  if (i < 0)
    return;
  if (msgId == UI_MSG_ITEM_REMOVED || GmTradeSvc().itemInInventory(item))
    Remove(c, (uint32_t)i, true);
  else
    ShowSlot(c, (uint32_t)i);
}

// Whether the player may put the item into this cart: one of the bags
// the character carries holds it, it may be traded, and the cart does not
// hold it yet.
bool TakesDrop(const Cart *c, uint32_t item) {
  // Item 0 stands for no item. Room is not checked here; Add does that.
  if (c->readOnly || !item || !GmTradeSvc().itemInCarriedBag(item))
    return false;
  if (GmTradeSvc().itemFlags(item) & ITEM_FLAG_NO_TRADE)
    return false;
  return Find(c, item) < 0;
}

// Over each slot's item image: an item dragged from a carried bag goes
// into the cart, and a double click takes the slot's item out.
uint32_t CartOfSlot(uint32_t slot) {
  // Relies on the tree built in Create, cart over list over slot, and gives 0 when a parent is
  // missing.
  uint32_t list = slot ? FrameGetParent(slot) : 0;
  return list ? FrameGetParent(list) : 0;
}

// The press on a slot that may become a drag out of the cart; the mouse
// presses one slot at a time.
struct {
  uint32_t slot;
  float x, y;
  // armed holds from the press until the release or the end of the drag; dragging is added once
  // the mouse has moved far enough.
  bool armed, dragging;
} s_press;

void Press(uint32_t slot, uint32_t cart, const FrameMouseMsg *mouse) {
  if (FrameSendMessage(cart, GM_TRADE_CART_MSG_IS_READ_ONLY, nullptr, nullptr))
    return;
  // The slot's code is its index in the cart. A double click takes the item out at once and arms
  // no drag.
  if (mouse->doubleClick) {
    FrameSendMessage(cart, GM_TRADE_CART_MSG_TAKE_OUT, (void *)(uintptr_t)FrameGetCode(slot),
                     nullptr);
    return;
  }
  s_press = {slot, mouse->x, mouse->y, true, false};
}

// Past three units from the press the slot's item leaves with the mouse.
void Move(uint32_t slot, uint32_t cart, const FrameMouseMsg *mouse) {
  if (!s_press.armed || s_press.dragging || s_press.slot != slot)
    return;
  float dx = mouse->x - s_press.x, dy = mouse->y - s_press.y;
  // A move of 2 by 2 gives 8 and is still a click; 3 by 0 gives 9 and starts the drag.
  if (dx * dx + dy * dy < DRAG_START_SQUARED)
    return;
  uint32_t pair[2] = {0, 0};
  FrameSendMessage(cart, GM_TRADE_CART_MSG_GET_SLOT, (void *)(uintptr_t)FrameGetCode(slot), pair);
  // The cart reports item 0 for a slot past its count, so an empty slot starts no drag.
  if (!pair[0])
    return;
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  GmCtlItemImageCreate create = {DRAG_IMAGE_STYLE, 0, pair[0], GM_CTL_ITEM_TYPE_ITEM};
  if (uint32_t image = FrameCreateDragFrame(0, GmCtlItemImageProc, &create,
                                            {DRAG_IMAGE_W, DRAG_IMAGE_H},
                                            {DRAG_IMAGE_W / 2, DRAG_IMAGE_H / 2}))
    FrameSendMessage(image, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, (void *)(uintptr_t)pair[1], nullptr);
  // Set before the drag begins, as FRAME_MSG_DRAG_END uses it to tell whether the drag came from
  // this slot.
  s_press.dragging = true;
  // The message sets the whole style, so SLOT_STYLE is sent along to keep the stack count showing.
  FrameSendMessage(slot, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE,
                   (void *)(uintptr_t)(SLOT_STYLE | SLOT_STYLE_DRAGGED), nullptr);
  FrameDragBegin(slot, 0, 0, DRAG_CART_ITEM, &pair[0], sizeof pair[0]);
}

// Over each slot's item image: an item dragged from a carried bag goes
// into the cart; the slot's item dragged away or double-clicked goes out.
int32_t SlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t cart = 0;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAG_OVER:
    case FRAME_MSG_DROP: {
      auto *drag = (const FrameDragMsg *)param;
      cart = CartOfSlot(hdr->frameId);
      // Only the two inventory drags are taken. DRAG_CART_ITEM, the drag that Move starts, is not
      // among them.
      if (!cart || !drag || (drag->type != DRAG_ITEM && drag->type != DRAG_BAG_ITEM) ||
          !drag->data)
        break;
      void *item = (void *)(uintptr_t) * (const uint32_t *)drag->data;
      // Hovering and dropping ask the same question, so the cursor offers a drop only where the
      // cart's rules allow the item.
      if (!FrameSendMessage(cart, GM_TRADE_CART_MSG_TAKES_ITEM, item, nullptr))
        break;
      if (drag->accept)
        *drag->accept = DROP_EFFECT;
      if (hdr->msgId == FRAME_MSG_DROP)
        FrameSendMessage(cart, GM_TRADE_CART_MSG_DROP_ITEM, item, nullptr);
      return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE: {
      auto *mouse = (const FrameMouseMsg *)param;
      cart = CartOfSlot(hdr->frameId);
      // A press counts only with button 0; moves carry no such condition, as Move checks for an
      // armed press itself.
      if (!cart || !mouse || (hdr->msgId == FRAME_MSG_MOUSE_DOWN && mouse->button != 0))
        break;
      if (hdr->msgId == FRAME_MSG_MOUSE_DOWN)
        Press(hdr->frameId, cart, mouse);
      else
        Move(hdr->frameId, cart, mouse);
      break;
    }
    case FRAME_MSG_DRAG_HOVER:
      // A slot of a cart the player fills lights up under a drag.
      cart = CartOfSlot(hdr->frameId);
      // A non-null param turns the highlight on, a null one puts the plain style back.
      if (cart && !FrameSendMessage(cart, GM_TRADE_CART_MSG_IS_READ_ONLY, nullptr, nullptr))
        FrameSendMessage(hdr->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE,
                         (void *)(uintptr_t)(param ? SLOT_STYLE | SLOT_STYLE_HIGHLIGHT : SLOT_STYLE),
                         nullptr);
      break;
    case FRAME_MSG_MOUSE_UP:
      // A release without a drag disarms the slot. During a drag s_press stays, because
      // FRAME_MSG_DRAG_END still needs it.
      if (s_press.slot == hdr->frameId && !s_press.dragging)
        s_press = {};
      break;
    case FRAME_MSG_DRAG_END: {
      auto *drag = (const FrameDragMsg *)param;
      if (FrameGetDragFrame())
        FrameDestroyDragFrame();
      // Worked out before s_press is cleared on the next line, which would otherwise always make
      // it false.
      bool mine = s_press.slot == hdr->frameId && s_press.dragging;
      s_press = {};
      FrameSendMessage(hdr->frameId, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE, (void *)(uintptr_t)SLOT_STYLE,
                       nullptr);
      cart = CartOfSlot(hdr->frameId);
      // Dropped where nothing took it: out of the offer.
      if (mine && cart && drag && !drag->dropAccepted)
        FrameSendMessage(cart, GM_TRADE_CART_MSG_TAKE_OUT,
                         (void *)(uintptr_t)FrameGetCode(hdr->frameId), nullptr);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void Create(Cart *c, uint32_t frame) {
  *c = {};
  c->m_frameId = frame;
  // The style gives only the starting value; GM_TRADE_CART_MSG_READ_ONLY can change it later.
  c->readOnly = FrameTestStyles(frame, GM_TRADE_CART_STYLE_READ_ONLY) != 0;
  if (uint32_t summary = FrameCreate(frame, 0, GM_TRADE_CART_CHILD_SUMMARY, CtlTextMlProc, nullptr,
                                     nullptr))
    FrameSetZOrder(summary, SUMMARY_Z);
  uint32_t list = FrameCreate(frame, 0, GM_TRADE_CART_CHILD_LIST, FrameDefProc, nullptr, nullptr);
  // The loop index becomes the slot's child code, which Slot uses to find it and SlotProc passes
  // back as the cart index.
  for (uint32_t i = 0; list && i < GM_TRADE_CART_SLOTS; ++i) {
    // Item 0 with type GM_CTL_ITEM_TYPES is the same empty state that ShowSlot sends.
    GmCtlItemImageCreate create = {SLOT_STYLE, 0, 0, GM_CTL_ITEM_TYPES};
    if (uint32_t slot = FrameCreate(list, 0, (int32_t)i, GmCtlItemImageProc, &create, nullptr)) {
      FrameSetRect(slot, {SLOT_WIDTH * (float)i, 0}, {SLOT_WIDTH, SLOT_HEIGHT});
      FrameAddClass(slot, SlotProc, 0);
      FrameSetMouseFlags(slot, MOUSE_FLAG_DROP, 0);
    }
  }
  // These are the three item messages that the proc passes on to OnItem.
  for (uint32_t msg : {UI_MSG_ITEM_CHANGED, UI_MSG_ITEM_ICON, UI_MSG_ITEM_REMOVED})
    FrameRegisterMessage(frame, msg);
  Summarise(c);
}

void Layout(const Cart *c, const FrameLayoutRec *rec) {
  float half = FrameGetFontHeight(c->m_frameId) / 2;
  // Half a line of margin on each side. Measure asks for the list's 364 plus one line, so at that
  // width the list fits exactly.
  FrameRect r = {half, half, rec->clientWidth - half, rec->clientHeight - half};
  if (uint32_t summary = FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_SUMMARY)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(summary, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &r, &params);
  }
  // Frames grow upwards: the list hangs half a line below the summary.
  if (uint32_t list = FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_LIST))
    FrameSetRect(list, {r.x0, r.y1 - half - SLOT_HEIGHT}, {LIST_WIDTH, SLOT_HEIGHT});
}

void Measure(const Cart *c, const FrameMeasureRec *rec) {
  // The height adds one and a half lines to the slots and the summary: half a line above, half
  // between the two and half below. With a font height of 16 that is 24, and the width is 364 + 16
  // = 380.
  float font = FrameGetFontHeight(c->m_frameId);
  FramePoint text = {0, 0};
  if (uint32_t summary = FrameGetChild(c->m_frameId, GM_TRADE_CART_CHILD_SUMMARY))
    FrameMeasure(&text, summary, {LIST_WIDTH, rec->availHeight});
  *rec->desired = {LIST_WIDTH + font, SLOT_HEIGHT + text.y + 1.5f * font};
}

}  // namespace

// Messages that find no record go to FrameDefProc. The queries GET_COUNT, IS_READ_ONLY and
// TAKES_ITEM answer through the return value, GET_SLOT through extra.
int32_t GmTradeCartProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    int32_t result = FrameDefProc(hdr, param, extra);
    if (Cart *c = CtlRecordCreate<Cart>(hdr))
      Create(c, hdr->frameId);
    return result;
  }
  Cart *c = CtlRecordGet<Cart>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is gone after this, so the case only falls through to FrameDefProc and must not
      // use c again.
      CtlRecordDestroy<Cart>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->childCode == GM_TRADE_CART_CHILD_SPLIT &&
          rec->notifyId == GM_ITEM_SPLIT_NOTIFY_QUANTITY && rec->a) {
        const uint32_t *pick = (const uint32_t *)rec->a;
        // A quantity of 0 would make Add treat the amount as not chosen and open the prompt again,
        // so it is dropped here.
        if (pick[1])
          Add(c, pick[0], pick[1], true);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(c, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // The default runs first so that Measure has the last word on the desired size.
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        Measure(c, (const FrameMeasureRec *)param);
      return 1;
    case GM_TRADE_CART_MSG_ADD:
      if (words)
        Add(c, words[0], words[1], false);
      return 1;
    case GM_TRADE_CART_MSG_CONFIRM:
      if (c->count)
        c->flags &= ~FLAG_PENDING;
      return 1;
    case GM_TRADE_CART_MSG_CLEAR:
      Clear(c);
      return 1;
    case GM_TRADE_CART_MSG_TAKE_BACK:
      // Takes back the latest addition, which is the last slot because Add appends. It bypasses
      // Remove, so the lock does not stop it and the parent gets no removal notice.
      if (c->count) {
        --c->count;
        ShowSlot(c, c->count);
        Summarise(c);
      }
      c->flags &= ~FLAG_PENDING;
      return 1;
    case GM_TRADE_CART_MSG_READ_ONLY:
      // Redraws only on a real change, since the wash in FRAME_MSG_DRAW depends on this value.
      if (c->readOnly != (param != nullptr)) {
        c->readOnly = param != nullptr;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    case GM_TRADE_CART_MSG_LOCK:
      if (param)
        c->flags |= FLAG_LOCKED;
      else
        c->flags &= ~FLAG_LOCKED;
      return 1;
    case GM_TRADE_CART_MSG_DROP_ITEM:
      // Checked again at the drop, because this message can also arrive without a hover before it.
      // Quantity 0 lets Add find out whether to ask.
      if (TakesDrop(c, (uint32_t)(uintptr_t)param))
        Add(c, (uint32_t)(uintptr_t)param, 0, true);
      return 1;
    case GM_TRADE_CART_MSG_IS_READ_ONLY:
      return c->readOnly ? 1 : 0;
    case GM_TRADE_CART_MSG_TAKES_ITEM:
      return TakesDrop(c, (uint32_t)(uintptr_t)param) ? 1 : 0;
    case GM_TRADE_CART_MSG_TAKE_OUT:
      // Read-only is tested here; Remove itself deals with the lock and with an index past the
      // end.
      if (!c->readOnly)
        Remove(c, (uint32_t)(uintptr_t)param, true);
      return 1;
    case FRAME_MSG_DRAW: {
      // A cart the player cannot change is washed out below its summary.
      auto *draw = (const FrameDrawRec *)param;
      // Adds the wash only when its own layer, bit 8 of the mask, is being rebuilt.
      if (c->readOnly && draw && (draw->dirtyLayers & (1u << READ_ONLY_LAYER))) {
        float half = FrameGetFontHeight(hdr->frameId) / 2;
        FramePoint text = {0, 0};
        if (uint32_t summary = FrameGetChild(hdr->frameId, GM_TRADE_CART_CHILD_SUMMARY))
          FrameGetDesiredSize(&text, summary);
        FrameRect r = draw->clientRect;
        // The summary is at the top and y grows upwards, so the top edge comes down by its height
        // and half a line. The max keeps the rectangle from turning over in a cart too low for
        // that.
        r.y1 = std::max(r.y0, r.y1 - text.y - half);
        FrameContentAddRect(hdr->frameId, r, READ_ONLY_COLOR, 0, READ_ONLY_LAYER, nullptr);
      }
      break;
    }
    case GM_TRADE_CART_MSG_GET_COUNT:
      return (int32_t)c->count;
    case GM_TRADE_CART_MSG_GET_SLOT: {
      uint32_t i = (uint32_t)(uintptr_t)param;
      if (extra) {
        ((uint32_t *)extra)[0] = i < c->count ? c->items[i] : 0u;
        ((uint32_t *)extra)[1] = i < c->count ? c->quantities[i] : 0u;
      }
      return 1;
    }
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_ITEM_REMOVED:
      // The item is the second word of a removal message, after the inventory, but the first word
      // of a change message.
      if (words)
        OnItem(c, hdr->msgId, words[hdr->msgId == UI_MSG_ITEM_REMOVED ? 1 : 0]);
      return 1;
    case UI_MSG_ITEM_ICON:
      // Here the parameter is the item itself, not a pointer to words.
      OnItem(c, hdr->msgId, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
