/*
 * Builds small DXT5 blocks and ARGB 8888 pixels by hand and checks two things: the alpha
 * ImgSampleAlphaDxt5 reads at a uv, and the alpha ImgUnpack leaves after rewriting levels in
 * place. PutAlphaHalf writes the first 8 bytes of a block, so a test can give every texel a known
 * index and single out one texel. The unpack tests work on copies of the pixels, because each mode
 * has to start from the same input. Expected values are worked out in tables rather than computed
 * by the code under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgunpack.h"

namespace {

// An interpolated alpha half with endpoints a0, a1 and every texel on
// `index`, except texel `t`, which is on `tIndex`.
void PutAlphaHalf(uint8_t *block, uint32_t a0, uint32_t a1, uint32_t index, uint32_t t,
                  uint32_t tIndex) {
  // Sixteen 3-bit indices fill exactly 48 bits, texel 0 in the lowest. A t of 16 matches no texel,
  // which is how callers ask for a uniform block.
  uint64_t indices = 0;
  for (uint32_t i = 0; i < 16; ++i)
    indices |= (uint64_t)(i == t ? tIndex : index) << (3 * i);
  block[0] = (uint8_t)a0;
  block[1] = (uint8_t)a1;
  // The indices go out low byte first after the two endpoints; bytes 8 to 15 of the block are left
  // as they were.
  for (uint32_t b = 0; b < 6; ++b)
    block[2 + b] = (uint8_t)(indices >> (8 * b));
}

TEST(ImgSampleAlphaDxt5, Values) {
  // The order of the endpoints picks the ramp. With 10, 200 index 2 gives (1 * 200 + 4 * 10 + 3) /
  // 5 = 48, and 6 and 7 are the fixed 0 and 255. With 200, 10 index 2 gives (1 * 10 + 6 * 200 + 3)
  // / 7 = 173. Equal endpoints, as in 70, 70, take the first ramp.
  struct Case {
    uint32_t a0, a1, index, want;
  } cases[] = {
      {10, 200, 0, 10},   {10, 200, 1, 200},  {10, 200, 2, 48},  {10, 200, 5, 162},
      {10, 200, 6, 0},    {10, 200, 7, 255},  {200, 10, 2, 173}, {200, 10, 7, 37},
      {70, 70, 4, 70},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a0 << " " << c.a1 << " " << c.index);
    uint8_t block[16] = {};
    PutAlphaHalf(block, c.a0, c.a1, c.index, 16, 0);
    const float uv[2] = {0.5f, 0.5f};
    EXPECT_EQ(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, Coord2u(4, 4), uv), c.want);
  }
}

// The texel under uv is found in its own block, also on levels narrower
// than a block, where a row of blocks is still one block.
TEST(ImgSampleAlphaDxt5, FindsTheTexel) {
  // For 256 x 256 at 0.5, 0.25 the texel is x = floor(127.5) = 127, y = floor(63.75) = 63, so
  // block row 15, block column 31 and texel 3 * 4 + 3. The 6 x 8 case has two blocks per row, the
  // second only partly covered: x = 5, y = 7 lands in block 3.
  struct Case {
    Coord2u dims;
    float u, v;
    uint32_t block, texel;
  } cases[] = {
      {Coord2u(256, 256), 1.0f, 1.0f, 4095, 15}, {Coord2u(256, 256), 0.0f, 0.0f, 0, 0},
      {Coord2u(256, 256), 0.5f, 0.25f, 15 * 64 + 31, 3 * 4 + 3},
      {Coord2u(2, 8), 1.0f, 1.0f, 1, 13},       {Coord2u(1, 16), 0.0f, 0.6f, 2, 4},
      {Coord2u(6, 8), 1.0f, 1.0f, 3, 13},       {Coord2u(1, 1), 1.0f, 1.0f, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dims.x << "x" << c.dims.y << " " << c.u << "," << c.v);
    uint32_t blocks = ((c.dims.x + 3) / 4) * ((c.dims.y + 3) / 4);
    std::vector<uint8_t> level(16 * blocks);
    // Both endpoints and all indices give 30 here, so a read from a wrong block or texel returns
    // 30 instead of 99.
    for (uint32_t b = 0; b < blocks; ++b)
      PutAlphaHalf(&level[16 * b], 30, 30, 0, 16, 0);
    // Only the wanted texel of the wanted block reads 99.
    PutAlphaHalf(&level[16 * c.block], 30, 99, 0, c.texel, 1);
    const float uv[2] = {c.u, c.v};
    EXPECT_EQ(ImgSampleAlphaDxt5(level.data(), GR_FORMAT_DXT5, c.dims, uv), 99u);
  }
}

TEST(ImgSampleAlphaDxt5DeathTest, Preconditions) {
  uint8_t block[16] = {};
  const float inside[2] = {0.5f, 0.5f};
  const float outside[2] = {0.5f, 1.5f};
  // The expected text is part of the failed condition, which shows that the intended check ended
  // the process and not an earlier one.
  EXPECT_EXIT(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT3, Coord2u(4, 4), inside),
              testing::ExitedWithCode(1), testing::HasSubstr("format == GR_FORMAT_DXT5"));
  EXPECT_EXIT(ImgSampleAlphaDxt5(block, GR_FORMAT_DXT5, Coord2u(4, 4), outside),
              testing::ExitedWithCode(1), testing::HasSubstr("uv[1] <= 1"));
}

TEST(ImgUnpack, Argb8888) {
  // Lower doubles alpha and saturates, so 127 gives 254 and 128 gives 255. Upper is twice the
  // amount above 128, so 128 gives 0, 129 gives 2 and 255 gives 254.
  struct Case {
    uint32_t alpha, lower, upper;
  } cases[] = {
      {0, 0, 0}, {1, 2, 0}, {127, 254, 0}, {128, 255, 0}, {129, 255, 2}, {255, 255, 254},
  };
  std::vector<uint8_t> pixels;
  for (const Case &c : cases)
    pixels.insert(pixels.end(), {0x11, 0x22, 0x33, (uint8_t)c.alpha});
  for (uint32_t mode : {IMG_UNPACK_LOWER, IMG_UNPACK_UPPER}) {
    std::vector<uint8_t> level = pixels;
    void *bits[1] = {level.data()};
    ImgUnpack(bits, GR_FORMAT_ARGB8888, Coord2u(3, 2), 1, mode);
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " alpha " << cases[i].alpha);
      EXPECT_EQ(level[4 * i + 3], mode ? cases[i].lower : cases[i].upper);
      // The three colour bytes must come through untouched; read as little endian, 0x11, 0x22,
      // 0x33 is 0x332211.
      EXPECT_EQ(ByteGetLe32(&level[4 * i]) & 0xFFFFFF, 0x332211u);
    }
  }
}

// Each DXT5 level of a chain has its alpha halves unpacked and its colour
// halves kept; a block whose first endpoint is 0 is left alone.
TEST(ImgUnpack, Dxt5Chain) {
  // An 8 x 8 level holds four blocks and the 4 x 4 level after it holds one, numbered block 4
  // below.
  std::vector<uint8_t> level0(16 * 4), level1(16);
  PutAlphaHalf(&level0[0], 64, 64, 0, 16, 0);    // all 64
  PutAlphaHalf(&level0[16], 0, 200, 1, 16, 0);   // first endpoint 0: kept
  PutAlphaHalf(&level0[32], 200, 200, 0, 16, 0); // all 200
  PutAlphaHalf(&level0[48], 255, 0, 0, 3, 1);    // 255 and one texel of 0
  PutAlphaHalf(&level1[0], 160, 160, 0, 16, 0);
  // The colour bytes differ from block to block, so colour copied from the wrong block would show.
  for (size_t b = 0; b < 5; ++b) {
    uint8_t *block = b < 4 ? &level0[16 * b] : &level1[0];
    for (uint32_t i = 8; i < 16; ++i)
      block[i] = (uint8_t)(0x40 + 7 * b + i);
  }
  struct Want {
    uint32_t mode;
    uint32_t alphas[5];  // texel 0 of each block; block 3 texel 3 is 0 in both modes
  } wants[] = {
      {IMG_UNPACK_LOWER, {128, 200, 255, 255, 255}},
      {IMG_UNPACK_UPPER, {0, 200, 144, 254, 64}},
  };
  for (const Want &w : wants) {
    SCOPED_TRACE(w.mode);
    std::vector<uint8_t> a = level0, b = level1;
    void *bits[2] = {a.data(), b.data()};
    ImgUnpack(bits, GR_FORMAT_DXT5, Coord2u(8, 8), 2, w.mode);
    // Block 1 is compared byte for byte, since decoding alone would not notice endpoints or
    // indices rewritten to an equivalent form.
    EXPECT_TRUE(std::equal(a.begin() + 16, a.begin() + 32, level0.begin() + 16));
    for (uint32_t blk = 0; blk < 5; ++blk) {
      const uint8_t *block = blk < 4 ? &a[16 * blk] : &b[0];
      const uint8_t *before = blk < 4 ? &level0[16 * blk] : &level1[0];
      uint32_t pixels[16] = {};
      ImgDxtDecodeInterpAlpha(pixels, block);
      EXPECT_EQ(pixels[0] >> 24, w.alphas[blk]) << blk;
      if (blk == 3) {
        EXPECT_EQ(pixels[3] >> 24, 0u);
      }
      EXPECT_TRUE(std::equal(block + 8, block + 16, before + 8)) << blk;
    }
  }
}

TEST(ImgUnpack, Registry) {
  // The count is pinned, so adding or removing an unpacker means changing this number too.
  EXPECT_EQ(ImgUnpackerCount(), 4u);
  EXPECT_EXIT(ImgUnpack(nullptr, GR_FORMAT_DXT3, Coord2u(4, 4), 1, IMG_UNPACK_LOWER),
              testing::ExitedWithCode(1), testing::HasSubstr("unpack"));
}

}  // namespace
