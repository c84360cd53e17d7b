/*
 * Checks the converter registry, the choice between one and two passes, and ImgBlt itself on small
 * images. ConverterKeys lists the triples that must be registered, and the registry tests compare
 * the live table with it. Row wraps a single row of pixels for the value tests, while Chain builds
 * several levels of repeatable random bytes with optional row padding. Expected pixels are either
 * written out by hand or taken from ImgFmtConvertColor, the single-pixel route. The death tests
 * run calls that must stop on an assertion.
 */
#include "engine/gr/img/imgblt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"

namespace {

// Members are in the order of ImgBltRegistryFind's arguments, destination first.
struct Key {
  uint32_t dest;
  uint32_t source;
  uint32_t flags;
};

// Every converter of the copy, unpack and pack families and their direct pairs.
std::vector<Key> ConverterKeys() {
  std::vector<Key> keys;
  for (uint32_t f = 0; f < GR_FORMATS; ++f)
    keys.push_back({f, f, 0});
  for (uint32_t f = 0; f < GR_FORMATS; ++f) {
    if (f != GR_FORMAT_ARGB8888)
      keys.push_back({GR_FORMAT_ARGB8888, f, 0});
    // R 32F can be unpacked but has no packing converter, which is what NoRouteAsserts relies on.
    if (f != GR_FORMAT_ARGB8888 && f != GR_FORMAT_R32F)
      keys.push_back({f, GR_FORMAT_ARGB8888, 0});
  }
  const Key more[] = {
      {GR_FORMAT_RGB888, GR_FORMAT_P8, 0},
      {GR_FORMAT_RGB565, GR_FORMAT_L8, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0},
      {GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_L8, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_A8, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0},
      {GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0},
      {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0},
      {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA},
  };
  keys.insert(keys.end(), std::begin(more), std::end(more));
  for (uint32_t f : {GR_FORMAT_RGB888, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_L8,
                     GR_FORMAT_VU88, GR_FORMAT_DXTA, GR_FORMAT_DXTL})
    keys.push_back({f, f, GR_BLT_BLEND});
  // Blending, each format over itself and ARGB 8888 over the others.
  for (uint32_t f : {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444,
                     GR_FORMAT_ARGB1555, GR_FORMAT_AL88, GR_FORMAT_AL44, GR_FORMAT_AL8, GR_FORMAT_A8,
                     GR_FORMAT_P8, GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                     GR_FORMAT_DXT5})
    keys.push_back({f, f, GR_BLT_BLEND});
  for (uint32_t f = 0; f < GR_FORMATS; ++f) {
    // ARGB 8888 over itself is already in the list above; adding it again would break the count.
    if (f != GR_FORMAT_ARGB8888 && f != GR_FORMAT_R32F && f != GR_FORMAT_VU88 &&
        f != GR_FORMAT_DXTN)
      keys.push_back({f, GR_FORMAT_ARGB8888, GR_BLT_BLEND});
  }
  const uint32_t keepAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
  // Both loops walk the enumerators in numeric order, so a format numbered between the two ends
  // gets a key as well.
  for (uint32_t f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXT5; ++f)
    keys.push_back({f, f, keepAlpha});
  for (uint32_t f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTL; ++f)
    keys.push_back({f, GR_FORMAT_ARGB8888, keepAlpha});
  const Key blocks[] = {
      {GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND},
      {GR_FORMAT_DXT3, GR_FORMAT_DXT2, keepAlpha},
      {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_BLT_BLEND},
      {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_BLT_BLEND},
      {GR_FORMAT_DXT1, GR_FORMAT_DXT5, keepAlpha},
      {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_BLT_BLEND},
      {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0},
      {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0},
      {GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0},
      {GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0},
      {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0},
      {GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB},
      {GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB},
  };
  keys.insert(keys.end(), std::begin(blocks), std::end(blocks));
  return keys;
}

TEST(ImgBltRegistry, HoldsEveryConverterOnce) {
  std::vector<Key> keys = ConverterKeys();
  EXPECT_EQ(keys.size(), 154u);
  // Equal counts, together with a successful lookup for each listed key, mean that no unlisted
  // converter is registered, as long as the keys are distinct.
  EXPECT_EQ(ImgBltRegistryCount(), keys.size());
  for (const Key &k : keys) {
    const CImgBltConverter *c = ImgBltRegistryFind(k.dest, k.source, k.flags);
    ASSERT_NE(c, nullptr) << k.dest << " <- " << k.source << " flags " << k.flags;
    EXPECT_EQ(c->m_destFormat, k.dest);
    EXPECT_EQ(c->m_sourceFormat, k.source);
    EXPECT_EQ(c->m_flags, k.flags);
    // The hash is spelled out here and not taken from GetHash, so a change to the formula shows
    // up. For DXT5 (19) from DXTA (20) with flag 4 it is ((160 | 19) << 3) | 4 = 1436.
    EXPECT_EQ(c->m_link.m_hash, (((k.source << 3) | k.dest) << 3) | k.flags);
  }
  // Triples without a converter must give null, not a near match. The last one combines the two
  // preserve flags, which exclude each other.
  EXPECT_EQ(ImgBltRegistryFind(GR_FORMAT_R32F, GR_FORMAT_RGB565, 0), nullptr);
  EXPECT_EQ(ImgBltRegistryFind(GR_FORMAT_XRGB8888, GR_FORMAT_RGB565, 0), nullptr);
  EXPECT_EQ(ImgBltRegistryFind(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888,
                               GR_BLT_PRESERVE_DEST_RGB | GR_BLT_PRESERVE_DEST_ALPHA),
            nullptr);
}

TEST(ImgBltRegistry, CollidingHashesAreToldApart) {
  // (dest 8 + 8k) and (source s - k) give the same hash; all of them must
  // find their own converter or none.
  for (uint32_t dest = 0; dest < GR_FORMATS; ++dest) {
    // Destination 8 from source 0 and destination 0 from source 1 both hash to 64, and both are
    // registered, so only the comparison of the fields separates them.
    for (uint32_t source = 0; source < GR_FORMATS; ++source) {
      const CImgBltConverter *c = ImgBltRegistryFind(dest, source, 0);
      if (c) {
        EXPECT_EQ(c->m_destFormat, dest);
        EXPECT_EQ(c->m_sourceFormat, source);
      }
    }
  }
}

TEST(ImgBltFindPasses, ChoosesDirectOrTwoPasses) {
  // The expected passes use bare format numbers: {0, 7, 0} is ARGB 8888 from R 32F and {5, 0, 0}
  // is RGB 565 from ARGB 8888. The two P 8 rows differ only in palettesEqual, which turns a copy
  // into an unpack and a pack. In the last row flag 4 appears in the second pass alone.
  struct Case {
    uint32_t dest;
    uint32_t source;
    uint32_t flags;
    bool palettesEqual;
    Key one;
    Key two;  // dest GR_FORMATS: no second pass
  } cases[] = {
      {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0, true, {1, 0, 0}, {GR_FORMATS, 0, 0}},
      {GR_FORMAT_RGB565, GR_FORMAT_R32F, 0, true, {0, 7, 0}, {5, 0, 0}},
      {GR_FORMAT_P8, GR_FORMAT_P8, 0, true, {13, 13, 0}, {GR_FORMATS, 0, 0}},
      {GR_FORMAT_P8, GR_FORMAT_P8, 0, false, {0, 13, 0}, {13, 0, 0}},
      {GR_FORMAT_RGB565, GR_FORMAT_RGB565, 0, true, {5, 5, 0}, {GR_FORMATS, 0, 0}},
      {GR_FORMAT_RGB565, GR_FORMAT_L8, 0, false, {5, 11, 0}, {GR_FORMATS, 0, 0}},
      {GR_FORMAT_AL88, GR_FORMAT_RGB565, 0, true, {0, 5, 0}, {8, 0, 0}},
      {GR_FORMAT_DXT5, GR_FORMAT_DXTA, 4, true, {19, 20, 4}, {GR_FORMATS, 0, 0}},
      {GR_FORMAT_DXT3, GR_FORMAT_RGB565, 4, true, {0, 5, 0}, {17, 0, 4}},
  };
  for (const Case &c : cases) {
    const CImgBltConverter *one = nullptr;
    const CImgBltConverter *two = nullptr;
    ImgBltFindPasses(c.dest, c.source, c.flags, c.palettesEqual, &one, &two);
    SCOPED_TRACE(testing::Message() << c.dest << " <- " << c.source);
    ASSERT_NE(one, nullptr);
    // Compares addresses: the result must be the registered object itself.
    EXPECT_EQ(one, ImgBltRegistryFind(c.one.dest, c.one.source, c.one.flags));
    if (c.two.dest == GR_FORMATS)
      EXPECT_EQ(two, nullptr);
    else
      EXPECT_EQ(two, ImgBltRegistryFind(c.two.dest, c.two.source, c.two.flags));
  }
}

TEST(ImgBltFindPassesDeathTest, NoRouteAsserts) {
  const CImgBltConverter *one;
  const CImgBltConverter *two;
  // Unpacking RGB 565 succeeds, so the assertion that fires is the one on the second pass.
  EXPECT_EXIT(ImgBltFindPasses(GR_FORMAT_R32F, GR_FORMAT_RGB565, 0, true, &one, &two),
              testing::ExitedWithCode(1), testing::HasSubstr("*passTwo"));
}

// A one-level image of `count` pixels in one row.
struct Row {
  std::vector<uint8_t> bytes;
  void *bits[1];
  // Bytes that a conversion fails to write keep the 0xCD filler and show up in the comparison. A
  // non-empty init replaces the whole buffer, so it must hold exactly count pixels.
  Row(uint32_t format, uint32_t count, const std::vector<uint8_t> &init = {})
      : bytes(ImgCalcFormatLevelSize(format, Coord2u(count, 1), 0), 0xCD) {
    if (!init.empty())
      bytes = init;
    // Set last, because assigning init can move the storage. A copied Row would still point at the
    // original's bytes.
    bits[0] = bytes.data();
  }
};

// Spells values out low byte first, bytesEach bytes apiece: 0xF800 in two bytes is 00 F8.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> values, uint32_t bytesEach) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (uint32_t i = 0; i < bytesEach; ++i)
      out.push_back((uint8_t)(v >> (8 * i)));
  return out;
}

