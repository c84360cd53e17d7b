// Building blocks of the pixel converters: per-pixel loads and stores of
// ARGB 8888 values and the converter templates built from them.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgpal.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgprec.h"

// Reads one pixel as ARGB 8888; palette is the source palette or null.
using ImgUnpackFn = uint32_t (*)(const uint8_t *source, const uint8_t *palette);
// Writes one ARGB 8888 pixel; inverse is the destination's inverse palette.
using ImgPackFn = void (*)(uint8_t *dest, uint32_t argb, const uint8_t *inverse);

// Nothing is masked, so each channel must already be within 0 to 255; a larger value would spill
// into the channel above it.
inline uint32_t ImgArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Luminance with weights that sum to 65,793, so white gives 255.
inline uint32_t ImgLuminance(uint32_t argb) {
  // A grey comes back unchanged: 65,793 is 65,536 + 257, and 257 * 255 = 65,535 is too small to
  // carry past the shift. Pure red gives 14443 * 255 >> 16 = 56. Alpha plays no part.
  return (14443 * ((argb >> 16) & 0xFF) + 46649 * ((argb >> 8) & 0xFF) + 4701 * (argb & 0xFF)) >>
         16;
}

// The unused palette parameter is there to match ImgUnpackFn, so that this can serve as the
// unpacker of TImgPacker.
inline uint32_t ImgLoadArgb(const uint8_t *source, const uint8_t *) {
  return ByteGetLe32(source);
}
inline void ImgStoreArgb(uint8_t *dest, uint32_t argb, const uint8_t *) {
  BytePutLe32(dest, argb);
}

// The RGB 565 value an ARGB 8888 colour looks up in an inverse palette.
inline uint32_t ImgRgb565(uint32_t argb) {
  // Red lands in bits 11 to 15, green in 5 to 10 and blue in 0 to 4. PackRgb565 stores this value
  // and PackP8 uses it as a table index, so a change of layout or rounding affects both.
  return ImgPrecDn8(IMG_PREC_DN_5_8, (argb >> 16) & 0xFF) << 11 |
         ImgPrecDn8(IMG_PREC_DN_6_8, (argb >> 8) & 0xFF) << 5 |
         ImgPrecDn8(IMG_PREC_DN_5_8, argb & 0xFF);
}

namespace imgconv {

// The Up helpers widen a field to 8 bits and expect it already cut down to its own width, which is
// why the unpackers shift and mask first.
inline uint32_t Up4(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_4, v);
}
inline uint32_t Up5(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_5, v);
}
inline uint32_t Up6(uint32_t v) {
  return ImgPrecUp8(IMG_PREC_UP_8_6, v);
}
inline uint32_t Dn4(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_4_8, v);
}
inline uint32_t Dn5(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_5_8, v);
}
inline uint32_t Dn6(uint32_t v) {
  return ImgPrecDn8(IMG_PREC_DN_6_8, v);
}

inline uint32_t UnpackArgb4444(const uint8_t *s, const uint8_t *) {
  uint32_t v = ByteGetLe16(s);
  return ImgArgb(Up4(v >> 12), Up4((v >> 8) & 15), Up4((v >> 4) & 15), Up4(v & 15));
}
// The single alpha bit becomes 0 or 255, with nothing between.
inline uint32_t UnpackArgb1555(const uint8_t *s, const uint8_t *) {
  uint32_t v = ByteGetLe16(s);
  return ImgArgb(v & 0x8000 ? 255 : 0, Up5((v >> 10) & 31), Up5((v >> 5) & 31), Up5(v & 31));
}
inline uint32_t UnpackRgb888(const uint8_t *s, const uint8_t *) {
  return ImgArgb(255, s[2], s[1], s[0]);
}
inline uint32_t UnpackRgb565(const uint8_t *s, const uint8_t *) {
  uint32_t v = ByteGetLe16(s);
  return ImgArgb(255, Up5(v >> 11), Up6((v >> 5) & 63), Up5(v & 31));
}
// Bit 15 is ignored and the pixel is opaque whatever it holds.
inline uint32_t UnpackRgb555(const uint8_t *s, const uint8_t *) {
  uint32_t v = ByteGetLe16(s);
  return ImgArgb(255, Up5((v >> 10) & 31), Up5((v >> 5) & 31), Up5(v & 31));
}
inline uint32_t UnpackAl88(const uint8_t *s, const uint8_t *) {
  return ImgArgb(s[1], s[0], s[0], s[0]);
}
inline uint32_t UnpackAl44(const uint8_t *s, const uint8_t *) {
  uint32_t l = Up4(s[0] & 15);
  return ImgArgb(Up4(s[0] >> 4), l, l, l);
}
// The one byte serves as both alpha and grey, so 128 unpacks to 0x80808080.
inline uint32_t UnpackAl8(const uint8_t *s, const uint8_t *) {
  return ImgArgb(s[0], s[0], s[0], s[0]);
}
inline uint32_t UnpackL8(const uint8_t *s, const uint8_t *) {
  return ImgArgb(255, s[0], s[0], s[0]);
}
// The missing colour is taken as white, leaving the alpha to carry the image.
inline uint32_t UnpackA8(const uint8_t *s, const uint8_t *) {
  return ImgArgb(s[0], 255, 255, 255);
}
inline uint32_t UnpackR32f(const uint8_t *s, const uint8_t *) {
  uint32_t bits = ByteGetLe32(s);
  float f;
  memcpy(&f, &bits, 4);
  // Pixels are data: a negative, huge or NaN value is clamped rather than
  // allowed to stop the program in the conversion's range check.
  float scaled = 255.0f * f;
  // The negated test also catches NaN, for which every ordered comparison is false, and turns it
  // into 0. The upper limit is 2^22 - 1, whose low byte is 255, so infinity comes out white.
  if (!(scaled >= 0.0f))
    scaled = 0.0f;
  else if (scaled > 4194303.0f)
    scaled = 4194303.0f;
  uint32_t v = MathFloorToUnsigned(scaled) & 0xFF;
  return ImgArgb(255, v, v, v);
}
// Palette entries are 4-byte little-endian ARGB values, so index 255 reads bytes 1020 to 1023. The
// palette must not be null.
inline uint32_t UnpackP8(const uint8_t *s, const uint8_t *palette) {
  return ByteGetLe32(palette + 4 * s[0]);
}
// The stored bytes are signed, and adding 128 moves them to the unsigned range: 0x80 (-128) gives
// 0, 0 gives 128 and 0x7F gives 255. Blue is fixed at 255.
inline uint32_t UnpackVu88(const uint8_t *s, const uint8_t *) {
  return ImgArgb(255, (s[0] + 128) & 0xFF, (s[1] + 128) & 0xFF, 255);
}

