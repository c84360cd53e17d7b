// Copying a rectangle between level chains.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgblt_internal.h"
#include "engine/gr/img/imgmem_internal.h"
#include "engine/gr/img/mip.h"

namespace {

// One axis of the rectangle copy, in blocks of the current level. A start is
// S + n/d blocks: halving a level can leave a start inside a block.
struct BltAxis {
  uint32_t destStart;
  uint32_t destNum;
  uint32_t destDen;
  uint32_t destEndFloor;
  uint32_t destEndCeil;
  uint32_t sourceStart;
  uint32_t sourceNum;
  uint32_t sourceDen;
  uint32_t destLog;  // log2 of the block width along the axis
  uint32_t sourceLog;
};

// The pixel blocks of one format.
struct BltBlocks {
  Coord2u size;
  uint32_t logX;  // log2 of the size
  uint32_t logY;
  uint32_t maskX;  // size - 1
  uint32_t maskY;
  uint32_t bytes;
};

// What the phases of one call share.
struct BltRectCopy {
  ImgBltPasses passes;
  uint32_t destFormat;
  ImgChain dest;
  ImgChain source;
  BltBlocks destBlocks;
  BltBlocks sourceBlocks;
  BltAxis axis[2];  // x, then y
};

// The caller's dims, positions and flags. The texts of these assertions are
// what a failed call reports.
void CheckArguments(uint32_t destFormat, Coord2u destPos, Coord2u destDims, Rect2u sourceRect,
                    Coord2u sourceDims, uint32_t bltFlags) {
  ASSERT(MathIsPow2(destDims.x));
  ASSERT(MathIsPow2(destDims.y));
  ASSERT(MathIsPow2(sourceDims.x));
  ASSERT(MathIsPow2(sourceDims.y));
  ASSERT(destPos.x <= destDims.x);
  ASSERT(destPos.y <= destDims.y);
  ASSERT(sourceRect.x0 <= sourceDims.x);
  ASSERT(sourceRect.y0 <= sourceDims.y);
  ASSERT(sourceRect.x1 >= sourceRect.x0);
  ASSERT(sourceRect.y1 >= sourceRect.y0);
  ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
  ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
  ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));
}

BltBlocks GetBlocks(uint32_t format) {
  BltBlocks blocks;
  blocks.size = ImgFmtGetBlockSize(format);
  blocks.logX = MathHighBitPos(blocks.size.x);
  blocks.logY = MathHighBitPos(blocks.size.y);
  blocks.maskX = blocks.size.x - 1;
  blocks.maskY = blocks.size.y - 1;
  blocks.bytes = (ImgFmtGetBitCount(format) << (blocks.logX + blocks.logY)) / 8;
  return blocks;
}

// Both images are whole blocks. The locals carry the names that a failed
// assertion reports.
void CheckWholeBlocks(const BltRectCopy &c) {
  Coord2u destDims = c.dest.dims;
  Coord2u sourceDims = c.source.dims;
  uint32_t destBlockMaskX = c.destBlocks.maskX;
  uint32_t destBlockMaskY = c.destBlocks.maskY;
  uint32_t sourceBlockMaskX = c.sourceBlocks.maskX;
  uint32_t sourceBlockMaskY = c.sourceBlocks.maskY;
  ASSERT(!(destDims.x & destBlockMaskX));
  ASSERT(!(destDims.y & destBlockMaskY));
  ASSERT(!(sourceDims.x & sourceBlockMaskX));
  ASSERT(!(sourceDims.y & sourceBlockMaskY));
}

// The destination rectangle: the source rectangle's size at destPos, cut at
// the destination's edge, and at the source's so that nothing is read from
// beyond it.
Rect2u ClipRect(Coord2u destPos, Coord2u destDims, Rect2u sourceRect, Coord2u sourceDims) {
  uint32_t w = sourceRect.x1 - sourceRect.x0;
  uint32_t h = sourceRect.y1 - sourceRect.y0;
  w = w < destDims.x - destPos.x ? w : destDims.x - destPos.x;
  h = h < destDims.y - destPos.y ? h : destDims.y - destPos.y;
  w = w < sourceDims.x - sourceRect.x0 ? w : sourceDims.x - sourceRect.x0;
  h = h < sourceDims.y - sourceRect.y0 ? h : sourceDims.y - sourceRect.y0;
  return Rect2u{destPos.x, destPos.y, destPos.x + w, destPos.y + h};
}

