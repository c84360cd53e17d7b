#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/map/zones/zones_internal.h"
#include "testing/python.h"

namespace {

struct Pt {
  float x, y;
};

// A zone over the given vertices, its tree built; the map rectangle is wide.
IZones::Zone AddZone(ZoneStore *store, const std::vector<Pt> &polygon) {
  IZones::Zone zone;
  zone.firstVertex = store->m_vertices.Count();
  zone.vertexCount = (uint32_t)polygon.size();
  for (const Pt &p : polygon)
    store->m_vertices.Add({p.x, p.y});
  ZnBspBuild(store, &zone);
  return zone;
}

void SetRect(ZoneStore *store, float x0, float y0, float x1, float y1) {
  store->m_rect[0] = x0;
  store->m_rect[1] = y0;
  store->m_rect[2] = x1;
  store->m_rect[3] = y1;
}

// Clockwise (inside on the right of each edge, as the trees take it).
std::vector<Pt> Star(float cx, float cy, float outer, float inner, int points) {
  std::vector<Pt> out;
  for (int i = 0; i < 2 * points; ++i) {
    double a = -M_PI * i / points + 0.123;
    double r = (i & 1) ? inner : outer;
    out.push_back({(float)(cx + r * std::cos(a)), (float)(cy + r * std::sin(a))});
  }
  return out;
}

const std::vector<Pt> kHexagon = Star(1003.7f, 1101.3f, 905.1f, 905.1f, 3);
const std::vector<Pt> kStar = Star(1210.3f, 990.6f, 1300.2f, 520.7f, 5);
// A U open towards +y, clockwise.
const std::vector<Pt> kU = {{100.5f, 2900.25f}, {700.5f, 2900.25f}, {700.5f, 700.75f},
                            {1900.5f, 700.75f}, {1900.5f, 2900.25f}, {2500.5f, 2900.25f},
                            {2500.5f, 100.75f}, {100.5f, 100.75f}};

std::string Num(float v) {
  char text[32];
  snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string PolygonLine(const std::vector<Pt> &polygon) {
  std::string line = "poly";
  for (const Pt &p : polygon)
    line += " " + Num(p.x) + " " + Num(p.y);
  return line + "\n";
}

// Answers each query with the polygon's exact geometry; "?" where the query
// lies within the tolerance of the boundary or of a vertex, where the trees'
// split thresholds may move it.
const char kOracle[] = R"(
import sys
from shapely.geometry import Polygon, Point, LineString, box
T = 1.0
poly = None
for line in sys.stdin:
    f = line.split()
    if f[0] == 'poly':
        v = [float(x) for x in f[1:]]
        poly = Polygon(list(zip(v[0::2], v[1::2])))
        verts = [Point(p) for p in poly.exterior.coords]
        continue
    a = [float(x) for x in f[1:]]
    if f[0] == 'pt':
        p = Point(a[0], a[1])
        print('?' if poly.exterior.distance(p) < T else ('1' if poly.contains(p) else '0'))
    elif f[0] == 'disc':
        p, r = Point(a[0], a[1]), a[2]
        d = poly.exterior.distance(p)
        if abs(d - r) < T:
            print('?')
        else:
            print('1' if poly.contains(p) and d > r else '0')
    elif f[0] == 'seg':
        s = LineString([(a[0], a[1]), (a[0] + a[2], a[1] + a[3])])
        if min(v.distance(s) for v in verts) < T:
            print('?')
            continue
        inside = s.intersection(poly).length
        outside = s.difference(poly).length
        if 0 < inside < T or 0 < outside < T:
            print('?')
        else:
            print(('1' if inside > 0 else '0') + ('1' if outside == 0 else '0'))
    elif f[0] == 'cell':
        c = box(a[0], a[1], a[0] + 192, a[1] + 192)
        grown, shrunk = c.buffer(T, join_style=2), c.buffer(-T, join_style=2)
        if poly.contains(grown):
            print('3')
        elif poly.disjoint(grown):
            print('0')
        elif shrunk.intersects(poly.exterior):
            print('1')
        else:
            print('?')
)";

struct Shape {
  const char *name;
  const std::vector<Pt> *polygon;
  bool convex;
};
const Shape kShapes[] = {{"hexagon", &kHexagon, true}, {"star", &kStar, false}, {"u", &kU, false}};

TEST(ZnZoneBsp, TreeIsReproducibleAndHoldsEveryEdge) {
  ZoneStore store;
  IZones::Zone triangle = AddZone(&store, {{0, 0}, {0, 500}, {500, 0}});
  EXPECT_EQ(triangle.bspRoot, 0);
  EXPECT_GE(store.m_nodes.Count(), 3u);
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ZoneStore a, b;
    AddZone(&a, *shape.polygon);
    AddZone(&b, *shape.polygon);
    ASSERT_GE(a.m_nodes.Count(), shape.polygon->size());
    ASSERT_EQ(a.m_nodes.Count(), b.m_nodes.Count());
    EXPECT_EQ(0, memcmp(a.m_nodes.Ptr(), b.m_nodes.Ptr(), a.m_nodes.Bytes()));
    EXPECT_EQ(a.m_segmentStack.Count(), 0u);
  }
}

