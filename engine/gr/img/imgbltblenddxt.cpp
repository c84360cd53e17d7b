// Converters that draw a DXT image, or ARGB pixels, over a DXT image: each
// destination block is decoded, merged with the source texel by texel and
// encoded again. Source blocks that are wholly opaque or transparent take
// a shortcut that moves bits instead, which spares the costly encoder.
#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/img/imgbltblend_internal.h"
#include "engine/gr/img/imgbltconv_internal.h"
#include "engine/gr/img/imgbltdxt_internal.h"

using namespace imgconv;

namespace {

// What an opaque source block does instead of the merge.
enum : uint32_t {
  SHORTCUT_NONE,
  SHORTCUT_BLOCK,           // copy the source block
  SHORTCUT_COLOR_HALF,      // copy its colour half over the destination's
  SHORTCUT_ALPHA_HALF,      // copy its alpha half over the destination's
  SHORTCUT_DXT1_FROM_COLOR  // its colour half becomes the DXT1 block
};

// Premultiplied colours added a byte at a time; a byte that carries out
// becomes 255.
uint32_t AddSaturated(uint32_t a, uint32_t b) {
  ASSERT(!(a & ~0xffffff));
  ASSERT(!(b & ~0xffffff));
  uint32_t low = (a & 0x7F7F7F) + (b & 0x7F7F7F);
  uint32_t sum = low ^ ((a ^ b) & 0x808080);
  uint32_t carry = ((a & b) | ((a | b) & ~sum)) & 0x808080;
  return sum | (carry >> 7) * 0xFF;
}

class CDxtBlend : public CImgBltConverter {
public:
  CDxtBlend(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, uint32_t shortcut)
      : CImgBltConverter(destFormat, sourceFormat, flags), m_shortcut(shortcut) {}

  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    uint32_t destBytes = ImgDxtBlockBytes(m_destFormat);
    bool dxtSource = ImgFmtClassify(m_sourceFormat) & IMG_FMT_COMPRESSED;
    for (uint32_t by = 0; by < (dims.y + 3) / 4; ++by) {
      uint8_t *d = (uint8_t *)dest + (size_t)by * destPitch;
      const uint8_t *s = (const uint8_t *)source + (size_t)by * sourcePitch;
      for (uint32_t bx = 0; bx < (dims.x + 3) / 4; ++bx, d += destBytes) {
        if (dxtSource) {
          BlendBlock(d, s);
          s += ImgDxtBlockBytes(m_sourceFormat);
        } else {
          BlendPixels(d, s, sourcePitch, dims, bx, by);
        }
      }
    }
  }

private:
  uint32_t m_shortcut;

  // One texel: the source over the destination, or only its alpha where
  // the destination's colour is kept.
  uint32_t Merge(uint32_t s, uint32_t d, bool premultiplied) const {
    uint32_t sa = s >> 24;
    uint32_t da = d >> 24;
    uint32_t larger = sa > da ? sa : da;
    if (m_flags & GR_BLT_PRESERVE_DEST_RGB)
      return larger << 24 | (d & 0xFFFFFF);
    uint32_t weight = ImgBlendWeight(sa);
    uint32_t rgb = premultiplied ? AddSaturated(s & 0xFFFFFF, ImgBlendRgb(weight, 0, d))
                                 : ImgBlendRgb(weight, s, d);
    uint32_t alpha = m_flags & GR_BLT_PRESERVE_DEST_ALPHA ? da : larger;
    return alpha << 24 | rgb;
  }

  bool TakeShortcut(uint8_t *d, const uint8_t *s) const {
    switch (m_shortcut) {
      case SHORTCUT_BLOCK: memcpy(d, s, ImgDxtBlockBytes(m_destFormat)); return true;
      case SHORTCUT_COLOR_HALF: memcpy(d + 8, s + 8, 8); return true;
      case SHORTCUT_ALPHA_HALF: memcpy(d, s, 8); return true;
      case SHORTCUT_DXT1_FROM_COLOR:
        // Keeping the destination's alpha: only a destination without
        // transparent texels can simply take the source colours.
        if ((m_flags & GR_BLT_PRESERVE_DEST_ALPHA) && ByteGetLe16(d) <= ByteGetLe16(d + 2))
          return false;
        memcpy(d, s + 8, 8);
        return true;
      default: return false;
    }
  }

