// Occluders chunks from outside, as a map load reads them, then queried.
#include <cstddef>
#include <cstdint>

#include "engine/map/occluders/occluders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  if (Occluders *set = OccludersLoad((uint32_t)size, data)) {
    TArray<float> points(64);
    uint32_t count;
    const float eye[3] = {0, 0, 0};
    OccludersGetNear(set, eye, &points, &count);
    OccludersGetNear(set, eye, &points, &count);
    OccludersDestroy(set);
  }
  return 0;
}
