#include "base/rtl/crc.h"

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

TEST(Crc32DeathTest, NullDataWithLength) {
  EXPECT_EXIT(Crc32(0, nullptr, 1), testing::ExitedWithCode(1),
              testing::HasSubstr("Assertion: data || !bytes\n"));
}

// Random slices with random start values, checked against Python's zlib.
TEST(Crc32, AgreesWithZlib) {
  const char *python = "/usr/bin/python3";
  if (access(python, X_OK) != 0)
    GTEST_SKIP() << "no " << python;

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

  std::string casesPath = testing::TempDir() + "crc_cases.txt";
  f = fopen(casesPath.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (const Slice &s : slices)
    fprintf(f, "%zu %zu %u\n", s.offset, s.bytes, s.start);
  fclose(f);

  std::string cmd = std::string(python) +
                    " -c 'import sys, zlib\n"
                    "d = open(sys.argv[1], \"rb\").read()\n"
                    "for line in open(sys.argv[2]):\n"
                    "    o, n, s = map(int, line.split())\n"
                    "    print(zlib.crc32(d[o:o + n], s))\n' " +
                    dataPath + " " + casesPath;
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (const Slice &s : slices) {
    unsigned long want = 0;
    ASSERT_EQ(fscanf(p, "%lu", &want), 1);
    EXPECT_EQ(Crc32(s.start, data.data() + s.offset, s.bytes), (uint32_t)want)
        << s.offset << " " << s.bytes << " " << s.start;
  }
  EXPECT_EQ(pclose(p), 0);
  remove(dataPath.c_str());
  remove(casesPath.c_str());
}