TEST(ZnZoneBsp, PointDiscAndSegmentTestsMatchPolygonOracle) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ZoneStore store;
    IZones::Zone zone = AddZone(&store, *shape.polygon);

    // A fixed cloud of queries over the shape's neighbourhood.
    uint32_t state = 12345;
    auto next = [&state](float low, float high) {
      state = state * 1103515245u + 12345u;
      return low + (high - low) * (float)((state >> 8) & 0xFFFF) / 65536.0f;
    };
    std::string input = PolygonLine(*shape.polygon);
    std::vector<std::string> ours;
    for (int i = 0; i < 400; ++i) {
      float p[2] = {next(-200, 2800), next(-200, 3100)};
      input += "pt " + Num(p[0]) + " " + Num(p[1]) + "\n";
      ours.push_back(ZnBspPointInside(&store, &zone, p) ? "1" : "0");
    }
    for (int i = 0; i < 400; ++i) {
      float p[2] = {next(-200, 2800), next(-200, 3100)};
      float r = next(1, 400);
      input += "disc " + Num(p[0]) + " " + Num(p[1]) + " " + Num(r) + "\n";
      ours.push_back(ZnBspDiscInside(&store, &zone, p, r) ? "1" : "0");
    }
    for (int i = 0; i < 400; ++i) {
      ZoneSegment s = {next(-200, 2800), next(-200, 3100), next(-900, 900), next(-900, 900)};
      input += "seg " + Num(s.x) + " " + Num(s.y) + " " + Num(s.dx) + " " + Num(s.dy) + "\n";
      bool any, all;
      ZnBspSegmentTest(&store, &zone, s, &any, &all);
      ours.push_back(std::string(any ? "1" : "0") + (all ? "1" : "0"));
    }
    std::vector<std::string> theirs = PythonRunShared(kOracle, input);
    ASSERT_EQ(theirs.size(), ours.size());
    int checked = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      if (theirs[i] == "?")
        continue;
      ++checked;
      // The disc test measures to whole edge lines: on a convex shape that is
      // exact, elsewhere it may only refuse more.
      if (i >= 400 && i < 800 && !shape.convex && theirs[i] == "0")
        EXPECT_EQ(ours[i], "0") << "query " << i;
      else if (i >= 400 && i < 800 && !shape.convex)
        continue;
      else
        EXPECT_EQ(ours[i], theirs[i]) << "query " << i;
    }
    EXPECT_GT(checked, 900);
  }
}

