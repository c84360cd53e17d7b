/*
 * Packs chains of DXT levels into a smaller file and unpacks them again. Each level is treated as
 * blocks whose alpha and colour halves are settled in turn: a step codes runs of blocks that are
 * clear, of one alpha or of one colour, and what no step settles is stored raw after the bit
 * stream. Encoder and decoder must take the steps in the same order and mark the same halves,
 * since later runs count only blocks still open. Terrain levels may also leave out border blocks,
 * which the decoder rebuilds by mirroring. Probing and reading check the level records before
 * anything is decoded.
 */
#include "engine/gr/img/imgqtex.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgcalc.h"

namespace {

// Magic, FourCC, and width and height of 16 bits each.
constexpr uint32_t QTEX_HEADER_BYTES = 12;
// The record's size, which includes these 8 bytes, and its flags.
constexpr uint32_t QTEX_LEVEL_HEADER_BYTES = 8;
constexpr uint32_t QTEX_MIN_FILE_BYTES = 20;
constexpr uint32_t QTEX_FLAG_LIMIT = 32;
// Larger chains could not be held by an image in memory.
constexpr uint64_t QTEX_MAX_CHAIN_BYTES = 0x7FFFFFFF;

// Columns and rows 0, 1, 30, 31, 32, 33, 62 and 63 of a terrain level.
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
// 256 pixels are 64 blocks, two periods of the 32-bit border mask.
constexpr uint32_t TERRAIN_SIDE = 256;

// Lengths 1 and 18 have short codes of their own; the 6-bit code covers 2 to 17 with its low four
// bits.
constexpr uint32_t RUN_MAX = 18;
constexpr uint8_t CLASS_SKIP = 0xFF;  // a block the step does not consider
constexpr uint32_t SOLID_ROUNDS = 16;

// The flags that put bits into the stream. The terrain flag is not among them, as it codes
// nothing.
constexpr uint32_t QTEX_STEPS = QTEX_LEVEL_CLEAR | QTEX_LEVEL_ALPHA4 | QTEX_LEVEL_ALPHA8 |
                                QTEX_LEVEL_SOLID;

// Relies on the DXT formats being consecutive and in the order of the string's letters.
uint32_t FourCc(uint32_t format) {
  return 'D' | 'X' << 8 | 'T' << 16 | (uint32_t)("12345ALN"[format - GR_FORMAT_DXT1]) << 24;
}

uint32_t FormatFromFourCc(uint32_t fourCc) {
  for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
    if (FourCc(format) == fourCc)
      return format;
  }
  // GR_FORMATS stands for no match; ReadHeader tests for it.
  return GR_FORMATS;
}

// Where a format keeps its halves, in words of a block, and the coding
// steps it can take.
struct QtexLayout {
  // Words are 32 bits: a block is 2 or 4 of them, and each half takes 2.
  uint32_t blockWords;
  bool alpha;          // alpha half in words 0 and 1
  bool color;          // colour half in words colorWord and colorWord + 1
  uint32_t colorWord;
  uint32_t steps;
};

// Only DXT1 has the clear step, which lets that step address a block as words 2 * i. DXTN has an
// alpha half but no alpha step, so that half is always stored raw.
QtexLayout Layout(uint32_t format) {
  switch (format) {
    case GR_FORMAT_DXT1: return {2, false, true, 0, QTEX_LEVEL_CLEAR | QTEX_LEVEL_SOLID};
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return {4, true, true, 2, QTEX_LEVEL_ALPHA4 | QTEX_LEVEL_SOLID};
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL: return {4, true, true, 2, QTEX_LEVEL_ALPHA8 | QTEX_LEVEL_SOLID};
    case GR_FORMAT_DXTA: return {2, true, false, 0, QTEX_LEVEL_ALPHA8};
    case GR_FORMAT_DXTN: return {4, true, true, 2, QTEX_LEVEL_SOLID};
      DEFAULT_FATAL(format);
  }
}

uint32_t LevelSide(uint32_t side, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, hence the test on the level.
  return ImgMax1(level < 32 ? side >> level : 0);
}

// One level as words, with the halves each step has settled.
struct QtexLevelBlocks {
  uint32_t blocksX;
  uint32_t blocksY;
  uint32_t count;
  std::vector<uint32_t> words;
  std::vector<uint8_t> alphaSettled;
  std::vector<uint8_t> colorSettled;

  // Sides round up to whole blocks, so 5 pixels take 2. The members are initialised in the order
  // declared, which count and the vectors depend on. The settled maps start at 0, with every half
  // open.
  QtexLevelBlocks(Coord2u levelDims, uint32_t blockWords)
      : blocksX((levelDims.x + 3) / 4),
        blocksY((levelDims.y + 3) / 4),
        count(blocksX * blocksY),
        words((size_t)count * blockWords),
        alphaSettled(count),
        colorSettled(count) {}
};

bool IsBorder(uint32_t index) {
  // The mask repeats every 32 blocks: index 62 tests bit 30 and is a border, index 34 tests bit 2
  // and is not.
  return (TERRAIN_BORDERS >> (index & 31)) & 1;
}

