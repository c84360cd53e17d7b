// Player-to-player trade: the trade window ("DlgTrade" among the game
// view's floating dialogs) and its two carts. The window first asks
// whether to look at another player's request, then shows the partner's
// offer above the player's. Each request of the player is one
// transaction of the trade client: the controls stay disabled until its
// result comes back as a UI message.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/trade/cli/tradecli.h"

enum : uint32_t {
  // Messages of the window.
  GM_TRADE_MSG_VIEW = 70,      // clicks "view" while the prompt shows
  GM_TRADE_MSG_UNDER_WAY = 71, // result (and *param or *extra when given): past the prompt
  GM_TRADE_MSG_PARTNER = 72,   // result (and *param or *extra when given): the partner's player id
  // Notifications to the parent.
  GM_TRADE_NOTIFY_ENDED = 6,
  GM_TRADE_NOTIFY_FULL = 7,  // the prompt became the full window

  GM_TRADE_STATE_NONE = 0,  // the prompt
  GM_TRADE_STATE_OPEN = 1,
  GM_TRADE_STATE_OFFERED = 2,
  GM_TRADE_STATE_SUBMITTED = 3,
  GM_TRADE_STATE_LOCKED = 4,
  GM_TRADE_STATE_CLOSED = 5,

  GM_TRADE_TRANSACT_NONE = 0,
  GM_TRADE_TRANSACT_CANCEL = 1,
  GM_TRADE_TRANSACT_SUBMIT = 2,
  GM_TRADE_TRANSACT_ACCEPT = 3,
  GM_TRADE_TRANSACT_ADD_ITEM = 4,
  GM_TRADE_TRANSACT_REMOVE_ITEM = 5,
  GM_TRADE_TRANSACT_OFFER_GOLD = 6,
  GM_TRADE_TRANSACT_WITHDRAW_GOLD = 7,

  GM_TRADE_SOUND_CANCELLED = 134907,
  GM_TRADE_SOUND_COMPLETED = 134909,
  GM_TRADE_CHAT_CHANNEL = 10,
};

enum : int32_t {
  GM_TRADE_CHILD_MODIFY = 0,
  GM_TRADE_CHILD_CANCEL = 1,
  GM_TRADE_CHILD_ACCEPT = 2,
  GM_TRADE_CHILD_PARTNER_OFFER = 3,
  GM_TRADE_CHILD_STATUS = 4,
  GM_TRADE_CHILD_WARN_MODIFIED = 5,
  GM_TRADE_CHILD_PLAYER_OFFER = 6,
  GM_TRADE_CHILD_CART_PARTNER = 7,
  GM_TRADE_CHILD_CART_PLAYER = 8,
  GM_TRADE_CHILD_GOLD_PARTNER = 9,
  GM_TRADE_CHILD_GOLD_PLAYER = 10,
  GM_TRADE_CHILD_CONFIRM = 11,
  GM_TRADE_CHILD_PROMPT = 12,
  GM_TRADE_CHILD_DECLINE = 13,
  GM_TRADE_CHILD_VIEW = 14,
};

// Create parameter: {prompt flag, partner agent id}.
struct GmTradeCreate {
  uint32_t asked;
  uint32_t partner;
};

int32_t GmTradeProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Trade cart --------------------------------------------------------------------

enum : uint32_t {
  GM_TRADE_CART_SLOTS = 7,
  GM_TRADE_CART_STYLE_READ_ONLY = 0x1000,

  GM_TRADE_CART_MSG_ADD = 70,          // param: const uint32_t[2] {item, quantity}; no notice
  GM_TRADE_CART_MSG_CONFIRM = 71,      // the pending add is accepted
  GM_TRADE_CART_MSG_CLEAR = 72,
  GM_TRADE_CART_MSG_TAKE_BACK = 73,    // the last add is undone without notice
  GM_TRADE_CART_MSG_READ_ONLY = 74,    // param: flag
  GM_TRADE_CART_MSG_LOCK = 75,         // param: flag; no removals while set
  GM_TRADE_CART_MSG_DROP_ITEM = 76,    // param: item id; the player puts it in (quantity asked)
  GM_TRADE_CART_MSG_GET_COUNT = 77,    // result: the items held
  GM_TRADE_CART_MSG_GET_SLOT = 78,     // param: slot; extra: uint32_t[2] {item, quantity}
  GM_TRADE_CART_MSG_TAKES_ITEM = 79,   // param: item id; result 1 when a drop of it is taken
  GM_TRADE_CART_MSG_TAKE_OUT = 80,     // param: slot; the player takes its item out
  GM_TRADE_CART_MSG_IS_READ_ONLY = 81, // result

  GM_TRADE_CART_NOTIFY_ADDED = 6,    // a: const uint32_t[2] {item, quantity}
  GM_TRADE_CART_NOTIFY_REMOVED = 7,  // a: const uint32_t[2] {item, quantity}
};
enum : int32_t {
  GM_TRADE_CART_CHILD_SUMMARY = 0,
  GM_TRADE_CART_CHILD_LIST = 1,
  GM_TRADE_CART_CHILD_SPLIT = 2,
};

int32_t GmTradeCartProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The trade, item, character and chat clients the window and its carts
// call. A null member keeps the default: the real entry.
struct GmTradeServices {
  bool (*cancel)();
  bool (*submit)();
  bool (*accept)();
  bool (*addItem)(uint32_t item, uint32_t quantity);
  bool (*removeItem)(uint32_t item);
  bool (*offerGold)(uint32_t amount);
  bool (*withdrawGold)();
  bool (*isPending)();
  void (*playerOffer)(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items);
  void (*partnerOffer)(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items);
  void (*setPartnerName)(const char16_t *name);
  uint32_t (*agentPlayerId)(uint32_t agent);           // AvGetCharPlayerId
  const char16_t *(*playerName)(uint32_t playerId);    // CharCliPlayerGetDisplayName, coded
  const char16_t *(*playerNameRaw)(uint32_t playerId); // CharCliPlayerGetNameRaw
  const char16_t *(*itemName)(uint32_t item, uint32_t flags, uint32_t quantity);  // coded
  uint32_t (*itemFlags)(uint32_t item);  // the item data's flags; 0 for an unknown item
  bool (*itemCustomized)(uint32_t item);
  uint32_t (*itemQuantity)(uint32_t item);
  bool (*itemInInventory)(uint32_t item);
  bool (*itemInCarriedBag)(uint32_t item);  // a bag the character carries holds it
  const char16_t *(*formatGold)(uint32_t amount, uint32_t flag);
  void (*displayText)(uint32_t channel, const char16_t *coded);  // CommCliDisplayCodedText
  void (*playSound)(uint32_t fileId);                           // the UI sound of the game view
};
const GmTradeServices &GmTradeSvc();
// Null puts the defaults back; returns the table installed before.
GmTradeServices GmTradeSetServices(const GmTradeServices *services);
// The real entries, which null restores (start-up installs them).
const GmTradeServices *GmTradeDefaultServices();
