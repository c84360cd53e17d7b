// The character-action button and the entries of its pop-up list.
#include "yv/ui/game/gmcharaction.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uiart.h"

namespace {

// Runs a toggle button that opens a pop-up list of actions and tells its parent which one was
// chosen. A choice arrives in one of two ways: a click on an entry travels through the list to
// ListNotify, while a press on the button dragged onto an entry is followed by MouseMove and
// settled by MouseUp. Both ways destroy the list and report through Chosen. Whether the list is
// open is not stored but asked of the frame tree each time, so a list that closes by itself leaves
// no stale handle behind.
enum : uint32_t {
  // A toggle that reacts on the press, with the skinned button's look.
  BUTTON_STYLE = CTL_BTN_STYLE_TOGGLE | CTL_BTN_STYLE_CLICK_ON_PRESS | CTL_BTN_STYLE_NO_CHECK_AREA,
  // Fits its widest entry; a pop-up, so a press outside it destroys it.
  LIST_STYLE = 0x4028,
  TEXT_STYLE = 0x20280,
  TEXT_LAYOUT = 16,
  ITEM_CHILD_TEXT = 0,
  LAYER_HIGHLIGHT = 5,
};
// Compared with dx * dx + dy * dy, which saves a square root: a move of (3, 2) gives 13 and is
// still a click, while (4, 0) gives 16 and starts a drag.
constexpr float DRAG_START_SQUARED = 16;  // 4 units from the press

// Text ids indexed by action, so their order is tied to the action numbers and to the bits of
// actionMask.
const uint32_t LABELS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};

struct CharAction {
  // The action last lit by a drag, or CHAR_ACTION_NONE. Entries lit by the pointer's own hover are
  // not recorded here.
  uint32_t highlight;
  uint32_t m_frameId;
  // Bit n offers action n: a mask of 5 lists actions 0 and 2.
  uint32_t actionMask;
  FramePoint press;
  // Stays set until the release or the next press, so a drag that returns close to the press point
  // still tracks entries.
  bool dragged;
  // A copy held by the button, because the list is built anew from it on each opening, long after
  // the create message.
  char16_t name[CHAR_ACTION_NAME_CHARS];
};

// Lives on the stack of OpenList, so an entry must use it up during its own creation and keep no
// pointer to it.
struct ItemCreate {
  uint32_t action;
  const char16_t *name;
};

struct Item {
  uint32_t m_frameId;
  bool highlight;
};

uint32_t List(const CharAction *c) {
  return FrameGetChild(c->m_frameId, CHAR_ACTION_CHILD_LIST);
}

// Moves the drag highlight from one entry to another. The message's param works as a flag: null
// clears, non-null lights. Entries are looked up on each call, since an action outside the mask
// has none.
void Highlight(CharAction *c, uint32_t action) {
  if (action == c->highlight)
    return;
  uint32_t list = List(c);
  if (c->highlight != CHAR_ACTION_NONE)
    if (uint32_t item = CtlFrameListGetItemFrameId(list, c->highlight))
      FrameSendMessage(item, CHAR_ACTION_ITEM_MSG_HIGHLIGHT, nullptr, nullptr);
  c->highlight = action;
  if (action != CHAR_ACTION_NONE)
    if (uint32_t item = CtlFrameListGetItemFrameId(list, action))
      FrameSendMessage(item, CHAR_ACTION_ITEM_MSG_HIGHLIGHT, (void *)1, nullptr);
}

// The action of the entry under a point of the button, CHAR_ACTION_NONE
// when there is none.
uint32_t HitTest(const CharAction *c, float x, float y) {
  uint32_t list = List(c);
  if (!list)
    return CHAR_ACTION_NONE;
  FramePoint at;
  // Entry placements are relative to the list, so the point is converted from button to list
  // coordinates before comparing.
  FrameConvertPoint(&at, c->m_frameId, {x, y}, list);
  for (uint32_t action = 0; action < CHAR_ACTIONS; ++action) {
    uint32_t item = CtlFrameListGetItemFrameId(list, action);
    if (!item || !FrameIsVisible(item))
      continue;
    FramePoint pos, size;
    FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
    // The far edges are excluded, so touching entries never both match: with entries at y 0 and
    // 20, each 20 high, a point at y 20 belongs to the second.
    if (at.x >= pos.x && at.x < pos.x + size.x && at.y >= pos.y && at.y < pos.y + size.y)
      return action;
  }
  return CHAR_ACTION_NONE;
}