bool HasTerrainBorders(uint32_t format, Coord2u levelDims) {
  // RebuildBorders flips 4-bit alphas in 4-word blocks, so only the formats with such alpha halves
  // qualify.
  return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) && levelDims.x == TERRAIN_SIDE &&
         levelDims.y == TERRAIN_SIDE;
}

void SettleBorders(QtexLevelBlocks *level) {
  for (uint32_t i = 0; i < level->count; ++i) {
    if (IsBorder(i % level->blocksX) || IsBorder(i / level->blocksX)) {
      // Settling both halves before the first step keeps border blocks out of the runs and out of
      // the raw planes.
      level->alphaSettled[i] = 1;
      level->colorSettled[i] = 1;
    }
  }
}

// --- block classes -----------------------------------------------------------

bool IsClear(const uint32_t *colorHalf) {
  // A second endpoint not below the first selects the three-colour mode, in which index 3 is
  // transparent; all sixteen indices must be 3.
  return colorHalf[1] == 0xFFFFFFFF && (colorHalf[0] >> 16) >= (colorHalf[0] & 0xFFFF);
}

// The alpha of a DXT2/DXT3 alpha half whose sixteen alphas are equal.
bool UniformAlpha4(const uint32_t *alphaHalf, uint32_t *value) {
  *value = alphaHalf[0] & 15;
  // Multiplying repeats the nibble through the word: 5 gives 0x55555555.
  return alphaHalf[0] == alphaHalf[1] && alphaHalf[0] == *value * 0x11111111u;
}

// The alpha of an interpolated alpha half whose sixteen indices are equal.
bool UniformAlpha8(const uint32_t *alphaHalf, uint32_t *value) {
  // The sixteen 3-bit indices fill the 48 bits above the two endpoints. The constant below has
  // every third bit set, so multiplying by i repeats one index sixteen times.
  uint64_t indices = alphaHalf[0] >> 16 | (uint64_t)alphaHalf[1] << 16;
  uint32_t i = (uint32_t)indices & 7;
  if (indices != i * 0x249249249249ull)
    return false;
  uint32_t a0 = alphaHalf[0] & 0xFF;
  uint32_t a1 = (alphaHalf[0] >> 8) & 0xFF;
  // Indices 0 and 1 are the endpoints in both modes. With a0 > a1 the other six are sevenths: 255
  // and 0 at index 2 give (6 * 255 + 3) / 7 = 219. Otherwise 2 to 5 are fifths, and 6 and 7 are
  // the constants 0 and 255.
  if (i <= 1)
    *value = i ? a1 : a0;
  else if (a0 > a1)
    *value = ((8 - i) * a0 + (i - 1) * a1 + 3) / 7;
  else if (i >= 6)
    *value = i == 6 ? 0 : 255;
  else
    *value = ((6 - i) * a0 + (i - 1) * a1 + 2) / 5;
  return true;
}

uint32_t Widen565(uint32_t c) {
  // The top bits are repeated below, so full scale stays full scale: 31 becomes 248 | 7 = 255.
  uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The opaque colour (0xRRGGBB) of a colour half whose pixels share one index.
bool SolidColor(const uint32_t *colorHalf, uint32_t *color) {
  uint32_t indices = colorHalf[1];
  uint32_t i = indices & 3;
  if (indices != i * 0x55555555u)
    return false;
  uint32_t e0 = colorHalf[0] & 0xFFFF;
  uint32_t e1 = colorHalf[0] >> 16;
  uint32_t c0 = Widen565(e0);
  uint32_t c1 = Widen565(e1);
  if (i <= 1) {
    *color = i ? c1 : c0;
    return true;
  }
  // The order of the 565 endpoints selects the mode, so it is tested on e0 and e1 and not on the
  // widened colours.
  if (e0 <= e1 && i == 3)
    return false;  // transparent
  *color = 0;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    uint32_t a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
    // Rounded thirds in four-colour mode, a rounded half in three-colour mode: channels 255 and 0
    // give 170 and 85, or 128.
    uint32_t v = e0 > e1 ? (i == 2 ? (2 * a + b + 1) / 3 : (a + 2 * b + 1) / 3) : (a + b + 1) / 2;
    *color |= v << shift;
  }
  return true;
}

// --- bit stream --------------------------------------------------------------

// Fields are written most significant bit first into words filled from
// their top bit down.
class CQtexBitWriter {
public:
  // Complete only after a last Flush. EncodeLevel then appends the raw words to this same vector.
  std::vector<uint32_t> m_words;

