/*
 * Builds missing mip levels by halving the level before, one group of two or four texels at a
 * time. ImgMipBuild looks up the shrinker registered for the format and, for each new level, calls
 * it for both sides, the width or the height. Packed formats read texels straight from memory,
 * while DXT formats decode whole blocks to ARGB 8888 and encode the result again. Both paths end
 * in FilterGroup, where a MipLayout says where the channels lie and which rule combines them. The
 * shrinkers are static objects that enter a shared table as they are constructed, so a build has
 * to come after static initialisation.
 */
#include "engine/gr/img/mip.h"

#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/img/dxt.h"

namespace {

using MipTable = THashTable<CImgMipShrinker, CImgMipKey>;

// Built by the first shrinker that registers, so it outlives them all.
MipTable &Registry() {
  static MipTable s_mipShrinkers;
  return s_mipShrinkers;
}

// How a texel group is combined.
enum MipRule : uint32_t {
  MIP_RULE_BOX,             // rounded mean of every channel
  MIP_RULE_ALPHA_WEIGHTED,  // colour weighted by alpha, alpha the truncated mean
  MIP_RULE_OPAQUE_COUNT,    // one-bit alpha: the mean of the opaque texels
};

// Which sides are halved: both, the width alone or the height alone. The shape also sets the group
// size, four texels for XY and two otherwise.
enum MipShape : uint32_t { MIP_SHAPE_XY, MIP_SHAPE_X, MIP_SHAPE_Y };

struct MipField {
  uint32_t shift;
  uint32_t width;  // 0: the format has no such channel
};

// A packed texel: up to three colour or luminance fields, then alpha. The
// rounded box sums whole words in two lanes, fields 0 and 2 in one and 1 and
// 3 in the other, so that each field's sum has the next field's bits above it
// as room to grow.
struct MipLayout {
  uint32_t bytes;
  MipRule rule;
  MipField field[4];
  uint32_t laneMask[2];
  uint32_t laneUnit[2];  // the lowest bit of each field of the lane
};

const uint32_t ALPHA = 3;

// Derives the lane masks from the fields. For ARGB 8888 lane 0 gets mask 0x00ff00ff and unit
// 0x00010001, lane 1 gets 0xff00ff00 and 0x01000100. A field of width 0 is skipped and so adds
// nothing to either lane.
constexpr MipLayout MakeLayout(uint32_t bytes, MipRule rule, MipField c0, MipField c1, MipField c2,
                               MipField alpha) {
  MipLayout layout = {bytes, rule, {c0, c1, c2, alpha}, {0, 0}, {0, 0}};
  for (uint32_t c = 0; c < 4; ++c) {
    if (!layout.field[c].width)
      continue;
    layout.laneMask[c & 1] |= ((1u << layout.field[c].width) - 1) << layout.field[c].shift;
    layout.laneUnit[c & 1] |= 1u << layout.field[c].shift;
  }
  return layout;
}

constexpr MipField B8 = {0, 8}, G8 = {8, 8}, R8 = {16, 8}, A8 = {24, 8}, NONE = {0, 0};
constexpr MipLayout ARGB8888_WEIGHTED = MakeLayout(4, MIP_RULE_ALPHA_WEIGHTED, B8, G8, R8, A8);
constexpr MipLayout ARGB8888_BOX = MakeLayout(4, MIP_RULE_BOX, B8, G8, R8, A8);
constexpr MipLayout ARGB8888_OPAQUE = MakeLayout(4, MIP_RULE_OPAQUE_COUNT, B8, G8, R8, A8);

// Every field's (sum + n / 2) / n at once, n 2 or 4.
uint32_t BoxPacked(const MipLayout &layout, const uint32_t *texels, uint32_t n) {
  // The sums need 64 bits: in lane 1 of ARGB 8888 the alpha field ends at bit 31, and four of them
  // carry past it.
  uint64_t lane0 = 0, lane1 = 0;
  for (uint32_t i = 0; i < n; ++i) {
    lane0 += texels[i] & layout.laneMask[0];
    lane1 += texels[i] & layout.laneMask[1];
  }
  uint32_t shift = n == 4 ? 2 : 1;
  // Adding n / 2 units to each field before the shift rounds halves up: 0 and 255 give (255 + 1)
  // >> 1 = 128. The shift pushes the low bits of an upper field into the gap below it, and the
  // masks on return clear them.
  lane0 = (lane0 + (uint64_t)layout.laneUnit[0] * (n / 2)) >> shift;
  lane1 = (lane1 + (uint64_t)layout.laneUnit[1] * (n / 2)) >> shift;
  return ((uint32_t)lane0 & layout.laneMask[0]) | ((uint32_t)lane1 & layout.laneMask[1]);
}

// Combines n texels, 2 or 4, into one packed texel by the rule of the layout. Bits that belong to
// no field, such as bit 15 of RGB 555, come out as 0.
uint32_t FilterGroup(const MipLayout &layout, const uint32_t *texels, uint32_t n) {
  uint32_t alphaMask = ((1u << layout.field[ALPHA].width) - 1) << layout.field[ALPHA].shift;
  bool alphasEqual = true;
  for (uint32_t i = 1; i < n; ++i)
    alphasEqual &= !((texels[i] ^ texels[0]) & alphaMask);
  // Equal alphas give every texel the same weight, so the rounded mean serves all rules. This also
  // takes the groups whose alphas are all 0: past this point at least one alpha is not 0, which
  // keeps alphaSum and opaque from being zero divisors.
  if (layout.rule == MIP_RULE_BOX || alphasEqual)
    return BoxPacked(layout, texels, n);

  uint32_t value[4][4];
  // A channel the format lacks has width 0, hence mask 0, and reads as 0.
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < 4; ++c)
      value[i][c] = (texels[i] >> layout.field[c].shift) & ((1u << layout.field[c].width) - 1);
  uint32_t out[4] = {0, 0, 0, 0};
  if (layout.rule == MIP_RULE_ALPHA_WEIGHTED) {
    // Texels of alpha 0 add nothing to the colour.
    uint32_t alphaSum = 0;
    for (uint32_t i = 0; i < n; ++i)
      alphaSum += value[i][ALPHA];
    for (uint32_t c = 0; c < ALPHA; ++c) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < n; ++i)
        sum += value[i][c] * value[i][ALPHA];
      // Truncates. Two texels 0x80ff0000 and two 0x40000000 have alphaSum 384 and red 2 * 255 *
      // 128 / 384 = 170, which with alpha 384 / 4 = 96 gives 0x60aa0000.
      out[c] = sum / alphaSum;
    }
    out[ALPHA] = alphaSum / n;
  } else {
    // The alphas of the pair differ, so with one-bit alpha exactly one texel is opaque, and it is
    // returned whole, alpha included.
    if (n == 2)
      return value[0][ALPHA] ? texels[0] : texels[1];
    uint32_t opaque = 0;
    for (uint32_t i = 0; i < n; ++i)
      opaque += value[i][ALPHA] != 0;
    for (uint32_t c = 0; c < ALPHA; ++c) {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < n; ++i)
        sum += value[i][ALPHA] ? value[i][c] : 0;
      out[c] = sum / opaque;
    }
    // At least two of the four must be opaque for an opaque result. With a single one the texel
    // turns transparent but keeps that one's colour: 0xfc00 beside three clear 1555 texels gives
    // 0x7c00.
    out[ALPHA] = opaque >= 2 ? (1u << layout.field[ALPHA].width) - 1 : 0;
  }
  uint32_t pixel = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (layout.field[c].width)
      pixel |= out[c] << layout.field[c].shift;
  return pixel;
}

