// DCX files: a table of up to 1,024 PCX pages. Here the pages are the mip
// levels of one image, level 0 first.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// levels is the page count; every page has the format of page 0 and the
// dims of its level.
bool ImgDcxProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels);
// Reads the first `levels` pages into their levels; a paletted file leaves
// the last page's palette.
bool ImgDcxRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// One page per level, 1 to 1,024 levels.
bool ImgDcxWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