  void Put(uint32_t value, uint32_t bitCount) {
    ASSERT(bitCount && bitCount < 32);
    // A value wider than its field would spill into bits already written.
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    if (bitCount <= m_free) {
      m_free -= bitCount;
      m_acc |= value << m_free;
      if (!m_free)
        Flush();
      return;
    }
    // The field straddles two words. With 2 bits free and 6 to write, the top 2 finish this word
    // and the other 4 start the next, leaving 28 free. m_free is never 0 between calls, so the
    // shifts stay below 32.
    uint32_t rest = bitCount - m_free;
    m_acc |= value >> rest;
    Flush();
    m_free = 32 - rest;
    m_acc = value << m_free;
  }
  void Flush() {
    // An untouched word is not written, so a flush at a word boundary adds nothing; a partial word
    // is padded with zeros.
    if (m_free < 32)
      m_words.push_back(m_acc);
    m_acc = 0;
    m_free = 32;
  }

private:
  uint32_t m_acc = 0;
  uint32_t m_free = 32;
};

// Reads the payload's words; past their end every bit is zero.
class CQtexBitReader {
public:
  CQtexBitReader(const uint8_t *payload, uint32_t wordCount)
      : m_payload(payload), m_wordCount(wordCount) {}

  uint32_t Peek(uint32_t bitCount) const {
    // Two words are joined so that a field crossing a boundary comes out with one pair of shifts.
    // bitCount must not be 0, which would shift by 64.
    uint64_t pair = (uint64_t)Word(m_pos / 32) << 32 | Word(m_pos / 32 + 1);
    return (uint32_t)((pair << (m_pos % 32)) >> (64 - bitCount));
  }
  uint32_t Get(uint32_t bitCount) {
    uint32_t value = Peek(bitCount);
    m_pos += bitCount;
    return value;
  }
  // Words that hold coded bits: the raw planes start after them.
  uint64_t WordsUsed() const { return (m_pos + 31) / 32; }

private:
  const uint8_t *m_payload;
  uint64_t m_wordCount;
  uint64_t m_pos = 0;

  uint32_t Word(uint64_t index) const {
    return index < m_wordCount ? ByteGetLe32(m_payload + 4 * index) : 0;
  }
};

// --- run coding --------------------------------------------------------------

template <class Fn>
void ForEachRun(const std::vector<uint8_t> &classes, Fn fn) {
  // Skipped blocks do not break a run, so equal classes on both sides of them join. A run of 40 is
  // handed out as 18, 18 and 4.
  uint32_t length = 0;
  uint8_t runClass = 0;
  for (uint8_t c : classes) {
    if (c == CLASS_SKIP)
      continue;
    if (length && (c != runClass || length == RUN_MAX)) {
      fn(length, runClass);
      length = 0;
    }
    runClass = c;
    ++length;
  }
  if (length)
    fn(length, runClass);
}

// The costs here and in ClassBits must match what PutRuns writes, or RunsPay would weigh the wrong
// size.
uint32_t LengthBits(uint32_t length) {
  return length == 1 ? 1 : length == RUN_MAX ? 2 : 6;
}

uint32_t ClassBits(uint32_t runClass, bool threeClass) {
  return threeClass && runClass ? 2 : 1;
}

// Whether coding the classes pays against storing the blocks they replace.
bool RunsPay(const std::vector<uint8_t> &classes, uint32_t valueBits, bool threeClass) {
  // Each block with a nonzero class saves its 64-bit half, and class 0 saves nothing. One run of
  // 18 with a 24-bit value costs 24 + 2 + 1 = 27 bits against 1152. With no block to save the
  // result is false.
  uint64_t coded = valueBits;
  uint64_t saved = 0;
  ForEachRun(classes, [&](uint32_t length, uint8_t runClass) {
    coded += LengthBits(length) + ClassBits(runClass, threeClass);
    if (runClass)
      saved += 64ull * length;
  });
  return coded < saved;
}

void PutRuns(CQtexBitWriter *writer, const std::vector<uint8_t> &classes, bool threeClass) {
  // The length goes first, then the class. Lengths 2 to 17 are stored as 17 - length under two
  // zero bits, so 5 is written as 001100.
  ForEachRun(classes, [&](uint32_t length, uint8_t runClass) {
    if (length == 1)
      writer->Put(1, 1);
    else if (length == RUN_MAX)
      writer->Put(1, 2);
    else
      writer->Put(17 - length, 6);
    if (threeClass)
      writer->Put(runClass ? 1 + runClass : 0, runClass ? 2 : 1);
    else
      writer->Put(runClass, 1);
  });
}

// Hands each open block its class, run by run, until every block has been
// passed; a damaged stream ends in runs of zero bits, never past the level.
template <class Fn>
void GetRuns(CQtexBitReader *reader, const std::vector<uint8_t> &settled, bool threeClass, Fn fn) {
  uint32_t count = (uint32_t)settled.size();
  uint32_t next = 0;
  for (;;) {
    // Settled blocks are passed before a code is read, so nothing is read after the last open
    // block; the writer has written no run there.
    while (next < count && settled[next])
      ++next;
    if (next == count)
      return;
    // Six bits are looked at, but only the code's own 1, 2 or 6 are consumed.
    uint32_t code = reader->Peek(6);
    uint32_t length;
    if (code & 0x20) {
      length = 1;
      reader->Get(1);
    } else if (code & 0x10) {
      length = RUN_MAX;
      reader->Get(2);
    } else {
      // The inverse of the writer: 001100 is 12, and 17 - 12 gives 5.
      length = 17 - (code & 15);
      reader->Get(6);
    }
    uint32_t runClass = reader->Get(1);
    if (threeClass && runClass)
      runClass = 1 + reader->Get(1);
    // The length counts open blocks only, to match the writer's skipping of settled ones. A run
    // too long for the level is cut at its end.
    for (; length && next < count; ++next) {
      if (settled[next])
        continue;
      fn(next, runClass);
      --length;
    }
  }
}

