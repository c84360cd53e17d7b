#include "engine/map/mapvisdata.h"

#include <cmath>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t HEADER_BYTES = 16;
constexpr uint32_t CHUNK_HEADER_BYTES = 8;  // base and scale
// More chunks than any map can hold: a larger count is a damaged rectangle.
constexpr float MAX_CHUNKS_ACROSS = 4096.0f;

// Runs over one chunk's cells. A byte is a cell's height; a byte equal to the
// one before is not a cell but marks a run: the next byte counts the cells
// that take that height (0: cells left alone). With cells null only checks
// that the runs cover exactly MAP_VIS_CELLS cells inside [p, end).
bool Decode(const uint8_t *p, const uint8_t *end, float base, float scale, float *cells) {
  uint32_t cell = 0;
  int32_t prev = -1;
  while (cell < MAP_VIS_CELLS) {
    if (p >= end)
      return false;
    uint32_t d = *p++;
    float h = (float)d * scale + base;
    if ((int32_t)d == prev) {
      if (p >= end)
        return false;
      uint32_t count = *p++;
      if (count > MAP_VIS_CELLS - cell)
        return false;
      if (cells && d)
        for (uint32_t i = 0; i < count; ++i)
          if (h < cells[cell + i])
            cells[cell + i] = h;
      cell += count;
      prev = -1;
      continue;
    }
    if (cells && d && h < cells[cell])
      cells[cell] = h;
    ++cell;
    prev = (int32_t)d;
  }
  return true;
}

bool ChunksAcross(float lo, float hi, uint32_t *count) {
  float across = std::ceil((hi - lo) / MAP_CHUNK_DIMS);
  if (!(across >= 0.0f && across <= MAX_CHUNKS_ACROSS))
    return false;
  *count = (uint32_t)across;
  return true;
}

}  // namespace

MapVisData *MapVisDataLoad(const MapParams *params, uint32_t bytes, const void *data) {
  ASSERT(params);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < HEADER_BYTES || memcmp(p, "VISD", 4) || ByteGetLe32(p + 4))
    return nullptr;
  uint32_t heightBytes = ByteGetLe32(p + 12);
  if (heightBytes > bytes - HEADER_BYTES)
    return nullptr;
  uint32_t columns, rows;
  if (!ChunksAcross(params->x0, params->x1, &columns) ||
      !ChunksAcross(params->y0, params->y1, &rows))
    return nullptr;
  uint64_t tableBytes = (uint64_t)columns * rows * 4;
  if (tableBytes > heightBytes)
    return nullptr;
  // Every offset and run is checked here, so that drawing never meets a bad one.
  const uint8_t *heights = p + HEADER_BYTES;
  const uint8_t *end = heights + heightBytes;
  for (uint32_t i = 0; i < columns * rows; ++i) {
    uint32_t offset = ByteGetLe32(heights + 4 * i);
    if (offset == MAP_VIS_NO_OFFSET)
      continue;
    if (offset > heightBytes || heightBytes - offset < CHUNK_HEADER_BYTES ||
        !Decode(heights + offset + CHUNK_HEADER_BYTES, end, 0.0f, 0.0f, nullptr))
      return nullptr;
  }
  MapVisData *visData = new MapVisData();
  visData->columns = columns;
  visData->rows = rows;
  visData->heightOffset = MsGetFloat(p + 8);
  visData->heights.Append(heights, heightBytes);
  return visData;
}

void MapVisDataApply(const MapVisData *visData, const int32_t chunk[2], float cells[MAP_VIS_CELLS]) {
  ASSERT(visData && chunk && cells);
  if (chunk[0] < 0 || chunk[1] < 0 || (uint32_t)chunk[0] >= visData->columns ||
      (uint32_t)chunk[1] >= visData->rows)
    return;
  const uint8_t *heights = visData->heights.Ptr();
  uint32_t offset = ByteGetLe32(heights + 4 * ((uint32_t)chunk[1] * visData->columns + (uint32_t)chunk[0]));
  if (offset == MAP_VIS_NO_OFFSET)
    return;
  ASSERT_MSG(offset < visData->heights.Count(), "offset < visData->heights.Count()");
  const uint8_t *p = heights + offset;
  bool whole = Decode(p + CHUNK_HEADER_BYTES, visData->heights.Term(), MsGetFloat(p),
                      MsGetFloat(p + 4), cells);
  ASSERT_MSG(whole, "height == heightTerm");
}

void MapVisDataDestroy(MapVisData *visData) {
  ASSERT(visData);
  delete visData;
}