// Assembles the texel byte by byte, lowest first, so the 3-byte format and unaligned rows need no
// special case. WriteTexel is its mirror.
uint32_t ReadTexel(const uint8_t *p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i)
    v |= (uint32_t)p[i] << (8 * i);
  return v;
}

void WriteTexel(uint8_t *p, uint32_t bytes, uint32_t v) {
  for (uint32_t i = 0; i < bytes; ++i)
    p[i] = (uint8_t)(v >> (8 * i));
}

// Shrinkers that filter every shape with one procedure.
class CImgMipByShape : public CImgMipShrinker {
public:
  using CImgMipShrinker::CImgMipShrinker;

  void ShrinkXY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                uint32_t sourcePitch) const override {
    Shrink(MIP_SHAPE_XY, dest, destPitch, destDims, source, sourcePitch);
  }
  void ShrinkX(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
               uint32_t sourcePitch) const override {
    Shrink(MIP_SHAPE_X, dest, destPitch, destDims, source, sourcePitch);
  }
  void ShrinkY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
               uint32_t sourcePitch) const override {
    Shrink(MIP_SHAPE_Y, dest, destPitch, destDims, source, sourcePitch);
  }

private:
  // dims is the size of the destination level; the source size follows from it and the shape.
  virtual void Shrink(MipShape shape, void *dest, uint32_t destPitch, Coord2u dims,
                      const void *source, uint32_t sourcePitch) const = 0;
};