// The most frequent nonzero value, the first to reach the best count on a
// tie; 0 when there is none.
uint32_t BestValue(const std::vector<uint32_t> &values, uint32_t range) {
  // Values index the counts directly, so each must be below range. Zero is left out because it has
  // a class of its own.
  std::vector<uint32_t> counts(range);
  uint32_t best = 0, bestCount = 0;
  for (uint32_t v : values) {
    if (v && ++counts[v] > bestCount) {
      best = v;
      bestCount = counts[v];
    }
  }
  return best;
}

// --- encoder -----------------------------------------------------------------

void EncodeClear(QtexLevelBlocks *level, uint32_t *flags, CQtexBitWriter *writer) {
  std::vector<uint8_t> classes(level->count, CLASS_SKIP);
  for (uint32_t i = 0; i < level->count; ++i) {
    // Two words per block is right for DXT1, the only format with this step.
    if (!level->colorSettled[i])
      classes[i] = IsClear(&level->words[2 * i]);
  }
  // Leaving before the flag and the stream are touched means the step was not taken, and its
  // blocks stay open for the later ones.
  if (!RunsPay(classes, 0, false))
    return;
  *flags |= QTEX_LEVEL_CLEAR;
  PutRuns(writer, classes, false);
  for (uint32_t i = 0; i < level->count; ++i) {
    if (classes[i] == 1) {
      // A clear block has nothing left to code, so the solid step and the raw planes must pass it
      // by.
      level->alphaSettled[i] = 1;
      level->colorSettled[i] = 1;
    }
  }
}

void EncodeAlpha(QtexLevelBlocks *level, const QtexLayout &layout, uint32_t step, uint32_t *flags,
                 CQtexBitWriter *writer) {
  // Codes alpha halves in three classes: 0 is left for the raw plane, 1 is alpha 0 throughout, and
  // 2 is the most frequent other alpha, which is written once ahead of the runs.
  bool four = step == QTEX_LEVEL_ALPHA4;
  std::vector<uint32_t> uniform;
  std::vector<uint32_t> value(level->count);
  std::vector<uint8_t> isUniform(level->count);
  for (uint32_t i = 0; i < level->count; ++i) {
    if (level->alphaSettled[i])
      continue;
    const uint32_t *half = &level->words[(size_t)i * layout.blockWords];
    isUniform[i] = four ? UniformAlpha4(half, &value[i]) : UniformAlpha8(half, &value[i]);
    if (isUniform[i])
      uniform.push_back(value[i]);
  }
  uint32_t best = BestValue(uniform, four ? 16 : 256);
  std::vector<uint8_t> classes(level->count, CLASS_SKIP);
  for (uint32_t i = 0; i < level->count; ++i) {
    if (level->alphaSettled[i])
      continue;
    // A uniform half whose alpha is neither 0 nor the best value also gets class 0 and is stored
    // raw.
    classes[i] = !isUniform[i] ? 0 : !value[i] ? 1 : value[i] == best ? 2 : 0;
  }
  uint32_t valueBits = four ? 4 : 8;
  if (!RunsPay(classes, valueBits, true))
    return;
  *flags |= step;
  writer->Put(best, valueBits);
  PutRuns(writer, classes, true);
  for (uint32_t i = 0; i < level->count; ++i) {
    // Only alpha is settled; the colour half of the block is still open to the solid step.
    if (classes[i] == 1 || classes[i] == 2)
      level->alphaSettled[i] = 1;
  }
}

// The colour a solid block of `color` decodes to, and the block.
uint32_t SolidRoundTrip(uint32_t color, bool threeColorAllowed, uint32_t block[2]) {
  ImgDxtEncodeSolidColor(block, color, threeColorAllowed);
  uint32_t result = 0xFFFFFFFF;
  SolidColor(block, &result);
  return result;
}

