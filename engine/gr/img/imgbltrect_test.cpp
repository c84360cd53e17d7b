#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/mip.h"

namespace {

// An ARGB 8888 chain of random opaque pixels, tightly packed.
struct Argb {
  std::vector<std::vector<uint32_t>> levels;
  void *bits[MAX_LEVEL_COUNT] = {};
  Coord2u dims;

  Argb(Coord2u dims_, uint32_t count, uint32_t seed) : levels(count), dims(dims_) {
    std::mt19937 rng(seed);
    for (uint32_t l = 0; l < count; ++l) {
      levels[l].resize((size_t)Width(l) * Height(l));
      for (uint32_t &p : levels[l])
        p = 0xFF000000 | (rng() & 0xFFFFFF);
      bits[l] = levels[l].data();
    }
  }
  uint32_t Width(uint32_t l) const { return ImgMax1(dims.x >> l); }
  uint32_t Height(uint32_t l) const { return ImgMax1(dims.y >> l); }
  uint32_t &At(uint32_t l, uint32_t x, uint32_t y) { return levels[l][(size_t)y * Width(l) + x]; }
  // What the level above gives for a pixel of level l.
  uint32_t FromAbove(uint32_t l, uint32_t x, uint32_t y) {
    uint32_t x1 = Width(l - 1) > 1 ? 2 * x + 1 : 2 * x;
    uint32_t y1 = Height(l - 1) > 1 ? 2 * y + 1 : 2 * y;
    return ImgMipAverage4(At(l - 1, 2 * x, 2 * y), At(l - 1, x1, 2 * y), At(l - 1, 2 * x, y1),
                          At(l - 1, x1, y1));
  }
};

enum PixelKind { KEPT, COPIED, REBUILT };

// Checks every pixel of every level: kept from before, copied from the
// source at an offset, or rebuilt from the destination's level above.
struct Expect {
  uint32_t level;
  Rect2u copied;  // destination pixels copied
  Coord2u sourceAt;
  Rect2u rebuilt[4];
  uint32_t rebuiltCount;
};

PixelKind KindOf(const Expect &e, uint32_t x, uint32_t y) {
  auto inside = [&](const Rect2u &r) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; };
  if (inside(e.copied))
    return COPIED;
  for (uint32_t i = 0; i < e.rebuiltCount; ++i)
    if (inside(e.rebuilt[i]))
      return REBUILT;
  return KEPT;
}

void Check(Argb &dest, const Argb &before, Argb &source, const std::vector<Expect> &expects) {
  for (const Expect &e : expects) {
    uint32_t l = e.level;
    for (uint32_t y = 0; y < dest.Height(l); ++y) {
      for (uint32_t x = 0; x < dest.Width(l); ++x) {
        SCOPED_TRACE(testing::Message() << "level " << l << " (" << x << ", " << y << ")");
        switch (KindOf(e, x, y)) {
          case KEPT:
            EXPECT_EQ(dest.At(l, x, y), before.levels[l][(size_t)y * dest.Width(l) + x]);
            break;
          case COPIED:
            EXPECT_EQ(dest.At(l, x, y),
                      source.At(l, e.sourceAt.x + x - e.copied.x0, e.sourceAt.y + y - e.copied.y0));
            break;
          case REBUILT: EXPECT_EQ(dest.At(l, x, y), dest.FromAbove(l, x, y)); break;
        }
      }
    }
  }
}

TEST(ImgBltRect, SmallerLevelsFollowTheRectangle) {
  Argb source(Coord2u(16, 16), 5, 1);
  Argb dest(Coord2u(16, 16), 5, 2);
  Argb before = dest;
  uint32_t passes = 0;
  ImgBltRect(dest.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(4, 4), dest.dims, nullptr, source.bits,
             nullptr, GR_FORMAT_ARGB8888, Rect2u{0, 0, 4, 4}, source.dims, nullptr, 5, 0, &passes);
  EXPECT_EQ(passes, 1u);
  // Down to level 2 the copy lands on whole pixels; then the destination
  // start falls inside a pixel and levels 3 and 4 are rebuilt.
  Check(dest, before, source,
        {{0, {4, 4, 8, 8}, {0, 0}, {}, 0},
         {1, {2, 2, 4, 4}, {0, 0}, {}, 0},
         {2, {1, 1, 2, 2}, {0, 0}, {}, 0},
         {3, {}, {}, {{0, 0, 1, 1}}, 1},
         {4, {}, {}, {{0, 0, 1, 1}}, 1}});
}