void OpenList(CharAction *c) {
  uint32_t list = FrameCreate(c->m_frameId, LIST_STYLE, CHAR_ACTION_CHILD_LIST, CtlFrameListProc,
                              nullptr, nullptr);
  if (!list)
    return;
  FrameAddClass(list, UiCtlTipProc, 0);
  for (uint32_t action = 0; action < CHAR_ACTIONS; ++action)
    if (c->actionMask & (1u << action)) {
      ItemCreate create = {action, c->name};
      CtlFrameListAddItem(list, 0, action, GmCharActionItemProc, &create);
    }
  c->highlight = CHAR_ACTION_NONE;
  // The new list has no position yet; the layout pass this asks for places it through Layout.
  FrameInvalidateLayout(c->m_frameId);
}

void Chosen(CharAction *c, uint32_t action) {
  // The action number itself travels in the pointer argument, so the receiver must cast it back
  // and not dereference it.
  FrameNotifyParent(c->m_frameId, CHAR_ACTION_NOTIFY_CHOSEN, (void *)(uintptr_t)action, nullptr);
}

void MouseDown(CharAction *c, const FrameMouseMsg *mouse) {
  // A press while the list is open closes it. With no known action in the mask, the press opens
  // nothing.
  if (uint32_t list = List(c))
    FrameDestroy(list);
  else if (c->actionMask & CHAR_ACTION_MASK)
    OpenList(c);
  c->press = {mouse->x, mouse->y};
  c->dragged = false;
}

void MouseMove(CharAction *c, const FrameMouseMsg *mouse) {
  // Bit 0 is the held state of the button that MouseDown and MouseUp know as button 0; plain
  // hovering is left to the entries.
  if (!(mouse->buttonState & 1) || !List(c))
    return;
  float dx = mouse->x - c->press.x, dy = mouse->y - c->press.y;
  if (!c->dragged && dx * dx + dy * dy < DRAG_START_SQUARED)
    return;
  Highlight(c, HitTest(c, mouse->x, mouse->y));
  c->dragged = true;
}

void MouseUp(CharAction *c, const FrameMouseMsg *mouse) {
  // A release without a drag ends an ordinary click and leaves the list open for a click on an
  // entry.
  if (mouse->button != 0 || !c->dragged)
    return;
  c->dragged = false;
  uint32_t action = HitTest(c, mouse->x, mouse->y);
  // Letting go outside the entries chooses nothing and keeps the list open.
  if (action == CHAR_ACTION_NONE)
    return;
  // As after a click on an entry, the list has done its work.
  if (uint32_t list = List(c))
    FrameDestroy(list);
  Chosen(c, action);
}

