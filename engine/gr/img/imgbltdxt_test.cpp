#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(count);
  for (uint8_t &b : out)
    b = (uint8_t)rng();
  return out;
}

void ConvertWith(const CImgBltConverter *c, void *dest, uint32_t destPitch, const void *source,
                 uint32_t sourcePitch, Coord2u dims, const void *sourcePalette = nullptr) {
  ASSERT_NE(c, nullptr);
  c->Convert(dest, nullptr, nullptr, destPitch, source, sourcePalette, sourcePitch, dims);
}

uint32_t Pitch(uint32_t format, uint32_t width) {
  uint32_t pitch;
  ImgBltCalcPitches(format, width, 1, &pitch);
  return pitch;
}

// Each direct pair gives what unpacking into ARGB 8888 and packing again
// gives, over images of whole and partial blocks.
TEST(ImgBltDxt, DirectPairsMatchTwoPasses) {
  struct Pair {
    uint32_t dest;
    uint32_t source;
  } pairs[] = {
      {GR_FORMAT_RGB888, GR_FORMAT_P8},     {GR_FORMAT_RGB565, GR_FORMAT_L8},
      {GR_FORMAT_ARGB4444, GR_FORMAT_A8},   {GR_FORMAT_RGB565, GR_FORMAT_DXT1},
      {GR_FORMAT_L8, GR_FORMAT_DXT1},       {GR_FORMAT_A8, GR_FORMAT_DXT1},
      {GR_FORMAT_ARGB1555, GR_FORMAT_DXT1}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT2},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT3}, {GR_FORMAT_ARGB4444, GR_FORMAT_DXT4},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXT5}, {GR_FORMAT_RGB565, GR_FORMAT_DXTL},
      {GR_FORMAT_ARGB4444, GR_FORMAT_DXTA},
  };
  std::vector<uint8_t> palette = RandomBytes(1024, 99);
  for (const Pair &pair : pairs) {
    for (Coord2u dims : {Coord2u(8, 8), Coord2u(6, 3)}) {
      SCOPED_TRACE(testing::Message() << pair.dest << " <- " << pair.source << " " << dims.x);
      uint32_t sourcePitch = Pitch(pair.source, dims.x);
      uint32_t destPitch = Pitch(pair.dest, dims.x);
      std::vector<uint8_t> source =
          RandomBytes((size_t)sourcePitch * 8, pair.dest * 31 + pair.source);
      std::vector<uint8_t> argb(dims.x * dims.y * 4);
      std::vector<uint8_t> twoPass((size_t)destPitch * dims.y, 0xEE);
      std::vector<uint8_t> direct((size_t)destPitch * dims.y, 0xEE);
      ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, pair.source, 0), argb.data(), dims.x * 4,
                  source.data(), sourcePitch, dims, palette.data());
      ConvertWith(ImgBltRegistryFind(pair.dest, GR_FORMAT_ARGB8888, 0), twoPass.data(), destPitch,
                  argb.data(), dims.x * 4, dims);
      ConvertWith(ImgBltRegistryFind(pair.dest, pair.source, 0), direct.data(), destPitch,
                  source.data(), sourcePitch, dims, palette.data());
      EXPECT_EQ(direct, twoPass);
    }
  }
}