// Copies the floats in the machine's own byte order.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float f : values) {
    uint8_t b[4];
    memcpy(b, &f, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}

TEST(ImgBlt, PixelVectors) {
  // Narrow channels widen by repeating their top bits: green 32 of RGB 565 0x0400 becomes 128 + 2
  // = 0x82. ARGB 1555 sets its alpha bit from 0x80 up, so 0x7F gives 0. VU 88 bytes are signed and
  // shifted by 128: 0x81 is -127 and becomes 1, 0x7F becomes 255. Full red, green and blue give
  // greys 0x38, 0xB5 and 0x12, which add up to 255, so white stays white.
  struct Case {
    uint32_t dest;
    uint32_t source;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    uint32_t passes;
  } cases[] = {
      {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, Le({0xF800, 0x0400}, 2),
       Le({0xFFFF0000, 0xFF008200}, 4), 1},
      {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, Le({0xFFFF0000, 0xFF008200}, 4),
       Le({0xF800, 0x0400}, 2), 1},
      {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, Le({0x7FFFFFFF, 0x80FFFFFF}, 4),
       Le({0x7FFF, 0xFFFF}, 2), 1},
      {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Floats({1.0f, 0.5f, 1.5f, 0.0f}),
       Le({0xFFFFFFFF, 0xFF7F7F7F, 0xFF7E7E7E, 0xFF000000}, 4), 1},
      // Values outside the scale's range are clamped to its ends.
      {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, Floats({-1.0f, NAN, 1e9f, INFINITY}),
       Le({0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}, 4), 1},
      {GR_FORMAT_ARGB8888, GR_FORMAT_VU88, Le({0x0000, 0x7F81}, 2), Le({0xFF8080FF, 0xFF01FFFF}, 4),
       1},
      {GR_FORMAT_VU88, GR_FORMAT_ARGB8888, Le({0xFF8080FF, 0xFF01FFFF}, 4), Le({0x0000, 0x7F81}, 2),
       1},
      // XRGB keeps whatever was in the alpha byte.
      {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, Le({0x12345678}, 4), Le({0x12345678}, 4), 1},
      {GR_FORMAT_AL88, GR_FORMAT_ARGB8888, Le({0x80FFFFFF, 0x40000000, 0xFFFF0000}, 4),
       Le({0x80FF, 0x4000, 0xFF38}, 2), 1},
      {GR_FORMAT_L8,
       GR_FORMAT_ARGB8888,
       Le({0x00FFFFFF, 0xFF00FF00, 0xFF0000FF}, 4),
       {0xFF, 0xB5, 0x12},
       1},
      {GR_FORMAT_AL8, GR_FORMAT_ARGB8888, Le({0x00FFFFFF}, 4), {0xFF}, 1},
      {GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, Le({0x80123456}, 4), {0x56, 0x34, 0x12}, 1},
      // Two passes through ARGB 8888.
      {GR_FORMAT_RGB565, GR_FORMAT_R32F, Floats({1.0f, 0.0f}), Le({0xFFFF, 0x0000}, 2), 2},
      {GR_FORMAT_ARGB4444, GR_FORMAT_RGB565, Le({0xF800, 0x07E0}, 2), Le({0xFF00, 0xF0F0}, 2), 2},
      {GR_FORMAT_L8, GR_FORMAT_AL44, {0x5F, 0x00}, {0xFF, 0x00}, 2},
      // Direct pairs.
      {GR_FORMAT_RGB565, GR_FORMAT_L8, {0xFF, 0x80}, Le({0xFFFF, 0x8410}, 2), 1},
      {GR_FORMAT_ARGB4444, GR_FORMAT_A8, {0x80, 0x00}, Le({0x8FFF, 0x0FFF}, 2), 1},
  };
  for (const Case &c : cases) {
    // The pixel count follows from the input size: 4 bytes at 16 bits per pixel make 2 pixels.
    uint32_t count = (uint32_t)(c.in.size() * 8 / ImgFmtGetBitCount(c.source));
    Row source(c.source, count, c.in);
    Row dest(c.dest, count);
    uint32_t passes = 0;
    ImgBlt(dest.bits, nullptr, c.dest, nullptr, source.bits, nullptr, c.source, nullptr,
           Coord2u(count, 1), 1, 0, &passes);
    EXPECT_EQ(dest.bytes, c.out) << c.dest << " <- " << c.source;
    EXPECT_EQ(passes, c.passes) << c.dest << " <- " << c.source;
  }
}

