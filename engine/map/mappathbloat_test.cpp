// A shipped map's path maps built by the conversion: the ground outlined
// from the terrain, cut by the collision outlines, loaded and searched.
#include <gtest/gtest.h>

#include "base/services/riff.h"
#include "base/rtl/handle.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/path/pathapi.h"

namespace {

// The flat map (3,072 units, one seed in the middle) with a square block of
// collision walls round (1550, 2300); an outline closes by repeating its
// first vertex.
std::string FlatWithBlock(const std::string &checksum) {
  return "m.build(m.replace(m.fixture_flat(m.STAGE_STRIP) + [[m.COLLISION, m.TYPE_DATA, "
         "m.collision_body([[(1300, 2100, 0), (1800, 2100, 0), (1800, 2500, 0), "
         "(1300, 2500, 0), (1300, 2100, 0)]])]], m.PATH, m.TYPE_DATA, "
         "m.path_body_stripped([(1536.0, 1536.0)], checksum=" + checksum + ")), m.STAGE_STRIP)";
}

TEST(MapPathBloat, ConvertedMapsLoadAndAnswerPaths) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the fixture generator";
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  std::string checksum = "0";
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<uint8_t> file = MapGen(FlatWithBlock(checksum));
    TArray<uint8_t> out;
    ASSERT_TRUE(MapDataConvert(u"F.map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                               MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
    MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"F.map", 0, out.Count(), out.Ptr(), &progress);
    ASSERT_TRUE(map);
    PathState *path = static_cast<PathState *>(map->path);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->staticData->map.Count(), 1u);
    // The second pass stores the checksum Python computed over the first
    // pass's maps and obstacle grid.
    EXPECT_EQ(PathIsDataCurrent(path), pass == 1);
    const float rect[4] = {0, 0, 3072, 3072};
    PathPos inside = {1550, 2300, 0, nullptr}, below = {1550, 1900, 0, nullptr},
            above = {1550, 2700, 0, nullptr};
    EXPECT_FALSE(PathIsOnPath(path, rect, inside));
    EXPECT_TRUE(PathIsOnPath(path, rect, below));
    EXPECT_TRUE(PathIsOnPath(path, rect, above));
    // Round the block: the route bends at its corners.
    PathPos route[16];
    uint32_t count = 0;
    PathFindPath(path, below, above, 10000.0f, 16, &count, route);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(route[count - 1].x, above.x);
    EXPECT_EQ(route[count - 1].y, above.y);
    for (uint32_t i = 0; i + 1 < count; ++i)
      EXPECT_TRUE(route[i].x <= 1300.0f || route[i].x >= 1800.0f) << i;
    MapDataDestroy(map);

    if (!pass) {
      HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, out.Count(), out.Ptr());
      ASSERT_TRUE(riff);
      uint32_t id = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOAT), bytes;
      const void *chunk = RiffChunkReadLock(riff, id, &bytes);
      ASSERT_TRUE(chunk);
      std::string hex = HexBytes(chunk, bytes);
      RiffChunkReadUnlock(riff, id);
      HandleClose(riff);
      std::vector<std::string> lines = PythonRun(R"(import struct, sys, zlib
b = bytes.fromhex(sys.stdin.read().strip())
at, subs = 12, {}
while at < len(b):
    tag, n = struct.unpack_from('<BI', b, at)
    subs[tag] = b[at + 5:at + 5 + n]
    at += 5 + n
print(zlib.crc32(subs[8]) ^ zlib.crc32(subs[13]))
)", hex);
      ASSERT_EQ(lines.size(), 1u);
      checksum = lines[0];
    }
  }
}

}  // namespace
