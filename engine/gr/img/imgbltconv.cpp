// Converters that copy, unpack into ARGB 8888 and pack from it.
#include "engine/gr/img/imgbltconv_internal.h"

using namespace imgconv;

namespace {

// A format into itself: `unit` bytes per pixel, or per 4 x 4 block.
template <uint32_t UnitBytes, bool Blocked>
class TCopyConverter : public CImgBltConverter {
public:
  using CImgBltConverter::CImgBltConverter;

  // Pixels move as raw bytes, so no palette is consulted and no bit changes. For block formats a
  // pitch spans one row of blocks, not one row of pixels. The two images must not overlap, since
  // memcpy does the work.
  void Convert(void *dest, const void *, const uint8_t *, uint32_t destPitch, const void *source,
               const void *, uint32_t sourcePitch, Coord2u dims) const override {
    // Block formats round up, because a partly covered block is still stored whole: a DXT1 image 5
    // pixels wide takes (5 + 3) / 4 = 2 blocks, or 16 bytes a row.
    uint32_t rowBytes = Blocked ? (dims.x + 3) / 4 * UnitBytes : dims.x * UnitBytes;
    uint32_t rows = Blocked ? (dims.y + 3) / 4 : dims.y;
    uint8_t *d = (uint8_t *)dest;
    const uint8_t *s = (const uint8_t *)source;
    // Without padding on either side the image is one run of bytes. The size_t cast widens the
    // product first, so a large image does not wrap at 32 bits where size_t is wider.
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
      memcpy(d, s, (size_t)rowBytes * rows);
      return;
    }
    // Padding at the end of a destination row keeps its old contents.
    for (uint32_t y = 0; y < rows; ++y, d += destPitch, s += sourcePitch)
      memcpy(d, s, rowBytes);
  }
};

using CCopy32 = TCopyConverter<4, false>;
using CCopy24 = TCopyConverter<3, false>;
using CCopy16 = TCopyConverter<2, false>;
using CCopy8 = TCopyConverter<1, false>;
using CCopyBlock8 = TCopyConverter<8, true>;
using CCopyBlock16 = TCopyConverter<16, true>;

// The arguments are destination format, source format and flags. The alias has to match the
// format's pixel or block size, since Convert takes its byte counts from the template and does not
// look at the format.
CCopy32 s_copyArgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0);
CCopy32 s_copyXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, 0);
// A bitwise copy keeps NaN and out-of-range values, which UnpackR32f would clamp.
CCopy32 s_copyR32f(GR_FORMAT_R32F, GR_FORMAT_R32F, 0);
CCopy16 s_copyArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, 0);
CCopy16 s_copyArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0);
CCopy16 s_copyRgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0);
CCopy16 s_copyRgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555, 0);
CCopy16 s_copyAl88(GR_FORMAT_AL88, GR_FORMAT_AL88, 0);
CCopy16 s_copyVu88(GR_FORMAT_VU88, GR_FORMAT_VU88, 0);
CCopy24 s_copyRgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888, 0);
CCopy8 s_copyAl44(GR_FORMAT_AL44, GR_FORMAT_AL44, 0);
CCopy8 s_copyAl8(GR_FORMAT_AL8, GR_FORMAT_AL8, 0);
CCopy8 s_copyL8(GR_FORMAT_L8, GR_FORMAT_L8, 0);
CCopy8 s_copyA8(GR_FORMAT_A8, GR_FORMAT_A8, 0);
// Indices are copied unchanged, so they keep their colours only if both images use the same
// palette.
CCopy8 s_copyP8(GR_FORMAT_P8, GR_FORMAT_P8, 0);
// The block sizes from here on have to agree with ImgDxtBlockBytes: 8 bytes for DXT1 and DXTA, 16
// for the rest.
CCopyBlock8 s_copyDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, 0);
CCopyBlock8 s_copyDxta(GR_FORMAT_DXTA, GR_FORMAT_DXTA, 0);
CCopyBlock16 s_copyDxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2, 0);
CCopyBlock16 s_copyDxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, 0);
CCopyBlock16 s_copyDxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4, 0);
CCopyBlock16 s_copyDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, 0);
CCopyBlock16 s_copyDxtl(GR_FORMAT_DXTL, GR_FORMAT_DXTL, 0);
CCopyBlock16 s_copyDxtn(GR_FORMAT_DXTN, GR_FORMAT_DXTN, 0);

