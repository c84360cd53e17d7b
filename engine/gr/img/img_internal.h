// Small helpers shared inside the image library.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/math.h"

inline uint32_t ImgMax1(uint32_t value) {
  return value ? value : 1;
}

