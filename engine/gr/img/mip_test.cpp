/*
 * Tests the mip builder through its public functions. Packed formats are checked against worked
 * values, one small group per rule, then chain shapes, row pitches and the assertions that refuse
 * bad input. The DXT tests make random blocks, decode them, filter the texels with reference code
 * and encode the outcome, then compare bytes with what ImgMipBuild wrote. Encoding the expected
 * texels with the same encoder keeps its losses out of the comparison. The generators have fixed
 * seeds, so each run sees the same blocks.
 */
#include "engine/gr/img/mip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/img/dxt.h"

namespace {

// A two-level chain of a packed format: `source` texels of sourceDims give
// the level below, returned as texel values.
std::vector<uint32_t> Shrink(uint32_t format, uint32_t bytes, Coord2u sourceDims,
                             const std::vector<uint32_t> &source) {
  // The texels are stored lowest byte first and without gaps, which is the layout a null pitch
  // table asks for.
  std::vector<uint8_t> top(source.size() * bytes);
  for (size_t i = 0; i < source.size(); ++i)
    for (uint32_t b = 0; b < bytes; ++b)
      top[i * bytes + b] = (uint8_t)(source[i] >> (8 * b));
  // Works out the size of the lower level by the same rule as the builder: half of each side, but
  // at least 1.
  Coord2u dims(sourceDims.x > 1 ? sourceDims.x / 2 : 1, sourceDims.y > 1 ? sourceDims.y / 2 : 1);
  std::vector<uint8_t> below(dims.x * dims.y * bytes, 0xee);
  void *levels[2] = {top.data(), below.data()};
  ImgMipBuild(levels, format, sourceDims, nullptr, 1, 2);
  // Starts at zero because the bytes are ORed in.
  std::vector<uint32_t> out(dims.x * dims.y);
  for (size_t i = 0; i < out.size(); ++i)
    for (uint32_t b = 0; b < bytes; ++b)
      out[i] |= (uint32_t)below[i * bytes + b] << (8 * b);
  return out;
}

TEST(MipRegistry, OneShrinkerPerSupportedFormat) {
  // Twelve packed formats and seven DXT formats. A new shrinker has to be counted here, and its
  // format taken off the list below if it is there.
  EXPECT_EQ(ImgMipShrinkerCount(), 19u);
  for (uint32_t format = 0; format < GR_FORMATS; ++format) {
    const CImgMipShrinker *s = ImgMipFindShrinker(format);
    bool none = format == GR_FORMAT_R32F || format == GR_FORMAT_P8 || format == GR_FORMAT_VU88 ||
                format == GR_FORMAT_DXTN;
    if (none) {
      EXPECT_EQ(s, nullptr) << format;
    } else {
      // Has to stop the test on null, as the next line dereferences s.
      ASSERT_NE(s, nullptr) << format;
      EXPECT_EQ(s->m_format, format);
    }
  }
}

// Each case reduces one group to a single texel. Mixed alphas truncate and the box rounds: in 1555
// two opaque texels, red 31 and blue 31, give 31 / 2 = 15 each, while four opaque ones with a
// single red give (31 + 2) / 4 = 8.
TEST(MipFilter, PackedFormats) {
  struct Case {
    const char *name;
    uint32_t format, bytes;
    Coord2u dims;  // of the source: 2 x 2 halves both ways, 2 x 1 and 1 x 2 one
    // Texels row by row. In the 4444 case two texels of alpha 15 and two of alpha 0 have alphaSum
    // 30, so red is (1 + 3) * 15 / 30 = 2 and alpha 30 / 4 = 7, hence 0x7222.
    std::vector<uint32_t> source;
    // For the mixed 565 case: red (31 + 2) / 4 = 8, green (63 + 2) / 4 = 16 and blue (93 + 2) / 4
    // = 23, packed as 0x4217.
    uint32_t expected;
  } cases[] = {
      // Alpha-weighted: transparent texels add no colour.
      {"argb pair", GR_FORMAT_ARGB8888, 4, {2, 1}, {0xff102030, 0x00ffffff}, 0x7f102030},
      {"argb four", GR_FORMAT_ARGB8888, 4, {2, 2}, {0x80ff0000, 0x40000000, 0x80ff0000, 0x40000000},
       0x60aa0000},
      {"argb all clear", GR_FORMAT_ARGB8888, 4, {2, 2},
       {0x00102030, 0x00203040, 0x00304050, 0x00405060}, 0x00283848},
      {"argb column", GR_FORMAT_ARGB8888, 4, {1, 2}, {0xff102030, 0x00ffffff}, 0x7f102030},
      {"xrgb equal fourth bytes", GR_FORMAT_XRGB8888, 4, {2, 1}, {0x11203040, 0x11304051},
       0x11283849},
      {"xrgb differing fourth bytes", GR_FORMAT_XRGB8888, 4, {2, 1}, {0xff203040, 0x00ffffff},
       0x7f203040},
      {"argb4444", GR_FORMAT_ARGB4444, 2, {2, 2}, {0xf123, 0xf321, 0x0fff, 0x0fff}, 0x7222},
      {"al88", GR_FORMAT_AL88, 2, {2, 1}, {0xff10, 0x00ff}, 0x7f10},
      {"al88 equal alpha", GR_FORMAT_AL88, 2, {2, 1}, {0x8010, 0x8013}, 0x8012},
      {"al44", GR_FORMAT_AL44, 1, {2, 1}, {0xf1, 0x0f}, 0x71},
      // Opaque count.
      {"1555 one opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0xfc00, 0x001f, 0x001f, 0x001f}, 0x7c00},
      {"1555 two opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0xfc00, 0x801f, 0x001f, 0x001f}, 0xbc0f},
      {"1555 three opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0xfc00, 0x801f, 0x83e0, 0x7fff},
       0xa94a},
      {"1555 pair", GR_FORMAT_ARGB1555, 2, {2, 1}, {0x001f, 0xfc00}, 0xfc00},
      {"1555 all opaque", GR_FORMAT_ARGB1555, 2, {2, 2}, {0xfc00, 0x801f, 0x801f, 0x801f}, 0xa017},
      // Rounded box, channel by channel with no carry between them.
      {"555 ignores bit 15", GR_FORMAT_RGB555, 2, {2, 1}, {0x7fff, 0xffff}, 0x7fff},
      {"565", GR_FORMAT_RGB565, 2, {2, 2}, {0xf800, 0x001f, 0x001f, 0x07ff}, 0x4217},
      {"565 rounds half up", GR_FORMAT_RGB565, 2, {2, 2}, {0x0821, 0x0821, 0, 0}, 0x0821},
      {"565 full", GR_FORMAT_RGB565, 2, {2, 2}, {0xffff, 0xffff, 0xffff, 0xfffe}, 0xffff},
      {"argb full", GR_FORMAT_ARGB8888, 4, {2, 2}, {0xffffffff, 0xffffffff, 0xffffffff, 0xfffffffe},
       0xffffffff},
      {"888", GR_FORMAT_RGB888, 3, {2, 1}, {0x0102ff, 0x0203ff}, 0x0203ff},
      {"al8", GR_FORMAT_AL8, 1, {2, 2}, {1, 2, 3, 4}, 3},
      {"l8", GR_FORMAT_L8, 1, {2, 2}, {255, 255, 255, 254}, 255},
      {"a8", GR_FORMAT_A8, 1, {1, 2}, {0, 255}, 128},
  };
  for (const Case &c : cases) {
    std::vector<uint32_t> out = Shrink(c.format, c.bytes, c.dims, c.source);
    // Guards the out[0] below; every source here is 2 x 2, 2 x 1 or 1 x 2, so one texel must come
    // back.
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0], c.expected) << c.name << std::hex << " got " << out[0];
  }
}

TEST(MipFilter, ArgbHelpers) {
  // The clear white texel has weight 0, so the colour is that of the first texel and alpha is 255
  // / 2 = 127.
  EXPECT_EQ(ImgMipAverage2(0xff102030, 0x00ffffff), 0x7f102030u);
  EXPECT_EQ(ImgMipAverage4(0x80ff0000, 0x40000000, 0x80ff0000, 0x40000000), 0x60aa0000u);
  struct {
    uint32_t in, out;
  } cases[] = {
      {0x00123456, 0x00123456},  // alpha 0 keeps its colour
      {0x80402010, 0x807f3f1f},  // truncated, not rounded
      {0x10ff8000, 0x10ffff00},  // clamped
      {0xff123456, 0xff123456},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ImgMipUnpremultiply(c.in), c.out) << std::hex << c.in;
}

TEST(MipBuild, ChainShapes) {
  // A column halves its height only, a row its width only.
  std::vector<uint8_t> column = {10, 20, 30, 40, 50, 60, 70, 81}, c1(4), c2(2), c3(1);
  void *columnLevels[4] = {column.data(), c1.data(), c2.data(), c3.data()};
  // Rounding happens afresh at each level: 70 and 81 give 76, then 55 and 76 give 66, then 25 and
  // 66 give 46.
  ImgMipBuild(columnLevels, GR_FORMAT_L8, Coord2u(1, 8), nullptr, 1, 4);
  EXPECT_EQ(c1, (std::vector<uint8_t>{15, 35, 55, 76}));
  EXPECT_EQ(c2, (std::vector<uint8_t>{25, 66}));
  EXPECT_EQ(c3[0], 46);
  std::vector<uint8_t> r1(4), r2(2), r3(1);
  // The same eight bytes are now read as a row, so the results must equal those of the column.
  void *rowLevels[4] = {column.data(), r1.data(), r2.data(), r3.data()};
  ImgMipBuild(rowLevels, GR_FORMAT_L8, Coord2u(8, 1), nullptr, 1, 4);
  EXPECT_EQ(r1, c1);
  EXPECT_EQ(r2, c2);
  EXPECT_EQ(r3, c3);

  // 4 x 2 becomes 2 x 1 (both ways), then 1 x 1 (width only); the build can
  // start from a later level.
  std::vector<uint8_t> l0 = {0, 4, 8, 12, 100, 104, 108, 112}, l1(2, 0xee), l2(1, 0xee);
  void *levels[3] = {l0.data(), l1.data(), l2.data()};
  ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(4, 2), nullptr, 1, 2);
  // The first texel is the mean of 0, 4, 100 and 104: (208 + 2) / 4 = 52.
  EXPECT_EQ(l1, (std::vector<uint8_t>{52, 60}));
  // Only two levels were requested, so the third still holds its filler.
  EXPECT_EQ(l2[0], 0xee);
  // With two levels provided, the source is the l1 written above: (52 + 60 + 1) / 2 = 56.
  ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(4, 2), nullptr, 2, 3);
  EXPECT_EQ(l2[0], 56);
  // Nothing to do.
  l2[0] = 0xee;
  ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(4, 2), nullptr, 3, 3);
  EXPECT_EQ(l2[0], 0xee);
}

