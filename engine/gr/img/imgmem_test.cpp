#include "engine/gr/img/imgmem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "base/os/exe/heap.h"
#include "engine/gr/img/imgcalc.h"

namespace {

constexpr uint32_t S = IMG_MEM_SLOT_BYTES;

size_t Offset(void **chain, uint32_t level) {
  return (size_t)((uint8_t *)chain[level] - (uint8_t *)chain);
}

TEST(ImgMem, LayoutOfFreshChains) {
  // 4 x 4 DXT1, all levels (3): 12 slots, three 8-byte levels.
  void **dxt = ImgMemAlloc(GR_FORMAT_DXT1, Coord2u(4, 4), 0, nullptr);
  EXPECT_EQ(Offset(dxt, 2), 12 * S);
  EXPECT_EQ(Offset(dxt, 1), 12 * S + 8);
  EXPECT_EQ(Offset(dxt, 0), 12 * S + 16);
  EXPECT_GE(MemSize(dxt), 12 * S + 24);
  for (uint32_t slot = 3; slot < 12; ++slot)
    EXPECT_EQ(dxt[slot], nullptr) << slot;
  MemFree(dxt);

  // 256 x 256 P 8 with palette: 9 levels, 14 slots, the palette behind them.
  void *palette = nullptr;
  void **p8 = ImgMemAlloc(GR_FORMAT_P8, Coord2u(256, 256), 0, &palette);
  EXPECT_EQ((size_t)((uint8_t *)palette - (uint8_t *)p8), 14 * S);
  EXPECT_EQ(Offset(p8, 8), 14 * S + 1024);
  EXPECT_EQ(Offset(p8, 7), 14 * S + 1028);  // 1 byte, padded to 4
  EXPECT_EQ(Offset(p8, 6), 14 * S + 1032);
  EXPECT_EQ(Offset(p8, 0), 14 * S + 1024 + 4 + 4 + 16 + 64 + 256 + 1024 + 4096 + 16384);
  EXPECT_EQ(p8[9], nullptr);
  EXPECT_EQ(p8[13], nullptr);
  MemFree(p8);

  // No palette for a format without one, even on request.
  palette = &palette;
  void **argb = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u(8, 2), 2, &palette);
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(Offset(argb, 1), 12 * S);
  EXPECT_EQ(Offset(argb, 0), 12 * S + 16);
  EXPECT_EQ(argb[2], nullptr);
  MemFree(argb);

  // An RGB 888 level of 1 x 1 takes 3 bytes; the next level starts 4 later.
  void **rgb = ImgMemAlloc(GR_FORMAT_RGB888, Coord2u(2, 2), 0, nullptr);
  EXPECT_EQ(Offset(rgb, 0) - Offset(rgb, 1), 4u);
  MemFree(rgb);

  // A long chain gets five spare slots.
  void **big = ImgMemAllocEx(8, Coord2u(1, 1), Coord2u(4096, 1), 0, nullptr);
  EXPECT_EQ(Offset(big, 12), 18 * S);
  MemFree(big);
}

TEST(ImgMem, CubeLayout) {
  void ***cube = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u(4, 4), 0);
  // 84 bytes of pixels; the next face's table starts on a slot boundary.
  size_t face = 12 * S + ((4 + 16 + 64 + S - 1) & ~(size_t)(S - 1));
  EXPECT_GE(MemSize(cube), 6 * (face + S));
  for (uint32_t f = 0; f < 6; ++f) {
    void **chain = cube[f];
    EXPECT_EQ((size_t)((uint8_t *)chain - (uint8_t *)cube), 6 * S + f * face) << f;
    EXPECT_EQ((size_t)((uint8_t *)chain[2] - (uint8_t *)chain), 12 * S);
    EXPECT_EQ((size_t)((uint8_t *)chain[0] - (uint8_t *)chain), 12 * S + 20);
    EXPECT_EQ(chain[3], nullptr);
    // Every face's pixels are its own.
    memset(chain[0], (int)f, 64);
  }
  for (uint32_t f = 0; f < 6; ++f)
    EXPECT_EQ(((uint8_t *)cube[f][0])[63], f);
  EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(4, 4), 0));
  EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(8, 8), 0));
  EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(4, 4), 2));
  void **face2 = cube[2];
  cube[2] = cube[3];
  EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(4, 4), 0));
  cube[2] = face2;
  cube[5][4] = cube[5][0];
  EXPECT_FALSE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(4, 4), 0));
  cube[5][4] = nullptr;
  EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, Coord2u(4, 4), 0));
  MemFree(cube);
  EXPECT_FALSE(ImgMemValidateCube(nullptr, GR_FORMAT_ARGB8888, Coord2u(4, 4), 0));
}

