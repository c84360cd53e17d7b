/*
 * Keeps a whole chain of image levels in one heap block: a table of level pointers, an optional
 * palette, then the level data with the smallest level first. ImgMemCalcLayout sizes the parts and
 * ImgMemSetLevels fills in the table, for new blocks as well as resized ones. Table slots beyond
 * the last level are null; resizing counts levels by them and finds the table's size from the
 * address of the smallest level. A cube is a table of six face pointers followed by six such
 * chains in the same block. The validators recompute this layout and compare a caller's pointers
 * with it.
 */
#include "engine/gr/img/imgmem.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgmem_internal.h"

namespace {

constexpr uint32_t CUBE_FACES = 6;
// How much larger than its layout a caller's block may be.
constexpr size_t VALIDATE_SLACK = 4096;

// Padded to a multiple of 4 so that each level starts on a 4-byte step from the first: a 1 x 1 RGB
// 888 level of 3 bytes takes 4.
uint32_t LevelBytes(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
  return (ImgCalcLevelSize(bitCount, blockSize, dims, level) + 3) & ~3u;
}

// 0 asks for every level.
uint32_t CountLevels(Coord2u dims, uint32_t requested) {
  uint32_t levels = ImgCalcLevelCount(dims);
  // A request for more levels than the dimensions allow is cut to the full count.
  if (requested && requested < levels)
    levels = requested;
  ASSERT(levels);
  return levels;
}

void CheckBlockSize(Coord2u blockSize) {
  ASSERT(MathIsPow2(blockSize.x));
  ASSERT(MathIsPow2(blockSize.y));
}

// Each face's table must stay aligned for its pointers, so a face's data
// is padded to the slot width.
size_t CubeFaceBytes(const ImgMemLayout &layout) {
  // The rounding mask works only while the slot width is a power of two. With 8-byte slots, 12
  // bytes of data would take 16.
  return (size_t)layout.tableBytes +
         (((size_t)layout.dataBytes + IMG_MEM_SLOT_BYTES - 1) & ~(size_t)(IMG_MEM_SLOT_BYTES - 1));
}

uint32_t LevelSlots(uint32_t levels) {
  // At least five slots are spare, and small chains get 12 in total: 7 levels give 12 slots, 9
  // give 14. The spare slots let ImgMemReallocEx add levels without a larger table.
  return levels + 5 > 12 ? levels + 5 : 12;
}

// Whether the levels and spare slots of one chain inside a block of
// `usable` bytes from `start` are where the layout puts them.
bool CheckLevels(uintptr_t start, const ImgChain &chain, uint32_t bitCount, Coord2u blockSize,
                 uint32_t levelSlots, size_t firstOffset) {
  size_t offset = firstOffset;
  // Walks from the smallest level up, in the order ImgMemSetLevels lays them out.
  for (uint32_t level = chain.levels; level-- > 0;) {
    if ((uintptr_t)chain.bits[level] != start + offset)
      return false;
    offset += LevelBytes(bitCount, blockSize, chain.dims, level);
  }
  for (uint32_t slot = chain.levels; slot < levelSlots; ++slot) {
    if (chain.bits[slot])
      return false;
  }
  return true;
}

}  // namespace

ImgMemLayout ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                              uint32_t levelSlots, bool hasPalette) {
  // Strictly greater, so that at least one null slot ends the table.
  ASSERT(levelSlots > levels);
  ImgMemLayout layout;
  layout.tableBytes = levelSlots * IMG_MEM_SLOT_BYTES;
  layout.paletteBytes = hasPalette ? IMG_PALETTE_BYTES : 0;
  layout.dataBytes = 0;
  for (uint32_t level = levels; level-- > 0;)
    layout.dataBytes += LevelBytes(bitCount, blockSize, dims, level);
  return layout;
}

void ImgMemSetLevels(void **chain, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                     uint32_t levels, uint32_t levelSlots, uint32_t firstOffset) {
  uint8_t *block = (uint8_t *)chain;
  uint32_t offset = firstOffset;
  for (uint32_t level = levels; level-- > 0;) {
    // Offsets count from the start of the table, so firstOffset has to include the table and any
    // palette.
    chain[level] = block + offset;
    offset += LevelBytes(bitCount, blockSize, dims, level);
  }
  for (uint32_t slot = levels; slot < levelSlots; ++slot)
    chain[slot] = nullptr;
}

