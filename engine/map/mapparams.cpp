/*
 * Fills a map's parameter record, with defaults for given dimensions or from a packed chunk. Both
 * ways set the rectangle, flags and guid, and may switch the model system's material variant. A
 * chunk that fails the checks leaves the record untouched.
 */
#include "engine/map/mapparams.h"

#include "base/rtl/byteorder.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/map/mapmodels.h"
#include "engine/map/services/mschunk.h"

void MapParamsInit(MapParams *params, const float dims[2]) {
  ASSERT(params && dims);
  int32_t chunksX = MathRoundToInt(dims[0] / MAP_CHUNK_DIMS);
  int32_t chunksY = MathRoundToInt(dims[1] / MAP_CHUNK_DIMS);
  ASSERT_MSG((float)chunksX * MAP_CHUNK_DIMS == dims[0], "chunkDims.x * CHUNK_DIMS == dims.x");
  ASSERT_MSG((float)chunksY * MAP_CHUNK_DIMS == dims[1], "chunkDims.y * CHUNK_DIMS == dims.y");
  // An odd count puts the extra chunk on the positive side: 5 chunks run from -2 to 3.
  params->x0 = -(float)(chunksX / 2) * MAP_CHUNK_DIMS;
  params->x1 = (float)(chunksX - chunksX / 2) * MAP_CHUNK_DIMS;
  params->y0 = -(float)(chunksY / 2) * MAP_CHUNK_DIMS;
  params->y1 = (float)(chunksY - chunksY / 2) * MAP_CHUNK_DIMS;
  params->flags = 3u << MAP_PARAMS_VERSION_SHIFT | MAP_PARAMS_FLAG_NEW_MATERIALS;
  MapModelsSetMaterialVariant(1);
  for (uint32_t &word : params->guid)
    word = 0;
}

bool MapParamsLoad(MapParams *params, const char16_t *fileName, uint32_t bytes, const void *data) {
  ASSERT(params);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // The size test comes first because the later reads rely on it.
  if (!p || bytes < MAP_PARAMS_BYTES || ByteGetLe32(p) != MAP_PARAMS_SIGNATURE ||
      p[4] != MAP_PARAMS_VERSION)
    return false;
  params->x0 = MsGetFloat(p + 5);
  params->y0 = MsGetFloat(p + 9);
  params->x1 = MsGetFloat(p + 13);
  params->y1 = MsGetFloat(p + 17);
  params->flags = ByteGetLe32(p + 21);
  for (uint32_t i = 0; i < 4; ++i)
    params->guid[i] = ByteGetLe32(p + 25 + 4 * i);
  uint32_t version = MapParamsVersion(params);
  if (version == 0) {
    // The version field is 0 here, so the OR stores version 1.
    params->flags |= 1u << MAP_PARAMS_VERSION_SHIFT;
    MapModelsSetMaterialVariant(0);
  } else if (version >= 3) {
    params->flags |= MAP_PARAMS_FLAG_NEW_MATERIALS;
  }
  ASSERT_MSG(fileName && fileName[0], "filename[0]");
  // The name must not be empty, as one hash starts at its second character.
  uint32_t mask = StrHashI(fileName + 1) * 2 ^ StrHashI(fileName);
  for (uint32_t &word : params->guid)
    word ^= mask;
  return true;
}