// Unpacking agrees with the format table's own single-pixel conversion, and
// so does packing into the colour formats.
TEST(ImgBlt, AgreesWithConvertColor) {
  const uint32_t sources[] = {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB565,
                              GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
                              GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_A8};
  for (uint32_t source : sources) {
    uint32_t bytes = ImgFmtGetBitCount(source) / 8;
    // Covers the format's whole range of values, 256 or 65,536 pixels in one row, so pixel v
    // simply holds the value v.
    uint32_t count = 1u << (8 * bytes);
    std::vector<uint8_t> in;
    for (uint32_t v = 0; v < count; ++v)
      for (uint32_t i = 0; i < bytes; ++i)
        in.push_back((uint8_t)(v >> (8 * i)));
    Row src(source, count, in);
    Row dest(GR_FORMAT_ARGB8888, count);
    ImgBlt(dest.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, src.bits, nullptr, source, nullptr,
           Coord2u(count, 1), 1, 0, nullptr);
    for (uint32_t v = 0; v < count; ++v) {
      // ASSERT stops at the first mismatch instead of reporting thousands.
      ASSERT_EQ(ByteGetLe32(&dest.bytes[4 * v]), ImgFmtConvertColor(GR_FORMAT_ARGB8888, source, v))
          << source << " " << v;
    }
  }

  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const uint32_t count = 4096;
  std::vector<uint8_t> in(count * 4);
  for (uint8_t &b : in)
    b = (uint8_t)rng();
  Row argb(GR_FORMAT_ARGB8888, count, in);
  const uint32_t dests[] = {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,
                            GR_FORMAT_RGB565,   GR_FORMAT_RGB555,   GR_FORMAT_A8};
  for (uint32_t destFormat : dests) {
    Row dest(destFormat, count);
    ImgBlt(dest.bits, nullptr, destFormat, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr,
           Coord2u(count, 1), 1, 0, nullptr);
    uint32_t bytes = ImgFmtGetBitCount(destFormat) / 8;
    for (uint32_t p = 0; p < count; ++p) {
      // Rebuilds the packed pixel low byte first, as RGB 888 has three bytes and fits no integer
      // type.
      uint32_t got = 0;
      for (uint32_t i = 0; i < bytes; ++i)
        got |= (uint32_t)dest.bytes[p * bytes + i] << (8 * i);
      ASSERT_EQ(got, ImgFmtConvertColor(destFormat, GR_FORMAT_ARGB8888, ByteGetLe32(&in[4 * p])))
          << destFormat << " " << p;
    }
  }
}

