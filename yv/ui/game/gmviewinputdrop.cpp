// Drag and drop onto the world (gold and items dropped, payloads handed to
// an agent) and the confirmations the view's children send back.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/text/text.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewinput_internal.h"
#include "yv/ui/game/gmviewmsg.h"

namespace {

// Decides what the game view does with something dragged over the world, and with what its child
// controls report back. GmViewDragQuery writes an answer while the drag is in progress, and
// GmViewDrop acts on gold, items and payloads only if that same answer comes back in dropAccepted.
// A drop either goes straight to the host or opens a child dialog, whose result returns later
// through GmViewInputNotify. That function picks the action by the child's control code and the
// notify id together, since the ids are shared between kinds of child.
constexpr int32_t ANSWER_DROP = 5;
constexpr int32_t ANSWER_HOVER = 15;

// Drag types and the answers the world gives them.
enum : uint32_t {
  DRAG_ANY = 0,
  DRAG_BOOK_PAGE = 1,
  DRAG_GOLD = 3,
  DRAG_ITEM = 5,
  DRAG_BAG = 6,
  DRAG_7 = 7,
  DRAG_8 = 8,
  DRAG_9 = 9,
  DRAG_10 = 10,
  DRAG_HOVER = 15,
  ITEM_FLAG_NO_DROP = 0x100,
  ITEM_VIEW_TAKES_PAYLOAD = 0x10,
  PAYLOAD_WORD_NO_OUTPOST = 8,

  TEXT_DROP_GOLD_PROMPT = 809,
  TEXT_DROP_GOLD_OK = 808,
  TEXT_DROP_ITEM_OK = 806,
  TEXT_DROP_ITEM_PROMPT = 807,
  TEXT_DROP_WHILE_TRADING = 1111,
  TEXT_DROP_AFTER_TRADE = 1112,
  TEXT_OK = 25,
  TEXT_CANCEL = 26,
  STYLE_ITEM_DROP = 48,
  STYLE_DROP_QUESTION = 0x94000,
  TRADE_RECENT_MS = 60000,

  DIALOG_CODE_FIRST = GM_VIEW_DIALOG_CODE_FIRST,
  DIALOG_DECK = 10,
  DIALOG_PARTY_BATTLE = 27,
  DIALOG_SELECT_MISSION = 42,
  DIALOG_TRADE = 53,
  TRADE_ASK_UNDER_WAY = 71,
  COMPASS_DROP = 70,
  MISSION_STATUS_SHOW = 70,