TEST(MipBuild, PitchesStepTheRows) {
  // 4 x 4 ARGB 4444 rows 12 bytes apart into 2 x 2 rows 6 bytes apart; the
  // padding stays as it was.
  std::vector<uint8_t> top(48, 0xaa), below(12, 0xee);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      // The low nibble, blue, holds the row and the high nibble, green, the column; the other byte
      // sets alpha to 15 and red to 0. Equal alphas lead to the rounded box.
      top[y * 12 + 2 * x] = (uint8_t)(x * 16 + y);
      top[y * 12 + 2 * x + 1] = 0xf0;
    }
  void *levels[2] = {top.data(), below.data()};
  // Tight rows would take 8 and 4 bytes, so 4 bytes of padding follow each source row and 2 each
  // destination row.
  uint32_t pitches[2] = {12, 6};
  ImgMipBuild(levels, GR_FORMAT_ARGB4444, Coord2u(4, 4), pitches, 1, 2);
  // Each texel: blue = rounded mean of the rows, green of the columns.
  const uint8_t expected[12] = {0x11, 0xf0, 0x31, 0xf0, 0xee, 0xee,
                                0x13, 0xf0, 0x33, 0xf0, 0xee, 0xee};
  // For the first texel blue is (0 + 0 + 1 + 1 + 2) / 4 = 1 and green the same, hence 0x11; the
  // one below it averages rows 2 and 3 to blue 3, hence 0x13.
  EXPECT_EQ(memcmp(below.data(), expected, 12), 0);
}

