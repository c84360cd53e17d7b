#include "yv/char/cli/ccvendor.h"

#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

const CharCliVendorHost DEFAULT_HOST = {
    CharCliBroadcast,
    [](uint32_t agent) {
      if (CharCliCharacter *character = CharCliCharacterGetControlled())
        CharCliCharacterTurnToward(character, agent);
    },
};

const CharCliVendorHost *s_host = &DEFAULT_HOST;

// The vendor agent outlives each record; the set flag tells the window the
// first record after the server named it.
uint32_t s_vendorAgent;
uint32_t s_vendorAgentSet;

TArray<uint32_t> &List(uint32_t which) {
  return CharCliGetContext()->accumIntList[which];
}

CharCliIntList View(TArray<uint32_t> &list) {
  return {list.Count(), list.Ptr()};
}

CharCliVendorRecord Head(uint32_t kind, uint32_t value = 0) {
  return {kind, s_vendorAgent, value, s_vendorAgentSet};
}

// The records after the head, one per receiving message.
enum Shape : uint8_t { HEAD, TEXT_LIST, WORDS, VALUES, FLOAT_LIST, PAIRS };

// The shape each service kind's page reads. The kind is the server's word
// and nothing in a record says which message made it, so a kind sent in
// another message's shape would have its page read past the record: such
// a record goes nowhere. Pages of HEAD kinds read the head alone, which
// every shape starts with, so they take any.
const Shape KIND_SHAPES[] = {
    HEAD,        // 0 account name
    FLOAT_LIST,  // 1 merchant buy: price factor and offered items
    TEXT_LIST,   // 2 collector exchange
    FLOAT_LIST,  // 3 crafting
    HEAD,        // 4 customization
    VALUES,      // 5 guild services: offered and owned
    VALUES,      // 6 guild faction
    HEAD,        // 7
    HEAD,        // 8 guild registration
    HEAD,        // 9 guild tabard
    PAIRS,       // 10 skill trainer
    HEAD,        // 11 merchant sell
    VALUES,      // 12 trader buy
    VALUES,      // 13 trader sell
    HEAD,        // 14 hero unlock
    HEAD,        // 15 item unlock
    HEAD,        // 16 skill unlock
};

// Every vendor record clears the flag; the agent stays.
void SendRecord(const CharCliVendorRecord *record, Shape shape) {
  const uint32_t kind = record->kind;
  if (kind < sizeof KIND_SHAPES / sizeof KIND_SHAPES[0] && KIND_SHAPES[kind] != HEAD &&
      KIND_SHAPES[kind] != shape) {
    LogMsgA(2, "CharCliVendorRecv: service kind %u in record shape %u, ignored", kind,
            (uint32_t)shape);
    return;
  }
  s_host->broadcast(UI_MSG_CHAR_VENDOR, record);
  s_vendorAgentSet = 0;
}

float FloatOf(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// Appends a counted run of values: v[0] the count, then the values.
void Append(const CharRecvCall *call, uint32_t which, const uint32_t *v, uint32_t available) {
  const uint32_t count = v[0];
  if (count > available - 1) {
    LogMsgA(2, "CharCliVendorRecv(message %u): %u values for a count of %u, ignored",
            call->messageId, available - 1, count);
    return;
  }
  TArray<uint32_t> &list = List(which);
  if (count > CHAR_MAX_VENDOR_LIST_WORDS - list.Count()) {
    LogMsgA(2, "CharCliVendorRecv(message %u): list %u holds %u words, %u more dropped",
            call->messageId, which, list.Count(), count);
    return;
  }
  list.Append(v + 1, count);
}

void TextList(uint32_t kind, const char16_t *text) {
  TArray<uint32_t> &a = List(0);
  if (a.Count() < 1) {
    LogMsgA(2,
            "CharCliVendorTextList(kind %u): context->accumIntList[0].Count() >= 1 failed, "
            "ignored",
            kind);
    return;
  }
  const CharCliVendorTextList record = {Head(kind), 1.0f, a.Count() - 1, a.Ptr() + 1, text, a[0]};
  SendRecord(&record.head, TEXT_LIST);
  a.Clear();
}

void PairList(uint32_t kind) {
  TArray<uint32_t> &a = List(0);
  if (kind == CHAR_VENDOR_KIND_PAIRS) {
    std::vector<CharCliVendorPair> pairs(a.Count());
    for (uint32_t i = 0; i < a.Count(); ++i)
      pairs[i] = {a[i] & 0x7FFFFFFF, a[i] >> 31};
    const CharCliVendorPairList record = {Head(kind), a.Count(), pairs.data()};
    SendRecord(&record.head, PAIRS);
  }
  a.Clear();
}

void HeroOffers(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  const uint32_t count = v[1];
  if (count > 32 || call->valueCount - 2 < count * CHAR_HERO_OFFER_WORDS) {
    LogMsgA(2, "CharCliHeroUnlockOffers(kind %u, count %u): %u values, ignored", v[0], count,
            call->valueCount);
    return;
  }
  std::vector<CharCliHeroOffer> offers(count);
  for (uint32_t i = 0; i < count; ++i)
    memcpy(offers[i].words, v + 2 + i * CHAR_HERO_OFFER_WORDS, sizeof offers[i].words);
  const CharCliHeroOfferNotice notice = {v[0], count, offers.data()};
  s_host->broadcast(UI_MSG_CHAR_HERO_OFFERS, &notice);
}

void TradeList(uint32_t kind) {
  TArray<uint32_t> &a = List(0);
  TArray<uint32_t> &b = List(1);
  // Lists that do not pair up belong to no window: they go with the
  // message so that the next trade starts clean.
  if (a.Count() != b.Count()) {
    LogMsgA(2,
            "CharCliTradeList(kind %u): context->accumIntList[0].Count() == "
            "context->accumIntList[1].Count() failed (%u, %u), ignored",
            kind, a.Count(), b.Count());
  } else {
    const CharCliTradeListNotice notice = {kind, a.Count(), a.Ptr(), b.Ptr()};
    s_host->broadcast(UI_MSG_CHAR_TRADE_LIST, &notice);
  }
  a.Clear();
  b.Clear();
}

}  // namespace

