// DirectDraw Surface files: "DDS ", a header of 124 bytes, then the levels
// largest first (a cube map holds six whole chains, face 0 first).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
  IMG_DDS_PLAIN = 0,
  IMG_DDS_VOLUME = 1,
  IMG_DDS_CUBE = 2,
};

// Whether the data is a DDS file of a GR format. levels is the count of
// complete levels the file holds (of every face for a cube map), at most a
// full chain of dims. A cube map short of six faces gives the levels of its
// first face, which ImgDdsRead reads and ImgDdsReadCube refuses.
bool ImgDdsProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels, uint32_t *kind);
// Copies `levels` levels into the chain (of face 0 of a cube map, of the
// first slice of a volume); format and dims must be the probed ones and the
// palette null. False when the data is not such a file.
bool ImgDdsRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette);
// Copies the six faces of a cube-map file, `levels` levels each.
bool ImgDdsReadCube(const void *data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, void ***cube);
// A plain 2D texture of `levels` levels; every format but P 8. The palette
// is ignored.
bool ImgDdsWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out);