// Both rectangles start and end on block boundaries.
void CheckRectsOnBlocks(const BltRectCopy &c, Rect2u destRect, Rect2u sourceRect) {
  uint32_t destBlockMaskX = c.destBlocks.maskX;
  uint32_t destBlockMaskY = c.destBlocks.maskY;
  uint32_t sourceBlockMaskX = c.sourceBlocks.maskX;
  uint32_t sourceBlockMaskY = c.sourceBlocks.maskY;
  ASSERT(!(destRect.x0 & destBlockMaskX));
  ASSERT(!(destRect.y0 & destBlockMaskY));
  ASSERT(!(destRect.x1 & destBlockMaskX));
  ASSERT(!(destRect.y1 & destBlockMaskY));
  ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
  ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
  ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
  ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
}

// Level 0's starts and ends, in whole blocks.
void StartAxes(BltRectCopy *c, Rect2u destRect, Rect2u sourceRect) {
  const BltBlocks &d = c->destBlocks;
  const BltBlocks &s = c->sourceBlocks;
  c->axis[0] = {destRect.x0 >> d.logX, 0, 1, destRect.x1 >> d.logX, destRect.x1 >> d.logX,
                sourceRect.x0 >> s.logX, 0, 1, d.logX, s.logX};
  c->axis[1] = {destRect.y0 >> d.logY, 0, 1, destRect.y1 >> d.logY, destRect.y1 >> d.logY,
                sourceRect.y0 >> s.logY, 0, 1, d.logY, s.logY};
}

// The first whole blocks of both starts, moved on to the same pixel where
// the block widths differ.
void FirstWholeBlocks(const BltAxis &a, uint32_t *destFirst, uint32_t *sourceFirst) {
  *destFirst = a.destStart + (a.destNum != 0);
  *sourceFirst = a.sourceStart + (a.sourceNum != 0);
  uint32_t rd = a.destNum ? a.destDen - a.destNum : 0;
  uint32_t rs = a.sourceNum ? a.sourceDen - a.sourceNum : 0;
  uint32_t den = a.sourceDen * a.destDen;
  if (a.sourceLog < a.destLog)
    *sourceFirst += (((rd * a.sourceDen) << (a.destLog - a.sourceLog)) - rs * a.destDen) / den;
  else if (a.destLog < a.sourceLog)
    *destFirst += (((rs * a.destDen) << (a.sourceLog - a.destLog)) - rd * a.sourceDen) / den;
}

// Converts the whole blocks of one level, from the first ones to the
// destination's floor ends.
void ConvertWholeBlocks(const BltRectCopy &c, uint32_t level, const uint32_t destFirst[2],
                        const uint32_t sourceFirst[2]) {
  void *const *destBits = c.dest.bits;
  void *const *sourceBits = c.source.bits;
  ASSERT(destBits[level]);
  ASSERT(sourceBits[level]);
  uint32_t destPitch = c.dest.pitches[level];
  uint32_t sourcePitch = c.source.pitches[level];
  Coord2u dims((c.axis[0].destEndFloor - destFirst[0]) << c.destBlocks.logX,
               (c.axis[1].destEndFloor - destFirst[1]) << c.destBlocks.logY);
  uint8_t *dest = (uint8_t *)destBits[level] + (size_t)destFirst[1] * destPitch +
                  (size_t)destFirst[0] * c.destBlocks.bytes;
  const uint8_t *source = (const uint8_t *)sourceBits[level] +
                          (size_t)sourceFirst[1] * sourcePitch +
                          (size_t)sourceFirst[0] * c.sourceBlocks.bytes;
  ImgBltRunPasses(c.passes, dest, destPitch, source, sourcePitch, dims);
}

