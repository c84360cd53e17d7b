#include "engine/map/path/mapcoll.h"

#include <gtest/gtest.h>

#include "engine/map/path/pathfixture_test.h"

namespace {

struct CollExportCase {
  const char *polygons;  // Python, for m.collision_body
  std::vector<uint32_t> flags;
  std::vector<uint16_t> portalIds;
  std::vector<PathPortalPoint> passage;
};

// The points and passage end points exported for small outlines; the chunk
// comes from the fixture writer.
TEST(CollExportSegments, MarksPassagesAndPolygonEnds) {
  const CollExportCase cases[] = {
      // A, B, C where B starts a passage facing side 1.
      {"[[(0, 0, 0), (10, 0, 1), (10, 10, 0)]]", {0, 4 | 8, 2}, {0, 0x8000, 0},
       {{10, 0}, {10, 10}}},
      // Two passage vertices in a row: A-B and B-C.
      {"[[(0, 0, 1), (10, 0, 2), (10, 10, 0)]]", {4 | 8, 4 | 16, 2}, {0x8000, 0x8001, 0},
       {{0, 0}, {10, 0}, {10, 0}, {10, 10}}},
      // A passage on a polygon's last vertex ends at the next polygon's
      // first; other flag bits are ignored.
      {"[[(0, 0, 0), (5, 5, 0xF1)], [(-3, 7, 3)], [(8, 8, 0)]]", {0, 2 | 4 | 8, 2 | 4 | 8 | 16, 2},
       {0, 0x8000, 0x8001, 0}, {{5, 5}, {-3, 7}, {-3, 7}, {8, 8}}},
      // A passage with no vertex after it has no end and is not listed.
      {"[[(0, 0, 0), (1, 2, 0)], [], [(7, -9, 2)]]", {0, 2, 2 | 4 | 16}, {0, 0, 0x8000}, {}},
  };
  std::vector<std::string> exprs;
  for (const CollExportCase &c : cases)
    exprs.push_back(std::string("m.collision_body(") + c.polygons + ")");
  std::vector<std::vector<uint8_t>> chunks = PathGenMany(exprs);
  ASSERT_EQ(chunks.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CollExportCase &c = cases[i];
    SCOPED_TRACE(c.polygons);
    MapCollision *coll = CollLoad((uint32_t)chunks[i].size(), chunks[i].data(), 1);
    ASSERT_TRUE(coll);
    TArray<PathPoint> points;
    TArray<PathPortalPoint> passage;
    CollExportSegments(coll, &points, &passage);
    ASSERT_EQ(points.Count(), c.flags.size());
    for (uint32_t k = 0; k < points.Count(); ++k) {
      EXPECT_EQ(points[k].flags, c.flags[k]) << k;
      EXPECT_EQ(points[k].portalId, c.portalIds[k]) << k;
      EXPECT_EQ(points[k].map, 0u);
      EXPECT_EQ(points[k].linkMap, 0u);
      EXPECT_EQ(points[k].z, 0.0f);
      EXPECT_EQ(points[k].x, coll->vertices[k].x);
      EXPECT_EQ(points[k].y, coll->vertices[k].y);
    }
    ASSERT_EQ(passage.Count(), c.passage.size());
    for (uint32_t k = 0; k < passage.Count(); ++k) {
      EXPECT_EQ(passage[k].x, c.passage[k].x) << k;
      EXPECT_EQ(passage[k].y, c.passage[k].y) << k;
    }
    CollDestroy(coll);
  }
  TArray<PathPoint> points;
  TArray<PathPortalPoint> passage;
  CollExportSegments(nullptr, &points, &passage);
  EXPECT_EQ(points.Count() + passage.Count(), 0u);
}

TEST(CollLoad, ReadsPolygonsIntoOneVertexArray) {
  std::vector<uint8_t> chunk =
      PathGen("m.collision_body([[(-2147483648, 2147483647, 0x81)], [(3, -4, 0), (5, 6, 2)]])");
  MapCollision *coll = CollLoad((uint32_t)chunk.size(), chunk.data(), 1);
  ASSERT_TRUE(coll);
  ASSERT_EQ(coll->polygons.Count(), 2u);
  ASSERT_EQ(coll->vertices.Count(), 3u);
  EXPECT_EQ(coll->vertices[0].x, -2147483648.0f);
  EXPECT_EQ(coll->vertices[0].y, 2147483648.0f);
  EXPECT_EQ(coll->vertices[0].flags, 0x81u);
  const CollPolygon &second = *coll->polygons[1];
  EXPECT_EQ(second.index, 1u);
  EXPECT_EQ(second.vertexCount, 2u);
  EXPECT_EQ(second.vertices, coll->vertices.Ptr() + 1);
  EXPECT_EQ(second.vertices[1].y, 6.0f);
  CollDestroy(coll);
}

// Damaged chunks are refused with a log line; the load handler's empty
// object never looks at the data.
TEST(CollLoad, RefusesDamagedChunks) {
  const char *const cases[] = {
      "m.collision_body([[(0, 0, 0)]], version=1)",
      "m.collision_body([[(0, 0, 0)] * 3, [(1, 1, 0)] * 3], total=5)",
      "m.collision_body([[(0, 0, 0)] * 3])[:-1]",
      "m.collision_body([[(0, 0, 0)] * 3])[:9]",
      "m.collision_body([])[:8]",
      "b'\\x51' + m.collision_body([])[1:]",
  };
  std::vector<std::vector<uint8_t>> chunks =
      PathGenMany(std::vector<std::string>(std::begin(cases), std::end(cases)));
  ASSERT_EQ(chunks.size(), std::size(cases));
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(cases[i]);
    PathLogCapture log;
    EXPECT_FALSE(CollLoad((uint32_t)chunks[i].size(), chunks[i].data(), 1));
    EXPECT_NE(log.Text().find(u"Collision"), std::u16string::npos);
    MapCollision *empty = CollLoad((uint32_t)chunks[i].size(), chunks[i].data(), 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->polygons.Count() + empty->vertices.Count(), 0u);
    CollDestroy(empty);
  }
  EXPECT_FALSE(CollLoad(0, nullptr, 1));
}

}  // namespace
