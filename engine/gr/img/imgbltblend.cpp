// Converters that draw the source over what the destination holds, for the
// uncompressed formats, and the XRGB 8888 unpacker that lives beside them.
#include "engine/gr/img/imgbltblend_internal.h"
#include "engine/gr/img/imgbltconv_internal.h"

using namespace imgconv;

namespace {

// The second parameter stays unnamed because this format has no palette, yet it must be there to
// match the ImgUnpackFn signature.
inline uint32_t UnpackXrgb8888(const uint8_t *s, const uint8_t *) {
  // The top byte carries no alpha here, so it is forced to 255: stored 0x12345678 comes out as
  // 0xFF345678.
  return ByteGetLe32(s) | 0xFF000000;
}

// Each destination pixel is unpacked to ARGB 8888 (through the destination
// palette when it has one), blended under the source and packed again.
template <uint32_t DestBytes, ImgUnpackFn UnpackDest, ImgPackFn PackDest, uint32_t SourceBytes,
          ImgUnpackFn UnpackSource>
class TBlendConverter : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // Works in place, one pixel at a time, with pitches counted in bytes. The palettes and the
  // inverse table are only passed on to the pack and unpack functions. A zero width or height
  // writes nothing.
  void Convert(void *dest, const void *destPalette, const uint8_t *inversePalette,
               uint32_t destPitch, const void *source, const void *sourcePalette,
               uint32_t sourcePitch, Coord2u dims) const override {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
      for (uint32_t x = 0; x < dims.x; ++x) {
        uint8_t *dp = d + x * DestBytes;
        uint32_t src = UnpackSource(s + x * SourceBytes, (const uint8_t *)sourcePalette);
        // The destination must be read before PackDest, which overwrites the same bytes.
        uint32_t dst = UnpackDest(dp, (const uint8_t *)destPalette);
        // Every pixel is written back, even at weight 0, so an invisible source leaves the
        // destination alone only if PackDest undoes UnpackDest exactly.
        PackDest(dp, ImgBlendArgb(src, dst), inversePalette);
      }
    }
  }
};

template <uint32_t DestBytes, ImgUnpackFn UnpackDest, ImgPackFn PackDest>
using TBlendFromArgb = TBlendConverter<DestBytes, UnpackDest, PackDest, 4, ImgLoadArgb>;

// One alpha bit: a pixel either replaces the destination's or is not drawn.
class CBlendArgb1555 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // With one alpha bit there is nothing to weight, so pixels are copied as whole 16-bit words
  // without unpacking.
  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
      for (uint32_t x = 0; x < dims.x; ++x) {
        uint32_t v = ByteGetLe16(s + 2 * x);
        // Bit 15 is the alpha. 0xFC00 over 0x001F is stored whole and brings its set alpha bit
        // along; 0x7C00 over 0x801F is skipped, so the destination keeps both colour and alpha.
        if (v & 0x8000)
          BytePutLe16(d + 2 * x, v);
      }
    }
  }
};

// Palette colours are not mixed: the source colour where it is opaque
// enough, else the destination's, looked up again in the inverse table.
class CBlendP8 : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  void Convert(void *dest, const void *destPalette, const uint8_t *inversePalette,
               uint32_t destPitch, const void *source, const void *sourcePalette,
               uint32_t sourcePitch, Coord2u dims) const override {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
      for (uint32_t x = 0; x < dims.x; ++x) {
        uint32_t color = UnpackP8(s + x, (const uint8_t *)sourcePalette);
        // Tests the top alpha bit, so the cut lies between 127 and 128: 0x7F00FF00 is passed over
        // and 0x80FF0000 is drawn.
        if (!(color & 0x80000000))
          color = UnpackP8(d + x, (const uint8_t *)destPalette);
        // A source index means nothing in the destination's palette, so the colour is what gets
        // looked up. A kept destination colour takes the same way and may come back as a different
        // index.
        PackP8(d + x, color, inversePalette);
      }
    }
  }
};

// Flags 0 make this a plain conversion, unlike the blends below. The destination format comes
// first, then the source.
TImgUnpacker<4, UnpackXrgb8888> s_unpackXrgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0);

// Each format over itself.
TBlendFromArgb<4, ImgLoadArgb, ImgStoreArgb> s_blendArgb8888(GR_FORMAT_ARGB8888,
                                                             GR_FORMAT_ARGB8888, GR_BLT_BLEND);
