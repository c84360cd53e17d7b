#include "engine/map/path/pathbloat.h"

#include <gtest/gtest.h>

#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathfixture_test.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/terrain/terrain.h"

namespace {

const float RECT[4] = {0.0f, 0.0f, 3072.0f, 3072.0f};

struct TerrainDeleter {
  void operator()(CTerrain *terrain) const { TrnDestroy(terrain); }
};

// A level terrain over RECT, every corner at -100.
std::unique_ptr<CTerrain, TerrainDeleter> FlatTerrain() {
  const TrnRect rect = {RECT[0], RECT[1], RECT[2], RECT[3]};
  return std::unique_ptr<CTerrain, TerrainDeleter>(TrnCreateEmpty(rect, 0));
}

bool Bloat(const std::vector<uint8_t> &strip, void *terrain, TArray<uint8_t> *out) {
  return PathBloat(2, RECT, 0x02000020, (uint32_t)strip.size(), strip.data(), terrain, nullptr,
                   nullptr, nullptr, nullptr, out);
}

// Python reads the Bloated chunk on its own: the sub-chunk tags in order,
// each map's tags, the stored checksum and mismatch byte, and the checksum
// the author's tools would compute, zlib.crc32(sub8) ^ zlib.crc32(sub13).
const char *const READ_CHUNK = R"(import struct, sys, zlib
b = bytes.fromhex(sys.stdin.read().strip())
magic, version, seq = struct.unpack_from('<III', b, 0)
at, subs, order = 12, {}, []
while at < len(b):
    tag, n = struct.unpack_from('<BI', b, at)
    subs[tag] = b[at + 5:at + 5 + n]
    order.append(tag)
    at += 5 + n
print(hex(magic), version, seq, order)
s8 = subs[8]
maps, = struct.unpack_from('<I', s8, 0)
at, tags = 4, []
for m in range(maps):
    counts = None
    mt = []
    for k in range(10):
        tag, n = struct.unpack_from('<BI', s8, at)
        mt.append(tag)
        body = n
        if tag == 0:
            counts = struct.unpack_from('<8I', s8, at + 5)
        if tag == 11:
            assert n == 16 * counts[0]
            body = 8 * counts[0]
        at += 5 + body
    tags.append(mt)
assert at == len(s8), (at, len(s8))
print(maps, tags[0])
print(len(subs[14]), subs[14][4], hex(zlib.crc32(s8) ^ zlib.crc32(subs[13])))
)";

// The Bloated chunk holds the built maps, loads, and says whether the
// author's checksum matches what was built; building twice gives the same
// bytes.
TEST(PathDataBloat, BuildsTheMapsAndComparesTheChecksum) {
  auto terrain = FlatTerrain();
  ASSERT_TRUE(terrain);
  std::vector<uint8_t> strip =
      PathGen("m.path_body_stripped([(1536.0, 1536.0)], checksum=0x1234, sequence=77)");
  TArray<uint8_t> out, again;
  out.Add(0xAB);  // appended after what the buffer holds
  ASSERT_TRUE(Bloat(strip, terrain.get(), &out));
  ASSERT_TRUE(Bloat(strip, terrain.get(), &again));
  ASSERT_EQ(out[0], 0xAB);
  ASSERT_EQ(again.Count(), out.Count() - 1);
  EXPECT_EQ(memcmp(again.Ptr(), out.Ptr() + 1, again.Count()), 0);
  std::vector<std::string> lines = PythonRunShared(READ_CHUNK, HexBytes(again.Ptr(), again.Count()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0xeefe704c 12 77 [7, 8, 12, 13, 14, 255]");
  EXPECT_EQ(lines[1], "1 [0, 11, 1, 2, 3, 4, 5, 6, 10, 9]");
  const std::string crc = lines[2].substr(lines[2].rfind(' ') + 1);
  EXPECT_EQ(lines[2], "5 1 " + crc);

  // The author's checksum as Python computes it matches; the byte after it
  // in the Stripped chunk is not what the mismatch byte says.
  std::vector<uint8_t> matching = PathGen("m.path_body_stripped([(1536.0, 1536.0)], checksum=" +
                                          crc + ", sequence=77, fifth=1)");
  TArray<uint8_t> same;
  ASSERT_TRUE(Bloat(matching, terrain.get(), &same));
  lines = PythonRunShared(READ_CHUNK, HexBytes(same.Ptr(), same.Count()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "5 0 " + crc);
  for (const TArray<uint8_t> *chunk : {&again, &same}) {
    PathStatePtr path(PathDataImport(TEST_GUID, chunk->Count(), chunk->Ptr(), nullptr));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->staticData->map.Count(), 1u);
    EXPECT_EQ(PathIsDataCurrent(path.get()), chunk == &same);
    // A path across the walkable ground.
    PathPos from = {500.0f, 500.0f, 0, nullptr}, to = {2500.0f, 2600.0f, 0, nullptr}, at;
    EXPECT_TRUE(PathLocate(path.get(), from, &at));
    EXPECT_TRUE(PathLocate(path.get(), to, &at));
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
      // A seed outside the range the build takes.
      "m.path_body_stripped([(1, 2e6)])",
  };
  std::vector<std::vector<uint8_t>> chunks =
      PathGenMany(std::vector<std::string>(std::begin(cases), std::end(cases)));
  ASSERT_EQ(chunks.size(), std::size(cases));
  auto terrain = FlatTerrain();
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    TArray<uint8_t> out;
    EXPECT_FALSE(Bloat(chunks[i], terrain.get(), &out));
    EXPECT_EQ(out.Count(), 0u);
  }
  // Without a terrain there is no ground to build.
  TArray<uint8_t> out;
  EXPECT_FALSE(Bloat(PathGen("m.path_body_stripped([(1536, 1536)])"), nullptr, &out));
}

}  // namespace
