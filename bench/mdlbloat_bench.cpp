// Bloating one geometry chunk holding a 20,000-triangle geoset (a 100 x 100
// grid over a bumpy surface, one texture-coordinate set), with both distant
// levels reduced by edge collapse, beside the same chunk with its levels
// switched off: the ratio is the share the mesh reduction adds to the
// expansion of vertices and indices. No Debian library simplifies meshes
// by the same rule, so the peer is our own expansion alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/ratio.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdltest_test.h"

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

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_BloatBothLevels", "BM_BloatNoLevels"}});
}