void Rebuild(const BltRectCopy &c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
             uint32_t level) {
  ImgBltRebuildRegion(c.dest.bits, c.destFormat, c.dest.dims, c.dest.pitches, c.destBlocks.size,
                      c.destBlocks.bytes, Rect2u{x0, y0, x1, y1}, level);
}

// The strips of the level's rectangle that the whole blocks missed, from the
// level above: top, bottom, left, right.
void RebuildUncoveredStrips(const BltRectCopy &c, uint32_t level, const uint32_t destFirst[2]) {
  const BltAxis &x = c.axis[0];
  const BltAxis &y = c.axis[1];
  if (y.destStart < destFirst[1])
    Rebuild(c, x.destStart, y.destStart, x.destEndCeil, destFirst[1], level);
  if (y.destEndFloor < y.destEndCeil)
    Rebuild(c, x.destStart, y.destEndFloor, x.destEndCeil, y.destEndCeil, level);
  if (x.destStart < destFirst[0] && destFirst[1] < y.destEndFloor)
    Rebuild(c, x.destStart, destFirst[1], destFirst[0], y.destEndFloor, level);
  if (x.destEndFloor < x.destEndCeil && destFirst[1] < y.destEndFloor)
    Rebuild(c, x.destEndFloor, destFirst[1], x.destEndCeil, y.destEndFloor, level);
}

void HalveStart(uint32_t *start, uint32_t *num, uint32_t *den) {
  if (*start & 1) {
    *num += *den;
    *den *= 2;
  } else if (*num) {
    *den *= 2;
  }
  *start >>= 1;
}

// Whether destination and source starts still mean the same pixel offset.
bool SameOffset(const BltAxis &a) {
  uint64_t m = (uint64_t)a.sourceDen * a.destDen;
  uint64_t d1 = ((uint64_t)a.destNum << a.destLog) * a.sourceDen;
  uint64_t s1 = ((uint64_t)a.sourceNum << a.sourceLog) * a.destDen;
  if (d1 % m != s1 % m)
    return false;
  if (a.destLog || a.sourceLog) {
    uint32_t dShift = a.destLog > a.sourceLog ? a.destLog - a.sourceLog : 0;
    uint32_t sShift = a.sourceLog > a.destLog ? a.sourceLog - a.destLog : 0;
    uint64_t d2 = ((uint64_t)a.sourceDen * a.destNum) << dShift;
    uint64_t s2 = ((uint64_t)a.sourceNum * a.destDen) << sShift;
    if (d2 % m != s2 % m)
      return false;
  }
  return true;
}

// Moves both axes to the next level. Whether the direct copy goes on there:
// the rectangle still holds a block and both starts mean the same pixel.
bool HalveAxes(BltAxis axis[2]) {
  bool same = true;
  for (uint32_t i = 0; i < 2; ++i) {
    BltAxis &a = axis[i];
    HalveStart(&a.destStart, &a.destNum, &a.destDen);
    HalveStart(&a.sourceStart, &a.sourceNum, &a.sourceDen);
    a.destEndFloor >>= 1;
    a.destEndCeil = (a.destEndCeil + 1) / 2;
    same = same && a.destEndFloor > a.destStart && SameOffset(a);
  }
  return same;
}

// The direct part, level by level while the whole blocks of both chains
// line up. Returns the first level it did not convert.
uint32_t CopyWholeBlocks(BltRectCopy *c) {
  uint32_t levels = c->dest.levels;
  uint32_t level = 0;
  while (level < levels) {
    uint32_t destFirst[2];
    uint32_t sourceFirst[2];
    FirstWholeBlocks(c->axis[0], &destFirst[0], &sourceFirst[0]);
    FirstWholeBlocks(c->axis[1], &destFirst[1], &sourceFirst[1]);
    if (c->axis[0].destEndFloor <= destFirst[0] || c->axis[1].destEndFloor <= destFirst[1]) {
      ASSERT(level);  // nothing to copy
      break;
    }
    ConvertWholeBlocks(*c, level, destFirst, sourceFirst);
    RebuildUncoveredStrips(*c, level, destFirst);
    if (++level == levels)
      break;
    if (!HalveAxes(c->axis))
      break;
  }
  return level;
}

