/*
 * Mirrors image levels in place by swapping elements, pixels or DXT blocks, and by rearranging the
 * index bits inside blocks. Static flipper objects add themselves to a shared hash table at
 * start-up, and ImgFlip looks one up by flip class and direction. It walks the levels from largest
 * to smallest in three stages: whole levels through that flipper, levels inside one block through
 * FlipInBlock, and the rest through a 32-bit buffer and the 32-bit flipper. The level index and
 * size carry over between stages, so no level returns to an earlier stage.
 */
#include "engine/gr/img/imgflip.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/math.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgblt.h"

namespace {

using FlipTable = THashTable<CImgFlipper, CImgFlipKey>;

// Built by the first flipper that registers, so it outlives them all.
FlipTable &Registry() {
  static FlipTable s_flippers;
  return s_flippers;
}

// --- Elements ------------------------------------------------------------------

void SwapBytes(uint8_t *a, uint8_t *b, uint32_t bytes) {
  // Sized for the largest element, a 16-byte DXT block; a larger `bytes` would overrun it.
  uint8_t t[16];
  memcpy(t, a, bytes);
  memcpy(a, b, bytes);
  memcpy(b, t, bytes);
}

void ReverseRow(uint8_t *row, uint32_t w, uint32_t bytes) {
  // With an odd w the middle element stays put: w = 5 swaps 0 with 4 and 1 with 3.
  for (uint32_t x = 0; x < w / 2; ++x)
    SwapBytes(row + x * bytes, row + (w - 1 - x) * bytes, bytes);
}

// Mirrors a w x h grid of elements (pixels or blocks) of `bytes` each.
void FlipElements(uint8_t *bits, uint32_t w, uint32_t h, uint32_t pitch, uint32_t bytes,
                  bool flipX, bool flipY) {
  if (!flipY) {
    for (uint32_t y = 0; y < h; ++y)
      ReverseRow(bits + (size_t)y * pitch, w, bytes);
    return;
  }
  // One swap settles two elements, so only the top half is walked. With flipX the partner sits in
  // the mirrored column: in a 5 x 3 turn, (0, 0) trades with (4, 2).
  for (uint32_t y = 0; y < h / 2; ++y) {
    uint8_t *top = bits + (size_t)y * pitch;
    uint8_t *bottom = bits + (size_t)(h - 1 - y) * pitch;
    for (uint32_t x = 0; x < w; ++x)
      SwapBytes(top + x * bytes, bottom + (flipX ? w - 1 - x : x) * bytes, bytes);
  }
  // The loop above does not reach the middle row of an odd h, which a turn must still reverse.
  if (flipX && (h & 1))
    ReverseRow(bits + (size_t)(h / 2) * pitch, w, bytes);
}

// --- Index bits inside a block ---------------------------------------------------

// perm[i] is the texel whose index bits texel i takes.
void MirrorPermutation(uint8_t perm[16], uint32_t w, uint32_t h, bool flipX, bool flipY) {
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t x = i % 4;
    uint32_t y = i / 4;
    // Texels outside w x h map to themselves and so keep their bits. A 2 x 2 turn gives perm[0] =
    // 5, perm[1] = 4, perm[4] = 1 and perm[5] = 0. The grid is four wide, so w and h must not
    // exceed 4.
    if (x < w && y < h) {
      x = flipX ? w - 1 - x : x;
      y = flipY ? h - 1 - y : y;
    }
    perm[i] = (uint8_t)(y * 4 + x);
  }
}

// Sixteen fields of `bits` bits from bit `shift` of value, rearranged.
uint64_t PermuteFields(uint64_t value, uint32_t bits, uint32_t shift, const uint8_t perm[16]) {
  uint64_t mask = ((uint64_t)1 << bits) - 1;
  // Fields are read from value and written to out, because a field that has been overwritten is
  // needed again when its partner's turn comes. Bits below shift survive because out starts as a
  // copy.
  uint64_t out = value;
  for (uint32_t i = 0; i < 16; ++i) {
    uint64_t field = (value >> (shift + bits * perm[i])) & mask;
    out = (out & ~(mask << (shift + bits * i))) | field << (shift + bits * i);
  }
  return out;
}

