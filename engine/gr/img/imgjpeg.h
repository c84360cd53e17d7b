// JPEG files, written only: one XRGB 8888 level at quality 95.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// False for any other format or level count, an empty image, or when the
// system's encoder is unavailable for this run. The palette is ignored.
bool ImgJpegWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t> *out);
