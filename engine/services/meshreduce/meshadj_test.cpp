#include "engine/services/meshreduce/meshadj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<int32_t> Entries(const TArray<int32_t> &a) {
  return std::vector<int32_t>(a.Ptr(), a.Ptr() + a.Count());
}

std::vector<uint16_t> Groups(const MeshAdjacency &adj) {
  return std::vector<uint16_t>(adj.groups.Ptr(), adj.groups.Ptr() + adj.groups.Count());
}

TEST(MeshAdjacency, NeighboursByIndexAndByPosition) {
  // Vertices 0-3 of a quad; vertex 4 is a copy of vertex 1 (a seam).
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
  struct Case {
    std::vector<uint16_t> indices;
    std::vector<int32_t> exact, welded;
    std::vector<uint16_t> groups;
    uint32_t twoSided;
  } cases[] = {
      {{0, 1, 2, 2, 1, 3}, {-1, 1, -1, 0, -1, -1}, {-1, 1, -1, 0, -1, -1}, {2, 4, 1}, 0},
      {{0, 1, 2, 2, 4, 3}, {-1, -1, -1, -1, -1, -1}, {-1, 1, -1, 0, -1, -1}, {2, 4, 1}, 0},
      {{0, 1, 2}, {-1, -1, -1}, {-1, -1, -1}, {2, 4, 1}, 0},
      // The side 0-1 twice in one direction: the first triangle stays.
      {{0, 1, 2, 0, 1, 3, 1, 0, 3},
       {2, -1, -1, 2, 2, 2, 0, 1, 1},
       {2, -1, -1, 2, 2, 2, 0, 1, 1},
       {2, 4, 1},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.indices));
    MeshAdjacency adj;
    uint32_t flag = MeshBuildAdjacency(12, 5, v, (uint32_t)c.indices.size(), c.indices.data(),
                                       0.1f, &adj);
    EXPECT_EQ(flag, c.twoSided);
    EXPECT_EQ(Entries(adj.exact), c.exact);
    EXPECT_EQ(Entries(adj.welded), c.welded);
    EXPECT_EQ(Groups(adj), c.groups);
  }
}

TEST(MeshAdjacency, WeldingLooksOnlyAtHigherKeys) {
  // Two points 0.04 apart whose coordinate sums fall into cells 0 and 1:
  // the later one welds only when it has the smaller key.
  const float lowFirst[] = {0.98f, 0, 0, 1.02f, 0, 0, 5, 5, 5};
  const float highFirst[] = {1.02f, 0, 0, 0.98f, 0, 0, 5, 5, 5};
  const uint16_t tri[] = {0, 1, 2};
  MeshAdjacency adj;
  MeshBuildAdjacency(12, 3, lowFirst, 3, tri, 0.1f, &adj);
  EXPECT_TRUE(Groups(adj).empty());
  MeshBuildAdjacency(12, 3, highFirst, 3, tri, 0.1f, &adj);
  EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 1, 0}));
}

// Welding looks only into the cubes beside a position's own that the
// tolerance reaches: two points exactly the tolerance apart across a cube's
// side (cubes are four times the tolerance wide, so 1, -1 and 1001 are sides
// here), one of them on the side or a quarter cube from it, weld, on every
// axis and in either order.
TEST(MeshAdjacency, WeldsReachAcrossCubeSides) {
  const uint16_t tri[] = {0, 1, 2};
  const float offsets[][2] = {{-0.125f, 0.125f}, {-0.25f, 0}};
  for (float side : {1.0f, -1.0f, 1001.0f})
    for (const float *at : offsets)
      for (int axis = 0; axis < 3; ++axis)
        for (int lowFirst = 1; lowFirst >= 0; --lowFirst) {
          float v[9] = {0, 0, 0, 0, 0, 0, 50, 50, 50};
          v[axis] = side + at[lowFirst ? 0 : 1];
          v[3 + axis] = side + at[lowFirst ? 1 : 0];
          MeshAdjacency adj;
          MeshBuildAdjacency(12, 3, v, 3, tri, 0.25f, &adj);
          EXPECT_EQ(Groups(adj), (std::vector<uint16_t>{2, 1, 0}))
              << "side " << side << " + " << at[0] << ", axis " << axis
              << (lowFirst ? ", low first" : ", high first");
        }
}