// Uncompressed formats, filtered in place one texel group at a time.
class CImgMipPacked : public CImgMipByShape {
public:
  CImgMipPacked(uint32_t format, const MipLayout &layout)
      : CImgMipByShape(format), m_layout(layout) {}

private:
  void Shrink(MipShape shape, void *dest, uint32_t destPitch, Coord2u dims, const void *source,
              uint32_t sourcePitch) const override {
    uint32_t bytes = m_layout.bytes;
    // The width doubles unless only the height is halved. It is needed just to work out a tight
    // source pitch.
    uint32_t sourceWidth = shape == MIP_SHAPE_Y ? dims.x : 2 * dims.x;
    if (!destPitch)
      destPitch = dims.x * bytes;
    if (!sourcePitch)
      sourcePitch = sourceWidth * bytes;
    for (uint32_t y = 0; y < dims.y; ++y) {
      uint8_t *out = (uint8_t *)dest + (size_t)y * destPitch;
      // When the height is halved, destination row y reads source rows 2y and 2y + 1; otherwise it
      // reads row y alone.
      size_t sourceRow = shape == MIP_SHAPE_X ? y : 2 * (size_t)y;
      const uint8_t *row0 = (const uint8_t *)source + sourceRow * sourcePitch;
      const uint8_t *row1 = row0 + sourcePitch;
      for (uint32_t x = 0; x < dims.x; ++x) {
        uint32_t group[4];
        uint32_t n;
        if (shape == MIP_SHAPE_Y) {
          group[0] = ReadTexel(row0 + (size_t)x * bytes, bytes);
          group[1] = ReadTexel(row1 + (size_t)x * bytes, bytes);
          n = 2;
        } else {
          const uint8_t *p = row0 + 2 * (size_t)x * bytes;
          group[0] = ReadTexel(p, bytes);
          group[1] = ReadTexel(p + bytes, bytes);
          n = 2;
          if (shape == MIP_SHAPE_XY) {
            group[2] = ReadTexel(p + sourcePitch, bytes);
            group[3] = ReadTexel(p + sourcePitch + bytes, bytes);
            n = 4;
          }
        }
        // The group was read in full before this write, and the destination row advances by its
        // own pitch, so padding bytes are left alone.
        WriteTexel(out + (size_t)x * bytes, bytes, FilterGroup(m_layout, group, n));
      }
    }
  }

  MipLayout m_layout;
};

struct MipDxtInfo {
  uint32_t alphaEnc;
  uint32_t colorMode;  // for encoding; decoding leaves the colour as stored
  uint32_t blockBytes;
  // Kept as a pointer, so the layout has to live as long as the shrinker; the ones used here are
  // constants at namespace scope.
  const MipLayout *filter;
};

// DXT formats: each destination block is decoded from its source blocks,
// filtered as ARGB 8888 and encoded again.
class CImgMipDxt : public CImgMipByShape {
public:
  CImgMipDxt(uint32_t format, const MipDxtInfo &info) : CImgMipByShape(format), m_info(info) {}

private:
  void Decode(uint32_t texels[16], const uint8_t *block) const {
    bool alphaOnly = m_info.colorMode == DXT_COLOR_ALPHA_ONLY;
    ImgDxtDecodeBlock(texels, block, m_info.alphaEnc,
                      alphaOnly ? DXT_COLOR_ALPHA_ONLY : DXT_COLOR_PLAIN);
    // The weighted filter multiplies colour by alpha itself. Colours that already carry their
    // alpha would be weighted twice, so they are divided by it first.
    if (m_info.colorMode == DXT_COLOR_PREMULTIPLIED)
      for (uint32_t i = 0; i < 16; ++i)
        texels[i] = ImgMipUnpremultiply(texels[i]);
  }

