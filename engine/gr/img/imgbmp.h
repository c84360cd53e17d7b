// Windows bitmap files: a 14-byte file header, an information header of 40
// bytes or more, an optional palette, then rows bottom-up, each padded to 4
// bytes. 8-bit files may be RLE8-compressed. Images have one level.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Whether the data is a bitmap file this reader takes; levels is 1.
bool ImgBmpProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels);
// Fills level 0 and, when not null, the 256-entry palette. False when the
// data is not such a file or its RLE8 data is broken.
bool ImgBmpRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// Uncompressed ("bmp") or RLE8 where that is smaller ("rle"). XRGB 8888,
// RGB 888, RGB 565, RGB 555 and P 8, one level; others give false.
bool ImgBmpWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
bool ImgBmpRleWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                    uint32_t levelCount, TArray<uint8_t> *out);
bool ImgBmpEncode(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t> *out, bool rle);
// RLE8 of width x height bytes (rows top-down in memory, written bottom
// row first) into at most `capacity` bytes; the encoded size, or 0 when it
// would not fit.
uint32_t ImgBmpEncodeRle8(uint8_t *dest, uint32_t capacity, const uint8_t *source, Coord2u dims,
                          uint32_t pitch);
