// The trade client: the client's side of a trade between two players. The
// server decides every step: each request of the player waits for the
// server's status answer, and only one may wait at a time. State in
// property-context slot 22; the message tables (send 0 to 7, receive 0 to
// 9 of the game connection) are registered before main. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "net/msg/msgcodec.h"

enum : uint32_t {
  TRADE_FLAG_OPEN = 1,
  TRADE_FLAG_GOLD = 2,       // the player offers gold
  TRADE_FLAG_SUBMITTED = 4,  // the player's offer is submitted
};

enum TradeCliRequest : uint32_t {
  TRADE_REQUEST_NONE = 0,
  TRADE_REQUEST_CANCEL = 1,
  TRADE_REQUEST_SUBMIT = 2,
  TRADE_REQUEST_ADD_ITEM = 3,
  TRADE_REQUEST_ACCEPT = 4,
  TRADE_REQUEST_REMOVE_ITEM = 5,
  TRADE_REQUEST_WITHDRAW_GOLD = 6,
  TRADE_REQUEST_OFFER_GOLD = 7,
};

enum : uint32_t {
  // Client to server.
  TRADE_SEND_PARTNER = 0,  // {partner agent id}
  TRADE_SEND_CANCEL = 1,
  TRADE_SEND_ADD_ITEM = 2,     // {item id, quantity}
  TRADE_SEND_OFFER_GOLD = 3,   // {gold}
  TRADE_SEND_ACCEPT = 4,
  TRADE_SEND_REMOVE_ITEM = 5,  // {item id, quantity}
  TRADE_SEND_WITHDRAW_GOLD = 6,
  TRADE_SEND_SUBMIT = 7,
  TRADE_SEND_MESSAGES = 8,

  // Server to client.
  TRADE_RECV_REQUESTED = 0,      // {partner agent id}
  TRADE_RECV_STATUS = 1,         // {status}
  TRADE_RECV_OFFER_COUNT = 2,    // {status, count}
  TRADE_RECV_FLAGS = 3,          // {flags}
  TRADE_RECV_PARTNER_ITEM = 4,   // {item id, quantity}
  TRADE_RECV_OPENED = 5,         // {partner agent id}
  TRADE_RECV_PARTNER_NOTICE = 6,
  TRADE_RECV_PARTNER_RESET = 7,
  TRADE_RECV_PARTNER_CLEARED = 8,
  TRADE_RECV_ENDED = 9,
  TRADE_RECV_MESSAGES = 10,

  // Status answers of message 1; message 2 carries only the first.
  TRADE_STATUS_OFFER_COUNT = 0,
  TRADE_STATUS_DONE = 0,
  TRADE_STATUS_REFUSED = 1,
  TRADE_STATUS_CLOSED = 2,
  TRADE_STATUS_3 = 3,

  // A partner's offer longer than this is the server's fault: the pairs
  // past it are dropped.
  TRADE_OFFER_ITEMS_MAX = 128,

  // UI messages; payloads are 32-bit words, none where not given.
  UI_MSG_TRADE_ITEM_ADDED = 0x10000102,      // {item id}
  UI_MSG_TRADE_ITEM_REMOVED = 0x10000103,    // {item id}
  UI_MSG_TRADE_CLOSED = 0x1000015d,
  UI_MSG_TRADE_FLAGS = 0x1000015e,
  UI_MSG_TRADE_ENDED = 0x1000015f,
  UI_MSG_TRADE_OPENED = 0x10000160,          // {asked by the partner, partner agent id}
  UI_MSG_TRADE_PARTNER_NOTICE = 0x10000161,
  UI_MSG_TRADE_PARTNER_CLEARED = 0x10000162,
  UI_MSG_TRADE_STATUS_3 = 0x10000163,
  UI_MSG_TRADE_OFFER_COUNT = 0x10000164,     // {count}
  UI_MSG_TRADE_REFUSED = 0x10000165,
  UI_MSG_TRADE_DONE = 0x10000166,
};

struct TradeCliOfferItem {
  uint32_t itemId;
  uint32_t quantity;
};

struct TradeCliOffer {
  uint32_t gold = 0;
  TArray<TradeCliOfferItem> items{32};
};

struct TradeCliContext {
  uint32_t flags = 0;
  uint32_t pending = TRADE_REQUEST_NONE;
  uint32_t arg1 = 0;  // item id or gold
  uint32_t arg2 = 0;  // quantity
  TradeCliOffer playerOffer;
  TradeCliOffer partnerOffer;
  char16_t *partnerName = nullptr;  // owned
};

// ---------------------------------------------------------------------------
// Context (slot 22, made and freed with each property context)

void *TradeCliContextCreate();
void TradeCliContextDestroy(void *context);
// The current property context's; asserts that there is one.
TradeCliContext *TradeCliGetContext();
// Empties both offers; flags, pending request and argument 1 to 0 (nothing
// without a context). The mission client's leave sequence calls it last.
void TradeCliReset();

// ---------------------------------------------------------------------------
// Requests: true when the message went out; false (nothing sent) while
// another request waits or the condition does not hold.

// Without an open trade: true, and nothing is sent.
bool TradeCliCancel();
bool TradeCliSubmitOffer();
bool TradeCliAddItem(uint32_t itemId, uint32_t quantity);
// Only once the offer is submitted.
bool TradeCliAccept();
// Only for an item of the player's offer, with its offered quantity.
bool TradeCliRemoveItem(uint32_t itemId);
// Only while the player offers gold.
bool TradeCliWithdrawGold();
// Only while the player offers no gold.
bool TradeCliOfferGold(uint32_t amount);

// ---------------------------------------------------------------------------
// Queries

// The pairs hold until the offer changes.
void TradeCliGetPlayerOffer(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items);
void TradeCliGetPartnerOffer(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items);
bool TradeCliIsRequestPending();
// Keeps a copy; null forgets the name.
void TradeCliSetPartnerName(const char16_t *name);
bool TradeCliIsPartner(const char16_t *name);

// ---------------------------------------------------------------------------
// Messages

// Files the tables with the game channel. Run once before main by a static
// initialiser; tests may run it again after the channel was shut down.
void TradeCliRegisterMessages();
// The receive handler of one message, for tests that feed records.
typedef uint32_t (*TradeCliRecvProc)(const void *record, void *param);
TradeCliRecvProc TradeCliGetRecvProc(uint32_t messageId);

// ---------------------------------------------------------------------------
// Seams

struct TradeCliServices {
  // The record {message id, fields} on the game connection; nothing without
  // one. MsgConnSendFields on GcGetGameConnection by default.
  void (*send)(const MsgFieldValue *fields, uint32_t count);
  // FrameBroadcastMessage by default; the payload is null or 32-bit words.
  void (*broadcast)(uint32_t uiMessage, const uint32_t *payload);
};
// Null restores the defaults; returns the previous services.
const TradeCliServices *TradeCliSetServices(const TradeCliServices *services);
// The real entries, which null restores (start-up installs them).
const TradeCliServices *TradeCliDefaultServices();
const TradeCliServices *TradeCliGetServices();
