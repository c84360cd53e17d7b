// Map files from outside: loaded as the Bloated stage, and converted from
// the shipped stage and loaded again.
#include <cstddef>
#include <cstdint>

#include "engine/map/mapdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size || size > 0xFFFFFFFF)
    return 0;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  if (MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, (uint32_t)size, data, &progress))
    MapDataDestroy(map);
  TArray<uint8_t> out;
  if (MapDataConvert(u"fuzz.map", (uint32_t)size, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                     &progress, &out, nullptr, nullptr)) {
    if (MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, out.Count(), out.Ptr(),
                                   &progress))
      MapDataDestroy(map);
  }
  return 0;
}
