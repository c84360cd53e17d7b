// What the converters working on DXT blocks share: each format's block size
// and how its blocks are coded.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgbltconv_internal.h"
#include "engine/gr/img/imgfmt.h"

inline uint32_t ImgDxtBlockBytes(uint32_t format) {
  return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

// How each format's blocks are encoded: alpha encoding and colour mode.
struct ImgDxtCoding {
  uint32_t alphaEnc;
  uint32_t colorMode;
};

inline ImgDxtCoding ImgDxtFormatCoding(uint32_t format) {
  switch (format) {
    case GR_FORMAT_DXT1: return {DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN};
    case GR_FORMAT_DXT2: return {DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED};
    case GR_FORMAT_DXT3: return {DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN};
    case GR_FORMAT_DXT4: return {DXT_ALPHA_INTERP, DXT_COLOR_PREMULTIPLIED};
    case GR_FORMAT_DXTA: return {DXT_ALPHA_INTERP, DXT_COLOR_ALPHA_ONLY};
    case GR_FORMAT_DXTL: return {DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS};
    default: return {DXT_ALPHA_INTERP, DXT_COLOR_PLAIN};  // DXT5, DXTN
  }
}

inline void ImgDxtStoreWords(uint8_t *block, const uint32_t *words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    BytePutLe32(block + 4 * i, words[i]);
}

// Gathers the 16 pixels of block (bx, by) of an image of `Bytes`-byte
// pixels; a position outside dims repeats the last pixel gathered before it.
template <uint32_t Bytes = 4, ImgUnpackFn Unpack = ImgLoadArgb>
void ImgDxtGatherBlock(const uint8_t *source, uint32_t pitch, Coord2u dims, uint32_t bx,
                       uint32_t by, uint32_t pixels[16]) {
  uint32_t last = 0;
  for (uint32_t j = 0; j < 4; ++j) {
    uint32_t y = by * 4 + j;
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t x = bx * 4 + i;
      if (x < dims.x && y < dims.y)
        last = Unpack(source + (size_t)y * pitch + (size_t)x * Bytes, nullptr);
      pixels[j * 4 + i] = last;
    }
  }
}

// A DXT block by what its alpha says about all 16 texels.
enum : uint32_t {
  IMG_DXT_BLOCK_MIXED = 0,
  IMG_DXT_BLOCK_OPAQUE = 1,
  IMG_DXT_BLOCK_TRANSPARENT = 2,
};

// DXT1 by its colour half; DXT2 and DXT3 by the explicit alphas; the others
// by the interpolated alpha half. Only the usual encodings of all-255 and
// all-0 are recognised; anything else counts as mixed.
inline uint32_t ImgDxtClassifyBlock(uint32_t format, const uint8_t *block) {
  switch (format) {
    case GR_FORMAT_DXT1:
      if (ByteGetLe16(block) > ByteGetLe16(block + 2))
        return IMG_DXT_BLOCK_OPAQUE;
      return ByteGetLe32(block + 4) == 0xFFFFFFFF ? IMG_DXT_BLOCK_TRANSPARENT
                                                  : IMG_DXT_BLOCK_MIXED;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: {
      uint32_t w0 = ByteGetLe32(block);
      uint32_t w1 = ByteGetLe32(block + 4);
      if (w0 == 0xFFFFFFFF && w1 == 0xFFFFFFFF)
        return IMG_DXT_BLOCK_OPAQUE;
      return !w0 && !w1 ? IMG_DXT_BLOCK_TRANSPARENT : IMG_DXT_BLOCK_MIXED;
    }
    default: {
      uint32_t a0 = block[0];
      uint32_t a1 = block[1];
      uint32_t g0 = block[2] | (uint32_t)block[3] << 8 | (uint32_t)block[4] << 16;
      uint32_t g1 = block[5] | (uint32_t)block[6] << 8 | (uint32_t)block[7] << 16;
      if ((a0 == 255 && !g0 && !g1) || (a0 <= a1 && g0 == 0xFFFFFF && g1 == 0xFFFFFF))
        return IMG_DXT_BLOCK_OPAQUE;
      if ((!a1 && g0 == 0x249249 && g1 == 0x249249) || (!a0 && !g0 && !g1))
        return IMG_DXT_BLOCK_TRANSPARENT;
      return IMG_DXT_BLOCK_MIXED;
    }
  }
}

// Encodes 16 texels in a format's coding and stores the block.
inline void ImgDxtEncodeStore(uint8_t *block, uint32_t format, uint32_t pixels[16]) {
  ImgDxtCoding coding = ImgDxtFormatCoding(format);
  uint32_t words[4];
  uint32_t resultCount;
  ImgDxtEncodeBlock(words, &resultCount, pixels, coding.alphaEnc, coding.colorMode);
  if (ImgDxtBlockBytes(format) == 8)
    ASSERT(resultCount == 2);
  else
    ASSERT(resultCount == 4);
  ImgDxtStoreWords(block, words, resultCount);
}

// An interpolated alpha half as sixteen 4-bit alphas, each rounded.
inline void ImgDxtInterpToExplicit(uint8_t out[8], const uint8_t *alphaHalf) {
  uint32_t pixels[16] = {};
  ImgDxtDecodeInterpAlpha(pixels, alphaHalf);
  for (uint32_t i = 0; i < 8; ++i) {
    uint32_t lo = (15 * (pixels[2 * i] >> 24) + 128) / 255;
    uint32_t hi = (15 * (pixels[2 * i + 1] >> 24) + 128) / 255;
    out[i] = (uint8_t)(lo | hi << 4);
  }
}