void PermuteColorIndices(uint8_t *colorHalf, const uint8_t perm[16]) {
  // The four bytes skipped are the two endpoint colours. Their order also selects DXT1's three or
  // four colour mode, so leaving them alone keeps the meaning of each index.
  uint8_t *indices = colorHalf + 4;
  BytePutLe32(indices, (uint32_t)PermuteFields(ByteGetLe32(indices), 2, 0, perm));
}

void PermuteExplicitAlpha(uint8_t *half, const uint8_t perm[16]) {
  BytePutLe64(half, PermuteFields(ByteGetLe64(half), 4, 0, perm));
}

// The endpoints (bits 0 to 15) stay.
void PermuteInterpAlpha(uint8_t *half, const uint8_t perm[16]) {
  // Sixteen 3-bit indices fill bits 16 to 63 exactly.
  BytePutLe64(half, PermuteFields(ByteGetLe64(half), 3, 16, perm));
}

uint32_t ClassBlockBytes(uint32_t flipClass) {
  return flipClass == IMG_FLIP_DXT1 || flipClass == IMG_FLIP_DXTA ? 8 : 16;
}

void PermuteBlock(uint8_t *block, uint32_t flipClass, const uint8_t perm[16]) {
  switch (flipClass) {
    case IMG_FLIP_DXT1: PermuteColorIndices(block, perm); break;
    case IMG_FLIP_DXT3:
      PermuteExplicitAlpha(block, perm);
      PermuteColorIndices(block + 8, perm);
      break;
    case IMG_FLIP_DXT5:
      PermuteInterpAlpha(block, perm);
      PermuteColorIndices(block + 8, perm);
      break;
    case IMG_FLIP_DXTA: PermuteInterpAlpha(block, perm); break;
      DEFAULT_FATAL(flipClass);
  }
}

void FlipInBlock(void *block, uint32_t flipClass, Coord2u dims, bool flipX, bool flipY) {
  ASSERT(dims.x);
  ASSERT(dims.y);
  // Mirroring across a single texel changes nothing, so a 1 x 4 area flipped only horizontally
  // stops here.
  if ((!flipX || dims.x == 1) && (!flipY || dims.y == 1))
    return;
  uint8_t perm[16];
  MirrorPermutation(perm, dims.x, dims.y, flipX, flipY);
  PermuteBlock((uint8_t *)block, flipClass, perm);
}

// --- Flippers --------------------------------------------------------------------

class CPixelFlipper : public CImgFlipper {
public:
  using CImgFlipper::CImgFlipper;

  void Flip(void *bits, Coord2u dims, uint32_t pitch) const override {
    // The flip class is the pixel's bit count here: 24 gives 3-byte elements.
    FlipElements((uint8_t *)bits, dims.x, dims.y, pitch, m_flipClass / 8, m_flipX, m_flipY);
  }
};

// Whole blocks change places and each block is mirrored inside.
class CBlockFlipper : public CImgFlipper {
public:
  using CImgFlipper::CImgFlipper;

  void Flip(void *bits, Coord2u dims, uint32_t pitch) const override {
    // A vertical flip moves rows, so a level 2 texels high would get its block's two unused rows
    // on top. With flipX alone rows stay where they are, and a height such as 2 is accepted.
    if (m_flipY) {
      ASSERT(!(dims.x % DXT_BLOCK_CX));
      ASSERT(!(dims.y % DXT_BLOCK_CY));
    }
    uint32_t n = (dims.x + DXT_BLOCK_CX - 1) / DXT_BLOCK_CX;
    uint32_t m = (dims.y + DXT_BLOCK_CY - 1) / DXT_BLOCK_CY;
    uint32_t bytes = ClassBlockBytes(m_flipClass);
    FlipElements((uint8_t *)bits, n, m, pitch, bytes, m_flipX, m_flipY);
    uint8_t perm[16];
    // The same 4 x 4 permutation applies to each block, so it makes no difference that the blocks
    // have already changed places.
    MirrorPermutation(perm, 4, 4, m_flipX, m_flipY);
    for (uint32_t j = 0; j < m; ++j) {
      uint8_t *block = (uint8_t *)bits + (size_t)j * pitch;
      for (uint32_t i = 0; i < n; ++i, block += bytes)
        PermuteBlock(block, m_flipClass, perm);
    }
  }
};

