// Converters into and out of the DXT formats, block by block.
#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/img/dxt.h"
#include "engine/gr/img/imgbltconv_internal.h"
#include "engine/gr/img/imgbltdxt_internal.h"

using namespace imgconv;

namespace {

// The 16 ARGB 8888 pixels a block stands for.
void DecodeBlock(uint32_t format, const uint8_t *block, uint32_t pixels[16]) {
  // The format picks the coding, and two formats need their channels rearranged after decoding
  // because the generic decoder does not know what they mean.
  ImgDxtCoding coding = ImgDxtFormatCoding(format);
  ImgDxtDecodeBlock(pixels, block, coding.alphaEnc, coding.colorMode);
  // DXTA carries alpha alone, so its colour becomes white, as in UnpackA8. For DXTN the decoded
  // alpha moves into red and the pixel turns opaque: 0x40FF80FF becomes 0xFF4080FF.
  if (format == GR_FORMAT_DXTA) {
    for (uint32_t i = 0; i < 16; ++i)
      pixels[i] = (pixels[i] & 0xFF000000) | 0x00FFFFFF;
  } else if (format == GR_FORMAT_DXTN) {
    // Red travels in the alpha half.
    for (uint32_t i = 0; i < 16; ++i)
      pixels[i] = 0xFF000000 | (pixels[i] >> 24) << 16 | (pixels[i] & 0xFFFF);
  }
}

// Out of a DXT format, into an unblocked one through its packer.
template <uint32_t DestBytes, ImgPackFn Pack>
class TDxtDecoder : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // The two pitches count different things: sourcePitch steps over a row of blocks, destPitch over
  // a row of pixels, so one source step covers up to four destination rows.
  void Convert(void *dest, const void *, const uint8_t *inversePalette, uint32_t destPitch,
               const void *source, const void *, uint32_t sourcePitch,
               Coord2u dims) const override {
    uint32_t blockBytes = ImgDxtBlockBytes(m_sourceFormat);
    // Rounding up visits the partly covered blocks on the right and bottom edges; a 6 x 6 image
    // has 2 x 2 blocks.
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      const uint8_t *block = (const uint8_t *)source + (size_t)by * sourcePitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, block += blockBytes) {
        uint32_t pixels[16];
        DecodeBlock(m_sourceFormat, block, pixels);
        // A block is decoded in full but only pixels inside the image are written. In a
        // 6-pixel-wide image the second block fills columns 4 and 5, and writing its other two
        // columns would run past the row.
        for (uint32_t j = 0; j < 4 && by * 4 + j < dims.y; ++j) {
          uint8_t *row = (uint8_t *)dest + (size_t)(by * 4 + j) * destPitch;
          for (uint32_t i = 0; i < 4 && bx * 4 + i < dims.x; ++i)
            Pack(row + (size_t)(bx * 4 + i) * DestBytes, pixels[j * 4 + i], inversePalette);
        }
      }
    }
  }
};

// From ARGB 8888 into a DXT format.
class CDxtEncoder : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    ImgDxtCoding coding = ImgDxtFormatCoding(m_destFormat);
    uint32_t blockBytes = ImgDxtBlockBytes(m_destFormat);
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *block = (uint8_t *)dest + (size_t)by * destPitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, block += blockBytes) {
        uint32_t pixels[16];
        // At the edges the gather step repeats pixels already read, so the encoder gets 16 values
        // without reading outside the source.
        ImgDxtGatherBlock((const uint8_t *)source, sourcePitch, dims, bx, by, pixels);
        // Red goes into the alpha half, the counterpart of what DecodeBlock undoes. The red slot
        // gets a constant 0x80, which decoding discards, and the source alpha is lost: 0xFF4080FF
        // becomes 0x408080FF.
        if (m_destFormat == GR_FORMAT_DXTN) {
          for (uint32_t &p : pixels)
            p = ((p >> 16) & 0xFF) << 24 | 0x800000 | (p & 0xFFFF);
        }
        uint32_t words[4];
        uint32_t resultCount;
        // The count of words written has to agree with blockBytes: two words for an 8-byte block,
        // four for a 16-byte one.
        ImgDxtEncodeBlock(words, &resultCount, pixels, coding.alphaEnc, coding.colorMode);
        ImgDxtStoreWords(block, words, resultCount);
      }
    }
  }
};

