// An item's colour word, flags and material as the server sends them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/rtl/byteorder.h"
#include "yv/const/tool/constitemcolor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t bytes[12] = {};
  for (size_t i = 0; i < size && i < sizeof(bytes); ++i) bytes[i] = data[i];
  const uint32_t value = ByteGetLe32(bytes);
  const uint32_t flags = ByteGetLe32(bytes + 4);
  const uint32_t material = ByteGetLe32(bytes + 8);
  float adjust[COLOR_ADJUST_FLOATS];
  ConstItemColorDecode(value, flags, material, adjust);
  for (float f : adjust) {
    if (!std::isfinite(f)) abort();
  }
  // An identity word decodes to the identity.
  if (ConstItemColorIsIdentity(value, flags) && (flags & ITEM_FLAG_DYED) &&
      (adjust[0] != 0 || adjust[1] != 1 || adjust[2] != 0 || adjust[3] != 1 || adjust[4] != 1))
    abort();
  return 0;
}