  NOTIFY_CONFIRMED = 6,
  NOTIFY_SPAWN = 7,
  NOTIFY_DETAILS = 8,
  NOTIFY_REMOVE_ICON = 9,
  // Same number as NOTIFY_REMOVE_ICON, so an id has no meaning until the child's control code is
  // known.
  NOTIFY_NO = 9,  // of a question
  NOTIFY_OPEN_TYPE = 10,
  NOTIFY_YES = 11,
  CONTROL_START_MENU_ICON_LAST = 130,
  CONTROL_LEADER_BUTTON = 6,
  WORLD_MAP_CLOSING = 1,  // the world map's user data while it fades out
};

const GmViewServices &Svc() {
  return GmViewSvc();
}
const GmViewInputHost &Host() {
  return GmViewInputServices();
}

// Reads one 32-bit word of a payload, with null data reading as 0. The index is not checked, so
// the caller must know that the payload is long enough.
uint32_t Word(const void *data, uint32_t index) {
  return data ? ((const uint32_t *)data)[index] : 0;
}

bool WorldTakesDrops() {
  return Svc().mapKind() == GM_MAP_GAME && !Svc().cinematicPlays();
}

// The highlighted agent takes payloads when it is an item that says so.
bool HighlightTakesPayload() {
  // The agent must pass agentValid before its type and item flags are asked for, so keep the order
  // of these tests.
  uint32_t agent = Host().getHighlight();
  return agent && Host().agentValid(agent) && Svc().agentType(agent) == GM_AGENT_TYPE_ITEM &&
         (Host().itemViewFlags(agent) & ITEM_VIEW_TAKES_PAYLOAD);
}

void DropGold(uint32_t view) {
  // A single coin leaves no amount to choose, so it is dropped without a dialog. From two coins up
  // the amount comes back later as NOTIFY_CONFIRMED from CONTROL_GOLD_DROP.
  if (Host().gold() < 2) {
    Host().dropGold(1);
    return;
  }
  GmViewDestroyAllChildren(view, CONTROL_GOLD_DROP);
  GmViewGoldDropArg arg = {TEXT_DROP_GOLD_PROMPT, TEXT_DROP_GOLD_OK};
  if (uint32_t dialog = GmViewCreateChild(view, CONTROL_GOLD_DROP, 0, nullptr, &arg))
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

// Whether a trade is under way or has just ended: a drop then is more
// likely a slip than meant.
uint32_t TradeQuestionText(uint32_t view) {
  // Starts at 0 so that a view with no trade window counts as not trading.
  uint32_t underWay = 0;
  if (uint32_t trade = FrameGetChild(view, DIALOG_CODE_FIRST + DIALOG_TRADE))
    FrameSendMessage(trade, TRADE_ASK_UNDER_WAY, nullptr, &underWay);
  if (underWay)
    return TEXT_DROP_WHILE_TRADING;
  // With the last trade event at 100000 ms, a drop at 159999 is 59999 ms later and still asks; at
  // 160000 the difference reaches the limit and the drop goes through unasked.
  if (Svc().nowMs() - GmViewGetLastTradeEvent() < TRADE_RECENT_MS)
    return TEXT_DROP_AFTER_TRADE;
  return 0;
}

}  // namespace

// Ends in one of three ways: a stack opens the amount dialog, a single item during or soon after a
// trade opens a question, and any other single item is dropped at once. An id of zero or one the
// host does not know does nothing.
void GmViewDropItem(uint32_t view, uint32_t item) {
  if (!item || !Host().itemKnown(item))
    return;
  // A stack returns here, before the trade test, because its dialog already has to be confirmed.
  if (Host().itemQuantity(item) > 1) {
    GmViewDestroyAllChildren(view, CONTROL_ITEM_DROP);
    GmViewItemDropArg arg = {item, TEXT_DROP_ITEM_OK, TEXT_DROP_ITEM_PROMPT};
    GmViewCreateChild(view, CONTROL_ITEM_DROP, STYLE_ITEM_DROP, nullptr, &arg);
    return;
  }
  uint32_t text = TradeQuestionText(view);
  if (!text) {
    Host().dropItem(item);
    return;
  }
  // The item id is kept as the box's user data. The Yes branch for CONTROL_DROP_QUESTION reads it
  // back, so without it the answer would not know which item to drop.
  if (uint32_t box = GmViewAskAboutItem(view, CONTROL_DROP_QUESTION, STYLE_DROP_QUESTION, text,
                                        Host().itemName(item)))
    FrameSetUserData(box, item);
}

// Builds a two-button question under the given control code and returns its frame, or 0 if it
// could not be created. An earlier question with the same code is destroyed first, so a late
// answer cannot refer to the previous item.
uint32_t GmViewAskAboutItem(uint32_t view, int32_t code, uint32_t style, uint32_t text,
                            const char16_t *codedName) {
  GmViewDestroyAllChildren(view, code);
  uint32_t box = FrameCreate(view, style, code, DlgMsgProc, nullptr, nullptr);
  if (!box)
    return 0;
  FrameAddClass(box, UiCtlDlgProc, 0);
  // Names come from the server: one that does not decode is left out.
  DlgMsgSetText(box, codedName && TextValidateCoded(codedName)
                         ? TextEncodeIdArgs(text, TEXT_PARAM_CODED_FIRST, codedName, 0)
                         : TextEncodeId(text));
  DlgMsgSetYesText(box, TextEncodeId(TEXT_OK));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_CANCEL));
  return box;
}

