// The switchboard's rows for the target, trade, items and templates.
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/frame/frnc.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewinput_internal.h"
#include "yv/ui/game/gmviewmsg_internal.h"

namespace gmviewmsg {
namespace {

// The DLG values are dialog numbers that Dialog turns into child codes, while the ASK and TELL
// values are messages sent to those windows. TRADE_ASK_PARTNER and INVENTORY_TELL_BAG may both be
// 72 because they go to different windows. The ITEM_FLAGS masks hold several bits, and the salvage
// tests accept any one of them.
enum : uint32_t {
  DIALOG_CODE_FIRST = 18,
  DLG_INVENTORY = 17,
  DLG_UPGRADE = 22,
  DLG_SALVAGE = 40,
  DLG_TOME = 45,
  DLG_TEMPLATES_MANAGE = 50,
  DLG_TRADE = 53,
  TRADE_ASK_BUSY = 71,
  TRADE_ASK_PARTNER = 72,
  TRADE_TELL_AGAIN = 70,
  INVENTORY_TELL_BAG = 72,
  AGENT_TYPE_CHARACTER = 219,
  ALLEGIANCE_ENEMY = 3,
  MAP_GAME = 1,
  PREF_PICK_UP_OPENS = 48,
  ITEM_TYPE_NO_OPEN_A = 6,
  ITEM_TYPE_NO_OPEN_B = 20,
  CHAT_ERROR = 7,
  TEXT_CANNOT_SALVAGE = 2516,
  TOOL_KIND_KIT = 3,
  ITEM_FLAGS_NOT_PLAIN = 0x1100,
  ITEM_FLAGS_COMPONENT = 0x4110000,
  ITEM_FLAGS_ASK = 0x420000,
  ITEM_FLAG_RARE = 0x800000,
  TEXT_ASK_KIT = 31618,
  TEXT_ASK_RARE = 44178,
  STYLE_QUESTION = 0x254030,
  TEMPLATES = GM_VIEW_TEMPLATE_DIALOGS,
  TEXT_MOVE_SPLIT_OK = 32942,
  TEXT_MOVE_SPLIT_PROMPT = 32945,
  STYLE_MOVE_SPLIT = 48,
};

// Remembered between the messages of a salvage and of an upgrade.
struct {
  // OnSalvageTool fills the first pair and OnSalvageOffer reads it. OnUpgradeStart sets the
  // upgrade's target, kind and component, OnUpgradeValues adds the resulting item, and
  // OnUpgradeOpen hands all four to the dialog.
  uint32_t salvageTarget, salvageTool;
  uint32_t upgradeTarget, upgradeKind, upgradeItem, upgradeComponent;
} s_items;

// Over the stack split dialog of a move: its confirmation {item,
// quantity} moves that part where the inventory window asked.
int32_t MoveSplitProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  // The message id is tested before rec is read, since param is a notify record only for that
  // message. Everything else keeps its default handling.
  if (hdr->msgId != FRAME_MSG_NOTIFY || !rec || rec->notifyId != GM_ITEM_SPLIT_NOTIFY_QUANTITY ||
      !rec->a)
    return FrameDefProc(hdr, param, extra);
  // The dialog was told its destination by OnItemMove and gives it back here, so several moves
  // need no shared state.
  uint32_t slot[2] = {0, 0};
  FrameSendMessage(hdr->frameId, GM_ITEM_SPLIT_MSG_GET_SLOT, nullptr, slot);
  uint32_t item = Word(rec->a, 0), quantity = Word(rec->a, 1);
  // A confirmed quantity of zero moves nothing but still counts as handled.
  if (quantity)
    GmItemMove(item, quantity, slot[0], slot[1]);
  if (extra)
    *(uint32_t *)extra = 1;
  return 1;
}

// Returns the frame of an open dialog, or 0. DLG_TRADE, 53, is looked up as child 18 + 53 = 71.
uint32_t Dialog(uint32_t view, uint32_t dialog) {
  return FrameGetChild(view, (int32_t)(DIALOG_CODE_FIRST + dialog));
}

const GmViewMsgHost &Host() {
  return GmViewMsgGetHost();
}

// Another player's character the player may trade with.
bool TradePartner(uint32_t agent) {
  const GmViewServices &svc = GmViewSvc();
  if (!agent || svc.agentType(agent) != AGENT_TYPE_CHARACTER ||
      svc.agentAllegiance(agent) == ALLEGIANCE_ENEMY)
    return false;
  // A character without a player behind it has player id 0 and is refused, as is the local player.
  uint32_t player = Host().agentPlayerId(agent);
  return player && player != svc.localPlayerId();
}

// Sends the examine command through chat as if it had been typed. The longest text is 10
// characters of command plus 10 digits, which fits both buffers with the terminator.
void SendExamine(uint32_t agent) {
  char16_t text[32];
  char ascii[32];
  snprintf(ascii, sizeof ascii, "/.examine %u", agent);
  // The text is plain ASCII, so each char widens to one UTF-16 unit. The loop stops at the
  // terminator, which is then written separately.
  uint32_t i = 0;
  for (; ascii[i]; ++i)
    text[i] = (char16_t)ascii[i];
  text[i] = 0;
  Host().sendChatText(text, 0);
}

}  // namespace

