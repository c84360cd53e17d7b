// Prices as coded text: the amount with two decimals in the currency's
// format text.
#include <cstdio>

#include "engine/text/text.h"
#include "yv/ui/store/store.h"

namespace {

enum : uint32_t {
  TEXT_PRICE_CURRENCY_2 = 34889,
  TEXT_PRICE_CURRENCY_3 = 34891,
  TEXT_PRICE_OTHER = 33142,
  TEXT_PRICE_REGULAR = 78936,  // the regular price, then the price
  TEXT_PRICE_SEPARATOR = 2,
  PRICE_CHARS = 128,
};

// "%.2f" of the single-precision amount; the comma for currency 2 only
// when asked, as the second price of currency 0 keeps its point.
void FormatAmount(float amount, bool comma, char16_t *out, uint32_t outChars) {
  char narrow[PRICE_CHARS];
  snprintf(narrow, sizeof(narrow), "%.2f", (double)amount);
  uint32_t i = 0;
  for (; narrow[i] && i + 1 < outChars; ++i)
    out[i] = comma && narrow[i] == '.' ? u',' : (char16_t)narrow[i];
  if (outChars)
    out[i] = 0;
}

const char16_t *AmountText(uint32_t textId, float amount, bool comma) {
  char16_t text[PRICE_CHARS];
  FormatAmount(amount, comma, text, PRICE_CHARS);
  return TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, text, 0);
}

}  // namespace

uint32_t StorePriceText(uint32_t currency, float amount, char16_t *out, uint32_t outChars) {
  FormatAmount(amount, currency == 2, out, outChars);
  return currency == 2 ? TEXT_PRICE_CURRENCY_2
         : currency == 3 ? TEXT_PRICE_CURRENCY_3
                         : TEXT_PRICE_OTHER;
}

const char16_t *StorePriceCoded(uint32_t currency, float amount) {
  char16_t text[PRICE_CHARS];
  const uint32_t textId = StorePriceText(currency, amount, text, PRICE_CHARS);
  return TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST, text, 0);
}

const char16_t *StorePriceRecordCoded(const StorePriceRecord *record) {
  if (record->currency == 0) {
    // Both regional prices side by side; no regular price.
    const char16_t *text = StorePriceCoded(2, record->price[2]);
    text = TextConcatId(text, TEXT_PRICE_SEPARATOR);
    return TextConcatCoded(text, AmountText(TEXT_PRICE_CURRENCY_3, record->price[3], false));
  }
  // A currency outside the protocol has no price slot.
  const float amount = record->currency < NET_SHOP_CURS ? record->price[record->currency] : 0;
  const char16_t *price = StorePriceCoded(record->currency, amount);
  if (!(record->regularPrice > 0))
    return price;
  return TextEncodeIdArgs(TEXT_PRICE_REGULAR, TEXT_PARAM_CODED_FIRST,
                          StorePriceCoded(record->currency, record->regularPrice),
                          TEXT_PARAM_CODED_FIRST + 1, price, 0);
}
