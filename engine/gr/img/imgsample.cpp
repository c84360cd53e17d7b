#include "engine/gr/img/imgsample.h"

#include <cstddef>

#include "engine/gr/img/img_internal.h"

uint32_t ImgSampleAlphaDxt5(const void *bits, uint32_t format, Coord2u dims, const float uv[2]) {
  ASSERT(bits);
  ASSERT(format == GR_FORMAT_DXT5);
  ASSERT(dims.x && dims.y);
  ASSERT(uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1);
  uint32_t x = MathFloorToUnsigned((float)(dims.x - 1) * uv[0]);
  uint32_t y = MathFloorToUnsigned((float)(dims.y - 1) * uv[1]);

  // A row of blocks is the width rounded up to whole blocks: levels narrower
  // than a block still hold one block per row.
  uint32_t blocksPerRow = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
  const uint8_t *block = (const uint8_t *)bits + 16 * ((size_t)(y >> 2) * blocksPerRow + (x >> 2));
  uint32_t t = (x & 3) + 4 * (y & 3);
  uint32_t m;
  if (t < 8)
    m = (ByteGetLe32(block + 2) & 0xFFFFFF) >> (3 * t) & 7;
  else
    m = (ByteGetLe32(block + 4) >> 8) >> (3 * t - 24) & 7;

  uint32_t a0 = block[0];
  uint32_t a1 = block[1];
  if (m == 0)
    return a0;
  if (m == 1)
    return a1;
  if (a0 > a1)
    return ((m - 1) * a1 + (8 - m) * a0 + 3) / 7;
  if (m == 6)
    return 0;
  if (m == 7)
    return 255;
  return ((m - 1) * a1 + (6 - m) * a0 + 3) / 5;
}
