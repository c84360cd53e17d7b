/*
 * Checks the flips against ImageMagick's and against bytes worked out by hand. MagickOrder runs
 * the external tool on an image of pixel indices and returns where each pixel comes from, which
 * lets one result serve any format of that size. Chain supplies random levels for ImgFlip to
 * change, while a copy taken beforehand gives the expected bytes. The comparisons that need the
 * tool are skipped when it is not installed; the registry, padding, block bit and death tests run
 * without it.
 */
#include "engine/gr/img/imgflip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "testing/files.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ImgFlip, RegistryHoldsEveryFlipper) {
  // Eight flip classes times three directions.
  EXPECT_EQ(ImgFlipperCount(), 24u);
  for (uint32_t flipClass : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 32u}) {
    EXPECT_EQ(ImgFlipFind(flipClass, 0, 0), nullptr);
    for (uint32_t dir = 1; dir < 4; ++dir) {
      // Bit 0 of dir is flipX and bit 1 is flipY, so 1, 2 and 3 mean horizontal, vertical and
      // both. The other tests use the same coding.
      const CImgFlipper *f = ImgFlipFind(flipClass, dir & 1, dir >> 1);
      ASSERT_NE(f, nullptr) << flipClass << " " << dir;
      EXPECT_EQ(f->m_flipClass, flipClass);
    }
  }
  // (x + y) ^ (class << 2) ^ log2(class) for classes from 8.
  EXPECT_EQ(ImgFlipFind(24, 1, 1)->m_link.m_hash, 2u ^ 96u ^ 4u);
  // Class 2 is below 8 and adds no logarithm term, which leaves 1 ^ 8 = 9.
  EXPECT_EQ(ImgFlipFind(2, 0, 1)->m_link.m_hash, 1u ^ 8u);
}

