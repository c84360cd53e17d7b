/*
 * Answers questions about a GR format from constant tables indexed by the format number, and
 * converts single pixels between packed formats. The tables carry no keys, so their rows must stay
 * in the order of the GR_FORMAT values. ImgFmtGetMasks builds masks from the channel widths, and
 * ImgFmtFromMasks inverts it by trying each format of the wanted class. ImgFmtConvertColor uses
 * the same widths to take a pixel apart, bring its channels to 8 bits and pack them again.
 */
#include "engine/gr/img/imgfmt.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/img/imgprec.h"

namespace {

struct FormatInfo {
  // Bits per pixel, also for block formats: DXT1's 4 bits over a 4 x 4 block make 64 bits, or 8
  // bytes.
  uint32_t bitCount;
  // Kept apart from the alpha width in s_channelBits, which drives masks and conversion: XRGB 8888
  // has 8 here and 0 there.
  uint32_t alphaBits;
};

// Each entry is an OR of IMG_FMT_ flags: 0x0B2 is PACKED_COLOR, COLOR, ALPHA and ALPHA_MULTIBIT.
const uint32_t s_flags[GR_FORMATS] = {
    0x0B2, 0x012, 0x0B2, 0x072, 0x012, 0x012, 0x012, 0x100, 0x1A4, 0x1A4, 0x1A4, 0x104,
    0x0A2, 0x078, 0x400, 0x071, 0x0B1, 0x0B1, 0x0B1, 0x0B1, 0x0A1, 0x011, 0x201,
};

const FormatInfo s_formatInfo[GR_FORMATS] = {
    {32, 8}, {32, 8}, {16, 4}, {16, 1}, {24, 0}, {16, 0}, {16, 0}, {32, 0},
    {16, 8}, {8, 4},  {8, 8},  {8, 0},  {8, 8},  {8, 1},  {16, 0}, {4, 1},
    {8, 4},  {8, 4},  {8, 4},  {8, 4},  {4, 4},  {8, 0},  {8, 0},
};

// Channel widths in bits: blue, green, red, alpha.
const uint8_t s_channelBits[GR_FORMATS][4] = {
    {8, 8, 8, 8}, {8, 8, 8, 0},  {4, 4, 4, 4}, {5, 5, 5, 1}, {8, 8, 8, 0}, {5, 6, 5, 0},
    {5, 5, 5, 0}, {0, 0, 32, 0}, {0, 0, 8, 8}, {0, 0, 4, 4}, {0, 0, 8, 0}, {0, 0, 8, 0},
    {0, 0, 0, 8}, {0, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0},  {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
};

const char16_t *const s_formatNames[GR_FORMATS] = {
    u"ARGB 8888", u"XRGB 8888", u"ARGB 4444", u"ARGB 1555", u"RGB 888", u"RGB 565",
    u"RGB 555",   u"R 32F",     u"AL 88",     u"AL 44",     u"AL 8",    u"L 8",
    u"A 8",       u"P 8",       u"VU 88",     u"DXT1",      u"DXT2",    u"DXT3",
    u"DXT4",      u"DXT5",      u"DXTA",      u"DXTL",      u"DXTN",
};

// Expects v to fit in the width. A channel the source lacks reads as 255, which makes a missing
// alpha opaque and the colour of an A 8 pixel white.
uint32_t WidenTo8(uint32_t width, uint32_t v) {
  switch (width) {
    case 0: return 255;
    case 1: return v ? 255 : 0;
    case 4: return ImgPrecUp8(IMG_PREC_UP_8_4, v);
    case 5: return ImgPrecUp8(IMG_PREC_UP_8_5, v);
    case 6: return ImgPrecUp8(IMG_PREC_UP_8_6, v);
    default: return v;  // 8
  }
}

// A missing channel contributes no bits. One bit keeps just the top bit of v, so 127 gives 0 and
// 128 gives 1.
uint32_t NarrowFrom8(uint32_t width, uint32_t v) {
  switch (width) {
    case 0: return 0;
    case 1: return v >> 7;
    case 4: return ImgPrecDn8(IMG_PREC_DN_4_8, v);
    case 5: return ImgPrecDn8(IMG_PREC_DN_5_8, v);
    case 6: return ImgPrecDn8(IMG_PREC_DN_6_8, v);
    default: return v;  // 8
  }
}

}  // namespace

uint32_t ImgFmtClassify(uint32_t format) {
  ASSERT(format < GR_FORMATS);
  return s_flags[format];
}

uint32_t ImgFmtGetBitCount(uint32_t format) {
  ASSERT(format < GR_FORMATS);
  return s_formatInfo[format].bitCount;
}

uint32_t ImgFmtGetAlphaBits(uint32_t format) {
  ASSERT(format < GR_FORMATS);
  return s_formatInfo[format].alphaBits;
}

const char16_t *ImgFmtGetName(uint32_t format) {
  ASSERT(format < GR_FORMATS);
  return s_formatNames[format];
}

Coord2u ImgFmtGetBlockSize(uint32_t format) {
  ASSERT(format < GR_FORMATS);
  if (s_flags[format] & IMG_FMT_COMPRESSED)
    return Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY);
  return Coord2u(1, 1);
}

