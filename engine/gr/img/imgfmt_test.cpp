/*
 * Checks the image helpers against expected values written out by hand: format descriptions, mask
 * lookup, pixel conversion, level counts and sizes, and the precision and alpha tables. Most tests
 * loop over a local list of cases and add the failing case's inputs to the message. The death
 * tests expect the process to exit with code 1 and to print the text of the broken condition.
 * Rewording an asserted expression in the tested code therefore means changing the matching string
 * here.
 */
#include "engine/gr/img/imgfmt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/gr/img/imgalpha.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgprec.h"

namespace {

// One format's expected answers, repeated independently of the tables under test so that a change
// on one side alone makes the test fail.
struct FormatRow {
  uint32_t format;
  const char16_t *name;
  uint32_t bits;
  uint32_t alphaBits;
  // Edge length of the square block in pixels, compared with both x and y.
  uint32_t block;
  uint32_t flags;
  ImgChannelMasks masks;  // blue, green, red, alpha
};

const FormatRow s_rows[] = {
    {GR_FORMAT_ARGB8888, u"ARGB 8888", 32, 8, 1, 0x0B2, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {GR_FORMAT_XRGB8888, u"XRGB 8888", 32, 8, 1, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}},
    {GR_FORMAT_ARGB4444, u"ARGB 4444", 16, 4, 1, 0x0B2, {0xF, 0xF0, 0xF00, 0xF000}},
    {GR_FORMAT_ARGB1555, u"ARGB 1555", 16, 1, 1, 0x072, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {GR_FORMAT_RGB888, u"RGB 888", 24, 0, 1, 0x012, {0xFF, 0xFF00, 0xFF0000, 0}},
    {GR_FORMAT_RGB565, u"RGB 565", 16, 0, 1, 0x012, {0x1F, 0x7E0, 0xF800, 0}},
    {GR_FORMAT_RGB555, u"RGB 555", 16, 0, 1, 0x012, {0x1F, 0x3E0, 0x7C00, 0}},
    {GR_FORMAT_R32F, u"R 32F", 32, 0, 1, 0x100, {0, 0, 0, 0}},
    {GR_FORMAT_AL88, u"AL 88", 16, 8, 1, 0x1A4, {0, 0, 0xFF, 0xFF00}},
    {GR_FORMAT_AL44, u"AL 44", 8, 4, 1, 0x1A4, {0, 0, 0xF, 0xF0}},
    {GR_FORMAT_AL8, u"AL 8", 8, 8, 1, 0x1A4, {0, 0, 0xFF, 0xFF}},
    {GR_FORMAT_L8, u"L 8", 8, 0, 1, 0x104, {0, 0, 0xFF, 0}},
    {GR_FORMAT_A8, u"A 8", 8, 8, 1, 0x0A2, {0, 0, 0, 0xFF}},
    {GR_FORMAT_P8, u"P 8", 8, 1, 1, 0x078, {0, 0, 0, 0}},
    {GR_FORMAT_VU88, u"VU 88", 16, 0, 1, 0x400, {0, 0xFF00, 0xFF, 0}},
    {GR_FORMAT_DXT1, u"DXT1", 4, 1, 4, 0x071, {0, 0, 0, 0}},
    {GR_FORMAT_DXT2, u"DXT2", 8, 4, 4, 0x0B1, {0, 0, 0, 0}},
    {GR_FORMAT_DXT3, u"DXT3", 8, 4, 4, 0x0B1, {0, 0, 0, 0}},
    {GR_FORMAT_DXT4, u"DXT4", 8, 4, 4, 0x0B1, {0, 0, 0, 0}},
    {GR_FORMAT_DXT5, u"DXT5", 8, 4, 4, 0x0B1, {0, 0, 0, 0}},
    {GR_FORMAT_DXTA, u"DXTA", 4, 4, 4, 0x0A1, {0, 0, 0, 0}},
    {GR_FORMAT_DXTL, u"DXTL", 8, 0, 4, 0x011, {0, 0, 0, 0}},
    {GR_FORMAT_DXTN, u"DXTN", 8, 0, 4, 0x201, {0, 0, 0, 0}},
};

TEST(ImgFmt, DescriptionTable) {
  // A format added without a row here stops the test before the loop could read past the end of
  // s_rows.
  ASSERT_EQ(sizeof(s_rows) / sizeof(s_rows[0]), (size_t)GR_FORMATS);
  for (uint32_t i = 0; i < GR_FORMATS; ++i) {
    const FormatRow &row = s_rows[i];
    SCOPED_TRACE(i);
    // Rows are looked up by position, so a misplaced one ends the test instead of producing a
    // string of misleading mismatches.
    ASSERT_EQ(row.format, i);
    // Wrapped in strings so that the characters are compared and not the pointers.
    EXPECT_EQ(std::u16string(ImgFmtGetName(i)), std::u16string(row.name));
    EXPECT_EQ(ImgFmtGetBitCount(i), row.bits);
    EXPECT_EQ(ImgFmtGetAlphaBits(i), row.alphaBits);
    EXPECT_EQ(ImgFmtClassify(i), row.flags);
    EXPECT_EQ(ImgFmtGetBlockSize(i), Coord2u(row.block, row.block));
    ImgChannelMasks m;
    ImgFmtGetMasks(i, &m);
    EXPECT_EQ(m.blue, row.masks.blue);
    EXPECT_EQ(m.green, row.masks.green);
    EXPECT_EQ(m.red, row.masks.red);
    EXPECT_EQ(m.alpha, row.masks.alpha);
  }
}

// Each case pairs four masks with the class to search. GR_FORMATS as the expected value means that
// no format of that class fits.
TEST(ImgFmt, FromMasks) {
  struct Case {
    ImgChannelMasks masks;
    uint32_t luminance;
    uint32_t expected;
  } cases[] = {
      {{0xFF, 0xFF00, 0xFF0000, 0}, 0, GR_FORMAT_XRGB8888},  // never RGB 888
      {{0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, GR_FORMAT_ARGB8888},
      {{0x1F, 0x7E0, 0xF800, 0}, 0, GR_FORMAT_RGB565},
      {{0x1F, 0x3E0, 0x7C00, 0x8000}, 0, GR_FORMAT_ARGB1555},
      {{0, 0, 0, 0xFF}, 0, GR_FORMAT_A8},
      {{0, 0, 0xFF, 0xFF}, 1, GR_FORMAT_AL8},
      {{0, 0, 0xFF, 0}, 1, GR_FORMAT_L8},
      {{0, 0, 0xFF, 0xFF00}, 1, GR_FORMAT_AL88},
      // Right masks, wrong class.
      {{0, 0, 0xFF, 0}, 0, GR_FORMATS},
      {{0x1F, 0x7E0, 0xF800, 0}, 1, GR_FORMATS},
      // VU 88's masks belong to neither class; nothing fits the rest.
      {{0, 0xFF00, 0xFF, 0}, 0, GR_FORMATS},
      {{0, 0, 0, 0}, 0, GR_FORMATS},
      {{0xF0, 0xF00, 0xF000, 0}, 0, GR_FORMATS},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImgFmtFromMasks(c.masks, c.luminance), c.expected)
        << std::hex << c.masks.blue << " " << c.masks.green << " " << c.masks.red << " "
        << c.masks.alpha;
  }
}

// Values are written in the packed layout of their own format. In the first case alpha 0x80, red
// 0xFF, green 0x80 and blue 0x40 narrow to 8, F, 8 and 4. Narrowing to four bits is not a plain
// shift: in the AL 44 case alpha 0xF0 becomes E, since 240 * 15 / 255 is about 14.1.
TEST(ImgFmt, ConvertColor) {
  struct Case {
    uint32_t dest;
    uint32_t source;
    uint32_t value;
    uint32_t expected;
  } cases[] = {
      {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x80FF8040, 0x8F84},
      {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x80FF8040, 0x95},
      {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x95, 0xFF959595},
      // 5-bit 31 and 16 widen by bit replication; the alpha bit to 0 or 255.
      {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0xFE10, 0xFFFF8484},
      {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x7C00, 0x00FF0000},
      {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF},
      {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0xFFFF},
      // RGB 565: red in the top bits; a missing alpha widens to 255.
      {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xF800, 0xFFFF0000},
      {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x0400, 0xFF008200},
      {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF008200, 0x0400},
      {GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0x12345678, 0x345678},
      // AL 8's byte is luminance and alpha at once.
      {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x7A, 0x7A7A7A7A},
      {GR_FORMAT_AL88, GR_FORMAT_AL8, 0x7A, 0x7A7A},
      {GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0xF0306090, 0xE6},  // (0x30 + 0x60 + 0x90) / 3 = 96
      {GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x5A123456, 0x5A},
      {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x5A, 0x5AFFFFFF},
      // Between two luminance formats the value is not averaged again.
      {GR_FORMAT_L8, GR_FORMAT_AL88, 0x1234, 0x34},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImgFmtConvertColor(c.dest, c.source, c.value), c.expected)
        << c.dest << " <- " << c.source << " " << std::hex << c.value;
  }
}

// GR_FORMATS is the first value out of range. For ImgFmtConvertColor each case breaks just one of
// its four conditions, so the expected text shows which argument was rejected.
TEST(ImgFmtDeathTest, Preconditions) {
  EXPECT_EXIT(ImgFmtClassify(GR_FORMATS), testing::ExitedWithCode(1),
              testing::HasSubstr("format < GR_FORMATS"));
  EXPECT_EXIT(ImgFmtGetName(99), testing::ExitedWithCode(1),
              testing::HasSubstr("format < GR_FORMATS"));
  // DXT1 is in range but has no packed channels, so it gets past the range checks and fails on its
  // class.
  EXPECT_EXIT(ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0), testing::ExitedWithCode(1),
              testing::HasSubstr(
                  "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)"));
  EXPECT_EXIT(ImgFmtConvertColor(GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0), testing::ExitedWithCode(1),
              testing::HasSubstr(
                  "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)"));
  EXPECT_EXIT(ImgFmtConvertColor(GR_FORMATS, GR_FORMAT_ARGB8888, 0), testing::ExitedWithCode(1),
              testing::HasSubstr("destFormat < GR_FORMATS"));
}