void EncodeSolid(QtexLevelBlocks *level, const QtexLayout &layout, bool threeColorAllowed,
                 uint32_t *flags, CQtexBitWriter *writer) {
  // Picks the one most common solid colour among the open blocks and codes which blocks have it.
  // All other colour halves, solid or not, are class 0 and go to the raw planes.
  std::vector<uint32_t> colors(level->count);
  std::vector<uint8_t> candidate(level->count);
  std::vector<uint32_t> sorted;
  for (uint32_t i = 0; i < level->count; ++i) {
    if (level->colorSettled[i])
      continue;
    const uint32_t *half = &level->words[(size_t)i * layout.blockWords + layout.colorWord];
    candidate[i] = SolidColor(half, &colors[i]);
    if (candidate[i])
      sorted.push_back(colors[i]);
  }
  // Without this return, sorted[0] below would read an empty vector.
  if (sorted.empty())
    return;
  // The longest stretch of equal colours in order; the smaller on a tie.
  std::sort(sorted.begin(), sorted.end());
  uint32_t best = sorted[0], bestLength = 0;
  for (size_t start = 0, end; start < sorted.size(); start = end) {
    for (end = start + 1; end < sorted.size() && sorted[end] == sorted[start]; ++end) {
    }
    if (end - start > bestLength) {
      best = sorted[start];
      bestLength = (uint32_t)(end - start);
    }
  }
  std::vector<uint8_t> classes(level->count, CLASS_SKIP);
  for (uint32_t i = 0; i < level->count; ++i) {
    if (!level->colorSettled[i])
      classes[i] = candidate[i] && colors[i] == best;
  }
  if (!RunsPay(classes, 24, false))
    return;
  // The reader rebuilds the blocks with the same encoder: write a colour
  // the encoder gives back unchanged.
  uint32_t written = best;
  uint32_t block[2];
  uint32_t round = 0;
  // Feeds the decoded colour back in until it repeats. The result may differ from best, yet the
  // classes still mark the blocks of best, so those blocks decode to the colour written.
  for (; round < SOLID_ROUNDS; ++round) {
    uint32_t next = SolidRoundTrip(written, threeColorAllowed, block);
    if (next == written)
      break;
    written = next;
  }
  // No stable colour was reached within the limit, so the step is dropped with the stream
  // untouched.
  if (round == SOLID_ROUNDS)
    return;
  *flags |= QTEX_LEVEL_SOLID;
  writer->Put(written, 24);
  PutRuns(writer, classes, false);
  for (uint32_t i = 0; i < level->count; ++i) {
    if (classes[i] == 1)
      level->colorSettled[i] = 1;
  }
}

// Appends one level record at out[*offset].
void EncodeLevel(const uint8_t *bits, uint32_t format, Coord2u dims, uint32_t levelIndex,
                 uint32_t magic, uint8_t *out, uint32_t *offset) {
  QtexLayout layout = Layout(format);
  // dims are those of level 0; the level's own sides are derived here.
  Coord2u levelDims(LevelSide(dims.x, levelIndex), LevelSide(dims.y, levelIndex));
  QtexLevelBlocks level(levelDims, layout.blockWords);
  for (size_t w = 0; w < level.words.size(); ++w)
    level.words[w] = ByteGetLe32(bits + 4 * w);

  uint32_t flags = 0;
  // Borders are dropped only in level 0 and only under the QTTX magic. The flag tells the decoder
  // to rebuild them.
  if (magic == QTTX_MAGIC && levelIndex == 0 && HasTerrainBorders(format, levelDims)) {
    flags |= QTEX_LEVEL_TERRAIN;
    SettleBorders(&level);
  }
  CQtexBitWriter writer;
  // The order of the steps is part of the format: each one's runs leave out what earlier steps
  // settled, and DecodeLevel follows the same order.
  if (layout.steps & QTEX_LEVEL_CLEAR)
    EncodeClear(&level, &flags, &writer);
  if (layout.steps & QTEX_LEVEL_ALPHA4)
    EncodeAlpha(&level, layout, QTEX_LEVEL_ALPHA4, &flags, &writer);
  if (layout.steps & QTEX_LEVEL_ALPHA8)
    EncodeAlpha(&level, layout, QTEX_LEVEL_ALPHA8, &flags, &writer);
  if (layout.steps & QTEX_LEVEL_SOLID)
    EncodeSolid(&level, layout, format == GR_FORMAT_DXT1, &flags, &writer);
  // Pads to a whole word, where the decoder expects the raw planes to start.
  writer.Flush();

  std::vector<uint32_t> &payload = writer.m_words;
  // Open alpha halves go in block by block, both words together.
  for (uint32_t i = 0; i < level.count && layout.alpha; ++i) {
    if (!level.alphaSettled[i]) {
      payload.push_back(level.words[(size_t)i * layout.blockWords]);
      payload.push_back(level.words[(size_t)i * layout.blockWords + 1]);
    }
  }
  // Colour halves are split into two planes: the endpoint words of all open blocks, then their
  // index words.
  for (uint32_t word = 0; word < 2 && layout.color; ++word) {
    for (uint32_t i = 0; i < level.count; ++i) {
      if (!level.colorSettled[i])
        payload.push_back(level.words[(size_t)i * layout.blockWords + layout.colorWord + word]);
    }
  }

  uint32_t bytes = QTEX_LEVEL_HEADER_BYTES + 4 * (uint32_t)payload.size();
  // A step is taken only if it costs fewer bits than it saves, and savings come in multiples of
  // 64. Even after padding, the payload is therefore no larger than the raw level, which the
  // buffer in ImgQtexEncode is sized for.
  ASSERT(bytes <= QTEX_LEVEL_HEADER_BYTES + ImgCalcLevelSize(ImgFmtGetBitCount(format),
                                                             Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY),
                                                             dims, levelIndex));
  uint8_t *record = out + *offset;
  BytePutLe32(record, bytes);
  BytePutLe32(record + 4, flags);
  for (size_t w = 0; w < payload.size(); ++w)
    BytePutLe32(record + QTEX_LEVEL_HEADER_BYTES + 4 * w, payload[w]);
  *offset += bytes;
}