// Fills every level with bytes that tell level and position apart.
void Mark(void **chain, uint32_t format, Coord2u dims, uint32_t levels, uint8_t salt) {
  for (uint32_t level = 0; level < levels; ++level) {
    uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
    for (uint32_t i = 0; i < bytes; ++i)
      ((uint8_t *)chain[level])[i] = (uint8_t)(salt + level * 37 + i);
  }
}

bool Marked(void *level, uint32_t bytes, uint8_t salt, uint32_t oldLevel) {
  for (uint32_t i = 0; i < bytes; ++i) {
    if (((uint8_t *)level)[i] != (uint8_t)(salt + oldLevel * 37 + i))
      return false;
  }
  return true;
}

TEST(ImgMem, ReallocInPlaceKeepsOldLevels) {
  const uint32_t f = GR_FORMAT_RGB565;
  // Shrink 8 x 8 to 4 x 4: the block keeps its room, so growing back fits.
  void **chain = ImgMemAlloc(f, Coord2u(8, 8), 0, nullptr);
  void **small = ImgMemRealloc(chain, f, Coord2u(4, 4), 0);
  ASSERT_EQ(small, chain);
  EXPECT_EQ(small[3], nullptr);
  Mark(small, f, Coord2u(4, 4), 3, 5);
  void *oldLevels[3] = {small[0], small[1], small[2]};

  void **grown = ImgMemRealloc(small, f, Coord2u(8, 8), 0);
  ASSERT_EQ(grown, small);
  for (uint32_t old = 0; old < 3; ++old) {
    EXPECT_EQ(grown[old + 1], oldLevels[old]);
    EXPECT_TRUE(Marked(grown[old + 1], ImgCalcFormatLevelSize(f, Coord2u(4, 4), old), 5, old));
  }
  // The new level 0 follows the old data.
  EXPECT_EQ((uint8_t *)grown[0], (uint8_t *)oldLevels[0] + 32);
  EXPECT_EQ(grown[4], nullptr);
  EXPECT_TRUE(ImgMemValidate({grown, f, Coord2u(8, 8), 0, false}));
  // Unchanged level count: the same chain back.
  EXPECT_EQ(ImgMemRealloc(grown, f, Coord2u(8, 8), 0), grown);
  MemFree(grown);
}

TEST(ImgMem, ReallocByCopy) {
  const uint32_t f = GR_FORMAT_DXT5;
  void **chain = ImgMemAlloc(f, Coord2u(16, 16), 0, nullptr);  // 5 levels
  Mark(chain, f, Coord2u(16, 16), 5, 9);
  // More levels than the spare slots allow: a new block.
  void **grown = ImgMemRealloc(chain, f, Coord2u(1024, 1024), 0);  // 11 levels
  ASSERT_NE(grown, nullptr);
  for (uint32_t old = 0; old < 5; ++old) {
    EXPECT_TRUE(Marked(grown[old + 6], ImgCalcFormatLevelSize(f, Coord2u(16, 16), old), 9, old))
        << old;
  }
  EXPECT_TRUE(ImgMemValidate({grown, f, Coord2u(1024, 1024), 0, false}));

  // Shrinking keeps the smallest levels.
  void **shrunk = ImgMemRealloc(grown, f, Coord2u(4, 4), 0);
  EXPECT_TRUE(Marked(shrunk[0], 16, 9, 2));
  EXPECT_TRUE(Marked(shrunk[2], 16, 9, 4));
  EXPECT_EQ(shrunk[3], nullptr);
  MemFree(shrunk);
}

