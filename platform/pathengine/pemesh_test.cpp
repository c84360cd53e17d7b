/*
 * Checks the mesh reader, writer and queries on small shapes whose answers can be worked out by
 * hand. Most tests build polygons, pass them through PeMeshWrite and PeMeshRead, and query the
 * result, so a fault in either shows up in the query tests too. The byte layout is therefore also
 * compared with bytes packed independently by Python. Tables of cases carry the expected answers,
 * and a trace names the case that fails.
 */
#include "platform/pathengine/pemesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pathengine/pathengine.h"
#include "testing/python.h"

namespace {

typedef std::vector<std::vector<PeMeshPoint>> Polygons;
typedef std::vector<std::pair<int32_t, int32_t>> Points;

// The corners run counter-clockwise only when x0 < x1 and y0 < y1, which the reader demands.
std::vector<PeMeshPoint> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z = 0) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// An L of three squares: the corner (100, 100) turns inward.
Polygons LShape() {
  return {Square(0, 0, 100, 100), Square(100, 0, 200, 100), Square(0, 100, 100, 200)};
}

PeMesh Read(const Polygons &polygons) {
  std::vector<uint8_t> bytes = PeMeshWrite(polygons);
  PeMesh mesh;
  std::string error;
  // A failed read is reported but does not stop the test, so query failures after it may only be
  // its consequence.
  EXPECT_TRUE(PeMeshRead(bytes.data(), (uint32_t)bytes.size(), &mesh, &error)) << error;
  return mesh;
}

TEST(PeMeshRead, WriterMatchesTheDocumentedLayout) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Negative values are included to check their two's complement form, and three different numbers
  // per corner would show swapped fields.
  std::vector<uint8_t> ours = PeMeshWrite({{{-5, 6, 7}, {10, 0, -1}, {0, 20, 2}}});
  std::vector<std::string> lines = PythonRun(
      "import struct, sys\n"
      "sys.stdout.write((b'PMSH' + struct.pack('<III', 1, 1, 3) + "
      "struct.pack('<9i', -5, 6, 7, 10, 0, -1, 0, 20, 2)).hex())\n");
  // Must hold before lines[0] is read.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(ours, FromHex(lines[0]));
}

TEST(PeMeshRead, WallsAndInwardCorners) {
  PeMesh mesh = Read(LShape());
  // Eight outer edges, split where the squares meet: 8 walls of 100 units.
  EXPECT_EQ(mesh.walls.size(), 8u);
  // Three squares have 12 edges; the two shared sides take away two each, leaving the 8 walls.
  // Only (100, 100) turns right.
  ASSERT_EQ(mesh.reflex.size(), 1u);
  EXPECT_EQ(mesh.reflex[0], std::make_pair(100, 100));
}