// ---- Target and trade --------------------------------------------------------------

void OnTargetsChanged(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  // Word 0 is the agent and may be 0, which hides the trade button. A nonzero word 1 moves the
  // highlight to the agent, and a nonzero word 5 releases the camera from the agent it looks at.
  uint32_t agent = Word(param, 0);
  bool tradable = false;
  if (TradePartner(agent)) {
    // Stays 0 when there is no trade window to ask, so the button then depends on the partner
    // alone.
    uint32_t busy = 0;
    if (uint32_t trade = Dialog(view, DLG_TRADE))
      FrameSendMessage(trade, TRADE_ASK_BUSY, &busy, nullptr);
    tradable = !busy;
  }
  GmViewSetControlShown(view, CONTROL_BTN_TRADE, tradable, SHOW_TYPE_GAME_STATE);
  if (Word(param, 1)) {
    GmViewSetFlags(GM_VIEW_FLAG_HOVER_HIGHLIGHT, false);
    GmViewSvc().setHighlight(agent);
  }
  if (Word(param, 5))
    Host().camLookAtAgent(0);
  // The mode flag alone is not enough: the privilege is asked for again on each change of target.
  if (GmViewMsgExamineMode() && agent && Host().isGameMaster())
    SendExamine(agent);
}

// Examines the current target once, whether or not examine mode is on.
void OnExamineTarget(uint32_t, uint32_t, void *) {
  if (!Host().isGameMaster())
    return;
  if (uint32_t target = Host().target())
    SendExamine(target);
}

// Starts a trade with the agent in word 0. A trade window already open for the same player is told
// again instead; one for somebody else is closed and its trade cancelled before the new request
// goes out.
void OnTradeTarget(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t agent = Word(param, 0);
  if (!Host().agentValid(agent)) {
    LogMsgA(2, "game view: no agent %u to trade with in message 0x%08x", agent, msgId);
    return;
  }
  uint32_t trade = Dialog(view, DLG_TRADE);
  if (trade) {
    uint32_t partner = 0;
    FrameSendMessage(trade, TRADE_ASK_PARTNER, &partner, nullptr);
    // The test for a nonzero partner matters because an agent without a player also has id 0, and
    // the two zeros would otherwise count as the same partner.
    if (partner && partner == Host().agentPlayerId(agent)) {
      FrameSendMessage(trade, TRADE_TELL_AGAIN, param, nullptr);
      return;
    }
    GmViewDialogShow(view, DLG_TRADE, false, nullptr);
    Host().tradeCancel();
  }
  Host().tradeRequest(agent);
}

// ---- Items -------------------------------------------------------------------------

void OnItemIcons(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  // The removal notice names the item in its second word.
  uint32_t item = Word(param, msgId == UI_MSG_ITEM_REMOVED ? 1 : 0);
  // Id 0 names no item, so there is no icon to forget.
  if (item)
    Host().itemIconChanged(item);
}

