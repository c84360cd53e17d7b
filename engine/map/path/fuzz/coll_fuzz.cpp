// Collision chunks from outside, as a map conversion reads them for the
// path build.
#include <cstddef>
#include <cstdint>

#include "engine/map/path/mapcoll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MapCollision *collision = CollLoad((uint32_t)size, data, 1);
  if (collision) {
    TArray<PathPoint> points;
    TArray<PathPortalPoint> passage;
    CollExportSegments(collision, &points, &passage);
    // Passage end points come in pairs, which the path build relies on.
    if (passage.Count() % 2)
      __builtin_trap();
    CollDestroy(collision);
  }
  return 0;
}
