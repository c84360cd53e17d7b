/*
 * Checks where models are placed inside a zone, and at what angle and scale, on level ground where
 * the answers can be worked out in advance. The population tests fill in a one-layer description
 * and build a zones object with one zone from it. They then collect the placements of the whole
 * map or query the acceptance test directly. The first test compares the result with a Python
 * model of the same rules. Terrain and layer are declared before the zones object, which holds a
 * plain pointer to the terrain, so that they are destroyed after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/map/zones/zones_internal.h"
#include "testing/python.h"

namespace {

// The bounds are whole multiples of the chunk sides, 96 << level, so the map edge cuts no chunk:
// at level 4 the side is 1536 and the chunks run from -2 to 1.
const float kPopRect[4] = {-3072, -3072, 3072, 3072};

// A failed ASSERT returns from the test body at once, and the owning pointer still destroys the
// zones. It skips the deleter when null, which ZnDestroy asserts against.
struct PopZonesDeleter {
  void operator()(Zones *zones) const { ZnDestroy(zones); }
};
using PopZonesPtr = std::unique_ptr<Zones, PopZonesDeleter>;

// Level ground at altitude 0, one plain tile type, in shadow.
class FlatTerrain : public ZoneTerrain {
public:
  // Writable, so that a test can flag the whole map at once: TileId answers 0 everywhere, which
  // makes this the entry of every tile.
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
  bool FullyLit(const float[2]) override { return false; }
  float Altitude(const float[2]) override { return 0; }
};

struct OneLayer {
  uint32_t fadeClass = 0;
  // Radius, density, scale and pattern have no defaults and must be set before MakeZones reads
  // them.
  float radius;
  float spacing = 0;
  float density;
  float scale;
  uint8_t pattern;
  uint32_t modelCount = 1;
  float cumProb = 1;
  // Ground at 0 under a zone with reference altitude 0 fails the unflagged height rule, so without
  // this flag the layer would place nothing.
  uint32_t flags = ZONE_MODEL_ANY_HEIGHT;
  const char16_t names[8] = u"bush";
};

// A zone over the whole map, so that every chunk is wholly inside it.
Zones *MakeZones(OneLayer *l, int32_t seed, FlatTerrain *terrain) {
  Zones *zones = ZnCreate(kPopRect, 0);
  // Each pointer serves as an array of one entry, for one layer with one model. The initialisers
  // are positional and must follow the field order of ZoneDefDesc.
  ZoneDefDesc desc = {1, &l->fadeClass, &l->radius, &l->spacing, &l->density, &l->scale, &l->pattern,
                      &l->modelCount, &l->cumProb, &l->flags, l->names};
  ZoneDef *def = ZnDefCreate(zones, 0, nullptr, desc);
  const ZoneVertex square[4] = {{-4000, -4000}, {-4000, 4000}, {4000, 4000}, {4000, -4000}};
  // Coverage offset -1 has the coverage computed from the square, so no rectangle is passed.
  ZnZoneAdd(zones, def->id, square, 4, seed, 0, -1, nullptr);
  ZnSetTerrain(zones, terrain);
  return zones;
}

// Population of one layer on level ground, written from the rules alone,
// single-precision step by step.
const char *kReference = R"PY(
import math, struct, sys
def f(x): return struct.unpack('<f', struct.pack('<f', x))[0]
radius, density, scale, pattern, seed, level = sys.stdin.read().split()
radius, density, scale = f(float(radius)), f(float(density)), f(float(scale))
pattern, seed, level = int(pattern), int(seed), int(level)
class Lcg:
    def __init__(self, s):
        self.state = s or 123459876
    def next(self):
        s = self.state
        x = (48271 * s - (s // 44488) * 0x7FFFFFFF) & 0xFFFFFFFF
        if x & 0x80000000: x = (x + 0x80000000) & 0xFFFFFFFF
        if x == 0: x = 123459876
        self.state = x
        return x
    def nextf(self): return f(f(self.next()) * 2.0 ** -31)
slots = [(0.6, 0.8), (0.8, 0.2), (0.4, 0.4), (0.0, 0.6), (0.2, 0.0)]
S = f(96 << level)
lo, hi = round(-3072 / S), round(3072 / S)
J = f(f(f(0.4) * S) - f(2 * radius))
for y in range(lo, hi):
    for x in range(lo, hi):
        s = (((((((x << 4) ^ y) << 8) ^ level) << 12) ^ seed)) & 0xFFFFFFFF
        rng = Lcg(s)
        for ox, oy in slots:
            v = rng.nextf() if pattern == 0 else 1.0
            if v > 1: continue
            if f(density * v) < rng.nextf(): continue
            jx = jy = J
            if pattern != 4:
                jx = f(rng.nextf() * J)
                jy = f(rng.nextf() * J)
            px = f(f(f(S * x) + f(S * f(ox))) + f(jx + radius))
            py = f(f(f(S * y) + f(S * f(oy))) + f(jy + radius))
            rng.nextf()  # model choice, drawn before the ground is tested
            if not (-3072 <= px < 3072 and -3072 <= py < 3072): continue
            angle = f(rng.nextf() * f(6.2831855))
            sc = 1.0
            if scale != 0:
                c = rng.nextf()
                t = f(1 + f(scale * f(f(2 * c) - 1)))
                sc = f(round(f(t * 250)) * f(0.004))
            print(repr(px), repr(py), repr(f(math.cos(angle))), repr(f(math.sin(angle))), repr(sc))
)PY";

// The script seeds one generator per chunk from x, y, level and zone seed: chunk (1, 0) at level 1
// with seed 5 starts from 16781317. One draw more or less shifts the later values of that chunk,
// so the comparison also pins the order of draws.
TEST(ZnPopulate, MatchesReferenceOnLevelGround) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // At radius 12 the chunk side is 192 and the jitter range 0.4 * 192 - 2 * 12 = 52.8, so slot
  // (0.6, 0.8) of chunk (0, 0) puts x between 127.2 and 180.
  struct {
    float radius, density, scale;
    uint8_t pattern;
    int32_t seed;
  } cases[] = {
      {12, 0.8f, 0.3f, 0, 5},    // level 1, random acceptance
      {30, 0.5f, 0.0f, 4, 0},    // level 2, fixed slots, seed 0
      {4, 1.0f, 0.5f, 0, 255},   // level 0 would need groundcover: level 0 below
      {100, 0.9f, 0.2f, 0, 77},  // level 4, J below zero
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " pattern " << (int)c.pattern);
    // Level 0 layers refer to groundcover records, and none are registered here.
    if (ZnLayerLevel(c.radius) == 0)
      continue;
    FlatTerrain terrain;
    OneLayer layer;
    layer.radius = c.radius;
    layer.density = c.density;
    layer.scale = c.scale;
    layer.pattern = c.pattern;
    PopZonesPtr zones(MakeZones(&layer, c.seed, &terrain));
    TArray<ZonePlacement> placements;
    ZnCollectPlacements(zones.get(), 0, false, &placements);

    char input[128];
    // Nine significant digits carry a float through text unchanged. The order must match the
    // script's split of its input.
    snprintf(input, sizeof input, "%.9g %.9g %.9g %d %d %u", c.radius, c.density, c.scale, c.pattern,
             c.seed, ZnLayerLevel(c.radius));
    std::vector<std::string> lines = PythonRunShared(kReference, input);
    // Guards against a script that printed next to nothing.
    ASSERT_GT(lines.size(), 10u);
    ASSERT_EQ(placements.Count(), lines.size());
    // The map is walked window by window: compare in position order.
    struct Row {
      float x, y, fx, fy, s;
    };
    std::vector<Row> want, got;
    for (const std::string &line : lines) {
      Row r;
      ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f %f", &r.x, &r.y, &r.fx, &r.fy, &r.s), 5);
      want.push_back(r);
    }
    for (uint32_t i = 0; i < placements.Count(); ++i) {
      const ZonePlacement &p = placements[i];
      EXPECT_EQ(p.position[2], 0.0f);
      EXPECT_EQ(p.up[2], -1.0f);
      got.push_back({p.position[0], p.position[1], p.forward[0], p.forward[1], p.scale});
    }
    auto byPosition = [](const Row &a, const Row &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    std::sort(want.begin(), want.end(), byPosition);
    std::sort(got.begin(), got.end(), byPosition);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << i;
      EXPECT_EQ(got[i].y, want[i].y) << i;
      // Sine and cosine may differ in the last bits between maths libraries; positions and scales
      // use plain arithmetic and must match exactly.
      EXPECT_NEAR(got[i].fx, want[i].fx, 1e-6) << i;
      EXPECT_NEAR(got[i].fy, want[i].fy, 1e-6) << i;
      EXPECT_EQ(got[i].s, want[i].s) << i;
    }
  }
}

TEST(ZnPopulate, CollectingTwiceGivesTheSameList) {
  FlatTerrain terrain;
  OneLayer layer;
  layer.radius = 12;
  layer.density = 0.7f;
  layer.scale = 0.4f;
  layer.pattern = 1;
  PopZonesPtr zones(MakeZones(&layer, 9, &terrain));
  TArray<ZonePlacement> first, second;
  ZnCollectPlacements(zones.get(), 0, false, &first);
  // Compared by index below, so the order must repeat as well as the contents.
  ZnCollectPlacements(zones.get(), 0, false, &second);
  ASSERT_GT(first.Count(), 0u);
  ASSERT_EQ(first.Count(), second.Count());
  for (uint32_t i = 0; i < first.Count(); ++i) {
    const ZonePlacement &a = first[i], &b = second[i];
    EXPECT_EQ(a.name, b.name);
    // Comparing bytes is stricter than comparing floats: it tells 0 from -0.
    EXPECT_EQ(0, memcmp(a.position, b.position, sizeof a.position));
    EXPECT_EQ(0, memcmp(a.forward, b.forward, sizeof a.forward));
    EXPECT_EQ(0, memcmp(a.up, b.up, sizeof a.up));
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.scale, b.scale);
  }
  // Zero-radius models are left out when asked.
  TArray<ZonePlacement> solid;
  ZnCollectPlacements(zones.get(), 0, true, &solid);
  EXPECT_EQ(solid.Count(), 0u);
}

TEST(ZnPopulate, NoiseFollowsTheLattice) {
  // At whole lattice points the noise is the lattice value; halfway it is
  // the mean of its neighbours; indices wrap every 16.
  EXPECT_EQ(ZnNoise(0, 0, 1), 0.0607f);
  EXPECT_EQ(ZnNoise(3, 1, 1), 0.0007f);
  // 19 wraps to 3 and -15 wraps to 1, so negative indices wrap upwards, unlike the % operator.
  EXPECT_EQ(ZnNoise(16 + 3, -16 + 1, 1), 0.0007f);
  EXPECT_NEAR(ZnNoise(1, 0, 0.5f), (0.0607f + 0.5044f) / 2, 1e-6);
}

// Patterns 2 and 3 place nothing where the noise passes 0.5 and 0.4.
TEST(ZnPopulate, NoisePatternsRespectTheirThresholds) {
  for (uint8_t pattern : {2, 3}) {
    SCOPED_TRACE((int)pattern);
    FlatTerrain terrain;
    OneLayer layer;
    layer.radius = 12;
    layer.density = 1;
    layer.scale = 0;
    layer.pattern = pattern;
    const int32_t seed = 3;
    PopZonesPtr zones(MakeZones(&layer, seed, &terrain));
    TArray<ZonePlacement> placements;
    ZnCollectPlacements(zones.get(), 0, false, &placements);
    ASSERT_GT(placements.Count(), 0u);
    float limit = pattern == 2 ? 0.5f : 0.4f;
    for (uint32_t i = 0; i < placements.Count(); ++i) {
      // Radius 12 belongs to level 1, whose chunks are 192 wide. Floor matters left of zero: -10
      // lies in chunk -1, while a plain cast would give 0.
      int32_t x = (int32_t)std::floor(placements[i].position[0] / 192);
      int32_t y = (int32_t)std::floor(placements[i].position[1] / 192);
      // A prop may reach into the next chunk; test its own or a neighbour.
      bool ok = false;
      // Jitter only adds to a slot's offset, so a prop can pass the upper edge but not the lower:
      // 0.8 * 192 + 12 + 52.8 = 218.4 exceeds 192.
      for (int32_t dx : {0, -1})
        for (int32_t dy : {0, -1})
          ok |= ZnNoise((x + dx) ^ seed, (y + dy) ^ seed, 0.5f) <= limit;
      EXPECT_TRUE(ok) << i;
    }
  }
}

TEST(ZnPopulate, PlacementTestBoundsAndHeights) {
  FlatTerrain terrain;
  OneLayer layer;
  layer.radius = 12;
  layer.density = 1;
  layer.scale = 0;
  layer.pattern = 4;
  PopZonesPtr zones(MakeZones(&layer, 1, &terrain));
  float n[3];
  // The upper map edge is exclusive and the radius does not narrow it: 3071 passes with radius 12.
  // The steep and flat rows use reference 16, which already satisfies the height rule, so the
  // slope alone decides.
  struct {
    float x, y, ref;
    uint32_t flags, result;
  } cases[] = {
      {3072, 0, 0, ZONE_MODEL_ANY_HEIGHT, 2},    // on the upper x edge
      {3071, 0, 0, ZONE_MODEL_ANY_HEIGHT, 0},
      {0, 0, 0, 0, 2},                           // ground 0 is not 16 below 0
      {0, 0, 16, 0, 0},                          // ... but is below 16
      {0, 0, 0, ZONE_MODEL_BELOW_REFERENCE, 0},  // not above the reference
      {0, 0, 1, ZONE_MODEL_BELOW_REFERENCE, 2},
      {0, 0, -120, ZONE_MODEL_DEEP, 0},
      {0, 0, -119, ZONE_MODEL_DEEP, 2},
      {0, 0, 16, ZONE_MODEL_STEEP, 2},           // level ground is not steep
      {0, 0, 16, ZONE_MODEL_FLAT, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.ref << " " << c.flags);
    const float p[2] = {c.x, c.y};
    EXPECT_EQ(ZnPlacementTest(zones.get(), p, 12, c.ref, c.flags, n), c.result);
  }
  // Flagged tiles need the model's permission.
  terrain.flags[0] = 0x2;
  const float p[2] = {0, 0};
  EXPECT_EQ(ZnPlacementTest(zones.get(), p, 12, 0, ZONE_MODEL_ANY_HEIGHT, n), 2u);
  EXPECT_EQ(ZnPlacementTest(zones.get(), p, 12, 0, ZONE_MODEL_ANY_HEIGHT | ZONE_MODEL_ON_FLAGGED_TILES, n),
            0u);
  EXPECT_EQ(ZnPlacementTest(zones.get(), p, 12, 0, ZONE_MODEL_ANY_HEIGHT | ZONE_MODEL_ON_FLAGGED_TILES |
                                                        ZONE_MODEL_NEEDS_TILE_FLAG, n),
            2u);
}

}  // namespace