// Formats without alpha (and DXTA, whose alpha is all there is to blend
// with nothing under it) blend into themselves as a plain copy.
CCopy24 s_blendRgb888(GR_FORMAT_RGB888, GR_FORMAT_RGB888, GR_BLT_BLEND);
CCopy16 s_blendRgb565(GR_FORMAT_RGB565, GR_FORMAT_RGB565, GR_BLT_BLEND);
CCopy16 s_blendRgb555(GR_FORMAT_RGB555, GR_FORMAT_RGB555, GR_BLT_BLEND);
CCopy8 s_blendL8(GR_FORMAT_L8, GR_FORMAT_L8, GR_BLT_BLEND);
CCopy16 s_blendVu88(GR_FORMAT_VU88, GR_FORMAT_VU88, GR_BLT_BLEND);
CCopyBlock8 s_blendDxta(GR_FORMAT_DXTA, GR_FORMAT_DXTA, GR_BLT_BLEND);
CCopyBlock16 s_blendDxtl(GR_FORMAT_DXTL, GR_FORMAT_DXTL, GR_BLT_BLEND);

// Unpacking.
TImgUnpacker<2, UnpackArgb4444> s_unpackArgb4444(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0);
TImgUnpacker<2, UnpackArgb1555> s_unpackArgb1555(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0);
TImgUnpacker<3, UnpackRgb888> s_unpackRgb888(GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, 0);
TImgUnpacker<2, UnpackRgb565> s_unpackRgb565(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0);
TImgUnpacker<2, UnpackRgb555> s_unpackRgb555(GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0);
TImgUnpacker<2, UnpackAl88> s_unpackAl88(GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0);
TImgUnpacker<1, UnpackAl44> s_unpackAl44(GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0);
TImgUnpacker<1, UnpackAl8> s_unpackAl8(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0);
TImgUnpacker<1, UnpackL8> s_unpackL8(GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0);
TImgUnpacker<1, UnpackA8> s_unpackA8(GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0);
TImgUnpacker<4, UnpackR32f> s_unpackR32f(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0);
// The one unpacker here that reads the source palette, so Convert must be given one.
TImgUnpacker<1, UnpackP8> s_unpackP8(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0);
TImgUnpacker<2, UnpackVu88> s_unpackVu88(GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0);

// Packing.
TImgPacker<4, PackXrgb8888> s_packXrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackArgb4444> s_packArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackArgb1555> s_packArgb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0);
TImgPacker<3, PackRgb888> s_packRgb888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackRgb565> s_packRgb565(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackRgb555> s_packRgb555(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackAl88> s_packAl88(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0);
TImgPacker<1, PackAl44> s_packAl44(GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0);
// AL8 has one byte for both alpha and luminance, and PackL8 fills it with the luminance. The
// source alpha is dropped: 0x80FFFFFF is stored as 255, which UnpackAl8 reads back as opaque
// white.
TImgPacker<1, PackL8> s_packAl8(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0);
TImgPacker<1, PackL8> s_packL8(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0);
TImgPacker<1, PackA8> s_packA8(GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0);
// PackP8 looks colours up in the inverse palette, so Convert must be given one for this pair.
TImgPacker<1, PackP8> s_packP8(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0);
TImgPacker<2, PackVu88> s_packVu88(GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0);

// Direct pairs: the two passes in one.
TImgPixelConverter<3, PackRgb888, 1, UnpackP8> s_rgb888FromP8(GR_FORMAT_RGB888, GR_FORMAT_P8, 0);
// The template arguments run destination size, packer, source size, unpacker. Each pixel passes
// through ARGB 8888 in a register-sized value, so no intermediate image is needed.
TImgPixelConverter<2, PackRgb565, 1, UnpackL8> s_rgb565FromL8(GR_FORMAT_RGB565, GR_FORMAT_L8, 0);
TImgPixelConverter<2, PackArgb4444, 1, UnpackA8> s_argb4444FromA8(GR_FORMAT_ARGB4444, GR_FORMAT_A8,
                                                                  0);

}  // namespace
