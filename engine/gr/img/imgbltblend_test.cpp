/*
 * Checks the blending converters from outside, by calling ImgBlt on small one-row images and
 * comparing the destination bytes. Fixed vectors pin down exact results per format pair, random
 * pixels check the two ends of the alpha range, and further tests cover palettes and a destination
 * that cannot be blended into. Le spells out pixels as bytes and Blt runs the driver on a copy of
 * the destination, so one destination can serve several calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// Lays each value out lowest byte first and drops the bytes above bytesEach: 0x8F00 in 2 bytes
// becomes 00 8F. bytesEach must not exceed 4, or the shift would reach the width of the value.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> values, uint32_t bytesEach) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (uint32_t i = 0; i < bytesEach; ++i)
      out.push_back((uint8_t)(v >> (8 * i)));
  return out;
}

// One row of pixels drawn over another through the driver.
std::vector<uint8_t> Blt(uint32_t destFormat, std::vector<uint8_t> dest, uint32_t sourceFormat,
                         std::vector<uint8_t> source, uint32_t flags,
                         const uint32_t *destPalette = nullptr,
                         const uint32_t *sourcePalette = nullptr) {
  // The width comes from the source alone, so the destination must hold at least as many pixels: 8
  // bytes of ARGB 8888 make 2 pixels and need 4 bytes of a 16-bit format.
  uint32_t count = (uint32_t)(source.size() * 8 / ImgFmtGetBitCount(sourceFormat));
  void *destBits[1] = {dest.data()};
  const void *sourceBits[1] = {source.data()};
  ImgBlt(destBits, destPalette, destFormat, nullptr, sourceBits, sourcePalette, sourceFormat,
         nullptr, Coord2u(count, 1), 1, flags, nullptr);
  return dest;
}

// In the case of alpha 8 and 9, (15 * 8 + 128) / 255 is 0 and (15 * 9 + 128) / 255 is 1. The first
// pixel therefore keeps its colour and its larger alpha 0x40, while the second gets a fifteenth of
// 255, which is 0x11.
TEST(ImgBltBlend, Vectors) {
  struct Case {
    const char *name;
    uint32_t destFormat;
    uint32_t sourceFormat;
    std::vector<uint8_t> source;
    std::vector<uint8_t> dest;
    std::vector<uint8_t> out;
  } cases[] = {
      // Half alpha: 136 of the source's 255 and 119 of the destination's.
      {"half", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4), Le({0xFF0000FF}, 4),
       Le({0xFF880077}, 4)},
      {"xrgb", GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, Le({0x80FF0000}, 4), Le({0x000000FF}, 4),
       Le({0x80880077}, 4)},
      {"argb over xrgb", GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4),
       Le({0x000000FF}, 4), Le({0x80880077}, 4)},
      // Below alpha 9 the weight is 0.
      {"alpha 8 and 9", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, Le({0x08FFFFFF, 0x09FFFFFF}, 4),
       Le({0x40102030, 0x00000000}, 4), Le({0x40102030, 0x09111111}, 4)},
      {"opaque", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, Le({0xFF123456}, 4), Le({0x80ABCDEF}, 4),
       Le({0xFF123456}, 4)},
      {"argb4444", GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, Le({0x8F00}, 2), Le({0xF00F}, 2),
       Le({0xF807}, 2)},
      {"argb1555 bit", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, Le({0x7C00, 0xFC00}, 2),
       Le({0x801F, 0x001F}, 2), Le({0x801F, 0xFC00}, 2)},
      {"al88", GR_FORMAT_AL88, GR_FORMAT_AL88, {255, 0x80}, {0, 0x40}, {136, 0x80}},
      {"al44", GR_FORMAT_AL44, GR_FORMAT_AL44, {0x8F}, {0x40}, {0x88}},
      {"al8", GR_FORMAT_AL8, GR_FORMAT_AL8, {0xFF, 0x00}, {0x12, 0x77}, {0xFF, 0x77}},
      {"a8 never lowers", GR_FORMAT_A8, GR_FORMAT_A8, {0x10, 0xC0}, {0x80, 0x80}, {0x80, 0xC0}},
      {"argb over argb1555", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888,
       Le({0x80FF0000, 0x7FFF0000}, 4), Le({0x001F, 0x001F}, 2), Le({0xC40F, 0x3C11}, 2)},
      {"argb over rgb888", GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4),
       {0xFF, 0, 0}, {119, 0, 136}},
      {"argb over rgb565", GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4),
       Le({0x001F}, 2), Le({0x880F}, 2)},
      {"argb over rgb555", GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4),
       Le({0x001F}, 2), Le({0x440F}, 2)},
      // Red 136 alone: luminance 14443 * 136 >> 16.
      {"argb over al88", GR_FORMAT_AL88, GR_FORMAT_ARGB8888, Le({0x80FF0000}, 4), {0, 0xFF},
       {29, 0xFF}},
      {"argb over al44", GR_FORMAT_AL44, GR_FORMAT_ARGB8888, Le({0x80FFFFFF}, 4), {0x40},
       {0x88}},
      {"argb over l8", GR_FORMAT_L8, GR_FORMAT_ARGB8888, Le({0x80FFFFFF}, 4), {0}, {136}},
      {"argb over al8", GR_FORMAT_AL8, GR_FORMAT_ARGB8888, Le({0x80FFFFFF}, 4), {0}, {136}},
      {"argb over a8", GR_FORMAT_A8, GR_FORMAT_ARGB8888, Le({0x20FFFFFF, 0xC0000000}, 4),
       {0x40, 0x40}, {0x40, 0xC0}},
  };
  for (const Case &c : cases) {
    // Names the case in a failure message, as all cases share one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Blt(c.destFormat, c.dest, c.sourceFormat, c.source, GR_BLT_BLEND), c.out);
  }
}

// Whatever the destination format: an opaque source draws as a plain
// conversion would, and a source of alpha 0 changes nothing.
TEST(ImgBltBlend, OpaqueAndInvisibleSources) {
  // P8 is not in the list, as the calls below pass no palette.
  const uint32_t formats[] = {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                              GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_RGB555,
                              GR_FORMAT_AL88,     GR_FORMAT_AL44,     GR_FORMAT_AL8,
                              GR_FORMAT_L8,       GR_FORMAT_A8,       GR_FORMAT_ARGB8888};
  // The fixed seed gives the same pixels on each run.
  std::mt19937 rng(12);
  const uint32_t count = 512;
  std::vector<uint8_t> under(count * 4), opaque(count * 4), invisible(count * 4);
  for (uint32_t i = 0; i < count * 4; ++i) {
    under[i] = (uint8_t)rng();
    // Byte 3 of each little-endian pixel is its alpha, held at 255 here and at 0 for the invisible
    // source; `under` gets random alphas.
    opaque[i] = i % 4 == 3 ? 0xFF : (uint8_t)rng();
    invisible[i] = i % 4 == 3 ? 0 : (uint8_t)rng();
  }
  for (uint32_t format : formats) {
    SCOPED_TRACE(format);
    std::vector<uint8_t> empty(ImgCalcFormatLevelSize(format, Coord2u(count, 1), 0));
    // Converting random pixels first gives a destination holding values its own packer produced.
    std::vector<uint8_t> dest = Blt(format, empty, GR_FORMAT_ARGB8888, under, 0);
    // Alpha 255 has weight 15, which leaves the destination's colour no share, and no alpha is
    // larger, so nothing of `dest` may show.
    EXPECT_EQ(Blt(format, dest, GR_FORMAT_ARGB8888, opaque, GR_BLT_BLEND),
              Blt(format, empty, GR_FORMAT_ARGB8888, opaque, 0));
    // The blend still unpacks and repacks each pixel, so this also proves that the round trip
    // loses nothing.
    EXPECT_EQ(Blt(format, dest, GR_FORMAT_ARGB8888, invisible, GR_BLT_BLEND), dest);
    // The same through a format's blend onto itself.
    if (format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_ARGB4444 ||
        format == GR_FORMAT_AL88 || format == GR_FORMAT_AL44) {
      // The source's alpha has to survive as 0 in the format itself. AL8 would not do: its random
      // luminance would be its weight.
      std::vector<uint8_t> source = Blt(format, empty, GR_FORMAT_ARGB8888, invisible, 0);
      EXPECT_EQ(Blt(format, dest, format, source, GR_BLT_BLEND), dest);
    }
  }
}

TEST(ImgBltBlend, Paletted) {
  uint32_t destPalette[256] = {};
  destPalette[3] = 0xFF0000FF;
  destPalette[4] = 0x40FFFFFF;
  destPalette[5] = 0xFFFF0000;
  // Greys fill the rest, so pure red and pure blue match only entries 5 and 3.
  for (uint32_t i = 6; i < 256; ++i)
    destPalette[i] = 0xFF000000 | i * 0x010101;
  uint32_t sourcePalette[256] = {};
  // One step below the cut at 128, so this green must not be drawn; entry 2 sits right on it.
  sourcePalette[1] = 0x7F00FF00;
  sourcePalette[2] = 0x80FF0000;
  // An opaque enough source colour is looked up; otherwise the destination
  // colour is, and one below alpha 128 takes the most transparent entry.
  EXPECT_EQ(Blt(GR_FORMAT_P8, {3, 3, 4, 5}, GR_FORMAT_P8, {2, 1, 1, 0}, GR_BLT_BLEND, destPalette,
                sourcePalette),
            (std::vector<uint8_t>{5, 3, 0, 5}));
  // Weight 0 keeps blue at entry 3, and opaque red finds entry 5. Alpha 0x10 weighs 1, but the
  // larger alpha is still only 0x40, so the last pixel falls to entry 0.
  EXPECT_EQ(Blt(GR_FORMAT_P8, {3, 4, 4}, GR_FORMAT_ARGB8888,
                Le({0x00FFFFFF, 0xFFFF0000, 0x10FF0000}, 4), GR_BLT_BLEND, destPalette),
            (std::vector<uint8_t>{3, 5, 0}));
}

// The call runs in a child process that must die with "passTwo" in its error output; four bytes
// hold the single R32F pixel.
TEST(ImgBltBlendDeathTest, NoBlendIntoFloats) {
  std::vector<uint8_t> dest(4), source(4);
  void *destBits[1] = {dest.data()};
  const void *sourceBits[1] = {source.data()};
  EXPECT_DEATH(ImgBlt(destBits, nullptr, GR_FORMAT_R32F, nullptr, sourceBits, nullptr,
                      GR_FORMAT_ARGB8888, nullptr, Coord2u(1, 1), 1, GR_BLT_BLEND, nullptr),
               "passTwo");
}

}  // namespace
