#include "engine/map/path/pathbloat.h"

#include <gtest/gtest.h>

#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathfixture_test.h"
#include "engine/map/services/mschunk.h"

namespace {

const float RECT[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};

bool Bloat(const std::vector<uint8_t> &strip, TArray<uint8_t> *out) {
  return PathBloat(2, RECT, 0x02000020, (uint32_t)strip.size(), strip.data(), nullptr, nullptr,
                   nullptr, nullptr, nullptr, out);
}

// The Bloated chunk keeps the sequence and the seed points, loads, and
// says whether the author's checksum matches the CRC-32 (Python's zlib) of
// the maps and the obstacle grid written.
TEST(PathDataBloat, WritesALoadableChunkAndComparesTheChecksum) {
  std::vector<std::vector<uint8_t>> chunks = PathGenMany({
      "m.path_body_stripped([(1536.0, 1536.0), (10.0, 20.0)], checksum=0x1234, sequence=77)",
      // The checksum of a chunk with no maps and an empty grid.
      "m.path_body_stripped([], checksum=__import__('zlib').crc32(b'\\0' * 4) ^ "
      "__import__('zlib').crc32(b'\\0' * 6))",
  });
  ASSERT_EQ(chunks.size(), 2u);
  for (int matching = 0; matching < 2; ++matching) {
    SCOPED_TRACE(matching);
    TArray<uint8_t> out;
    out.Add(0xAB);  // appended after what the buffer holds
    ASSERT_TRUE(Bloat(chunks[matching], &out));
    ASSERT_EQ(out[0], 0xAB);
    PathStatePtr path(PathDataImport(TEST_GUID, out.Count() - 1, out.Ptr() + 1, nullptr));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->staticData->map.Count(), 0u);
    EXPECT_EQ(PathIsDataCurrent(path.get()), matching == 1);
    if (!matching) {
      // The sequence and the seed points as shipped.
      EXPECT_EQ(ByteGetLe32(out.Ptr() + 9), 77u);
      EXPECT_EQ(out[13], 7);
      EXPECT_EQ(ByteGetLe32(out.Ptr() + 14), 2u + 16u);
      EXPECT_EQ(MsGetFloat(out.Ptr() + 20), 1536.0f);
      EXPECT_EQ(MsGetFloat(out.Ptr() + 32), 20.0f);
    }
  }
}

TEST(PathDataBloat, RefusesDamagedStrippedData) {
  const char *const cases[] = {
      "m.path_body_stripped([(1, 2)])[:8]",
      "m.path_body_stripped([(1, 2)]).replace(b'\\x0c', b'\\x0b', 1)",
      "m.path_body_stripped([(1, 2)])[:-1]",
      "m.path_body_stripped([(1, 2)])[:-3]",
      "m.path_body_stripped([(1, 2)])[:14]",
      // A seed count beyond the data.
      "m.path_body_stripped([(1, 2)])[:10] + b'\\x09\\x00' + m.path_body_stripped([(1, 2)])[12:]",
  };
  std::vector<std::vector<uint8_t>> chunks =
      PathGenMany(std::vector<std::string>(std::begin(cases), std::end(cases)));
  ASSERT_EQ(chunks.size(), std::size(cases));
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    TArray<uint8_t> out;
    EXPECT_FALSE(Bloat(chunks[i], &out));
    EXPECT_EQ(out.Count(), 0u);
  }
}

}  // namespace