TEST(ImgBlt, PalettedImages) {
  // Opaque greys at 0 to 127, transparent entries above.
  uint8_t palette[1024];
  for (uint32_t i = 0; i < 256; ++i) {
    // The cast wraps from entry 128 on: entry 128 is grey 0 again and entry 255 is grey 254. The
    // upper half therefore repeats the greys of the lower half with alphas 0 to 127.
    uint8_t grey = (uint8_t)(i * 2);
    palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = grey;
    palette[4 * i + 3] = i < 128 ? 255 : (uint8_t)(i - 128);
  }
  // Entry 128 is the most transparent.
  Row argb(GR_FORMAT_ARGB8888, 4, Le({0xFF101010, 0x7FFFFFFF, 0x80FEFEFE, 0x00000000}, 4));
  Row p8(GR_FORMAT_P8, 4);
  uint32_t passes = 0;
  // Grey 0x10 is 16 = 2 x 8, hence index 8, and 0xFE is 254 = 2 x 127. Alpha 0x80 still counts as
  // opaque, while 0x7F and 0 go to entry 128.
  ImgBlt(p8.bits, palette, GR_FORMAT_P8, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr,
         Coord2u(4, 1), 1, 0, &passes);
  EXPECT_EQ(passes, 1u);
  // Alpha 127 takes the transparent index whatever its colour.
  EXPECT_EQ(p8.bytes, (std::vector<uint8_t>{8, 128, 127, 128}));

  // P 8 into P 8: the same palette copies, another one re-matches.
  Row copy(GR_FORMAT_P8, 4);
  ImgBlt(copy.bits, palette, GR_FORMAT_P8, nullptr, p8.bits, palette, GR_FORMAT_P8, nullptr,
         Coord2u(4, 1), 1, 0, &passes);
  EXPECT_EQ(passes, 1u);
  EXPECT_EQ(copy.bytes, p8.bytes);
  uint8_t reversed[1024];
  for (uint32_t i = 0; i < 256; ++i)
    memcpy(reversed + 4 * i, palette + 4 * (255 - i), 4);
  // The palettes now differ, so the indices are turned into colours and matched again. Entry i of
  // the old palette sits at 255 - i: 8 moves to 247 and 127 to 128.
  ImgBlt(copy.bits, reversed, GR_FORMAT_P8, nullptr, p8.bits, palette, GR_FORMAT_P8, nullptr,
         Coord2u(4, 1), 1, 0, &passes);
  EXPECT_EQ(passes, 2u);
  // In the reversed palette the first entry of the smallest alpha is 127.
  EXPECT_EQ(copy.bytes, (std::vector<uint8_t>{255 - 8, 127, 255 - 127, 127}));

  Row rgb(GR_FORMAT_RGB888, 4);
  ImgBlt(rgb.bits, nullptr, GR_FORMAT_RGB888, nullptr, p8.bits, palette, GR_FORMAT_P8, nullptr,
         Coord2u(4, 1), 1, 0, &passes);
  EXPECT_EQ(passes, 1u);
  // RGB 888 has no alpha, so the transparent entry 128 contributes just its grey, 0.
  EXPECT_EQ(rgb.bytes, (std::vector<uint8_t>{16, 16, 16, 0, 0, 0, 254, 254, 254, 0, 0, 0}));
}