TEST(ImgBltDxt, UnpackingRules) {
  // A three-colour DXT1 block: colour0 0x0000 <= colour1 0xFFFF, pixel 0 of
  // each index.
  uint8_t dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0, 0, 0};
  uint32_t pixels[16];
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0), pixels, 16, dxt1, 8,
              Coord2u(4, 4));
  EXPECT_EQ(pixels[0], 0xFF000000u);
  EXPECT_EQ(pixels[1], 0xFFFFFFFFu);
  EXPECT_EQ(pixels[2], 0xFF808080u);
  EXPECT_EQ(pixels[3], 0x00808080u);  // transparent keeps the midpoint colour

  // DXTA: white with the decoded alpha. Alpha half 0x40, 0x10; index 0
  // everywhere gives alpha0.
  uint8_t dxta[8] = {0x40, 0x10, 0, 0, 0, 0, 0, 0};
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, GR_FORMAT_DXTA, 0), pixels, 16, dxta, 8,
              Coord2u(4, 4));
  for (uint32_t p : pixels)
    EXPECT_EQ(p, 0x40FFFFFFu);

  // DXTN: red from the alpha half, green and blue from the colour half.
  uint8_t dxtn[16] = {0x90, 0x90, 0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0xFF, 0x07, 0, 0, 0, 0};
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, GR_FORMAT_DXTN, 0), pixels, 16, dxtn, 16,
              Coord2u(4, 4));
  for (uint32_t p : pixels)
    EXPECT_EQ(p, 0xFF90FFFFu);

  // A 2 x 2 level writes its four pixels and nothing beyond them.
  std::vector<uint32_t> image(16, 0x12345678);
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0), image.data(), 16, dxt1, 8,
              Coord2u(2, 2));
  EXPECT_THAT(image, testing::ElementsAre(0xFF000000u, 0xFFFFFFFFu, 0x12345678, 0x12345678,
                                          0xFF000000u, 0xFF000000u, 0x12345678, 0x12345678,
                                          0x12345678, 0x12345678, 0x12345678, 0x12345678,
                                          0x12345678, 0x12345678, 0x12345678, 0x12345678));
}

// Packing a partial block repeats the last pixel gathered before each
// position outside the image.
TEST(ImgBltDxt, PackingFillsPartialBlocks) {
  const uint32_t p00 = 0xFF102030, p10 = 0xFFC0A080, p01 = 0xFF0000FF, p11 = 0x00FFFFFF;
  uint32_t image[4] = {p00, p10, p01, p11};  // 2 x 2, pitch 8
  uint32_t block[16] = {p00, p10, p10, p10, p01, p11, p11, p11,
                        p11, p11, p11, p11, p11, p11, p11, p11};
  const uint32_t formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTA};
  for (uint32_t format : formats) {
    uint8_t got[16] = {};
    ConvertWith(ImgBltRegistryFind(format, GR_FORMAT_ARGB8888, 0), got, 16, image, 8,
                Coord2u(2, 2));
    uint32_t expected[16];
    memcpy(expected, block, sizeof(block));
    uint32_t words[4];
    uint32_t count;
    uint32_t alphaEnc = format == GR_FORMAT_DXT1   ? DXT_ALPHA_ONEBIT
                        : format == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT
                                                   : DXT_ALPHA_INTERP;
    ImgDxtEncodeBlock(words, &count, expected, alphaEnc,
                      format == GR_FORMAT_DXTA ? DXT_COLOR_ALPHA_ONLY : DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(ByteGetLe32(got + 4 * i), words[i]) << format << " word " << i;
  }
}

TEST(ImgBltDxt, RoundTrips) {
  // Solid colours survive packing and unpacking in every DXT format, within
  // what its coding keeps.
  const uint32_t formats[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                              GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};
  uint32_t image[64];
  for (uint32_t &p : image)
    p = 0xFFFF0000;  // opaque red: exact in 565, opaque in every alpha coding
  for (uint32_t format : formats) {
    std::vector<uint8_t> blocks(2 * 16 * 2);
    uint32_t pitch = Pitch(format, 8);
    ConvertWith(ImgBltRegistryFind(format, GR_FORMAT_ARGB8888, 0), blocks.data(), pitch, image, 32,
                Coord2u(8, 8));
    uint32_t back[64];
    ConvertWith(ImgBltRegistryFind(GR_FORMAT_ARGB8888, format, 0), back, 32, blocks.data(), pitch,
                Coord2u(8, 8));
    uint32_t expected = format == GR_FORMAT_DXTA ? 0xFFFFFFFF : 0xFFFF0000;
    if (format == GR_FORMAT_DXTN)
      expected = 0xFFFF0000;  // red in the alpha half, 565 black elsewhere
    for (uint32_t p : back)
      EXPECT_EQ(p, expected) << format;
  }
}

