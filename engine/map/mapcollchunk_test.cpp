// The Collision chunk inside a map: a conversion reads its polygons for the
// path build and copies it unchanged; a load keeps an empty object.
#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/path/mapcoll.h"

namespace {

// Builds small map files with a Python generator, converts them and looks at what became of one
// chunk. FlatWithCollision() adds a collision body to the flat fixture at the stripped stage, the
// one a conversion to the bloated stage reads, and ChunkOf() pulls a chunk's bytes out of the
// result. The test then loads the converted file, and finally converts a damaged body, which has
// to fail with a log line.
std::vector<uint8_t> FlatWithCollision(const std::string &body) {
  return MapGen("m.build(m.fixture_flat(m.STAGE_STRIP) + [[m.COLLISION, m.TYPE_DATA, " + body +
                "]], m.STAGE_STRIP)");
}

std::vector<uint8_t> ChunkOf(const TArray<uint8_t> &file, uint32_t id) {
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, file.Count(), file.Ptr());
  EXPECT_TRUE(riff);
  std::vector<uint8_t> out;
  uint32_t bytes;
  // The bytes are copied before the unlock; a chunk that is not there gives an empty vector.
  if (const void *data = RiffChunkReadLock(riff, id, &bytes)) {
    out.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + bytes);
    RiffChunkReadUnlock(riff, id);
  }
  HandleClose(riff);
  return out;
}

TEST(MapCollisionChunk, ConvertsUnchangedAndFailsWhenDamaged) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the fixture generator";
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  const std::string body = "m.collision_body([[(0, 0, 0), (500, 0, 1), (500, 500, 0)]])";
  std::vector<uint8_t> chunk = MapGen(body);
  std::vector<uint8_t> file = FlatWithCollision(body);
  TArray<uint8_t> out;
  ASSERT_TRUE(MapDataConvert(u"F.map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                             MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
  EXPECT_EQ(ChunkOf(out, MapChunkId(MAP_CHUNK_COLLISION, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOAT)),
            chunk);
  MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"F.map", 0, out.Count(), out.Ptr(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->collision);
  EXPECT_EQ(static_cast<MapCollision *>(map->collision)->polygons.Count(), 0u);
  MapDataDestroy(map);

  // The polygon has four points while the total given is 3, so the two disagree.
  std::vector<uint8_t> damaged =
      FlatWithCollision("m.collision_body([[(0, 0, 0)] * 4], total=3)");
  MapLogCapture log;
  TArray<uint8_t> none;
  EXPECT_FALSE(MapDataConvert(u"F.map", (uint32_t)damaged.size(), damaged.data(),
                              MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &none, nullptr,
                              nullptr));
  bool reported = false;
  // MapDataReportChunk puts the chunk's table name into its line, so this shows which chunk was
  // blamed.
  for (const std::u16string &text : log.Texts())
    reported |= text.find(u"Collision") != std::u16string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