// A chain of `levels` levels with pitches padded past the row size.
struct Chain {
  // The outer vector gets its size in the constructor and does not grow afterwards, so the
  // pointers in bits stay valid. A copied Chain would still point into the original.
  std::vector<std::vector<uint8_t>> data;
  void *bits[MAX_LEVEL_COUNT] = {};
  uint32_t pitches[MAX_LEVEL_COUNT] = {};
  uint32_t format;
  Coord2u dims;

  Chain(uint32_t format_, Coord2u dims_, uint32_t levels, uint32_t seed, uint32_t padding = 0)
      : data(levels), format(format_), dims(dims_) {
    std::mt19937 rng(seed);
    Coord2u block = ImgFmtGetBlockSize(format);
    ImgBltCalcPitches(format, dims.x, levels, pitches);
    for (uint32_t l = 0; l < levels; ++l) {
      // Padding goes on top of the tight pitch: RGB 565 at 8 pixels is 16 bytes, and with a
      // padding of 6 it becomes 22.
      pitches[l] += padding;
      // Counts rows of blocks, not of pixels: a level 2 pixels high in a format with 4 x 4 blocks
      // still needs one row.
      uint32_t rows = MathRoundUp(ImgMax1(dims.y >> l), block.y) / block.y;
      data[l].resize((size_t)pitches[l] * rows);
      // Random contents, in the padding too, make stray writes visible when compared with an
      // earlier copy.
      for (uint8_t &b : data[l])
        b = (uint8_t)rng();
      bits[l] = data[l].data();
    }
  }
  // For formats of 4 bytes per pixel only.
  uint32_t Pixel32(uint32_t level, uint32_t x, uint32_t y) const {
    return ByteGetLe32(&data[level][(size_t)y * pitches[level] + x * 4]);
  }
};

