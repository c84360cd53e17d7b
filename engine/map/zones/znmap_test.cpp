#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/map/zones/zones_internal.h"

namespace {

// 16 x 16 map chunks round the origin.
const float kMapRect[4] = {-24576, -24576, 24576, 24576};

struct MapZonesDeleter {
  void operator()(Zones *zones) const {
    ZnSetRecording(zones, nullptr, false);
    ZnDestroy(zones);
  }
};
using MapZonesPtr = std::unique_ptr<Zones, MapZonesDeleter>;

class LevelGround : public ZoneTerrain {
public:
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

// One layer at each of levels 1, 2 and 4 over the whole map. Props are
// recorded rather than given models, so that no model file is opened.
struct Layers {
  uint32_t fadeClass[3] = {0, 1, 2};
  float radius[3] = {12, 20, 80};
  float spacing[3] = {4, 10, 40};
  float density[3] = {0.9f, 0.8f, 0.7f};
  float scale[3] = {0.2f, 0.1f, 0};
  uint8_t pattern[3] = {0, 0, 4};
  uint32_t modelCount[3] = {1, 1, 1};
  float cumProb[3] = {1, 1, 1};
  uint32_t flags[3] = {ZONE_MODEL_ANY_HEIGHT, ZONE_MODEL_ANY_HEIGHT, ZONE_MODEL_ANY_HEIGHT};
  const char16_t names[24] = u"fern\0shrub\0tree\0";
};

struct Windowed {
  Layers layers;
  LevelGround ground;
  TArray<ZonePlacement> sink;
  MapZonesPtr zones;

  explicit Windowed(uint32_t factor = 1) {
    ZnSetDistanceFactor(factor);
    zones.reset(ZnCreate(kMapRect, 0));
    ZnSetDistanceFactor(1);
    Layers &l = layers;
    ZoneDefDesc desc = {3, l.fadeClass, l.radius, l.spacing, l.density, l.scale, l.pattern,
                        l.modelCount, l.cumProb, l.flags, l.names};
    ZoneDef *def = ZnDefCreate(zones.get(), 0, nullptr, desc);
    const ZoneVertex square[4] = {{-30000, -30000}, {-30000, 30000}, {30000, 30000}, {30000, -30000}};
    ZnZoneAdd(zones.get(), def->id, square, 4, 9, 0, -1, nullptr);
    ZnSetTerrain(zones.get(), &ground);
    ZnSetRecording(zones.get(), &sink, false);
  }
  void Look(float x, float y) {
    const float eye[3] = {x, y, -500}, target[3] = {x + 300, y, 0};
    ZnSetView(zones.get(), eye, target);
  }
  const ZoneLevel &Level(uint32_t l) const { return zones->m_propMap.levels[l]; }
};

// Every cell of every window, as positions.
std::vector<float> WindowContents(Zones *zones) {
  std::vector<float> out;
  for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l) {
    const int32_t *a = zones->m_propMap.levels[l].active;
    out.insert(out.end(), {(float)a[0], (float)a[1], (float)a[2], (float)a[3]});
    for (int32_t y = a[1]; y < a[3]; ++y)
      for (int32_t x = a[0]; x < a[2]; ++x) {
        uint32_t count, slots;
        const ZoneProp *props = ZnGetCellProps(zones, l, x, y, &count, &slots);
        out.push_back((float)(count | slots << 8));
        for (uint32_t k = 0; k < count; ++k)
          out.insert(out.end(), {props[k].position[0], props[k].position[1], props[k].scale});
      }
  }
  return out;
}

TEST(ZnMap, WindowSizesFollowTheDistanceFactor) {
  const int32_t r1[] = {24, 24, 20, 17, 11};
  const int32_t r2[] = {84, 47, 39, 33, 21};
  const float v1[] = {2208, 4416, 7296, 12288, 15360};
  for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
    SCOPED_TRACE(l);
    EXPECT_EQ(ZnWindowRadius(l, 1), r1[l]);
    EXPECT_EQ(ZnWindowRadius(l, 2), r2[l]);
    EXPECT_EQ(ZnVisibleRadius(l, 1), v1[l]);
  }
  Windowed wide(2);
  for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
    EXPECT_EQ(wide.Level(l).width, 2u * (uint32_t)r2[l]) << l;
}

