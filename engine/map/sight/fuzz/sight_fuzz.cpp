// Sight chunks from outside, as a map load reads them, then queried thin
// and thick.
#include <cstddef>
#include <cstdint>

#include "engine/map/sight/sight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  const uint32_t guid[4] = {1, 2, 3, 4};
  const float rect[4] = {-1000, -1000, 1000, 1000};
  if (StSight *sight = StLoad(guid, rect, (uint32_t)size, data)) {
    const float from[3] = {-900, -850, 5};
    const float to[3] = {950, 800, 10};
    float nearest;
    StSetState(sight, 7, 1);
    StQueryLineOfSight(sight, from, to, 0xC, &nearest, 0.0f);
    StQueryLineOfSight(sight, to, from, 0, &nearest, 30.0f);
    StDestroy(sight);
  }
  return 0;
}
