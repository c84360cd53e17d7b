// Photoshop documents, flattened image only: 8 bits per channel in the
// greyscale, indexed and RGB modes, channel planes raw or PackBits-coded,
// all numbers big-endian. Also raw dumps of a level's bytes.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

bool ImgPsdProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels);
// Fills level 0 from the first channels (one for L 8 and P 8, at most four)
// and, for P 8 when not null, the palette. False when the data is not such a
// file or its image data is broken or short.
bool ImgPsdRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// ARGB 8888, RGB 888, L 8 and P 8, one level, uncompressed.
bool ImgPsdWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
// Level 0's bytes, rows top-down; one level, not paletted.
bool ImgRawWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