TEST(ImgBltRect, MatchingHalfPixelOffsets) {
  // From x0 = 1 to x = 1: on level 1 both starts lie half a pixel in, so
  // pixel 1 is copied and columns 0 and 2 are rebuilt.
  Argb source(Coord2u(8, 8), 3, 3);
  Argb dest(Coord2u(8, 8), 3, 4);
  Argb before = dest;
  ImgBltRect(dest.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(1, 2), dest.dims, nullptr, source.bits,
             nullptr, GR_FORMAT_ARGB8888, Rect2u{1, 2, 5, 6}, source.dims, nullptr, 3, 0, nullptr);
  Check(dest, before, source,
        {{0, {1, 2, 5, 6}, {1, 2}, {}, 0},
         {1, {1, 1, 2, 3}, {1, 1}, {{0, 1, 1, 3}, {2, 1, 3, 3}}, 2},
         {2, {}, {}, {{0, 0, 2, 2}}, 1}});

  // The same on both axes: level 1 rebuilds a ring around the copied pixel.
  Argb dest3(Coord2u(8, 8), 3, 10);
  Argb before3 = dest3;
  ImgBltRect(dest3.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(1, 1), dest3.dims, nullptr,
             source.bits, nullptr, GR_FORMAT_ARGB8888, Rect2u{1, 1, 5, 5}, source.dims, nullptr, 3,
             0, nullptr);
  Check(dest3, before3, source,
        {{0, {1, 1, 5, 5}, {1, 1}, {}, 0},
         {1, {1, 1, 2, 2}, {1, 1}, {{0, 0, 3, 1}, {0, 2, 3, 3}, {0, 1, 1, 2}, {2, 1, 3, 2}}, 4},
         {2, {}, {}, {{0, 0, 2, 2}}, 1}});

  // From x0 = 0 the offsets differ after level 0: every lower level is
  // rebuilt whole.
  Argb dest2(Coord2u(8, 8), 3, 5);
  Argb before2 = dest2;
  ImgBltRect(dest2.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(1, 2), dest2.dims, nullptr,
             source.bits, nullptr, GR_FORMAT_ARGB8888, Rect2u{0, 2, 4, 6}, source.dims, nullptr, 3,
             0, nullptr);
  Check(dest2, before2, source,
        {{0, {1, 2, 5, 6}, {0, 2}, {}, 0},
         {1, {}, {}, {{0, 1, 3, 3}}, 1},
         {2, {}, {}, {{0, 0, 2, 2}}, 1}});
}

TEST(ImgBltRect, CutAtTheEdges) {
  Argb source(Coord2u(8, 8), 2, 6);
  Argb dest(Coord2u(8, 8), 2, 7);
  Argb before = dest;
  // Reaches past the destination's right edge: cut to it.
  ImgBltRect(dest.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(4, 0), dest.dims, nullptr, source.bits,
             nullptr, GR_FORMAT_ARGB8888, Rect2u{0, 0, 8, 2}, source.dims, nullptr, 2, 0, nullptr);
  Check(dest, before, source, {{0, {4, 0, 8, 2}, {0, 0}, {}, 0}, {1, {2, 0, 4, 1}, {0, 0}, {}, 0}});

  // Reaches past the source's edge: nothing is read from beyond it.
  Argb small(Coord2u(4, 4), 1, 8);
  Argb dest2(Coord2u(8, 8), 1, 9);
  Argb before2 = dest2;
  ImgBltRect(dest2.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(0, 0), dest2.dims, nullptr,
             small.bits, nullptr, GR_FORMAT_ARGB8888, Rect2u{2, 2, 8, 8}, small.dims, nullptr, 1, 0,
             nullptr);
  Check(dest2, before2, small, {{0, {0, 0, 2, 2}, {2, 2}, {}, 0}});
}