inline uint32_t A(uint32_t argb) {
  return argb >> 24;
}
inline uint32_t R(uint32_t argb) {
  return (argb >> 16) & 0xFF;
}
inline uint32_t G(uint32_t argb) {
  return (argb >> 8) & 0xFF;
}
inline uint32_t B(uint32_t argb) {
  return argb & 0xFF;
}

// The source alpha is written into the unused top byte instead of being cleared.
inline void PackXrgb8888(uint8_t *d, uint32_t argb, const uint8_t *) {
  BytePutLe32(d, argb);
}
inline void PackArgb4444(uint8_t *d, uint32_t argb, const uint8_t *) {
  BytePutLe16(d, Dn4(A(argb)) << 12 | Dn4(R(argb)) << 8 | Dn4(G(argb)) << 4 | Dn4(B(argb)));
}
// The top bit of alpha decides, so 127 is stored as 0 and 128 as 1.
inline void PackArgb1555(uint8_t *d, uint32_t argb, const uint8_t *) {
  BytePutLe16(d, (A(argb) >> 7) << 15 | Dn5(R(argb)) << 10 | Dn5(G(argb)) << 5 | Dn5(B(argb)));
}
inline void PackRgb888(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)B(argb);
  d[1] = (uint8_t)G(argb);
  d[2] = (uint8_t)R(argb);
}
inline void PackRgb565(uint8_t *d, uint32_t argb, const uint8_t *) {
  BytePutLe16(d, ImgRgb565(argb));
}
inline void PackRgb555(uint8_t *d, uint32_t argb, const uint8_t *) {
  BytePutLe16(d, Dn5(R(argb)) << 10 | Dn5(G(argb)) << 5 | Dn5(B(argb)));
}
inline void PackAl88(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)ImgLuminance(argb);
  d[1] = (uint8_t)A(argb);
}
inline void PackAl44(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)(Dn4(A(argb)) << 4 | Dn4(ImgLuminance(argb)));
}
inline void PackL8(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)ImgLuminance(argb);
}
inline void PackA8(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)A(argb);
}
// Below alpha 128 the colour is ignored and the index comes from the table's transparent slot.
// Otherwise the 565 value picks the index, so colours that reduce to the same 565 value share one.
inline void PackP8(uint8_t *d, uint32_t argb, const uint8_t *inverse) {
  d[0] = A(argb) >= 128 ? inverse[ImgRgb565(argb)] : inverse[IMG_PAL_INVERSE_TRANSPARENT];
}
// Undoes UnpackVu88: the cast keeps the low byte of the wrapped difference, so 0 is stored as 0x80
// and 128 as 0. Blue and alpha are dropped.
inline void PackVu88(uint8_t *d, uint32_t argb, const uint8_t *) {
  d[0] = (uint8_t)(R(argb) - 128);
  d[1] = (uint8_t)(G(argb) - 128);
}

}  // namespace imgconv

// Walks dims.y rows of dims.x pixels.
template <uint32_t DestBytes, ImgPackFn Pack, uint32_t SourceBytes, ImgUnpackFn Unpack>
class TImgPixelConverter : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // Each pixel is unpacked to ARGB 8888 and packed at once. The byte sizes in the template must
  // match what Pack writes and Unpack reads, or neighbouring pixels would overlap. An empty image
  // touches no memory.
  void Convert(void *dest, const void *, const uint8_t *inversePalette, uint32_t destPitch,
               const void *source, const void *sourcePalette, uint32_t sourcePitch,
               Coord2u dims) const override {
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    for (uint32_t y = 0; y < dims.y; ++y, d += destPitch, s += sourcePitch) {
      for (uint32_t x = 0; x < dims.x; ++x)
        Pack(d + x * DestBytes, Unpack(s + x * SourceBytes, (const uint8_t *)sourcePalette),
             inversePalette);
    }
  }
};

// Fixes the destination at 4-byte ARGB 8888, so only the source side varies.
template <uint32_t SourceBytes, ImgUnpackFn Unpack>
using TImgUnpacker = TImgPixelConverter<4, ImgStoreArgb, SourceBytes, Unpack>;
template <uint32_t DestBytes, ImgPackFn Pack>
using TImgPacker = TImgPixelConverter<DestBytes, Pack, 4, ImgLoadArgb>;