// A non-null palette both asks for palette space and receives its address. That address lies
// inside the chain's block, so it is released with the chain and must not be freed by itself.
void **ImgMemAllocEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                     void **palette) {
  CheckBlockSize(blockSize);
  levels = CountLevels(dims, levels);
  uint32_t levelSlots = LevelSlots(levels);
  ImgMemLayout layout = ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, palette);
  void **chain =
      (void **)MEM_ALLOC((size_t)layout.tableBytes + layout.paletteBytes + layout.dataBytes, 0);
  ImgMemSetLevels(chain, bitCount, blockSize, dims, levels, levelSlots,
                  layout.tableBytes + layout.paletteBytes);
  if (palette)
    *palette = (uint8_t *)chain + layout.tableBytes;
  return chain;
}

void **ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, void **palette) {
  ASSERT(format < GR_FORMATS);
  // For a format without a palette the caller's pointer is cleared, and no space is reserved.
  if (palette && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
    *palette = nullptr;
    palette = nullptr;
  }
  return ImgMemAllocEx(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels,
                       palette);
}

void ***ImgMemAllocCubeEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels) {
  CheckBlockSize(blockSize);
  levels = CountLevels(dims, levels);
  uint32_t levelSlots = LevelSlots(levels);
  ImgMemLayout layout = ImgMemCalcLayout(bitCount, blockSize, dims, levels, levelSlots, false);
  ASSERT(!layout.paletteBytes);
  size_t faceBytes = CubeFaceBytes(layout);
  // Six face pointers plus six padded faces, all released by freeing the cube pointer.
  void ***cube = (void ***)MEM_ALLOC((faceBytes + IMG_MEM_SLOT_BYTES) * CUBE_FACES, 0);
  uint8_t *faces = (uint8_t *)cube + CUBE_FACES * IMG_MEM_SLOT_BYTES;
  for (uint32_t face = 0; face < CUBE_FACES; ++face) {
    void **chain = (void **)(faces + face * faceBytes);
    cube[face] = chain;
    // Offsets are relative to the face's own table, so a face is laid out like a single chain
    // without a palette.
    ImgMemSetLevels(chain, bitCount, blockSize, dims, levels, levelSlots, layout.tableBytes);
  }
  return cube;
}

void ***ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels) {
  ASSERT(format < GR_FORMATS);
  ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
  return ImgMemAllocCubeEx(ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims, levels);
}

// Returns the chain to use from now on, which may be a different block; the old pointer is then no
// longer valid. The chain must have no palette, because its bytes would be counted as table slots.
void **ImgMemReallocEx(void **chain, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                       uint32_t levels) {
  CheckBlockSize(blockSize);
  uint32_t newLevels = CountLevels(dims, levels);
  uint32_t prevLevels = 0;
  // Relies on the null slot that follows the last level.
  while (chain[prevLevels])
    ++prevLevels;
  ASSERT(prevLevels);
  // An equal count returns the chain untouched, without comparing dims.
  if (newLevels == prevLevels)
    return chain;

  // The smallest level sits right behind the table: its offset gives the
  // slot count.
  uint32_t slotCount =
      (uint32_t)(((uintptr_t)chain[prevLevels - 1] - (uintptr_t)chain) / IMG_MEM_SLOT_BYTES);
  // One slot more than the levels is needed for the closing null. Keeping the old slot count
  // leaves the data at the same offset, so an in-place resize only has to rewrite the table.
  if (slotCount >= newLevels + 1) {
    ImgMemLayout layout = ImgMemCalcLayout(bitCount, blockSize, dims, newLevels, slotCount, false);
    if (MEM_REALLOC(chain, (size_t)layout.tableBytes + layout.dataBytes, MEM_FLAG_INPLACE)) {
      ImgMemSetLevels(chain, bitCount, blockSize, dims, newLevels, slotCount, layout.tableBytes);
      return chain;
    }
  }

  void **fresh = ImgMemAllocEx(bitCount, blockSize, dims, newLevels, nullptr);
  uint32_t kept = newLevels < prevLevels ? newLevels : prevLevels;
  for (uint32_t i = 0; i < kept; ++i) {
    // Matched from the smallest level up.
    uint32_t newLevel = newLevels - 1 - i;
    uint32_t oldLevel = prevLevels - 1 - i;
    MemCopy(fresh[newLevel], chain[oldLevel],
            ImgCalcLevelSize(bitCount, blockSize, dims, newLevel));
  }
  // Freed only after the copy, which still reads from it.
  MemFree(chain);
  return fresh;
}