TEST(ImgMem, Validate) {
  const uint32_t f = GR_FORMAT_P8;
  void *palette = nullptr;
  void **chain = ImgMemAlloc(f, Coord2u(16, 8), 0, &palette);
  memset(palette, 0xFF, 1024);
  EXPECT_TRUE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  // Wrong description: palette, size, level count, format.
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, false}));
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 16), 0, true}));
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 3, true}));
  EXPECT_FALSE(ImgMemValidate({chain, GR_FORMAT_ARGB8888, Coord2u(16, 8), 0, true}));
  EXPECT_FALSE(ImgMemValidate({nullptr, f, Coord2u(16, 8), 0, true}));

  // Permuted level pointers.
  std::swap(chain[0], chain[1]);
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  std::swap(chain[0], chain[1]);
  // A non-zero slot behind the last level.
  chain[6] = chain[0];
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  chain[6] = nullptr;
  // A wild pointer in the smallest level's slot must not lead anywhere.
  void *smallest = chain[4];
  chain[4] = (void *)(uintptr_t)0x10;
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  chain[4] = (void *)~(uintptr_t)0xF;
  EXPECT_FALSE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  chain[4] = smallest;
  EXPECT_TRUE(ImgMemValidate({chain, f, Coord2u(16, 8), 0, true}));
  MemFree(chain);

  // A block up to 4,096 bytes larger than its layout is accepted; more is not.
  const Coord2u dims(4, 4);
  ImgMemLayout layout = ImgMemCalcLayout(32, Coord2u(1, 1), dims, 3, 12, false);
  size_t total = layout.tableBytes + layout.dataBytes;
  for (size_t extra : {(size_t)0, (size_t)4000, (size_t)4200}) {
    void **block = (void **)MEM_ALLOC(total + extra, 0);
    ImgMemSetLevels(block, 32, Coord2u(1, 1), dims, 3, 12, layout.tableBytes);
    bool fits = MemSize(block) <= total + 4096;
    EXPECT_EQ(ImgMemValidate({block, GR_FORMAT_ARGB8888, dims, 0, false}), fits) << extra;
    MemFree(block);
  }
  // A block too short for its layout.
  void **block = (void **)MEM_ALLOC(total - 32, 0);
  ImgMemSetLevels(block, 32, Coord2u(1, 1), dims, 3, 12, layout.tableBytes);
  EXPECT_FALSE(ImgMemValidate({block, GR_FORMAT_ARGB8888, dims, 0, false}));
  MemFree(block);
}

TEST(ImgMemDeathTest, Preconditions) {
  EXPECT_EXIT(ImgMemAllocCube(GR_FORMAT_P8, Coord2u(4, 4), 0), testing::ExitedWithCode(1),
              testing::HasSubstr("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)"));
  EXPECT_EXIT(ImgMemAllocEx(8, Coord2u(3, 1), Coord2u(4, 4), 0, nullptr),
              testing::ExitedWithCode(1), testing::HasSubstr("MathIsPow2(blockSize.x)"));
  EXPECT_EXIT(ImgMemAlloc(GR_FORMATS, Coord2u(4, 4), 0, nullptr), testing::ExitedWithCode(1),
              testing::HasSubstr("format < GR_FORMATS"));
  EXPECT_EXIT(ImgMemCalcLayout(8, Coord2u(1, 1), Coord2u(4, 4), 3, 3, false),
              testing::ExitedWithCode(1), testing::HasSubstr("levelSlots > levels"));
  EXPECT_EXIT(
      {
        void **chain = ImgMemAlloc(GR_FORMAT_L8, Coord2u(4, 4), 0, nullptr);
        chain[0] = nullptr;
        ImgMemRealloc(chain, GR_FORMAT_L8, Coord2u(8, 8), 0);
      },
      testing::ExitedWithCode(1), testing::HasSubstr("prevLevels"));
}

}  // namespace