  void BlendBlock(uint8_t *d, const uint8_t *s) const {
    uint32_t kind = ImgDxtClassifyBlock(m_sourceFormat, s);
    if (kind == IMG_DXT_BLOCK_TRANSPARENT)
      return;
    if (kind == IMG_DXT_BLOCK_OPAQUE && TakeShortcut(d, s))
      return;
    // The source colour stays premultiplied where it is stored so.
    uint32_t src[16];
    ImgDxtDecodeBlock(src, s, ImgDxtFormatCoding(m_sourceFormat).alphaEnc, DXT_COLOR_PLAIN);
    ImgDxtCoding destCoding = ImgDxtFormatCoding(m_destFormat);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, d, destCoding.alphaEnc, destCoding.colorMode);
    bool premultiplied = ImgDxtFormatCoding(m_sourceFormat).colorMode == DXT_COLOR_PREMULTIPLIED;
    for (uint32_t i = 0; i < 16; ++i)
      texels[i] = Merge(src[i], texels[i], premultiplied);
    ImgDxtEncodeStore(d, m_destFormat, texels);
  }

  // Texels outside the rectangle keep their decoded values.
  void BlendPixels(uint8_t *d, const uint8_t *source, uint32_t sourcePitch, Coord2u dims,
                   uint32_t bx, uint32_t by) const {
    ImgDxtCoding destCoding = ImgDxtFormatCoding(m_destFormat);
    uint32_t texels[16];
    ImgDxtDecodeBlock(texels, d, destCoding.alphaEnc, destCoding.colorMode);
    bool wide = m_sourceFormat == GR_FORMAT_ARGB8888;
    for (uint32_t j = 0; j < 4 && by * 4 + j < dims.y; ++j) {
      const uint8_t *row = source + (size_t)(by * 4 + j) * sourcePitch;
      for (uint32_t i = 0; i < 4 && bx * 4 + i < dims.x; ++i) {
        uint32_t x = bx * 4 + i;
        uint32_t s = wide ? ImgLoadArgb(row + 4 * (size_t)x, nullptr)
                          : UnpackArgb4444(row + 2 * (size_t)x, nullptr);
        texels[j * 4 + i] = Merge(s, texels[j * 4 + i], false);
      }
    }
    ImgDxtEncodeStore(d, m_destFormat, texels);
  }
};

constexpr uint32_t BLEND = GR_BLT_BLEND;
constexpr uint32_t BLEND_KEEP_ALPHA = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
constexpr uint32_t BLEND_KEEP_RGB = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;

// DXT over DXT.
CDxtBlend s_blendDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt1KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_DXT1, BLEND_KEEP_ALPHA, SHORTCUT_NONE);
CDxtBlend s_blendDxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt2KeepAlpha(GR_FORMAT_DXT2, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA,
                               SHORTCUT_COLOR_HALF);
CDxtBlend s_blendDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt3KeepAlpha(GR_FORMAT_DXT3, GR_FORMAT_DXT3, BLEND_KEEP_ALPHA,
                               SHORTCUT_COLOR_HALF);
CDxtBlend s_blendDxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt4KeepAlpha(GR_FORMAT_DXT4, GR_FORMAT_DXT4, BLEND_KEEP_ALPHA,
                               SHORTCUT_COLOR_HALF);
CDxtBlend s_blendDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt5KeepAlpha(GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA,
                               SHORTCUT_COLOR_HALF);
CDxtBlend s_blendDxt5KeepRgb(GR_FORMAT_DXT5, GR_FORMAT_DXT5, BLEND_KEEP_RGB, SHORTCUT_ALPHA_HALF);
CDxtBlend s_blendDxt3FromDxt2(GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND, SHORTCUT_BLOCK);
CDxtBlend s_blendDxt3FromDxt2KeepAlpha(GR_FORMAT_DXT3, GR_FORMAT_DXT2, BLEND_KEEP_ALPHA,
                                       SHORTCUT_COLOR_HALF);
CDxtBlend s_blendDxt1FromDxt2(GR_FORMAT_DXT1, GR_FORMAT_DXT2, BLEND, SHORTCUT_DXT1_FROM_COLOR);
CDxtBlend s_blendDxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3, BLEND, SHORTCUT_DXT1_FROM_COLOR);
CDxtBlend s_blendDxt1FromDxt5KeepAlpha(GR_FORMAT_DXT1, GR_FORMAT_DXT5, BLEND_KEEP_ALPHA,
                                       SHORTCUT_DXT1_FROM_COLOR);

// Pixels over DXT.
#define IMG_BLEND_FROM_ARGB(fmt)                                                             \
  CDxtBlend s_blend##fmt##FromArgb(GR_FORMAT_##fmt, GR_FORMAT_ARGB8888, BLEND, SHORTCUT_NONE); \
  CDxtBlend s_blend##fmt##FromArgbKeepAlpha(GR_FORMAT_##fmt, GR_FORMAT_ARGB8888,               \
                                            BLEND_KEEP_ALPHA, SHORTCUT_NONE)
IMG_BLEND_FROM_ARGB(DXT1);
IMG_BLEND_FROM_ARGB(DXT2);
IMG_BLEND_FROM_ARGB(DXT3);
IMG_BLEND_FROM_ARGB(DXT4);
IMG_BLEND_FROM_ARGB(DXT5);
IMG_BLEND_FROM_ARGB(DXTA);
IMG_BLEND_FROM_ARGB(DXTL);
#undef IMG_BLEND_FROM_ARGB
CDxtBlend s_blendDxt5FromArgb4444(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, BLEND, SHORTCUT_NONE);

}  // namespace
