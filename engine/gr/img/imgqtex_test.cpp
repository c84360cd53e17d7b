/*
 * Tests the texture-file coder in both directions: chains of DXT blocks are encoded, probed, read
 * back and compared as decoded pixels. Encode and Decode carry that path over the buffers of
 * Levels, and Pixels turns both ends into ARGB, because the file may give back a different block
 * that looks the same. Other tests pin exact words of the level records, so a change to the stored
 * format shows up even if it still reads back. The rest build files by hand with Header,
 * AppendWord and OneLevelFile to see what is refused, and that a refusing reader or encoder leaves
 * its output untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgqtex.h"

namespace {

// A chain as one exactly sized buffer per level, so that the sanitizer sees
// any write past a level.
struct Levels {
  std::vector<std::vector<uint8_t>> data;
  // Pointers into the buffers of data, in the form the coder takes a chain. A copied Levels would
  // still point at the buffers of its source, so pass it by reference.
  std::vector<void *> bits;

  // A fill such as 0xEE marks bytes the reader has not written: a skipped block then differs from
  // the expected one instead of passing as zeros.
  Levels(uint32_t format, Coord2u dims, uint32_t levels, uint8_t fill = 0) {
    for (uint32_t level = 0; level < levels; ++level)
      data.emplace_back(ImgCalcFormatLevelSize(format, dims, level), fill);
    for (auto &level : data)
      bits.push_back(level.data());
  }
};

// Only meant for the formats in DXT_FORMATS: a format that is not block-compressed would also get
// 16.
uint32_t BlockBytes(uint32_t format) {
  return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

// The level count is taken from the chain itself. The result is copied to a std::vector so that
// tests can compare and patch it.
std::vector<uint8_t> Encode(const Levels &chain, uint32_t format, Coord2u dims,
                            uint32_t magic = QTEX_MAGIC) {
  TArray<uint8_t> out;
  EXPECT_TRUE(ImgQtexEncode(chain.bits.data(), format, dims, (uint32_t)chain.bits.size(), magic,
                            &out));
  return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Probes and reads a file into a new chain.
bool Decode(const std::vector<uint8_t> &file, uint32_t format, Coord2u dims, uint32_t levels,
            Levels *chain) {
  uint32_t probedFormat = 0, probedLevels = 0;
  Coord2u probedDims;
  if (!ImgQtexProbe(file.data(), (uint32_t)file.size(), &probedFormat, &probedDims,
                    &probedLevels))
    return false;
  // Wrong probe results are reported but do not stop the read, so one run shows both kinds of
  // failure.
  EXPECT_EQ(probedFormat, format);
  EXPECT_EQ(probedDims, dims);
  EXPECT_EQ(probedLevels, levels);
  return ImgQtexRead(file.data(), (uint32_t)file.size(), format, dims, levels, chain->bits.data(),
                     nullptr);
}

// Decoded pixels. A transparent DXT1 pixel counts as transparent black: the
// decoder leaves the midpoint colour in it, which no one sees.
std::vector<uint32_t> Pixels(const Levels &chain, uint32_t format, Coord2u dims) {
  uint32_t levels = (uint32_t)chain.bits.size();
  Levels argb(GR_FORMAT_ARGB8888, dims, levels);
  ImgBlt(argb.bits.data(), nullptr, GR_FORMAT_ARGB8888, nullptr, chain.bits.data(), nullptr, format,
         nullptr, dims, levels, 0, nullptr);
  // The levels follow each other, top level first and row by row. TerrainBorders relies on this
  // order when it indexes pixels by y * side + x and finds the next level at side * side.
  std::vector<uint32_t> out;
  for (const auto &level : argb.data) {
    for (size_t i = 0; i < level.size(); i += 4) {
      uint32_t pixel = ByteGetLe32(level.data() + i);
      // Only DXT1 gets this allowance. In the other formats the colour under a fully transparent
      // pixel has to survive as well.
      out.push_back(format == GR_FORMAT_DXT1 && !(pixel >> 24) ? 0 : pixel);
    }
  }
  return out;
}

// Writes the words little-endian; block must have room for 4 bytes per word.
void PutWords(uint8_t *block, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    BytePutLe32(block, w);
    block += 4;
  }
}

// A colour the solid-colour encoder gives back unchanged, with its block.
uint32_t StableSolid(uint32_t color, bool dxt1, uint32_t block[2]) {
  for (;;) {
    ImgDxtEncodeSolidColor(block, color, dxt1);
    uint32_t pixels[16];
    uint8_t bytes[8];
    PutWords(bytes, {block[0], block[1]});
    ImgDxtDecodeBlock(pixels, bytes, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    uint32_t decoded = pixels[0] & 0xFFFFFF;
    if (decoded == color)
      return color;
    color = decoded;
  }
}

// Random blocks with the kinds the coder replaces mixed in: transparent
// DXT1 blocks, uniform alpha halves (0, a common value, others) and solid
// colour halves (a common colour and others).
void FillBlocks(uint8_t *level, uint32_t count, uint32_t format, std::mt19937 *rng) {
  uint32_t blockBytes = BlockBytes(format);
  bool hasAlpha = blockBytes == 16 || format == GR_FORMAT_DXTA;
  // Only the distance from level matters later: 0 for DXT1 and 8 for the formats whose alpha half
  // comes first. DXTA has no colour half and never uses it.
  uint8_t *colorHalf = format == GR_FORMAT_DXT1 ? level : level + 8;
  uint32_t common[2];
  uint32_t commonColor = StableSolid((*rng)() & 0xFFFFFF, format == GR_FORMAT_DXT1, common);
  (void)commonColor;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t *block = level + (size_t)i * blockBytes;
    // The whole block starts as noise, and the kinds below overwrite only the half they are about.
    // Kinds 6 and 7 stay noise, so the coder also meets blocks it has to store.
    for (uint32_t b = 0; b < blockBytes; ++b)
      block[b] = (uint8_t)(*rng)();
    uint32_t kind = (*rng)() % 8;
    if (format == GR_FORMAT_DXT1 && kind == 0) {
      uint32_t c0 = (*rng)() & 0xFFFF;
      // ORing random bits into c0 can only raise it, so the second endpoint is never below the
      // first: 0x1200 with 0x0034 gives 0x1234. DXT1 then decodes in its three-colour mode, where
      // index 3, here in all 16 pixels, is transparent.
      PutWords(block, {c0 | (c0 | (uint32_t)(*rng)()) << 16, 0xFFFFFFFF});
      continue;
    }
    if (hasAlpha && kind < 4) {
      // Kind 0 gives the value zero and kind 1 the repeated 9, so a level has a value worth
      // coding. Kinds 2 and 3 give random values, uniform blocks that mostly match neither.
      uint32_t v = kind == 0 ? 0 : kind == 1 ? 9 : (*rng)();
      if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) {
        // Repeats one 4-bit alpha over the eight nibbles of a word: 9 becomes 0x99999999.
        uint32_t a = (v & 15) * 0x11111111u;
        PutWords(block, {a, a});
      } else {
        uint32_t index = (*rng)() % 8;
        // The constant has a one in every third bit, so the product repeats the 3-bit index for
        // all 16 pixels in 48 bits. The low 16 bits go above the two endpoint bytes in the first
        // word and the other 32 fill the second. Only index 0 names the first endpoint, so v
        // itself is not the alpha of each such block.
        uint64_t indices = index * 0x249249249249ull;
        PutWords(block, {(v & 0xFF) | ((uint32_t)(*rng)() & 0xFF) << 8 | (uint32_t)(indices << 16),
                         (uint32_t)(indices >> 16)});
      }
    }
    // Kinds 4 and 5 keep the noise in any alpha half, so a coded colour half sits beside a stored
    // alpha half.
    if (format != GR_FORMAT_DXTA && (kind == 4 || kind == 5)) {
      uint32_t other[2];
      const uint32_t *solid = common;
      if (kind == 5) {
        StableSolid((*rng)() & 0xFFFFFF, format == GR_FORMAT_DXT1, other);
        solid = other;
      }
      PutWords(block + (colorHalf - level), {solid[0], solid[1]});
    }
  }
}

const uint32_t DXT_FORMATS[] = {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                                GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_FORMAT_DXTL, GR_FORMAT_DXTN};

// Whole chains of every format go through a file and back to the same
// pixels, on whole and partial blocks.
TEST(ImgQtex, RandomChainsRoundTrip) {
  // One generator runs through all cases, so seed merely counts repeats with fresh data. A failing
  // case can be reproduced only by running the ones before it too.
  std::mt19937 rng(7);
  for (uint32_t format : DXT_FORMATS) {
    // 37 x 21 rounds up to 10 x 6 blocks with part of the last row and column unused; 8 x 1 is two
    // blocks whose height is less than one block.
    for (Coord2u dims : {Coord2u(64, 64), Coord2u(37, 21), Coord2u(8, 1)}) {
      for (uint32_t seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "format " << format << " " << dims.x << "x" << dims.y
                                        << " seed " << seed);
        uint32_t levels = ImgCalcLevelCount(dims);
        Levels chain(format, dims, levels);
        for (uint32_t level = 0; level < levels; ++level) {
          FillBlocks(chain.data[level].data(),
                     (uint32_t)chain.data[level].size() / BlockBytes(format), format, &rng);
        }
        std::vector<uint8_t> file = Encode(chain, format, dims);
        Levels back(format, dims, levels, 0xEE);
        ASSERT_TRUE(Decode(file, format, dims, levels, &back));
        EXPECT_EQ(Pixels(back, format, dims), Pixels(chain, format, dims));
      }
    }
  }
}

// The 12-byte file header. Both strings need at least 4 characters; any terminator is left out, as
// in the file.
std::vector<uint8_t> Header(const char *magic, const char *fourCc, uint16_t x, uint16_t y) {
  std::vector<uint8_t> out(12);
  memcpy(&out[0], magic, 4);
  memcpy(&out[4], fourCc, 4);
  BytePutLe16(&out[8], x);
  BytePutLe16(&out[10], y);
  return out;
}

void AppendWord(std::vector<uint8_t> *out, uint32_t word) {
  // Grow first, then ask for data(): the resize may move the buffer.
  out->resize(out->size() + 4);
  BytePutLe32(out->data() + out->size() - 4, word);
}

TEST(ImgQtex, TransparentPixelIsTwentyFourBytes) {
  Levels chain(GR_FORMAT_DXT1, Coord2u(1, 1), 1);
  PutWords(chain.data[0].data(), {0xFFFF0000, 0xFFFFFFFF});
  std::vector<uint8_t> expected = Header("QTEX", "DXT1", 1, 1);
  // The record is 8 bytes of header and one word, hence 12. The word holds two bits from the top:
  // 1 for a run of one block and 1 for the transparent class.
  for (uint32_t w : {12u, 1u, 0xC0000000u})
    AppendWord(&expected, w);
  std::vector<uint8_t> file = Encode(chain, GR_FORMAT_DXT1, Coord2u(1, 1));
  EXPECT_EQ(file, expected);

  // The reader writes the canonical transparent block.
  Levels back(GR_FORMAT_DXT1, Coord2u(1, 1), 1);
  ASSERT_TRUE(Decode(file, GR_FORMAT_DXT1, Coord2u(1, 1), 1, &back));
  std::vector<uint8_t> canonical(8);
  PutWords(canonical.data(), {0xFFFFFFFE, 0xFFFFFFFF});
  EXPECT_EQ(back.data[0], canonical);
}

// Runs of equal blocks: at most 18 to a run, a shorter one in 6 bits.
TEST(ImgQtex, RunCoding) {
  struct Case {
    Coord2u dims;
    // Size of the level record, its 8-byte header included: 688 bits take 22 words, so 88 + 8 =
    // 96.
    uint32_t bytes;
    // Codes fill each word from the top bit. A run of one is 1, a run of 18 is 01, and the runs
    // between are 00 and 17 minus the length in four bits, so 10 gives 0111. For 19 blocks, 01 1
    // and 1 1 make 01111, or 0x78000000.
    std::vector<uint32_t> firstWords;
  } cases[] = {
      // 4,096 blocks: 227 runs of 18 (01 1) and one of 10 (00 0111 1): 688 bits.
      {Coord2u(256, 256), 96, {0x6DB6DB6D, 0xB6DB6DB6, 0xDB6DB6DB}},
      // 19 blocks: a run of 18 and a run of 1.
      {Coord2u(76, 4), 12, {0x78000000}},
      // 2 blocks: 001111 and the class bit.
      {Coord2u(8, 4), 12, {0x3E000000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dims.x);
    Levels chain(GR_FORMAT_DXT1, c.dims, 1);
    for (size_t i = 0; i < chain.data[0].size(); i += 8)
      PutWords(&chain.data[0][i], {0xFFFF0000, 0xFFFFFFFF});
    std::vector<uint8_t> file = Encode(chain, GR_FORMAT_DXT1, c.dims);
    ASSERT_EQ(file.size(), 12 + c.bytes);
    EXPECT_EQ(ByteGetLe32(&file[12]), c.bytes);
    EXPECT_EQ(ByteGetLe32(&file[16]), QTEX_LEVEL_CLEAR);
    for (size_t i = 0; i < c.firstWords.size(); ++i)
      EXPECT_EQ(ByteGetLe32(&file[20 + 4 * i]), c.firstWords[i]) << i;
    Levels back(GR_FORMAT_DXT1, c.dims, 1);
    ASSERT_TRUE(Decode(file, GR_FORMAT_DXT1, c.dims, 1, &back));
    EXPECT_EQ(Pixels(back, GR_FORMAT_DXT1, c.dims), Pixels(chain, GR_FORMAT_DXT1, c.dims));
  }
}

// One-block levels whose coding is known bit for bit.
TEST(ImgQtex, LevelPayloads) {
  // Noise that is neither one alpha nor one solid colour, so these halves have to be stored as
  // they are.
  const uint32_t NOISE_ALPHA[2] = {0x8F3A12C4, 0x5D1E7B29};
  const uint32_t NOISE_COLOR[2] = {0x1234ABCD, 0x9C3E71A5};
  struct Case {
    const char *name;
    uint32_t format;
    Coord2u dims;
    std::vector<uint32_t> block;  // words of each block, repeated
    std::vector<uint32_t> level;  // the level record
  } cases[] = {
      // The solid colour costs 24 + 1 + 1 bits against 64; the alpha
      // half is stored.
      {"solid",
       GR_FORMAT_DXT5,
       Coord2u(4, 4),
       {NOISE_ALPHA[0], NOISE_ALPHA[1], 0xFFFEFFFF, 0},
       {20, QTEX_LEVEL_SOLID, 0xFFFFFFC0, NOISE_ALPHA[0], NOISE_ALPHA[1]}},
      // Nothing pays: the planes alone.
      {"raw",
       GR_FORMAT_DXT5,
       Coord2u(4, 4),
       {NOISE_ALPHA[0], NOISE_ALPHA[1], NOISE_COLOR[0], NOISE_COLOR[1]},
       {24, 0, NOISE_ALPHA[0], NOISE_ALPHA[1], NOISE_COLOR[0], NOISE_COLOR[1]}},
      // Equal bytes whose nibbles differ are not one alpha.
      {"nibbles",
       GR_FORMAT_DXT3,
       Coord2u(4, 4),
       {0x5A5A5A5A, 0x5A5A5A5A, NOISE_COLOR[0], NOISE_COLOR[1]},
       {24, 0, 0x5A5A5A5A, 0x5A5A5A5A, NOISE_COLOR[0], NOISE_COLOR[1]}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Levels chain(c.format, c.dims, 1);
    // The step is one copy of the case's words, so their size must divide the level size; a 4 x 4
    // level takes a single 16-byte copy.
    for (size_t i = 0; i < chain.data[0].size(); i += 4 * c.block.size()) {
      for (size_t w = 0; w < c.block.size(); ++w)
        BytePutLe32(&chain.data[0][i + 4 * w], c.block[w]);
    }
    std::vector<uint8_t> file = Encode(chain, c.format, c.dims);
    ASSERT_EQ(file.size(), 12 + 4 * c.level.size());
    for (size_t w = 0; w < c.level.size(); ++w)
      EXPECT_EQ(ByteGetLe32(&file[12 + 4 * w]), c.level[w]) << w;
    Levels back(c.format, c.dims, 1);
    ASSERT_TRUE(Decode(file, c.format, c.dims, 1, &back));
    EXPECT_EQ(Pixels(back, c.format, c.dims), Pixels(chain, c.format, c.dims));
  }
}

// Two DXT3 blocks of alpha 0 and 15: the value 1111, then 1 10 and 1 11.
TEST(ImgQtex, AlphaClasses) {
  // Two blocks are the least that show the split into planes. With one block, as in LevelPayloads,
  // the planes lie in the same order as the block's own words.
  Levels chain(GR_FORMAT_DXT3, Coord2u(8, 4), 1);
  PutWords(chain.data[0].data(), {0, 0, 0x1234ABCD, 0x9C3E71A5, 0xFFFFFFFF, 0xFFFFFFFF,
                                  0x4321DCBA, 0x5A17E3C9});
  std::vector<uint8_t> file = Encode(chain, GR_FORMAT_DXT3, Coord2u(8, 4));
  // After the 12-byte file header and the 8-byte level header come five words: one for the 10 code
  // bits, which replaces 16 bytes of alpha, then two endpoint words and two index words.
  ASSERT_EQ(file.size(), 12u + 8 + 20);
  EXPECT_EQ(ByteGetLe32(&file[16]), QTEX_LEVEL_ALPHA4);
  EXPECT_EQ(ByteGetLe32(&file[20]), 0xFDC00000u);
  EXPECT_EQ(ByteGetLe32(&file[24]), 0x1234ABCDu);
  EXPECT_EQ(ByteGetLe32(&file[28]), 0x4321DCBAu);
  EXPECT_EQ(ByteGetLe32(&file[32]), 0x9C3E71A5u);
  EXPECT_EQ(ByteGetLe32(&file[36]), 0x5A17E3C9u);
}

// The mirrored position of a border pixel of a 256-pixel terrain side:
// each tile's outer 8 pixels repeat, reversed, the 8 inside them.
uint32_t TerrainSource(uint32_t p) {
  // Splits p into the start of its 128-pixel tile and the place within it. For 130 that is 128 and
  // 2, giving 141; for 250 it is 128 and 122, giving 245.
  uint32_t tile = p & ~127u, offset = p & 127;
  if (offset < 8)
    return tile + 15 - offset;
  if (offset >= 120)
    return tile + 239 - offset;
  return p;
}

// A terrain level leaves its border blocks out and rebuilds them mirrored;
// levels that are not terrain levels keep every block.
TEST(ImgQtex, TerrainBorders) {
  struct Case {
    uint32_t magic;
    uint32_t format;
    uint32_t side;
    // Expected only when magic, format and side all fit; each false row breaks one of the three
    // conditions.
    bool terrain;
  } cases[] = {
      {QTTX_MAGIC, GR_FORMAT_DXT3, 256, true},  {QTTX_MAGIC, GR_FORMAT_DXT2, 256, true},
      {QTTX_MAGIC, GR_FORMAT_DXT3, 128, false}, {QTTX_MAGIC, GR_FORMAT_DXT5, 256, false},
      {QTEX_MAGIC, GR_FORMAT_DXT3, 256, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.side << " " << c.magic);
    Coord2u dims(c.side, c.side);
    // Seeded per case, so the data of a row does not depend on the rows before it.
    std::mt19937 rng(c.format + c.side);
    Levels chain(c.format, dims, 2);
    for (auto &level : chain.data) {
      for (uint8_t &b : level)
        b = (uint8_t)rng();
    }
    std::vector<uint8_t> file = Encode(chain, c.format, dims, c.magic);
    uint32_t levelBytes = ByteGetLe32(&file[12]);
    EXPECT_EQ((ByteGetLe32(&file[16]) & QTEX_LEVEL_TERRAIN) != 0, c.terrain);
    // 960 of the 4,096 blocks are borders.
    uint32_t blocks = (c.side / 4) * (c.side / 4);
    // Random bytes leave nothing for the run codes to replace, so the record is just its header
    // and 16 bytes for each kept block. Each tile of 32 x 32 blocks keeps its inner 28 x 28, 3,136
    // in all, which makes 50,184 bytes.
    EXPECT_EQ(levelBytes, 8 + 16 * (c.terrain ? blocks - 960 : blocks));

    Levels back(c.format, dims, 2);
    ASSERT_TRUE(Decode(file, c.format, dims, 2, &back));
    std::vector<uint32_t> original = Pixels(chain, c.format, dims);
    std::vector<uint32_t> decoded = Pixels(back, c.format, dims);
    if (!c.terrain) {
      EXPECT_EQ(decoded, original);
      continue;
    }
    // Counted rather than checked pixel by pixel, so a broken level gives one failure and not up
    // to 65,536.
    uint32_t mismatches = 0;
    for (uint32_t y = 0; y < c.side; ++y) {
      for (uint32_t x = 0; x < c.side; ++x) {
        // The two axes are mirrored independently, so a corner is mirrored twice: pixel (0, 0)
        // repeats (15, 15).
        uint32_t want = original[TerrainSource(y) * c.side + TerrainSource(x)];
        mismatches += decoded[y * c.side + x] != want;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    // The next level is stored whole.
    EXPECT_TRUE(std::equal(decoded.begin() + c.side * c.side, decoded.end(),
                           original.begin() + c.side * c.side));
  }
}

// levelBytes is written as given and need not fit the payload, which is how the tests make broken
// records. A matching value is 8 + 4 * payloadWords, so 16 for two words.
std::vector<uint8_t> OneLevelFile(uint32_t levelBytes, uint32_t flags, uint32_t payloadWords) {
  std::vector<uint8_t> file = Header("QTEX", "DXT1", 4, 4);
  AppendWord(&file, levelBytes);
  AppendWord(&file, flags);
  for (uint32_t i = 0; i < payloadWords; ++i)
    AppendWord(&file, 0x12345678);
  return file;
}

TEST(ImgQtex, Probe) {
  // A 4 x 4 chain could have three levels. This file stores one and is still accepted, so a chain
  // may stop early, but only at the end of a record, as the cut header shows.
  std::vector<uint8_t> good = OneLevelFile(16, 0, 2);
  std::vector<uint8_t> chain = Header("QTTX", "DXTN", 2, 1);
  for (uint32_t level = 0; level < 2; ++level) {
    AppendWord(&chain, 12);
    AppendWord(&chain, 0);
    AppendWord(&chain, 0);
  }
  std::vector<uint8_t> tagged = chain;
  AppendWord(&tagged, 0xDEADBEEF);  // a trailing tag after a full chain
  std::vector<uint8_t> cutHeader = OneLevelFile(16, 0, 2);
  AppendWord(&cutHeader, 12);  // a second level header cut short
  // The record is well formed and only the dims are at fault: 16,384 x 16,384 blocks of 16 bytes
  // are 2^32 bytes for the top level alone, one more than a uint32_t can hold.
  std::vector<uint8_t> huge = Header("QTEX", "DXT5", 65535, 65535);
  AppendWord(&huge, 9);
  AppendWord(&huge, 0);
  huge.push_back(0);
  std::vector<uint8_t> narrow = huge;
  BytePutLe16(&narrow[10], 0);
  std::vector<uint8_t> badMagic = good;
  badMagic[0] = 'X';
  std::vector<uint8_t> badFourCc = good;
  badFourCc[7] = '6';

  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    bool recognised;
    // The defaults let refused rows leave out the results, which are compared only for recognised
    // files.
    uint32_t format = 0;
    Coord2u dims = Coord2u();
    uint32_t levels = 0;
  } cases[] = {
      {"one level", good, true, GR_FORMAT_DXT1, Coord2u(4, 4), 1},
      {"full chain", chain, true, GR_FORMAT_DXTN, Coord2u(2, 1), 2},
      {"trailing tag", tagged, true, GR_FORMAT_DXTN, Coord2u(2, 1), 2},
      {"cut header", cutHeader, false},
      {"short level", OneLevelFile(8, 0, 2), false},
      {"level past end", OneLevelFile(20, 0, 2), false},
      {"level size zero", OneLevelFile(0, 0, 2), false},
      {"flags", OneLevelFile(16, 32, 2), false},
      {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 19), false},
      {"magic", badMagic, false},
      {"fourcc", badFourCc, false},
      {"zero height", narrow, false},
      {"too large", huge, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starting values that no row expects, so a recognised file passes only if the probe sets all
    // three results.
    uint32_t format = 99, levels = 99;
    Coord2u dims(99, 99);
    EXPECT_EQ(ImgQtexProbe(c.file.data(), (uint32_t)c.file.size(), &format, &dims, &levels),
              c.recognised);
    if (c.recognised) {
      EXPECT_EQ(format, c.format);
      EXPECT_EQ(dims, c.dims);
      EXPECT_EQ(levels, c.levels);
    }
  }
}

// The reader checks the file against what it is asked for and refuses a
// broken record before writing anything; a short payload reads as zeros.
TEST(ImgQtex, ReaderRefusals) {
  std::vector<uint8_t> good = OneLevelFile(16, 0, 2);
  std::vector<uint8_t> cut = good;
  // Offset 12 is the byte count of the first level. It now claims 24 bytes where 16 are left.
  BytePutLe32(&cut[12], 24);
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
  } cases[] = {
      {"level past end", cut, GR_FORMAT_DXT1, Coord2u(4, 4), 1},
      {"more levels than stored", good, GR_FORMAT_DXT1, Coord2u(4, 4), 2},
      {"other format", good, GR_FORMAT_DXT5, Coord2u(4, 4), 1},
      {"other dims", good, GR_FORMAT_DXT1, Coord2u(8, 4), 1},
      {"levels past the chain", good, GR_FORMAT_DXT1, Coord2u(4, 4), 4},
      {"no data", {}, GR_FORMAT_DXT1, Coord2u(4, 4), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Levels chain(c.format, c.dims, c.levels, 0xEE);
    EXPECT_FALSE(ImgQtexRead(c.file.data(), (uint32_t)c.file.size(), c.format, c.dims, c.levels,
                             chain.bits.data(), nullptr));
    for (const auto &level : chain.data)
      EXPECT_EQ(level, std::vector<uint8_t>(level.size(), 0xEE));
  }

  // Flags that ask for coded runs on a payload of one byte.
  std::vector<uint8_t> shortPayload = OneLevelFile(9, QTEX_LEVEL_CLEAR | QTEX_LEVEL_SOLID, 0);
  // The record is 9 bytes long, the 8-byte header and this one, so the payload does not fill even
  // one word.
  shortPayload.push_back(0xFF);
  Levels chain(GR_FORMAT_DXT1, Coord2u(4, 4), 1, 0xEE);
  ASSERT_TRUE(ImgQtexRead(shortPayload.data(), (uint32_t)shortPayload.size(), GR_FORMAT_DXT1,
                          Coord2u(4, 4), 1, chain.bits.data(), nullptr));
  // Zero bits: one run of 17 stored blocks, solid colour 0 for none; the
  // stored words past the end read as 0.
  EXPECT_EQ(chain.data[0], std::vector<uint8_t>(8, 0));
}

TEST(ImgQtex, EncoderRefusals) {
  // A single 8-byte block serves all rows. The encoder has to refuse the 65,536-pixel sides before
  // it touches any block, or it would read far past this buffer.
  Levels chain(GR_FORMAT_DXT1, Coord2u(4, 4), 1);
  struct Case {
    const char *name;
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
  } cases[] = {
      {"uncompressed", GR_FORMAT_ARGB8888, Coord2u(4, 4), 1},
      {"wide", GR_FORMAT_DXT1, Coord2u(65536, 4), 1},
      {"high", GR_FORMAT_DXT1, Coord2u(4, 65536), 1},
      {"no levels", GR_FORMAT_DXT1, Coord2u(4, 4), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TArray<uint8_t> out;
    // A marker byte that shows whether a refused call cleared or extended out.
    out.Add(42);
    EXPECT_FALSE(ImgQtexEncode(chain.bits.data(), c.format, c.dims, c.levels, QTEX_MAGIC, &out));
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(out[0], 42);
  }
  // The writers differ only in their magic.
  TArray<uint8_t> qtex, qttx;
  ASSERT_TRUE(ImgQtexWrite(chain.bits.data(), nullptr, GR_FORMAT_DXT1, Coord2u(4, 4), 1, &qtex));
  ASSERT_TRUE(ImgQttxWrite(chain.bits.data(), nullptr, GR_FORMAT_DXT1, Coord2u(4, 4), 1, &qttx));
  EXPECT_EQ(memcmp(qtex.Ptr(), "QTEX", 4), 0);
  EXPECT_EQ(memcmp(qttx.Ptr(), "QTTX", 4), 0);
  // Equal past the magic because a 4 x 4 DXT1 level is not a terrain level; a 256 x 256 DXT3 one
  // would differ.
  EXPECT_EQ(memcmp(qtex.Ptr() + 4, qttx.Ptr() + 4, qtex.Count() - 4), 0);
}

}  // namespace
