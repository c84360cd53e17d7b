// Zones chunks from outside: the Bloated stage as a map load reads it and
// the Stripped stage as a map conversion bloats it (whose output must then
// load).
#include <cstddef>
#include <cstdint>

#include "engine/map/zones/zones.h"

namespace {
// Sixteen model names, as a dependency list holds them.
const char16_t NAMES[] =
    u"a\0b\0c\0d\0e\0f\0g\0h\0i\0j\0k\0l\0m\0n\0o\0p\0";
const float RECT[4] = {-3072.0f, -3072.0f, 3072.0f, 3072.0f};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size || size > 0xFFFFFFFF)
    return 0;
  if (Zones *zones = ZnLoad(RECT, 0, (uint32_t)size, data, NAMES))
    ZnDestroy(zones);
  TArray<uint8_t> out;
  if (ZnBloat(RECT, 0, (uint32_t)size, data, &out)) {
    if (Zones *zones = ZnLoad(RECT, 0, out.Count(), out.Ptr(), NAMES))
      ZnDestroy(zones);
  }
  return 0;
}
