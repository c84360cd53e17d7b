// The trade window: the prompt, then the partner's and the player's
// offers. The window runs one transaction of the trade client at a time
// and keeps its controls disabled until the result comes back.
#include "yv/ui/game/gmtrade.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmview.h"

namespace {

enum : uint32_t {
  // Set when the partner takes back a submitted offer and not cleared again while the window
  // lives, so a later offer from the partner is shown with the warning.
  FLAG_PARTNER_CHANGED = 0x1,
  // The partner's offer is on the table; cleared when the partner takes it back.
  FLAG_PARTNER_SUBMITTED = 0x2,

  TEXT_PROMPT = 1108,
  TEXT_VIEW = 1109,
  TEXT_DECLINE = 19,
  TEXT_MODIFY_OFFER = 1107,
  TEXT_MODIFY_CHANGE = 1102,
  TEXT_MODIFY_NONE = 100298,
  TEXT_CANCEL = 24,
  TEXT_ACCEPT = 35,
  TEXT_PARTNER_OFFER = 1104,
  TEXT_STATUS_MODIFYING = 73528,
  TEXT_STATUS_CHANGED = 1105,
  TEXT_WARN_MODIFIED = 40466,
  TEXT_PLAYER_OFFER = 1106,
  TEXT_TITLE = 1099,
  TEXT_ASK_CUSTOMIZED = 1110,
  TEXT_ASK_BOUND = 77619,
  TEXT_ASK_END = 77620,
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_CANCELLED = 1113,
  TEXT_PARTNER_NOTICE = 1103,
  TEXT_RECEIVED = 1100,
  TEXT_GAVE = 1101,
  TEXT_SEPARATOR = 2,
  TEXT_LIST_SEPARATOR = 9,
  TEXT_LITERAL = 8,

  ITEM_FLAG_BOUND = 0x40000000,
  ITEM_FLAG_STACKS = 0x80000,
  NAME_FLAGS_PLAIN = 1,
  NAME_FLAGS_QUANTITY = 1027,

  STYLE_BUTTON = UI_BTN_STYLE_SKINNED,
  STYLE_GOLD_PARTNER = 0x80300,
  STYLE_GOLD_EDIT = 0x4300,
  STYLE_CART_PARTNER = 0x1300,
  STYLE_CART_PLAYER = 0x300,
  STYLE_CONFIRM = 0x294030,
  WARN_LAYOUT = 8,
  WARN_STYLE_MSG = 78,
  WARN_STYLE = 7,
  NOTIFY_CLICKED = 6,
};
constexpr float BUTTON_MIN = 100;
constexpr float GOLD_ROW_MIN = 14;
constexpr float WIDTH = 400;

// The state of one trade window, kept in its frame's record and destroyed with the frame. Whatever
// destroys the frame also ends the life of the Trade pointer.
struct Trade {
  uint32_t m_frameId = 0;
  uint32_t flags = 0;
  uint32_t partnerCount = 0;
  uint32_t partner = 0;
  // False while only the prompt shows. It decides which children exist, and so which ones Begin,
  // Restore and Layout deal with.
  bool pastPrompt = false;
  // What the player still wants to take back, oldest first. An entry is an item id, or 0 for a
  // withdrawal of the gold offer alone.
  TArray<uint32_t> m_revokeQueue{64};
  // The player's side of the trade: NONE at the prompt, OPEN while the offer can be edited,
  // OFFERED once the gold is offered, SUBMITTED after accepting, then LOCKED or CLOSED.
  uint32_t m_tradeState = GM_TRADE_STATE_NONE;
  // The one request whose result is awaited. It must be NONE before Begin is called.
  uint32_t m_tradeTransaction = GM_TRADE_TRANSACT_NONE;
};

// GmTradeProc recognises these by the range from UI_MSG_TRADE_CLOSED to UI_MSG_TRADE_DONE, so a
// message added here must also lie within it to reach OnUiMessage.
const uint32_t UI_MESSAGES[] = {UI_MSG_TRADE_CLOSED,          UI_MSG_TRADE_FLAGS,
                                UI_MSG_TRADE_ENDED,           UI_MSG_TRADE_PARTNER_NOTICE,
                                UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_STATUS_3,
                                UI_MSG_TRADE_OFFER_COUNT,     UI_MSG_TRADE_REFUSED,
                                UI_MSG_TRADE_DONE};

const GmTradeServices DEFAULT_SERVICES = {
    .cancel = TradeCliCancel,
    .submit = TradeCliSubmitOffer,
    .accept = TradeCliAccept,
    .addItem = TradeCliAddItem,
    .removeItem = TradeCliRemoveItem,
    .offerGold = TradeCliOfferGold,
    .withdrawGold = TradeCliWithdrawGold,
    .isPending = TradeCliIsRequestPending,
    .playerOffer = TradeCliGetPlayerOffer,
    .partnerOffer = TradeCliGetPartnerOffer,
    .setPartnerName = TradeCliSetPartnerName,
    .agentPlayerId = AvGetCharPlayerId,
    .playerName = CharCliPlayerGetDisplayName,
    .playerNameRaw = CharCliPlayerGetNameRaw,
    // Partner items are named by the server: one the item client does
    // not know has no name and no flags.
    .itemName =
        [](uint32_t item, uint32_t flags, uint32_t quantity) {
          // A null name makes the callers skip the item, so one unknown id does not spoil a whole
          // list.
          return ItemCliValidate(item) ? ItemCliGetName(item, flags, quantity) : nullptr;
        },
    .itemFlags =
        [](uint32_t item) {
          const ItemCliData *data = ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
          return data ? data->flags : 0u;
        },
    .itemCustomized = [](uint32_t item) { return ItemCliValidate(item) && ItemCliIsCustomized(item); },
    .itemQuantity = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0u; },
    .itemInInventory = [](uint32_t item) { return ItemCliValidate(item) && ItemCliIsInInventory(item); },
    .itemInCarriedBag =
        [](uint32_t item) {
          return ItemCliValidate(item) &&
                 ItemCliIsCarriedBagSlot((int32_t)ItemCliGetItemBagSlot(item));
        },
    .formatGold = ItemCliFormatGold,
    .displayText = CommCliDisplayCodedText,
    .playSound = [](uint32_t fileId) { GmViewSvc().playSound(fileId, 0); },
};
// Shared by all trade windows and read at each call through Svc, so a replaced table takes effect
// with the next call.
GmTradeServices s_services = DEFAULT_SERVICES;