  void Shrink(MipShape shape, void *dest, uint32_t destPitch, Coord2u dims, const void *source,
              uint32_t sourcePitch) const override {
    uint32_t blockBytes = m_info.blockBytes;
    uint32_t sourceWidth = shape == MIP_SHAPE_Y ? dims.x : 2 * dims.x;
    if (!destPitch)
      destPitch = (dims.x + 3) / 4 * blockBytes;
    if (!sourcePitch)
      sourcePitch = (sourceWidth + 3) / 4 * blockBytes;
    // Each source block feeds a quarter (XY) or a half (X: two columns,
    // Y: two rows) of the destination block.
    uint32_t parts = shape == MIP_SHAPE_XY ? 4 : 2;
    // How many source blocks one destination block spans in each direction: 2 along a halved side,
    // 1 along the other.
    uint32_t scaleX = shape == MIP_SHAPE_Y ? 1 : 2;
    uint32_t scaleY = shape == MIP_SHAPE_X ? 1 : 2;
    // Runs over partial blocks too: a level 2 pixels wide still gets one block column, because 0 *
    // 4 < 2.
    for (uint32_t by = 0; by * 4 < dims.y; ++by) {
      for (uint32_t bx = 0; bx * 4 < dims.x; ++bx) {
        uint32_t out[16];
        // Declared outside the part loop on purpose: a part that reads no block filters what the
        // previous part left here.
        uint32_t decoded[16];
        // For XY the parts go left to right, then down, so a missing right-hand part repeats the
        // block to its left. With dims 2 x 8, parts 0 and 2 read blocks and parts 1 and 3 reuse
        // them.
        for (uint32_t part = 0; part < parts; ++part) {
          uint32_t ox = shape == MIP_SHAPE_XY ? part % 2 : shape == MIP_SHAPE_X ? part : 0;
          uint32_t oy = shape == MIP_SHAPE_XY ? part / 2 : shape == MIP_SHAPE_Y ? part : 0;
          uint32_t regionX = 2 * ox, regionY = 2 * oy;
          uint32_t regionW = shape == MIP_SHAPE_Y ? 4 : 2;
          uint32_t regionH = shape == MIP_SHAPE_X ? 4 : 2;
          // A source block whose part lies wholly outside the level may not
          // exist: its part repeats the last block read, the first always is.
          if (bx * 4 + regionX < dims.x && by * 4 + regionY < dims.y) {
            // For XY, bx = 1 and part 3, the block is in column 1 * 2 + 1 = 3 and row 2 * by + 1.
            // sourcePitch steps a row of blocks here, not of pixels.
            const uint8_t *block = (const uint8_t *)source +
                                   (size_t)(by * scaleY + oy) * sourcePitch +
                                   (size_t)(bx * scaleX + ox) * blockBytes;
            Decode(decoded, block);
          }
          for (uint32_t dy = 0; dy < regionH; ++dy) {
            for (uint32_t dx = 0; dx < regionW; ++dx) {
              uint32_t group[4];
              uint32_t n = 2;
              if (shape == MIP_SHAPE_Y) {
                group[0] = decoded[(2 * dy) * 4 + dx];
                group[1] = decoded[(2 * dy + 1) * 4 + dx];
              } else {
                // The decoded block is 4 texels wide, row by row. XY takes rows in pairs, 0 and 1,
                // then 2 and 3; X keeps each row and pairs columns only.
                uint32_t sy = shape == MIP_SHAPE_XY ? 2 * dy : dy;
                group[0] = decoded[sy * 4 + 2 * dx];
                group[1] = decoded[sy * 4 + 2 * dx + 1];
                if (shape == MIP_SHAPE_XY) {
                  group[2] = decoded[(sy + 1) * 4 + 2 * dx];
                  group[3] = decoded[(sy + 1) * 4 + 2 * dx + 1];
                  n = 4;
                }
              }
              // The region offset puts the part in its place. For XY part 3 with dy = 1 and dx = 0
              // the index is (2 + 1) * 4 + 2 = 14, filled from decoded texels 8, 9, 12 and 13.
              out[(regionY + dy) * 4 + regionX + dx] = FilterGroup(*m_info.filter, group, n);
            }
          }
        }
        uint32_t words[4], count;
        ImgDxtEncodeBlock(words, &count, out, m_info.alphaEnc, m_info.colorMode);
        uint8_t *block = (uint8_t *)dest + (size_t)by * destPitch + (size_t)bx * blockBytes;
        // The encoder reports how many words it produced, at most the four there is room for, and
        // they are stored lowest byte first.
        for (uint32_t i = 0; i < count; ++i)
          WriteTexel(block + 4 * i, 4, words[i]);
      }
    }
  }