// --- reader ------------------------------------------------------------------

uint32_t MirrorNibbles(uint32_t row) {
  // Reverses the four 4-bit alphas of one pixel row: 0x1234 becomes 0x4321.
  return (row & 0xF) << 12 | (row & 0xF0) << 4 | (row >> 4 & 0xF0) | (row >> 12 & 0xF);
}

uint32_t MirrorIndexByte(uint32_t b) {
  // Reverses the four 2-bit indices of one pixel row: 0xE4 becomes 0x1B.
  return (b & 3) << 6 | (b & 0xC) << 2 | (b >> 2 & 0xC) | (b >> 6 & 3);
}

uint32_t Rotate16(uint32_t w) {
  // Each half of an alpha word is a row of four pixels, so this swaps the word's two rows.
  return w << 16 | w >> 16;
}

// Border blocks of a terrain level are the interior blocks beside them,
// mirrored: columns and rows 0 and 3, 1 and 2, 30 and 29, ... pair up.
void RebuildBorders(QtexLevelBlocks *level) {
  for (uint32_t by = 0; by < level->blocksY; ++by) {
    for (uint32_t bx = 0; bx < level->blocksX; ++bx) {
      bool mirrorX = IsBorder(bx), mirrorY = IsBorder(by);
      if (!mirrorX && !mirrorY)
        continue;
      // XOR with 3 pairs 0 with 3, 1 with 2, 30 with 29 and 31 with 28. A corner is mirrored on
      // both axes. Sources are always interior blocks, which this loop never writes, so the order
      // of the blocks does not matter.
      uint32_t sx = mirrorX ? bx ^ 3 : bx;
      uint32_t sy = mirrorY ? by ^ 3 : by;
      ASSERT(!(1u << (sx & 31) & TERRAIN_BORDERS));
      ASSERT(!(1u << (sy & 31) & TERRAIN_BORDERS));
      const uint32_t *source = &level->words[4 * ((size_t)sy * level->blocksX + sx)];
      uint32_t a0 = source[0], a1 = source[1], color = source[2], indices = source[3];
      if (mirrorX) {
        a0 = MirrorNibbles(a0 & 0xFFFF) | MirrorNibbles(a0 >> 16) << 16;
        a1 = MirrorNibbles(a1 & 0xFFFF) | MirrorNibbles(a1 >> 16) << 16;
        uint32_t mirrored = 0;
        // Each byte of the index word is one pixel row and is mirrored by itself.
        for (uint32_t shift = 0; shift < 32; shift += 8)
          mirrored |= MirrorIndexByte(indices >> shift & 0xFF) << shift;
        indices = mirrored;
      }
      if (mirrorY) {
        // Flipping rows 0 to 3 swaps the two alpha words as well as the two rows inside each; the
        // index rows are whole bytes, so a byte swap reverses them. The endpoints stay as they
        // are.
        uint32_t swap = a0;
        a0 = Rotate16(a1);
        a1 = Rotate16(swap);
        indices = __builtin_bswap32(indices);
      }
      uint32_t *dest = &level->words[4 * ((size_t)by * level->blocksX + bx)];
      dest[0] = a0;
      dest[1] = a1;
      dest[2] = color;
      dest[3] = indices;
    }
  }
}

