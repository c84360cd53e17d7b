// A recording fake of the trade, item and chat clients the trade window
// calls, shared by its tests and its picture.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/text/text.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmtrade.h"

// Stands in for the clients behind the trade window and records what the window asks of them.
// Tests fill a GmTradeWorld with offers, stacks and flags and point g_tradeWorld at it; the
// functions in the two service tables read from it and write their calls, chat lines and sounds
// back. Trade requests pass through Request, which sets pending until the test answers.
constexpr uint32_t GM_TRADE_TEST_PARTNER = 41;

// A default world has empty offers, no refusals and no request waiting. calls keeps the order in
// which things were asked, which the tests compare.
struct GmTradeWorld {
  std::vector<std::string> calls;
  std::set<std::string> refuse;  // requests the fake trade client turns down
  bool pending = false;
  uint32_t playerGold = 0, partnerGold = 0;
  std::vector<TradeCliOfferItem> playerItems, partnerItems;
  // Keyed by item. An item without an entry counts as a stack of 1 and has flags 0, so tests list
  // only the exceptions.
  std::map<uint32_t, uint32_t> stacks, flags;
  std::set<uint32_t> customized;
  std::map<uint32_t, const char16_t *> names;
  std::vector<std::pair<uint32_t, std::u16string>> chat;
  std::vector<uint32_t> sounds;
  std::vector<uint32_t> notices;  // the window's notifications to its parent
  uint32_t carried = 5000;

  // A request that goes out waits for its answer.
  bool Request(const std::string &call) {
    // Recorded before the refusal check, so a request that is turned down still shows up in calls.
    calls.push_back(call);
    if (refuse.count(call))
      return false;
    // Stays set until the test clears it; a refused request never gets here and leaves nothing to
    // wait for.
    pending = true;
    return true;
  }
};
// The fakes dereference this without a check, so it must point at a world for as long as they are
// installed.
inline GmTradeWorld *g_tradeWorld;

inline std::string GmTradeTestNumber(uint32_t v) {
  return std::to_string(v);
}

// Lends out the vector's own storage: the pointer holds only until the offer is changed. An empty
// offer gives count 0 and a null pointer.
inline void GmTradeTestOffer(uint32_t gold, const std::vector<TradeCliOfferItem> &items, uint32_t *outGold,
           uint32_t *count, const TradeCliOfferItem **out) {
  *outGold = gold;
  *count = (uint32_t)items.size();
  *out = items.empty() ? nullptr : items.data();
}

// Filled by position, so the functions must follow the field order of GmTradeServices; two with
// the same signature could be swapped without a compile error.
inline const GmTradeServices GM_TRADE_FAKE = {
    [] { return g_tradeWorld->Request("cancel"); },
    [] { return g_tradeWorld->Request("submit"); },
    [] { return g_tradeWorld->Request("accept"); },
    [](uint32_t item, uint32_t quantity) { return g_tradeWorld->Request("add " + GmTradeTestNumber(item) + " " + GmTradeTestNumber(quantity)); },
    [](uint32_t item) { return g_tradeWorld->Request("remove " + GmTradeTestNumber(item)); },
    [](uint32_t amount) { return g_tradeWorld->Request("offer " + GmTradeTestNumber(amount)); },
    [] { return g_tradeWorld->Request("withdraw"); },
    [] { return g_tradeWorld->pending; },
    [](uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
      GmTradeTestOffer(g_tradeWorld->playerGold, g_tradeWorld->playerItems, gold, count, items);
    },
    [](uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
      GmTradeTestOffer(g_tradeWorld->partnerGold, g_tradeWorld->partnerItems, gold, count, items);
    },
    [](const char16_t *name) { g_tradeWorld->calls.push_back(name ? "name set" : "name cleared"); },
    [](uint32_t agent) { return agent + 100; },
    [](uint32_t player) -> const char16_t * { return player == GM_TRADE_TEST_PARTNER + 100 ? u"Trader" : nullptr; },
    [](uint32_t player) -> const char16_t * { return player == GM_TRADE_TEST_PARTNER + 100 ? u"Trader" : nullptr; },
    [](uint32_t item, uint32_t, uint32_t) {
      // An item without a name in the world is called "Item", so the cart's summary always gets a
      // name here.
      auto name = g_tradeWorld->names.find(item);
      return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                              name == g_tradeWorld->names.end() ? u"Item" : name->second, 0u);
    },
    [](uint32_t item) { return g_tradeWorld->flags[item]; },
    [](uint32_t item) { return g_tradeWorld->customized.count(item) != 0; },
    [](uint32_t item) { return g_tradeWorld->stacks.count(item) ? g_tradeWorld->stacks[item] : 1u; },
    [](uint32_t) { return false; },
    [](uint32_t) { return true; },
    [](uint32_t amount, uint32_t) { return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u); },
    [](uint32_t channel, const char16_t *coded) { g_tradeWorld->chat.push_back({channel, coded}); },
    [](uint32_t fileId) { g_tradeWorld->sounds.push_back(fileId); },
};

// Uses the same stacks as GM_TRADE_FAKE, so the cart and the quantity prompt agree on an item's
// count.
inline const GmGoldServices GM_TRADE_GOLD = {
    [] { return g_tradeWorld->carried; },
    [] { return 0u; },
    [](uint32_t item) { return g_tradeWorld->stacks.count(item) ? g_tradeWorld->stacks[item] : 1u; },
    nullptr,
};

