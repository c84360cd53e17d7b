#include "engine/services/meshreduce/meshadj.h"

#include <gtest/gtest.h>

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

TEST(MeshAdjacencyDeathTest, Preconditions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const float v[9] = {};
  const uint16_t bad[] = {0, 1, 3};
  MeshAdjacency adj;
  EXPECT_DEATH(MeshBuildAdjacency(8, 3, v, 3, bad, 0.1f, &adj), "vertexSize >= sizeof");
  EXPECT_DEATH(MeshBuildAdjacency(12, 3, v, 2, bad, 0.1f, &adj), "indexCount % 3 == 0");
  EXPECT_DEATH(MeshBuildAdjacency(12, 3, v, 3, bad, 0.1f, &adj), "index < m_count");
}

}  // namespace
