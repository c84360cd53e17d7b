/*
 * Checks the block codec against hand-computed vectors and by round trips over generated blocks.
 * The decoding tests feed literal bytes and expect literal pixels, so they do not lean on the
 * encoder. The encoding tests compare words directly or pass them through ToBytes to a decoder and
 * bound the error. The encoder rewrites its pixels, so a test that needs the input afterwards
 * keeps a copy. The tests share no state, and every random generator has a constant seed, so a
 * failing round can be repeated.
 */
#include "engine/gr/img/dxt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/cpu.h"

namespace {

// The arguments are not masked: a value above 255 would spill into the channel above it.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

void Fill(uint32_t pixels[16], uint32_t value) {
  for (int i = 0; i < 16; ++i)
    pixels[i] = value;
}

// count is in words, so bytes needs room for count * 4. Shifting instead of copying memory puts
// the low byte first on any host: 0x0821 becomes 21 08 00 00.
void ToBytes(uint8_t *bytes, const uint32_t *words, uint32_t count) {
  for (uint32_t i = 0; i < count * 4; ++i)
    bytes[i] = (uint8_t)(words[i / 4] >> (8 * (i % 4)));
}

// shift is 0 for blue, 8 for green, 16 for red. The result is signed so that callers can subtract
// two channels and get a negative difference.
int Channel(uint32_t p, int shift) {
  return (int)((p >> shift) & 0xff);
}

// --- Decoding -----------------------------------------------------------------

TEST(DxtDecode, ColorHalfPalettes) {
  // Four-colour mode: red over blue, pixels 0-3 take entries 0-3.
  const uint8_t four[8] = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0};
  uint32_t px[16];
  // The endpoints read as 0xf800 and 0x001f; the first is greater, which selects four colours.
  // Index byte 0xe4 is 11 10 01 00 in binary, read from the low end.
  ImgDxtDecodeBlock(px, four, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
  EXPECT_EQ(px[0], 0xffff0000u);
  EXPECT_EQ(px[1], 0xff0000ffu);
  // Red is (2 * 255 + 0 + 1) / 3 = 170 = 0xaa and blue is (0 + 255 + 1) / 3 = 85 = 0x55.
  EXPECT_EQ(px[2], 0xffaa0055u);  // (2 c0 + c1 + 1) / 3
  EXPECT_EQ(px[3], 0xff5500aau);
  EXPECT_EQ(px[15], 0xffff0000u);

  // Three-colour mode: entry 2 is the midpoint, entry 3 the transparent
  // midpoint (its colour is kept, not black).
  const uint8_t three[8] = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0, 0, 0};
  // The same two endpoints swapped: 0x001f is below 0xf800, and that order alone selects three
  // colours. The midpoint rounds up, (255 + 0 + 1) / 2 = 128 = 0x80.
  ImgDxtDecodeBlock(px, three, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
  EXPECT_EQ(px[0], 0xff0000ffu);
  EXPECT_EQ(px[1], 0xffff0000u);
  EXPECT_EQ(px[2], 0xff800080u);
  EXPECT_EQ(px[3], 0x00800080u);
}

TEST(DxtDecode, AlphaHalves) {
  uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,  // nibble i at pixel i
                       0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0};             // solid red
  uint32_t px[16];
  ImgDxtDecodeBlock(px, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
  // A 4-bit alpha n widens to 17 * n, so 0 stays 0 and 15 becomes 255. The colour indices are all
  // zero, which picks the first endpoint whatever the mode.
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(px[i], (17 * i) << 24 | 0xff0000u) << i;

  struct Case {
    uint8_t a0, a1;
    uint32_t values[8];
  } cases[] = {
      {200, 100, {200, 100, 186, 171, 157, 143, 129, 114}},
      {100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
      {77, 77, {77, 77, 77, 77, 77, 77, 0, 255}},
  };
  // The first alpha above the second gives eight values, rounded to nearest: (6 * 200 + 100) / 7 =
  // 185.7 gives 186. Otherwise there are six values, such as (4 * 100 + 200) / 5 = 120, and
  // indices 6 and 7 mean 0 and 255. Equal alphas belong to the second mode, as the last case
  // shows.
  for (const Case &c : cases) {
    // Pixel i takes index i % 8.
    const uint8_t interp[8] = {c.a0, c.a1, 0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa};
    // Only the alpha half is replaced; the red colour half in bytes 8 to 15 serves every case.
    // Three index bytes hold eight 3-bit indices: 88 c6 fa is 0xfac688, which from the low bits up
    // reads 0, 1, 2 to 7.
    memcpy(block, interp, 8);
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    for (uint32_t i = 0; i < 16; ++i)
      EXPECT_EQ(px[i], c.values[i % 8] << 24 | 0xff0000u) << int(c.a0) << " " << i;
    // The alpha half alone keeps the colour bytes.
    Fill(px, 0x12345678);
    ImgDxtDecodeInterpAlpha(px, interp);
    for (uint32_t i = 0; i < 16; ++i)
      EXPECT_EQ(px[i], c.values[i % 8] << 24 | 0x345678u);
  }

  // Alpha only: no colour half is read.
  ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERP, DXT_COLOR_ALPHA_ONLY);
  // The block still holds the last case of the loop, so 77 depends on the order of the cases. The
  // red colour half is still there too, yet the colour bytes must come out zero.
  EXPECT_EQ(px[1], 77u << 24);
}

TEST(DxtDecode, ColorModes) {
  // Premultiplied: colour (132, 130, 132) with alphas 136, 0 and 17.
  const uint8_t premul[16] = {0x08, 0x01, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x00, 0x00, 0, 0, 0, 0};
  uint32_t px[16];
  // Alpha nibbles 8, 0, 1, 0 give 136, 0, 17, 0. Decoding divides by alpha: 132 * 255 / 136 =
  // 247.5 gives 248, while 132 * 255 / 17 = 1980 is clamped to 255.
  ImgDxtDecodeBlock(px, premul, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
  EXPECT_EQ(px[0], Argb(136, 248, 244, 248));
  EXPECT_EQ(px[1], Argb(0, 132, 130, 132));  // alpha 0 keeps its colour
  EXPECT_EQ(px[2], Argb(17, 255, 255, 255));  // clamped
  EXPECT_EQ(px[3], Argb(0, 132, 130, 132));

  // Brightness in alpha: (255, 128, 64) times 64 / 255, opaque.
  const uint8_t bright[16] = {64, 64, 0, 0, 0, 0, 0, 0, 0x00, 0xfc, 0x00, 0x00, 0, 0, 0, 0};
  // Both alphas are 64, so every pixel is scaled by 64 / 255: green 130 becomes 32.6, rounded to
  // 33. The alpha is used up as the scale and the result is opaque.
  ImgDxtDecodeBlock(px, bright, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  EXPECT_EQ(px[0], Argb(255, 64, 33, 0));  // colour0 0xfc00 is (255, 130, 0)
}

TEST(DxtDecodeDeath, RefusesUnknownAlphaEncoding) {
  const uint8_t block[16] = {};
  uint32_t px[16];
  // The decoder reports a bad encoding by ending the process, not by a return value, so the call
  // has to run in the child process of a death test.
  EXPECT_EXIT(ImgDxtDecodeBlock(px, block, DXT_ALPHA_NONE, DXT_COLOR_PLAIN),
              testing::ExitedWithCode(1), "No valid case for switch variable 'alphaEnc'");
}

// --- Encoding -----------------------------------------------------------------

TEST(DxtEncode, ColorHalfEdgeVectors) {
  struct Case {
    const char *name;
    uint32_t pixel;
    uint32_t alphaEnc;
    uint32_t word0, word1;
  } cases[] = {
      // Every pixel transparent: colour0 = c - 1, colour1 = c, all index 3.
      {"transparent red", Argb(127, 255, 0, 0), DXT_ALPHA_ONEBIT, 0xf7ff | 0xf800u << 16, 0xffffffff},
      {"transparent black", Argb(0, 0, 0, 0), DXT_ALPHA_ONEBIT, 0x0000 | 1u << 16, 0xffffffff},
      // Opaque black: colour1 raised to 1, swapped into four-colour order.
      {"black", Argb(255, 0, 0, 0), DXT_ALPHA_ONEBIT, 0x0001, 0x55555555},
      {"black, no alpha", Argb(0, 0, 0, 0), DXT_ALPHA_NONE, 0x0001, 0x55555555},
      // Opaque white: blue already 31, so colour0 lowered, then swapped.
      {"white", Argb(255, 255, 255, 255), DXT_ALPHA_ONEBIT, 0xffff | 0xfffeu << 16, 0},
  };
  for (const Case &c : cases) {
    // count starts at a value the encoder cannot produce, so a call that fails to set it is
    // noticed.
    uint32_t px[16], words[4], count = 99;
    Fill(px, c.pixel);
    ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u) << c.name;
    // The low half of word 0 is colour0 and the high half colour1. For opaque black that is 1 and
    // 0 with index 1 everywhere, so the pixels still decode to exact black and the raised endpoint
    // is never used.
    EXPECT_EQ(words[0], c.word0) << c.name;
    EXPECT_EQ(words[1], c.word1) << c.name;
  }
}

// One transparent pixel forces the whole block into three-colour order, because only there does
// index 3 mean transparent.
TEST(DxtEncode, OneBitAlphaChoosesTheMode) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    uint32_t px[16], src[16], words[4], count;
    bool anyTransparent = false;
    for (int i = 0; i < 16; ++i) {
      px[i] = rng();
      // Sixteen random alphas are almost never all 128 or more, so every third round is made
      // opaque to reach the four-colour branch.
      if (round % 3 == 0)
        px[i] |= 0xff000000u;
      anyTransparent |= (px[i] >> 24) < 128;
      src[i] = px[i];
    }
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    uint32_t c0 = words[0] & 0xffff, c1 = words[0] >> 16;
    if (anyTransparent)
      EXPECT_LE(c0, c1);
    else
      EXPECT_GT(c0, c1);
    uint8_t block[8];
    ToBytes(block, words, 2);
    uint32_t out[16];
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    for (int i = 0; i < 16; ++i) {
      bool transparent = (src[i] >> 24) < 128;
      EXPECT_EQ(out[i] >> 24, transparent ? 0u : 255u);
      if (transparent) {
        EXPECT_EQ((words[1] >> (2 * i)) & 3, 3u);
      }
    }
  }
}

