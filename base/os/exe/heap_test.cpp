/*
 * Exercises the heap entry points at their edges: the size limit, zero bytes, null blocks and
 * in-place resizing. Sizes get at-least checks because MemSize reports usable bytes, which can
 * exceed the request.
 */
#include "base/os/exe/heap.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Heap, LimitIsCheckedBeforeAllocating) {
  // MAX_ALLOC - 1, the largest size that passes the strict check.
  void *big = MEM_ALLOC(0x7FFFFFFE, 0);
  ASSERT_NE(big, nullptr);
  EXPECT_GE(MemSize(big), 0x7FFFFFFEu);
  MemFree(big);
  EXPECT_EXIT(MEM_ALLOC(0x7FFFFFFF, 0), testing::ExitedWithCode(1), "bytes < MAX_ALLOC");
  void *small = MEM_ALLOC(8, 0);
  EXPECT_EXIT(MEM_REALLOC(small, 0x7FFFFFFF, 0), testing::ExitedWithCode(1), "bytes < MAX_ALLOC");
  // The failing calls ran in child processes, so this block is still live here.
  MemFree(small);
}

TEST(Heap, ZeroBytesAndNull) {
  void *block = MEM_ALLOC(0, 0);
  EXPECT_NE(block, nullptr);
  MemFree(block);
  MemFree(nullptr);
  EXPECT_EQ(MemSize(nullptr), 0u);
}

TEST(Heap, ReallocOfNullZeroFills) {
  auto *p = static_cast<unsigned char *>(MEM_REALLOC(nullptr, 4096, MEM_FLAG_ZERO));
  for (size_t i = 0; i < 4096; ++i)
    ASSERT_EQ(p[i], 0) << i;
  EXPECT_GE(MemSize(p), 4096u);
  MemFree(p);
}

TEST(Heap, InPlaceReallocFailsWithoutTouchingTheBlock) {
  auto *p = static_cast<unsigned char *>(MEM_ALLOC(64, 0));
  memset(p, 0xAB, 64);
  size_t size = MemSize(p);
  // A 64-byte block has far less slack than 1 MiB, so null returns before realloc is reached.
  EXPECT_EQ(MEM_REALLOC(p, 1 << 20, MEM_FLAG_INPLACE), nullptr);
  EXPECT_EQ(MemSize(p), size);
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(p[i], 0xAB);
  // Shrinking always succeeds in place.
  EXPECT_EQ(MEM_REALLOC(p, 16, MEM_FLAG_INPLACE), p);
  // A moving reallocation keeps the contents.
  p = static_cast<unsigned char *>(MEM_REALLOC(p, 1 << 20, 0));
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(p[i], 0xAB);
  MemFree(p);
}

TEST(Heap, DupCopies) {
  const char text[] = "block";
  // sizeof(text) is 6, so the terminator is copied too.
  char *copy = static_cast<char *>(MEM_DUP(text, sizeof(text), 0));
  EXPECT_STREQ(copy, "block");
  MemFree(copy);
}