void ListNotify(CharAction *c, const FrameNotifyRec *rec) {
  // Reached however the list closes, including a press outside it, so the toggle and the highlight
  // are reset here and not at each place that destroys it.
  if (rec->notifyId == FRAME_NOTIFY_CHILD_DESTROYING) {
    c->highlight = CHAR_ACTION_NONE;
    FrameSendMessage(c->m_frameId, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
  } else if (rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
    // The list wraps the entry's own notification in its record. The inner childCode is the
    // action, because OpenList adds each entry under that number; the unsigned cast makes a
    // negative code fail the range check too.
    auto *inner = (const FrameNotifyRec *)rec->a;
    if (!inner || inner->notifyId != CHAR_ACTION_ITEM_NOTIFY_CLICK ||
        (uint32_t)inner->childCode >= CHAR_ACTIONS)
      return;
    uint32_t action = (uint32_t)inner->childCode;
    Chosen(c, action);
    if (uint32_t list = List(c))
      FrameDestroy(list);
  }
}

void Layout(const CharAction *c) {
  uint32_t list = List(c);
  if (!list)
    return;
  FramePoint size = {0, 0};
  FrameMeasure(&size, list, {0, 0});
  // The negative offset puts the list just outside the button: one 60 high spans y from -60 to 0.
  FrameSetRect(list, {0, -size.y}, size);
}

// ---- Items -------------------------------------------------------------------------

void ItemRecolor(const Item *item) {
  if (uint32_t text = FrameGetChild(item->m_frameId, ITEM_CHILD_TEXT))
    CtlTextSetColor(text, item->highlight ? CHAR_ACTION_TEXT_HIGHLIGHTED : CHAR_ACTION_TEXT_NORMAL);
  // The text colour is only half of the state; the background depends on the highlight as well and
  // has to be drawn again.
  FrameContentInvalidate(item->m_frameId);
}

void ItemCreateText(const Item *item, const ItemCreate *create) {
  uint32_t text =
      FrameCreate(item->m_frameId, TEXT_STYLE, ITEM_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
  if (!text)
    return;
  // The entry takes the mouse, so that it sees the pointer come and go.
  FrameSetMouseFlags(text, 0, ~0u);
  CtlTextSetLayoutParam(text, TEXT_LAYOUT);
  CtlTextSetCodedText(text, TextEncodeIdArgs(GmCharActionLabel(create->action),
                                             TEXT_PARAM_LITERAL_FIRST, create->name, 0u));
  CtlTextSetColor(text, CHAR_ACTION_TEXT_NORMAL);
}

}  // namespace

uint32_t GmCharActionLabel(uint32_t action) {
  ASSERT_MSG(action < CHAR_ACTIONS, "action < CHAR_ACTIONS");
  // Where the assert lets execution go on, an action out of range yields 0 instead of reading past
  // the table.
  return action < CHAR_ACTIONS ? LABELS[action] : 0;
}

int32_t GmCharActionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    auto *query = (FrameBaseClassQuery *)param;
    *query->baseProc = UiCtlBtnProc;
    // A button created without a create record starts disabled, as it has no actions to offer.
    if (query->style)
      *query->style |= BUTTON_STYLE | (query->createParam ? 0u : (uint32_t)FRAME_STYLE_DISABLED);
    // The button itself takes no create record.
    *query->baseParam = nullptr;
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (CharAction *c = CtlRecordCreate<CharAction>(hdr)) {
      // For a create message param points at the create pointer, hence the extra dereference;
      // either level may be null.
      auto *create = (const GmCharActionCreate *)(param ? *(void **)param : nullptr);
      *c = {CHAR_ACTION_NONE, hdr->frameId, create ? create->actionMask : 0, {0, 0}, false, {}};
      if (create && create->name) {
        // A name from the server is cut to what the record holds.
        uint32_t length = 0;
        // Stops one short of the array size, which leaves room for the terminator written below.
        while (length < CHAR_ACTION_NAME_CHARS - 1 && create->name[length])
          ++length;
        memcpy(c->name, create->name, length * sizeof(char16_t));
        c->name[length] = 0;
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  // Messages that come before the record exists, or after it is destroyed, go straight to the
  // base.
  CharAction *c = CtlRecordGet<CharAction>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<CharAction>(hdr);
      break;
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (!mouse || mouse->button != 0)
        break;
      // The toggle flips on the press; it shows whether the list is open,
      // whichever way the last one closed.
      uint32_t frame = hdr->frameId;
      // The base has to run first: its own toggle on the press would otherwise overwrite the
      // checked state sent below.
      int32_t result = FrameDefProc(hdr, param, extra);
      // The base's click may have led the host to take the button down.
      if (!FrameIsValid(frame) || FrameIsDestroying(frame) || !CtlRecordGet<CharAction>(hdr))
        return result;
      MouseDown(c, mouse);
      // Asks for the list again, since MouseDown may have opened it, closed it or failed to create
      // it.
      FrameSendMessage(hdr->frameId, CTL_BTN_MSG_SET_CHECKED, (void *)(uintptr_t)(List(c) != 0),
                       nullptr);
      return result;
    }
    case FRAME_MSG_MOUSE_MOVE:
      if (auto *mouse = (const FrameMouseMsg *)param)
        MouseMove(c, mouse);
      break;
    case FRAME_MSG_MOUSE_UP:
      if (auto *mouse = (const FrameMouseMsg *)param)
        MouseUp(c, mouse);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->childCode == CHAR_ACTION_CHILD_LIST) {
        ListNotify(c, rec);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      Layout(c);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Handles one entry of the list. The entry keeps just its highlight; its action is known from the
// code it was added under, so a click carries no data.
int32_t GmCharActionItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *create = (const ItemCreate *)(param ? *(void **)param : nullptr);
    ASSERT_MSG(create, "msg.createParam");
    if (Item *item = CtlRecordCreate<Item>(hdr)) {
      *item = {hdr->frameId, false};
      if (create)
        ItemCreateText(item, create);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Item *item = CtlRecordGet<Item>(hdr);
  if (!item)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Item>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & (1u << LAYER_HIGHLIGHT)))
        UiArtAddStateBackground(hdr->frameId, draw->frameRect, LAYER_HIGHLIGHT, false,
                                item->highlight, nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {1, 0, 1, 2};
      return 1;
    case FRAME_MSG_MOUSE_OVER:
    case CHAR_ACTION_ITEM_MSG_HIGHLIGHT:
      // Hover and the button's drag message share this flag, each using param as on or off. Hover
      // then goes on to the base, while the drag message is answered here.
      item->highlight = param != nullptr;
      ItemRecolor(item);
      if (hdr->msgId == CHAR_ACTION_ITEM_MSG_HIGHLIGHT)
        return 1;
      break;
    case FRAME_MSG_MOUSE_UP:
      // Goes to the list, which passes it on to the button inside its own item notification.
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0)
        FrameNotifyParent(hdr->frameId, CHAR_ACTION_ITEM_NOTIFY_CLICK, nullptr, nullptr);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // An entry is as large as its text; without a text child it measures zero.
      if (measure && measure->desired) {
        *measure->desired = {0, 0};
        if (uint32_t text = FrameGetChild(hdr->frameId, ITEM_CHILD_TEXT))
          FrameMeasure(measure->desired, text, {measure->availWidth, measure->availHeight});
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