// A closed fan: each triangle meets the ones before and after it across
// its spokes and has the rim on its own. Centres of up to 32 sides and past
// them (where the sides are matched through tables) agree, and a triangle
// given twice is reported.
TEST(MeshAdjacency, FansMatchTheirSpokes) {
  for (uint32_t n : {8u, 40u})
    for (bool twice : {false, true}) {
      std::vector<float> v = {0, 0, 0};
      std::vector<uint16_t> indices;
      for (uint32_t i = 0; i < n; ++i) {
        float angle = 6.2831853f * (float)i / (float)n;
        v.insert(v.end(), {std::cos(angle), std::sin(angle), 0});
        indices.insert(indices.end(), {0, (uint16_t)(1 + i), (uint16_t)(1 + (i + 1) % n)});
      }
      if (twice)
        indices.insert(indices.end(), {0, 1, 2});
      MeshAdjacency adj;
      uint32_t twoSided = MeshBuildAdjacency(12, n + 1, v.data(), (uint32_t)indices.size(),
                                             indices.data(), 0.01f, &adj);
      EXPECT_EQ(twoSided, twice ? 1u : 0u) << n;
      std::vector<int32_t> expected;
      for (uint32_t i = 0; i < n; ++i)
        expected.insert(expected.end(), {(int32_t)((i + n - 1) % n), -1, (int32_t)((i + 1) % n)});
      if (twice)
        expected.insert(expected.end(), {(int32_t)n - 1, -1, 1});
      EXPECT_EQ(Entries(adj.exact), expected) << n;
      EXPECT_EQ(Entries(adj.welded), expected) << n;
    }
}

TEST(MeshAdjacencyDeathTest, Preconditions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const float v[9] = {};
  const uint16_t bad[] = {0, 1, 3};
  MeshAdjacency adj;
  EXPECT_DEATH(MeshBuildAdjacency(8, 3, v, 3, bad, 0.1f, &adj), "vertexSize >= sizeof");
  EXPECT_DEATH(MeshBuildAdjacency(12, 3, v, 2, bad, 0.1f, &adj), "indexCount % 3 == 0");
  EXPECT_DEATH(MeshBuildAdjacency(12, 3, v, 3, bad, 0.1f, &adj), "index < m_count");
}

// A cloud of clustered points, some within the tolerance of several welded
// vertices: the first by key order must win, as it does where a position
// that is no number sends the whole mesh down the plain keyed search.
TEST(MeshAdjacency, CrowdedWeldsMatchThePlainSearch) {
  std::vector<float> v;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (float)(seed >> 8) / 16777216.0f;
  };
  for (int cluster = 0; cluster < 60; ++cluster) {
    float cx = (float)(cluster % 7) * 0.15f, cy = (float)(cluster / 7) * 0.9f;
    for (int i = 0; i < 8; ++i)
      v.insert(v.end(), {cx + 0.12f * next(), cy + 0.12f * next(), 0.05f * next()});
  }
  std::vector<uint16_t> indices;
  uint32_t count = (uint32_t)v.size() / 3;
  for (uint32_t t = 0; t + 2 < count; t += 3)
    indices.insert(indices.end(), {(uint16_t)t, (uint16_t)(t + 1), (uint16_t)(t + 2)});
  MeshAdjacency fast, plain;
  uint32_t twoSided = MeshBuildAdjacency(12, count, v.data(), (uint32_t)indices.size(),
                                         indices.data(), 0.1f, &fast);
  v.insert(v.end(), {std::nanf(""), 0, 0});
  EXPECT_EQ(MeshBuildAdjacency(12, count + 1, v.data(), (uint32_t)indices.size(), indices.data(),
                               0.1f, &plain),
            twoSided);
  EXPECT_GT(fast.groups.Count(), 60u);
  EXPECT_EQ(Groups(fast), Groups(plain));
  EXPECT_EQ(Entries(fast.welded), Entries(plain.welded));
  EXPECT_EQ(Entries(fast.exact), Entries(plain.exact));
}

}  // namespace
