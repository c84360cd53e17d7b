#include "base/rtl/crc.h"
#include "base/rtl/cpu.h"
#include "base/rtl/crc_internal.h"
#include "testing/python.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, "123456789", 0), 0u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  EXPECT_EQ(Crc32(0x12345678, nullptr, 0), 0x12345678u);
  // Chained over the pieces equals one pass over the whole, at every split.
  for (size_t split = 0; split <= 9; ++split) {
    const char *text = "123456789";
    EXPECT_EQ(Crc32(Crc32(0, text, split), text + split, 9 - split), 0xCBF43926u) << split;
  }
}

// One bit at a time, as the polynomial defines it: shares nothing with the
// tables or the folding constants.
static uint32_t CrcBitwise(uint32_t crc, const uint8_t *p, size_t bytes) {
  crc = ~crc;
  for (size_t i = 0; i < bytes; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

namespace {

struct Crc32Way {
  const char *name;
  Crc32Function crc;
  uint32_t needs;  // CpuFeatures() bits
};

void PrintTo(const Crc32Way &way, std::ostream *os) { *os << way.name; }

const Crc32Way CRC32_WAYS[] = {
    {"table", Crc32Portable, 0},
    {"clmul_sse", Crc32Clmul, CPU_PCLMUL},
    {"clmul_vex", Crc32ClmulVex, CPU_PCLMUL | CPU_AVX},
    {"vpclmul256", Crc32Vpclmul256, CPU_PCLMUL | CPU_AVX | CPU_VPCLMUL},
    {"vpclmul512", Crc32Vpclmul512, CPU_PCLMUL | CPU_AVX | CPU_VPCLMUL | CPU_AVX512},
};

class Crc32Path : public testing::TestWithParam<Crc32Way> {
protected:
  void SetUp() override {
    if ((CpuFeatures() & GetParam().needs) != GetParam().needs)
      GTEST_SKIP() << GetParam().name
                   << " needs CPU features this CPU lacks (or YV_CPU_MASK masks)";
  }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Ways, Crc32Path, testing::ValuesIn(CRC32_WAYS),
                         [](const testing::TestParamInfo<Crc32Way> &info) {
                           return info.param.name;
                         });

// Against the bitwise checksum on every length up to 300 bytes at every
// alignment of a 64-byte line (the table's sixteen-byte steps and its byte
// tail, the folding's 16- to 256-byte steps), and on long runs where the
// loops turn many times.
TEST_P(Crc32Path, MatchesBitwise) {
  const Crc32Way &way = GetParam();
  std::mt19937 rng(5);
  alignas(64) static uint8_t data[64 + 300 + 4096];
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  static const uint8_t CHECK[] = "123456789";
  EXPECT_EQ(way.crc(0, CHECK, 9), 0xCBF43926u);
  for (size_t align = 0; align < 64; ++align) {
    for (size_t bytes = 0; bytes <= 300; ++bytes) {
      uint32_t start = bytes % 2 ? (uint32_t)rng() : 0;
      ASSERT_EQ(way.crc(start, data + align, bytes), CrcBitwise(start, data + align, bytes))
          << "align " << align << " bytes " << bytes << " start " << start;
    }
  }
  for (size_t bytes : {1000u, 4095u, 4096u, 4160u}) {
    uint32_t start = (uint32_t)rng();
    EXPECT_EQ(way.crc(start, data + 3, bytes), CrcBitwise(start, data + 3, bytes)) << bytes;
  }
}

// Against the table, which the test above holds to the bitwise checksum, on
// the lengths where the vector loops' turns and tails meet: every length to
// 1,024 at every alignment, every length to 4,096 at a varying one, and a few
// large ones, each from a random register.
TEST_P(Crc32Path, MatchesTable) {
  const Crc32Way &way = GetParam();
  if (way.crc == Crc32Portable)
    GTEST_SKIP() << "the table is the reference here";
  std::mt19937 rng(69);
  std::vector<uint8_t> buffer((1 << 20) + 1024);
  for (uint8_t &b : buffer)
    b = (uint8_t)rng();
  uint8_t *line = buffer.data() + (64 - (uintptr_t)buffer.data() % 64);
  for (size_t bytes = 0; bytes <= 4096; ++bytes) {
    size_t aligns = bytes <= 1024 ? 64 : 1;
    for (size_t k = 0; k < aligns; ++k) {
      size_t align = aligns == 1 ? bytes * 7 % 64 : k;
      uint32_t start = (uint32_t)rng();
      ASSERT_EQ(way.crc(start, line + align, bytes), Crc32Portable(start, line + align, bytes))
          << "align " << align << " bytes " << bytes << " start " << start;
    }
  }
  for (size_t bytes : {65536u, 65537u, 65791u, 99999u, 1u << 19}) {
    size_t align = rng() % 64;
    uint32_t start = (uint32_t)rng();
    EXPECT_EQ(way.crc(start, line + align, bytes), Crc32Portable(start, line + align, bytes))
        << "align " << align << " bytes " << bytes;
  }
}

// YV_CPU_MASK names turn off the faster ways one by one, down to the table.
TEST(Crc32, MaskPicksWay) {
  const struct {
    const char *mask;
    Crc32Function expect;
  } CASES[] = {
      {"", Crc32Vpclmul512},
      {"sha", Crc32Vpclmul512},
      {"avx512", Crc32Vpclmul256},
      {"vpclmul", Crc32ClmulVex},
      {"avx512,vpclmul", Crc32ClmulVex},
      {"avx", Crc32Clmul},
      {"pclmul", Crc32Portable},
      {"all", Crc32Portable},
      {"avx512,,nonsense,", Crc32Vpclmul256},
      {"avx5", Crc32Vpclmul512},  // names match whole
  };
  for (const auto &c : CASES)
    EXPECT_EQ(Crc32Pick(~CpuMaskBits(c.mask)), c.expect) << '"' << c.mask << '"';
}

TEST(Crc32DeathTest, NullDataWithLength) {
  EXPECT_EXIT(Crc32(0, nullptr, 1), testing::ExitedWithCode(1),
              testing::HasSubstr("Assertion: data || !bytes\n"));
}

// Random slices with random start values, checked against Python's zlib.
TEST(Crc32, AgreesWithZlib) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no " << PYTHON;

  std::mt19937 rng(77);
  std::vector<uint8_t> data(1 << 20);
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  struct Slice {
    size_t offset, bytes;
    uint32_t start;
  };
  std::vector<Slice> slices;
  for (int i = 0; i < 300; ++i) {
    size_t bytes = i < 100 ? (size_t)i : rng() % (i < 290 ? 5000 : data.size());
    size_t offset = rng() % (data.size() - bytes + 1);
    uint32_t start = (i % 3 == 0) ? 0 : (uint32_t)rng();
    slices.push_back({offset, bytes, start});
  }

  std::string dataPath = testing::TempDir() + "crc_data.bin";
  FILE *f = fopen(dataPath.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
  fclose(f);

  std::string input = dataPath + "\n";
  for (const Slice &s : slices)
    input += std::to_string(s.offset) + " " + std::to_string(s.bytes) + " " + std::to_string(s.start) + "\n";
  std::vector<std::string> lines = PythonRun(
      "import sys, zlib\n"
      "d = open(sys.stdin.readline().strip(), 'rb').read()\n"
      "for line in sys.stdin:\n"
      "    o, n, s = map(int, line.split())\n"
      "    print(zlib.crc32(d[o:o + n], s))\n",
      input);
  ASSERT_EQ(lines.size(), slices.size());
  for (size_t k = 0; k < slices.size(); ++k) {
    const Slice &s = slices[k];
    EXPECT_EQ(Crc32(s.start, data.data() + s.offset, s.bytes), (uint32_t)std::stoul(lines[k]))
        << s.offset << " " << s.bytes << " " << s.start;
  }
  remove(dataPath.c_str());
}
