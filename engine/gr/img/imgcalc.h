// Mip-chain arithmetic: level counts and level sizes.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Levels of a full mip chain. A side that is not a power of two counts one
// level more once it reaches one and a half times the power of two below it.
uint32_t ImgCalcLevelCount(Coord2u dims);
// Bytes of one level: its size (at least 1 x 1) rounded up to whole blocks.
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level);