  MipDxtInfo m_info;
};

// Luminance sits in field 0, its alpha in field 3.
constexpr MipLayout ARGB4444 =
    MakeLayout(2, MIP_RULE_ALPHA_WEIGHTED, {0, 4}, {4, 4}, {8, 4}, {12, 4});
constexpr MipLayout ARGB1555 =
    MakeLayout(2, MIP_RULE_OPAQUE_COUNT, {0, 5}, {5, 5}, {10, 5}, {15, 1});
constexpr MipLayout RGB888 = MakeLayout(3, MIP_RULE_BOX, B8, G8, R8, NONE);
constexpr MipLayout RGB565 = MakeLayout(2, MIP_RULE_BOX, {0, 5}, {5, 6}, {11, 5}, NONE);
constexpr MipLayout RGB555 = MakeLayout(2, MIP_RULE_BOX, {0, 5}, {5, 5}, {10, 5}, NONE);
// Alpha goes in slot 3 even with two channels, because FilterGroup looks for it there by index.
constexpr MipLayout AL88 = MakeLayout(2, MIP_RULE_ALPHA_WEIGHTED, {0, 8}, NONE, NONE, {8, 8});
constexpr MipLayout AL44 = MakeLayout(1, MIP_RULE_ALPHA_WEIGHTED, {0, 4}, NONE, NONE, {4, 4});
// A single channel with no alpha slot, so AL8, L8 and A8 all take the plain rounded mean of the
// byte.
constexpr MipLayout BYTE = MakeLayout(1, MIP_RULE_BOX, B8, NONE, NONE, NONE);

CImgMipPacked s_mipArgb8888(GR_FORMAT_ARGB8888, ARGB8888_WEIGHTED);
// The fourth byte is treated as alpha: where it differs between texels it weights the colour and
// is averaged with it.
CImgMipPacked s_mipXrgb8888(GR_FORMAT_XRGB8888, ARGB8888_WEIGHTED);
CImgMipPacked s_mipArgb4444(GR_FORMAT_ARGB4444, ARGB4444);
CImgMipPacked s_mipArgb1555(GR_FORMAT_ARGB1555, ARGB1555);
CImgMipPacked s_mipRgb888(GR_FORMAT_RGB888, RGB888);
CImgMipPacked s_mipRgb565(GR_FORMAT_RGB565, RGB565);
CImgMipPacked s_mipRgb555(GR_FORMAT_RGB555, RGB555);
CImgMipPacked s_mipAl88(GR_FORMAT_AL88, AL88);
CImgMipPacked s_mipAl44(GR_FORMAT_AL44, AL44);
CImgMipPacked s_mipAl8(GR_FORMAT_AL8, BYTE);
CImgMipPacked s_mipL8(GR_FORMAT_L8, BYTE);
CImgMipPacked s_mipA8(GR_FORMAT_A8, BYTE);

// The filter layout describes the decoded ARGB 8888 texels, not the block. DXT1 takes the opaque
// count because its alpha is one bit.
CImgMipDxt s_mipDxt1(GR_FORMAT_DXT1, {DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN, 8, &ARGB8888_OPAQUE});
CImgMipDxt s_mipDxt2(GR_FORMAT_DXT2,
                     {DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED, 16, &ARGB8888_WEIGHTED});
CImgMipDxt s_mipDxt3(GR_FORMAT_DXT3, {DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN, 16, &ARGB8888_WEIGHTED});
CImgMipDxt s_mipDxt4(GR_FORMAT_DXT4,
                     {DXT_ALPHA_INTERP, DXT_COLOR_PREMULTIPLIED, 16, &ARGB8888_WEIGHTED});
CImgMipDxt s_mipDxt5(GR_FORMAT_DXT5, {DXT_ALPHA_INTERP, DXT_COLOR_PLAIN, 16, &ARGB8888_WEIGHTED});
CImgMipDxt s_mipDxta(GR_FORMAT_DXTA, {DXT_ALPHA_INTERP, DXT_COLOR_ALPHA_ONLY, 8, &ARGB8888_BOX});
// The brightness stays in the alpha half as stored: all four channels are
// averaged as they are.
CImgMipDxt s_mipDxtl(GR_FORMAT_DXTL, {DXT_ALPHA_INTERP, DXT_COLOR_PLAIN, 16, &ARGB8888_BOX});