// EXPECT_EXIT runs each call in a child process and matches its error output against the pattern,
// so a failed assertion does not end the test program. The patterns quote the asserted
// expressions, so rewording an ASSERT in the builder means changing them here.
TEST(MipBuildDeath, RefusesWhatItCannotBuild) {
  uint8_t a[64] = {}, b[64] = {}, c[64] = {};
  void *levels[3] = {a, b, c};
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_P8, Coord2u(2, 2), nullptr, 1, 2),
              testing::ExitedWithCode(1), "!\\(ImgFmtClassify\\(format\\) & IMG_FMT_PALETTED\\)");
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(2, 2), nullptr, 0, 2),
              testing::ExitedWithCode(1), "levelsProvided");
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(2, 2), nullptr, 2, 1),
              testing::ExitedWithCode(1), "levelsProvided <= levelsRequested");
  for (uint32_t format : {GR_FORMAT_R32F, GR_FORMAT_VU88, GR_FORMAT_DXTN})
    EXPECT_EXIT(ImgMipBuild(levels, format, Coord2u(2, 2), nullptr, 1, 2),
                testing::ExitedWithCode(1), "shrink");
  // 6 x 4 gives 3 x 2, which cannot be halved again.
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(6, 4), nullptr, 1, 3),
              testing::ExitedWithCode(1), "\\(prevDims.x == 1\\) \\|\\| !\\(prevDims.x & 1\\)");
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(4, 6), nullptr, 1, 3),
              testing::ExitedWithCode(1), "\\(prevDims.y == 1\\) \\|\\| !\\(prevDims.y & 1\\)");
  // One level more than the chain has.
  EXPECT_EXIT(ImgMipBuild(levels, GR_FORMAT_L8, Coord2u(2, 2), nullptr, 1, 3),
              testing::ExitedWithCode(1), "prevDims.y > nextDims.y");
}