const CharCliVendorHost *CharCliVendorSetHost(const CharCliVendorHost *host) {
  const CharCliVendorHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliVendorHost *CharCliVendorDefaultHost() {
  return &DEFAULT_HOST;
}

void CharCliVendorReset() {
  s_vendorAgent = 0;
  s_vendorAgentSet = 0;
}

bool CharCliVendorRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  const uint32_t n = call->valueCount;
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliVendorRecv(message %u): %u values, ignored", call->messageId,
            call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 132:
    case 216:
      if (has(1))
        Append(call, 0, v, n);
      return true;
    case 217:
    case 250:
      if (has(1))
        Append(call, 1, v, n);
      return true;
    case 225:  // the handler gives whether it is list B
      if (has(2))
        Append(call, v[0] ? 1 : 0, v + 1, n - 1);
      return true;
    case 197:
      if (has(1)) {
        s_host->faceAgent(v[0]);
        s_vendorAgent = v[0];
        s_vendorAgentSet = 1;
      }
      return true;
    case 196:
      if (has(2)) {
        const CharCliVendorRecord record = Head(v[0], v[1]);
        SendRecord(&record, HEAD);
      }
      return true;
    case 198:
      if (has(1))
        TextList(v[0], call->textCount ? call->texts[0] : nullptr);
      return true;
    case 200:
      if (has(3 + CHAR_VENDOR_WORDS)) {
        if (v[2] > CHAR_VENDOR_WORDS) {
          LogMsgA(2, "CharCliVendorWords(kind %u, count %u): count out of range, ignored", v[0],
                  v[2]);
          return true;
        }
        CharCliVendorWords record = {Head(v[0], v[1]), v[2], {}};
        memcpy(record.words, v + 3, sizeof record.words);
        SendRecord(&record.head, WORDS);
      }
      return true;
    case 201:
      if (has(3)) {
        const CharCliVendorValues record = {Head(v[0]), {v[1], v[2], 0}};
        SendRecord(&record.head, VALUES);
      }
      return true;
    case 202:
      if (has(2)) {
        const CharCliVendorValues record = {Head(v[0]), {v[1], 0, 0}};
        SendRecord(&record.head, VALUES);
      }
      return true;
    case 203:
      if (has(2)) {
        TArray<uint32_t> &a = List(0);
        const CharCliVendorFloatList record = {Head(v[0]), FloatOf(v[1]), View(a)};
        SendRecord(&record.head, FLOAT_LIST);
        a.Clear();
      }
      return true;
    case 204:
      if (has(1))
        PairList(v[0]);
      return true;
    case 206:
      if (has(4) && (v[0] == CHAR_VENDOR_KIND_VALUES3 || v[0] == CHAR_VENDOR_KIND_VALUES2)) {
        const CharCliVendorValues record = {
            Head(v[0]), {v[1], v[2], v[0] == CHAR_VENDOR_KIND_VALUES3 ? v[3] : 0}};
        SendRecord(&record.head, VALUES);
      }
      return true;
    case 199:
      if (has(2)) {
        const CharCliVendorOpenNotice notice = {v[0], v[1]};
        s_host->broadcast(UI_MSG_CHAR_VENDOR_OPEN, &notice);
      }
      return true;
    case 205:
      if (has(1))
        s_host->broadcast(UI_MSG_CHAR_VENDOR_CLOSE, &v[0]);
      return true;
    case 120:
      if (has(2))
        HeroOffers(call);
      return true;
    case 133:
      if (has(1)) {
        TArray<uint32_t> &a = List(0);
        const CharCliVendorListNotice notice = {v[0], {View(a), {0, nullptr}}};
        s_host->broadcast(UI_MSG_CHAR_ITEM_UNLOCK_LIST, &notice);
        a.Clear();
      }
      return true;
    case 134:
      if (has(1))
        TradeList(v[0]);
      return true;
    case 207:
      if (has(2)) {
        const CharCliVendorValues3 notice = {{CHAR_ITEM_UNLOCK_VALUES_KIND, v[0], v[1]}};
        s_host->broadcast(UI_MSG_CHAR_ITEM_UNLOCK_VALUES, &notice);
      }
      return true;
    case 213: {
      TArray<uint32_t> &a = List(0);
      TArray<uint32_t> &b = List(1);
      const CharCliIntList lists[2] = {View(b), View(a)};
      s_host->broadcast(UI_MSG_CHAR_LISTS, lists);
      a.Clear();
      b.Clear();
      return true;
    }
    case 214:
      s_host->broadcast(UI_MSG_CHAR_SKILL_CAPTURE, nullptr);
      return true;
    case 226:
      if (has(1)) {
        TArray<uint32_t> &a = List(0);
        TArray<uint32_t> &b = List(1);
        const CharCliVendorListNotice notice = {v[0], {View(a), View(b)}};
        s_host->broadcast(UI_MSG_CHAR_SKILL_UNLOCK_LIST, &notice);
        a.Clear();
        b.Clear();
      }
      return true;
    case 248:
      if (has(2)) {
        const CharCliVendorValues2 notice = {{v[0], v[1]}};
        s_host->broadcast(UI_MSG_CHAR_TRADE_VALUES, &notice);
      }
      return true;
  }
  return false;
}
