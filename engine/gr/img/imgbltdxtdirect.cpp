// Conversions between DXT formats that work on the blocks: the colour half
// moves unchanged and only the alpha is rebuilt, so colours lose nothing to
// a second encoding. Also the alpha transfers between blocks of one format
// and the ARGB 4444 packer into DXT5.
#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/img/imgbltconv_internal.h"
#include "engine/gr/img/imgbltdxt_internal.h"

using namespace imgconv;

namespace {

// The shared walk: one call per block pair, rows of blocks by the pitches.
template <class Op>
void ForEachBlockPair(void *dest, uint32_t destPitch, uint32_t destBytes, const void *source,
                      uint32_t sourcePitch, uint32_t sourceBytes, Coord2u dims, Op op) {
  for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
    uint8_t *d = (uint8_t *)dest + (size_t)by * destPitch;
    const uint8_t *s = (const uint8_t *)source + (size_t)by * sourcePitch;
    for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, d += destBytes, s += sourceBytes)
      op(d, s);
  }
}

// Which texels of a DXT1 block are transparent: bit i for texel i.
uint32_t Dxt1TransparentMask(const uint8_t *block) {
  if (ByteGetLe16(block) > ByteGetLe16(block + 2))
    return 0;
  uint32_t indices = ByteGetLe32(block + 4);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 16; ++i)
    mask |= (((indices >> (2 * i)) & 3) == 3) << i;
  return mask;
}

// DXT1 into DXT3 or DXT5: the colour half moves, the alpha half says which
// texels were transparent.
class CDxtFromDxt1 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    bool explicitAlpha = m_destFormat == GR_FORMAT_DXT3;
    ForEachBlockPair(dest, destPitch, 16, source, sourcePitch, 8, dims,
                     [explicitAlpha](uint8_t *d, const uint8_t *s) {
                       uint32_t transparent = Dxt1TransparentMask(s);
                       uint32_t words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
                       if (transparent && explicitAlpha) {
                         for (uint32_t i = 0; i < 16; ++i) {
                           if (transparent >> i & 1)
                             words[i / 8] &= ~(0xFu << (4 * (i % 8)));
                         }
                       } else if (transparent) {
                         uint32_t pixels[16];
                         for (uint32_t i = 0; i < 16; ++i)
                           pixels[i] = transparent >> i & 1 ? 0 : 0xFF000000;
                         ImgDxtEncodeInterpAlpha(words, pixels);
                       }
                       ImgDxtStoreWords(d, words, 2);
                       memcpy(d + 8, s, 8);
                     });
  }
};

// DXT3 into DXT1: a block that is wholly opaque or transparent keeps its
// colours; partial alpha needs a new colour half.
class CDxt1FromDxt3 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ForEachBlockPair(dest, destPitch, 8, source, sourcePitch, 16, dims,
                     [](uint8_t *d, const uint8_t *s) {
                       uint32_t kind = ImgDxtClassifyBlock(GR_FORMAT_DXT3, s);
                       if (kind == IMG_DXT_BLOCK_OPAQUE) {
                         memcpy(d, s + 8, 8);
                       } else if (kind == IMG_DXT_BLOCK_TRANSPARENT) {
                         uint32_t color0 = ByteGetLe16(s + 8);
                         uint32_t words[2] = {color0 | color0 << 16, 0xFFFFFFFF};
                         ImgDxtStoreWords(d, words, 2);
                       } else {
                         uint32_t pixels[16];
                         ImgDxtDecodeBlock(pixels, s, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
                         ImgDxtEncodeStore(d, GR_FORMAT_DXT1, pixels);
                       }
                     });
  }
};

// DXT5 into DXT3: each interpolated alpha rounded to a nibble.
class CDxt3FromDxt5 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ForEachBlockPair(dest, destPitch, 16, source, sourcePitch, 16, dims,
                     [](uint8_t *d, const uint8_t *s) {
                       ImgDxtInterpToExplicit(d, s);
                       memcpy(d + 8, s + 8, 8);
                     });
  }
};