const GmTradeServices &Svc() {
  return s_services;
}

uint32_t Child(const Trade *t, int32_t code) {
  return FrameGetChild(t->m_frameId, code);
}

// Frame 0 is ignored, so the result of Child can be passed straight in even on the page that lacks
// the control.
void Send(uint32_t frame, uint32_t msg, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msg, (void *)value, nullptr);
}

// The partner's name as a literal parameter; a partner the character
// client no longer knows is shown without a name.
const char16_t *PartnerName(const Trade *t) {
  const char16_t *name = Svc().playerName(Svc().agentPlayerId(t->partner));
  if (!name) {
    LogMsgA(2, "trade: partner agent %u has no name", t->partner);
    return u"";
  }
  return name;
}

// For texts whose one parameter is the partner's name; the closing 0u ends the argument list.
const char16_t *Named(const Trade *t, uint32_t textId) {
  return TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, PartnerName(t), 0u);
}

// Tells the trade client the raw name, not the display name used in the texts. End and OnCompleted
// take it back with a null.
void SetPartnerName(const Trade *t) {
  Svc().setPartnerName(Svc().playerNameRaw(Svc().agentPlayerId(t->partner)));
}

uint32_t MakeButton(const Trade *t, int32_t code, const char16_t *name, uint32_t textId) {
  uint32_t button = FrameCreate(t->m_frameId, STYLE_BUTTON, code, UiCtlBtnProc, nullptr, name);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(textId));
  return button;
}

// coded may be null for a text that is filled in later, as the status line is.
uint32_t MakeText(const Trade *t, int32_t code, const char16_t *name, const char16_t *coded) {
  uint32_t text = FrameCreate(t->m_frameId, 0, code, CtlTextProc, nullptr, name);
  if (text && coded)
    CtlTextSetCodedText(text, coded);
  return text;
}

// ---- The partner's offer -------------------------------------------------------------

void RefreshStatus(Trade *t) {
  uint32_t status = Child(t, GM_TRADE_CHILD_STATUS);
  ASSERT_MSG(status, "statusFrame");
  if (!status)
    return;
  // The wording tells whether the partner took back an earlier offer. The item count goes along as
  // a number in either case.
  uint32_t textId = (t->flags & FLAG_PARTNER_CHANGED) ? TEXT_STATUS_CHANGED : TEXT_STATUS_MODIFYING;
  CtlTextSetCodedText(status, TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, PartnerName(t),
                                               TEXT_PARAM_NUM_FIRST, t->partnerCount, 0u));
}