// Writes its verdict through drag->accept. A type with no case leaves that value as the caller set
// it, so a new drag type needs its own case here.
void GmViewDragQuery(uint32_t view, FrameDragMsg *drag) {
  if (!drag || !drag->accept)
    return;
  int32_t &answer = *drag->accept;
  switch (drag->type) {
    case DRAG_ANY:
      answer = 1;
      break;
    case DRAG_GOLD:
      answer = WorldTakesDrops() ? ANSWER_DROP : 0;
      break;
    case DRAG_ITEM:
      // The first payload word is the item id. It is looked up before its flags are read, and an
      // item with ITEM_FLAG_NO_DROP is refused.
      answer = WorldTakesDrops() && drag->data && Host().itemKnown(Word(drag->data, 0)) &&
                       !(Host().itemFlags(Word(drag->data, 0)) & ITEM_FLAG_NO_DROP)
                   ? ANSWER_DROP
                   : 0;
      break;
    case DRAG_BAG:
      answer = WorldTakesDrops() && drag->data && Host().itemKnown(Word(drag->data, 0))
                   ? ANSWER_DROP
                   : 0;
      break;
    case DRAG_BOOK_PAGE:
      answer = 0;
      break;
    case DRAG_7:
      answer = ANSWER_DROP;
      break;
    case DRAG_8:
      // Accepted only in an outpost, and only if the third payload word is not 8. Index 2 means
      // that this type must carry at least three words.
      answer = drag->data && Word(drag->data, 2) != PAYLOAD_WORD_NO_OUTPOST &&
                       Svc().mapKind() == GM_MAP_OUTPOST
                   ? ANSWER_DROP
                   : 0;
      break;
    case DRAG_9:
    case DRAG_10:
      answer = (int32_t)drag->type;
      break;
    case DRAG_HOVER: {
      float point[2];
      // The hover point changes only when the conversion succeeds; otherwise the previous point
      // stays in place.
      if (GmViewToDevice(view, drag->x, drag->y, point))
        GmViewSetHoverPoint(point);
      GmViewModifyFlags(GM_VIEW_FLAG_HOVER_HIGHLIGHT | GM_VIEW_FLAG_CURSOR_OVER_WORLD |
                            GM_VIEW_FLAG_PICK_REQUESTED,
                        0);
      // A distinct answer, 15 rather than 5, lets GmViewDrop tell a payload handed to an agent
      // from a drop on the ground.
      answer = HighlightTakesPayload() ? ANSWER_HOVER : 0;
      break;
    }
  }
}

void GmViewDrop(uint32_t view, const FrameDragMsg *drag) {
  if (!drag)
    return;
  switch (drag->type) {
    case DRAG_ANY:
      // Passed on whole, without looking at dropAccepted; the cast is there because messages carry
      // a non-const pointer.
      if (uint32_t compass = FrameGetChild(view, CONTROL_COMPASS))
        FrameSendMessage(compass, COMPASS_DROP, (void *)drag, nullptr);
      break;
    case DRAG_GOLD:
      if (drag->dropAccepted == ANSWER_DROP)
        DropGold(view);
      break;
    case DRAG_ITEM:
    case DRAG_BAG:
      if (drag->dropAccepted == ANSWER_DROP && drag->data)
        GmViewDropItem(view, Word(drag->data, 0));
      break;
    case DRAG_HOVER: {
      // The highlight may have changed since the query, so the agent is fetched and validated
      // again before the value is sent.
      uint32_t agent = Host().getHighlight();
      if (drag->dropAccepted == ANSWER_HOVER && agent && Host().agentValid(agent) && drag->data)
        Host().dialogSendValue(agent, Word(drag->data, 0));
      break;
    }
  }
}