void DecodeLevel(const uint8_t *payload, uint32_t payloadBytes, uint32_t flags, uint32_t format,
                 Coord2u levelDims, uint8_t *bits) {
  QtexLayout layout = Layout(format);
  QtexLevelBlocks level(levelDims, layout.blockWords);
  uint32_t payloadWords = payloadBytes / 4;
  CQtexBitReader reader(payload, payloadWords);
  // The flag is ignored for a format or size that has no terrain borders.
  bool terrain = (flags & QTEX_LEVEL_TERRAIN) && HasTerrainBorders(format, levelDims);
  if (terrain)
    SettleBorders(&level);
  uint32_t *words = level.words.data();
  uint32_t blockWords = layout.blockWords;

  // Masking with the layout's steps ignores flags for steps the format does not have.
  if (flags & layout.steps & QTEX_LEVEL_CLEAR) {
    // The callback marks only the block the walk is at, after its test, so passing the live map
    // does not disturb the run.
    GetRuns(&reader, level.colorSettled, false, [&](uint32_t i, uint32_t runClass) {
      if (!runClass)
        return;
      // The first endpoint 0xFFFE is below the second, 0xFFFF, which selects three-colour mode;
      // with all indices 3 every pixel is transparent, as IsClear requires.
      words[2 * i] = 0xFFFFFFFE;
      words[2 * i + 1] = 0xFFFFFFFF;
      level.alphaSettled[i] = 1;
      level.colorSettled[i] = 1;
    });
  }
  for (uint32_t step : {QTEX_LEVEL_ALPHA4, QTEX_LEVEL_ALPHA8}) {
    if (!(flags & layout.steps & step))
      continue;
    uint32_t best = reader.Get(step == QTEX_LEVEL_ALPHA4 ? 4 : 8);
    // For interpolated alpha both endpoints are set to the value and all indices to 0: 0x80 gives
    // the words 0x8080 and 0.
    uint32_t coded[2] = {step == QTEX_LEVEL_ALPHA4 ? best * 0x11111111u : best | best << 8,
                         step == QTEX_LEVEL_ALPHA4 ? best * 0x11111111u : 0};
    std::vector<uint8_t> settled = level.alphaSettled;
    GetRuns(&reader, settled, true, [&](uint32_t i, uint32_t runClass) {
      if (!runClass)
        return;
      words[(size_t)i * blockWords] = runClass == 1 ? 0 : coded[0];
      words[(size_t)i * blockWords + 1] = runClass == 1 ? 0 : coded[1];
      level.alphaSettled[i] = 1;
    });
  }
  if (flags & layout.steps & QTEX_LEVEL_SOLID) {
    uint32_t block[2];
    // The colour precedes the runs, and one block is built for all of them. The encoder chose a
    // colour this call reproduces.
    ImgDxtEncodeSolidColor(block, reader.Get(24), format == GR_FORMAT_DXT1);
    std::vector<uint8_t> settled = level.colorSettled;
    GetRuns(&reader, settled, false, [&](uint32_t i, uint32_t runClass) {
      if (!runClass)
        return;
      words[(size_t)i * blockWords + layout.colorWord] = block[0];
      words[(size_t)i * blockWords + layout.colorWord + 1] = block[1];
      level.colorSettled[i] = 1;
    });
  }

  // The raw planes; words past the payload read as 0.
  uint64_t next = (flags & QTEX_STEPS) ? reader.WordsUsed() : 0;
  auto raw = [&]() -> uint32_t {
    uint64_t index = next++;
    return index < payloadWords ? ByteGetLe32(payload + 4 * index) : 0;
  };
  // The raw words are taken in the order EncodeLevel appended them: alpha pairs, then the two
  // colour planes.
  for (uint32_t i = 0; i < level.count && layout.alpha; ++i) {
    if (!level.alphaSettled[i]) {
      words[(size_t)i * blockWords] = raw();
      words[(size_t)i * blockWords + 1] = raw();
    }
  }
  for (uint32_t word = 0; word < 2 && layout.color; ++word) {
    for (uint32_t i = 0; i < level.count; ++i) {
      if (!level.colorSettled[i])
        words[(size_t)i * blockWords + layout.colorWord + word] = raw();
    }
  }
  // Must come last, since the interior blocks it copies from are complete only now.
  if (terrain)
    RebuildBorders(&level);
  for (size_t w = 0; w < level.words.size(); ++w)
    BytePutLe32(bits + 4 * w, words[w]);
}

// The header's format and dims, or false.
bool ReadHeader(const uint8_t *data, uint32_t bytes, uint32_t *format, Coord2u *dims) {
  if (!data || bytes < QTEX_MIN_FILE_BYTES)
    return false;
  // The magic only identifies the file; the terrain flag in a level's record is what controls the
  // borders.
  uint32_t magic = ByteGetLe32(data);
  if (magic != QTEX_MAGIC && magic != QTTX_MAGIC)
    return false;
  *format = FormatFromFourCc(ByteGetLe32(data + 4));
  *dims = Coord2u(ByteGetLe16(data + 8), ByteGetLe16(data + 10));
  return *format != GR_FORMATS;
}

// Checks the level record at offset: it must fit in the data, hold more
// than its header and have known flags.
bool LevelRecordValid(const uint8_t *data, uint32_t bytes, uint64_t offset) {
  if (offset + QTEX_LEVEL_HEADER_BYTES > bytes)
    return false;
  uint32_t levelBytes = ByteGetLe32(data + offset);
  uint32_t flags = ByteGetLe32(data + offset + 4);
  // A size above 8 also guarantees that walking the records by size always moves forward.
  return levelBytes > QTEX_LEVEL_HEADER_BYTES && offset + levelBytes <= bytes &&
         flags < QTEX_FLAG_LIMIT;
}

uint64_t ChainBytes(uint32_t format, Coord2u dims, uint32_t levels) {
  // Counts the decoded size, which does not depend on how small the records are. The sum is 64-bit
  // so that a large chain is measured without wrapping.
  uint64_t blockBytes = Layout(format).blockWords * 4;
  uint64_t total = 0;
  for (uint32_t level = 0; level < levels; ++level) {
    uint64_t w = (LevelSide(dims.x, level) + 3) / 4;
    uint64_t h = (LevelSide(dims.y, level) + 3) / 4;
    total += w * h * blockBytes;
  }
  return total;
}

}  // namespace

