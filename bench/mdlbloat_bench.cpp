// Bloating one geometry chunk holding a 20,000-triangle geoset (a 100 x 100
// grid over a bumpy surface, one texture-coordinate set), with both distant
// levels reduced by edge collapse, beside the same chunk with its levels
// switched off: the ratio is the share the mesh reduction adds to the
// expansion of vertices and indices. The reduction alone (adjacency and
// both levels, 5,000 and 20,000 triangles) is set beside meshoptimizer's
// meshopt_simplify reaching the same triangle counts on the same grid; its
// rule differs (no texture error, no welded copies), so it is the nearest
// peer, not the same work. The reduction's levels of both grids are
// checked once against their digests, taken before any speed work.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdltest_test.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

using mdltest::Bytes;
using mdltest::Put16;
using mdltest::Put32;
using mdltest::PutF;

// Chunk 3000 with one n x n grid geoset and the given level targets.
Bytes GridChunk(uint32_t n, float lod1, float lod2) {
  uint32_t V = (n + 1) * (n + 1), I = 6 * n * n;
  Bytes c;
  Put32(&c, 38);
  Put32(&c, 0);
  Put32(&c, 0x08);  // geosets only
  c.resize(36, 0);
  Put32(&c, 0);
  PutF(&c, lod1);
  PutF(&c, lod2);
  Put32(&c, 1);
  for (uint32_t w : {0u, 1u, I, V, 1u, 1u, 0u, 0u})
    Put32(&c, w);
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint32_t a = y * (n + 1) + x, b = a + 1, d = a + n + 2, e = a + n + 1;
      for (uint32_t i : {a, b, d, a, d, e})
        Put16(&c, i);
    }
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) {
      PutF(&c, (float)x);
      PutF(&c, (float)y);
      PutF(&c, 0.3f * std::sin(1.7f * (float)x) * std::cos(1.3f * (float)y));
    }
  for (uint32_t v = 0; v < V; ++v) {
    Put16(&c, 32768);  // x = 0
    Put16(&c, 16384);  // y = 0, z up
  }
  // One run each for u and v, whole part 0, the fractions across the grid.
  Put16(&c, 1);
  Put16(&c, 1);
  Put16(&c, V);
  Put16(&c, V);
  Put16(&c, 0);
  Put16(&c, 0);
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x) {
      Put16(&c, x * 65535 / n);
      Put16(&c, y * 65535 / n);
    }
  Put16(&c, V);  // one group
  c.push_back(0);
  return c;
}

void Bloat(benchmark::State &state, float lod1, float lod2) {
  Bytes chunk = GridChunk(100, lod1, lod2);
  uint32_t L2 = 0;
  for (auto _ : state) {
    TArray<uint8_t> out;
    uint32_t classFlags;
    if (!MdlDecompGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &classFlags)) {
      state.SkipWithError("the chunk did not bloat");
      return;
    }
    memcpy(&L2, out.Ptr() + 84 + 12, 4);
    benchmark::DoNotOptimize(out.Ptr());
  }
  state.counters["level2_triangles"] = L2 / 3;
}

void BM_BloatBothLevels(benchmark::State &state) {
  Bloat(state, 0.01f, 0.1f);
}
void BM_BloatNoLevels(benchmark::State &state) {
  Bloat(state, 0, 0);
}

BENCHMARK(BM_BloatBothLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BloatNoLevels)->Unit(benchmark::kMillisecond);

// The geoset of GridChunk as the reduction sees it: position and one
// texture-coordinate set.
struct Grid {
  std::vector<float> vertices;  // x, y, z, u, v
  std::vector<uint16_t> indices;
  uint32_t Count() const { return (uint32_t)(vertices.size() / 5); }
};

