// The trade client's context, the player's requests and the queries.
#include "yv/trade/cli/tradecli.h"

#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "net/msg/msgconn.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

// Turns the player's trade actions into messages and keeps the state they depend on in the current
// property context. A request function checks the pending mark and its own flags, notes its
// arguments, then goes through Request, which marks it pending and sends through the installed
// services. Nothing here but a reset clears that mark, so further requests are refused until it is
// cleared elsewhere. The queries read the same context.
const TradeCliServices DEFAULT_SERVICES = {
    GcGameSendFields,
    [](uint32_t uiMessage, const uint32_t *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
};
const TradeCliServices *s_services = &DEFAULT_SERVICES;

// TradeCliRegisterContext: the context of slot 22 comes and goes with each
// property context.
struct TradeCliRegisterContext {
  // Runs during static initialisation, so the two procs are filed before main.
  TradeCliRegisterContext() {
    PropSetCreateProc(PROP_SLOT_TRADE, TradeCliContextCreate);
    PropSetDestroyProc(PROP_SLOT_TRADE, TradeCliContextDestroy);
  }
} s_registerContext;

void Send(std::initializer_list<MsgFieldValue> fields) {
  s_services->send(fields.begin(), (uint32_t)fields.size());
}

// Sends the request's message and marks it pending.
bool Request(TradeCliContext *c, TradeCliRequest request,
             std::initializer_list<MsgFieldValue> fields) {
  // Marked before sending, so code reached from inside the send already sees the request as
  // pending.
  c->pending = request;
  Send(fields);
  return true;
}

// Hands out the array's own storage, not a copy.
void GetOffer(TradeCliOffer *offer, uint32_t *gold, uint32_t *count,
              const TradeCliOfferItem **items) {
  *gold = offer->gold;
  *count = offer->items.Count();
  *items = offer->items.Ptr();
}

}  // namespace

void *TradeCliContextCreate() {
  return new TradeCliContext();
}

void TradeCliContextDestroy(void *context) {
  TradeCliContext *c = (TradeCliContext *)context;
  MemFree(c->partnerName);
  delete c;
}

TradeCliContext *TradeCliGetContext() {
  TradeCliContext *c = (TradeCliContext *)PropContextGetSlot(PROP_SLOT_TRADE);
  ASSERT(c);
  return c;
}

// Leaves arg2 and the partner's name as they were; the name lasts until it is replaced or the
// context is destroyed.
void TradeCliReset() {
  // A context without the slot has no trade to forget.
  TradeCliContext *c = (TradeCliContext *)PropContextGetSlot(PROP_SLOT_TRADE);
  if (!c)
    return;
  c->playerOffer.gold = 0;
  c->playerOffer.items.SetCount(0);
  c->partnerOffer.gold = 0;
  c->partnerOffer.items.SetCount(0);
  c->flags = 0;
  c->pending = TRADE_REQUEST_NONE;
  c->arg1 = 0;
}

bool TradeCliCancel() {
  TradeCliContext *c = TradeCliGetContext();
  // Tested before the pending mark, so without an open trade the result is true even while a
  // request waits.
  if (!(c->flags & TRADE_FLAG_OPEN))
    return true;
  if (c->pending)
    return false;
  return Request(c, TRADE_REQUEST_CANCEL, {TRADE_SEND_CANCEL});
}

bool TradeCliSubmitOffer() {
  TradeCliContext *c = TradeCliGetContext();
  if (c->pending)
    return false;
  // Set at sending, not at the server's answer; TradeCliAccept tests this flag together with the
  // pending mark.
  c->flags |= TRADE_FLAG_SUBMITTED;
  return Request(c, TRADE_REQUEST_SUBMIT, {TRADE_SEND_SUBMIT});
}

bool TradeCliAddItem(uint32_t itemId, uint32_t quantity) {
  TradeCliContext *c = TradeCliGetContext();
  if (c->pending)
    return false;
  c->arg1 = itemId;
  c->arg2 = quantity;
  return Request(c, TRADE_REQUEST_ADD_ITEM, {TRADE_SEND_ADD_ITEM, itemId, quantity});
}

bool TradeCliAccept() {
  TradeCliContext *c = TradeCliGetContext();
  if (c->pending || !(c->flags & TRADE_FLAG_SUBMITTED))
    return false;
  return Request(c, TRADE_REQUEST_ACCEPT, {TRADE_SEND_ACCEPT});
}

bool TradeCliRemoveItem(uint32_t itemId) {
  TradeCliContext *c = TradeCliGetContext();
  if (c->pending)
    return false;
  // Takes the first entry with this id and sends its stored quantity: for item 7 offered three
  // times the fields are {5, 7, 3}. An id not in the offer changes nothing.
  for (uint32_t i = 0; i < c->playerOffer.items.Count(); ++i) {
    const TradeCliOfferItem &item = c->playerOffer.items[i];
    if (item.itemId == itemId) {
      c->arg1 = itemId;
      c->arg2 = item.quantity;
      return Request(c, TRADE_REQUEST_REMOVE_ITEM, {TRADE_SEND_REMOVE_ITEM, itemId, c->arg2});
    }
  }
  return false;
}

bool TradeCliWithdrawGold() {
  TradeCliContext *c = TradeCliGetContext();
  // The gold flag is only read here and stays set after the request is sent.
  if (c->pending || !(c->flags & TRADE_FLAG_GOLD))
    return false;
  return Request(c, TRADE_REQUEST_WITHDRAW_GOLD, {TRADE_SEND_WITHDRAW_GOLD});
}

bool TradeCliOfferGold(uint32_t amount) {
  TradeCliContext *c = TradeCliGetContext();
  if (c->pending || (c->flags & TRADE_FLAG_GOLD))
    return false;
  // Raised for an amount of 0 too, and blocks a second gold offer until cleared. The amount goes
  // to arg1; playerOffer.gold is not touched here.
  c->flags |= TRADE_FLAG_GOLD;
  c->arg1 = amount;
  return Request(c, TRADE_REQUEST_OFFER_GOLD, {TRADE_SEND_OFFER_GOLD, amount});
}

void TradeCliGetPlayerOffer(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
  GetOffer(&TradeCliGetContext()->playerOffer, gold, count, items);
}

void TradeCliGetPartnerOffer(uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
  GetOffer(&TradeCliGetContext()->partnerOffer, gold, count, items);
}

bool TradeCliIsRequestPending() {
  return TradeCliGetContext()->pending != TRADE_REQUEST_NONE;
}

void TradeCliSetPartnerName(const char16_t *name) {
  TradeCliContext *c = TradeCliGetContext();
  // The old copy is freed first, so the name passed in must not point into it.
  MemFree(c->partnerName);
  c->partnerName = name ? StrDup(name) : nullptr;
}

bool TradeCliIsPartner(const char16_t *name) {
  const TradeCliContext *c = TradeCliGetContext();
  // A null on either side is no match, so before a name is set the answer is false.
  return c->partnerName && name && !StrCmp(c->partnerName, name);
}

const TradeCliServices *TradeCliSetServices(const TradeCliServices *services) {
  const TradeCliServices *previous = s_services;
  // Only the pointer is kept, so the caller's table must outlive its use. Passing the returned
  // pointer back later reinstates the earlier table.
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const TradeCliServices *TradeCliDefaultServices() {
  return &DEFAULT_SERVICES;
}

const TradeCliServices *TradeCliGetServices() {
  return s_services;
}
