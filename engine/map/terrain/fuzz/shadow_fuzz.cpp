// Coded shadow bitmaps from outside; a bitmap that decodes codes back to
// the same bytes it was read from, up to the last row's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/map/terrain/trncodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  std::vector<uint8_t> rows(TRN_SHADOW_BYTES);
  if (!TrnShadowDecode((uint32_t)size, data, rows.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                       TRN_SHADOW_BITS))
    return 0;
  std::vector<uint8_t> coded(4 * TRN_SHADOW_BYTES);
  uint32_t bytes = 0;
  TrnShadowEncode(rows.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                  (uint32_t)coded.size(), coded.data(), &bytes);
  std::vector<uint8_t> again(TRN_SHADOW_BYTES);
  ASSERT(TrnShadowDecode(bytes, coded.data(), again.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                         TRN_SHADOW_BITS));
  ASSERT(!memcmp(rows.data(), again.data(), rows.size()));
  return 0;
}