TEST(ZnZoneBsp, DiscNearAnEdgeLineIsRefused) {
  ZoneStore store;
  IZones::Zone star = AddZone(&store, kStar);
  // Inside the star and 114 units from its every edge, but within 40 units
  // of the extension of an edge the walk meets.
  const float nearLine[2] = {999, 555};
  EXPECT_TRUE(ZnBspPointInside(&store, &star, nearLine));
  EXPECT_FALSE(ZnBspDiscInside(&store, &star, nearLine, 40));

  IZones::Zone u = AddZone(&store, kU);
  const float clear[2] = {400.5f, 1500};  // 300 units from the arm's walls
  EXPECT_TRUE(ZnBspDiscInside(&store, &u, clear, 100));
  EXPECT_FALSE(ZnBspDiscInside(&store, &u, clear, 310));
  const float between[2] = {1300, 1500};  // between the arms
  EXPECT_FALSE(ZnBspDiscInside(&store, &u, between, 1));
}

TEST(ZnCoverage, CodesMatchPolygonOracle) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ZoneStore store;
    SetRect(&store, -3072, -3072, 6144, 6144);
    IZones::Zone zone = AddZone(&store, *shape.polygon);
    ZnCoverageBuild(&store, &zone);
    const int32_t *r = zone.coverageRect;
    ASSERT_EQ((r[2] - r[0]) % 4, 0);
    ASSERT_EQ(store.m_coverage.Count(), (uint32_t)((r[2] - r[0]) / 4 * (r[3] - r[1])));

    std::string input = PolygonLine(*shape.polygon);
    std::vector<int> ours;
    for (int32_t j = r[1]; j < r[3]; ++j) {
      for (int32_t i = r[0]; i < r[2]; ++i) {
        input += "cell " + std::to_string(i * 192) + " " + std::to_string(j * 192) + "\n";
        uint32_t column = (uint32_t)(i - r[0]);
        uint8_t byte = store.m_coverage[(uint32_t)(j - r[1]) * (uint32_t)(r[2] - r[0]) / 4 + column / 4];
        ours.push_back((byte >> (6 - 2 * (column & 3))) & 3);
      }
    }
    std::vector<std::string> theirs = PythonRunShared(kOracle, input);
    ASSERT_EQ(theirs.size(), ours.size());
    int counts[4] = {};
    for (size_t k = 0; k < ours.size(); ++k) {
      if (theirs[k] == "?")
        continue;
      int want = std::stoi(theirs[k]);
      ++counts[want];
      EXPECT_EQ(ours[k], want) << "cell " << k;
    }
    EXPECT_GT(counts[0] + counts[1] + counts[3], (int)ours.size() * 9 / 10);
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[3], 0);
  }
}

uint32_t CodeAt(const ZoneStore &store, const IZones::Zone &zone, int32_t i, int32_t j) {
  const int32_t *r = zone.coverageRect;
  uint32_t column = (uint32_t)(i - r[0]);
  uint8_t byte = store.m_coverage[(uint32_t)zone.coverageOffset +
                                  (uint32_t)(j - r[1]) * (uint32_t)(r[2] - r[0]) / 4 + column / 4];
  return (byte >> (6 - 2 * (column & 3))) & 3;
}

