// Reading one texel's alpha out of a DXT5 level without decoding the level.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// The alpha (0 to 255) of the texel nearest below uv (each 0 to 1) in one
// DXT5 level of dims pixels, its blocks stored without gaps.
uint32_t ImgSampleAlphaDxt5(const void *bits, uint32_t format, Coord2u dims, const float uv[2]);
