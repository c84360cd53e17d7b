// What the image file readers and writers share: their call shapes and the
// limits every reader puts on the sizes a file claims.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/img/imgfmt.h"

// Larger sides are refused before anything is allocated for them: a header
// of a few bytes must not make the reader ask for gigabytes.
constexpr uint32_t IMG_FILE_MAX_SIDE = 16384;
constexpr uint64_t IMG_FILE_MAX_LEVEL_BYTES = (uint64_t)1 << 28;

inline bool ImgFileDimsOk(uint64_t width, uint64_t height, uint32_t bitCount) {
  if (!width || !height || width > IMG_FILE_MAX_SIDE || height > IMG_FILE_MAX_SIDE)
    return false;
  return width * height * bitCount / 8 <= IMG_FILE_MAX_LEVEL_BYTES;
}

// Bytes of one row of a level, tightly packed (formats of whole bytes).
inline uint32_t ImgFileRowBytes(uint32_t format, uint32_t width) {
  return width * (ImgFmtGetBitCount(format) / 8);
}

// The packed format of those masks (luminance class or colour class) whose
// pixels have exactly bitCount bits; GR_FORMATS when none has. Formats with
// equal masks differ in size (XRGB 8888 and RGB 888), and a file's pixels
// must not be read at another size than they are stored.
inline uint32_t ImgFileFormatFromMasks(const ImgChannelMasks &masks, bool luminance,
                                       uint32_t bitCount) {
  uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
  for (uint32_t format = 0; format < GR_FORMATS; ++format) {
    if (!(ImgFmtClassify(format) & wanted) || ImgFmtGetBitCount(format) != bitCount)
      continue;
    ImgChannelMasks m;
    ImgFmtGetMasks(format, &m);
    if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red &&
        m.alpha == masks.alpha)
      return format;
  }
  return GR_FORMATS;
}

// ARGB 8888 palette entries as the image library stores them.
inline void ImgFilePutPaletteEntry(void *palette, uint32_t index, uint32_t argb) {
  BytePutLe32((uint8_t *)palette + 4 * index, argb);
}
inline uint32_t ImgFileGetPaletteEntry(const void *palette, uint32_t index) {
  return ByteGetLe32((const uint8_t *)palette + 4 * index);
}

// Entry i of a palette handed to a writer; without one, the grey ramp.
inline uint32_t ImgFilePaletteOrGrey(const void *palette, uint32_t index) {
  return palette ? ImgFileGetPaletteEntry(palette, index) : 0xFF000000 | index * 0x010101;
}

// Row converters of the readers, chosen once per file rather than per pixel.
// Pixel sizes are indexed from 0: [0] is one byte a pixel, [3] four.
struct ImgFileRowProcs {
  // Planes of red, green, blue (and alpha) into RGB 888 (ARGB 8888) pixels.
  void (*interleaveRgb)(uint8_t *dest, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                        size_t count);
  void (*interleaveArgb)(uint8_t *dest, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                         const uint8_t *a, size_t count);
  // [from][to], to below from: each pixel cut to its low bytes; null
  // where to is not below from.
  void (*narrow[4][4])(uint8_t *dest, const uint8_t *source, size_t count);
  // Pixels in the opposite order, for rows stored right to left.
  void (*reverse[4])(uint8_t *dest, const uint8_t *source, size_t count);
  // `count` copies of one pixel.
  void (*fill[4])(uint8_t *dest, const uint8_t *pixel, size_t count);
};

// The converters for this CPU (CpuFeatures(), so YV_CPU_MASK applies).
const ImgFileRowProcs &ImgFileRows();
// The portable converters, which the others must match byte for byte.
const ImgFileRowProcs &ImgFileRowsPortable();