#define IMG_FLIPPERS(Class, flipClass, name)           \
  Class s_flip##name##X(flipClass, 1, 0);             \
  Class s_flip##name##Y(flipClass, 0, 1);             \
  Class s_flip##name##XY(flipClass, 1, 1)
IMG_FLIPPERS(CPixelFlipper, 8, 8);
IMG_FLIPPERS(CPixelFlipper, 16, 16);
IMG_FLIPPERS(CPixelFlipper, 24, 24);
IMG_FLIPPERS(CPixelFlipper, 32, 32);
IMG_FLIPPERS(CBlockFlipper, IMG_FLIP_DXT1, Dxt1);
IMG_FLIPPERS(CBlockFlipper, IMG_FLIP_DXT3, Dxt3);
IMG_FLIPPERS(CBlockFlipper, IMG_FLIP_DXT5, Dxt5);
IMG_FLIPPERS(CBlockFlipper, IMG_FLIP_DXTA, Dxta);
#undef IMG_FLIPPERS

// Block kinds (0 to 3) and bit counts (from 8 for the registered pixel flippers) share one number
// space without colliding. A compressed format without a case, such as DXTN, ends in
// DEFAULT_FATAL.
uint32_t FlipClass(uint32_t format) {
  if (!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED))
    return ImgFmtGetBitCount(format);
  switch (format) {
    case GR_FORMAT_DXT1: return IMG_FLIP_DXT1;
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: return IMG_FLIP_DXT3;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL: return IMG_FLIP_DXT5;
    case GR_FORMAT_DXTA: return IMG_FLIP_DXTA;
      DEFAULT_FATAL(format);
  }
  return 0;
}

}  // namespace

uint32_t CImgFlipKey::GetHash() const {
  // Horizontal and vertical flips of one class hash alike, and operator== tells them apart. Class
  // 24 both ways gives 2 ^ 96 ^ 4 = 102. Class 0 has no high bit to look up, hence the guard.
  uint32_t h = m_flipClass >= 8 ? MathHighBitPos(m_flipClass) : 0;
  return (m_flipX + m_flipY) ^ (m_flipClass << 2) ^ h;
}

CImgFlipper::CImgFlipper(uint32_t flipClass, uint32_t flipX, uint32_t flipY)
    : CImgFlipKey(flipClass, flipX, flipY) {
  FlipTable &table = Registry();
  // No slots means the table is not set up yet, so only the first flipper configures it, before
  // anything is added. The offset suits all flippers because m_link belongs to this base class.
  if (!table.SlotCount()) {
    table.m_maxSlots = 1024;
    table.SetLinkOffset((uint32_t)((uintptr_t)&m_link - (uintptr_t)this), 8);
  }
  table.HashAdd(this, GetHash());
}

CImgFlipper::~CImgFlipper() {
  Registry().Unlink(this);
}

const CImgFlipper *ImgFlipFind(uint32_t flipClass, uint32_t flipX, uint32_t flipY) {
  const FlipTable &table = Registry();
  // A lookup made before any flipper has registered ends here.
  if (!table.SlotCount())
    return nullptr;
  return table.Find(CImgFlipKey(flipClass, flipX, flipY));
}