TEST(ImgBltRect, ConvertsThroughTwoPasses) {
  // RGB 565 into L 8 has no converter of its own.
  std::vector<uint16_t> source(16 * 16);
  for (uint32_t i = 0; i < source.size(); ++i)
    source[i] = (uint16_t)(i * 2654435761u >> 7);
  std::vector<uint8_t> dest(16 * 16, 0x55);
  void *sourceBits[1] = {source.data()};
  void *destBits[1] = {dest.data()};
  uint32_t passes = 0;
  ImgBltRect(destBits, nullptr, GR_FORMAT_L8, Coord2u(8, 4), Coord2u(16, 16), nullptr, sourceBits,
             nullptr, GR_FORMAT_RGB565, Rect2u{2, 3, 6, 9}, Coord2u(16, 16), nullptr, 1, 0,
             &passes);
  EXPECT_EQ(passes, 2u);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      uint8_t expected = 0x55;
      if (x >= 8 && x < 12 && y >= 4 && y < 10) {
        uint32_t argb =
            ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, source[(y - 1) * 16 + x - 6]);
        expected = (uint8_t)((14443 * ((argb >> 16) & 255) + 46649 * ((argb >> 8) & 255) +
                              4701 * (argb & 255)) >>
                             16);
      }
      EXPECT_EQ(dest[y * 16 + x], expected) << x << ", " << y;
    }
  }
}

TEST(ImgBltRect, WholeBlocksOfDxt) {
  // 16 x 16 DXT5 in 3 levels, copied whole: every level converts directly.
  std::mt19937 rng(12);
  std::vector<std::vector<uint8_t>> source(3), dest(3);
  void *sourceBits[3], *destBits[3];
  for (uint32_t l = 0; l < 3; ++l) {
    uint32_t bytes = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, Coord2u(16, 16), l);
    source[l].resize(bytes);
    dest[l].resize(bytes);
    for (uint8_t &b : source[l])
      b = (uint8_t)rng();
    sourceBits[l] = source[l].data();
    destBits[l] = dest[l].data();
  }
  ImgBltRect(destBits, nullptr, GR_FORMAT_DXT5, Coord2u(0, 0), Coord2u(16, 16), nullptr, sourceBits,
             nullptr, GR_FORMAT_DXT5, Rect2u{0, 0, 16, 16}, Coord2u(16, 16), nullptr, 3, 0,
             nullptr);
  EXPECT_EQ(dest, source);
}

// Between formats of different block sizes the starts are matched in
// pixels: a DXT5 source whose start falls inside a block on level 1 still
// lands its next whole block on the right destination pixel.
TEST(ImgBltRect, DxtSourceIntoPixels) {
  std::mt19937 rng(13);
  std::vector<std::vector<uint8_t>> blocks(2);
  void *sourceBits[2];
  for (uint32_t l = 0; l < 2; ++l) {
    blocks[l].resize(ImgCalcFormatLevelSize(GR_FORMAT_DXT5, Coord2u(16, 16), l));
    for (uint8_t &b : blocks[l])
      b = (uint8_t)rng();
    sourceBits[l] = blocks[l].data();
  }
  // The source decoded, as the reference.
  Argb decoded(Coord2u(16, 16), 2, 0);
  ImgBlt(decoded.bits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_DXT5,
         nullptr, Coord2u(16, 16), 2, 0, nullptr);

  Argb dest(Coord2u(16, 16), 2, 14);
  Argb before = dest;
  ImgBltRect(dest.bits, nullptr, GR_FORMAT_ARGB8888, Coord2u(0, 0), dest.dims, nullptr, sourceBits,
             nullptr, GR_FORMAT_DXT5, Rect2u{4, 4, 12, 12}, Coord2u(16, 16), nullptr, 2, 0,
             nullptr);
  Check(dest, before, decoded,
        {{0, {0, 0, 8, 8}, {4, 4}, {}, 0},
         {1, {2, 2, 4, 4}, {4, 4}, {{0, 0, 4, 2}, {0, 2, 2, 4}}, 2}});
}