TEST(ZnMap, MovedWindowsHoldWhatAFreshViewWouldPopulate) {
  const struct {
    float dx, dy;
    bool reset;  // every window set again, level 0 rounded down
  } moves[] = {
      {32 * 96, 0, false},       // 32 tiles: the windows slide and wrap
      {0, -32 * 96, false},
      {-20 * 96, 31 * 96, false},
      {33 * 96, 0, true},        // 33 tiles: every window set again
      {0, 33 * 96, true},
      {0, 34 * 96, true},
  };
  const float start[2] = {1000, -2000};
  for (const auto &m : moves) {
    SCOPED_TRACE(testing::Message() << m.dx << ", " << m.dy);
    Windowed moved, fresh;
    moved.Look(start[0], start[1]);
    moved.Look(start[0] + m.dx, start[1] + m.dy);
    fresh.Look(start[0] + m.dx, start[1] + m.dy);
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l) {
      SCOPED_TRACE(l);
      EXPECT_EQ(memcmp(moved.Level(l).active, fresh.Level(l).active, 16), 0);
      EXPECT_EQ(moved.Level(l).origin[0], moved.Level(l).active[0]);
      // Each level's window moves by whole cells: the coarsest may not
      // move at all on a slide.
      if (l == 1) {
        EXPECT_TRUE(moved.Level(l).offset[0] || moved.Level(l).offset[1]);
      }
    }
    // Level 0 centres on a multiple of 4 tiles: rounded down after a jump
    // (as a first view is), toward zero after a slide.
    const int32_t ny = (int32_t)std::floor((start[1] + m.dy) / 96);
    const int32_t centre = m.reset ? (ny & ~3) : (ny / 4) * 4;
    const int32_t R = ZnWindowRadius(0, 1);
    EXPECT_EQ(moved.Level(0).active[1], centre - R);
    EXPECT_EQ(moved.Level(0).active[3], centre + R);
    EXPECT_EQ(fresh.Level(0).active[1], (ny & ~3) - R);
    std::vector<float> a = WindowContents(moved.zones.get());
    std::vector<float> b = WindowContents(fresh.zones.get());
    ASSERT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b);
  }
}

TEST(ZnMap, VisibleListsFollowTheVisibilityGrid) {
  // The main grid sees only the camera's own level-1 cell; the reflection
  // grid sees everything.
  static uint32_t ground[400 * 13], water[400 * 13];
  static const float eye[3] = {1000, -2000, -500};
  memset(ground, 0, sizeof ground);
  memset(water, 0xFF, sizeof water);
  {
    // Level-1 cells count from the map's left and top edges, 16 to a map
    // chunk; the window puts the camera's chunk at 12.
    int32_t c = (int32_t)std::floor((eye[0] - kMapRect[0]) / 192);
    int32_t r = (int32_t)std::floor((kMapRect[3] - eye[1]) / 192);
    int32_t camC = (int32_t)std::floor((eye[0] - kMapRect[0]) / 96) >> 5;
    int32_t camR = (int32_t)std::floor((kMapRect[3] - eye[1]) / 96) >> 5;
    int32_t column = (c & 15) + ((c >> 4) - camC + 12) * 16;
    int32_t row = (r & 15) + ((r >> 4) - camR + 12) * 16;
    ground[row * 13 + column / 32] |= 1u << (column & 31);
  }
  ZnSetVisDataProc([](uint32_t type, uint32_t level, const uint32_t **end) -> const uint32_t * {
    const uint32_t *grid = type == 0 ? ground : water;
    // Only level 0 has the one bit; coarser levels see nothing on the
    // ground.
    static uint32_t none[400 * 13];
    if (type == 0 && level)
      grid = none;
    *end = grid + ((400 >> level) * (((400 >> level) + 31) >> 5));
    return grid;
  });
  Windowed w;
  w.Look(eye[0], eye[1]);
  ZnSetVisDataProc(nullptr);
  const ZonePropMap &map = w.zones->m_propMap;

  uint32_t count, slots;
  const ZoneProp *own = ZnGetCellProps(w.zones.get(), 1, (int32_t)std::floor(eye[0] / 192),
                                       (int32_t)std::floor(eye[1] / 192), &count, &slots);
  ASSERT_EQ(map.visibleProps[0].Count(), count);
  for (uint32_t k = 0; k < count; ++k)
    EXPECT_EQ(map.visibleProps[0][k], &own[k]);

  uint32_t all = 0;
  for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l) {
    const int32_t *a = map.levels[l].active;
    for (int32_t y = a[1]; y < a[3]; ++y)
      for (int32_t x = a[0]; x < a[2]; ++x) {
        ZnGetCellProps(w.zones.get(), l, x, y, &count, &slots);
        all += count;
      }
  }
  EXPECT_GT(all, 100u);
  EXPECT_EQ(map.visibleProps[1].Count(), all);
}

TEST(ZnMap, OcclusionFadeWaitsFallsAndReturns) {
  ZoneProp prop = {};
  prop.opacity = 1;
  prop.occlusionTimer = 1.5f;
  const float dt = 0.125f;  // exact in binary, so the steps add up exactly
  struct Step {
    bool occluding;
    int frames;
    float opacity, timer;
  } steps[] = {
      {true, 12, 1.0f, 0.0f},     // 1.5 s of waiting
      {true, 1, 0.75f, 0.0f},     // then 2 a second
      {true, 2, 0.25f, 0.0f},
      {true, 5, 0.2f, 0.0f},      // never below 0.2
      {false, 4, 0.2f, 0.5f},     // clear: the timer climbs to 0.5 first
      {false, 1, 0.7f, 0.5f},     // then 4 a second
      {false, 1, 1.0f, 1.5f},     // whole again: the wait is re-armed
      {true, 4, 1.0f, 1.0f},
  };
  for (const Step &s : steps) {
    for (int i = 0; i < s.frames; ++i)
      ZnStepOcclusionFade(&prop, s.occluding, dt);
    EXPECT_FLOAT_EQ(prop.opacity, s.opacity);
    EXPECT_FLOAT_EQ(prop.occlusionTimer, s.timer);
  }
}

