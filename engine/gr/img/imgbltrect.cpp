// Copying a rectangle between level chains.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/math.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgblt_internal.h"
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

void Rebuild(void *const *destBits, uint32_t destFormat, Coord2u destDims,
             const uint32_t *destPitches, Coord2u destBlock, uint32_t destBlockBytes, uint32_t x0,
             uint32_t y0, uint32_t x1, uint32_t y1, uint32_t level) {
  ImgBltRebuildRegion(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes,
                      Rect2u{x0, y0, x1, y1}, level);
}

}  // namespace

void ImgBltRect(void *const *destBits, const void *destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t *destPitches,
                const void *const *sourceBits, const void *sourcePalette, uint32_t sourceFormat,
                Rect2u sourceRect, Coord2u sourceDims, const uint32_t *sourcePitches,
                uint32_t levels, uint32_t bltFlags, uint32_t *passes) {
  ImgBltPasses p;
  ImgBltTakePalettes(&p, destPalette, destFormat, sourcePalette, sourceFormat);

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

  Coord2u destBlock = ImgFmtGetBlockSize(destFormat);
  Coord2u sourceBlock = ImgFmtGetBlockSize(sourceFormat);
  uint32_t destLogX = MathHighBitPos(destBlock.x);
  uint32_t destLogY = MathHighBitPos(destBlock.y);
  uint32_t sourceLogX = MathHighBitPos(sourceBlock.x);
  uint32_t sourceLogY = MathHighBitPos(sourceBlock.y);
  uint32_t destBlockMaskX = destBlock.x - 1;
  uint32_t destBlockMaskY = destBlock.y - 1;
  uint32_t sourceBlockMaskX = sourceBlock.x - 1;
  uint32_t sourceBlockMaskY = sourceBlock.y - 1;
  uint32_t destBlockBytes = (ImgFmtGetBitCount(destFormat) << (destLogX + destLogY)) / 8;
  uint32_t sourceBlockBytes = (ImgFmtGetBitCount(sourceFormat) << (sourceLogX + sourceLogY)) / 8;
  ASSERT(!(destDims.x & destBlockMaskX));
  ASSERT(!(destDims.y & destBlockMaskY));
  ASSERT(!(sourceDims.x & sourceBlockMaskX));
  ASSERT(!(sourceDims.y & sourceBlockMaskY));

  // Cut at the destination's edge, and at the source's so that nothing is
  // read from beyond it.
  uint32_t w = sourceRect.x1 - sourceRect.x0;
  uint32_t h = sourceRect.y1 - sourceRect.y0;
  w = w < destDims.x - destPos.x ? w : destDims.x - destPos.x;
  h = h < destDims.y - destPos.y ? h : destDims.y - destPos.y;
  w = w < sourceDims.x - sourceRect.x0 ? w : sourceDims.x - sourceRect.x0;
  h = h < sourceDims.y - sourceRect.y0 ? h : sourceDims.y - sourceRect.y0;
  Rect2u destRect = {destPos.x, destPos.y, destPos.x + w, destPos.y + h};
  ASSERT(levels);
  ASSERT(!(destRect.x0 & destBlockMaskX));
  ASSERT(!(destRect.y0 & destBlockMaskY));
  ASSERT(!(destRect.x1 & destBlockMaskX));
  ASSERT(!(destRect.y1 & destBlockMaskY));
  ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
  ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
  ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
  ASSERT(!(sourceRect.y1 & sourceBlockMaskY));

  ImgBltSetUpPasses(&p, destFormat, sourceFormat, bltFlags, w * h);
  ASSERT(levels < MAX_LEVEL_COUNT);
  uint32_t destCalc[MAX_LEVEL_COUNT];
  uint32_t sourceCalc[MAX_LEVEL_COUNT];
  if (!destPitches) {
    ImgBltCalcPitches(destFormat, destDims.x, levels, destCalc);
    destPitches = destCalc;
  }
  if (!sourcePitches) {
    ImgBltCalcPitches(sourceFormat, sourceDims.x, levels, sourceCalc);
    sourcePitches = sourceCalc;
  }
  ImgBltBuildInverse(&p);

  BltAxis axis[2] = {
      {destRect.x0 >> destLogX, 0, 1, destRect.x1 >> destLogX, destRect.x1 >> destLogX,
       sourceRect.x0 >> sourceLogX, 0, 1, destLogX, sourceLogX},
      {destRect.y0 >> destLogY, 0, 1, destRect.y1 >> destLogY, destRect.y1 >> destLogY,
       sourceRect.y0 >> sourceLogY, 0, 1, destLogY, sourceLogY},
  };

  uint32_t level = 0;
  while (level < levels) {
    // The first whole blocks of both starts, moved on to the same pixel
    // where the block widths differ.
    uint32_t destFirst[2];
    uint32_t sourceFirst[2];
    for (uint32_t i = 0; i < 2; ++i) {
      BltAxis &a = axis[i];
      destFirst[i] = a.destStart + (a.destNum != 0);
      sourceFirst[i] = a.sourceStart + (a.sourceNum != 0);
      uint32_t rd = a.destNum ? a.destDen - a.destNum : 0;
      uint32_t rs = a.sourceNum ? a.sourceDen - a.sourceNum : 0;
      uint32_t den = a.sourceDen * a.destDen;
      if (a.sourceLog < a.destLog)
        sourceFirst[i] +=
            (((rd * a.sourceDen) << (a.destLog - a.sourceLog)) - rs * a.destDen) / den;
      else if (a.destLog < a.sourceLog)
        destFirst[i] += (((rs * a.destDen) << (a.sourceLog - a.destLog)) - rd * a.sourceDen) / den;
    }
    if (axis[0].destEndFloor <= destFirst[0] || axis[1].destEndFloor <= destFirst[1]) {
      ASSERT(level);  // nothing to copy
      break;
    }

    ASSERT(destBits[level]);
    ASSERT(sourceBits[level]);
    Coord2u dims((axis[0].destEndFloor - destFirst[0]) << destLogX,
                 (axis[1].destEndFloor - destFirst[1]) << destLogY);
    uint8_t *dest = (uint8_t *)destBits[level] + (size_t)destFirst[1] * destPitches[level] +
                    (size_t)destFirst[0] * destBlockBytes;
    const uint8_t *source = (const uint8_t *)sourceBits[level] +
                            (size_t)sourceFirst[1] * sourcePitches[level] +
                            (size_t)sourceFirst[0] * sourceBlockBytes;
    ImgBltRunPasses(p, dest, destPitches[level], source, sourcePitches[level], dims);

    // The parts of the rectangle the whole blocks missed.
    const BltAxis &x = axis[0];
    const BltAxis &y = axis[1];
    if (y.destStart < destFirst[1])
      Rebuild(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, x.destStart,
              y.destStart, x.destEndCeil, destFirst[1], level);
    if (y.destEndFloor < y.destEndCeil)
      Rebuild(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, x.destStart,
              y.destEndFloor, x.destEndCeil, y.destEndCeil, level);
    if (x.destStart < destFirst[0] && destFirst[1] < y.destEndFloor)
      Rebuild(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, x.destStart,
              destFirst[1], destFirst[0], y.destEndFloor, level);
    if (x.destEndFloor < x.destEndCeil && destFirst[1] < y.destEndFloor)
      Rebuild(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes,
              x.destEndFloor, destFirst[1], x.destEndCeil, y.destEndFloor, level);

    if (++level == levels)
      break;
    bool same = true;
    for (BltAxis &a : axis) {
      HalveStart(&a.destStart, &a.destNum, &a.destDen);
      HalveStart(&a.sourceStart, &a.sourceNum, &a.sourceDen);
      a.destEndFloor >>= 1;
      a.destEndCeil = (a.destEndCeil + 1) / 2;
      same = same && a.destEndFloor > a.destStart && SameOffset(a);
    }
    if (!same)
      break;
  }

  // The levels the direct copy did not reach are rebuilt whole.
  for (; level < levels; ++level) {
    Rebuild(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes,
            axis[0].destStart, axis[1].destStart, axis[0].destEndCeil, axis[1].destEndCeil, level);
    for (BltAxis &a : axis) {
      a.destStart >>= 1;
      a.destEndCeil = (a.destEndCeil + 1) / 2;
    }
  }

  ImgBltTearDownPasses(&p, passes);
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