// The expected counts come from the longer side: the position of its top bit counted from 1, plus
// one more when the next lower bit is also set. So 5 (binary 101) has 3 levels and 6 (binary 110)
// has 4; 640 has 10 and 768 has 11. Swapping the sides changes nothing, and the last case shows
// that the count can reach 33.
TEST(ImgCalc, LevelCount) {
  struct Case {
    Coord2u dims;
    uint32_t levels;
  } cases[] = {
      {{1, 1}, 1},
      {{256, 64}, 9},
      {{640, 480}, 10},
      {{768, 16}, 11},
      {{16, 768}, 11},
      {{5, 1}, 3},
      {{6, 1}, 4},
      {{3, 3}, 3},
      {{12, 2}, 5},
      {{2, 1}, 2},
      {{0x80000000u, 1}, 32},
      {{0xC0000000u, 1}, 33},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << "x" << c.dims.y;
}

// Sizes are in bytes for a single level. Each side is halved per level but never drops below one
// pixel, then rounds up to whole blocks: 640 x 480 at level 9 is 1 x 1, or 4 bytes in ARGB 8888.
// Level 32 gives the size of level 0 again. The final check outside the list uses 65536 x 65536
// pixels of 4 bytes, which is 2^34 and leaves zero in the low 32 bits.
TEST(ImgCalc, LevelSize) {
  struct Case {
    uint32_t format;
    Coord2u dims;
    uint32_t level;
    uint32_t bytes;
  } cases[] = {
      {GR_FORMAT_DXT1, {64, 64}, 0, 2048},
      {GR_FORMAT_DXT1, {64, 64}, 5, 8},  // 2 x 2 still takes a whole block
      {GR_FORMAT_DXT1, {64, 64}, 6, 8},
      {GR_FORMAT_DXT1, {64, 64}, 20, 8},
      {GR_FORMAT_DXT1, {1, 1}, 0, 8},
      {GR_FORMAT_DXT5, {2, 2}, 0, 16},
      {GR_FORMAT_DXT5, {12, 4}, 0, 48},
      {GR_FORMAT_DXT5, {12, 4}, 1, 32},  // 6 x 2 rounds up to 8 x 4
      {GR_FORMAT_RGB888, {1, 1}, 0, 3},
      {GR_FORMAT_RGB888, {640, 480}, 1, 320 * 240 * 3},
      {GR_FORMAT_ARGB8888, {640, 480}, 9, 4},
      {GR_FORMAT_ARGB8888, {4, 4}, 32, 64},  // shift counts wrap at 32
      {GR_FORMAT_P8, {256, 256}, 8, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImgCalcFormatLevelSize(c.format, c.dims, c.level), c.bytes)
        << c.format << " " << c.dims.x << "x" << c.dims.y << " level " << c.level;
  }
  // The size is the low 32 bits of a 64-bit product.
  EXPECT_EQ(ImgCalcLevelSize(32, Coord2u(1, 1), Coord2u(0x10000, 0x10000), 0), 0u);
}

// Neither side of an image may be zero, and both block sides must be powers of two. The zero block
// side is matched by the word "multiple" alone, which leaves open which condition reports it.
TEST(ImgCalcDeathTest, Preconditions) {
  EXPECT_EXIT(ImgCalcLevelCount(Coord2u(0, 4)), testing::ExitedWithCode(1),
              testing::HasSubstr("dims.x"));
  EXPECT_EXIT(ImgCalcLevelCount(Coord2u(4, 0)), testing::ExitedWithCode(1),
              testing::HasSubstr("dims.y"));
  EXPECT_EXIT(ImgCalcLevelSize(8, Coord2u(3, 1), Coord2u(4, 4), 0), testing::ExitedWithCode(1),
              testing::HasSubstr("MathIsPow2(multiple)"));
  EXPECT_EXIT(ImgCalcLevelSize(8, Coord2u(1, 0), Coord2u(4, 4), 0), testing::ExitedWithCode(1),
              testing::HasSubstr("multiple"));
}

// Widening replicates bits; narrowing undoes it.
TEST(ImgPrec, WidenAndNarrowRoundTrip) {
  // up and dn are the offsets of the widening and narrowing sections for this bit width, as passed
  // to ImgPrecUp8 and ImgPrecDn8.
  struct Width {
    uint32_t bits;
    uint32_t up;
    uint32_t dn;
  } widths[] = {{4, IMG_PREC_UP_8_4, IMG_PREC_DN_4_8},
                {5, IMG_PREC_UP_8_5, IMG_PREC_DN_5_8},
                {6, IMG_PREC_UP_8_6, IMG_PREC_DN_6_8}};
  for (const Width &w : widths) {
    uint32_t top = (1u << w.bits) - 1;
    EXPECT_EQ(ImgPrecUp8(w.up, 0), 0u);
    // The largest narrow value must reach full 255, or white and opaque would darken in
    // conversion.
    EXPECT_EQ(ImgPrecUp8(w.up, top), 255u);
    for (uint32_t v = 0; v <= top; ++v)
      EXPECT_EQ(ImgPrecDn8(w.dn, ImgPrecUp8(w.up, v)), v) << w.bits << " " << v;
    // Narrowing never decreases and stays within one level of the value.
    for (uint32_t c = 1; c < 256; ++c) {
      // Starts from c = 1 because each result is compared with the one for c - 1.
      uint32_t got = ImgPrecDn8(w.dn, c);
      EXPECT_GE(got, ImgPrecDn8(w.dn, c - 1));
      int diff = (int)ImgPrecUp8(w.up, got) - (int)c;
      // The allowed distance is one narrow step: 16 for 4 bits, 8 for 5 and 4 for 6.
      EXPECT_LE(diff < 0 ? -diff : diff, (int)(256 >> w.bits)) << w.bits << " " << c;
    }
  }
  // Spot values between the narrower widths.
  EXPECT_EQ(g_imgPrecTable[0 + 31 - 16], 31u);  // EQ_UP(5, 4) of 15
  // These checks index the flat table directly, as the start of a section plus the source value,
  // so moving a section breaks them.
  EXPECT_EQ(g_imgPrecTable[48 + 31], 15u);      // EQ_DN(4, 5) of 31
  EXPECT_EQ(g_imgPrecTable[208 + 63], 31u);     // EQ_DN(5, 6) of 63
  // Bit replication by hand: 16 is 10000 in five bits, which becomes 100001, or 33, in six bits
  // and 10000100, or 132, in eight.
  EXPECT_EQ(g_imgPrecTable[80 + 16], 33u);      // EQ_UP(6, 5) of 16
  EXPECT_EQ(g_imgPrecTable[IMG_PREC_UP_8_5 + 16], 132u);
}

// Damages one entry at a time in a copy of the table and expects the check to quote the rule for
// the section that holds it.
TEST(ImgPrecDeathTest, CheckNamesTheBrokenRule) {
  static uint32_t table[IMG_PREC_TABLE_SIZE];
  struct Case {
    uint32_t offset;
    const char *rule;
  } cases[] = {
      {3, "g_imgPrecTable[offset] == EQ_UP(5, 4, a)"},
      {100, "g_imgPrecTable[offset] == EQ_UP(6, 5, a)"},
      {300, "g_imgPrecTable[offset] == EQ_UP(8, 6, a)"},
      {1103, "g_imgPrecTable[offset] == EQ_DN(6, 8, a)"},
  };
  // The real table has to pass first; otherwise an exit below could not be put down to the altered
  // entry.
  ImgPrecCheckTable(g_imgPrecTable);
  for (const Case &c : cases) {
    // Copied afresh for each case so that damage from the previous one cannot trip an earlier
    // rule.
    for (uint32_t i = 0; i < IMG_PREC_TABLE_SIZE; ++i)
      table[i] = g_imgPrecTable[i];
    // Flipping the lowest bit changes the entry whatever its value.
    table[c.offset] ^= 1;
    EXPECT_EXIT(ImgPrecCheckTable(table), testing::ExitedWithCode(1), testing::HasSubstr(c.rule));
  }
}

TEST(ImgAlpha, Tables) {
  for (uint32_t a = 0; a < 16; ++a) {
    // The 4-bit alpha is spread to 8 bits in the top byte: 5 becomes 85, or 0x55, and 15 becomes
    // 255. The lower 24 bits stay clear.
    EXPECT_EQ(g_alphaExpandTable[a] >> 24, a * 17);
    EXPECT_EQ(g_alphaExpandTable[a] & 0xFFFFFF, 0u);
    for (uint32_t v = 0; v < 256; ++v) {
      // Weights a and 15 - a must share out v without loss, so that blending two equal values
      // gives that value back.
      EXPECT_EQ(g_alphaBlendTable[a][v] + g_alphaBlendTable[15 - a][v], v);
      // Within one of the exact weight.
      int diff = (int)(g_alphaBlendTable[a][v] * 15) - (int)(v * a);
      // Both sides of the difference are scaled by 15 to stay in integers, so a limit of 15 means
      // one unit of the result.
      EXPECT_LE(diff < 0 ? -diff : diff, 15) << a << " " << v;
    }
    EXPECT_EQ(g_alphaBlendTable[a][255], a * 17);
  }
  // Exactly 136 entries of the upper rows differ from the plain formula.
  uint32_t differing = 0;
  // The upper rows are v minus the mirrored lower row, which rounds differently from the plain
  // formula. For a = 8 and v = 14 the formula gives 120 / 15 = 8, but row 7 holds 106 / 15 = 7,
  // leaving 14 - 7 = 7. Filling these rows with the formula would break the sum checked above.
  for (uint32_t a = 8; a < 16; ++a)
    for (uint32_t v = 0; v < 256; ++v)
      differing += g_alphaBlendTable[a][v] != (v * a + 8) / 15;
  EXPECT_EQ(differing, 136u);
}

// Each of the three table rules is broken alone, and the check has to quote that rule.
TEST(ImgAlphaDeathTest, CheckNamesTheBrokenRule) {
  static uint32_t blend[16][256];
  static uint32_t expand[16];
  // Restores both tables before each case. It needs no captures because the arrays are static.
  auto reset = [] {
    for (uint32_t a = 0; a < 16; ++a) {
      expand[a] = g_alphaExpandTable[a];
      for (uint32_t v = 0; v < 256; ++v)
        blend[a][v] = g_alphaBlendTable[a][v];
    }
  };
  reset();
  // Row 3 is in the lower half, where entries are held to the rounding formula.
  blend[3][17] += 1;
  EXPECT_EXIT(ImgAlphaCheckTables(blend, expand), testing::ExitedWithCode(1),
              testing::HasSubstr("g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf"));
  reset();
  // Row 12 mirrors row 3 and is held to the subtraction rule, so the message differs although the
  // damage is the same.
  blend[12][200] += 1;
  EXPECT_EXIT(
      ImgAlphaCheckTables(blend, expand), testing::ExitedWithCode(1),
      testing::HasSubstr(
          "g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value]"));
  reset();
  // The right value would be 0x99000000, nine times 0x11000000.
  expand[9] = 0;
  EXPECT_EXIT(ImgAlphaCheckTables(blend, expand), testing::ExitedWithCode(1),
              testing::HasSubstr("g_alphaExpandTable[alpha] == 0x11000000 * alpha"));
}

}  // namespace