// The top byte is read through ImgLoadArgb, not UnpackXrgb8888, so it does act as the source's
// alpha: 0x80FF0000 over 0x000000FF gives 0x80880077.
TBlendFromArgb<4, ImgLoadArgb, ImgStoreArgb> s_blendXrgb8888(GR_FORMAT_XRGB8888,
                                                             GR_FORMAT_XRGB8888, GR_BLT_BLEND);
// 0x8F00 over 0xF00F: alpha 8 widens to 136 and weighs 8, red becomes 136 and blue 119, which pack
// to 8 and 7. With the larger alpha the result is 0xF807.
TBlendConverter<2, UnpackArgb4444, PackArgb4444, 2, UnpackArgb4444> s_blendArgb4444(
    GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND);
CBlendArgb1555 s_blendArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND);
TBlendConverter<2, UnpackAl88, PackAl88, 2, UnpackAl88> s_blendAl88(GR_FORMAT_AL88, GR_FORMAT_AL88,
                                                                    GR_BLT_BLEND);
TBlendConverter<1, UnpackAl44, PackAl44, 1, UnpackAl44> s_blendAl44(GR_FORMAT_AL44, GR_FORMAT_AL44,
                                                                    GR_BLT_BLEND);
// The luminance byte weights itself.
TBlendConverter<1, UnpackAl8, PackL8, 1, UnpackAl8> s_blendAl8(GR_FORMAT_AL8, GR_FORMAT_AL8,
                                                               GR_BLT_BLEND);
// Only the larger alpha survives packing, so a pixel can rise but not fall: 0x10 over 0x80 stays
// 0x80.
TBlendConverter<1, UnpackA8, PackA8, 1, UnpackA8> s_blendA8(GR_FORMAT_A8, GR_FORMAT_A8,
                                                            GR_BLT_BLEND);
CBlendP8 s_blendP8(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND);

// ARGB 8888 over every uncompressed format that can show it.
TBlendFromArgb<4, ImgLoadArgb, ImgStoreArgb> s_blendXrgb8888FromArgb(
    GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
TBlendFromArgb<2, UnpackArgb4444, PackArgb4444> s_blendArgb4444FromArgb(
    GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
// Colours are mixed here, unlike in CBlendArgb1555, since the source has eight alpha bits. Alpha
// 127 over a clear bit still mixes at weight 7 but leaves the bit clear; 128 sets it.
TBlendFromArgb<2, UnpackArgb1555, PackArgb1555> s_blendArgb1555FromArgb(
    GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
TBlendFromArgb<3, UnpackRgb888, PackRgb888> s_blendRgb888FromArgb(GR_FORMAT_RGB888,
                                                                  GR_FORMAT_ARGB8888, GR_BLT_BLEND);
TBlendFromArgb<2, UnpackRgb565, PackRgb565> s_blendRgb565FromArgb(GR_FORMAT_RGB565,
                                                                  GR_FORMAT_ARGB8888, GR_BLT_BLEND);
TBlendFromArgb<2, UnpackRgb555, PackRgb555> s_blendRgb555FromArgb(GR_FORMAT_RGB555,
                                                                  GR_FORMAT_ARGB8888, GR_BLT_BLEND);
TBlendFromArgb<2, UnpackAl88, PackAl88> s_blendAl88FromArgb(GR_FORMAT_AL88, GR_FORMAT_ARGB8888,
                                                            GR_BLT_BLEND);
TBlendFromArgb<1, UnpackAl44, PackAl44> s_blendAl44FromArgb(GR_FORMAT_AL44, GR_FORMAT_ARGB8888,
                                                            GR_BLT_BLEND);
// The destination is read with UnpackL8 rather than UnpackAl8: the weight comes from the ARGB
// source, and PackL8 keeps just the luminance.
TBlendFromArgb<1, UnpackL8, PackL8> s_blendAl8FromArgb(GR_FORMAT_AL8, GR_FORMAT_ARGB8888,
                                                       GR_BLT_BLEND);
TBlendFromArgb<1, UnpackL8, PackL8> s_blendL8FromArgb(GR_FORMAT_L8, GR_FORMAT_ARGB8888,
                                                      GR_BLT_BLEND);
TBlendFromArgb<1, UnpackA8, PackA8> s_blendA8FromArgb(GR_FORMAT_A8, GR_FORMAT_ARGB8888,
                                                      GR_BLT_BLEND);
// Mixes in full colour and then looks the result up, where CBlendP8 picks one colour or the other.
// The looked up alpha is the larger of the two.
TBlendFromArgb<1, UnpackP8, PackP8> s_blendP8FromArgb(GR_FORMAT_P8, GR_FORMAT_ARGB8888,
                                                      GR_BLT_BLEND);

}  // namespace
