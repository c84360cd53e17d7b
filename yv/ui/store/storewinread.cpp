// The login service's answers to the store, read field by field from the
// wire: the item list with its prices, and the purchase result.
#include <cstring>
#include <iterator>

#include "base/rtl/byteorder.h"
#include "yv/ui/store/store.h"

namespace {

// Turns little-endian answer payloads into the store's item and purchase records. The constants
// count 32-bit words, so byte offsets are four times as large. Both readers zero the record, keep
// the result word if at least four bytes came, and return true only for a full payload whose
// checked fields are in range.
enum : uint32_t {
  ITEM_WORD_CODES = 4,
  ITEM_WORD_PRICE_A = 132,
  ITEM_WORD_PRICE_C = 644,
  ITEM_WORD_PRICE_B = 1156,
  PURCHASE_WORD_CURRENCY = 2,
};

float ReadF32(const uint8_t *at) {
  uint32_t bits = ByteGetLe32(at);
  float value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

// Rows follow one another by currency: with first word 132, entry 3 of row 0 is word 135, at byte
// 540.
void ReadTable(const uint8_t *payload, uint32_t firstWord,
               float table[NET_SHOP_CURS][STORE_SHOP_CODES]) {
  for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
    for (uint32_t i = 0; i < STORE_SHOP_CODES; ++i)
      table[k][i] = ReadF32(payload + 4 * (firstWord + STORE_SHOP_CODES * k + i));
}

}  // namespace

// On false the record may still hold the result word, or range-checked fields that failed; the
// price tables are then all zero.
bool StoreReadItemRecord(const uint8_t *payload, uint32_t bytes, StoreItemRecord *out) {
  memset(out, 0, sizeof(*out));
  if (!payload || bytes < 4)
    return false;
  out->result = ByteGetLe32(payload);
  if (bytes < STORE_ITEM_RECORD_BYTES)
    return false;
  out->currency = ByteGetLe32(payload + 4);
  out->discount = ByteGetLe32(payload + 8);
  out->itemCount = ByteGetLe32(payload + 12);
  // Currency and discount must stay below their limits, while the item count may equal its limit.
  if (out->currency >= NET_SHOP_CURS || out->discount >= NET_SHOP_DISCOUNTS ||
      out->itemCount > NET_SHOP_ITEMS)
    return false;
  for (uint32_t i = 0; i < STORE_SHOP_CODES; ++i)
    out->itemCode[i] = ByteGetLe32(payload + 4 * (ITEM_WORD_CODES + i));
  ReadTable(payload, ITEM_WORD_PRICE_A, out->priceA);
  ReadTable(payload, ITEM_WORD_PRICE_C, out->priceC);
  ReadTable(payload, ITEM_WORD_PRICE_B, out->priceB);
  return true;
}

bool StoreReadPurchaseRecord(const uint8_t *payload, uint32_t bytes, StorePurchaseRecord *out) {
  memset(out, 0, sizeof(*out));
  if (!payload || bytes < 4)
    return false;
  out->words[0] = ByteGetLe32(payload);
  if (bytes < STORE_PURCHASE_RECORD_BYTES)
    return false;
  for (uint32_t i = 1; i < std::size(out->words); ++i)
    out->words[i] = ByteGetLe32(payload + 4 * i);
  // An out-of-range currency gives false even though every word has been filled in.
  return out->words[PURCHASE_WORD_CURRENCY] < NET_SHOP_CURS;
}