TEST(DxtEncode, InterpolatedAlphaVectors) {
  uint32_t px[16], words[2];
  // Only 0 and 255: six-value mode between 254 and 255, indices 6 and 7.
  for (int i = 0; i < 16; ++i)
    px[i] = (i & 1) ? 0xff000000u : 0;
  // Alphas 0 and 255 need no endpoints of their own in six-value mode. The endpoints only have to
  // be in ascending order to select it.
  ImgDxtEncodeInterpAlpha(words, px);
  EXPECT_EQ(words[0] & 0xffff, 254u | 255u << 8);
  uint8_t half[8];
  ToBytes(half, words, 2);
  uint32_t out[16];
  ImgDxtDecodeInterpAlpha(out, half);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(out[i] >> 24, (i & 1) ? 255u : 0u);
  // These 16 bits hold the indices of pixels 0 to 4 and the low bit of pixel 5: 6 | 7 << 3 | 6 <<
  // 6 | 7 << 9 | 6 << 12 | 1 << 15.
  EXPECT_EQ(words[0] >> 16, 0xefbeu);  // 6, 7, 6, 7, ... from bit 0
  // Constant 128: six-value mode 128, 129, every index 0.
  Fill(px, 0x80000000u);
  ImgDxtEncodeInterpAlpha(words, px);
  EXPECT_EQ(words[0], 128u | 129u << 8);
  EXPECT_EQ(words[1], 0u);
  // An even ramp from 0 to 255 takes the eight-value mode 255, 0.
  for (uint32_t i = 0; i < 16; ++i)
    px[i] = (i * 17) << 24;
  ImgDxtEncodeInterpAlpha(words, px);
  EXPECT_EQ(words[0] & 0xffff, 255u);
}