void ImgFmtGetMasks(uint32_t format, ImgChannelMasks *masks) {
  ASSERT(format < GR_FORMATS);
  uint32_t m[4] = {};
  // The same byte is both luminance and alpha. Masks that overlap cannot come from the running
  // shift below, so they are set by hand.
  if (format == GR_FORMAT_AL8) {
    m[2] = 0xFF;
    m[3] = 0xFF;
  } else if (format == GR_FORMAT_VU88) {
    m[1] = 0xFF00;
    m[2] = 0x00FF;
  } else if (format != GR_FORMAT_R32F) {
    // Each mask starts where the previous channel ended: widths 5, 6, 5 give 0x1F, 0x7E0 and
    // 0xF800. R 32F is kept out because its width of 32 would make the shift of 1u undefined.
    uint32_t shift = 0;
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t width = s_channelBits[format][c];
      m[c] = width ? ((1u << width) - 1) << shift : 0;
      shift += width;
    }
  }
  masks->blue = m[0];
  masks->green = m[1];
  masks->red = m[2];
  masks->alpha = m[3];
}

uint32_t ImgFmtFromMasks(const ImgChannelMasks &masks, uint32_t luminance) {
  uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
  for (uint32_t format = 0; format < GR_FORMATS; ++format) {
    // Formats whose masks are all zero, such as the DXT ones, carry neither class flag, so four
    // zero masks match nothing.
    if (!(s_flags[format] & wanted))
      continue;
    ImgChannelMasks m;
    ImgFmtGetMasks(format, &m);
    if (m.blue == masks.blue && m.green == masks.green && m.red == masks.red &&
        m.alpha == masks.alpha)
      return format;
  }
  return GR_FORMATS;
}

uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t value) {
  ASSERT(destFormat < GR_FORMATS);
  ASSERT(sourceFormat < GR_FORMATS);
  ASSERT(s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));
  ASSERT(s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE));

  // Widen every channel to a byte: blue, green, red, alpha.
  uint32_t c[4];
  uint32_t shift = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t width = s_channelBits[sourceFormat][i];
    // The class checks above exclude R 32F, so the width is at most 8 and the shift stays defined.
    // Bits above the last channel are dropped, as with the top byte of XRGB 8888.
    c[i] = WidenTo8(width, (value >> shift) & ((1u << width) - 1));
    shift += width;
  }
  // The table gives AL 8 no alpha width, so the loop left 255 here; the shared byte replaces it.
  if (sourceFormat == GR_FORMAT_AL8)
    c[3] = c[2];

  bool sourceLum = s_flags[sourceFormat] & IMG_FMT_PACKED_LUMINANCE;
  bool destLum = s_flags[destFormat] & IMG_FMT_PACKED_LUMINANCE;
  // Luminance travels in the red slot. Going to colour it is copied to blue and green; going from
  // colour it is the plain average, rounded down: 0xFF, 0x80 and 0x40 sum to 447 and give 149, or
  // 0x95.
  if (sourceLum && !destLum) {
    c[0] = c[2];
    c[1] = c[2];
  } else if (destLum && !sourceLum) {
    uint32_t l = (c[0] + c[1] + c[2]) / 3;
    c[0] = c[1] = c[2] = l;
  }

  uint32_t result = 0;
  shift = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t width = s_channelBits[destFormat][i];
    result |= NarrowFrom8(width, c[i]) << shift;
    shift += width;
  }
  return result;
}