// ARGB 8888 into DXT3 or DXT5, writing the alpha half only.
class CDxtAlphaHalfEncoder : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    // These are the alpha codings ImgDxtFormatCoding gives for DXT3 and DXT5, so the new half
    // stays readable by their decoders.
    uint32_t alphaEnc = m_destFormat == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT : DXT_ALPHA_INTERP;
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *block = (uint8_t *)dest + (size_t)by * destPitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, block += 16) {
        uint32_t pixels[16];
        ImgDxtGatherBlock((const uint8_t *)source, sourcePitch, dims, bx, by, pixels);
        uint32_t words[4];
        uint32_t resultCount;
        ImgDxtEncodeBlock(words, &resultCount, pixels, alphaEnc, DXT_COLOR_PLAIN);
        ASSERT(resultCount == 4);
        // The encoder builds a whole block, but only its first two words, the alpha half, are
        // stored. Bytes 8 to 15 keep the destination's colour; storing all four words would
        // overwrite it.
        ImgDxtStoreWords(block, words, 2);
      }
    }
  }
};

// ARGB 8888 into DXT1, keeping the destination's colour (preserve rgb) or
// its alpha (preserve alpha) and re-encoding the merged block.
class CDxt1MergeEncoder : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // DXT1 has no separate alpha half to replace, so each destination block is decoded, merged and
  // encoded again. The destination must therefore already hold valid blocks, and the part being
  // kept may shift slightly in the re-encoding.
  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    // Bits set in the mask come from the destination, the others from the source. With 0x00FFFFFF,
    // destination 0xFF102030 and source 0x00AABBCC merge to 0x00102030; with 0xFF000000 they give
    // 0xFFAABBCC.
    uint32_t keepMask = m_flags & GR_BLT_PRESERVE_DEST_RGB ? 0x00FFFFFF : 0xFF000000;
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *block = (uint8_t *)dest + (size_t)by * destPitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, block += 8) {
        uint32_t pixels[16];
        DecodeBlock(GR_FORMAT_DXT1, block, pixels);
        uint32_t last = 0;
        for (uint32_t j = 0; j < 4; ++j) {
          uint32_t y = by * 4 + j;
          for (uint32_t i = 0; i < 4; ++i) {
            uint32_t x = bx * 4 + i;
            // Texels outside the image repeat the last merged pixel instead of keeping the
            // destination's. The first texel of a visited block is always inside, so the initial 0
            // is never stored.
            if (x < dims.x && y < dims.y) {
              uint32_t s =
                  ByteGetLe32((const uint8_t *)source + (size_t)y * sourcePitch + (size_t)x * 4);
              last = (pixels[j * 4 + i] & keepMask) | (s & ~keepMask);
            }
            pixels[j * 4 + i] = last;
          }
        }
        uint32_t words[4];
        uint32_t resultCount;
        ImgDxtEncodeBlock(words, &resultCount, pixels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        ASSERT(resultCount == 2);
        ImgDxtStoreWords(block, words, 2);
      }
    }
  }
};

