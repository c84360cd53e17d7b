#include <cmath>
#include <set>
#include <sstream>

#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "testing/python.h"
#include "yv/ui/game/map/mapfrontier_internal.h"
#include "yv/ui/game/map/mapview_test.h"

namespace {

// The influence formulas written out again in Python: for each query
// point, faction 0's value and the other faction's strength.
const char *INFLUENCE_PY = R"(
import math, sys
k, start, end = 1 / 20.0, 500.0, 1000.0
w0 = 1 / (start * k + 1)
slope = w0 / (end - start)
offset = end * slope
points = []
queries = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'p':
        points.append((float(f[1]), float(f[2]), int(f[3])))
    else:
        queries.append((float(f[1]), float(f[2])))
for qx, qy in queries:
    s = t = 0.0
    for cx, cy, faction in points:
        d = math.hypot(qx - cx, qy - cy)
        if d >= end:
            continue
        w = 1 / (d * k + 1) if d < start else offset - d * slope
        if faction == 0:
            s += w
        else:
            t += w
    print(s / (s + 1) - t / (t + 1), t)
)";

struct Sample {
  double value, other;
};

std::vector<Sample> PythonInfluence(const MapFrontier *f, const std::vector<std::array<float, 2>> &at) {
  std::ostringstream in;
  in.precision(9);
  for (FrontierControlPoint *c = f->points.Head(); c; c = f->points.Next(c))
    in << "p " << c->position[0] << " " << c->position[1] << " " << c->faction << "\n";
  for (const auto &p : at)
    in << "q " << p[0] << " " << p[1] << "\n";
  std::vector<Sample> out;
  for (const std::string &line : PythonRun(INFLUENCE_PY, in.str())) {
    std::istringstream row(line);
    Sample s;
    row >> s.value >> s.other;
    out.push_back(s);
  }
  return out;
}

struct RibbonVertex {
  float x, y, z;
  uint32_t color;
  float u, v;
};

std::vector<RibbonVertex> Vertices(HGrModel model, uint32_t *indexCount) {
  GrIdObject *geometry = GrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
  const CGrGeoset *geoset = IGrGeosetFromObject(geometry);
  const void *data = nullptr;
  uint32_t count = 0, fvf = 0;
  DdiGeosetGetVertices(IGrGeosetGetId(geoset), &count, &data, &fvf);
  EXPECT_EQ(fvf, 265u);
  *indexCount = IGrGeosetGetIndexCount(geoset);
  const RibbonVertex *v = (const RibbonVertex *)data;
  return std::vector<RibbonVertex>(v, v + count);
}

class MapFrontierTest : public MapViewTest {
protected:
  // Faction 1 holds a cluster of maps 20 to 24 east of faction 0's pair 10
  // and 11: its strength along the frontier rises from nothing at the ends
  // to well over the ramp.
  void AddPairAndCluster() {
    AddMap(10, 0, 1000, 1000);
    AddMap(11, 0, 1000, 1300);
    for (uint32_t i = 0; i < 5; ++i)
      AddMap(20 + i, 1, 1500 + 40 * i, 1150);
  }
};

TEST_F(MapFrontierTest, InfluenceMatchesTheFormulas) {
  // Points at every distance band: inside the start, on the slope, past
  // the end.
  AddMap(10, 0, 1000, 1000);
  AddMap(11, 1, 1610, 1000);
  AddMap(12, 1, 1400, 1700);
  MapFrontier *f = MapFrontierCreate(WM_WORLD);
  std::vector<std::array<float, 2>> at;
  for (float x = 200; x < 2600; x += 170)
    for (float y = -2200; y < 0; y += 230)
      at.push_back({x, y});
  const std::vector<Sample> oracle = PythonInfluence(f, at);
  ASSERT_EQ(oracle.size(), at.size());
  for (size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE(testing::Message() << at[i][0] << ", " << at[i][1]);
    float g[2], other;
    const float v = MapFrontierInfluence(f, 0, at[i].data(), g, &other);
    EXPECT_NEAR(v, oracle[i].value, 1e-5);
    EXPECT_NEAR(other, oracle[i].other, 1e-5);
  }
  MapFrontierDestroy(f);
}

// 600 apart the frontier runs exactly along a raster line.
TEST_F(MapFrontierTest, TwoMapsHaveTheirFrontierMidway) {
  AddMap(10, 0, 1000, 1000);
  AddMap(11, 1, 1600, 1000);
  MapFrontier *f = MapFrontierCreate(WM_WORLD);
  for (uint32_t faction : {0u, 1u}) {
    SCOPED_TRACE(faction);
    TArray<FrontierNode *> chains;
    MapFrontierTrace(f, faction, &chains);
    ASSERT_EQ(chains.Count(), 1u);
    uint32_t nodes = 0;
    for (FrontierNode *n = chains[0]; n; n = n->next, ++nodes) {
      EXPECT_NEAR(n->position[0], 1300, 2.5f);  // a tenth of a raster cell
      // The ribbon side: away from the faction's own map (the field is
      // flat where both maps are nearly out of reach).
      if (std::fabs(n->position[1] + 1000) < 700) {
        EXPECT_TRUE(faction ? n->gradient[0] < 0 : n->gradient[0] > 0) << n->position[1];
      }
    }
    EXPECT_GT(nodes, 40u);  // the line crosses the whole raster
    MapFrontierFreeNodes(f);
  }
  // One map each: the other side's strength stays below the ramp, so no
  // ribbon is drawn.
  TArray<HGrModel> models;
  MapFrontierBuildModels(f, &models);
  EXPECT_EQ(models.Count(), 0u);
  MapFrontierDestroy(f);
}

