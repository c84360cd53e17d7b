// Small helpers shared inside the image library.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/math.h"

inline uint32_t ImgMax1(uint32_t value) {
  return value ? value : 1;
}

inline uint32_t ImgRead16(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
inline uint32_t ImgRead32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void ImgWrite16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void ImgWrite32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