// DXTA into DXT3 or DXT5 on whole blocks: into the alpha half only (preserve
// rgb), or as a white DXT5 block.
class CDxtaToAlphaHalf : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *d = (uint8_t *)dest + (size_t)by * destPitch;
      const uint8_t *s = (const uint8_t *)source + (size_t)by * sourcePitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, d += 16, s += 8) {
        // DXT3 wants explicit 4-bit alphas, so the block is converted with rounding: alpha 128
        // becomes (15 * 128 + 128) / 255 = 8. The colour half is left alone whatever the flags
        // say.
        if (m_destFormat == GR_FORMAT_DXT3) {
          ImgDxtInterpToExplicit(d, s);
          continue;
        }
        // A DXTA block has the same layout as the alpha half of DXT5, so it is copied without
        // decoding and loses nothing.
        memcpy(d, s, 8);
        if (!(m_flags & GR_BLT_PRESERVE_DEST_RGB)) {
          // Stored little-endian, the first word gives the end colours 0xFFFF and 0xFFFE, and the
          // zero word points all 16 texels at the first one, which is white.
          static const uint32_t s_white[2] = {0xFFFEFFFF, 0};
          ImgDxtStoreWords(d + 8, s_white, 2);
        }
      }
    }
  }
};

// Unpacking into ARGB 8888.
using CDxtUnpacker = TDxtDecoder<4, ImgStoreArgb>;
CDxtUnpacker s_unpackDxt1(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0);
// DXT2 and DXT4 are decoded in premultiplied colour mode, chosen by format inside DecodeBlock, so
// they need no class of their own.
CDxtUnpacker s_unpackDxt2(GR_FORMAT_ARGB8888, GR_FORMAT_DXT2, 0);
CDxtUnpacker s_unpackDxt3(GR_FORMAT_ARGB8888, GR_FORMAT_DXT3, 0);
CDxtUnpacker s_unpackDxt4(GR_FORMAT_ARGB8888, GR_FORMAT_DXT4, 0);
CDxtUnpacker s_unpackDxt5(GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0);
CDxtUnpacker s_unpackDxta(GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0);
CDxtUnpacker s_unpackDxtl(GR_FORMAT_ARGB8888, GR_FORMAT_DXTL, 0);
CDxtUnpacker s_unpackDxtn(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0);

// Packing from ARGB 8888.
CDxtEncoder s_packDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxt2(GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxt4(GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxta(GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxtl(GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 0);
CDxtEncoder s_packDxtn(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0);

// Writing one part of the destination blocks.
CDxtAlphaHalfEncoder s_alphaDxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB);
CDxtAlphaHalfEncoder s_alphaDxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB);
// The flag alone tells the two DXT1 objects apart: Convert reads it to choose the mask, so this
// one takes alpha from the source and the next takes colour.
CDxt1MergeEncoder s_alphaDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB);
CDxt1MergeEncoder s_colorDxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA);
CDxtaToAlphaHalf s_dxt3AlphaFromDxta(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);
CDxtaToAlphaHalf s_dxt5AlphaFromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB);

// Direct pairs.
TDxtDecoder<2, PackRgb565> s_rgb565FromDxt1(GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0);
TDxtDecoder<1, PackL8> s_l8FromDxt1(GR_FORMAT_L8, GR_FORMAT_DXT1, 0);
// DXT1 alpha is one bit per texel, so the A8 result holds only 0 and 255.
TDxtDecoder<1, PackA8> s_a8FromDxt1(GR_FORMAT_A8, GR_FORMAT_DXT1, 0);
// One alpha bit on both sides, so transparency carries over exactly.
TDxtDecoder<2, PackArgb1555> s_argb1555FromDxt1(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0);
TDxtDecoder<2, PackArgb4444> s_argb4444FromDxt2(GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0);
TDxtDecoder<2, PackArgb4444> s_argb4444FromDxt3(GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0);
TDxtDecoder<2, PackArgb4444> s_argb4444FromDxt4(GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0);
TDxtDecoder<2, PackArgb4444> s_argb4444FromDxt5(GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0);
TDxtDecoder<2, PackRgb565> s_rgb565FromDxtl(GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0);
TDxtDecoder<2, PackArgb4444> s_argb4444FromDxta(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0);
// Without the preserve flag the colour half is written as white too, giving complete DXT5 blocks
// that do not depend on what the destination held.
CDxtaToAlphaHalf s_dxt5FromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0);

}  // namespace
