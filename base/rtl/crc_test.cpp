#include "base/rtl/crc.h"
#include "base/rtl/cpu.h"
#include "base/rtl/crc_internal.h"
#include "testing/python.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// Each way of computing the checksum against the bitwise one on every length
// up to 300 bytes at every alignment of a 64-byte line (the table's sixteen-
// byte steps and its byte tail, the folding's 64- and 16-byte steps), and on
// long runs where the loops turn many times.
TEST(Crc32, EveryPathMatchesBitwise) {
  struct Path {
    const char *name;
    uint32_t (*crc)(uint32_t, const void *, size_t);
    bool available;
  };
  const Path PATHS[] = {
      {"table", Crc32Portable, true},
      {"carry-less multiply", Crc32Clmul, (CpuFeatures() & CPU_PCLMUL) != 0},
  };
  std::mt19937 rng(5);
  alignas(64) uint8_t data[64 + 300 + 4096];
  for (uint8_t &b : data)
    b = (uint8_t)rng();
  for (const Path &path : PATHS) {
    SCOPED_TRACE(path.name);
    if (!path.available)
      continue;  // no carry-less multiply on this CPU (or masked)
    static const uint8_t CHECK[] = "123456789";
    EXPECT_EQ(path.crc(0, CHECK, 9), 0xCBF43926u);
    for (size_t align = 0; align < 64; ++align) {
      for (size_t bytes = 0; bytes <= 300; ++bytes) {
        uint32_t start = bytes % 2 ? (uint32_t)rng() : 0;
        ASSERT_EQ(path.crc(start, data + align, bytes), CrcBitwise(start, data + align, bytes))
            << "align " << align << " bytes " << bytes << " start " << start;
      }
    }
    for (size_t bytes : {1000u, 4095u, 4096u, 4160u}) {
      uint32_t start = (uint32_t)rng();
      EXPECT_EQ(path.crc(start, data + 3, bytes), CrcBitwise(start, data + 3, bytes)) << bytes;
    }
  }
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