// ImageMagick's flips of a w x h image whose RGBA pixels hold their own
// index: out[i] is the pixel that ends at i. One run gives all three
// directions (1 -flop, 2 -flip, 3 -rotate 180) and is kept for other tests.
const std::vector<uint32_t> &MagickOrder(uint32_t w, uint32_t h, uint32_t dir) {
  // Keyed by size, with one vector per dir; slot 0 stays empty. An empty vector means the tool has
  // not filled it yet. References to std::map elements survive later insertions, so a returned
  // order stays valid.
  static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>[4]> s_orders;
  std::vector<uint32_t>(&orders)[4] = s_orders[{w, h}];
  if (!orders[dir].empty())
    return orders[dir];
  ScratchFolder folder;
  std::string in(4 * w * h, '\0');
  for (uint32_t i = 0; i < w * h; ++i) {
    // Red holds the low byte of the index and green the high byte, which is enough for 65536
    // pixels. Index 300 is stored as 44 and 1.
    in[4 * i] = (char)(i & 0xFF);
    in[4 * i + 1] = (char)(i >> 8);
  }
  folder.Write("in.raw", in);
  auto raw = [&](const char *name) { return " rgba:'" + folder.Native(name) + "'"; };
  // Raw input has no header, so size and depth must be given. Each parenthesised group works on a
  // clone, writes it and deletes it, which leaves the input unchanged for the final rotation.
  std::string command = "/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                        " -depth 8" + raw("in.raw") + " \\( +clone -flop -write" + raw("1") +
                        " +delete \\) \\( +clone -flip -write" + raw("2") +
                        " +delete \\) -rotate 180" + raw("3");
  // EXPECT rather than ASSERT, because googletest's fatal assertions need a function that returns
  // void.
  EXPECT_EQ(system(command.c_str()), 0) << command;
  for (uint32_t d = 1; d < 4; ++d) {
    Bytes out = folder.Read(std::to_string(d).c_str());
    for (uint32_t i = 0; 4 * i + 1 < out.size(); ++i)
      orders[d].push_back(out[4 * i] | out[4 * i + 1] << 8);
    EXPECT_EQ(orders[d].size(), w * h);
  }
  return orders[dir];
}

// Tests the same path that MagickOrder runs, so a tool installed elsewhere does not count.
bool HaveMagick() {
  return access("/usr/bin/convert", X_OK) == 0;
}

// Tightly packed levels of one image.
struct Chain {
  std::vector<Bytes> levels;
  // Points into levels. Copying a Chain copies these pointers as they are, so a copy's bits still
  // lead to the source's buffers; the tests read their `before` copies through levels.
  std::vector<void *> bits;
  // The generator is passed by pointer so that successive chains continue one sequence instead of
  // repeating the same bytes.
  Chain(uint32_t format, Coord2u dims, uint32_t count, std::mt19937 *rng) {
    for (uint32_t l = 0; l < count; ++l) {
      Bytes b(ImgCalcFormatLevelSize(format, dims, l));
      for (uint8_t &v : b)
        v = (uint8_t)(*rng)();
      levels.push_back(b);
    }
    // Pointers are taken from the stored vectors, since each b in the loop above is a temporary
    // that push_back copies.
    for (Bytes &b : levels)
      bits.push_back(b.data());
  }
};

// The same sizes ImgFlip reaches by repeated halving: level 2 of 8 x 2 is 2 x 1, the zero height
// being raised to 1.
Coord2u LevelDims(Coord2u dims, uint32_t l) {
  return Coord2u(std::max(1u, dims.x >> l), std::max(1u, dims.y >> l));
}

TEST(ImgFlip, PixelsMatchImageMagick) {
  if (!HaveMagick())
    GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed";
  // One format for each pixel size of 1, 2, 3 and 4 bytes, so all the uncompressed flip classes
  // are exercised.
  const uint32_t formats[] = {GR_FORMAT_P8, GR_FORMAT_RGB565, GR_FORMAT_RGB888,
                              GR_FORMAT_ARGB8888};
  // 5 x 3 has a middle column and a middle row, 6 x 1 has no row to swap with, and 8 x 4 is even
  // both ways.
  const Coord2u sizes[] = {{5, 3}, {6, 1}, {8, 4}};
  std::mt19937 rng(121);
  for (Coord2u size : sizes) {
    for (uint32_t dir = 1; dir < 4; ++dir) {
      bool flipX = dir & 1, flipY = dir >> 1;
      for (uint32_t format : formats) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " dir " << dir << " format "
                                        << format);
        Chain chain(format, size, 3, &rng);
        Chain before = chain;
        ImgFlip(chain.bits.data(), format, size, 3, flipX, flipY);
        uint32_t bytes = ImgFmtGetBitCount(format) / 8;
        for (uint32_t l = 0; l < 3; ++l) {
          Coord2u d = LevelDims(size, l);
          const std::vector<uint32_t> &order = MagickOrder(d.x, d.y, dir);
          Bytes expected(before.levels[l].size());
          // order[i] names the source pixel, so the expected image is gathered from the bytes
          // saved before the flip.
          for (uint32_t i = 0; i < order.size(); ++i)
            memcpy(&expected[i * bytes], &before.levels[l][order[i] * bytes], bytes);
          EXPECT_EQ(chain.levels[l], expected) << "level " << l;
        }
      }
    }
  }
}

TEST(ImgFlip, PaddingAndNoFlags) {
  // Rows of 3 pixels, 5 bytes apart: the padding keeps its bytes.
  Bytes rows = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};
  // Called directly because ImgFlip computes a tight pitch and could not express the two padding
  // bytes.
  ImgFlipFind(8, 1, 1)->Flip(rows.data(), Coord2u(3, 2), 5);
  EXPECT_EQ(rows, (Bytes{6, 5, 4, 0xEE, 0xEE, 3, 2, 1, 0xEE, 0xEE}));
  std::mt19937 rng(3);
  Chain chain(GR_FORMAT_DXT5, Coord2u(8, 8), 4, &rng);
  Chain before = chain;
  ImgFlip(chain.bits.data(), GR_FORMAT_DXT5, Coord2u(8, 8), 4, false, false);
  EXPECT_EQ(chain.levels, before.levels);
}