// --- DXT ---------------------------------------------------------------------

struct DxtFormat {
  // Restates the settings each DXT shrinker is constructed with, so the two have to agree.
  uint32_t format, alphaEnc, colorMode, blockBytes;
};

std::vector<uint8_t> EncodeBlock(const DxtFormat &f, const uint32_t texels[16]) {
  uint32_t px[16], words[4], count;
  // The encoder works on a copy, which leaves the caller's texels as they were whatever it does to
  // its input.
  memcpy(px, texels, sizeof(px));
  ImgDxtEncodeBlock(words, &count, px, f.alphaEnc, f.colorMode);
  std::vector<uint8_t> out(count * 4);
  // Spreads the words lowest byte first, the order in which the builder stores them.
  for (uint32_t i = 0; i < count * 4; ++i)
    out[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
  return out;
}

// Repeats the steps the DXT shrinker takes before filtering: alpha-only or plain decoding, then
// division by alpha for the premultiplied formats. A change to one has to be made in the other.
void DecodeBlock(const DxtFormat &f, uint32_t texels[16], const uint8_t *block) {
  ImgDxtDecodeBlock(texels, block, f.alphaEnc,
                    f.colorMode == DXT_COLOR_ALPHA_ONLY ? DXT_COLOR_ALPHA_ONLY : DXT_COLOR_PLAIN);
  if (f.colorMode == DXT_COLOR_PREMULTIPLIED)
    for (int i = 0; i < 16; ++i)
      texels[i] = ImgMipUnpremultiply(texels[i]);
}

// Random blocks whose texels carry each kind of alpha the formats meet.
std::vector<uint8_t> RandomBlocks(const DxtFormat &f, uint32_t count, std::mt19937 &rng) {
  std::vector<uint8_t> out;
  for (uint32_t b = 0; b < count; ++b) {
    uint32_t px[16];
    for (uint32_t &p : px) {
      p = rng();
      // About a third of the texels get alpha 0 and the rest a random alpha, so groups with mixed,
      // equal and fully clear alphas can all turn up.
      if (rng() % 3 == 0)
        p &= 0x00ffffff;
    }
    // Goes through the encoder rather than using random bytes, so the blocks are ones it can
    // produce.
    std::vector<uint8_t> block = EncodeBlock(f, px);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// One channel's rounded box or the opaque count, on ARGB 8888 texels.
uint32_t Box4(const uint32_t *g) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i)
      sum += (g[i] >> shift) & 0xff;
    out |= ((sum + 2) / 4) << shift;
  }
  return out;
}

