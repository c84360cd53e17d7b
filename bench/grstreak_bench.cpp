// One frame of a 1,000-segment streak (the emitter's update, the bounds and
// the fill of its vertices and indices) against writing the same vertices
// and indices from a ready array: the copy is the floor of what a ribbon
// can cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/testing/grrecord.h"
#include "bench/ratio.h"

namespace {

// Lifetime over drop period: a thousand live cross-sections.
constexpr float LIFE_TIME = 1;
constexpr float DROP_PERIOD = 0.001f;
constexpr float FRAME = 0.001f;

struct Vertex {
  float position[3];
  uint32_t color;
  float uv[2];
};

void BM_StreakFrame(benchmark::State &state) {
  GrRecorder rec;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  HGrStreak streak = GrStreakCreate(0);
  GrStreakAddEmitter(streak, LIFE_TIME, DROP_PERIOD, 1, 0);
  CGrDynamic *g = IGrStreakFromHandle(streak);
  const float velocity[3] = {0, 0, 0.5f};
  float x = 0;
  auto update = [&] {
    x += FRAME;
    const float a[3] = {x, 0, 0};
    const float b[3] = {x, 1, 0};
    GrStreakUpdateEmitter(streak, 0, FRAME, a, velocity, b, velocity);
    GrStreakUpdateBounds(streak);
  };
  // Fill the ring first, as a second of play does.
  for (int i = 0; i < 2000; ++i)
    update();
  std::vector<Vertex> vertices(2 * 1100);
  std::vector<uint16_t> indices(6 * 1100);
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  for (auto _ : state) {
    update();
    uint32_t transformed = 0;
    g->Fill(g->GetVertexCount(), vertices.data(), g->GetVertexFvf(), g->GetIndexCount(),
            indices.data(), &identity, &identity, &transformed, 0);
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["segments"] = g->GetVertexCount() / 2;
  HandleClose(streak);
  HandleClose(dev);
}
BENCHMARK(BM_StreakFrame)->Unit(benchmark::kMicrosecond);

void BM_RibbonCopy(benchmark::State &state) {
  std::vector<Vertex> ready(2 * 1000), vertices(2 * 1100);
  std::vector<uint16_t> readyIndices(6 * 999), indices(6 * 1100);
  for (size_t i = 0; i < ready.size(); ++i)
    ready[i] = {{(float)i, 0, 0}, 0xFFFFFFFF, {0, 0}};
  for (size_t i = 0; i < readyIndices.size(); ++i)
    readyIndices[i] = (uint16_t)i;
  for (auto _ : state) {
    memcpy(vertices.data(), ready.data(), ready.size() * sizeof(Vertex));
    memcpy(indices.data(), readyIndices.data(), readyIndices.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_RibbonCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_StreakFrame", "BM_RibbonCopy"}});
}