// Opens the inventory at the bag of a picked-up item, once: the preference that allows it is
// cleared after the first item that qualifies.
void OnItemPickedUp(uint32_t view, uint32_t msgId, void *param) {
  const GmViewServices &svc = GmViewSvc();
  if (!param || !svc.prefFlag(PREF_PICK_UP_OPENS))
    return;
  uint32_t item = Word(param, 0);
  // Outside a game map the preference is dropped without opening anything.
  if (svc.missionClientWord(1) != MAP_GAME) {
    Host().setPrefFlag(PREF_PICK_UP_OPENS, 0);
    return;
  }
  if (!Host().itemValid(item)) {
    LogMsgA(2, "game view: no item %u in message 0x%08x", item, msgId);
    return;
  }
  // Items of these two types leave the preference set, so the next pick-up gets its chance.
  uint32_t type = Host().itemType(item);
  if (type == ITEM_TYPE_NO_OPEN_A || type == ITEM_TYPE_NO_OPEN_B)
    return;
  if (uint32_t inventory = GmViewDialogShow(view, DLG_INVENTORY, true, nullptr)) {
    // The bag slot travels as the word itself, as the bag keys send it.
    const uint32_t bag = Host().itemBagSlot(item);
    FrameSendMessage(inventory, INVENTORY_TELL_BAG, (void *)(uintptr_t)bag, nullptr);
  }
  // Cleared even if the inventory window could not be shown.
  Host().setPrefFlag(PREF_PICK_UP_OPENS, 0);
}

// {target, tool}; zeros forget them.
void OnSalvageTool(uint32_t, uint32_t, void *param) {
  if (!param)
    return;
  // Stored unchecked. The items may be gone by the time the offer arrives, so OnSalvageOffer
  // validates the tool before using it.
  s_items.salvageTarget = Word(param, 0);
  s_items.salvageTool = Word(param, 1);
}

// {value, item, three components}: what the salvage of the item offers.
void OnSalvageOffer(uint32_t view, uint32_t msgId, void *param) {
  if (!param)
    return;
  // Each path below ends in one of four ways: the salvage is cancelled, carried out at once, put
  // to the player as a question, or shown in the salvage dialog.
  const GmViewMsgHost &host = Host();
  uint32_t item = Word(param, 1);
  if (!host.itemValid(item)) {
    LogMsgA(2, "game view: no item %u in message 0x%08x", item, msgId);
    host.salvageCancel();
    return;
  }
  uint32_t flags = host.itemFlags(item);
  // Plain needs a formula and neither bit of the 0x1100 mask. An item with flags 0x100 is
  // therefore not plain and can only go on if it has a component bit.
  bool plain = host.itemFormula(item) != ITEM_FORMULAS_NONE && !(flags & ITEM_FLAGS_NOT_PLAIN);
  bool component = (flags & ITEM_FLAGS_COMPONENT) != 0;
  if (!plain && !component) {
    Print(CHAT_ERROR, TextEncodeId(TEXT_CANNOT_SALVAGE));
    host.salvageCancel();
    return;
  }
  // A forgotten or vanished tool counts as kind 0, which takes the path of a tool that is not a
  // kit.
  uint32_t tool = s_items.salvageTool && host.itemValid(s_items.salvageTool)
                      ? host.itemTool(s_items.salvageTool)
                      : 0;
  // The kit is handled before the rare test, so with a kit an item flagged only 0x800000 is
  // salvaged without a question, while one flagged 0x20000 brings up the kit question.
  if (tool == TOOL_KIND_KIT) {
    if (!(flags & ITEM_FLAGS_ASK))
      host.salvageItem();
    else
      GmViewAskAboutItem(view, CONTROL_ITEM_USE_QUESTION, STYLE_QUESTION, TEXT_ASK_KIT,
                         host.itemName(item));
    return;
  }
  // Without a kit, only a plain item with no component, ask or rare bit skips the player's
  // decision. A plain item flagged 0x20000 falls through to the dialog.
  if (plain && !component && !(flags & (ITEM_FLAGS_ASK | ITEM_FLAG_RARE))) {
    host.salvageItem();
    return;
  }
  if (flags & ITEM_FLAG_RARE) {
    GmViewAskAboutItem(view, CONTROL_ITEM_USE_QUESTION_2, STYLE_QUESTION, TEXT_ASK_RARE,
                       host.itemName(item));
    return;
  }
  // The three component words are moved up behind the item, and the remembered target and tool
  // complete the dialog's record.
  uint32_t offer[6] = {item, Word(param, 2), Word(param, 3), Word(param, 4),
                       s_items.salvageTarget, s_items.salvageTool};
  GmViewDialogShow(view, DLG_SALVAGE, true, offer);
}