// A 4 x 4 DXT5 level mirrored: rows of indices reversed, endpoints kept.
TEST(ImgFlip, DxtBlockBits) {
  // Bytes 0 and 1 are the alpha endpoints, 2 to 7 the alpha indices, 8 to 11 the colour endpoints
  // and 12 to 15 one colour index byte per row.
  Bytes block = {10, 200, 0x88, 0xC6, 0xFA, 0x11, 0x22, 0x33,
                 0x34, 0x12, 0x78, 0x56, 0xE4, 0x1B, 0x00, 0xFF};
  Bytes flipped = block;
  void *bits[1] = {flipped.data()};
  ImgFlip(bits, GR_FORMAT_DXT5, Coord2u(4, 4), 1, true, false);
  EXPECT_EQ(Bytes(flipped.begin(), flipped.begin() + 2), Bytes(block.begin(), block.begin() + 2));
  EXPECT_EQ(Bytes(flipped.begin() + 8, flipped.begin() + 12),
            Bytes(block.begin() + 8, block.begin() + 12));
  // Colour index rows: 0xE4 (0 1 2 3) reversed is 0x1B.
  EXPECT_EQ(Bytes(flipped.begin() + 12, flipped.end()), (Bytes{0x1B, 0xE4, 0x00, 0xFF}));
  // A vertical flip of 16 x 4 DXT1 reverses each index word's bytes in place.
  Bytes dxt1(32);
  for (uint32_t i = 0; i < 32; ++i)
    dxt1[i] = (uint8_t)i;
  Bytes v = dxt1;
  bits[0] = v.data();
  ImgFlip(bits, GR_FORMAT_DXT1, Coord2u(16, 4), 1, false, true);
  for (uint32_t b = 0; b < 4; ++b) {
    EXPECT_EQ(Bytes(v.begin() + 8 * b, v.begin() + 8 * b + 4),
              Bytes(dxt1.begin() + 8 * b, dxt1.begin() + 8 * b + 4));
    // An index byte is one row of four texels, so turning the rows over turns bytes 4, 5, 6, 7
    // into 7, 6, 5, 4. The level is one block high, so the blocks themselves stay in place.
    for (uint32_t k = 0; k < 4; ++k)
      EXPECT_EQ(v[8 * b + 4 + k], dxt1[8 * b + 7 - k]);
  }
  // A 2 x 2 DXT3 level turned: four texels trade nibbles and indices
  // crosswise, the other twelve keep theirs.
  Bytes dxt3 = {0x21, 0x00, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00,
                0, 0, 0, 0, 0x01 | 2 << 2, 0x03 | 0 << 2, 0xFF, 0xFF};
  // This byte belongs to the third row, outside the 2 x 2 area, and must come through unchanged.
  dxt3[4] = 0x77;
  ImgFlipBlockExplicitAlpha(dxt3.data(), Coord2u(2, 2), true, true);
  EXPECT_EQ(dxt3, (Bytes{0x34, 0x00, 0x12, 0x00, 0x77, 0x00, 0x00, 0x00, 0, 0, 0, 0,
                         0 | 3 << 2, 2 | 1 << 2, 0xFF, 0xFF}));
}

