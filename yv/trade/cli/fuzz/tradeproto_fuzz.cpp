// Fuzzing entry of the trade messages: any bytes are what a game server
// sends on the game connection, decoded by the game channel into the trade
// client's handlers. The stream is cut at each byte 0xfe; before each piece
// the player makes the request the next byte names. Nothing may assert or
// read outside its record, the partner's offer stays within its cap, and
// a reset leaves nothing of the trade.
#include <cstddef>
#include <cstdint>

#include "base/rtl/prop.h"
#include "yv/net/cli/fuzz/gcrecvfuzz.h"
#include "yv/net/cli/gcconn.h"
#include "yv/trade/cli/tradecli.h"

namespace {

using gcrecvfuzz::Check;

const TradeCliServices SERVICES = {
    [](const MsgFieldValue *fields, uint32_t count) {
      Check(count >= 1 && fields[0] < TRADE_SEND_MESSAGES);
    },
    [](uint32_t, const uint32_t *) {},
};

void Request(uint8_t which) {
  switch (which % 8) {
    case 0: TradeCliCancel(); break;
    case 1: TradeCliSubmitOffer(); break;
    case 2: TradeCliAddItem(which >> 3, which & 3); break;
    case 3: TradeCliAccept(); break;
    case 4: TradeCliRemoveItem(which >> 3); break;
    case 5: TradeCliWithdrawGold(); break;
    case 6: TradeCliOfferGold(which * 10u); break;
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  gcrecvfuzz::Start(GC_PROTOCOL_GAME, nullptr);
  TradeCliSetServices(&SERVICES);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  void *context = TradeCliContextCreate();
  PropContextSetSlot(PROP_SLOT_TRADE, context);
  gcrecvfuzz::Feed(data, size, Request, nullptr);
  uint32_t gold, count;
  const TradeCliOfferItem *items;
  TradeCliGetPartnerOffer(&gold, &count, &items);
  Check(count <= TRADE_OFFER_ITEMS_MAX);
  TradeCliReset();
  TradeCliGetPlayerOffer(&gold, &count, &items);
  Check(!gold && !count && !TradeCliIsRequestPending());
  PropContextSetSlot(PROP_SLOT_TRADE, nullptr);
  TradeCliContextDestroy(context);
  return 0;
}
