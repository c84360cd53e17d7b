#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/map/path/pathobstacle.h"
#include "testing/python.h"

namespace {

ZonePlacement ObstaclePlacement(float x, float y, float radius) {
  ZonePlacement p{};
  p.name = u"rock.mdl";
  p.position[0] = x;
  p.position[1] = y;
  p.radius = radius;
  p.scale = 1.0f;
  return p;
}

// The obstacles of one cell as (x, radius) pairs.
std::vector<std::pair<float, float>> ObstacleCell(const PathObstacleGrid &grid, uint32_t column,
                                                  uint32_t row) {
  std::vector<std::pair<float, float>> out;
  const PathObstacleCell &cell = grid.cells[row * grid.columns + column];
  for (uint32_t i = 0; i < cell.count; ++i)
    out.emplace_back(grid.obstacles[cell.first + i].x, grid.obstacles[cell.first + i].radius);
  return out;
}

using ObstacleList = std::vector<std::pair<float, float>>;

TEST(PathObstacleBuild, BucketsPaddedBoxesAndSkipsWhatBlocksNothing) {
  // Three columns and two rows over 3,000 x 2,000; row 0 is at the top.
  const float rect[4] = {0, 0, 3000, 2000};
  const ZonePlacement placements[] = {
      ObstaclePlacement(950, 1500, 20),    // box 830..1070: crosses into column 1
      ObstaclePlacement(500, 1500, 20),    // one cell
      ObstaclePlacement(2500, 500, 0),     // radius 0
      ObstaclePlacement(2500, 500, -5),    // broken model
      ObstaclePlacement(-500, 500, 50),    // wholly off the map
      ObstaclePlacement(2000, 1000, 10),   // on a corner of four cells
      ObstaclePlacement(2990, 10, 30),     // clipped at the map's corner
      ObstaclePlacement(std::nanf(""), 10, 30),
  };
  PathObstacleGrid grid;
  PathObstacleGridBuild(rect, 8, placements, &grid);
  ASSERT_EQ(grid.columns, 3u);
  ASSERT_EQ(grid.rows, 2u);
  EXPECT_EQ(ObstacleCell(grid, 0, 0), (ObstacleList{{950, 20}, {500, 20}}));
  EXPECT_EQ(ObstacleCell(grid, 1, 0), (ObstacleList{{950, 20}, {2000, 10}}));
  EXPECT_EQ(ObstacleCell(grid, 2, 0), (ObstacleList{{2000, 10}}));
  EXPECT_EQ(ObstacleCell(grid, 0, 1), ObstacleList{});
  EXPECT_EQ(ObstacleCell(grid, 1, 1), (ObstacleList{{2000, 10}}));
  EXPECT_EQ(ObstacleCell(grid, 2, 1), (ObstacleList{{2000, 10}, {2990, 30}}));
  EXPECT_EQ(grid.obstacles.Count(), 8u);

  // What the writer stores, the reader gives back.
  TArray<uint8_t> bytes;
  ASSERT_TRUE(PathObstacleWrite(grid, &bytes));
  EXPECT_EQ(bytes.Count(), 6u + 3 * 6 + 12 * 8);
  PathObstacleGrid back;
  const uint8_t *cursor = bytes.Ptr();
  ASSERT_TRUE(PathObstacleRead(&cursor, bytes.Term(), &back));
  EXPECT_EQ(cursor, bytes.Term());
  ASSERT_EQ(back.cells.Count(), 6u);
  for (uint32_t c = 0; c < 6; ++c)
    EXPECT_EQ(ObstacleCell(back, c % 3, c / 3), ObstacleCell(grid, c % 3, c / 3));
  // Partial grids fail, as does a run leaving the array.
  for (uint32_t cut : {0u, 5u, 6u + 17, bytes.Count() - 1}) {
    cursor = bytes.Ptr();
    EXPECT_FALSE(PathObstacleRead(&cursor, bytes.Ptr() + cut, &back)) << cut;
  }
  bytes[6 + 3 * 5] = 3;  // the last cell claims three of eight from index 6
  cursor = bytes.Ptr();
  EXPECT_FALSE(PathObstacleRead(&cursor, bytes.Term(), &back));
}

TEST(PathObstacleBuild, WriterRefusesWhatItsFieldsCannotHold) {
  const float rect[4] = {0, 0, 1024, 1024};
  const struct {
    const char *name;
    uint32_t count;
    bool written;
  } cases[] = {{"255 in a cell", 255, true}, {"256 in a cell", 256, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZonePlacement> placements(c.count, ObstaclePlacement(500, 500, 5));
    PathObstacleGrid grid;
    PathObstacleGridBuild(rect, c.count, placements.data(), &grid);
    EXPECT_EQ(grid.cells[0].count, c.count);
    LogQueue *log = LogQueueOpen(0);
    TArray<uint8_t> bytes;
    bytes.Add(0xAB);
    EXPECT_EQ(PathObstacleWrite(grid, &bytes), c.written);
    unsigned severity;
    const char16_t *line = LogQueueRead(log, &severity);
    if (c.written) {
      EXPECT_FALSE(line);
    } else {
      EXPECT_TRUE(line);
      EXPECT_EQ(bytes.Count(), 1u);  // nothing appended
    }
    LogQueueClose(log);
  }
  // More than 65,535 in all, though no cell holds more than 255: 258 cells
  // of 255 each.
  const float wide[4] = {0, 0, 258 * 1024, 1024};
  std::vector<ZonePlacement> placements;
  for (uint32_t cell = 0; cell < 258; ++cell)
    for (uint32_t i = 0; i < 255; ++i)
      placements.push_back(ObstaclePlacement(cell * 1024.0f + 512, 512, 5));
  PathObstacleGrid grid;
  PathObstacleGridBuild(wide, (uint32_t)placements.size(), placements.data(), &grid);
  EXPECT_EQ(grid.obstacles.Count(), 258u * 255);
  TArray<uint8_t> bytes;
  EXPECT_FALSE(PathObstacleWrite(grid, &bytes));
  EXPECT_EQ(bytes.Count(), 0u);
  // A map rectangle no grid can cover, from a damaged file.
  for (const auto &huge : {std::vector<float>{0, 0, 1e30f, 1024}, std::vector<float>{0, 0, NAN, 1}}) {
    PathObstacleGrid none;
    PathObstacleGridBuild(huge.data(), 1, placements.data(), &none);
    EXPECT_EQ(none.cells.Count(), 0u);
    EXPECT_FALSE(PathObstacleWrite(none, &bytes));
  }
}

TEST(PathObstacleBuild, SweepEqualsTheAnalyticRoot) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // One obstacle per case on a 4 x 4 grid; the walk covers the whole map,
  // so the sweep's answer is the smaller root of |d + t v| = R, in Python's
  // double precision. Movers stay within the cells' padding (100) and
  // obstacles away from the map's edge, where the walk ends.
  const float rect[4] = {0, 0, 4096, 4096};
  std::mt19937 random(118);
  std::uniform_real_distribution<float> coord(200, 3900);
  std::uniform_real_distribution<float> move(-2000, 2000);
  std::uniform_real_distribution<float> size(1, 300);
  std::uniform_real_distribution<float> moverSize(1, 100);
  struct Case {
    float sx, sy, dx, dy, mover, ox, oy, r, t;
  };
  std::vector<Case> cases;
  std::string input;
  for (int i = 0; i < 400; ++i) {
    Case c{};
    c.sx = coord(random);
    c.sy = coord(random);
    c.dx = move(random);
    c.dy = move(random);
    c.mover = moverSize(random);
    c.r = size(random);
    // Half the obstacles sit near the path, so that many cases hit.
    float along = std::uniform_real_distribution<float>(0, 1)(random);
    c.ox = i % 2 ? coord(random) : c.sx + along * c.dx + size(random) - 150;
    c.oy = i % 2 ? coord(random) : c.sy + along * c.dy + size(random) - 150;
    c.ox = std::fmin(std::fmax(c.ox, 500), 3600);
    c.oy = std::fmin(std::fmax(c.oy, 500), 3600);
    ZonePlacement p = ObstaclePlacement(c.ox, c.oy, c.r);
    PathObstacleGrid grid;
    PathObstacleGridBuild(rect, 1, &p, &grid);
    const float start[2] = {c.sx, c.sy};
    const float displacement[2] = {c.dx, c.dy};
    float centre[2];
    float radius;
    c.t = PathObstacleSweep(grid, rect, start, displacement, c.mover, rect, centre, &radius);
    if (c.t != std::numeric_limits<float>::infinity()) {
      EXPECT_EQ(centre[0], c.ox);
      EXPECT_EQ(radius, c.r);
    }
    cases.push_back(c);
    char line[256];
    snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c.sx, c.sy, c.dx, c.dy,
             c.mover, c.ox, c.oy, c.r);
    input += line;
  }
  std::vector<std::string> lines = PythonRunShared(
      "import math, sys\n"
      "for line in sys.stdin:\n"
      "    sx, sy, dx, dy, mover, ox, oy, r = map(float, line.split())\n"
      "    px, py = sx - ox, sy - oy\n"
      "    proj = px * dx + py * dy\n"
      "    R = mover + r\n"
      "    dd = px * px + py * py\n"
      "    vv = dx * dx + dy * dy\n"
      "    if proj >= 0:\n"
      "        print('inf')\n"
      "    elif dd < R * R:\n"
      "        print(0.0)\n"
      "    else:\n"
      "        disc = proj * proj - vv * (dd - R * R)\n"
      "        print('inf' if disc <= 0 else repr((-proj - math.sqrt(disc)) / vv))\n",
      input);
  ASSERT_EQ(lines.size(), cases.size());
  int hits = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    double want = std::stod(lines[i]);
    if (std::isinf(want)) {
      EXPECT_TRUE(std::isinf(cases[i].t)) << cases[i].t;
    } else {
      ++hits;
      EXPECT_NEAR(cases[i].t, want, 1e-3 * std::fmax(want, 1.0) + 1e-4);
    }
  }
  EXPECT_GT(hits, 100);
}

}  // namespace
