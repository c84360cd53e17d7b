// Populating a map of 16 x 16 terrain chunks (512 x 512 tiles) covered by
// one zone with a layer at each model level, as the path data builder walks
// it. There is no peer: the figure is placements per second.
#include <benchmark/benchmark.h>

#include "bench/ratio.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// The zone, its definition and the ground are set up once, before the timed loop. Each iteration
// has ZnCollectPlacements fill a fresh array, and the running total becomes the rate at the end.
// LevelGround answers the terrain queries with constants, so the ground itself costs next to
// nothing. SIDE comes to 49,152 units.
constexpr float SIDE = 16 * 32 * 96.0f;

class LevelGround : public ZoneTerrain {
public:
  // The one entry that TileId's constant 0 refers to; the table's count of 1 has to agree with it.
  uint32_t flags[1] = {0};
  const uint32_t *TileFlagTable(uint32_t *count) override {
    *count = 1;
    return flags;
  }
  uint32_t TileId(uint32_t, uint32_t) override { return 0; }
  float CornerHeight(uint32_t, uint32_t) override { return 0; }
  void Normal(const float[2], float normal[3]) override {
    normal[0] = normal[1] = 0;
    normal[2] = -1;
  }
  bool FullyLit(const float[2]) override { return true; }
  float Altitude(const float[2]) override { return 0; }
};

void BM_ZonePopulate(benchmark::State &state) {
  const float rect[4] = {0, 0, SIDE, SIDE};
  Zones *zones = ZnCreate(rect, 0);
  uint32_t fadeClass[4] = {0, 1, 2, 2};
  float radius[4] = {12, 24, 50, 90};
  float spacing[4] = {0, 10, 20, 40};
  float density[4] = {0.9f, 0.7f, 0.5f, 0.4f};
  float scale[4] = {0.3f, 0.2f, 0.1f, 0};
  uint8_t pattern[4] = {0, 1, 2, 4};
  // The counts add up to 5, the length of cumProb, flags and names. The first layer owns the first
  // two entries, whose cumulative 0.5 and 1 give each model an even chance.
  uint32_t modelCount[4] = {2, 1, 1, 1};
  float cumProb[5] = {0.5f, 1, 1, 1, 1};
  uint32_t flags[5] = {0, ZONE_MODEL_TILT, 0, ZONE_MODEL_FLAT, 0};
  const char16_t names[] = u"a\0b\0c\0d\0e";
  ZoneDefDesc desc = {4, fadeClass, radius, spacing, density, scale, pattern, modelCount, cumProb, flags,
                      names};
  ZoneDef *def = ZnDefCreate(zones, 0, nullptr, desc);
  // Reaches 10 units past the map on each side, so the map's edge lies inside the zone.
  const ZoneVertex square[4] = {{-10, -10}, {-10, SIDE + 10}, {SIDE + 10, SIDE + 10}, {SIDE + 10, -10}};
  ZnZoneAdd(zones, def->id, square, 4, 42, 100, -1, nullptr);
  // Handed over by address, so it has to live until the zones are done with it.
  LevelGround ground;
  ZnSetTerrain(zones, &ground);

  uint64_t placed = 0;
  for (auto _ : state) {
    TArray<ZonePlacement> placements;
    ZnCollectPlacements(zones, 1, false, &placements);
    placed += placements.Count();
    benchmark::DoNotOptimize(placements.Ptr());
  }
  state.counters["placements_per_s"] = benchmark::Counter((double)placed, benchmark::Counter::kIsRate);
  ZnDestroy(zones);
}

BENCHMARK(BM_ZonePopulate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
