// The trade messages of the game connection: their tables and the receive
// handlers that follow the server's answers and notices.
#include <iterator>

#include "base/rtl/log.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgrecord.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcmsgdef.h"
#include "yv/trade/cli/tradecli.h"

namespace {

// Describes the trade messages to the game connection and applies what the server sends to the
// trade state of the current context. Requests made elsewhere leave their kind in pending and
// their values in arg1 and arg2; a status message then completes or undoes that request here.
// Other handlers open or end the trade, fill or empty the partner's offer, or replace the flags.
// Nearly all of them tell the UI through the services' broadcast. A handler returns 1 to go on and
// 0 to end the connection.
const uint32_t S0[] = {TRADE_SEND_PARTNER, GC_U32};
const uint32_t S1[] = {TRADE_SEND_CANCEL};
const uint32_t S2[] = {TRADE_SEND_ADD_ITEM, GC_U32, GC_U8};
const uint32_t S3[] = {TRADE_SEND_OFFER_GOLD, GC_U32};
const uint32_t S4[] = {TRADE_SEND_ACCEPT};
const uint32_t S5[] = {TRADE_SEND_REMOVE_ITEM, GC_U32, GC_U8};
const uint32_t S6[] = {TRADE_SEND_WITHDRAW_GOLD};
const uint32_t S7[] = {TRADE_SEND_SUBMIT};
const MsgSendDef s_sendTable[] = {
    GC_DEF(S0), GC_DEF(S1), GC_DEF(S2), GC_DEF(S3), GC_DEF(S4), GC_DEF(S5), GC_DEF(S6), GC_DEF(S7),
};
// Registration passes the constant as the table's length, so a message added to only one of the
// two must stop the build.
static_assert(std::size(s_sendTable) == TRADE_SEND_MESSAGES);

const uint32_t R0[] = {TRADE_RECV_REQUESTED, GC_U32};
const uint32_t R1[] = {TRADE_RECV_STATUS, GC_U8};
const uint32_t R2[] = {TRADE_RECV_OFFER_COUNT, GC_U8, GC_U32};
const uint32_t R3[] = {TRADE_RECV_FLAGS, GC_U32};
const uint32_t R4[] = {TRADE_RECV_PARTNER_ITEM, GC_U32, GC_U8};
const uint32_t R5[] = {TRADE_RECV_OPENED, GC_U32};
const uint32_t R6[] = {TRADE_RECV_PARTNER_NOTICE};
const uint32_t R7[] = {TRADE_RECV_PARTNER_RESET};
const uint32_t R8[] = {TRADE_RECV_PARTNER_CLEARED};
const uint32_t R9[] = {TRADE_RECV_ENDED};

void Broadcast(uint32_t uiMessage) {
  TradeCliGetServices()->broadcast(uiMessage, nullptr);
}

// The words live only until the call returns, so a receiver that needs them later has to copy
// them. Their number is not passed on; the receiver knows it from the message.
void Broadcast(uint32_t uiMessage, std::initializer_list<uint32_t> words) {
  TradeCliGetServices()->broadcast(uiMessage, words.begin());
}

void EmptyOffer(TradeCliOffer *offer) {
  offer->gold = 0;
  offer->items.SetCount(0);
}

// The trade is over: each item the player offered goes back, the UI hears
// `message`, and nothing is left of the trade.
void EndTrade(TradeCliContext *c, uint32_t message) {
  // The items are announced before the offers are emptied, since the loop reads them from the
  // offer itself.
  for (uint32_t i = 0; i < c->playerOffer.items.Count(); ++i)
    Broadcast(UI_MSG_TRADE_ITEM_REMOVED, {c->playerOffer.items[i].itemId});
  Broadcast(message);
  c->flags = 0;
  c->pending = TRADE_REQUEST_NONE;
  EmptyOffer(&c->playerOffer);
  EmptyOffer(&c->partnerOffer);
}

// Applies the pending request now that the server agreed. Offer changes wait for this point, so a
// refused add or remove has nothing to restore. For a kind without a case, such as submit, only
// pending is cleared and the done message sent.
void RequestDone(TradeCliContext *c) {
  switch (c->pending) {
    case TRADE_REQUEST_ADD_ITEM:
      c->playerOffer.items.Add({c->arg1, c->arg2});
      Broadcast(UI_MSG_TRADE_ITEM_ADDED, {c->arg1});
      c->arg1 = c->arg2 = 0;
      break;
    case TRADE_REQUEST_ACCEPT:
      // Only the flags go back; items and gold of both offers stay as they are.
      c->flags &= ~(TRADE_FLAG_GOLD | TRADE_FLAG_SUBMITTED);
      c->arg1 = 0;
      break;
    case TRADE_REQUEST_REMOVE_ITEM: {
      TArray<TradeCliOfferItem> &items = c->playerOffer.items;
      // Finds the entry by id and quantity, because the same id may be offered more than once.
      // With {4, 2}, {6, 1}, {4, 2} and a request for {4, 2}, only the first goes and the order of
      // the rest is kept. If nothing matches, no removed message is sent.
      for (uint32_t i = 0; i < items.Count(); ++i) {
        if (items[i].itemId == c->arg1 && items[i].quantity == c->arg2) {
          items.DeleteOrdered(i);
          Broadcast(UI_MSG_TRADE_ITEM_REMOVED, {c->arg1});
          break;
        }
      }
      c->arg1 = c->arg2 = 0;
      break;
    }
    case TRADE_REQUEST_WITHDRAW_GOLD:
      c->flags &= ~TRADE_FLAG_GOLD;
      c->arg1 = 0;
      break;
    case TRADE_REQUEST_OFFER_GOLD:
      c->playerOffer.gold = c->arg1;
      c->arg1 = 0;
      break;
    default:
      break;
  }
  c->pending = TRADE_REQUEST_NONE;
  Broadcast(UI_MSG_TRADE_DONE);
}

// Takes back what was done on sending: submit and offer gold set their flag before the answer, so
// a refusal has to clear it. Without that, gold could not be offered again after a refusal.
void RequestRefused(TradeCliContext *c) {
  switch (c->pending) {
    case TRADE_REQUEST_SUBMIT:
      c->flags &= ~TRADE_FLAG_SUBMITTED;
      break;
    case TRADE_REQUEST_ADD_ITEM:
    case TRADE_REQUEST_REMOVE_ITEM:
      c->arg1 = c->arg2 = 0;
      break;
    case TRADE_REQUEST_OFFER_GOLD:
      c->flags &= ~TRADE_FLAG_GOLD;
      c->arg1 = 0;
      break;
    default:
      break;
  }
  c->pending = TRADE_REQUEST_NONE;
  Broadcast(UI_MSG_TRADE_REFUSED);
}

uint32_t RecvRequested(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t agent = r.U32();
  TradeCliGetContext()->flags |= TRADE_FLAG_OPEN;
  // The server's request is answered at once with the same id, before the UI hears of the trade.
  // The 1 in the broadcast marks a trade opened this way; RecvOpened sends 0.
  const MsgFieldValue fields[] = {TRADE_SEND_PARTNER, agent};
  TradeCliGetServices()->send(fields, (uint32_t)std::size(fields));
  Broadcast(UI_MSG_TRADE_OPENED, {1, agent});
  return 1;
}

uint32_t RecvStatus(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t status = r.U32();
  TradeCliContext *c = TradeCliGetContext();
  // Without an open trade the answer is dropped, and a pending request stays pending. Returning 1
  // keeps the connection.
  if (!(c->flags & TRADE_FLAG_OPEN))
    return 1;
  switch (status) {
    case TRADE_STATUS_DONE:
      RequestDone(c);
      break;
    case TRADE_STATUS_REFUSED:
      RequestRefused(c);
      break;
    case TRADE_STATUS_CLOSED:
      EndTrade(c, UI_MSG_TRADE_CLOSED);
      break;
    case TRADE_STATUS_3:
      Broadcast(UI_MSG_TRADE_STATUS_3);
      break;
    // Any other status changes nothing and is not reported to the UI; the request goes on waiting.
    default:
      break;
  }
  return 1;
}

uint32_t RecvOfferCount(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t status = r.U32();
  const uint32_t count = r.U32();
  if (status != TRADE_STATUS_OFFER_COUNT) {
    LogMsgA(2, "TradeCliRecvOfferCount (status %u): not an offer count, connection ended",
            status);
    // A zero result ends the connection, so the UI gets no count for this message.
    return 0;
  }
  Broadcast(UI_MSG_TRADE_OFFER_COUNT, {count});
  return 1;
}

uint32_t RecvFlags(const void *record, void *) {
  MsgRecordFields r(record);
  // Replaces the whole word. If the new value lacks OPEN, RecvStatus ignores later answers until
  // the trade is opened again.
  TradeCliGetContext()->flags = r.U32();
  Broadcast(UI_MSG_TRADE_FLAGS);
  return 1;
}

uint32_t RecvPartnerItem(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t itemId = r.U32();
  const uint32_t quantity = r.U32();
  TArray<TradeCliOfferItem> &items = TradeCliGetContext()->partnerOffer.items;
  // Checked before adding, so the offer holds at most TRADE_OFFER_ITEMS_MAX entries however many
  // the server sends. Equal entries are not merged; each message takes a place.
  if (items.Count() >= TRADE_OFFER_ITEMS_MAX) {
    LogMsgA(2, "TradeCliRecvPartnerItem (item %u): offer past %u items, dropped", itemId,
            TRADE_OFFER_ITEMS_MAX);
    return 1;
  }
  items.Add({itemId, quantity});
  return 1;
}

uint32_t RecvOpened(const void *record, void *) {
  MsgRecordFields r(record);
  const uint32_t agent = r.U32();
  TradeCliGetContext()->flags |= TRADE_FLAG_OPEN;
  Broadcast(UI_MSG_TRADE_OPENED, {0, agent});
  return 1;
}

uint32_t RecvPartnerNotice(const void *, void *) {
  Broadcast(UI_MSG_TRADE_PARTNER_NOTICE);
  return 1;
}

uint32_t RecvPartnerReset(const void *, void *) {
  TradeCliContext *c = TradeCliGetContext();
  EmptyOffer(&c->partnerOffer);
  // A reset by the partner also takes back the player's submission, so accept is turned down until
  // the offer is submitted again. RecvPartnerCleared leaves that flag alone.
  c->flags &= ~TRADE_FLAG_SUBMITTED;
  Broadcast(UI_MSG_TRADE_PARTNER_CLEARED);
  return 1;
}

uint32_t RecvPartnerCleared(const void *, void *) {
  EmptyOffer(&TradeCliGetContext()->partnerOffer);
  Broadcast(UI_MSG_TRADE_PARTNER_CLEARED);
  return 1;
}

uint32_t RecvEnded(const void *, void *) {
  EndTrade(TradeCliGetContext(), UI_MSG_TRADE_ENDED);
  return 1;
}

// In the order the tables were always registered in.
const MsgRecvDef s_recvTable[] = {
    GC_RECV(R1, RecvStatus),       GC_RECV(R9, RecvEnded),
    GC_RECV(R3, RecvFlags),        GC_RECV(R4, RecvPartnerItem),
    GC_RECV(R0, RecvRequested),    GC_RECV(R5, RecvOpened),
    GC_RECV(R6, RecvPartnerNotice), GC_RECV(R7, RecvPartnerReset),
    GC_RECV(R8, RecvPartnerCleared), GC_RECV(R2, RecvOfferCount),
};
static_assert(std::size(s_recvTable) == TRADE_RECV_MESSAGES);

// TradeCliRegisterMessages, once before main.
struct RegisterMessages {
  // The object is defined below both tables because statics of one source file are initialised in
  // order of definition.
  RegisterMessages() { TradeCliRegisterMessages(); }
} s_registerMessages;

}  // namespace

void TradeCliRegisterMessages() {
  MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, s_sendTable, TRADE_SEND_MESSAGES, s_recvTable,
                     TRADE_RECV_MESSAGES);
}

// Gives the handler for a message id, or null when the table has none, so that a record can be
// handed to it without a connection.
TradeCliRecvProc TradeCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}