// The levels the direct copy did not reach are rebuilt whole.
void RebuildRemainingLevels(BltRectCopy *c, uint32_t level) {
  for (; level < c->dest.levels; ++level) {
    Rebuild(*c, c->axis[0].destStart, c->axis[1].destStart, c->axis[0].destEndCeil,
            c->axis[1].destEndCeil, level);
    for (BltAxis &a : c->axis) {
      a.destStart >>= 1;
      a.destEndCeil = (a.destEndCeil + 1) / 2;
    }
  }
}

}  // namespace

void ImgBltRect(void *const *destBits, const void *destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t *destPitches,
                const void *const *sourceBits, const void *sourcePalette, uint32_t sourceFormat,
                Rect2u sourceRect, Coord2u sourceDims, const uint32_t *sourcePitches,
                uint32_t levels, uint32_t bltFlags, uint32_t *passes) {
  BltRectCopy c;
  ImgBltTakePalettes(&c.passes, destPalette, destFormat, sourcePalette, sourceFormat);
  CheckArguments(destFormat, destPos, destDims, sourceRect, sourceDims, bltFlags);

  c.destFormat = destFormat;
  c.dest = {destBits, destDims, destPitches, levels};
  // The source is only read.
  c.source = {const_cast<void *const *>(sourceBits), sourceDims, sourcePitches, levels};
  c.destBlocks = GetBlocks(destFormat);
  c.sourceBlocks = GetBlocks(sourceFormat);
  CheckWholeBlocks(c);

  Rect2u destRect = ClipRect(destPos, destDims, sourceRect, sourceDims);
  ASSERT(levels);
  CheckRectsOnBlocks(c, destRect, sourceRect);

  uint32_t w = destRect.x1 - destRect.x0;
  uint32_t h = destRect.y1 - destRect.y0;
  ImgBltSetUpPasses(&c.passes, destFormat, sourceFormat, bltFlags, w * h);
  ASSERT(levels < MAX_LEVEL_COUNT);
  uint32_t destCalc[MAX_LEVEL_COUNT];
  uint32_t sourceCalc[MAX_LEVEL_COUNT];
  ImgBltFillPitches(&c.dest, destFormat, destCalc);
  ImgBltFillPitches(&c.source, sourceFormat, sourceCalc);
  ImgBltBuildInverse(&c.passes);

  StartAxes(&c, destRect, sourceRect);
  uint32_t level = CopyWholeBlocks(&c);
  RebuildRemainingLevels(&c, level);

  ImgBltTearDownPasses(&c.passes, passes);
}

void ImgBltRebuildRegion(void *const *destBits, uint32_t format, Coord2u destDims,
                         const uint32_t *destPitches, Coord2u blockSize, uint32_t blockBytes,
                         Rect2u rect, uint32_t level) {
  ASSERT(MathIsPow2(destDims.x));
  ASSERT(MathIsPow2(destDims.y));
  ASSERT(rect.x1 > rect.x0);
  ASSERT(rect.y1 > rect.y0);
  ASSERT(level);
  uint8_t *source = (uint8_t *)destBits[level - 1] +
                    2 * ((size_t)blockBytes * rect.x0 + (size_t)destPitches[level - 1] * rect.y0);
  Coord2u dims(2 * (rect.x1 - rect.x0) * blockSize.x, 2 * (rect.y1 - rect.y0) * blockSize.y);
  uint32_t aboveX = ImgMax1(destDims.x >> (level - 1));
  uint32_t aboveY = ImgMax1(destDims.y >> (level - 1));
  if (dims.x > aboveX)
    dims.x = aboveX;
  if (dims.y > aboveY)
    dims.y = aboveY;
  uint8_t *dest = (uint8_t *)destBits[level] + (size_t)blockBytes * rect.x0 +
                  (size_t)destPitches[level] * rect.y0;
  void *bits[2] = {source, dest};
  uint32_t pitches[2] = {destPitches[level - 1], destPitches[level]};
  ImgMipBuild(bits, format, dims, pitches, 1, 2);
}