TEST(DxtEncode, InterpolatedAlphaStaysNear) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    uint32_t px[16], words[2];
    int base = (int)(rng() % 256), span = (int)(rng() % 256);
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
      // The alphas spread around base by about half the span each way, and the clamp below makes
      // some blocks pile up at 0 or 255. Taking the remainder by span + 1 keeps a span of 0 valid.
      int a = base + (int)(rng() % (span + 1)) - span / 2;
      if (round % 4 == 0 && i == 3)
        a = 0;
      if (round % 5 == 0 && i == 9)
        a = 255;
      a = a < 0 ? 0 : a > 255 ? 255 : a;
      lo = a < lo ? a : lo;
      hi = a > hi ? a : hi;
      // The colour bytes carry the pixel number, so the last check can tell whether decoding
      // disturbed them.
      px[i] = (uint32_t)a << 24 | (uint32_t)i;
    }
    ImgDxtEncodeInterpAlpha(words, px);
    uint8_t half[8];
    ToBytes(half, words, 2);
    uint32_t out[16];
    memcpy(out, px, sizeof(out));
    ImgDxtDecodeInterpAlpha(out, half);
    for (int i = 0; i < 16; ++i) {
      int a = (int)(px[i] >> 24), d = (int)(out[i] >> 24);
      if (a == 0 || a == 255) {
        EXPECT_EQ(d, a);
      }
      // Six values divide the range into five steps, so the nearest one is at most a tenth of the
      // range away; the 1 covers rounding. A range of 200 allows 21.
      EXPECT_LE(std::abs(d - a), (hi - lo) / 10 + 1) << "round " << round << " pixel " << i;
      EXPECT_EQ(out[i] & 0xffffff, (uint32_t)i);
    }
  }
}