uint32_t Opaque4(const uint32_t *g) {
  uint32_t opaque = 0;
  for (int i = 0; i < 4; ++i)
    opaque += (g[i] >> 24) != 0;
  // With none or all four opaque the one-bit alphas are equal and the builder takes the rounded
  // box. The return also keeps opaque from being 0 in the division below.
  if (opaque == 0 || opaque == 4)
    return Box4(g);
  uint32_t out = opaque >= 2 ? 0xff000000u : 0;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i)
      if (g[i] >> 24)
        sum += (g[i] >> shift) & 0xff;
    out |= (sum / opaque) << shift;
  }
  return out;
}

uint32_t Filter4(const DxtFormat &f, const uint32_t *g) {
  if (f.format == GR_FORMAT_DXT1)
    return Opaque4(g);
  if (f.format == GR_FORMAT_DXTA || f.format == GR_FORMAT_DXTL)
    return Box4(g);
  // The weighted formats use the library's own average, so the DXT tests check which texels meet,
  // not the weighting. The fixed values in the MipFilter tests cover that.
  return ImgMipAverage4(g[0], g[1], g[2], g[3]);
}

// Tests below pick DXT1 as entry 0 and DXT5 as entry 4, so the order matters.
const DxtFormat DXT_FORMATS[] = {
    {GR_FORMAT_DXT1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN, 8},
    {GR_FORMAT_DXT2, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED, 16},
    {GR_FORMAT_DXT3, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN, 16},
    {GR_FORMAT_DXT4, DXT_ALPHA_INTERP, DXT_COLOR_PREMULTIPLIED, 16},
    {GR_FORMAT_DXT5, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN, 16},
    {GR_FORMAT_DXTA, DXT_ALPHA_INTERP, DXT_COLOR_ALPHA_ONLY, 8},
    {GR_FORMAT_DXTL, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN, 16},
};

TEST(MipDxt, FourBlocksIntoOne) {
  // 8 x 8 into 4 x 4: each source block gives one quarter, from its own
  // texels, by the format's rule; the result is encoded again.
  std::mt19937 rng(5);
  for (const DxtFormat &f : DXT_FORMATS) {
    std::vector<uint8_t> top = RandomBlocks(f, 4, rng);
    std::vector<uint8_t> below(f.blockBytes, 0xee);
    void *levels[2] = {top.data(), below.data()};
    ImgMipBuild(levels, f.format, Coord2u(8, 8), nullptr, 1, 2);

    uint32_t expected[16];
    for (uint32_t q = 0; q < 4; ++q) {
      uint32_t src[16];
      // The four source blocks lie in two rows of two: q = 1 is the upper right one and q = 2 the
      // lower left.
      DecodeBlock(f, src, top.data() + q * f.blockBytes);
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          // Takes a 2 x 2 square of the source block. For dy = 1 and dx = 0 that is texels 8, 9,
          // 12 and 13.
          uint32_t g[4] = {src[8 * dy + 2 * dx], src[8 * dy + 2 * dx + 1],
                           src[8 * dy + 4 + 2 * dx], src[8 * dy + 4 + 2 * dx + 1]};
          // q / 2 and q % 2 choose the quarter: q = 3 with dy = 1 and dx = 0 lands on texel (2 +
          // 1) * 4 + 2 = 14.
          expected[(2 * (q / 2) + dy) * 4 + 2 * (q % 2) + dx] = Filter4(f, g);
        }
    }
    EXPECT_EQ(below, EncodeBlock(f, expected)) << "format " << f.format;
  }
}