uint32_t LevelSide(uint32_t side, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels go straight to 0,
  // which then becomes side 1.
  side = level < 32 ? side >> level : 0;
  return side ? side : 1;
}

}  // namespace

CImgMipShrinker::CImgMipShrinker(uint32_t format) : CImgMipKey(format) {
  MipTable &table = Registry();
  // The table is configured by whichever shrinker comes first. The offset suits the rest because
  // m_link is a member of their common base.
  if (!table.SlotCount()) {
    table.m_maxSlots = 1024;
    table.SetLinkOffset((uint32_t)((uintptr_t)&m_link - (uintptr_t)this), 8);
  }
  table.HashAdd(this, GetHash());
}

CImgMipShrinker::~CImgMipShrinker() {
  Registry().Unlink(this);
}

const CImgMipShrinker *ImgMipFindShrinker(uint32_t format) {
  const MipTable &table = Registry();
  if (!table.SlotCount())
    return nullptr;
  return table.Find(CImgMipKey(format));
}

uint32_t ImgMipShrinkerCount() {
  const MipTable &table = Registry();
  uint32_t count = 0;
  for (const CImgMipShrinker *s = table.Head(); s; s = table.Next(s))
    ++count;
  return count;
}

void ImgMipBuild(void *const *levels, uint32_t format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested) {
  ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
  ASSERT(levelsProvided);
  ASSERT(levelsProvided <= levelsRequested);
  const CImgMipShrinker *shrink = ImgMipFindShrinker(format);
  if (!shrink) {
    ASSERT(shrink);
    return;
  }
  // Starts from the last level supplied, not from level 0: a 4 x 2 image with 2 levels provided
  // continues from 2 x 1.
  Coord2u prevDims(LevelSide(dims.x, levelsProvided - 1), LevelSide(dims.y, levelsProvided - 1));
  uint32_t sourcePitch = pitches ? pitches[levelsProvided - 1] : 0;
  for (uint32_t level = levelsProvided; level < levelsRequested; ++level) {
    // An odd side above 1 cannot be split into pairs. The check runs per level, so 6 x 4 yields 3
    // x 2 and stops at the level after it.
    ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
    ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
    Coord2u nextDims(prevDims.x / 2 ? prevDims.x / 2 : 1, prevDims.y / 2 ? prevDims.y / 2 : 1);
    uint32_t destPitch = pitches ? pitches[level] : 0;
    // A side of 1 stays 1, so comparing old and new sizes tells which sides were halved: 8 x 1
    // goes to ShrinkX, 1 x 8 to ShrinkY.
    if (nextDims.x < prevDims.x) {
      if (nextDims.y < prevDims.y)
        shrink->ShrinkXY(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
      else
        shrink->ShrinkX(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
    } else {
      // Fails when the previous level is already 1 x 1 and nothing is left to halve.
      ASSERT(prevDims.y > nextDims.y);
      shrink->ShrinkY(levels[level], destPitch, nextDims, levels[level - 1], sourcePitch);
    }
    prevDims = nextDims;
    // The level just written is the next source, so its pitch moves along with its size. Without a
    // pitch table both stay 0 and each call works out tight rows.
    sourcePitch = destPitch;
  }
}

uint32_t ImgMipAverage2(uint32_t a, uint32_t b) {
  uint32_t group[2] = {a, b};
  return FilterGroup(ARGB8888_WEIGHTED, group, 2);
}

uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t group[4] = {a, b, c, d};
  return FilterGroup(ARGB8888_WEIGHTED, group, 4);
}

// Scales each colour channel by 255 / alpha: 0x40 at alpha 0x80 gives 255 * 64 / 128 = 127. A
// channel larger than its alpha would pass 255 and is clamped, as 0xff at alpha 0x10 is.
uint32_t ImgMipUnpremultiply(uint32_t pixel) {
  uint32_t a = pixel >> 24;
  if (!a)
    return pixel;
  uint32_t out = pixel & 0xff000000u;
  for (uint32_t shift = 0; shift < 24; shift += 8) {
    uint32_t c = 255 * ((pixel >> shift) & 0xff) / a;
    out |= (c > 255 ? 255 : c) << shift;
  }
  return out;
}