TEST(DxtEncode, ExplicitAlphaRoundsToNearest) {
  uint32_t px[16], words[4], count;
  for (uint32_t i = 0; i < 16; ++i)
    px[i] = (i < 8 ? 8u : 9u) << 24;
  // The levels are 17 apart. Alpha 8 is nearer to 0 and 9 is nearer to 17, so the first word,
  // pixels 0 to 7, is all zeros and the second all ones.
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0x11111111u);
  for (uint32_t a = 0; a < 256; ++a) {
    Fill(px, a << 24);
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
    EXPECT_LE(std::abs((int)(17 * (words[0] & 0xf)) - (int)a), 8) << a;
  }
}

TEST(DxtEncode, ColorModesRewriteThePixels) {
  uint32_t px[16], words[4], count;
  // Brightness: (64, 32, 16) stores alpha 64 and the colour (255, 128, 64).
  Fill(px, Argb(200, 64, 32, 16));
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  ASSERT_EQ(count, 4u);
  // The incoming alpha 200 is dropped. The largest channel, 64, becomes alpha, and each channel is
  // scaled by 255 / 64: 32 gives 127.5, rounded to 128.
  EXPECT_EQ(px[5], Argb(64, 255, 128, 64));
  EXPECT_EQ(words[0] & 0xffff, 64u | 65u << 8);
  uint8_t block[16];
  ToBytes(block, words, 4);
  uint32_t out[16];
  ImgDxtDecodeBlock(out, block, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(out[i] >> 24, 255u);
    EXPECT_NEAR(Channel(out[i], 16), 64, 1);
    EXPECT_NEAR(Channel(out[i], 8), 32, 1);
    EXPECT_NEAR(Channel(out[i], 0), 16, 1);
  }
  // Black has no brightness: alpha 0 and colour 0.
  Fill(px, Argb(255, 0, 0, 0));
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERP, DXT_COLOR_BRIGHTNESS);
  // With a maximum of 0 there is nothing to divide by, so the whole pixel must become zero,
  // including the alpha that was 255.
  EXPECT_EQ(px[0], 0u);

  // Premultiplied: the colour is scaled by the quantised alpha.
  Fill(px, Argb(128, 200, 100, 50));
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERP, DXT_COLOR_PREMULTIPLIED);
  EXPECT_EQ(px[0], Argb(128, 100, 50, 25));
  // With explicit alpha 100 quantises to 6 (102).
  Fill(px, Argb(100, 255, 0, 10));
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
  // 100 * 15 / 255 = 5.9 rounds to level 6, which decodes to 102. The colour is scaled by that
  // 102, not by 100: 10 * 102 / 255 = 4.
  EXPECT_EQ(px[0], Argb(102, 102, 0, 4));

  // Alpha only: two words, the pixels' colour untouched.
  Fill(px, Argb(90, 1, 2, 3));
  ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERP, DXT_COLOR_ALPHA_ONLY);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(words[0], 90u | 91u << 8);
  EXPECT_EQ(px[0], Argb(90, 1, 2, 3));
}