void OnSalvageEnd(uint32_t view, uint32_t, void *) {
  GmViewDialogShow(view, DLG_SALVAGE, false, nullptr);
}

void OnSalvageAnswer(uint32_t, uint32_t, void *) {
  Host().salvageConfirm();
}

// {item, a, b}: the skill tome's choice.
void OnTome(uint32_t view, uint32_t, void *param) {
  // The old window is closed first, whatever follows, so a null record or an item that no longer
  // exists simply ends the tome's choice.
  GmViewDialogShow(view, DLG_TOME, false, nullptr);
  if (!param || !Host().itemValid(Word(param, 0)))
    return;
  uint32_t tome[3] = {Word(param, 0), Word(param, 1), Word(param, 2)};
  if (uint32_t dialog = GmViewDialogShow(view, DLG_TOME, true, tome))
    if (const char16_t *name = Host().itemName(tome[0]))
      FrameSetTitle(dialog, name);
}

// {reserved, kind, target, component}: the player drops a component on an item.
// {item, agent}: an inventory window's equip request.
void OnItemEquip(uint32_t, uint32_t, void *param) {
  // Both ids are required; a request with either one zero is a mistake of the sending window and
  // not a case to be ignored.
  ASSERT_MSG(param && Word(param, 0), "msg.sourceItemId");
  ASSERT_MSG(Word(param, 1), "msg.targetAgentId");
  GmItemEquip(Word(param, 0), Word(param, 1));
}

// {item, bag slot, position, split}: an inventory window's move request.
// A split asks the stack split dialog for the quantity; its confirmation
// moves that part to the bag slot and position the dialog was told.
void OnItemMove(uint32_t view, uint32_t, void *param) {
  if (!param)
    return;
  uint32_t item = Word(param, 0);
  // Without a split the whole stack moves at once, and no dialog is involved.
  if (!Word(param, 3)) {
    GmItemMove(item, ItemCliGetQuantity(item), Word(param, 1), Word(param, 2));
    return;
  }
  // A split dialog left from an earlier request goes first, so only one can be waiting for its
  // quantity.
  GmViewDestroyAllChildren(view, CONTROL_ITEM_MOVE);
  GmViewItemDropArg arg = {item, TEXT_MOVE_SPLIT_OK, TEXT_MOVE_SPLIT_PROMPT};
  uint32_t dialog = GmViewCreateChild(view, CONTROL_ITEM_MOVE, STYLE_MOVE_SPLIT, nullptr, &arg);
  if (!dialog)
    return;
  FrameAddClass(dialog, UiCtlDlgProc, 0);
  // MoveSplitProc catches the confirmation; without it the dialog's quantity would move nothing.
  FrameAddClass(dialog, MoveSplitProc, 0);
  // Bag slot and position must be told here, because the confirmation carries only item and
  // quantity.
  uint32_t slot[2] = {Word(param, 1), Word(param, 2)};
  FrameSendMessage(dialog, GM_ITEM_SPLIT_MSG_SET_SLOT, slot, nullptr);
}

// Begins an upgrade from a record whose words 1 to 3 are kind, target and component. The upgrade
// itself is not sent yet: OnUpgradeValues does that when the answer comes.
void OnUpgradeStart(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  uint32_t target = Word(param, 2);
  // An invalid target and one that lies in no inventory both end as 0 and are refused before the
  // remembered upgrade is touched.
  uint32_t inventory = Host().itemValid(target) ? Host().itemInventory(target) : 0;
  if (!inventory) {
    LogMsgA(2, "game view: no inventory of item %u in message 0x%08x", target, msgId);
    return;
  }
  s_items.upgradeKind = Word(param, 1);
  s_items.upgradeTarget = target;
  s_items.upgradeComponent = Word(param, 3);
  Host().upgradeSelectTarget(inventory, target);
}

