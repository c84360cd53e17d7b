// Fuzzing entry of the payment pages' readers: any bytes as the payload of
// a subtotal answer (event 60) or a phone offer (event 190). A record the
// reader takes must hold only what the pages may use; no input may crash
// or assert.
#include <cstdint>
#include <cstdlib>

#include "yv/ui/store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t *payload = data + 1;
  uint32_t bytes = (uint32_t)(size - 1);
  if (data[0] & 1) {
    StorePhoneOffer offer;
    if (StoreReadPhoneOffer(payload, bytes, &offer)) {
      if (offer.currency >= NET_SHOP_CURS || offer.country[3] || offer.offer1[19] ||
          offer.offer0[15])
        abort();
    }
  } else {
    StoreSubtotal subtotal;
    if (StoreReadSubtotal(payload, bytes, &subtotal)) {
      if (subtotal.currency >= NET_SHOP_CURS || subtotal.optionCount >= NET_SHOP_CARDS)
        abort();
    }
  }
  return 0;
}