TEST(DxtEncode, FourColorBlocksDecodeClose) {
  // Pixels drawn from the palette of a random endpoint pair: an exact answer
  // exists. The search settles for a pair that no single step improves, so
  // some blocks stay well off it, but never far off and not on average.
  std::mt19937 rng(11);
  double total = 0;
  for (int round = 0; round < 500; ++round) {
    uint32_t pair[2] = {(uint32_t)rng() & 0xffff, (uint32_t)rng() & 0xffff};
    const uint8_t source[8] = {(uint8_t)pair[0], (uint8_t)(pair[0] >> 8), (uint8_t)pair[1],
                               (uint8_t)(pair[1] >> 8), (uint8_t)rng(), (uint8_t)rng(),
                               (uint8_t)rng(), (uint8_t)rng()};
    uint32_t src[16], px[16], words[4], count;
    ImgDxtDecodeBlock(src, source, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    // A source pair in three-colour order can decode some pixels as transparent. Alpha is set to
    // 255 because only the colour is measured here.
    for (int i = 0; i < 16; ++i)
      px[i] = src[i] | 0xff000000u;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    uint8_t block[16];
    ToBytes(block, words, 4);
    uint32_t out[16];
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_INTERP, DXT_COLOR_PLAIN);
    double sq = 0;
    for (int i = 0; i < 16; ++i)
      for (int shift = 0; shift < 24; shift += 8) {
        int d = Channel(out[i], shift) - Channel(src[i], shift);
        sq += d * d;
      }
    // 48 is 16 pixels times 3 channels, so the limits are mean squared errors: 25 squared for one
    // block and 10 squared for the average.
    EXPECT_LT(sq / 48, 625.0) << "round " << round;  // RMSE below 25
    total += sq / 48;
  }
  EXPECT_LT(total / 500, 100.0);  // RMSE below 10
}

// --- Searches -------------------------------------------------------------------

// Sixteen pixels of one kind, drawn from rng; alpha as the case asks.
enum BlockKind { RANDOM, PHOTO, SOLID, TWO_COLORS, PALETTE };

