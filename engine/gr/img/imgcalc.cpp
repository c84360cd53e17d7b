/*
 * Works out mip-chain level counts and level byte sizes by integer arithmetic alone.
 */
#include "engine/gr/img/imgcalc.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/img/img_internal.h"

uint32_t ImgCalcLevelCount(Coord2u dims) {
  ASSERT(dims.x);
  ASSERT(dims.y);
  uint32_t m = dims.x > dims.y ? dims.x : dims.y;
  uint32_t c = MathHighBitPos(m);
  // The bit below the top one decides: 768 (512 + 256) gives 9 + 2 = 11 levels, 640 gives 10.
  if (c > 0 && !MathIsPow2(m) && ((m >> (c - 1)) & 1))
    return c + 2;
  return c + 1;
}

uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
  uint32_t w = ImgMax1(dims.x >> (level & 31));
  uint32_t h = ImgMax1(dims.y >> (level & 31));
  w = MathRoundUp(w, blockSize.x);
  h = MathRoundUp(h, blockSize.y);
  // The product is formed in 64 bits because it counts bits, eight times the result.
  return (uint32_t)(((uint64_t)bitCount * w * h) >> 3);
}

uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level) {
  return ImgCalcLevelSize(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, level);
}
