// The blend rule shared by the blending converters: the source over the
// destination, weighted by the source's alpha in sixteenths of 15.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgalpha.h"

// The weight 0 to 15 of an 8-bit alpha; a 4-bit alpha n widened to 17n
// gives n back.
inline uint32_t ImgBlendWeight(uint32_t alpha) {
  return (15 * alpha + 128) / 255;
}

// One 8-bit channel; rows a and 15 - a of 255 add up to 255, so it never
// overflows.
inline uint32_t ImgBlendChannel(uint32_t weight, uint32_t source, uint32_t dest) {
  return g_alphaBlendTable[weight][source] + g_alphaBlendTable[15 - weight][dest];
}

// Red, green and blue of two ARGB 8888 pixels blended by `weight`; the
// alpha byte of the result is 0.
inline uint32_t ImgBlendRgb(uint32_t weight, uint32_t source, uint32_t dest) {
  uint32_t out = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8)
    out |= ImgBlendChannel(weight, (source >> shift) & 0xFF, (dest >> shift) & 0xFF) << shift;
  return out;
}

// The source over the destination; the result's alpha is the larger one.
inline uint32_t ImgBlendArgb(uint32_t source, uint32_t dest) {
  uint32_t sa = source >> 24;
  uint32_t da = dest >> 24;
  return (sa > da ? sa : da) << 24 | ImgBlendRgb(ImgBlendWeight(sa), source, dest);
}
