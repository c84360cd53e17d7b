// Image level chains: an image with its mip levels in one heap block.
//
// The block holds, in order: the level-pointer table (levelSlots pointers,
// level i's pixels in slot i, the slots past the last level 0), the palette
// (1,024 bytes, paletted formats only and only on request) and the level
// pixels, smallest level first, each level starting on a 4-byte boundary.
// With the smallest level first, the largest levels can be added or removed
// at the end of the block without moving the others. A chain is passed
// around as its table and freed with MemFree.
//
// A cube chain is one block of six face pointers followed by six plain
// chains without palette, face 0 first, each padded to the slot width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Bytes of one level-pointer slot (a process address).
constexpr uint32_t IMG_MEM_SLOT_BYTES = sizeof(void *);

struct ImgMemLayout {
  uint32_t tableBytes;
  uint32_t paletteBytes;
  uint32_t dataBytes;
};

struct ImgMemValidateInfo {
  void **chain;
  uint32_t format;
  Coord2u dims;
  uint32_t levels;  // 0: all
  bool wantPalette;
};

// levels 0 means a full chain; otherwise at most that many levels. With a
// palette out-pointer, a paletted format gets its palette space (the format
// form stores null for other formats).
void **ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, void **palette);
void **ImgMemAllocEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                     void **palette);

// Returns the six face pointers; each face is a plain chain.
void ***ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels);
void ***ImgMemAllocCubeEx(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);

// Changes the level count of a non-paletted chain to that of the new dims,
// keeping the pixels of the levels both sizes share. The chain may move.
void **ImgMemRealloc(void **chain, uint32_t format, Coord2u dims, uint32_t levels);
void **ImgMemReallocEx(void **chain, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                       uint32_t levels);

// Whether a block handed over by a caller is a well-formed chain of that
// description. Never asserts on a mismatch.
bool ImgMemValidate(const ImgMemValidateInfo &info);
bool ImgMemValidateCube(void ***cube, uint32_t format, Coord2u dims, uint32_t levels);
bool ImgMemValidateCubeEx(void ***cube, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                          uint32_t levels);

ImgMemLayout ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                              uint32_t levelSlots, bool hasPalette);
// Points the first `levels` slots at the levels, smallest first from
// firstOffset bytes into the chain's block, and zeroes the rest.
void ImgMemSetLevels(void **chain, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                     uint32_t levels, uint32_t levelSlots, uint32_t firstOffset);