TEST(MipDxt, QuartersOutsideTheLevelRepeatTheLastBlockRead) {
  const DxtFormat &f = DXT_FORMATS[0];  // DXT1
  std::mt19937 rng(9);
  // 4 x 4 into 2 x 2: the one source block fills every quarter.
  std::vector<uint8_t> top = RandomBlocks(f, 1, rng);
  std::vector<uint8_t> below(8);
  void *levels[2] = {top.data(), below.data()};
  ImgMipBuild(levels, f.format, Coord2u(4, 4), nullptr, 1, 2);
  uint32_t src[16], quarter[4], expected[16];
  DecodeBlock(f, src, top.data());
  for (uint32_t i = 0; i < 4; ++i) {
    // Index of the top left texel of square i: for i = 3 it is 8 + 2 = 10, and the square is 10,
    // 11, 14 and 15.
    uint32_t base = 8 * (i / 2) + 2 * (i % 2);
    uint32_t g[4] = {src[base], src[base + 1], src[base + 4], src[base + 5]};
    quarter[i] = Filter4(f, g);
  }
  for (uint32_t i = 0; i < 16; ++i)
    expected[i] = quarter[(i / 4 % 2) * 2 + i % 2];
  EXPECT_EQ(below, EncodeBlock(f, expected));

  // 4 x 16 into 2 x 8: source block rows lie 8 bytes apart; each destination
  // block takes its upper half from one block and its lower half from the
  // next, the right-hand quarters repeating the left.
  top = RandomBlocks(f, 4, rng);
  below.assign(16, 0xee);
  levels[0] = top.data();
  levels[1] = below.data();
  ImgMipBuild(levels, f.format, Coord2u(4, 16), nullptr, 1, 2);
  for (uint32_t b = 0; b < 2; ++b) {
    for (uint32_t half = 0; half < 2; ++half) {
      // Destination block b draws on source blocks 2b and 2b + 1; for b = 1 the lower half comes
      // from byte 24.
      DecodeBlock(f, src, top.data() + (2 * b + half) * 8);
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          uint32_t base = 8 * dy + 2 * dx;
          uint32_t g[4] = {src[base], src[base + 1], src[base + 4], src[base + 5]};
          uint32_t v = Filter4(f, g);
          expected[(2 * half + dy) * 4 + dx] = v;
          // The level is 2 wide, so columns 2 and 3 lie outside it and are filled from the block
          // already decoded.
          expected[(2 * half + dy) * 4 + dx + 2] = v;
        }
    }
    std::vector<uint8_t> want = EncodeBlock(f, expected);
    EXPECT_EQ(std::vector<uint8_t>(below.begin() + 8 * b, below.begin() + 8 * b + 8), want) << b;
  }
}

