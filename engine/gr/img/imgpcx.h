// PCX images: a 128-byte header, RLE-coded plane lines (8 bits per plane,
// one plane for P 8 and L 8, three for RGB 888) and, for P 8, a 256-colour
// palette at the end. One level.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

bool ImgPcxProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels);
// Fills level 0 and, for P 8 when not null, the palette. False when the data
// is not such a file or its pixel data is broken or short.
bool ImgPcxRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// RGB 888, L 8 and P 8, one level; others give false.
bool ImgPcxWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