// The alpha bytes are whatever each kind happens to leave, so the caller must set them. Both base
// colours are drawn for every kind, even where one goes unused.
void MakeBlock(uint32_t px[16], BlockKind kind, std::mt19937 &rng) {
  uint32_t base = rng(), other = rng();
  switch (kind) {
    case RANDOM:
      for (int i = 0; i < 16; ++i)
        px[i] = rng();
      break;
    case PHOTO: {
      // A gentle slope through a base colour, with a little grain.
      int slope[3] = {(int)(rng() % 13) - 6, (int)(rng() % 13) - 6, (int)(rng() % 13) - 6};
      for (int i = 0; i < 16; ++i) {
        uint32_t p = 0;
        for (int c = 0; c < 3; ++c) {
          // Column plus row runs from 0 to 6, so the slope moves a channel by at most 36 across
          // the block, and the grain by 3 either way. The clamp below keeps v within its byte
          // before it is shifted into place.
          int v = Channel(base, 8 * c) + slope[c] * (i % 4 + i / 4) + (int)(rng() % 7) - 3;
          p |= (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
        }
        px[i] = p;
      }
      break;
    }
    case SOLID:
      Fill(px, base);
      break;
    case TWO_COLORS:
      for (int i = 0; i < 16; ++i)
        px[i] = rng() & 1 ? base : other;
      break;
    case PALETTE: {
      // An exact answer exists: the search may stop early.
      const uint8_t source[8] = {(uint8_t)base, (uint8_t)(base >> 8), (uint8_t)other,
                                 (uint8_t)(other >> 8), (uint8_t)rng(), (uint8_t)rng(),
                                 (uint8_t)rng(), (uint8_t)rng()};
      ImgDxtDecodeBlock(px, source, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
      break;
    }
  }
}

TEST(DxtEncode, SearchesGiveTheSameWords) {
  std::vector<uint32_t> searches = {DXT_SEARCH_FAST};
  // The AVX2 search may run only where the CPU reports the feature; elsewhere its instructions
  // would fault.
  if (CpuFeatures() & CPU_AVX2)
    searches.push_back(DXT_SEARCH_AVX2);
  else
    printf("no AVX2 on this CPU: its search is not compared\n");
  struct AlphaCase {
    const char *name;
    uint32_t alphaEnc;
    int alpha;  // 255 opaque, -1 random, -2 some pixels transparent
  } alphaCases[] = {
      {"none", DXT_ALPHA_NONE, 255},
      {"one-bit, four colours", DXT_ALPHA_ONEBIT, 255},
      {"one-bit, three colours", DXT_ALPHA_ONEBIT, -2},
      {"one-bit, random alpha", DXT_ALPHA_ONEBIT, -1},
      {"explicit", DXT_ALPHA_EXPLICIT, -1},
      {"interpolated", DXT_ALPHA_INTERP, -1},
      {"interpolated, opaque", DXT_ALPHA_INTERP, 255},
  };
  const BlockKind kinds[] = {RANDOM, PHOTO, SOLID, TWO_COLORS, PALETTE};
  // The alpha-only mode is left out because it has no colour half and so no endpoint search to
  // compare.
  const uint32_t colorModes[] = {DXT_COLOR_PLAIN, DXT_COLOR_PREMULTIPLIED, DXT_COLOR_BRIGHTNESS};
  std::mt19937 rng(69);
  for (const AlphaCase &a : alphaCases) {
    for (BlockKind kind : kinds) {
      for (uint32_t mode : colorModes) {
        SCOPED_TRACE(testing::Message() << a.name << ", kind " << kind << ", mode " << mode);
        for (int round = 0; round < 300; ++round) {
          uint32_t src[16];
          MakeBlock(src, kind, rng);
          for (int i = 0; i < 16; ++i) {
            // The negative markers turn into huge numbers here, but both are replaced below before
            // alpha is shifted.
            uint32_t alpha = (uint32_t)a.alpha;
            if (a.alpha == -1)
              alpha = rng() & 0xff;
            else if (a.alpha == -2)  // a quarter of them and at least one
              alpha = rng() % 4 == 0 || i == round % 16 ? 0 : 255;
            src[i] = (src[i] & 0x00ffffffu) | alpha << 24;
          }
          // The arrays start at zero because the comparison of the default entry covers all four
          // words, even when only two are written.
          uint32_t plainPx[16], plain[4] = {}, plainCount;
          memcpy(plainPx, src, sizeof plainPx);
          ImgDxtEncodeBlockWith(plain, &plainCount, plainPx, a.alphaEnc, mode, DXT_SEARCH_PLAIN);
          for (uint32_t search : searches) {
            uint32_t px[16], words[4] = {}, count;
            memcpy(px, src, sizeof px);
            ImgDxtEncodeBlockWith(words, &count, px, a.alphaEnc, mode, search);
            ASSERT_EQ(count, plainCount);
            for (uint32_t w = 0; w < count; ++w)
              ASSERT_EQ(words[w], plain[w]) << "search " << search << ", round " << round
                                            << ", word " << w;
            // The rewritten pixels must match too: the choice of search may not affect the colour
            // mode or the alpha quantising.
            ASSERT_EQ(memcmp(px, plainPx, sizeof px), 0);
          }
          // The default entry takes one of them.
          uint32_t px[16], words[4] = {}, count;
          memcpy(px, src, sizeof px);
          ImgDxtEncodeBlock(words, &count, px, a.alphaEnc, mode);
          ASSERT_EQ(memcmp(words, plain, sizeof words), 0) << "round " << round;
        }
      }
    }
  }
}

TEST(DxtEncode, SolidColor) {
  uint32_t words[2];
  // Halfway between levels 0 and 1 in every channel.
  uint32_t half = Argb(0, 4, 2, 4);
  // Level 1 decodes to 8 in red and blue and to 4 in green, so the midpoint between 0 and 0x0821
  // is exactly (4, 2, 4). It is index 2 everywhere, 0xaaaaaaaa.
  ImgDxtEncodeSolidColor(words, half, true);
  EXPECT_EQ(words[0], 0x0821u << 16);
  EXPECT_EQ(words[1], 0xaaaaaaaau);
  // Without a midpoint the pair is swapped into four-colour order and index 3 is used: (8 + 0 + 1)
  // / 3 = 3 and (4 + 0 + 1) / 3 = 1, one off in each channel.
  ImgDxtEncodeSolidColor(words, half, false);
  EXPECT_EQ(words[0], 0x0821u);
  EXPECT_EQ(words[1], 0xffffffffu);
  // Exact levels: one colour twice (three-colour) or raised to differ.
  ImgDxtEncodeSolidColor(words, 0xffffffff, true);
  EXPECT_EQ(words[0], 0xffffffffu);
  // Four-colour order needs colour0 strictly greater. White cannot go up, so the unused endpoint
  // is lowered; black, below, cannot go down, so colour0 is raised and index 1 selects the exact
  // 0.
  ImgDxtEncodeSolidColor(words, 0xffffffff, false);
  EXPECT_EQ(words[0], 0xffffu | 0xfffeu << 16);
  EXPECT_EQ(words[1], 0u);
  ImgDxtEncodeSolidColor(words, 0, false);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 0x55555555u);

  // Every decoded pixel lies near the colour, in both modes.
  for (uint32_t color = 0; color < 0x1000000; color += 0x010305) {
    for (bool three : {false, true}) {
      // A stray alpha byte is added to show that it has no influence on the result.
      ImgDxtEncodeSolidColor(words, color | 0x5a000000u, three);
      if (!three) {
        EXPECT_GT(words[0] & 0xffff, words[0] >> 16);
      }
      uint8_t block[8];
      ToBytes(block, words, 2);
      uint32_t out[16];
      ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
      for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(out[i], out[0]);
        // Opaque output also proves that index 3 is not used in three-colour order, where it would
        // be transparent.
        ASSERT_EQ(out[i] >> 24, 255u) << std::hex << color;
        for (int shift = 0; shift < 24; shift += 8)
          ASSERT_LE(std::abs(Channel(out[i], shift) - Channel(color, shift)), 3)
              << std::hex << color << " " << three;
      }
    }
  }
}

TEST(DxtEncode, SolidAlpha) {
  for (uint32_t a = 0; a < 256; ++a) {
    uint32_t words[2], px[16];
    ImgDxtEncodeSolidAlpha(words, a);
    uint8_t half[8];
    ToBytes(half, words, 2);
    ImgDxtDecodeInterpAlpha(px, half);
    // Unlike colour, a constant alpha must survive exactly for all 256 values, since the endpoints
    // store full 8-bit alphas.
    for (int i = 0; i < 16; ++i)
      ASSERT_EQ(px[i] >> 24, a);
  }
  uint32_t words[2];
  // 256 is the first value out of range; it ends the process with the failed condition as the
  // message.
  EXPECT_EXIT(ImgDxtEncodeSolidAlpha(words, 256), testing::ExitedWithCode(1), "alpha <= 0xff");
}

}  // namespace
