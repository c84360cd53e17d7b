// CubeMap chunks from outside, as a map load reads them.
#include <cstddef>
#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/map/cubemap/cubemap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  if (CubeMap *set = CubeMapLoad((uint32_t)size, data, nullptr)) {
    const float point[3] = {0, 0, 0};
    CubeMapGetNearest(set, point);
    if (HGrTextureCube global = CubeMapGetTexture(set, CUBEMAP_KIND_GLOBAL))
      HandleClose(global);
    CubeMapDestroy(set);
  }
  return 0;
}
