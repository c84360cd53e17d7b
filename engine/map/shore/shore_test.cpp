#include "engine/map/shore/shore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"

namespace {

const float MAP_RECT[4] = {0, 0, 6144, 6144};
const char16_t NAMES[] = u"shore.dds\0foam.dds\0";

Shore *LoadExpr(const std::string &expr, const char16_t *names = NAMES) {
  std::vector<uint8_t> data = MapGen(expr);
  EXPECT_FALSE(data.empty()) << expr;
  return ShoreLoad(MAP_RECT, (uint32_t)data.size(), data.data(), names);
}

class ShoreChunk : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
  }
};

TEST_F(ShoreChunk, LoadsChainsWithBoundsAndNames) {
  std::vector<uint8_t> data =
      MapGen("m.shore_body([(1, 10.0, 0.5, 2.0, [(100, 200), (300, 50), (250, 400)], 1), "
             "(0, -5.0, 1.0, 0.0, [(1, 2), (3, 4)], 0)])");
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "ROHS");
  EXPECT_EQ(data[4], 3u);
  Shore *shore = ShoreLoad(MAP_RECT, (uint32_t)data.size(), data.data(), NAMES);
  ASSERT_TRUE(shore);
  ASSERT_EQ(shore->chains.Count(), 2u);
  const ShoreChain &c = *shore->chains[0];
  EXPECT_EQ(c.closed, 1u);
  EXPECT_EQ(c.height, 10.0f);
  EXPECT_EQ(c.alpha, 0.5f);
  EXPECT_EQ(c.waveRate, 2.0f);
  EXPECT_EQ(std::u16string(c.texture.Ptr()), u"foam.dds");
  const float bounds[4] = {100, 50, 300, 400};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(c.bounds[i], bounds[i]) << i;
  EXPECT_EQ(std::u16string(shore->chains[1]->texture.Ptr()), u"shore.dds");
  ShoreDestroy(shore);

  shore = LoadExpr("m.shore_body([])");
  ASSERT_TRUE(shore);
  EXPECT_EQ(shore->chains.Count(), 0u);
  ShoreDestroy(shore);
  ShoreDestroy(nullptr);
}

TEST_F(ShoreChunk, DamagedChunksAreRefused) {
  const char *refused[] = {
      "m.shore_body([(0, 0.0, 1.5, 1.0, [(0, 0), (1, 1)], 0)])",           // alpha above 1
      "m.shore_body([(0, 0.0, -0.1, 1.0, [(0, 0), (1, 1)], 0)])",          // alpha below 0
      "m.shore_body([(0, 0.0, float('nan'), 1.0, [(0, 0), (1, 1)], 0)])",  // no alpha
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0)], 0)])",                   // one point
      "m.shore_body([(0, 0.0, 0.5, 1.0, [], 0)])",                         // no points
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 2)])",           // name past the list
      "m.shore_body([], version=2)",
      "m.shore_body([], count=1)",
      "m.shore_body([], end=False)",
      "m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 0)])[:-10]",
      "b'ROHX' + m.shore_body([])[4:]",
  };
  for (const char *expr : refused) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(LoadExpr(expr), nullptr);
  }
  // Without a file-name list no texture index can hold.
  EXPECT_EQ(LoadExpr("m.shore_body([(0, 0.0, 0.5, 1.0, [(0, 0), (1, 1)], 0)])", nullptr), nullptr);
}

ShoreChain Chain(std::vector<ShorePoint> points, bool closed, float alpha = 1.0f) {
  ShoreChain chain{};
  chain.closed = closed;
  chain.alpha = alpha;
  chain.height = 11.0f;
  chain.points.Append(points.data(), (uint32_t)points.size());
  return chain;
}

TEST(ShoreStrip, OpenTwoPointChainIsOneTransparentQuad) {
  ShoreChain chain = Chain({{100, 100}, {196, 100}}, false);
  const float cell[4] = {0, 0, 3072, 3072};
  const uint32_t dims[2] = {128, 112};
  TArray<ShoreVertex> vertices(16);
  TArray<uint16_t> indices(16);
  ShoreBuildStrip(chain, cell, dims, &vertices, &indices);
  ASSERT_EQ(vertices.Count(), 4u);
  ASSERT_EQ(indices.Count(), 6u);
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(vertices[i].color >> 24, 0u) << i;
  // The outer edge lies the texture's depth (96 units) off the line, at
  // half the line's height; u runs 112 / 128 of a repeat per 96 units.
  float zs[2] = {vertices[0].z, vertices[1].z};
  std::sort(zs, zs + 2);
  EXPECT_EQ(zs[0], 5.0f);
  EXPECT_EQ(zs[1], 10.0f);
  EXPECT_FLOAT_EQ(vertices[3].u, 0.875f);
  float offset = std::fabs(vertices[0].y - vertices[1].y);
  EXPECT_FLOAT_EQ(offset, 96.0f);
}