void **ImgMemRealloc(void **chain, uint32_t format, Coord2u dims, uint32_t levels) {
  ASSERT(format < GR_FORMATS);
  ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
  return ImgMemReallocEx(chain, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims,
                         levels);
}

bool ImgMemValidate(const ImgMemValidateInfo &info) {
  if (!info.chain)
    return false;
  ASSERT(info.format < GR_FORMATS);
  uint32_t bitCount = ImgFmtGetBitCount(info.format);
  Coord2u blockSize = ImgFmtGetBlockSize(info.format);
  bool hasPalette = info.wantPalette && (ImgFmtClassify(info.format) & IMG_FMT_PALETTED);
  size_t paletteBytes = hasPalette ? IMG_PALETTE_BYTES : 0;
  uint32_t levels = CountLevels(info.dims, info.levels);

  size_t usable = MemSize(info.chain);
  // The block must be larger than levels + 1 slots before the table entry of the smallest level is
  // read.
  if (usable <= (size_t)IMG_MEM_SLOT_BYTES * levels + IMG_MEM_SLOT_BYTES)
    return false;

  uintptr_t start = (uintptr_t)info.chain;
  uintptr_t smallest = (uintptr_t)info.chain[levels - 1];
  // Rules out addresses that would make the subtraction below wrap around.
  if (smallest < start + paletteBytes || smallest - start > usable)
    return false;
  // The table size is not stored, so it is worked out from where the data starts. A remainder lost
  // in the division shows up in CheckLevels, where the smallest level then misses its expected
  // address.
  size_t slotCount = (smallest - paletteBytes - start) / IMG_MEM_SLOT_BYTES;
  if (slotCount <= levels)
    return false;

  ImgMemLayout layout =
      ImgMemCalcLayout(bitCount, blockSize, info.dims, levels, (uint32_t)slotCount, hasPalette);
  size_t total = (size_t)layout.tableBytes + layout.paletteBytes + layout.dataBytes;
  if (usable < total || usable > total + VALIDATE_SLACK)
    return false;
  ImgChain chain = {info.chain, info.dims, nullptr, levels};
  return CheckLevels(start, chain, bitCount, blockSize, (uint32_t)slotCount,
                     layout.tableBytes + layout.paletteBytes);
}

bool ImgMemValidateCubeEx(void ***cube, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                          uint32_t levels) {
  if (!cube)
    return false;
  CheckBlockSize(blockSize);
  levels = CountLevels(dims, levels);
  size_t usable = MemSize(cube);
  size_t facesStart = CUBE_FACES * IMG_MEM_SLOT_BYTES;
  if (usable <= (size_t)IMG_MEM_SLOT_BYTES * levels + IMG_MEM_SLOT_BYTES + facesStart)
    return false;

  uintptr_t start = (uintptr_t)cube;
  // Computed from the block's start instead of read from cube[0], which has not been checked yet.
  void **face0 = (void **)(start + facesStart);
  uintptr_t smallest = (uintptr_t)face0[levels - 1];
  if (smallest < start + facesStart || smallest - start > usable)
    return false;
  // Taken from face 0 and applied to all six, so faces with differing table sizes are rejected.
  size_t slotCount = (smallest - start - facesStart) / IMG_MEM_SLOT_BYTES;
  if (slotCount <= levels)
    return false;

  ImgMemLayout layout =
      ImgMemCalcLayout(bitCount, blockSize, dims, levels, (uint32_t)slotCount, false);
  size_t faceBytes = CubeFaceBytes(layout);
  if (usable < CUBE_FACES * faceBytes + facesStart ||
      usable > CUBE_FACES * faceBytes + facesStart + VALIDATE_SLACK)
    return false;
  for (uint32_t face = 0; face < CUBE_FACES; ++face) {
    uintptr_t faceStart = start + facesStart + face * faceBytes;
    // The face pointer must equal the computed address before CheckLevels reads through it.
    if ((uintptr_t)cube[face] != faceStart)
      return false;
    ImgChain chain = {cube[face], dims, nullptr, levels};
    if (!CheckLevels(faceStart, chain, bitCount, blockSize, (uint32_t)slotCount, layout.tableBytes))
      return false;
  }
  return true;
}

bool ImgMemValidateCube(void ***cube, uint32_t format, Coord2u dims, uint32_t levels) {
  ASSERT(format < GR_FORMATS);
  ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
  return ImgMemValidateCubeEx(cube, ImgFmtGetBitCount(format), ImgFmtGetBlockSize(format), dims,
                              levels);
}
