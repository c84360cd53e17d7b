// Truevision TGA files: an 18-byte header, image id, optional colour map,
// raw or RLE pixels and the optional 26-byte footer ending in
// "TRUEVISION-XFILE.". One level.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

bool ImgTgaProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels);
// Fills level 0 and, for P 8 when not null, the palette. False when the data
// is not such a file or its pixel data is broken or short.
bool ImgTgaRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// ARGB 8888, ARGB 1555, RGB 888, RGB 555, L 8, A 8 and P 8, one level; RLE
// when that is smaller, always with the footer.
bool ImgTgaWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
