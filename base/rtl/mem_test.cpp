/*
 * Checks the memory helpers on small buffers whose expected bytes can be worked out by hand.
 * Comparison results must be exactly -1, 0 or 1, and overlapping ranges must work in MemMove but
 * end the process in MemCopy.
 */
#include "base/rtl/mem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using testing::HasSubstr;

TEST(Mem, CmpOrdersByFirstDifferingUnsignedByte) {
  struct Case {
    const char *a, *b;
    size_t bytes;
    int expected;
  } cases[] = {
      {"", "", 0, 0},
      {"abcdefgh", "abcdefgh", 8, 0},
      {"abcdefgX", "abcdefgY", 8, -1},
      {"abcdefgY", "abcdefgX", 8, 1},
      // The first difference decides, not the later ones.
      {"abXzzzzz", "abYaaaaa", 8, -1},
      // Bytes are unsigned: 0x80 sorts above 0x01.
      {"abcd\x80", "abcd\x01", 5, 1},
      {"\x01", "\xff", 1, -1},
      // Only `bytes` bytes are compared.
      {"abcdeX", "abcdeY", 5, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MemCmp(c.a, c.b, c.bytes), c.expected) << c.a << " / " << c.b << " / " << c.bytes;
  }
}

TEST(Mem, MoveHandlesOverlapBothWays) {
  char buf[] = "0123456789";
  // Bytes 2 to 7 receive "012345". A plain forward copy would reread bytes it had just written and
  // repeat "01".
  MemMove(buf + 2, buf, 6);
  EXPECT_STREQ(buf, "0101234589");
  char buf2[] = "0123456789";
  MemMove(buf2, buf2 + 3, 7);
  EXPECT_STREQ(buf2, "3456789789");
}

TEST(Mem, CopySetZeroAndPlainBlocks) {
  auto *block = static_cast<unsigned char *>(MemAllocPlain(16));
  MemSet(block, 0xAB, 16);
  // Clears bytes 4 to 11 only, so a fill running past either end shows up in the loop below.
  MemZero(block + 4, 8);
  unsigned char copy[16];
  MemCopy(copy, block, 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(copy[i], (i >= 4 && i < 12) ? 0 : 0xAB) << i;
  // Empty operations on null pointers are allowed.
  MemCopy(nullptr, nullptr, 0);
  MemZero(nullptr, 0);
  MemFreePlain(block);
}

TEST(MemDeathTest, CopyRefusesOverlappingRanges) {
  char buf[16] = {};
  const char *text = "Assertion: (dest + count <= source) || (source + count <= dest)";
  EXPECT_EXIT(MemCopy(buf + 1, buf, 4), testing::ExitedWithCode(1), HasSubstr(text));
  // The destination ends at buf + 4, one byte into the source.
  EXPECT_EXIT(MemCopy(buf, buf + 3, 4), testing::ExitedWithCode(1), HasSubstr(text));
  // Adjacent ranges do not overlap.
  MemCopy(buf + 4, buf, 4);
}