TEST(ImgBlt, EveryLevelWithPaddedPitches) {
  // Source and destination get different paddings, so mixing up their pitches would read or write
  // the wrong rows. Four levels take 8 x 4 down to 1 x 1.
  Chain source(GR_FORMAT_RGB565, Coord2u(8, 4), 4, 1, 6);
  Chain dest(GR_FORMAT_ARGB8888, Coord2u(8, 4), 4, 2, 12);
  // Taken before the call, so the padding can be compared with its own random bytes afterwards.
  std::vector<std::vector<uint8_t>> before = dest.data;
  uint32_t passes = 0;
  ImgBlt(dest.bits, nullptr, GR_FORMAT_ARGB8888, dest.pitches, source.bits, nullptr,
         GR_FORMAT_RGB565, source.pitches, Coord2u(8, 4), 4, 0, &passes);
  EXPECT_EQ(passes, 1u);
  for (uint32_t l = 0; l < 4; ++l) {
    uint32_t w = ImgMax1(8 >> l);
    uint32_t h = ImgMax1(4 >> l);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = ByteGetLe16(&source.data[l][y * source.pitches[l] + x * 2]);
        EXPECT_EQ(dest.Pixel32(l, x, y),
                  ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, v));
      }
      // The padding stays untouched.
      for (uint32_t i = w * 4; i < dest.pitches[l]; ++i)
        EXPECT_EQ(dest.data[l][y * dest.pitches[l] + i], before[l][y * dest.pitches[l] + i]);
    }
  }
}

// A width of 2048 = 2^11 has 12 levels down to 1, the largest count ImgBlt accepts.
TEST(ImgBlt, LevelLimit) {
  Chain source(GR_FORMAT_L8, Coord2u(2048, 1), 12, 3);
  Chain dest(GR_FORMAT_L8, Coord2u(2048, 1), 12, 4);
  ImgBlt(dest.bits, nullptr, GR_FORMAT_L8, nullptr, source.bits, nullptr, GR_FORMAT_L8, nullptr,
         Coord2u(2048, 1), 12, 0, nullptr);
  EXPECT_EQ(dest.data, source.data);
}

TEST(ImgBltDeathTest, Preconditions) {
  // A width of 4096 needs 13 levels, one more than is allowed.
  Chain source(GR_FORMAT_L8, Coord2u(4096, 1), 13, 3);
  Chain dest(GR_FORMAT_L8, Coord2u(4096, 1), 13, 4);
  EXPECT_EXIT(ImgBlt(dest.bits, nullptr, GR_FORMAT_L8, nullptr, source.bits, nullptr, GR_FORMAT_L8,
                     nullptr, Coord2u(4096, 1), 13, 0, nullptr),
              testing::ExitedWithCode(1), testing::HasSubstr("levels < MAX_LEVEL_COUNT"));
  // A paletted destination without a palette stops the call before anything is converted; the next
  // check does the same for the source.
  EXPECT_EXIT(ImgBlt(dest.bits, nullptr, GR_FORMAT_P8, nullptr, source.bits, nullptr, GR_FORMAT_L8,
                     nullptr, Coord2u(4, 1), 1, 0, nullptr),
              testing::ExitedWithCode(1), testing::HasSubstr("destPalette"));
  EXPECT_EXIT(ImgBlt(dest.bits, nullptr, GR_FORMAT_L8, nullptr, source.bits, nullptr, GR_FORMAT_P8,
                     nullptr, Coord2u(4, 1), 1, 0, nullptr),
              testing::ExitedWithCode(1), testing::HasSubstr("sourcePalette"));
  // Level 0 is valid here, so the call passes its set-up and stops on reaching level 1.
  void *missing[2] = {dest.bits[0], nullptr};
  EXPECT_EXIT(ImgBlt(missing, nullptr, GR_FORMAT_L8, nullptr, source.bits, nullptr, GR_FORMAT_L8,
                     nullptr, Coord2u(4, 1), 2, 0, nullptr),
              testing::ExitedWithCode(1), testing::HasSubstr("destBits[level]"));
}

}  // namespace
