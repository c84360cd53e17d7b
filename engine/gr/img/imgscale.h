// Bicubic resampling of one ARGB 8888 level into another of any size.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// The four weights of the cubic convolution kernel with free constant
// -sharpness for taps f - 1, f, f + 1, f + 2 of a position f + t (0 <= t < 1).
// They sum to 1.
void ImgScaleWeights(float t, float sharpness, float weights[4]);

// Resamples source into dest (both ARGB 8888, rows top-down, no gaps). The
// source tiles: taps beyond an edge wrap to the opposite one. Colour is
// weighted by alpha where the result is partly transparent, so transparent
// pixels do not bleed their colour. Halving to power-of-two dims takes a
// faster path with the same result.
void ImgScale(void *dest, Coord2u destDims, const void *source, Coord2u sourceDims,
              float sharpness);