// Returns true when the notification is used up here. Several branches return true even if the id
// led to no action, so the result does not say that something happened.
bool GmViewInputNotify(uint32_t view, const FrameNotifyRec *n) {
  if (!n)
    return false;
  int32_t code = n->childCode;
  uint32_t id = n->notifyId;
  bool observing = Svc().isObserving();
  // Children going with the view tell it nothing it should act on.
  if (FrameIsDestroying(view))
    return false;
  // Start menu icons occupy a run of control codes, and the offset from the first is the menu
  // type. The code three above CONTROL_START_MENU_ICON_FIRST is therefore type 3.
  if (code >= CONTROL_START_MENU_ICON_FIRST && code <= (int32_t)CONTROL_START_MENU_ICON_LAST) {
    uint32_t type = (uint32_t)(code - CONTROL_START_MENU_ICON_FIRST);
    if (id == NOTIFY_CONFIRMED) {
      GmViewDialogRunStartMenu(view, type);
    } else if (id == NOTIFY_REMOVE_ICON) {
      GmStartMenuRemoveIcon(type, view, code);
    } else if (id == NOTIFY_YES && n->a) {
      auto *drop = (const GmStartMenuDrop *)n->a;
      GmStartMenuDropIcon(type, view, code, {drop->x, drop->y});
    }
    return true;
  }
  switch (code) {
    case CONTROL_LEVEL_PROGRESS:
      if (id == NOTIFY_CONFIRMED)
        GmViewDialogShow(view, DIALOG_DECK, true, nullptr);
      return true;
    case CONTROL_STOP_OBSERVING:
      if (id == NOTIFY_YES)
        FrameBroadcastMessage(UI_MSG_STOP_OBSERVING, nullptr, nullptr);
      return true;
    case CONTROL_PARTY_MAIN:
    case CONTROL_OBSERVER_PARTY:
      // The observer panel is toggled only while observing; otherwise a confirmation from the
      // party window is consumed without effect.
      if (id == NOTIFY_CONFIRMED && observing && code == CONTROL_PARTY_MAIN) {
        GmViewPartyObserverToggle(view);
      } else if (id == NOTIFY_DETAILS) {
        ASSERT_MSG(code != CONTROL_OBSERVER_PARTY,
                   "param.controlId != CONTROL_PARTY_SPAWNED");
        GmViewDialogShow(view, DIALOG_SELECT_MISSION, true, n->a);
      }
      return true;
    case CONTROL_DROP_QUESTION:
      if (id == NOTIFY_YES && n->childId)
        Host().dropItem(FrameGetUserData(n->childId));
      return true;
    case CONTROL_ITEM_USE_QUESTION:
    case CONTROL_ITEM_USE_QUESTION_2:
      // A kit takes the item whole; the other question confirms the
      // salvage the server offered.
      if (id == NOTIFY_YES && code == CONTROL_ITEM_USE_QUESTION)
        GmViewMsgGetHost().salvageItem();
      else if (id == NOTIFY_YES)
        GmViewMsgGetHost().salvageConfirm();
      else if (id == NOTIFY_NO)
        GmViewMsgGetHost().salvageCancel();
      return true;
    case CONTROL_NOTIFY_TEXT:
      if (id == NOTIFY_YES) {
        Host().quit();
        return true;
      }
      return false;
    case CONTROL_GOLD_DROP:
      if (id == NOTIFY_CONFIRMED) {
        ASSERT_MSG(n->a, "param.notifyData");
        // Word would turn a null pointer into 0 and request a drop of zero gold, so the test stays
        // beside the assert.
        if (n->a)
          Host().dropGold(Word(n->a, 0));
      }
      return true;
    case CONTROL_ITEM_DROP:
      if (id == NOTIFY_CONFIRMED && n->a)
        Host().dropItemCount(Word(n->a, 0), Word(n->a, 1));
      return true;
    case CONTROL_START_MENU_BAR:
      // The first word is used as a menu type, so it is bounded before it becomes a control code.
      // Type 3 gives the icon code that the range test at the top turns back into 3.
      if (id == NOTIFY_REMOVE_ICON && n->a && Word(n->a, 0) < GM_START_MENU_TYPES) {
        auto *drop = (const GmStartMenuDrop *)n->a;
        GmStartMenuDropIcon(drop->item, view, CONTROL_START_MENU_ICON_FIRST + (int32_t)drop->item,
                            {drop->x, drop->y});
      } else if (id == NOTIFY_OPEN_TYPE && n->a && Word(n->a, 0) < GM_START_MENU_TYPES) {
        GmViewDialogRunStartMenu(view, Word(n->a, 0));
      }
      // Both ids count as handled even when the payload was missing or its type out of range.
      return id == NOTIFY_REMOVE_ICON || id == NOTIFY_OPEN_TYPE;
    case CONTROL_BTN_TRADE:
      if (id == NOTIFY_CONFIRMED)
        FrameBroadcastMessage(UI_MSG_TRADE_WITH, (void *)(uintptr_t)Host().getTarget(), nullptr);
      return true;
    case CONTROL_WORLD_MAP:
      // Closed unless it is closing already.
      if (id == NOTIFY_CONFIRMED && n->childId && FrameGetUserData(n->childId) != WORLD_MAP_CLOSING)
        GmViewToggleWorldMap(view);
      return id == NOTIFY_CONFIRMED;
    case CONTROL_LEADER_BUTTON:
      if (id == NOTIFY_CONFIRMED && PartyCliIsPartyActive()) {
        // The leader also gets the party dialog, while any member of an active party gets the
        // mission status, if that control exists.
        if (PartyCliIsLeader())
          GmViewDialogShow(view, DIALOG_PARTY_BATTLE, true, nullptr);
        if (uint32_t status = FrameGetChild(view, CONTROL_MISSION_STATUS))
          FrameSendMessage(status, MISSION_STATUS_SHOW, (void *)(uintptr_t)1, nullptr);
      }
      return id == NOTIFY_CONFIRMED;
  }
  return false;
}