TEST(ZnCoverage, SmallZonesAndClipping) {
  ZoneStore store;
  SetRect(&store, -3072, -3072, 3072, 3072);

  // Smaller than a cell and clear of the cell's lower corner: the rasteriser
  // never sees it.
  IZones::Zone tiny = AddZone(&store, {{250, 250}, {250, 300}, {300, 300}, {300, 250}});
  ZnCoverageBuild(&store, &tiny);
  EXPECT_EQ(tiny.coverageRect[0], 1);
  EXPECT_EQ(tiny.coverageRect[2], 5);
  EXPECT_EQ(CodeAt(store, tiny, 1, 1), 0u);
  for (uint32_t level = 0; level < 5; ++level)
    EXPECT_EQ(ZnChunkCoverage(&store, &tiny, level, 1, 1), 0u) << level;

  // The same size over a cell's lower corner marks that cell.
  IZones::Zone corner = AddZone(&store, {{-20, -20}, {-20, 30}, {30, 30}, {30, -20}});
  ZnCoverageBuild(&store, &corner);
  EXPECT_EQ(corner.coverageOffset, 1);  // after the first zone's one byte
  EXPECT_EQ(CodeAt(store, corner, 0, 0), 1u);

  // A zone that runs past the map is clipped to it.
  IZones::Zone wide = AddZone(&store, {{-5000, -5000}, {-5000, 5000}, {5000, 5000}, {5000, -5000}});
  ZnCoverageBuild(&store, &wide);
  const int32_t want[4] = {-16, -16, 16, 16};
  EXPECT_EQ(0, memcmp(wide.coverageRect, want, sizeof want));
  EXPECT_EQ(CodeAt(store, wide, -16, -16), 3u);
  EXPECT_EQ(CodeAt(store, wide, 15, 15), 3u);

  // Wholly outside the map: an empty bitmap, and every chunk outside.
  uint32_t before = store.m_coverage.Count();
  IZones::Zone away = AddZone(&store, {{9000, 9000}, {9000, 9500}, {9500, 9500}, {9500, 9000}});
  ZnCoverageBuild(&store, &away);
  EXPECT_EQ(store.m_coverage.Count(), before);
  EXPECT_EQ(ZnChunkCoverage(&store, &away, 3, 12, 12), 0u);
  EXPECT_EQ(ZnChunkCoverage(&store, &away, 4, 0, 0), 0u);
}

TEST(ZnCoverage, ChunkCodes) {
  ZoneStore store;
  // The zone runs past the map, so its rectangle is the map's: cells x -8..7
  // and y -4..3, every one inside.
  SetRect(&store, -1536, -768, 1536, 768);
  IZones::Zone zone =
      AddZone(&store, {{-2000, -1000}, {-2000, 1000}, {2000, 1000}, {2000, -1000}});
  ZnCoverageBuild(&store, &zone);
  const int32_t want[4] = {-8, -4, 8, 4};
  ASSERT_EQ(0, memcmp(zone.coverageRect, want, sizeof want));
  EXPECT_EQ(CodeAt(store, zone, -8, -4), 3u);
  EXPECT_EQ(CodeAt(store, zone, 7, 3), 3u);

  struct Case {
    uint32_t level;
    int32_t x, y;
    uint32_t code;
  } cases[] = {
      {1, 0, 0, 3},    // one cell inside
      {3, -2, -1, 3},  // 4 x 4 cells, wholly inside
      {4, -1, -1, 1},  // 8 x 8 cells half past the rectangle's bottom: cut, so exact tests run
      {4, 0, 0, 1},    // likewise at the top right
      {4, 1, 0, 0},    // beyond the rectangle
      {3, 2, 1, 0},
      {0, 0, 0, 3},
      {0, -1, -1, 3},  // level-0 cells below the origin find cell (-1, -1)
      {0, -16, -8, 3},
      {0, -17, -8, 0},  // left of the rectangle
      {0, 15, 7, 3},
      {0, 16, 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(ZnChunkCoverage(&store, &zone, c.level, c.x, c.y), c.code);
  }

  // A boundary cell anywhere in the chunk answers 1.
  ZoneStore store2;
  SetRect(&store2, -6144, -6144, 6144, 6144);
  IZones::Zone offset = AddZone(&store2, {{-1500, -700}, {-1500, 700}, {1500, 700}, {1500, -700}});
  ZnCoverageBuild(&store2, &offset);
  EXPECT_EQ(ZnChunkCoverage(&store2, &offset, 3, -2, -1), 1u);
  EXPECT_EQ(ZnChunkCoverage(&store2, &offset, 1, 0, 0), 3u);
}

TEST(ZnZoneBspDeathTest, TooFewVertices) {
  ZoneStore store;
  EXPECT_DEATH(AddZone(&store, {{0, 0}, {1, 1}}), "zone->vertexCount > 2");
}

}  // namespace