Grid MakeGrid(uint32_t n) {
  Grid g;
  for (uint32_t y = 0; y <= n; ++y)
    for (uint32_t x = 0; x <= n; ++x)
      g.vertices.insert(g.vertices.end(),
                        {(float)x, (float)y, 0.3f * std::sin(1.7f * (float)x) * std::cos(1.3f * (float)y),
                         (float)(x * 65535 / n) / 65535, (float)(y * 65535 / n) / 65535});
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      uint32_t a = y * (n + 1) + x, b = a + 1, d = a + n + 2, e = a + n + 1;
      for (uint32_t i : {a, b, d, a, d, e})
        g.indices.push_back((uint16_t)i);
    }
  return g;
}

// Adjacency and both levels (limits 0.01 and 0.1), as the bloat runs them.
void ReduceBoth(const Grid &g, TArray<uint16_t> *lod1, TArray<uint16_t> *lod2) {
  uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
  MeshAdjacency adj;
  MeshBuildAdjacency(20, g.Count(), g.vertices.data(), (uint32_t)g.indices.size(), g.indices.data(),
                     0.1f, &adj);
  float limits[2] = {0.01f, 0.1f};
  TArray<uint16_t> *outs[2] = {lod1, lod2};
  MeshReduceLimits(fvf, g.Count(), g.vertices.data(), (uint32_t)g.indices.size(), g.indices.data(),
                   0, nullptr, &adj, 2, limits, 100, 100, outs);
}

// FNV-1a over both levels' indices.
uint64_t Digest(const TArray<uint16_t> &lod1, const TArray<uint16_t> &lod2) {
  uint64_t h = 14695981039346656037ull;
  for (const TArray<uint16_t> *level : {&lod1, &lod2})
    for (uint32_t i = 0; i < level->Count(); ++i)
      h = (h ^ (*level)[i]) * 1099511628211ull;
  return h;
}

void BM_Reduce(benchmark::State &state) {
  Grid g = MakeGrid((uint32_t)state.range(0));
  // Once: the levels are those the reduction has always made of this grid,
  // index for index, so that a faster reduction is the same reduction.
  {
    TArray<uint16_t> lod1, lod2;
    ReduceBoth(g, &lod1, &lod2);
    uint64_t expected = state.range(0) == 50 ? 0x0252ac096efddc07ull : 0x889ad003b7b7c00cull;
    if (Digest(lod1, lod2) != expected) {
      fprintf(stderr, "levels of the %d grid: digest %016llx\n", (int)state.range(0),
              (unsigned long long)Digest(lod1, lod2));
      state.SkipWithError("the levels differ from the reduction's own");
      return;
    }
  }
  size_t c1 = 0, c2 = 0;
  for (auto _ : state) {
    TArray<uint16_t> lod1, lod2;
    ReduceBoth(g, &lod1, &lod2);
    c1 = lod1.Count();
    c2 = lod2.Count();
    benchmark::DoNotOptimize(lod2.Ptr());
  }
  state.counters["lod1_triangles"] = (double)(c1 / 3);
  state.counters["lod2_triangles"] = (double)(c2 / 3);
}

// meshopt_simplify to the index counts our two levels reach, without an
// error limit.
void BM_Meshopt(benchmark::State &state) {
  Grid g = MakeGrid((uint32_t)state.range(0));
  TArray<uint16_t> lod1, lod2;
  ReduceBoth(g, &lod1, &lod2);
  std::vector<uint32_t> in(g.indices.begin(), g.indices.end()), out(in.size());
  size_t c1 = 0, c2 = 0;
  for (auto _ : state) {
    c1 = meshopt_simplify(out.data(), in.data(), in.size(), g.vertices.data(), g.Count(), 20,
                          lod1.Count(), 1e30f, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
    c2 = meshopt_simplify(out.data(), in.data(), in.size(), g.vertices.data(), g.Count(), 20,
                          lod2.Count(), 1e30f, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lod1_triangles"] = (double)(c1 / 3);
  state.counters["lod2_triangles"] = (double)(c2 / 3);
}

BENCHMARK(BM_Reduce)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Meshopt)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_BloatBothLevels", "BM_BloatNoLevels"}, {"BM_Reduce", "BM_Meshopt"}});
}