TEST(ImgBltDxt, DxtaIntoDxt5) {
  uint8_t dxta[16];  // two blocks
  for (uint32_t i = 0; i < 16; ++i)
    dxta[i] = (uint8_t)(i * 17 + 3);
  uint8_t dest[32];
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0), dest, 32, dxta, 16,
              Coord2u(6, 2));
  for (uint32_t b = 0; b < 2; ++b) {
    EXPECT_EQ(0, memcmp(dest + 16 * b, dxta + 8 * b, 8));
    EXPECT_EQ(ByteGetLe32(dest + 16 * b + 8), 0xFFFEFFFFu);
    EXPECT_EQ(ByteGetLe32(dest + 16 * b + 12), 0u);
  }
}

// The converters that write only one part of the destination blocks.
TEST(ImgBltDxt, KeepingOnePartOfTheDestination) {
  // DXTA into DXT5's and DXT3's alpha halves; the colour halves stay.
  uint8_t dxta[8] = {0xF0, 0x08, 0x88, 0x88, 0x88, 0xFA, 0xFA, 0xFA};
  std::vector<uint8_t> dest = RandomBytes(16, 5);
  std::vector<uint8_t> before = dest;
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB),
              dest.data(), 16, dxta, 8, Coord2u(4, 4));
  EXPECT_EQ(0, memcmp(dest.data(), dxta, 8));
  EXPECT_EQ(0, memcmp(dest.data() + 8, before.data() + 8, 8));

  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB),
              dest.data(), 16, dxta, 8, Coord2u(4, 4));
  uint32_t alphas[16] = {};
  ImgDxtDecodeInterpAlpha(alphas, dxta);
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t nibble = (dest[i / 2] >> (4 * (i & 1))) & 15;
    EXPECT_EQ(nibble, (15 * (alphas[i] >> 24) + 128) / 255) << i;
  }
  EXPECT_EQ(0, memcmp(dest.data() + 8, before.data() + 8, 8));

  // ARGB 8888 into DXT5's alpha half.
  uint32_t image[16];
  for (uint32_t i = 0; i < 16; ++i)
    image[i] = (i * 16) << 24 | 0x123456;
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB),
              dest.data(), 16, image, 16, Coord2u(4, 4));
  uint32_t half[2];
  ImgDxtEncodeInterpAlpha(half, image);
  EXPECT_EQ(ByteGetLe32(dest.data()), half[0]);
  EXPECT_EQ(ByteGetLe32(dest.data() + 4), half[1]);
  EXPECT_EQ(0, memcmp(dest.data() + 8, before.data() + 8, 8));

  // DXT1 keeping its colour: opaque red stays red where the source is
  // opaque and turns transparent where it is not.
  uint32_t words[2];
  ImgDxtEncodeSolidColor(words, 0xFFFF0000, false);
  uint8_t dxt1[8];
  for (uint32_t i = 0; i < 2; ++i)
    BytePutLe32(dxt1 + 4 * i, words[i]);
  for (uint32_t i = 0; i < 16; ++i)
    image[i] = (i & 1 ? 0xFF000000 : 0x00000000) | 0x00FF00;
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB),
              dxt1, 8, image, 16, Coord2u(4, 4));
  uint32_t pixels[16];
  ImgDxtDecodeBlock(pixels, dxt1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
  for (uint32_t i = 0; i < 16; ++i) {
    if (i & 1)
      EXPECT_EQ(pixels[i], 0xFFFF0000u) << i;
    else
      EXPECT_EQ(pixels[i] >> 24, 0u) << i;
  }

  // DXT1 keeping its alpha: the source's colour with the block's opacity.
  for (uint32_t i = 0; i < 16; ++i)
    image[i] = 0x000000FF;  // transparent blue
  ConvertWith(ImgBltRegistryFind(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA),
              dxt1, 8, image, 16, Coord2u(4, 4));
  ImgDxtDecodeBlock(pixels, dxt1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
  for (uint32_t i = 0; i < 16; ++i) {
    if (i & 1)
      EXPECT_EQ(pixels[i], 0xFF0000FFu) << i;
    else
      EXPECT_EQ(pixels[i] >> 24, 0u) << i;
  }
}

}  // namespace