void RefreshPartner(Trade *t) {
  // At the prompt none of the controls below exist yet, so this must run after BuildFull has made
  // them.
  ASSERT_MSG(t->m_tradeState != GM_TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE");
  // The status line and the partner's offer replace each other: before the partner submits only
  // the status shows, afterwards the offer, its gold and its cart.
  bool submitted = (t->flags & FLAG_PARTNER_SUBMITTED) != 0;
  FrameShow(Child(t, GM_TRADE_CHILD_STATUS), !submitted);
  for (int32_t code : {GM_TRADE_CHILD_PARTNER_OFFER, GM_TRADE_CHILD_GOLD_PARTNER,
                       GM_TRADE_CHILD_CART_PARTNER})
    FrameShow(Child(t, code), submitted);
  // Needs both flags: the partner has an offer on the table now and took one back before.
  FrameShow(Child(t, GM_TRADE_CHILD_WARN_MODIFIED),
            submitted && (t->flags & FLAG_PARTNER_CHANGED));
  uint32_t gold = 0, count = 0;
  const TradeCliOfferItem *items = nullptr;
  Svc().partnerOffer(&gold, &count, &items);
  Send(Child(t, GM_TRADE_CHILD_GOLD_PARTNER), GM_GOLD_MSG_SET_AMOUNT, gold);
  uint32_t cart = Child(t, GM_TRADE_CHILD_CART_PARTNER);
  // The cart is emptied and filled again from the trade client, so repeated calls do not list an
  // item twice.
  Send(cart, GM_TRADE_CART_MSG_CLEAR, 0);
  ASSERT_MSG(items || !count, "partnerItems");
  for (uint32_t i = 0; cart && items && i < count; ++i) {
    // The cart's add message takes two words, the item id and then the quantity.
    uint32_t pair[2] = {items[i].itemId, items[i].quantity};
    FrameSendMessage(cart, GM_TRADE_CART_MSG_ADD, pair, nullptr);
  }
}

// Creates the controls of the full page and then fills in the partner's side. The order matters at
// the end, because RefreshPartner and RefreshStatus look the children up by code.
void BuildFull(Trade *t) {
  MakeButton(t, GM_TRADE_CHILD_MODIFY, u"BtnModify", TEXT_MODIFY_OFFER);
  MakeButton(t, GM_TRADE_CHILD_CANCEL, u"BtnCancel", TEXT_CANCEL);
  uint32_t accept = MakeButton(t, GM_TRADE_CHILD_ACCEPT, u"BtnAccept", TEXT_ACCEPT);
  MakeText(t, GM_TRADE_CHILD_PARTNER_OFFER, u"TxtPartnerOffer", Named(t, TEXT_PARTNER_OFFER));
  FrameCreate(t->m_frameId, STYLE_GOLD_PARTNER, GM_TRADE_CHILD_GOLD_PARTNER, GmGoldProc, nullptr,
              u"GoldPartner");
  MakeText(t, GM_TRADE_CHILD_STATUS, u"TxtPartnerModifying", nullptr);
  if (uint32_t warn = MakeText(t, GM_TRADE_CHILD_WARN_MODIFIED, u"TxtWarnModified",
                               TextEncodeId(TEXT_WARN_MODIFIED))) {
    CtlTextSetColor(warn, GM_GOLD_COLOR_SHORT);
    CtlTextSetLayoutParam(warn, WARN_LAYOUT);
    Send(warn, WARN_STYLE_MSG, WARN_STYLE);
    // Layout puts the warning over the partner's cart, so it is raised above it.
    FrameSetZOrder(warn, 1);
  }
  MakeText(t, GM_TRADE_CHILD_PLAYER_OFFER, u"TxtPlayerOffer", TextEncodeId(TEXT_PLAYER_OFFER));
  FrameCreate(t->m_frameId, STYLE_GOLD_EDIT, GM_TRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, nullptr,
              u"GoldEditPlayer");
  FrameCreate(t->m_frameId, STYLE_CART_PARTNER, GM_TRADE_CHILD_CART_PARTNER, GmTradeCartProc,
              nullptr, u"CartPartner");
  FrameCreate(t->m_frameId, STYLE_CART_PLAYER, GM_TRADE_CHILD_CART_PLAYER, GmTradeCartProc, nullptr,
              u"CartPlayer");
  // Both callers set the state to OPEN first, so Accept starts disabled; it becomes usable once
  // the player has offered and the partner has submitted.
  FrameEnable(accept, t->m_tradeState == GM_TRADE_STATE_OFFERED &&
                          (t->flags & FLAG_PARTNER_SUBMITTED));
  RefreshPartner(t);
  // MakeText left the status line empty. It is shown only while the partner has not submitted, so
  // only then does it need its text now.
  if (!(t->flags & FLAG_PARTNER_SUBMITTED))
    RefreshStatus(t);
}

// ---- Transactions --------------------------------------------------------------------

void Begin(Trade *t, uint32_t transaction) {
  // Only one transaction may run at a time. Callers test for NONE first, because the result
  // carries no name and OnResult goes by m_tradeTransaction.
  ASSERT_MSG(t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE,
             "m_tradeTransaction == TRADE_TRANSACT_NONE");
  t->m_tradeTransaction = transaction;
  // Disables the controls of whichever page is up, so that no second request can be started by
  // hand; Restore enables them again.
  if (t->pastPrompt) {
    Send(Child(t, GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_READ_ONLY, 1);
    for (int32_t code : {GM_TRADE_CHILD_GOLD_PLAYER, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL,
                         GM_TRADE_CHILD_MODIFY})
      FrameEnable(Child(t, code), false);
  } else {
    FrameEnable(Child(t, GM_TRADE_CHILD_VIEW), false);
    FrameEnable(Child(t, GM_TRADE_CHILD_DECLINE), false);
  }
}

// The counterpart of Begin, run when no transaction is left. It works everything out from the
// current state, so calling it twice does no harm.
void Restore(Trade *t) {
  if (!t->pastPrompt) {
    FrameEnable(Child(t, GM_TRADE_CHILD_VIEW), true);
    FrameEnable(Child(t, GM_TRADE_CHILD_DECLINE), true);
    return;
  }
  uint32_t state = t->m_tradeState;
  // The same button offers, takes back or does nothing, depending on the state, and its label
  // follows Modify's cases. A locked trade gets TEXT_MODIFY_NONE.
  uint32_t modifyText = state == GM_TRADE_STATE_OPEN ? TEXT_MODIFY_OFFER
                        : state == GM_TRADE_STATE_OFFERED || state == GM_TRADE_STATE_SUBMITTED
                            ? TEXT_MODIFY_CHANGE
                            : TEXT_MODIFY_NONE;
  if (uint32_t modify = Child(t, GM_TRADE_CHILD_MODIFY))
    CtlBtnSetCodedText(modify, TextEncodeId(modifyText));
  // Items and gold can be edited only while the trade is open; once offered, the player has to use
  // Modify first.
  Send(Child(t, GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_READ_ONLY,
       state != GM_TRADE_STATE_OPEN);
  FrameEnable(Child(t, GM_TRADE_CHILD_GOLD_PLAYER), state == GM_TRADE_STATE_OPEN);
  FrameEnable(Child(t, GM_TRADE_CHILD_CANCEL), true);
  FrameEnable(Child(t, GM_TRADE_CHILD_MODIFY), true);
  FrameEnable(Child(t, GM_TRADE_CHILD_ACCEPT), state == GM_TRADE_STATE_OFFERED &&
                                                   (t->flags & FLAG_PARTNER_SUBMITTED));
}

// Declared early because the calls form a ring: Run calls OnResult on a refusal, OnResult calls
// RunRevokeQueue, and that calls Run.
void OnResult(Trade *t, bool success);

// Starts a transaction with the request already made. The trade client
// may refuse one the window thought allowed (its state moved on in
// between): that ends as a failure, and what the revoke queue still asked
// is dropped rather than asked again.
void Run(Trade *t, uint32_t transaction, bool sent) {
  Begin(t, transaction);
  if (sent)
    return;
  LogMsgA(2, "trade: the trade client refused transaction %u in state %u", transaction,
          t->m_tradeState);
  // Must come before OnResult, which ends by running the queue. With entries left, it would make
  // the refused request again and go round without end.
  t->m_revokeQueue.Clear();
  OnResult(t, false);
}

// Takes back what the queue asks, one request at a time, by first returning to the open state. If
// item 12 is removed while OFFERED, the gold is withdrawn, OnResult sets OPEN and calls this
// again, and then item 12 is removed. It does nothing while a request is running; the next result
// calls it again.
void RunRevokeQueue(Trade *t) {
  if (!t->m_revokeQueue.Count() || t->m_tradeTransaction != GM_TRADE_TRANSACT_NONE ||
      Svc().isPending())
    return;
  switch (t->m_tradeState) {
    case GM_TRADE_STATE_OPEN:
      // A 0 asks only for the gold to be withdrawn. In the open state that is already done, so it
      // is dropped without a request.
      while (t->m_revokeQueue.Count() && t->m_revokeQueue[0] == 0)
        t->m_revokeQueue.DeleteOrdered(0);
      if (t->m_revokeQueue.Count())
        Run(t, GM_TRADE_TRANSACT_REMOVE_ITEM, Svc().removeItem(t->m_revokeQueue[0]));
      break;
    case GM_TRADE_STATE_OFFERED:
      Run(t, GM_TRADE_TRANSACT_WITHDRAW_GOLD, Svc().withdrawGold());
      break;
    case GM_TRADE_STATE_SUBMITTED:
      Run(t, GM_TRADE_TRANSACT_ACCEPT, Svc().accept());
      break;
    default:
      // Nothing can be taken back once the trade is locked.
      LogMsgA(2, "trade: %u revokes left in state %u", t->m_revokeQueue.Count(), t->m_tradeState);
      t->m_revokeQueue.Clear();
      break;
  }
}

void End(Trade *t, uint32_t sound) {
  // Copied because destroying the frame also destroys t. The parent is told while the frame still
  // exists, and nothing after FrameDestroy may use t.
  uint32_t frame = t->m_frameId;
  // At the prompt the partner's name was not yet set, so there is nothing to take back and the
  // parent gets no notice.
  if (t->pastPrompt) {
    Svc().setPartnerName(nullptr);
    FrameNotifyParent(frame, GM_TRADE_NOTIFY_ENDED, nullptr, nullptr);
  }
  FrameDestroy(frame);
  Svc().playSound(sound);
}

void CloseCancelled(Trade *t) {
  Svc().displayText(GM_TRADE_CHAT_CHANNEL, TextEncodeId(TEXT_CANCELLED));
  End(t, GM_TRADE_SOUND_CANCELLED);
}

void OnResult(Trade *t, bool success) {
  // Applies the result to the state, clears the transaction, then either closes the window, starts
  // the next queued revoke or enables the controls. At the prompt there is no cart and this is 0,
  // which Send ignores.
  uint32_t cart = Child(t, GM_TRADE_CHILD_CART_PLAYER);
  switch (t->m_tradeTransaction) {
    // A result that belongs to no request of this window is ignored.
    case GM_TRADE_TRANSACT_NONE:
      return;
    case GM_TRADE_TRANSACT_CANCEL:
      if (success)
        t->m_tradeState = GM_TRADE_STATE_CLOSED;
      break;
    case GM_TRADE_TRANSACT_SUBMIT:
      if (success)
        t->m_tradeState = GM_TRADE_STATE_SUBMITTED;
      break;
    // This result leaves the state alone. The step from SUBMITTED back to OFFERED is made by
    // UI_MSG_TRADE_PARTNER_CLEARED in OnUiMessage.
    case GM_TRADE_TRANSACT_ACCEPT:
      break;
    case GM_TRADE_TRANSACT_ADD_ITEM:
      // The cart already shows the added item, so success only confirms it and failure takes it
      // out again.
      Send(cart, success ? GM_TRADE_CART_MSG_CONFIRM : GM_TRADE_CART_MSG_TAKE_BACK, 0);
      break;
    case GM_TRADE_TRANSACT_REMOVE_ITEM:
      // The entry goes whether the removal worked or not, so a failing item cannot block the
      // queue. The queue can be empty here, as Run clears it before reporting a refusal.
      if (t->m_revokeQueue.Count())
        t->m_revokeQueue.DeleteOrdered(0);
      break;
    case GM_TRADE_TRANSACT_OFFER_GOLD:
      if (success)
        t->m_tradeState = GM_TRADE_STATE_OFFERED;
      break;
    case GM_TRADE_TRANSACT_WITHDRAW_GOLD:
      if (success)
        t->m_tradeState = GM_TRADE_STATE_OPEN;
      break;
    default:
      ASSERT_MSG(false, "No valid case for switch variable 'm_tradeTransaction'");
      break;
  }
  // Has to be cleared before the queue runs, since RunRevokeQueue does nothing and Begin asserts
  // unless it is NONE.
  t->m_tradeTransaction = GM_TRADE_TRANSACT_NONE;
  if (t->m_tradeState == GM_TRADE_STATE_CLOSED) {
    // Destroys the window and t with it, so return at once.
    CloseCancelled(t);
    return;
  }
  RunRevokeQueue(t);
  // If the queue has started another request, the controls stay disabled until that one ends.
  if (t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE)
    Restore(t);
}

// ---- The player's requests -----------------------------------------------------------

void Submit(Trade *t) {
  Run(t, GM_TRADE_TRANSACT_SUBMIT, Svc().submit());
}

// Names of the partner's items the player should look at twice: A the
// customized ones, B the bound ones.
void Accept(Trade *t) {
  // Gathers the names that need a second look. Without any it submits at once; otherwise it opens
  // a question, and the request is made only when OnNotify receives the yes.
  uint32_t gold = 0, count = 0;
  const TradeCliOfferItem *items = nullptr;
  Svc().partnerOffer(&gold, &count, &items);
  TextWordArray customized, bound;
  for (uint32_t i = 0; items && i < count; ++i) {
    uint32_t item = items[i].itemId;
    // Bound is tested first, so an item that is both bound and customized is named once, in the
    // bound list.
    TextWordArray *list = (Svc().itemFlags(item) & ITEM_FLAG_BOUND) ? &bound
                          : Svc().itemCustomized(item)              ? &customized
                                                                    : nullptr;
    // An item in neither list, or one without a name, is passed over.
    const char16_t *name = list ? Svc().itemName(item, NAME_FLAGS_PLAIN, 0) : nullptr;
    if (!name)
      continue;
    if (list->Count())
      TextAppendId(list, TEXT_SEPARATOR);
    TextAppendCoded(list, name);
  }
  if (!customized.Count() && !bound.Count()) {
    Submit(t);
    return;
  }
  TextWordArray ask;
  if (customized.Count()) {
    // The joined names go in as one coded parameter, so the whole list fills a single place in the
    // sentence.
    TextAppendIdArgs(&ask, TEXT_ASK_CUSTOMIZED, TEXT_PARAM_CODED_FIRST, customized.Ptr(), 0u);
    TextAppendId(&ask, TEXT_SEPARATOR);
    TextAppendId(&ask, TEXT_SEPARATOR);
  }
  if (bound.Count()) {
    TextAppendIdArgs(&ask, TEXT_ASK_BOUND, TEXT_PARAM_CODED_FIRST, bound.Ptr(), 0u);
    TextAppendId(&ask, TEXT_SEPARATOR);
    TextAppendId(&ask, TEXT_SEPARATOR);
  }
  TextAppendId(&ask, TEXT_ASK_END);
  // A second click on Accept replaces the open question, so there is never more than one child
  // with this code.
  if (uint32_t old = Child(t, GM_TRADE_CHILD_CONFIRM))
    FrameDestroy(old);
  uint32_t box = FrameCreate(t->m_frameId, STYLE_CONFIRM, GM_TRADE_CHILD_CONFIRM, DlgMsgProc,
                             nullptr, nullptr);
  if (!box)
    return;
  FrameAddClass(box, UiCtlDlgProc, 0);
  DlgMsgSetText(box, ask.Ptr());
  DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
  DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
}

// Does what the button stands for in the current state: offer when open, withdraw when offered.
// The new state is set in OnResult, not here, so a refused request changes nothing.
void Modify(Trade *t) {
  switch (t->m_tradeState) {
    case GM_TRADE_STATE_OPEN: {
      // The amount is read from the edit control at the moment of the click. An amount of 0 is
      // offered too, since it is the offer that leads from OPEN to OFFERED.
      uint32_t amount = (uint32_t)FrameSendMessage(Child(t, GM_TRADE_CHILD_GOLD_PLAYER),
                                                   GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, nullptr);
      Run(t, GM_TRADE_TRANSACT_OFFER_GOLD, Svc().offerGold(amount));
      break;
    }
    case GM_TRADE_STATE_OFFERED:
      Run(t, GM_TRADE_TRANSACT_WITHDRAW_GOLD, Svc().withdrawGold());
      break;
    case GM_TRADE_STATE_SUBMITTED:
      Run(t, GM_TRADE_TRANSACT_ACCEPT, Svc().accept());
      break;
    default:
      // A locked trade has nothing left to change.
      LogMsgA(2, "trade: modify in state %u ignored", t->m_tradeState);
      break;
  }
}

void View(Trade *t) {
  // Works once: after the prompt the state is never NONE again, so a second click or message
  // cannot build the page twice.
  if (t->m_tradeState != GM_TRADE_STATE_NONE)
    return;
  t->m_tradeState = GM_TRADE_STATE_OPEN;
  t->pastPrompt = true;
  // Clears the prompt page by its range of codes, skipping gaps. A prompt control with a code
  // outside the range would stay on the full page.
  for (int32_t code = GM_TRADE_CHILD_PROMPT; code <= GM_TRADE_CHILD_VIEW; ++code)
    if (uint32_t child = Child(t, code))
      FrameDestroy(child);
  BuildFull(t);
  SetPartnerName(t);
  FrameNotifyParent(t->m_frameId, GM_TRADE_NOTIFY_FULL, nullptr, nullptr);
}

// Reads one 32-bit word of a message payload; a missing payload reads as 0.
uint32_t Word(const void *p, uint32_t i) {
  return p ? ((const uint32_t *)p)[i] : 0u;
}

void OnNotify(Trade *t, const FrameNotifyRec *rec) {
  // The cart, the gold edit and the question are handled first, each with its own rule for a busy
  // window. What remains are button clicks, which are dropped while a request is running.
  uint32_t id = rec->notifyId;
  switch (rec->childCode) {
    case GM_TRADE_CHILD_CART_PLAYER:
      if (id == GM_TRADE_CART_NOTIFY_ADDED) {
        // The cart has already taken the item in, so when no request can be made now it is told to
        // give it back.
        if (Svc().isPending() || t->m_tradeTransaction != GM_TRADE_TRANSACT_NONE)
          Send(rec->childId, GM_TRADE_CART_MSG_TAKE_BACK, 0);
        else
          Run(t, GM_TRADE_TRANSACT_ADD_ITEM, Svc().addItem(Word(rec->a, 0), Word(rec->a, 1)));
      } else if (id == GM_TRADE_CART_NOTIFY_REMOVED && t->m_tradeState != GM_TRADE_STATE_LOCKED) {
        // Queued even while a request is running, because the item has already left the cart; the
        // removal is made when the current result comes back.
        t->m_revokeQueue.Add(Word(rec->a, 0));
        RunRevokeQueue(t);
      }
      return;
    case GM_TRADE_CHILD_GOLD_PLAYER: {
      // A new amount matters only against an offer already made. In the open state Modify reads it
      // later, a locked trade cannot change, and a queue with entries is already withdrawing the
      // gold.
      if (id != GM_GOLD_EDIT_NOTIFY_VALUE || t->m_tradeState == GM_TRADE_STATE_LOCKED ||
          t->m_tradeState == GM_TRADE_STATE_OPEN || t->m_revokeQueue.Count())
        return;
      uint32_t offered = 0, count = 0;
      const TradeCliOfferItem *items = nullptr;
      Svc().playerOffer(&offered, &count, &items);
      // Only a lowered amount takes the offer back. With 500 offered and 300 entered, a 0 is
      // queued, the gold is withdrawn, and the 0 is dropped once the trade is open.
      if (Word(rec->a, 0) < offered) {
        t->m_revokeQueue.Add(0);
        RunRevokeQueue(t);
      }
      return;
    }
    case GM_TRADE_CHILD_CONFIRM:
      // Tested again here, since a request may have started while the question was open.
      if (id == DLG_MSG_NOTIFY_YES && !Svc().isPending() &&
          t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE)
        Submit(t);
      return;
  }
  if (id != NOTIFY_CLICKED || Svc().isPending() || t->m_tradeTransaction != GM_TRADE_TRANSACT_NONE)
    return;
  switch (rec->childCode) {
    case GM_TRADE_CHILD_MODIFY:
      Modify(t);
      break;
    case GM_TRADE_CHILD_CANCEL:
    case GM_TRADE_CHILD_DECLINE:
      // This only asks to close: the close query in GmTradeProc sends the cancel, and the window
      // stays until its result.
      FrameClose(t->m_frameId);
      break;
    case GM_TRADE_CHILD_ACCEPT: {
      uint32_t gold = 0, count = 0;
      const TradeCliOfferItem *items = nullptr;
      Svc().partnerOffer(&gold, &count, &items);
      // An offer of gold alone, or of nothing, has no item to ask about.
      if (!count)
        Submit(t);
      else
        Accept(t);
      break;
    }
    case GM_TRADE_CHILD_VIEW:
      View(t);
      break;
  }
}

// The list of one side's offer for the chat: its items' names, then its
// gold; null for an empty offer.
const char16_t *OfferList(TextWordArray *list,
                          void (*get)(uint32_t *, uint32_t *, const TradeCliOfferItem **)) {
  uint32_t gold = 0, count = 0;
  const TradeCliOfferItem *items = nullptr;
  get(&gold, &count, &items);
  // The callers skip the chat line on null, so a side that gave nothing is not mentioned.
  if (!gold && !count)
    return nullptr;
  for (uint32_t i = 0; items && i < count; ++i) {
    uint32_t item = items[i].itemId;
    // Stackable items are named together with their offered quantity, the others without one.
    bool stacks = (Svc().itemFlags(item) & ITEM_FLAG_STACKS) != 0;
    const char16_t *name = Svc().itemName(item, stacks ? NAME_FLAGS_QUANTITY : NAME_FLAGS_PLAIN,
                                          stacks ? items[i].quantity : 0);
    if (!name)
      continue;
    if (list->Count())
      TextAppendId(list, TEXT_LIST_SEPARATOR);
    TextAppendCoded(list, name);
  }
  if (gold) {
    if (list->Count())
      TextAppendId(list, TEXT_LIST_SEPARATOR);
    TextAppendCoded(list, Svc().formatGold(gold, 0));
  }
  // The pointer belongs to list and is good only while the caller keeps that array unchanged. It
  // is also null when no item had a name and there was no gold.
  return list->Count() ? list->Ptr() : nullptr;
}

void OnCompleted(Trade *t) {
  // The chat lines come first, as they need the partner in t and the offers in the trade client.
  // The two arrays must outlive the displayText calls that use them.
  TextWordArray received, gave;
  if (const char16_t *list = OfferList(&received, Svc().partnerOffer))
    Svc().displayText(GM_TRADE_CHAT_CHANNEL,
                      TextEncodeIdArgs(TEXT_RECEIVED, TEXT_PARAM_LITERAL_FIRST, PartnerName(t),
                                       TEXT_PARAM_CODED_FIRST, list, 0u));
  if (const char16_t *list = OfferList(&gave, Svc().playerOffer))
    Svc().displayText(GM_TRADE_CHAT_CHANNEL,
                      TextEncodeIdArgs(TEXT_GAVE, TEXT_PARAM_LITERAL_FIRST, PartnerName(t),
                                       TEXT_PARAM_CODED_FIRST, list, 0u));
  // Copied before the frame goes, since t goes with it.
  uint32_t frame = t->m_frameId;
  Svc().setPartnerName(nullptr);
  FrameNotifyParent(frame, GM_TRADE_NOTIFY_ENDED, nullptr, nullptr);
  FrameDestroy(frame);
  Svc().playSound(GM_TRADE_SOUND_COMPLETED);
}

void OnUiMessage(Trade *t, uint32_t msgId, const void *param) {
  // The closed and ended messages destroy the window, as a cancel result can, so the caller must
  // not use t afterwards.
  switch (msgId) {
    case UI_MSG_TRADE_CLOSED:
      CloseCancelled(t);
      break;
    case UI_MSG_TRADE_FLAGS:
      // Recorded at the prompt too, so that BuildFull shows the partner's offer straight away when
      // the player opens the trade later.
      t->flags |= FLAG_PARTNER_SUBMITTED;
      if (t->pastPrompt) {
        // While a request is running Accept stays disabled; Restore then takes the new flag into
        // account.
        if (t->m_tradeState == GM_TRADE_STATE_OFFERED &&
            t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE)
          FrameEnable(Child(t, GM_TRADE_CHILD_ACCEPT), true);
        RefreshPartner(t);
      }
      break;
    case UI_MSG_TRADE_ENDED:
      OnCompleted(t);
      break;
    case UI_MSG_TRADE_PARTNER_NOTICE:
      Svc().displayText(GM_TRADE_CHAT_CHANNEL, Named(t, TEXT_PARTNER_NOTICE));
      break;
    case UI_MSG_TRADE_PARTNER_CLEARED:
      // The partner went back to editing, so the offer is no longer submitted and counts as
      // changed from now on.
      t->flags = (t->flags & ~FLAG_PARTNER_SUBMITTED) | FLAG_PARTNER_CHANGED;
      if (t->pastPrompt) {
        // The player's acceptance was for the old offer, so it is undone and has to be given
        // again.
        if (t->m_tradeState == GM_TRADE_STATE_SUBMITTED)
          t->m_tradeState = GM_TRADE_STATE_OFFERED;
        RefreshPartner(t);
        RefreshStatus(t);
        FrameEnable(Child(t, GM_TRADE_CHILD_ACCEPT), false);
      }
      break;
    case UI_MSG_TRADE_STATUS_3:
      // From here on Modify does nothing and removals or lower amounts are ignored. RunRevokeQueue
      // drops any entries still waiting.
      t->m_tradeState = GM_TRADE_STATE_LOCKED;
      Send(Child(t, GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_LOCK, 1);
      Send(Child(t, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_FOLLOW, 0);
      break;
    case UI_MSG_TRADE_OFFER_COUNT:
      t->partnerCount = Word(param, 0);
      // The count is stored in any case; the line is rewritten only when it is on screen.
      if (t->pastPrompt && !(t->flags & FLAG_PARTNER_SUBMITTED))
        RefreshStatus(t);
      break;
    case UI_MSG_TRADE_REFUSED:
    case UI_MSG_TRADE_DONE:
      // Both messages end the running request; which of them came tells success from refusal.
      OnResult(t, msgId == UI_MSG_TRADE_DONE);
      break;
  }
}

void Create(Trade *t, uint32_t frame, const GmTradeCreate *rec) {
  t->m_frameId = frame;
  // Without a record the partner is 0 and the full page is opened directly.
  t->partner = rec ? rec->partner : 0;
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(frame, msg);
  // A trade the player was asked for starts at the prompt, in state NONE, and View leads on from
  // there. Otherwise the trade is open from the start and the prompt never exists.
  if (rec && rec->asked) {
    t->m_tradeState = GM_TRADE_STATE_NONE;
    MakeText(t, GM_TRADE_CHILD_PROMPT, u"TxtPrompt", Named(t, TEXT_PROMPT));
    MakeButton(t, GM_TRADE_CHILD_VIEW, u"BtnView", TEXT_VIEW);
    MakeButton(t, GM_TRADE_CHILD_DECLINE, u"BtnDecline", TEXT_DECLINE);
  } else {
    t->m_tradeState = GM_TRADE_STATE_OPEN;
    t->pastPrompt = true;
    SetPartnerName(t);
    BuildFull(t);
  }
  FrameSetTitle(frame, Named(t, TEXT_TITLE));
}

// ---- Layout --------------------------------------------------------------------------

void PlaceTop(uint32_t child, FrameRect *r) {
  if (!child)
    return;
  FrameMarginsParams params = {};
  FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                    r, &params);
}

// Frames grow upwards: a band taken from the top of r ends at r->y1.
float TakeTop(float height, FrameRect *r) {
  // From a rectangle reaching from 0 to 300, a height of 40 leaves 0 to 260 and returns 260, the
  // lower edge of the band. Called just for spacing, its result is ignored.
  r->y1 -= height;
  return r->y1;
}

// A text on the left and a gold control on the right of one row.
void PlaceRow(uint32_t text, uint32_t gold, float minHeight, FrameRect *r) {
  // The gold control keeps its measured width at the right edge and the text gets the rest: in a
  // row 384 wide, gold of 120 leaves 264. Without a gold control the text takes the full width.
  FramePoint goldSize = {0, 0};
  if (gold)
    FrameMeasure(&goldSize, gold, {r->x1 - r->x0, r->y1 - r->y0});
  // The minimum keeps the row from collapsing when the gold control is missing or very low.
  float height = std::max(minHeight, goldSize.y);
  float y = TakeTop(height, r);
  if (gold)
    FrameSetRect(gold, {r->x1 - goldSize.x, y}, {goldSize.x, height});
  if (text)
    FrameSetRect(text, {r->x0, y}, {r->x1 - r->x0 - goldSize.x, height});
}

void PlaceCart(uint32_t cart, FrameRect *r) {
  if (!cart)
    return;
  FramePoint size = {0, 0};
  FrameMeasure(&size, cart, {r->x1 - r->x0, r->y1 - r->y0});
  // Argument order does no harm here: TakeTop changes only y1, while the other arguments read x0
  // and x1.
  FrameSetRect(cart, {r->x0, TakeTop(size.y, r)}, {r->x1 - r->x0, size.y});
}

void PlaceButtons(const Trade *t, FrameRect *r, std::initializer_list<int32_t> right, int32_t left) {
  float tallest = 0;
  // The buttons share one row, so they are placed in a copy that narrows with each of them. r
  // itself loses only the height of the tallest, once, at the end.
  FrameRect band = *r;
  // The first code ends up in the right corner and the next ones to its left.
  for (int32_t code : right)
    if (uint32_t button = Child(t, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_MIN, 0, 0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_WIDTH,
                        &band, &params);
      tallest = std::max(tallest, params.outHeight);
    }
  // -1 means there is no button on the left.
  if (uint32_t button = left >= 0 ? Child(t, left) : 0) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, BUTTON_MIN, 0, 0, 0, 0, 0};
    FrameMarginsPlace(button, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_WIDTH,
                      &band, &params);
    tallest = std::max(tallest, params.outHeight);
  }
  FrameMarginsShrink(tallest, FRAME_MARGINS_BOTTOM, r);
}

void Layout(const Trade *t, const FrameLayoutRec *rec) {
  // Half a line is the unit for the margins and for the spacing between the parts.
  float half = FrameGetFontHeight(t->m_frameId) / 2;
  FrameRect r = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsShrink(half, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT |
                               FRAME_MARGINS_RIGHT, &r);
  // The prompt page has only its buttons and one text, which gets the space above them.
  if (!t->pastPrompt) {
    PlaceButtons(t, &r, {GM_TRADE_CHILD_VIEW, GM_TRADE_CHILD_DECLINE}, -1);
    PlaceTop(Child(t, GM_TRADE_CHILD_PROMPT), &r);
    return;
  }
  // Accept in the corner with Modify beside it; Cancel on the left.
  PlaceButtons(t, &r, {GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_MODIFY}, GM_TRADE_CHILD_CANCEL);
  FrameMarginsShrink(half, FRAME_MARGINS_BOTTOM, &r);
  PlaceRow(Child(t, GM_TRADE_CHILD_PARTNER_OFFER), Child(t, GM_TRADE_CHILD_GOLD_PARTNER),
           GOLD_ROW_MIN, &r);
  TakeTop(half, &r);
  PlaceTop(Child(t, GM_TRADE_CHILD_STATUS), &r);
  // Remembered so that the warning can be laid over the cart placed next.
  float cartTop = r.y1;
  PlaceCart(Child(t, GM_TRADE_CHILD_CART_PARTNER), &r);
  if (uint32_t warn = Child(t, GM_TRADE_CHILD_WARN_MODIFIED)) {
    // As tall as the cart, but at least one full line. With a line of 16, a cart of 90 gives 90
    // and an empty cart of 0 still gives 16.
    float height = std::max(cartTop - r.y1, 2 * half);
    FrameSetRect(warn, {r.x0, cartTop - height}, {r.x1 - r.x0, height});
  }
  TakeTop(half, &r);
  PlaceRow(Child(t, GM_TRADE_CHILD_PLAYER_OFFER), Child(t, GM_TRADE_CHILD_GOLD_PLAYER), 2 * half,
           &r);
  TakeTop(half, &r);
  PlaceCart(Child(t, GM_TRADE_CHILD_CART_PLAYER), &r);
}

}  // namespace

const GmTradeServices &GmTradeSvc() {
  // Refers to the live table, so a caller that keeps the reference sees later replacements too.
  return s_services;
}

GmTradeServices GmTradeSetServices(const GmTradeServices *services) {
  GmTradeServices previous = s_services;
  // Starts from the defaults and not from the table in use, so a member left null gets its default
  // back, even if an earlier call had replaced it.
  s_services = DEFAULT_SERVICES;
  if (services) {
    // Each member given replaces the default.
    auto take = [](auto &into, auto from) {
      if (from)
        into = from;
    };
    take(s_services.cancel, services->cancel);
    take(s_services.submit, services->submit);
    take(s_services.accept, services->accept);
    take(s_services.addItem, services->addItem);
    take(s_services.removeItem, services->removeItem);
    take(s_services.offerGold, services->offerGold);
    take(s_services.withdrawGold, services->withdrawGold);
    take(s_services.isPending, services->isPending);
    take(s_services.playerOffer, services->playerOffer);
    take(s_services.partnerOffer, services->partnerOffer);
    take(s_services.setPartnerName, services->setPartnerName);
    take(s_services.agentPlayerId, services->agentPlayerId);
    take(s_services.playerName, services->playerName);
    take(s_services.playerNameRaw, services->playerNameRaw);
    take(s_services.itemName, services->itemName);
    take(s_services.itemFlags, services->itemFlags);
    take(s_services.itemCustomized, services->itemCustomized);
    take(s_services.itemQuantity, services->itemQuantity);
    take(s_services.itemInInventory, services->itemInInventory);
    take(s_services.itemInCarriedBag, services->itemInCarriedBag);
    take(s_services.formatGold, services->formatGold);
    take(s_services.displayText, services->displayText);
    take(s_services.playSound, services->playSound);
  }
  return previous;
}

const GmTradeServices *GmTradeDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t GmTradeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The class query and the create message are handled before the record is looked up, because
  // there is none yet.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE: {
      // The default handling runs before the record is made and the children are built, and its
      // result is what the create message returns.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Trade *t = CtlRecordCreate<Trade>(hdr))
        Create(t, hdr->frameId, param ? *(const GmTradeCreate *const *)param : nullptr);
      return result;
    }
    default:
      break;
  }
  Trade *t = CtlRecordGet<Trade>(hdr);
  // A message that arrives without a record gets only the default handling.
  if (!t)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Trade>(hdr);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      // The window goes when the trade client confirms the cancel.
      if (extra)
        *(uint32_t *)extra = 1;
      // While another request is running the close is not carried out; the player has to ask again
      // after the result.
      if (!Svc().isPending() && t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE) {
        Run(t, GM_TRADE_TRANSACT_CANCEL, Svc().cancel());
        // The trade client answers a cancel without a trade of its own at
        // once and sends nothing: no result would ever come.
        if (t->m_tradeTransaction == GM_TRADE_TRANSACT_CANCEL && !Svc().isPending())
          OnResult(t, true);
      }
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        OnNotify(t, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(t, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // Run first, so that the size written below is the one that counts.
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {
            // 40 lines for the full page and 7 for the prompt: with a font height of 16 that is
            // 640 or 112.
            WIDTH, t->pastPrompt ? 40 * FrameGetFontHeight(hdr->frameId)
                                 : 7 * FrameGetFontHeight(hdr->frameId)};
      return 1;
    case GM_TRADE_MSG_VIEW:
      // Lets the parent open the full page as the View button does, under the same conditions.
      if (t->m_tradeState == GM_TRADE_STATE_NONE && !Svc().isPending() &&
          t->m_tradeTransaction == GM_TRADE_TRANSACT_NONE)
        View(t);
      return 1;
    case GM_TRADE_MSG_UNDER_WAY:
    case GM_TRADE_MSG_PARTNER: {
      // The game view's callers read the answer from either pointer.
      uint32_t answer = hdr->msgId == GM_TRADE_MSG_UNDER_WAY
                            ? (uint32_t)(t->m_tradeState != GM_TRADE_STATE_NONE)
                            : Svc().agentPlayerId(t->partner);
      if (param)
        *(uint32_t *)param = answer;
      if (extra)
        *(uint32_t *)extra = answer;
      return (int32_t)answer;
    }
    default:
      // Takes the whole range of trade messages. t may be gone after OnUiMessage, so it returns at
      // once.
      if (hdr->msgId >= UI_MSG_TRADE_CLOSED && hdr->msgId <= UI_MSG_TRADE_DONE) {
        OnUiMessage(t, hdr->msgId, param);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
