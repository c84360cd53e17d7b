// The GR pixel formats and their description table.
//
// A packed pixel is a little-endian integer of the format's bit count whose
// channels follow each other from bit 0 upward: blue, green, red, alpha.
#pragma once

#include <cstdint>

struct Coord2u {
  uint32_t x;
  uint32_t y;

  constexpr Coord2u() : x(0), y(0) {}
  constexpr Coord2u(uint32_t x_, uint32_t y_) : x(x_), y(y_) {}
  bool operator==(const Coord2u &) const = default;
};

// Half-open rectangle: x0 <= x < x1, y0 <= y < y1.
struct Rect2u {
  uint32_t x0;
  uint32_t y0;
  uint32_t x1;
  uint32_t y1;
};

enum : uint32_t {
  GR_FORMAT_ARGB8888 = 0,
  GR_FORMAT_XRGB8888 = 1,
  GR_FORMAT_ARGB4444 = 2,
  GR_FORMAT_ARGB1555 = 3,
  GR_FORMAT_RGB888 = 4,
  GR_FORMAT_RGB565 = 5,
  GR_FORMAT_RGB555 = 6,
  GR_FORMAT_R32F = 7,
  GR_FORMAT_AL88 = 8,
  GR_FORMAT_AL44 = 9,
  GR_FORMAT_AL8 = 10,
  GR_FORMAT_L8 = 11,
  GR_FORMAT_A8 = 12,
  GR_FORMAT_P8 = 13,
  GR_FORMAT_VU88 = 14,
  GR_FORMAT_DXT1 = 15,
  GR_FORMAT_DXT2 = 16,
  GR_FORMAT_DXT3 = 17,
  GR_FORMAT_DXT4 = 18,
  GR_FORMAT_DXT5 = 19,
  GR_FORMAT_DXTA = 20,
  GR_FORMAT_DXTL = 21,
  GR_FORMAT_DXTN = 22,
  GR_FORMATS = 23,
};

// Class flags.
enum : uint32_t {
  IMG_FMT_COMPRESSED = 0x001,
  IMG_FMT_PACKED_COLOR = 0x002,
  IMG_FMT_PACKED_LUMINANCE = 0x004,
  IMG_FMT_PALETTED = 0x008,
  IMG_FMT_COLOR = 0x010,
  IMG_FMT_ALPHA = 0x020,
  IMG_FMT_ALPHA_1BIT = 0x040,
  IMG_FMT_ALPHA_MULTIBIT = 0x080,
  IMG_FMT_LUMINANCE = 0x100,
  IMG_FMT_DXTN = 0x200,
  IMG_FMT_VU = 0x400,
};

constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;

// A paletted image's palette: 256 ARGB 8888 entries.
constexpr uint32_t IMG_PALETTE_ENTRIES = 256;
constexpr uint32_t IMG_PALETTE_BYTES = 1024;

struct ImgChannelMasks {
  uint32_t blue;
  uint32_t green;
  uint32_t red;
  uint32_t alpha;
};

uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtGetBitCount(uint32_t format);
// Only the TGA writer reads this; XRGB 8888 reports 8 and P 8 reports 1.
uint32_t ImgFmtGetAlphaBits(uint32_t format);
const char16_t *ImgFmtGetName(uint32_t format);
// 4 x 4 for the compressed formats, else 1 x 1.
Coord2u ImgFmtGetBlockSize(uint32_t format);
void ImgFmtGetMasks(uint32_t format, ImgChannelMasks *masks);
// The first packed format (luminance class when `luminance`, else colour)
// whose four masks equal the given ones; GR_FORMATS when none does.
uint32_t ImgFmtFromMasks(const ImgChannelMasks &masks, uint32_t luminance);
// One pixel value between two packed colour or luminance formats.
uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value);
