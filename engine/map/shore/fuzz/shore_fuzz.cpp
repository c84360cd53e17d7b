// Shore chunks from outside, as a map load reads them; every chain loaded
// is built into strips for the cells it touches.
#include <cstddef>
#include <cstdint>

#include "engine/map/shore/shore.h"

namespace {
const char16_t NAMES[] = u"a.dds\0b.dds\0";
const float RECT[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  Shore *shore = ShoreLoad(RECT, (uint32_t)size, data, NAMES);
  if (!shore)
    return 0;
  const uint32_t dims[2] = {128, 128};
  for (uint32_t i = 0; i < shore->chains.Count() && i < 16; ++i) {
    const float cell[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};
    TArray<ShoreVertex> vertices(64);
    TArray<uint16_t> indices(64);
    if (shore->chains[i]->points.Count() <= 4096)
      ShoreBuildStrip(*shore->chains[i], cell, dims, &vertices, &indices);
  }
  ShoreDestroy(shore);
  return 0;
}