// DXTL into DXT1: the brightness multiplied back into the colour.
class CDxt1FromDxtl : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ForEachBlockPair(dest, destPitch, 8, source, sourcePitch, 16, dims,
                     [](uint8_t *d, const uint8_t *s) {
                       uint32_t kind = ImgDxtClassifyBlock(GR_FORMAT_DXTL, s);
                       if (kind == IMG_DXT_BLOCK_OPAQUE) {
                         memcpy(d, s + 8, 8);
                       } else if (kind == IMG_DXT_BLOCK_TRANSPARENT) {
                         // No brightness is black, not transparent.
                         static const uint32_t s_black[2] = {0x00000001, 0x55555555};
                         ImgDxtStoreWords(d, s_black, 2);
                       } else {
                         uint32_t pixels[16];
                         ImgDxtDecodeBlock(pixels, s, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
                         uint32_t words[4];
                         uint32_t resultCount;
                         ImgDxtEncodeBlock(words, &resultCount, pixels, DXT_ALPHA_NONE,
                                           DXT_COLOR_PREMULTIPLIED);
                         ASSERT(resultCount == 2);
                         ImgDxtStoreWords(d, words, 2);
                       }
                     });
  }
};

// DXT1 onto DXT1 keeping the destination's colours: only the source's
// transparency is carried over. A block whose transparency does not change
// stays bit for bit; any other is decoded, given the source's alpha and
// encoded again, so that its colours survive.
class CDxt1AlphaFromDxt1 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ForEachBlockPair(dest, destPitch, 8, source, sourcePitch, 8, dims,
                     [](uint8_t *d, const uint8_t *s) {
                       uint32_t transparent = Dxt1TransparentMask(s);
                       if (transparent == Dxt1TransparentMask(d))
                         return;
                       uint32_t pixels[16];
                       ImgDxtDecodeBlock(pixels, d, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
                       for (uint32_t i = 0; i < 16; ++i) {
                         uint32_t alpha = transparent >> i & 1 ? 0 : 0xFF000000;
                         pixels[i] = (pixels[i] & 0xFFFFFF) | alpha;
                       }
                       ImgDxtEncodeStore(d, GR_FORMAT_DXT1, pixels);
                     });
  }
};

// DXT3 onto DXT3, DXT5 onto DXT5: the source's alpha half over the
// destination's.
class CDxtAlphaHalfCopy : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ForEachBlockPair(dest, destPitch, 16, source, sourcePitch, 16, dims,
                     [](uint8_t *d, const uint8_t *s) { memcpy(d, s, 8); });
  }
};

// ARGB 4444 packed straight into DXT5 blocks.
class CDxt5FromArgb4444 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *block = (uint8_t *)dest + (size_t)by * destPitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, block += 16) {
        uint32_t pixels[16];
        ImgDxtGatherBlock<2, UnpackArgb4444>((const uint8_t *)source, sourcePitch, dims, bx, by,
                                             pixels);
        ImgDxtEncodeStore(block, GR_FORMAT_DXT5, pixels);
      }
    }
  }
};

CDxtFromDxt1 s_dxt3FromDxt1(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0);
CDxtFromDxt1 s_dxt5FromDxt1(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0);
CDxt1FromDxt3 s_dxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0);
CDxt3FromDxt5 s_dxt3FromDxt5(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0);
CDxt1FromDxtl s_dxt1FromDxtl(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0);
CDxt1AlphaFromDxt1 s_dxt1AlphaFromDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB);
CDxtAlphaHalfCopy s_dxt3AlphaFromDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB);
CDxtAlphaHalfCopy s_dxt5AlphaFromDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB);
CDxt5FromArgb4444 s_dxt5FromArgb4444(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0);

}  // namespace