TEST(MipDxt, HalvingOneWay) {
  // 8 x 1 into 4 x 1 (width only): the left half of the block from the
  // first source block, the right half from the second; 1 x 8 into 1 x 4
  // (height only) likewise by rows.
  const DxtFormat &f = DXT_FORMATS[4];  // DXT5
  std::mt19937 rng(13);
  std::vector<uint8_t> top = RandomBlocks(f, 2, rng);
  std::vector<uint8_t> below(16);
  void *levels[2] = {top.data(), below.data()};
  uint32_t a[16], b[16], expected[16];
  DecodeBlock(f, a, top.data());
  DecodeBlock(f, b, top.data() + 16);

  // The level is one pixel high, yet all four rows of the block are filtered, so the expected
  // block is built in full.
  ImgMipBuild(levels, f.format, Coord2u(8, 1), nullptr, 1, 2);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t *s = x < 2 ? a : b;
      // Each half pairs neighbours in a row of its own block: column 3 averages texels 2 and 3 of
      // that row in b.
      expected[4 * y + x] = ImgMipAverage2(s[4 * y + 2 * (x % 2)], s[4 * y + 2 * (x % 2) + 1]);
    }
  EXPECT_EQ(below, EncodeBlock(f, expected));

  // Reads the same two blocks as one above the other: a level one block wide has a tight pitch of
  // 16 bytes, so the second row starts where the second column did.
  ImgMipBuild(levels, f.format, Coord2u(1, 8), nullptr, 1, 2);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const uint32_t *s = y < 2 ? a : b;
      // Pairs rows instead of columns: row 3 averages rows 2 and 3 of b.
      expected[4 * y + x] = ImgMipAverage2(s[8 * (y % 2) + x], s[8 * (y % 2) + 4 + x]);
    }
  EXPECT_EQ(below, EncodeBlock(f, expected));
}

TEST(MipDxt, PitchesStepTheBlockRows) {
  // A DXT5 chain one block wide with padded rows: every row of blocks starts
  // one pitch after the last, and the padding is left alone.
  const DxtFormat &f = DXT_FORMATS[4];
  std::mt19937 rng(17);
  std::vector<uint8_t> blocks = RandomBlocks(f, 4, rng);
  std::vector<uint8_t> tight(32), top(4 * 40, 0xaa), below(2 * 24, 0xee);
  for (int i = 0; i < 4; ++i)
    memcpy(&top[i * 40], &blocks[i * 16], 16);
  void *tightLevels[2] = {blocks.data(), tight.data()};
  // The unpadded build is the reference; the padded one must give the same blocks and differ only
  // in where they lie.
  ImgMipBuild(tightLevels, f.format, Coord2u(4, 16), nullptr, 1, 2);
  void *levels[2] = {top.data(), below.data()};
  uint32_t pitches[2] = {40, 24};
  ImgMipBuild(levels, f.format, Coord2u(4, 16), pitches, 1, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(memcmp(&below[i * 24], &tight[i * 16], 16), 0) << i;
    // Bytes 16 to 23 of each destination row are padding and must still hold the filler.
    for (int k = 16; k < 24; ++k)
      EXPECT_EQ(below[i * 24 + k], 0xee);
  }
}

TEST(MipDxt, WholeChain) {
  // 16 x 16 down to 1 x 1 for every DXT format: each level is the shrink of
  // the one above it.
  std::mt19937 rng(21);
  for (const DxtFormat &f : DXT_FORMATS) {
    std::vector<std::vector<uint8_t>> chain = {RandomBlocks(f, 16, rng)};
    // Level 1 is 8 x 8 and takes four blocks; the levels of 4, 2 and 1 pixels take one block each.
    for (uint32_t l = 1; l < 5; ++l)
      chain.emplace_back(f.blockBytes * (l == 1 ? 4 : 1), 0xee);
    void *levels[5];
    for (int l = 0; l < 5; ++l)
      levels[l] = chain[l].data();
    ImgMipBuild(levels, f.format, Coord2u(16, 16), nullptr, 1, 5);
    for (uint32_t l = 1; l < 5; ++l) {
      std::vector<uint8_t> again(chain[l].size(), 0xee);
      void *pair[2] = {chain[l - 1].data(), again.data()};
      // Side of the level above: 16 for l = 1, down to 2 for l = 4.
      uint32_t side = 16 >> (l - 1);
      ImgMipBuild(pair, f.format, Coord2u(side, side), nullptr, 1, 2);
      // A separate two-level build from the stored level above must give the same bytes, so a
      // chain built in one call carries over nothing but the level data.
      EXPECT_EQ(again, chain[l]) << "format " << f.format << " level " << l;
    }
  }
}

}  // namespace
