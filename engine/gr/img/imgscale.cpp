/*
 * Resamples 32-bit pixels with a cubic kernel of 4 x 4 taps. ImgScale picks one of two loops:
 * ScaleHalf computes its weights once, while ScaleGeneral asks Taps for positions and weights
 * along each axis. Both hand Filter four row pointers, four byte offsets and the products of the
 * axis weights, and store the packed pixel it returns. Dest is written while source is still being
 * read, so the two must not overlap.
 */
#include "engine/gr/img/imgscale.h"

#include <cstddef>

#include "engine/gr/img/img_internal.h"

namespace {

// Outer kernel weights can be negative, so a sum may fall below 0 or rise above 255.
float Clamp255(float v) {
  return v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
}

// One dest pixel from the 4 x 4 taps: rows[j] points at tap row j,
// columns[i] is the byte offset of tap column i, w[j][i] its 2D weight.
uint32_t Filter(const uint8_t *const rows[4], const uint32_t columns[4], const float w[4][4]) {
  float a = 0.0f;
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t i = 0; i < 4; ++i)
      a += w[j][i] * rows[j][columns[i] + 3];
  }
  a = Clamp255(a);
  uint32_t alpha = MathRoundToUnsigned(a);
  // A nonzero rounded alpha means a is above zero, so the division below is defined. Results of 0
  // or 255 use plain weights.
  bool weighted = alpha != 0 && alpha != 255;
  uint32_t out = alpha << 24;
  for (uint32_t ch = 0; ch < 3; ++ch) {
    float sum = 0.0f;
    for (uint32_t j = 0; j < 4; ++j) {
      for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t *p = rows[j] + columns[i];
        // Two taps of weight 0.5, one opaque with colour 200 and one transparent with colour 0,
        // give a = 127.5 and sum = 25500, hence 200 rather than 100.
        sum += weighted ? w[j][i] * p[3] * p[ch] : w[j][i] * p[ch];
      }
    }
    if (weighted)
      sum /= a;
    out |= MathRoundToUnsigned(Clamp255(sum)) << (8 * ch);
  }
  return out;
}

void ScaleHalf(uint8_t *dest, Coord2u destDims, const uint8_t *source, Coord2u sourceDims,
               float sharpness) {
  // Every dest pixel lies halfway between source pixels: one set of weights
  // serves the whole image and the wrap is a mask.
  float b[4];
  // The centre of dest pixel x maps to 2x + 0.5, so the taps run from 2x - 1 to 2x + 2.
  ImgScaleWeights(0.5f, sharpness, b);
  float w[4][4];
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t i = 0; i < 4; ++i)
      w[j][i] = b[j] * b[i];
  }
  uint32_t maskX = sourceDims.x - 1;
  uint32_t maskY = sourceDims.y - 1;
  size_t pitch = (size_t)sourceDims.x * 4;
  for (uint32_t y = 0; y < destDims.y; ++y) {
    const uint8_t *rows[4];
    // At y = 0, j = 0 the unsigned index wraps to all ones, and the mask turns it into the last
    // row. This needs power-of-two source sides.
    for (uint32_t j = 0; j < 4; ++j)
      rows[j] = source + ((2 * y + j - 1) & maskY) * pitch;
    for (uint32_t x = 0; x < destDims.x; ++x, dest += 4) {
      uint32_t columns[4];
      for (uint32_t i = 0; i < 4; ++i)
        columns[i] = ((2 * x + i - 1) & maskX) * 4;
      BytePutLe32(dest, Filter(rows, columns, w));
    }
  }
}

// The four tap positions and weights of dest position x along one axis.
void Taps(uint32_t x, uint32_t destSide, uint32_t sourceSide, float sharpness, uint32_t taps[4],
          float weights[4]) {
  // Pixel centres are mapped, not corners. Going from 5 to 13, x = 0 gives s = -0.31, so f = -1
  // and the taps -2, -1, 0, 1 wrap to 3, 4, 0, 1.
  float s = ((float)x + 0.5f) * (float)sourceSide / (float)destSide - 0.5f;
  int32_t f = MathFloorToInt(s);
  ImgScaleWeights(s - (float)f, sharpness, weights);
  for (int32_t i = 0; i < 4; ++i) {
    // The remainder keeps the sign of the dividend, so a negative one is moved up by one side.
    int32_t tap = (f + i - 1) % (int32_t)sourceSide;
    taps[i] = (uint32_t)(tap < 0 ? tap + (int32_t)sourceSide : tap);
  }
}

void ScaleGeneral(uint8_t *dest, Coord2u destDims, const uint8_t *source, Coord2u sourceDims,
                  float sharpness) {
  size_t pitch = (size_t)sourceDims.x * 4;
  for (uint32_t y = 0; y < destDims.y; ++y) {
    uint32_t tapRows[4];
    float wy[4];
    Taps(y, destDims.y, sourceDims.y, sharpness, tapRows, wy);
    const uint8_t *rows[4];
    for (uint32_t j = 0; j < 4; ++j)
      rows[j] = source + tapRows[j] * pitch;
    for (uint32_t x = 0; x < destDims.x; ++x, dest += 4) {
      uint32_t columns[4];
      float wx[4];
      Taps(x, destDims.x, sourceDims.x, sharpness, columns, wx);
      float w[4][4];
      for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i)
          w[j][i] = wy[j] * wx[i];
      }
      // Taps returns pixel indices, but Filter expects byte offsets.
      for (uint32_t &column : columns)
        column *= 4;
      BytePutLe32(dest, Filter(rows, columns, w));
    }
  }
}

}  // namespace

void ImgScaleWeights(float t, float a, float weights[4]) {
  float t2 = t * t;
  float t3 = t2 * t;
  weights[0] = -a * t3 + 2.0f * a * t2 - a * t;
  weights[1] = (2.0f - a) * t3 + (a - 3.0f) * t2 + 1.0f;
  weights[2] = (a - 2.0f) * t3 + (3.0f - 2.0f * a) * t2 + a * t;
  weights[3] = a * t3 - a * t2;
}

void ImgScale(void *dest, Coord2u destDims, const void *source, Coord2u sourceDims,
              float sharpness) {
  ASSERT(dest && source);
  ASSERT(destDims.x && destDims.y && sourceDims.x && sourceDims.y);
  // Power-of-two dest sides that are exactly half the source make the source sides powers of two
  // as well, as the masks need.
  if (MathIsPow2(destDims.x) && MathIsPow2(destDims.y) && 2 * destDims.x == sourceDims.x &&
      2 * destDims.y == sourceDims.y)
    ScaleHalf((uint8_t *)dest, destDims, (const uint8_t *)source, sourceDims, sharpness);
  else
    ScaleGeneral((uint8_t *)dest, destDims, (const uint8_t *)source, sourceDims, sharpness);
}