// {value, item}: the server's answer names the item the upgrade makes.
void OnUpgradeValues(uint32_t, uint32_t msgId, void *param) {
  if (!param)
    return;
  // Kept even if the component check below fails, since OnUpgradeOpen passes it on.
  s_items.upgradeItem = Word(param, 1);
  // The component was remembered before the server answered and may have disappeared since.
  if (!Host().itemValid(s_items.upgradeComponent)) {
    LogMsgA(2, "game view: no upgrade component %u for message 0x%08x", s_items.upgradeComponent,
            msgId);
    return;
  }
  Host().upgradeItem(s_items.upgradeKind, s_items.upgradeComponent);
}

// Relies on the earlier upgrade messages having filled s_items; the message's own parameter is not
// read.
void OnUpgradeOpen(uint32_t view, uint32_t, void *) {
  uint32_t upgrade[4] = {s_items.upgradeTarget, s_items.upgradeKind, s_items.upgradeItem,
                         s_items.upgradeComponent};
  GmViewDialogShow(view, DLG_UPGRADE, true, upgrade);
}

void OnUpgradeClose(uint32_t view, uint32_t, void *) {
  GmViewDialogShow(view, DLG_UPGRADE, false, nullptr);
}

// ---- Templates ---------------------------------------------------------------------

void OnTemplate(uint32_t view, uint32_t msgId, void *param) {
  // TEMPLATES stands for no dialog. The first switch replaces it with a template number where the
  // message allows, and the check after it stops everything else, including messages with a null
  // record.
  uint32_t templ = TEMPLATES;
  switch (msgId) {
    case 0x100001b4:
    case 0x100001b5:
      if (param)
        templ = Word(param, 0);
      break;
    case 0x100001b6:
      // Loading or saving through this message is ignored on a game map.
      if (GmViewSvc().mapKind() == MAP_GAME || !param)
        return;
      // The template type picks the window: 1 gives 2 and 0 gives 3, while a type such as 7 stays
      // at TEMPLATES and is logged.
      templ = Word(param, 0) == 1 ? 2u : Word(param, 0) == 0 ? 3u : (uint32_t)TEMPLATES;
      break;
    case 0x100001b7:
      // The manage window has no template number, so it is handled here. Its sender must not ask
      // for it while it is open.
      ASSERT_MSG(!Dialog(view, DLG_TEMPLATES_MANAGE), "!DialogGetFrame(frame, DLG_TEMPLATES_MANAGE)");
      GmViewDialogShow(view, DLG_TEMPLATES_MANAGE, true, param);
      return;
    case 0x100001b8:
      if (param)
        templ = Word(param, 0) == 1 ? 5u : Word(param, 0) == 0 ? 6u : (uint32_t)TEMPLATES;
      break;
    case 0x100001b9:
      // The chat's template link: {0, template type, code, name}.
      if (param)
        templ = Word(param, 1) == 1 ? 0u : Word(param, 1) == 0 ? 1u : (uint32_t)TEMPLATES;
      break;
  }
  // Template kinds come from links other players wrote.
  if (templ >= TEMPLATES) {
    LogMsgA(2, "game view: no template dialog for message 0x%08x", msgId);
    return;
  }
  // From here templ is below TEMPLATES, which the first switch can only reach with a record, so
  // param is not null.
  uint32_t dialog = GmViewDialogFromTemplate(templ);
  bool open = Dialog(view, dialog) != 0;
  switch (msgId) {
    case 0x100001b4:
      // A close request is valid only for a window that is open.
      ASSERT_MSG(open, "DialogGetFrame(frame, dialog)");
      GmViewDialogShow(view, dialog, false, nullptr);
      break;
    // A query: the answer is written back into the sender's record.
    case 0x100001b5:
      ((GmTemplateShownQuery *)param)->shown = open;
      break;
    case 0x100001b9:
      // An open window is closed and shown again so that it takes up the new link's record.
      if (open)
        GmViewDialogShow(view, dialog, false, nullptr);
      GmViewDialogShow(view, dialog, true, param);
      break;
    default:
      // The load and save windows are made from the request's record.
      if (!open)
        GmViewDialogShow(view, dialog, true, param);
      break;
  }
}

}  // namespace gmviewmsg