TEST(ZnMap, DistanceFadesTheFarProps) {
  Windowed w;
  w.Look(0, 0);
  uint32_t count, slots;
  // A level-2 prop: the layer fades from 7,296 - 1,000 = 6,296 to 7,296.
  const ZoneProp *props = nullptr;
  for (int32_t x = 0; !props; ++x)
    props = ZnGetCellProps(w.zones.get(), 2, x, 0, &count, &slots);
  ZoneProp prop = props[0];
  ASSERT_EQ(prop.layer->fadeStart, 6296.0f);
  const struct {
    float distance, opacity;
  } cases[] = {{1000, 1}, {6296, 1}, {6796, 0.5f}, {7296, 0}, {9000, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.distance);
    prop.position[0] = c.distance;
    prop.position[1] = 0;
    ZnInitPropOpacity(w.zones.get(), &prop);
    EXPECT_NEAR(prop.opacity, c.opacity, 1e-6);
    prop.opacity = 0.3f;
    ZnUpdatePropOpacity(w.zones.get(), &prop, 0.1f, nullptr, 0);
    // Near props fade only when they hide the view, which without models
    // they cannot: they come back at 4 a second.
    EXPECT_NEAR(prop.opacity, c.distance <= 6296 ? 0.7f : c.opacity, 1e-6);
  }
}

}  // namespace

namespace {

// The groundcover clusters as the prop map drives them: one per 4 x 4
// block of the level-0 window, built as blocks enter it and released as
// they leave; those with a model are drawn.
struct ClusterLog {
  static inline std::vector<std::pair<int32_t, int32_t>> built;
  static inline int released = 0, atlases = 0, updates = 0, passes = 0;
  static inline int fakeModel = 0;
};
const ZnClusterHooks kClusterLog = {
    [](Zones *) { ++ClusterLog::atlases; },
    [](Zones *, ZoneClusterSlot *cluster, int32_t x, int32_t y) {
      ClusterLog::built.push_back({x, y});
      cluster->model = (HGrModel)&ClusterLog::fakeModel;
      cluster->opacity = 255;
    },
    [](Zones *, ZoneClusterSlot *cluster) {
      ++ClusterLog::released;
      cluster->model = nullptr;
    },
    [](Zones *, ZoneClusterSlot *, uint32_t, float) { ++ClusterLog::updates; },
    [](Zones *, float, float) { ++ClusterLog::passes; },
};

TEST(ZnMap, ClustersFollowTheLevelZeroWindow) {
  ClusterLog::built.clear();
  ClusterLog::released = ClusterLog::updates = ClusterLog::passes = 0;
  ZnSetClusterHooks(&kClusterLog);
  {
    Windowed w;
    w.Look(1000, 2000);
    const int32_t *a = w.Level(0).active;
    const size_t blocks = (size_t)((a[2] - a[0] + 3) / 4) * (size_t)((a[3] - a[1] + 3) / 4);
    ASSERT_EQ(ClusterLog::built.size(), blocks);
    for (const auto &b : ClusterLog::built) {
      EXPECT_EQ((b.first - a[0]) % 4, 0);
      EXPECT_EQ((b.second - a[1]) % 4, 0);
    }
    EXPECT_EQ(w.zones->m_propMap.visibleClusters[0].Count(), blocks);
    TArray<HHandle> models;
    ZnCollectRenderModels(w.zones.get(), 0, 0.1f, 0.5f, 1, &models);
    EXPECT_EQ((size_t)ClusterLog::updates, blocks);
    EXPECT_EQ(ClusterLog::passes, 1);
    EXPECT_EQ((size_t)std::count(models.Ptr(), models.Term(), (HGrModel)&ClusterLog::fakeModel),
              blocks);
    // Eight tiles east: two block columns leave, two enter.
    const size_t before = ClusterLog::built.size();
    w.Look(1000 + 8 * 96, 2000);
    const size_t column = (size_t)((a[3] - a[1] + 3) / 4);
    EXPECT_EQ(ClusterLog::built.size() - before, 2 * column);
    EXPECT_EQ((size_t)ClusterLog::released, 2 * column);
  }
  // Destruction releases the rest.
  EXPECT_EQ((size_t)ClusterLog::released, ClusterLog::built.size());
  ZnSetClusterHooks(nullptr);
}

}  // namespace
