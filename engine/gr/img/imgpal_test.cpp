#include "engine/gr/img/imgpal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

struct Palette {
  uint8_t bytes[1024];
  void Set(uint32_t entry, uint32_t argb) {
    for (uint32_t i = 0; i < 4; ++i)
      bytes[4 * entry + i] = (uint8_t)(argb >> (8 * i));
  }
  uint32_t Get(uint32_t entry) const {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i)
      v |= (uint32_t)bytes[4 * entry + i] << (8 * i);
    return v;
  }
};

uint32_t Widen565(uint32_t color, uint32_t *r, uint32_t *g, uint32_t *b) {
  uint32_t r5 = color >> 11, g6 = (color >> 5) & 63, b5 = color & 31;
  *r = r5 << 3 | r5 >> 2;
  *g = g6 << 2 | g6 >> 4;
  *b = b5 << 3 | b5 >> 2;
  return 0;
}

uint32_t DistanceTo(const Palette &p, uint32_t entry, uint32_t r, uint32_t g, uint32_t b) {
  uint32_t e = p.Get(entry);
  int dr = (int)((e >> 16) & 255) - (int)r;
  int dg = (int)((e >> 8) & 255) - (int)g;
  int db = (int)(e & 255) - (int)b;
  return (uint32_t)(dr * dr + dg * dg + db * db);
}

TEST(ImgPal, SameColourEverywhere) {
  Palette p;
  for (uint32_t i = 0; i < 256; ++i)
    p.Set(i, 0xFF336699);
  uint8_t *inverse = ImgPalBuildInverse(p.bytes);
  // Inside the colour's own cells the lowest index wins the tie; a cell
  // without entries of its own was given the last of the equally near ones.
  EXPECT_EQ(inverse[0x3333], 0);  // (49, 101, 156) lies beside the colour
  EXPECT_EQ(inverse[0x0000], 255);
  EXPECT_EQ(inverse[0xFFFF], 255);
  EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 0);
  ImgPalFreeInverse(inverse);
  EXPECT_FALSE(ImgPalHasAlpha(p.bytes));
}

TEST(ImgPal, BlackAndWhite) {
  Palette p;
  for (uint32_t i = 0; i < 256; ++i)
    p.Set(i, 0x40808080);
  p.Set(0, 0xFF000000);
  p.Set(255, 0xFFFFFFFF);
  p.Set(7, 0x00123456);
  uint8_t *inverse = ImgPalBuildInverse(p.bytes);
  EXPECT_EQ(inverse[0x0000], 0);
  EXPECT_EQ(inverse[0xFFFF], 255);
  // Never a transparent entry, even for the transparent entries' own colour.
  EXPECT_THAT(inverse[0x8410], testing::AnyOf(0, 255));
  for (uint32_t c = 0; c < 65536; ++c)
    ASSERT_TRUE(inverse[c] == 0 || inverse[c] == 255) << c;
  // The only entry of alpha 0.
  EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 7);
  ImgPalFreeInverse(inverse);
  EXPECT_TRUE(ImgPalHasAlpha(p.bytes));
}

// For random palettes with some transparent entries: every colour maps to an
// opaque entry, and that entry is close to the nearest opaque one.
TEST(ImgPal, RandomPalettesChooseNearOpaqueEntries) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    Palette p;
    for (uint32_t i = 0; i < 256; ++i)
      p.Set(i, (uint32_t)rng());
    uint8_t *inverse = ImgPalBuildInverse(p.bytes);
    uint32_t firstSmallest = 0;
    for (uint32_t i = 1; i < 256; ++i)
      if ((p.Get(i) >> 24) < (p.Get(firstSmallest) >> 24))
        firstSmallest = i;
    EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], firstSmallest);
    uint64_t excess = 0;
    for (uint32_t c = 0; c < 65536; c += 7) {
      uint32_t r, g, b;
      Widen565(c, &r, &g, &b);
      ASSERT_GE(p.Get(inverse[c]) >> 24, 128u) << c;
      uint32_t best = 0xFFFFFFFF;
      for (uint32_t i = 0; i < 256; ++i)
        if ((p.Get(i) >> 24) >= 128 && DistanceTo(p, i, r, g, b) < best)
          best = DistanceTo(p, i, r, g, b);
      uint32_t got = DistanceTo(p, inverse[c], r, g, b);
      EXPECT_GE(got, best);
      excess += got - best;
    }
    // The cell search is close to exact on average.
    EXPECT_LT(excess / (65536 / 7), 200u);
    ImgPalFreeInverse(inverse);
  }
}

// Colours inside a cell pick the nearest of the entries filed there; exact
// matches always win and ties go to the lowest index.
TEST(ImgPal, ExactColoursAndTies) {
  Palette p;
  for (uint32_t i = 0; i < 256; ++i)
    p.Set(i, 0x00000000);
  p.Set(3, 0xFF840000);  // 565 red 16 widens to 132 (0x84)
  p.Set(4, 0xFF840000);  // the same colour again
  p.Set(9, 0xFF000084);
  p.Set(200, 0xFF00FF00);
  uint8_t *inverse = ImgPalBuildInverse(p.bytes);
  EXPECT_EQ(inverse[16 << 11], 3);
  EXPECT_EQ(inverse[16], 9);
  EXPECT_EQ(inverse[63 << 5], 200);
  EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 0);
  ImgPalFreeInverse(inverse);
}

// Nothing opaque: nothing to choose from, but the build still works.
TEST(ImgPal, NoOpaqueEntry) {
  Palette p;
  for (uint32_t i = 0; i < 256; ++i)
    p.Set(i, (i % 100 + 10) << 24);
  p.Set(42, 0x05FFFFFF);
  uint8_t *inverse = ImgPalBuildInverse(p.bytes);
  EXPECT_EQ(inverse[IMG_PAL_INVERSE_TRANSPARENT], 42);
  EXPECT_EQ(inverse[0x1234], 42);
  ImgPalFreeInverse(inverse);
}

TEST(ImgPalDeathTest, FreeNull) {
  EXPECT_EXIT(ImgPalFreeInverse(nullptr), testing::ExitedWithCode(1),
              testing::HasSubstr("inverse"));
}

}  // namespace
