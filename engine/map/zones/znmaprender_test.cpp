// Zone props with real models: drawing in both passes, animation steps and
// the fade of props that stand between the camera and what it looks at.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/map/zones/zones_internal.h"
#include "engine/model/mdlfixture_test.h"

namespace {

const float kRenderRect[4] = {0, 0, 6144, 6144};

// Every zone model is 100 units high.
bool TallShapes(const char16_t *, TArray<ZoneCollisionShape> *shapes, uint32_t *flagWord) {
  shapes->Add({0, 30, 100, 0});
  *flagWord = 0;
  return true;
}

class ZnMapRender : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the model generator";
    ModelFixture::SetUp();
    ZnSetPathDataProc(TallShapes);
    m_name = Put(0x300, R"({"skeleton": {"cylinders": [[0, 30, 100, 0]]}})");
    m_zones = ZnCreate(kRenderRect, 0);
    // One level-2 layer, a prop in every slot of the chunks of a small
    // square.
    ZoneDefDesc desc = {1, &m_fadeClass, &m_radius, &m_spacing, &m_density, &m_scale, &m_pattern,
                        &m_modelCount, &m_cumProb, &m_flags, m_name.c_str()};
    ZoneDef *def = ZnDefCreate(m_zones, 0, nullptr, desc);
    const ZoneVertex square[4] = {{1536, 1536}, {1536, 2304}, {2304, 2304}, {2304, 1536}};
    ZnZoneAdd(m_zones, def->id, square, 4, 3, 0, -1, nullptr);
    ZnSetTerrain(m_zones, &m_ground);
  }
  void TearDown() override {
    if (m_zones)
      ZnDestroy(m_zones);
    ZnSetPathDataProc(nullptr);
    ModelFixture::TearDown();
  }
  // One frame: the view, then the main pass.
  uint32_t Frame(const float eye[3], const float target[3], float elapsed) {
    ZnSetView(m_zones, eye, target);
    TArray<HHandle> models;
    ZnCollectRenderModels(m_zones, 0, elapsed, 0, ++m_stamp, &models);
    return models.Count();
  }
  std::vector<ZoneProp *> Drawn(uint32_t pass) {
    const TArray<ZoneProp *> &list = m_zones->m_propMap.visibleProps[pass];
    return std::vector<ZoneProp *>(list.Ptr(), list.Ptr() + list.Count());
  }

  class Level : public ZoneTerrain {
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
  } m_ground;
  uint32_t m_fadeClass = 0;
  float m_radius = 30, m_spacing = 0, m_density = 1, m_scale = 0;
  uint8_t m_pattern = 4;
  uint32_t m_modelCount = 1;
  float m_cumProb = 1;
  uint32_t m_flags = ZONE_MODEL_ANY_HEIGHT;
  std::u16string m_name;
  Zones *m_zones = nullptr;
  uint32_t m_stamp = 0;
};

TEST_F(ZnMapRender, PropsAreDrawnWithinTheirVisibleRadius) {
  const float target[3] = {1900, 1900, 0};
  const float near[3] = {1900, 1000, -800};
  const uint32_t drawn = Frame(near, target, 0.1f);
  std::vector<ZoneProp *> props = Drawn(0);
  // 4 level-2 chunks of at most 5 slots each.
  ASSERT_GT(props.size(), 10u);
  ASSERT_LE(props.size(), 20u);
  EXPECT_EQ(Drawn(1).size(), props.size());
  EXPECT_GE(drawn, props.size());
  for (ZoneProp *prop : props) {
    EXPECT_EQ(prop->renderStamp, (int32_t)m_stamp);
    EXPECT_EQ(ModelFromHandle(prop->model)->opacity, 255u);
  }
  // 7,296 units away at level 2, F = 1: the main pass skips them, the
  // reflection draws them.
  // (The window still holds them: 20 cells of 384 units round the eye.)
  const float far[3] = {9599, 9599, -800};
  const float farTarget[3] = {9700, 9700, 0};
  ZnSetView(m_zones, far, farTarget);
  TArray<HHandle> main, reflection;
  ZnCollectRenderModels(m_zones, 0, 0.1f, 0, ++m_stamp, &main);
  ZnCollectRenderModels(m_zones, 1, 0.1f, 0, m_stamp, &reflection);
  EXPECT_EQ(main.Count(), 0u);
  EXPECT_EQ(reflection.Count(), drawn);
}

TEST_F(ZnMapRender, TallPropsInTheViewFadeAfterAWait) {
  const float target[3] = {1900, 1900, 0};
  ASSERT_GT(Frame(target, target, 0.1f), 0u);
  // The camera right under a prop, looking up through it.
  ZoneProp *prop = Drawn(0)[0];
  const float eye[3] = {prop->position[0] + 0.2f, prop->position[1] + 0.2f, 500};
  const float down[3] = {prop->position[0] + 1.2f, prop->position[1] + 0.2f, -500};
  auto opacity = [&] { return ModelFromHandle(prop->model)->opacity; };
  // Turned to face +y: the model layer's ray test misses this fixture's
  // triangle under some turns, which is no part of what is tested here.
  const float north[3] = {0, 1, 0}, up[3] = {0, 0, -1};
  ModelSetPosition(prop->model, prop->position, north, up);
  for (int i = 0; i < 15; ++i)
    Frame(eye, down, 0.1f);
  EXPECT_EQ(opacity(), 255u);
  EXPECT_FLOAT_EQ(prop->occlusionTimer, 0.0f);
  for (int i = 0; i < 4; ++i)
    Frame(eye, down, 0.1f);
  EXPECT_EQ(opacity(), 51u);
  // A cinematic: nothing hides the view, the prop comes back after the
  // timer reaches 0.5, at 4 a second.
  ZnSetOcclusionFade(m_zones, 0);
  for (int i = 0; i < 5; ++i)
    Frame(eye, down, 0.1f);
  EXPECT_EQ(opacity(), 51u);
  Frame(eye, down, 0.1f);
  EXPECT_EQ(opacity(), 153u);
  Frame(eye, down, 0.1f);
  EXPECT_EQ(opacity(), 255u);
  EXPECT_EQ(prop->occlusionTimer, 1.5f);
}

}  // namespace