// Decoded DXT levels flip as ImageMagick flips their pixels; levels that go
// through ARGB 8888 are those pixels encoded again.
TEST(ImgFlip, DxtMatchesImageMagick) {
  if (!HaveMagick())
    GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed";
  struct Case {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
    uint32_t dir;
    // The first level expected to go through ARGB 8888, or the level count if none does. In 4 x 16
    // flipped vertically, level 0 is whole blocks, but level 1 is 2 x 8: too narrow for whole
    // blocks and too tall for one.
    uint32_t firstBuffered;
  } cases[] = {
      {GR_FORMAT_DXT1, {16, 8}, 5, 2, 5},  {GR_FORMAT_DXT5, {16, 8}, 5, 3, 5},
      {GR_FORMAT_DXT1, {8, 2}, 4, 1, 4},   {GR_FORMAT_DXT1, {8, 2}, 4, 2, 0},
      {GR_FORMAT_DXT3, {4, 16}, 5, 2, 1},  {GR_FORMAT_DXT3, {8, 8}, 4, 3, 4},
      {GR_FORMAT_DXTA, {16, 16}, 5, 1, 5}, {GR_FORMAT_DXTL, {8, 4}, 4, 3, 4},
      {GR_FORMAT_DXT2, {2, 8}, 4, 1, 0},
  };
  std::mt19937 rng(7);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.dims.x << "x" << c.dims.y << " dir "
                                    << c.dir);
    Chain chain(c.format, c.dims, c.levels, &rng);
    // Start from encoder output, as a real texture would.
    for (uint32_t l = 0; l < c.levels; ++l) {
      Coord2u d = LevelDims(c.dims, l);
      Bytes argb(4 * d.x * d.y);
      void *a[1] = {argb.data()};
      const void *s[1] = {chain.bits[l]};
      ImgBlt(a, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, c.format, nullptr, d, 1, 0,
             nullptr);
      const void *back[1] = {argb.data()};
      ImgBlt(&chain.bits[l], nullptr, c.format, nullptr, back, nullptr, GR_FORMAT_ARGB8888,
             nullptr, d, 1, 0, nullptr);
    }
    // Taken after the re-encoding above, so that it holds exactly what ImgFlip is about to
    // receive.
    Chain before = chain;
    bool flipX = c.dir & 1, flipY = c.dir >> 1;
    ImgFlip(chain.bits.data(), c.format, c.dims, c.levels, flipX, flipY);
    for (uint32_t l = 0; l < c.levels; ++l) {
      Coord2u d = LevelDims(c.dims, l);
      Bytes decoded(4 * d.x * d.y);
      void *a[1] = {decoded.data()};
      const void *s[1] = {before.levels[l].data()};
      ImgBlt(a, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, c.format, nullptr, d, 1, 0,
             nullptr);
      const std::vector<uint32_t> &order = MagickOrder(d.x, d.y, c.dir);
      Bytes expected(decoded.size());
      for (uint32_t i = 0; i < order.size(); ++i)
        memcpy(&expected[4 * i], &decoded[4 * order[i]], 4);
      // Encoding is lossy, so these levels cannot be compared with the expected pixels directly.
      // Those pixels go through the same encoder and the blocks must match byte for byte.
      if (l >= c.firstBuffered) {
        Bytes encoded(before.levels[l].size());
        void *e[1] = {encoded.data()};
        const void *x[1] = {expected.data()};
        ImgBlt(e, nullptr, c.format, nullptr, x, nullptr, GR_FORMAT_ARGB8888, nullptr, d, 1, 0,
               nullptr);
        EXPECT_EQ(chain.levels[l], encoded) << "level " << l;
        continue;
      }
      // Levels flipped without decoding only have blocks and indices moved, so their decoded
      // pixels must match exactly.
      Bytes after(decoded.size());
      a[0] = after.data();
      s[0] = chain.bits[l];
      ImgBlt(a, nullptr, GR_FORMAT_ARGB8888, nullptr, s, nullptr, c.format, nullptr, d, 1, 0,
             nullptr);
      EXPECT_EQ(after, expected) << "level " << l;
    }
  }
}

// DXTN counts as compressed but has no case in FlipClass, which is where the first call dies. The
// second passes a zero width, which FlipInBlock asserts on before it does anything else.
TEST(ImgFlipDeathTest, DxtnHasNoFlip) {
  Bytes block(16);
  void *bits[1] = {block.data()};
  EXPECT_DEATH(ImgFlip(bits, GR_FORMAT_DXTN, Coord2u(4, 4), 1, true, false),
               "No valid case for switch variable 'format'");
  EXPECT_DEATH(ImgFlipBlockInterpAlpha(block.data(), Coord2u(0, 2), true, false), "dims.x");
}

}  // namespace