bool ImgQtexProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                  uint32_t *levels) {
  const uint8_t *p = (const uint8_t *)data;
  uint32_t fileFormat;
  Coord2u fileDims;
  if (!ReadHeader(p, bytes, &fileFormat, &fileDims))
    return false;
  // No image has a side of 0; a chain larger than memory can hold is not a
  // texture either, however few bytes describe it.
  if (!fileDims.x || !fileDims.y)
    return false;
  uint32_t n = 0;
  uint64_t offset = QTEX_HEADER_BYTES;
  while (offset != bytes) {
    // The level before was already 1 by 1, so the chain is complete and further bytes are ignored.
    // An 8 by 4 texture has at most 4 levels. Sides are below 65536, so the shift stays small.
    if (!(fileDims.x >> n) && !(fileDims.y >> n))
      break;
    if (!LevelRecordValid(p, bytes, offset))
      return false;
    offset += ByteGetLe32(p + offset);
    ++n;
  }
  if (!n || ChainBytes(fileFormat, fileDims, n) > QTEX_MAX_CHAIN_BYTES)
    return false;
  *format = fileFormat;
  *dims = fileDims;
  *levels = n;
  return true;
}

bool ImgQtexRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void *const *levelBits, const void *palette) {
  ASSERT(!palette);
  const uint8_t *p = (const uint8_t *)data;
  uint32_t fileFormat;
  Coord2u fileDims;
  // The file must match what the caller probed and allocated for. It may hold more levels than are
  // asked for, but not fewer.
  if (!ReadHeader(p, bytes, &fileFormat, &fileDims) || fileFormat != format ||
      !(fileDims == dims) || !dims.x || !dims.y)
    return false;
  // Every record is checked before any level is written, so that a refused
  // file leaves the chain as it was.
  uint64_t offset = QTEX_HEADER_BYTES;
  for (uint32_t level = 0; level < levels; ++level) {
    if ((!(dims.x >> level) && !(dims.y >> level)) || !LevelRecordValid(p, bytes, offset))
      return false;
    offset += ByteGetLe32(p + offset);
  }
  // The second pass can trust the sizes and offsets checked in the first.
  offset = QTEX_HEADER_BYTES;
  for (uint32_t level = 0; level < levels; ++level) {
    uint32_t levelBytes = ByteGetLe32(p + offset);
    uint32_t flags = ByteGetLe32(p + offset + 4);
    Coord2u levelDims(LevelSide(dims.x, level), LevelSide(dims.y, level));
    DecodeLevel(p + offset + QTEX_LEVEL_HEADER_BYTES, levelBytes - QTEX_LEVEL_HEADER_BYTES, flags,
                format, levelDims, (uint8_t *)levelBits[level]);
    offset += levelBytes;
  }
  return true;
}

bool ImgQtexEncode(const void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                   uint32_t magic, TArray<uint8_t> *out) {
  // The header stores each side in 16 bits, so larger ones are refused, as are empty images and
  // formats that are not compressed.
  if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || !dims.x || !dims.y || dims.x >= 65536 ||
      dims.y >= 65536 || !levels)
    return false;
  uint32_t bitCount = ImgFmtGetBitCount(format);
  uint64_t maxBytes = QTEX_HEADER_BYTES;
  for (uint32_t level = 0; level < levels; ++level) {
    // Room is reserved for every level stored raw, the largest a record can be.
    maxBytes += QTEX_LEVEL_HEADER_BYTES +
                ImgCalcLevelSize(bitCount, Coord2u(DXT_BLOCK_CX, DXT_BLOCK_CY), dims, level);
  }
  ASSERT(maxBytes <= 0xFFFFFFFF);
  out->SetCount((uint32_t)maxBytes);
  uint8_t *file = out->Ptr();
  BytePutLe32(file, magic);
  BytePutLe32(file + 4, FourCc(format));
  BytePutLe16(file + 8, (uint16_t)dims.x);
  BytePutLe16(file + 10, (uint16_t)dims.y);
  uint32_t offset = QTEX_HEADER_BYTES;
  // EncodeLevel moves the offset past each record, so the records follow one another without gaps.
  for (uint32_t level = 0; level < levels; ++level)
    EncodeLevel((const uint8_t *)levelBits[level], format, dims, level, magic, file, &offset);
  // Gives up the part of the reservation that coding saved.
  out->Trunc(offset);
  return true;
}

bool ImgQtexWrite(const void *const *levelBits, const void *, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t> *out) {
  return ImgQtexEncode(levelBits, format, dims, levels, QTEX_MAGIC, out);
}

bool ImgQttxWrite(const void *const *levelBits, const void *, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t> *out) {
  // Differs from ImgQtexWrite only in the magic, which lets EncodeLevel leave out terrain borders.
  // Border blocks that are not mirrors of their neighbours are therefore replaced on reading.
  return ImgQtexEncode(levelBits, format, dims, levels, QTTX_MAGIC, out);
}
