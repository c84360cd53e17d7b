#include "engine/services/meshreduce/meshreduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/gr/grfvf.h"

namespace {

struct Mesh {
  uint32_t fvf = GR_FVF_POSITION;
  std::vector<float> vertices;  // in the format's layout
  std::vector<uint16_t> indices;
  uint32_t Count() const { return (uint32_t)(vertices.size() * 4 / GrFvfGetVertexSize(fvf)); }
};

// A flat grid of n x n quads over [0, n] x [0, n], with texture coordinates
// when asked.
Mesh Grid(uint32_t n, bool textured) {
  Mesh m;
  if (textured)
    m.fvf |= GR_FVF_TEXCOORD0;
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) {
      m.vertices.insert(m.vertices.end(), {(float)x, (float)y, 0});
      if (textured)
        m.vertices.insert(m.vertices.end(), {(float)x / n, (float)y / n});
    }
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint16_t a = (uint16_t)(y * (n + 1) + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1),
               d = (uint16_t)(c + 1);
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

// A closed torus of u x v quads.
Mesh Torus(uint32_t u, uint32_t v) {
  Mesh m;
  for (uint32_t i = 0; i < u; ++i)
    for (uint32_t j = 0; j < v; ++j) {
      float a = 6.2831853f * i / u, b = 6.2831853f * j / v;
      float r = 3 + std::cos(b);
      m.vertices.insert(m.vertices.end(), {r * std::cos(a), r * std::sin(a), std::sin(b)});
    }
  for (uint32_t i = 0; i < u; ++i)
    for (uint32_t j = 0; j < v; ++j) {
      uint16_t a = (uint16_t)(i * v + j), b = (uint16_t)(((i + 1) % u) * v + j),
               c = (uint16_t)(i * v + (j + 1) % v), d = (uint16_t)(((i + 1) % u) * v + (j + 1) % v);
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

std::vector<uint16_t> Reduce(const Mesh &m, float limit, const std::vector<uint16_t> &locked = {}) {
  MeshAdjacency adj;
  uint32_t stride = GrFvfGetVertexSize(m.fvf);
  MeshBuildAdjacency(stride, m.Count(), m.vertices.data(), (uint32_t)m.indices.size(),
                     m.indices.data(), 0.1f, &adj);
  TArray<uint16_t> out;
  MeshReduce(m.fvf, m.Count(), m.vertices.data(), (uint32_t)m.indices.size(), m.indices.data(),
             (uint32_t)locked.size(), locked.data(), &adj, limit, 100, 100, &out);
  return std::vector<uint16_t>(out.Ptr(), out.Ptr() + out.Count());
}

std::vector<uint16_t> ReduceToCount(const Mesh &m, uint32_t target) {
  MeshAdjacency adj;
  uint32_t stride = GrFvfGetVertexSize(m.fvf);
  MeshBuildAdjacency(stride, m.Count(), m.vertices.data(), (uint32_t)m.indices.size(),
                     m.indices.data(), 0.1f, &adj);
  TArray<uint16_t> out;
  MeshReduceToCount(m.fvf, m.Count(), m.vertices.data(), (uint32_t)m.indices.size(),
                    m.indices.data(), 0, nullptr, &adj, target, 100, 100, &out);
  return std::vector<uint16_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Signed area (z of the cross product) of the triangles in the plane z = 0.
double PlanarArea(const Mesh &m, const std::vector<uint16_t> &indices) {
  uint32_t floats = GrFvfGetVertexSize(m.fvf) / 4;
  double sum = 0;
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const float *a = &m.vertices[indices[t] * floats], *b = &m.vertices[indices[t + 1] * floats],
                *c = &m.vertices[indices[t + 2] * floats];
    sum += ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
  }
  return sum;
}

TEST(MeshReduce, LockedAndCostFreeMeshesStayAsTheyAre) {
  Mesh grid = Grid(3, false);
  std::vector<uint16_t> all;
  for (uint16_t i = 0; i < grid.Count(); ++i)
    all.push_back(i);
  EXPECT_EQ(Reduce(grid, 1e30f, all), grid.indices);
  // No priority lies below a limit of 0.
  Mesh square = Grid(1, false);
  EXPECT_EQ(Reduce(square, 0), square.indices);
  // Collinear corners have no area and no weight: never collapsed, and no
  // priority becomes a non-number that could spoil the queue.
  Mesh line;
  for (int i = 0; i < 4; ++i)
    line.vertices.insert(line.vertices.end(), {(float)i, 0, 0});
  line.indices = {0, 1, 2, 1, 3, 2};
  EXPECT_EQ(Reduce(line, 1e30f), line.indices);
  EXPECT_EQ(ReduceToCount(line, 0), line.indices);
}

TEST(MeshReduce, FlatInteriorGoesFirstAndTheSurfaceKeepsItsArea) {
  {
    Mesh grid = Grid(4, false);
    std::vector<uint16_t> out = Reduce(grid, 1e-6f);
    // The straight boundary goes at no cost too: two triangles remain.
    EXPECT_EQ(out.size(), 6u);
    // No triangle folded over: the area of the square is kept.
    EXPECT_NEAR(PlanarArea(grid, out), 16.0, 1e-3);
    std::set<uint16_t> used(out.begin(), out.end());
    for (uint16_t corner : {0, 4, 20, 24})
      EXPECT_TRUE(used.count(corner)) << corner;
    // Every interior vertex of a flat grid goes at no cost.
    for (uint16_t interior : {6, 7, 8, 11, 12, 13, 16, 17, 18})
      EXPECT_FALSE(used.count(interior)) << interior;
  }
  // With texture coordinates every collapse stretches the mapping: nothing
  // is free, but a generous limit still halves the grid without folding.
  Mesh textured = Grid(4, true);
  EXPECT_EQ(Reduce(textured, 1e-6f), textured.indices);
  std::vector<uint16_t> out = ReduceToCount(textured, 16);
  // Eight collapse steps, each removing at least one triangle.
  EXPECT_LE(out.size(), 72u);
  EXPECT_NEAR(PlanarArea(textured, out), 16.0, 1e-3);
}

TEST(MeshReduce, ToCountHalvesAClosedSurface) {
  Mesh torus = Torus(25, 20);
  ASSERT_EQ(torus.indices.size(), 3000u);
  std::vector<uint16_t> out = ReduceToCount(torus, 500);
  // 250 collapses of two triangles each.
  EXPECT_EQ(out.size(), 1500u);
  for (size_t t = 0; t < out.size(); t += 3) {
    EXPECT_NE(out[t], out[t + 1]);
    EXPECT_NE(out[t + 1], out[t + 2]);
    EXPECT_NE(out[t], out[t + 2]);
  }
  // A target at or above the triangle count collapses nothing.
  EXPECT_EQ(ReduceToCount(torus, 1000), torus.indices);
  EXPECT_EQ(ReduceToCount(torus, 5000), torus.indices);
}

TEST(MeshReduce, SeamCopiesCollapseTogether) {
  // A textured 4 x 4 grid cut along x = 2: the right half has its own
  // copies of the seam's vertices, with other texture coordinates.
  Mesh grid = Grid(4, true);
  uint32_t base = grid.Count();
  std::vector<uint16_t> copyOf(base, 0xFFFF);
  for (uint32_t y = 0; y <= 4; ++y) {
    uint32_t v = y * 5 + 2;
    copyOf[v] = (uint16_t)grid.Count();
    grid.vertices.insert(grid.vertices.end(), {2, (float)y, 0, 0.9f, (float)y / 4});
  }
  for (size_t t = 0; t < grid.indices.size(); t += 3) {
    bool right = false;
    for (int k = 0; k < 3; ++k)
      right |= grid.vertices[grid.indices[t + k] * 5] > 2;
    for (int k = 0; k < 3 && right; ++k)
      if (copyOf[grid.indices[t + k]] != 0xFFFF)
        grid.indices[t + k] = copyOf[grid.indices[t + k]];
  }
  std::vector<uint16_t> out = ReduceToCount(grid, 16);
  EXPECT_LT(out.size(), grid.indices.size());
  EXPECT_NEAR(PlanarArea(grid, out), 16.0, 1e-3);
  // Each side of the seam uses the copies of one seam position only when
  // the other side does too: the cut stays closed.
  std::set<float> left, right;
  for (size_t t = 0; t < out.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      uint16_t v = out[t + k];
      if (grid.vertices[v * 5] != 2)
        continue;
      (v >= base ? right : left).insert(grid.vertices[v * 5 + 1]);
    }
  EXPECT_EQ(left, right);
}

// A textured n x n grid over a bumpy surface, cut along x = n / 2 into two
// texture islands whose seam vertices are welded copies.
Mesh BumpySeamGrid(uint32_t n) {
  Mesh grid = Grid(n, true);
  uint32_t floats = 5, half = n / 2;
  for (uint32_t v = 0; v < grid.Count(); ++v) {
    float *p = &grid.vertices[v * floats];
    p[2] = 0.3f * std::sin(1.7f * p[0]) * std::cos(1.3f * p[1]);
  }
  std::vector<uint16_t> copyOf(grid.Count(), 0xFFFF);
  for (uint32_t y = 0; y <= n; ++y) {
    uint32_t v = y * (n + 1) + half;
    copyOf[v] = (uint16_t)grid.Count();
    const float *p = &grid.vertices[v * floats];
    float pos[3] = {p[0], p[1], p[2]};
    grid.vertices.insert(grid.vertices.end(), {pos[0], pos[1], pos[2], 0.9f, (float)y / n});
  }
  for (size_t t = 0; t < grid.indices.size(); t += 3) {
    bool right = false;
    for (int k = 0; k < 3; ++k)
      right |= grid.vertices[grid.indices[t + k] * floats] > (float)half;
    for (int k = 0; k < 3 && right; ++k)
      if (copyOf[grid.indices[t + k]] != 0xFFFF)
        grid.indices[t + k] = copyOf[grid.indices[t + k]];
  }
  return grid;
}

uint64_t Fnv(const std::vector<uint16_t> &v) {
  uint64_t h = 14695981039346656037ull;
  for (uint16_t x : v)
    for (int b = 0; b < 2; ++b)
      h = (h ^ (uint8_t)(x >> (8 * b))) * 1099511628211ull;
  return h;
}

// A torus with faults real files have: a triangle given twice, one given
// again the other way round, and a fin standing on a side of the surface
// (three triangles on one side).
Mesh Tangled() {
  Mesh m = Torus(16, 12);
  std::vector<uint16_t> &ix = m.indices;
  ix.insert(ix.end(), {ix[0], ix[1], ix[2]});
  ix.insert(ix.end(), {ix[32], ix[31], ix[30]});
  uint16_t tip = (uint16_t)m.Count();
  m.vertices.insert(m.vertices.end(), {4.5f, 0.5f, 1.5f});
  ix.insert(ix.end(), {ix[60], ix[61], tip});
  return m;
}

// The reduction's result is stored in bloated models and must not change
// with the code that computes it: these digests were taken from the first
// version of the reduction and pin its choices, its ties included.
TEST(MeshReduce, ResultsStayTheSameIndexForIndex) {
  Mesh bumpy = BumpySeamGrid(40), flat = Grid(30, true), torus = Torus(40, 30),
       tangled = Tangled();
  std::vector<uint16_t> locked;
  for (uint16_t v = 0; v < bumpy.Count(); v += 37)
    locked.push_back(v);
  struct Case {
    const char *name;
    std::vector<uint16_t> out;
    size_t size;
    uint64_t digest;
  } cases[] = {
      {"bumpy, limit 1", Reduce(bumpy, 1), 585, 0xc22301d4e1712dbdull},
      {"bumpy, limit 10", Reduce(bumpy, 10), 69, 0x644076863241b33cull},
      {"bumpy, limit 0.1", Reduce(bumpy, 0.1f), 9441, 0x7e684f80ed88667full},
      {"bumpy, limit 1, locked", Reduce(bumpy, 1, locked), 630, 0x57d5eb87ba004f8cull},
      {"bumpy, to 400", ReduceToCount(bumpy, 400), 1539, 0x8cd47601cce33e3full},
      {"flat textured, to 300", ReduceToCount(flat, 300), 1149, 0x9f664c7543fe89cfull},
      {"flat textured, limit 0.05", Reduce(flat, 0.05f), 5244, 0x4dd6bbaed3f6d593ull},
      {"torus, limit 0.01", Reduce(torus, 0.01f), 6438, 0x093207ee27dcb3ddull},
      {"torus, limit 1", Reduce(torus, 1), 36, 0xc8e53fa2c7694292ull},
      {"torus, to 200", ReduceToCount(torus, 200), 600, 0x70a62f9421079aafull},
      {"tangled, limit 1", Reduce(tangled, 1), 45, 0x89ce83c68c82f511ull},
      {"tangled, to 60", ReduceToCount(tangled, 60), 177, 0xfea98b7645c608bbull},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.out.size(), c.size) << c.name;
    EXPECT_EQ(Fnv(c.out), c.digest) << c.name;
  }

  // One reduction through several limits, in any order, gives each limit's
  // own result; a limit that is no number collapses nothing.
  MeshAdjacency adj;
  MeshBuildAdjacency(20, bumpy.Count(), bumpy.vertices.data(), (uint32_t)bumpy.indices.size(),
                     bumpy.indices.data(), 0.1f, &adj);
  float limits[] = {10, std::nanf(""), 0.1f, 1};
  TArray<uint16_t> outs[4];
  TArray<uint16_t> *to[] = {&outs[0], &outs[1], &outs[2], &outs[3]};
  MeshReduceLimits(bumpy.fvf, bumpy.Count(), bumpy.vertices.data(), (uint32_t)bumpy.indices.size(),
                   bumpy.indices.data(), 0, nullptr, &adj, 4, limits, 100, 100, to);
  auto vec = [](const TArray<uint16_t> &a) {
    return std::vector<uint16_t>(a.Ptr(), a.Ptr() + a.Count());
  };
  EXPECT_EQ(vec(outs[0]), cases[1].out);
  EXPECT_EQ(vec(outs[1]), bumpy.indices);
  EXPECT_EQ(vec(outs[2]), cases[2].out);
  EXPECT_EQ(vec(outs[3]), cases[0].out);
}

// The same pinning over many small meshes: grids of random heights, half
// of them with heights on a few levels, whose equal priorities leave the
// order of collapses to the queue's ties; with and without texture
// coordinates; several limits in one reduction, and reductions to counts.
// The digest, taken from the reduction whose results the digests above
// pin, folds every result in.
TEST(MeshReduce, ManyMeshesKeepTheirResults) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  uint64_t digest = 14695981039346656037ull;
  size_t indices = 0;
  auto fold = [&](const TArray<uint16_t> &out) {
    std::vector<uint16_t> v(out.Ptr(), out.Ptr() + out.Count());
    digest = (digest ^ Fnv(v)) * 1099511628211ull;
    indices += v.size();
  };
  for (int m = 0; m < 48; ++m) {
    uint32_t n = 6 + next() % 15;
    Mesh grid = Grid(n, m % 3 != 0);
    uint32_t floats = GrFvfGetVertexSize(grid.fvf) / 4;
    bool levels = m % 2 == 0;
    for (uint32_t v = 0; v < grid.Count(); ++v) {
      float h = (float)(next() % 1000) / 1000;
      grid.vertices[v * floats + 2] = levels ? std::floor(h * 4) / 4 : h;
    }
    MeshAdjacency adj;
    MeshBuildAdjacency(floats * 4, grid.Count(), grid.vertices.data(),
                       (uint32_t)grid.indices.size(), grid.indices.data(), 0.1f, &adj);
    float limits[] = {0.01f, 0.1f, 1};
    TArray<uint16_t> outs[3];
    TArray<uint16_t> *to[] = {&outs[0], &outs[1], &outs[2]};
    MeshReduceLimits(grid.fvf, grid.Count(), grid.vertices.data(), (uint32_t)grid.indices.size(),
                     grid.indices.data(), 0, nullptr, &adj, 3, limits, 100, 100, to);
    for (const TArray<uint16_t> &out : outs)
      fold(out);
    TArray<uint16_t> counted;
    MeshReduceToCount(grid.fvf, grid.Count(), grid.vertices.data(), (uint32_t)grid.indices.size(),
                      grid.indices.data(), 0, nullptr, &adj, n * n / 2, 100, 100, &counted);
    fold(counted);
  }
  EXPECT_EQ(indices, 122514u);
  EXPECT_EQ(digest, 0x7dd71e756c11816aull);
}

}  // namespace