// Pixels into DXT1: level 0 is encoded on whole blocks, level 1 rebuilt.
TEST(ImgBltRect, PixelsIntoDxt) {
  Argb source(Coord2u(16, 16), 2, 15);
  std::vector<std::vector<uint8_t>> dest(2);
  void *destBits[2];
  std::mt19937 rng(16);
  for (uint32_t l = 0; l < 2; ++l) {
    dest[l].resize(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, Coord2u(16, 16), l));
    for (uint8_t &b : dest[l])
      b = (uint8_t)rng();
    destBits[l] = dest[l].data();
  }
  std::vector<std::vector<uint8_t>> before = dest;
  ImgBltRect(destBits, nullptr, GR_FORMAT_DXT1, Coord2u(4, 4), Coord2u(16, 16), nullptr,
             source.bits, nullptr, GR_FORMAT_ARGB8888, Rect2u{4, 4, 12, 12}, source.dims, nullptr,
             2, 0, nullptr);
  // Blocks (1, 1) to (2, 2) hold the encoded rectangle, the rest is kept.
  const CImgBltConverter *pack = ImgBltRegistryFind(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0);
  for (uint32_t by = 0; by < 4; ++by) {
    for (uint32_t bx = 0; bx < 4; ++bx) {
      const uint8_t *got = dest[0].data() + by * 32 + bx * 8;
      uint8_t expected[8];
      if (bx >= 1 && bx < 3 && by >= 1 && by < 3)
        pack->Convert(expected, nullptr, nullptr, 8, &source.At(0, bx * 4, by * 4), nullptr, 64,
                      Coord2u(4, 4));
      else
        memcpy(expected, before[0].data() + by * 32 + bx * 8, 8);
      EXPECT_EQ(0, memcmp(got, expected, 8)) << bx << ", " << by;
    }
  }
  // Level 1 is the new level 0 shrunk.
  std::vector<uint8_t> level1(dest[1].size());
  void *rebuilt[2] = {dest[0].data(), level1.data()};
  ImgMipBuild(rebuilt, GR_FORMAT_DXT1, Coord2u(16, 16), nullptr, 1, 2);
  EXPECT_EQ(dest[1], level1);
}

TEST(ImgBltRectDeathTest, Preconditions) {
  Argb source(Coord2u(8, 8), 1, 1);
  Argb dest(Coord2u(8, 8), 1, 2);
  struct Case {
    Coord2u destPos;
    Coord2u destDims;
    Rect2u sourceRect;
    uint32_t format;
    uint32_t flags;
    const char *text;
  } cases[] = {
      {{0, 0}, {8, 8}, {4, 0, 2, 4}, GR_FORMAT_ARGB8888, 0, "sourceRect.x1 >= sourceRect.x0"},
      {{0, 0}, {6, 8}, {0, 0, 2, 2}, GR_FORMAT_ARGB8888, 0, "MathIsPow2(destDims.x)"},
      {{9, 0}, {8, 8}, {0, 0, 2, 2}, GR_FORMAT_ARGB8888, 0, "destPos.x <= destDims.x"},
      {{0, 0}, {8, 8}, {2, 2, 2, 4}, GR_FORMAT_ARGB8888, 0, "level"},
      {{0, 0},
       {8, 8},
       {0, 0, 2, 2},
       GR_FORMAT_ARGB8888,
       6,
       "!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)"},
      {{0, 0},
       {8, 8},
       {0, 0, 2, 2},
       GR_FORMAT_L8,
       GR_BLT_PRESERVE_DEST_ALPHA,
       "!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA)"},
      {{2, 0}, {8, 8}, {0, 0, 4, 4}, GR_FORMAT_DXT5, 0, "!(destRect.x0 & destBlockMaskX)"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(ImgBltRect(dest.bits, nullptr, c.format, c.destPos, c.destDims, nullptr,
                           source.bits, nullptr, GR_FORMAT_ARGB8888, c.sourceRect, source.dims,
                           nullptr, 1, c.flags, nullptr),
                testing::ExitedWithCode(1), testing::HasSubstr(c.text))
        << c.text;
  }
}

}  // namespace