TEST(ShoreStrip, ClosedChainSplitsIntoRunsPerCell) {
  // The first point in the left cell, the others in the right one.
  ShoreChain chain = Chain({{3000, 100}, {3200, 100}, {3200, 300}, {3100, 300}}, true, 0.5f);
  const uint32_t dims[2] = {128, 128};
  const float left[4] = {0, 0, 3072, 3072};
  const float right[4] = {3072, 0, 6144, 3072};
  TArray<ShoreVertex> a(16), b(16);
  TArray<uint16_t> ia(16), ib(16);
  ShoreBuildStrip(chain, left, dims, &a, &ia);
  ShoreBuildStrip(chain, right, dims, &b, &ib);
  // Left: segment 0 and the pair of point 1 that closes it.
  EXPECT_EQ(a.Count(), 4u);
  EXPECT_EQ(ia.Count(), 6u);
  // Right: segments 1, 2, 3, closing on point 0 outside the cell.
  EXPECT_EQ(b.Count(), 8u);
  EXPECT_EQ(ib.Count(), 18u);
  uint32_t opaque = 0;
  for (uint32_t i = 0; i < b.Count(); ++i)
    opaque += (b[i].color >> 24) == 127u;
  EXPECT_EQ(opaque, 4u);  // every shore-line vertex of a closed chain
}

TEST(ShoreWave, PhasesAndShapes) {
  struct Case {
    double time;
    float period;
    bool second;
    float phase, alpha, offset;
  };
  const Case cases[] = {
      {7.3, 0.0f, false, 0.5f, 0.9f, 0.0625f},
      {7.3, 0.0f, true, 0.5f, 0.9f, 0.0625f},
      {0.0, 2.0f, false, 0.0f, 0.5f, -1.0f},
      {0.0, 2.0f, true, 0.5f, 0.9f, 0.0625f},
      {1.5, 2.0f, false, 0.75f, 0.9f * 0.70710678f, 0.92387953f * 1.0625f - 1.0f},
      {0.5, 2.0f, false, 0.25f, 0.5f + 0.4f / 256.0f, 0.70710678f * 1.0625f - 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    float phase = ShoreWavePhase(c.time, c.period, c.second);
    EXPECT_NEAR(phase, c.phase, 1e-6);
    float alpha, offset;
    ShoreWaveShape(phase, &alpha, &offset);
    EXPECT_NEAR(alpha, c.alpha, 1e-5);
    EXPECT_NEAR(offset, c.offset, 1e-5);
  }
}

TEST(ShoreLight, ColourFollowsTheSunAndSaturates) {
  Shore *shore = ShoreCreate(MAP_RECT);
  const float down[3] = {0, 0, 0.5f};
  const uint8_t sun[3] = {255, 128, 0}, ambient[3] = {51, 51, 255};
  ShoreSetLighting(shore, down, sun, 1.0f, ambient, 0.5f);
  // (0.5 * c1 + c2) * 255: red 127.5 + 25.5, green 64 + 25.5, blue 0 + 127.5.
  EXPECT_EQ(shore->color[0], 153u);
  EXPECT_EQ(shore->color[1], 89u);
  EXPECT_EQ(shore->color[2], 127u);
  ShoreSetLighting(shore, down, sun, 4.0f, ambient, 4.0f);
  EXPECT_EQ(shore->color[0], 255u);
  ShoreDestroy(shore);
}

}  // namespace

namespace {

TEST_F(ShoreChunk, ChunkLoadsWithTheMapOrFailsIt) {
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  auto load = [&](const std::string &body) {
    std::vector<uint8_t> file = MapGen(
        "m.build(m.fixture_empty(m.STAGE_BLOAT) + [[m.SHORE, m.TYPE_DATA, " + body +
        "], [m.SHORE, m.TYPE_LIST, m.name_list(['sand.dds'])]], m.STAGE_BLOAT)");
    return MapDataLoad(MAP_TYPE_CLIENT, u"S.map", 0, (uint32_t)file.size(), file.data(),
                       &progress);
  };
  MapData *map = load("m.shore_body([(0, 1.0, 0.5, 1.0, [(0, 0), (10, 10)], 0)])");
  ASSERT_TRUE(map);
  auto *shore = static_cast<Shore *>(map->shore);
  ASSERT_TRUE(shore);
  ASSERT_EQ(shore->chains.Count(), 1u);
  EXPECT_EQ(std::u16string(shore->chains[0]->texture.Ptr()), u"sand.dds");
  EXPECT_EQ(shore->mapRect[2], 3072.0f);
  MapDataDestroy(map);
  EXPECT_EQ(load("m.shore_body([(0, 1.0, 0.5, 1.0, [(0, 0), (10, 10)], 1)])"), nullptr);
}

}  // namespace