uint32_t ImgFlipperCount() {
  const FlipTable &table = Registry();
  uint32_t count = 0;
  for (const CImgFlipper *f = table.Head(); f; f = table.Next(f))
    ++count;
  return count;
}

void ImgFlipBlockExplicitAlpha(void *block, Coord2u dims, bool flipX, bool flipY) {
  FlipInBlock(block, IMG_FLIP_DXT3, dims, flipX, flipY);
}

void ImgFlipBlockInterpAlpha(void *block, Coord2u dims, bool flipX, bool flipY) {
  FlipInBlock(block, IMG_FLIP_DXT5, dims, flipX, flipY);
}

void ImgFlipBlockAlphaOnly(void *block, Coord2u dims, bool flipX, bool flipY) {
  FlipInBlock(block, IMG_FLIP_DXTA, dims, flipX, flipY);
}

void ImgFlip(void *const *levels, uint32_t format, Coord2u dims, uint32_t levelCount, bool flipX,
             bool flipY) {
  // No flipper is registered for (0, 0), so going on would trip the assertion on fullFlip.
  if (!flipX && !flipY)
    return;
  Coord2u blockSize = ImgFmtGetBlockSize(format);
  uint32_t bitCount = ImgFmtGetBitCount(format);
  uint32_t flipClass = FlipClass(format);
  const CImgFlipper *fullFlip = ImgFlipFind(flipClass, flipX, flipY);
  ASSERT(fullFlip);

  // Whole levels: whole blocks wide, and high too when rows move.
  uint32_t level = 0;
  uint32_t w = dims.x;
  uint32_t h = dims.y;
  // A 16 x 8 DXT1 image flipped vertically handles 16 x 8 and 8 x 4 here; 4 x 2 ends the loop.
  for (; level < levelCount && !(w % blockSize.x) && (!flipY || !(h % blockSize.y)); ++level) {
    // For 16 texels of DXT1 at 4 bits this is 16 * 4 * 4 / 8 = 32 bytes, a row of four blocks.
    uint32_t pitch = MathRoundUp(w, blockSize.x) * bitCount * blockSize.y / 8;
    fullFlip->Flip(levels[level], Coord2u(w, h), pitch);
    w = ImgMax1(w / 2);
    h = ImgMax1(h / 2);
  }

  // Levels inside one block.
  if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED) {
    // Sizes only shrink, so once one level fits in a block the remaining ones do too.
    for (; level < levelCount && w <= DXT_BLOCK_CX && h <= DXT_BLOCK_CY; ++level) {
      FlipInBlock(levels[level], flipClass, Coord2u(w, h), flipX, flipY);
      w = ImgMax1(w / 2);
      h = ImgMax1(h / 2);
    }
  }
  if (level == levelCount)
    return;

  // The rest through ARGB 8888, encoded again on the way back.
  uint8_t *buffer = (uint8_t *)MEM_ALLOC((size_t)w * h * 4, 0);
  const CImgFlipper *bufferedFlip = ImgFlipFind(32, flipX, flipY);
  ASSERT(bufferedFlip);
  // Smaller levels stay on this path even if they fit in one block: after 8 x 2 flipped
  // vertically, 4 x 1, 2 x 1 and 1 x 1 are encoded again as well.
  for (; level < levelCount; ++level) {
    Coord2u levelDims(w, h);
    void *bufferBits[1] = {buffer};
    const void *levelBits[1] = {levels[level]};
    ImgBlt(bufferBits, nullptr, GR_FORMAT_ARGB8888, nullptr, levelBits, nullptr, format, nullptr,
           levelDims, 1, 0, nullptr);
    bufferedFlip->Flip(buffer, levelDims, w * 4);
    const void *backBits[1] = {buffer};
    ImgBlt(&levels[level], nullptr, format, nullptr, backBits, nullptr, GR_FORMAT_ARGB8888,
           nullptr, levelDims, 1, 0, nullptr);
    w = ImgMax1(w / 2);
    h = ImgMax1(h / 2);
  }
  MemFree(buffer);
}
