#include "base/services/bitstream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "base/os/exe/heap.h"

using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

std::vector<uint8_t> Bytes(const TArray<uint8_t> &a) {
  return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

}  // namespace

TEST(BitWriter, StoredLayout) {
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> writes;  // (bits, value)
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{{3, 5}, {5, 1}}, {0x0D}},
      {{{1, 1}}, {0x01}},
      {{{32, 0x12345678}}, {0x78, 0x56, 0x34, 0x12}},
      {{{4, 0xA}, {12, 0xBCD}}, {0xDA, 0xBC}},
      {{{0, 0}}, {}},
      {{}, {}},
      // A full 32-bit value on top of 7 held bits, then padding.
      {{{7, 0x55}, {32, 0xFFFFFFFF}, {2, 2}}, {0xD5, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}},
      {{{9, 0x1FF}}, {0xFF, 0x01}},
  };
  for (const Case &c : cases) {
    TArray<uint8_t> out;
    CBitWriter w;
    w.SetTarget(&out);
    for (auto [bits, value] : c.writes)
      w.Write(bits, value);
    w.Flush();
    EXPECT_THAT(Bytes(out), ElementsAreArray(c.bytes));
    // A second flush adds nothing.
    w.Flush();
    EXPECT_EQ(out.Count(), c.bytes.size());
  }
}

TEST(BitReader, ReadsPastTheEndAsZerosAndFlagsIt) {
  const uint8_t data[] = {0xAB, 0xCD};
  CBitReader r;
  r.Init(data, 2);
  EXPECT_FALSE(r.IsDone());
  EXPECT_EQ(r.Read(12), 0xDABu);
  EXPECT_EQ(r.BytesRead(), 2u);
  EXPECT_FALSE(r.IsDone());  // 4 bits of the last byte are still held
  EXPECT_FALSE(r.Error());
  EXPECT_EQ(r.Read(8), 0x0Cu);
  EXPECT_TRUE(r.Error());
  EXPECT_TRUE(r.IsDone());
  EXPECT_EQ(r.Read(0), 0u);
  EXPECT_EQ(r.Read(32), 0u);
  EXPECT_TRUE(r.Error());

  // Reading nothing at the end is no error; reading something is.
  r.Init(data, 1);
  EXPECT_EQ(r.Read(8), 0xABu);
  EXPECT_TRUE(r.IsDone());
  EXPECT_EQ(r.Read(0), 0u);
  EXPECT_FALSE(r.Error());
  EXPECT_EQ(r.Read(1), 0u);
  EXPECT_TRUE(r.Error());

  // Init clears the flag; an empty or null buffer gives only errors.
  r.Init(nullptr, 0);
  EXPECT_FALSE(r.Error());
  EXPECT_TRUE(r.IsDone());
  EXPECT_EQ(r.Read(5), 0u);
  EXPECT_TRUE(r.Error());
  EXPECT_EQ(r.BytesRead(), 0u);
}

// The buffer is a heap block of exactly its size, so that the sanitizer build
// catches any read beyond it.
TEST(BitReader, NeverReadsBeyondItsBuffer) {
  for (uint32_t size : {1u, 3u, 4u, 5u, 8u, 9u}) {
    auto *block = static_cast<uint8_t *>(MEM_ALLOC(size, 0));
    for (uint32_t i = 0; i < size; ++i)
      block[i] = (uint8_t)(0xF0 + i);
    CBitReader r;
    r.Init(block, size);
    uint64_t total = 0;
    for (int i = 0; i < 8; ++i)
      total += r.Read(31);
    EXPECT_TRUE(r.Error());
    EXPECT_EQ(r.BytesRead(), size);
    EXPECT_TRUE(r.IsDone());
    EXPECT_NE(total, 0u);
    MemFree(block);
  }
}

// Random sequences of widths, checked against a plain bit-by-bit model of
// the layout, then read back.
TEST(BitStream, RandomRoundTripMatchesTheLayout) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    std::vector<bool> bits;
    TArray<uint8_t> out;
    CBitWriter w;
    w.SetTarget(&out);
    int n = (int)(rng() % 60);
    for (int i = 0; i < n; ++i) {
      uint32_t width = rng() % 33;
      uint32_t value = width == 32 ? (uint32_t)rng() : (uint32_t)rng() & ((1u << width) - 1);
      writes.push_back({width, value});
      w.Write(width, value);
      for (uint32_t b = 0; b < width; ++b)
        bits.push_back((value >> b) & 1);
    }
    w.Flush();
    std::vector<uint8_t> want((bits.size() + 7) / 8);
    for (size_t i = 0; i < bits.size(); ++i)
      want[i / 8] |= (uint8_t)(bits[i] << (i % 8));
    ASSERT_THAT(Bytes(out), ElementsAreArray(want));

    CBitReader r;
    r.InitArray(out);
    for (auto [width, value] : writes)
      ASSERT_EQ(r.Read(width), value);
    EXPECT_FALSE(r.Error());
    EXPECT_EQ(r.BytesRead(), out.Count());
    // Only padding is left.
    r.Read(bits.size() % 8 ? 8 - bits.size() % 8 : 0);
    EXPECT_TRUE(r.IsDone());
    EXPECT_FALSE(r.Error());
  }
}

TEST(BitStreamDeathTest, Preconditions) {
  TArray<uint8_t> out;
  CBitWriter w;
  auto exit1 = testing::ExitedWithCode(1);
  EXPECT_EXIT(w.Write(1, 1), exit1, HasSubstr("Assertion: m_targetArray\n"));
  EXPECT_EXIT(w.Flush(), exit1, HasSubstr("Assertion: m_targetArray\n"));
  w.SetTarget(&out);
  EXPECT_EXIT(w.Write(33, 1), exit1, HasSubstr("Assertion: count <= 8 * sizeof(unsigned)\n"));
  EXPECT_EXIT(w.Write(3, 8), exit1,
              HasSubstr("Assertion: !(value & ~MathBitMaskCreate(bitCount))\n"));
  EXPECT_EXIT(w.Write(0, 1), exit1,
              HasSubstr("Assertion: !(value & ~MathBitMaskCreate(bitCount))\n"));
  CBitReader r;
  const uint8_t data[8] = {};
  r.Init(data, 8);
  EXPECT_EXIT(r.Read(33), exit1, HasSubstr("Assertion: bitCount <= 32\n"));
}