TEST(PeMeshRead, BadMeshesAreRefused) {
  auto bytes = [](const Polygons &p) { return PeMeshWrite(p); };
  std::vector<uint8_t> good = bytes({Square(0, 0, 10, 10)});
  // A copy of the good mesh with one little-endian word replaced. Offsets 0, 4 and 8 are the
  // header's words and 12 is the first polygon's corner count.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    b[at] = (uint8_t)value;
    b[at + 1] = (uint8_t)(value >> 8);
    b[at + 2] = (uint8_t)(value >> 16);
    b[at + 3] = (uint8_t)(value >> 24);
    return b;
  };
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  // Turns left at every corner but winds round twice, so only the sum of the turns can refuse it.
  std::vector<uint8_t> star = bytes({{{0, 100, 0}, {-59, -81, 0}, {95, 31, 0}, {-95, 31, 0},
                                      {59, -81, 0}}});
  // Each case breaks one rule. The last claims two polygons while the data holds one, so the
  // reader runs out of bytes at the second corner count.
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"signature", patched(0, 0x48534D51)},
      {"version", patched(4, 2)},
      {"no polygons", patched(8, 0)},
      {"too many polygons", patched(8, PE_MESH_MAX_POLYGONS + 1)},
      {"two corners", patched(12, 2)},
      {"too many corners", patched(12, PE_MESH_MAX_CORNERS + 1)},
      {"short corners", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"trailing", trailing},
      {"clockwise", bytes({{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}})},
      {"collinear", bytes({{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}}})},
      {"star", star},
      {"coordinate", bytes({Square(0, 0, PE_MESH_MAX_COORD + 1, 10)})},
      {"second polygon short", std::vector<uint8_t>(patched(8, 2))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PeMesh mesh;
    std::string error;
    EXPECT_FALSE(PeMeshRead(c.data.data(), (uint32_t)c.data.size(), &mesh, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PeMeshQuery, CellsAndHeights) {
  // A ramp from height 0 at x = 0 to 100 at x = 1,000, and a floor above
  // part of it.
  PeMesh mesh = Read({{{0, 0, 0}, {1000, 0, 100}, {1000, 100, 100}, {0, 100, 0}},
                      Square(0, 0, 100, 100, 500)});
  // The ramp is cell 0 and rises one unit for every ten of x, so it is 5 high at x = 50. The
  // raised floor is cell 1, and a query height of 100 lies below its 500.
  struct Case {
    int32_t x, y, z;
    int32_t cell;
    float height;
  } cases[] = {
      {500, 50, 50000, 0, 50.0f},
      {50, 50, 50000, 1, 500.0f},  // the highest surface
      {50, 50, 100, 0, 5.0f},      // below the floor
      {1000, 100, 50000, 0, 100.0f},
      {1001, 50, 50000, -1, 0},
      {500, -1, 50000, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    int32_t cell = PeMeshCellAt(mesh, c.x, c.y, c.z);
    EXPECT_EQ(cell, c.cell);
    // PeMeshHeight indexes the polygons with the cell and cannot take -1.
    if (cell >= 0) {
      EXPECT_FLOAT_EQ(PeMeshHeight(mesh, cell, c.x, c.y), c.height);
    }
  }
}

TEST(PeMeshQuery, ShortestPathsBendAtInwardCorners) {
  PeMesh mesh = Read(LShape());
  // The straight line from (190, 50) to (50, 190) would cross the missing quarter, so the path
  // bends at (100, 100). From (150, 50) to (50, 150) the line runs exactly through that corner and
  // stays direct, without listing it.
  struct Case {
    int32_t from[2], to[2];
    bool found;
    Points path;
  } cases[] = {
      {{190, 50}, {50, 190}, true, {{190, 50}, {100, 100}, {50, 190}}},
      {{150, 50}, {50, 150}, true, {{150, 50}, {50, 150}}},  // grazes the corner
      {{10, 10}, {190, 90}, true, {{10, 10}, {190, 90}}},
      {{20, 20}, {20, 20}, true, {{20, 20}}},
      {{190, 50}, {150, 150}, false, {}},  // goal off the mesh
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from[0] << "," << c.from[1]);
    Points path;
    EXPECT_EQ(PeMeshShortestPath(mesh, c.from[0], c.from[1], c.to[0], c.to[1], &path), c.found);
    EXPECT_EQ(path, c.path);
  }
  // Two islands: no way across.
  PeMesh islands = Read({Square(0, 0, 10, 10), Square(20, 0, 30, 10)});
  // Squares have no right-turning corners, so the search has only start and goal, and they cannot
  // see each other.
  Points path;
  EXPECT_FALSE(PeMeshShortestPath(islands, 5, 5, 25, 5, &path));
}

TEST(PeMeshQuery, FirstWallIsTheOneLeftBy) {
  PeMesh mesh = Read(LShape());
  // Walls are listed in the direction their polygon runs, with the walkable side on the left.
  // Going from (50, 50) to (50, 250) crosses y = 100 freely, as that edge is shared, and leaves at
  // y = 200, three quarters along.
  struct Case {
    double from[2], to[2];
    bool hit;
    PeMeshWall wall;
  } cases[] = {
      {{150, 50}, {150, 150}, true, {{200, 100}, {100, 100}}},  // out of the top of B
      {{50, 50}, {50, 250}, true, {{100, 200}, {0, 200}}},      // out of the top of C
      {{50, 150}, {150, 150}, true, {{100, 100}, {100, 200}}},  // out of the side of C
      {{10, 10}, {190, 90}, false, {}},
      {{50, 50}, {50, 200}, false, {}},  // ends on the wall
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from[0] << "," << c.from[1] << " to " << c.to[0] << ","
                                    << c.to[1]);
    PeMeshWall wall = {};
    // Stops the test on a mismatch, since the wall means nothing unless one was hit.
    ASSERT_EQ(PeMeshFirstWall(mesh, c.from[0], c.from[1], c.to[0], c.to[1], &wall), c.hit);
    if (!c.hit)
      continue;
    EXPECT_EQ(wall.a[0], c.wall.a[0]);
    EXPECT_EQ(wall.a[1], c.wall.a[1]);
    EXPECT_EQ(wall.b[0], c.wall.b[0]);
    EXPECT_EQ(wall.b[1], c.wall.b[1]);
  }
}

}  // namespace