TEST_F(MapFrontierTest, RibbonAlphaFollowsTheOtherSidesStrength) {
  AddPairAndCluster();
  MapFrontier *f = MapFrontierCreate(WM_WORLD);
  TArray<HGrModel> models;
  MapFrontierBuildModels(f, &models);
  ASSERT_EQ(models.Count(), 2u);
  uint32_t indexCount = 0;
  const std::vector<RibbonVertex> vertices = Vertices(models[0], &indexCount);
  ASSERT_GE(vertices.size(), 4u);
  EXPECT_EQ(indexCount % 6, 0u);
  std::vector<std::array<float, 2>> inner;
  for (const RibbonVertex &v : vertices)
    if (v.v == 0)
      inner.push_back({v.x, v.y});
  const std::vector<Sample> oracle = PythonInfluence(f, inner);
  ASSERT_EQ(oracle.size(), inner.size());
  uint32_t opaque = 0, clear = 0, k = 0;
  for (const RibbonVertex &v : vertices) {
    if (v.v != 0)
      continue;
    const uint32_t alpha = v.color >> 24;
    const double other = oracle[k++].other;
    // Nodes are interpolated along raster edges: a small margin.
    if (other < 0.168) {
      EXPECT_EQ(alpha, 0u) << other;
    } else if (other > 0.182) {
      EXPECT_EQ(alpha, 255u) << other;
    }
    opaque += alpha == 255;
    clear += alpha == 0;
    EXPECT_EQ(v.color & 0xffffff, 0xffffffu);
  }
  EXPECT_GT(opaque, 0u);
  EXPECT_GT(clear, 0u);
  for (uint32_t i = 0; i < models.Count(); ++i)
    HandleClose(models[i]);
  MapFrontierDestroy(f);
}

TEST_F(MapFrontierTest, EnclosedTerritoryIsOneLoopDrawnOnce) {
  AddMap(10, 0, 2000, 2000);
  for (uint32_t i = 0; i < 12; ++i) {
    const float a = (float)i * 6.2831853f / 12;
    AddMap(20 + i, 1, (uint32_t)(2000 + 450 * std::cos(a)), (uint32_t)(2000 + 450 * std::sin(a)));
  }
  MapFrontier *f = MapFrontierCreate(WM_WORLD);
  TArray<FrontierNode *> chains;
  MapFrontierTrace(f, 0, &chains);
  ASSERT_EQ(chains.Count(), 1u);
  FrontierNode *start = chains[0];
  ASSERT_TRUE(start->prev);  // a loop has no head
  uint32_t nodes = 1;
  for (FrontierNode *n = start->next; n != start; n = n->next)
    ++nodes;
  FrontierTarget target;
  target.textureScale = 0.5f;
  HGrGeoset geoset = MapFrontierBuildRibbon(f, &target, chains);
  ASSERT_TRUE(geoset);
  const CGrGeoset *g = IGrGeosetFromHandle(geoset);
  // Every segment of the loop once, the closing one included: at most two
  // triangles a node, and no inner point used twice but the start.
  EXPECT_LE(IGrGeosetGetIndexCount(g), 6 * nodes);
  EXPECT_GT(IGrGeosetGetIndexCount(g), 0u);
  const void *data = nullptr;
  uint32_t count = 0, fvf = 0;
  DdiGeosetGetVertices(IGrGeosetGetId(g), &count, &data, &fvf);
  const RibbonVertex *v = (const RibbonVertex *)data;
  std::multiset<std::pair<float, float>> seen;
  for (uint32_t i = 0; i < count; ++i)
    if (v[i].v == 0)
      seen.insert({v[i].x, v[i].y});
  const std::pair<float, float> first{start->position[0], start->position[1]};
  for (const auto &p : seen)
    EXPECT_LE(seen.count(p), p == first ? 2u : 1u);
  HandleClose(geoset);
  MapFrontierFreeNodes(f);
  MapFrontierDestroy(f);
}

TEST_F(MapFrontierTest, UnownedMapsAndOtherWorldsDrawNothing) {
  AddPairAndCluster();
  CMapView view(WM_WORLD, false);
  EXPECT_EQ(view.Data()->frontierModels.Count(), 2u);
  // A reload that changes nothing keeps the models.
  MapFrontier *f = view.Data()->frontier;
  MapFrontierLoadControlPoints(f);
  for (FrontierTarget *t = f->targets.Head(); t; t = f->targets.Next(t))
    EXPECT_EQ(t->dirty, 0u);
  // Faction 1's maps lose their holder: faction 0 alone has no frontier.
  for (uint32_t i = 0; i < 5; ++i)
    m_world.states[20 + i] = FRONTIER_FACTION_NONE;
  view.RebuildFrontier();
  EXPECT_EQ(view.Data()->frontierModels.Count(), 0u);
  for (uint32_t world : {0u, 1u, 3u, 7u}) {
    SCOPED_TRACE(world);
    MapFrontier *other = MapFrontierCreate(world);
    TArray<HGrModel> models;
    MapFrontierBuildModels(other, &models);
    EXPECT_EQ(models.Count(), 0u);
    MapFrontierDestroy(other);
  }
}

}  // namespace
