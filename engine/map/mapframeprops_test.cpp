// The map's frame with props and ground overlays: the view reaches the
// props and the overlays, the drawing collects their models, and a
// cinematic holds the props' fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/environment/env.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapoverlay_internal.h"
#include "engine/map/maprender.h"
#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "engine/model/mdlfixture_test.h"

namespace {

constexpr uint32_t HUT_FILE = 0x510;

class MapFrameProps : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the generators";
    ModelFixture::SetUp();
    // With a device the map gets its default environment and water.
    m_device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    uint32_t mode = GrDeviceGetMode(m_device);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 768);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_DEVICE_CAPS, 0x80000);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    std::u16string hut = Put(HUT_FILE, R"({"skeleton": {"cylinders": [[0, 60, 50, 0]]},
                                          "geometry": {"collision": [20.0]}})");
    char name[32];
    snprintf(name, sizeof(name), "'\\u%04x\\u%04x'", hut[0], hut[1]);
    m_hutName = name;
    // Prop 1 also draws into the second list (flag 0x40).
    std::string expr = std::string("m.build(m.fixture_flat(m.STAGE_BLOAT) + [") +
                       "[m.PROPS, m.TYPE_DATA, m.props_body(m.STAGE_BLOAT, ["
                       "(0, (1700.0, 1500.0, -100.0), 0, []),"
                       "(0, (1500.0, 1700.0, -100.0), 0x40, [])])],"
                       "[m.PROPS, m.TYPE_LIST, m.name_list([" + name + "])]"
                       "], m.STAGE_BLOAT)";
    std::vector<uint8_t> file = MapGen(expr);
    ASSERT_FALSE(file.empty());
    MsProgressInit(&m_progress, nullptr, nullptr);
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"P.map", 0, (uint32_t)file.size(), file.data(),
                        &m_progress);
    ASSERT_TRUE(m_map);
    ASSERT_TRUE(m_map->props);
    ASSERT_EQ(PropsGetCount(TheProps()), 2u);
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
  }
  void TearDown() override {
    if (m_map) {
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
      MapDataDestroy(m_map);
    }
    HandleCloseSafe(m_device);
    ModelFixture::TearDown();
  }
  ::Props *TheProps() { return static_cast<::Props *>(m_map->props); }
  // Each view counts as the map's first, so that the visibility grid culls
  // nothing: this checks the frame's hookup, not the grid.
  void View(const float eye[3], const float target[3]) {
    m_map->frameFlags &= ~MAP_FRAME_VIEW_SET;
    const float up[3] = {0, 0, -1};
    float dir[3];
    MapSetView(0.1f, eye, target, up, dir);
  }

  std::string m_hutName;  // as the generator's expression names it
  MapFakeModels m_fakeModels;
  GrRecorder m_recorder;
  HGrDevice m_device = nullptr;
  MsProgress m_progress;
  MapData *m_map = nullptr;
};

bool Holds(const TArray<HGrModel> &list, HGrModel model) {
  return std::find(list.Ptr(), list.Ptr() + list.Count(), model) != list.Ptr() + list.Count();
}

TEST_F(MapFrameProps, FrameCollectsPropsAndOverlays) {
  HGrTexture texture = GrBuildSolidTexture(0xFFFFFFFF);
  HMapOverlay overlay = MapOverlayCreate(30, 1, &texture, nullptr);
  auto *o = static_cast<MapOverlay *>(HandleGetObject(overlay, MAP_OVERLAY_KEY));
  const float rotation[2] = {0, 1};
  MapOverlaySetPosition(overlay, {1500, 1500, 0, nullptr}, rotation);

  const float eye[3] = {1500, 1500, -3000}, target[3] = {1600, 1500, 0};
  View(eye, target);
  TArray<HGrModel> models, extra;
  MapRender(0.1f, &models, &extra, nullptr, nullptr);

  // Both props were seen, got their models and queued every graphics model.
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const IProps::Prop *prop = TheProps()->propArray[i];
    ASSERT_TRUE(prop->model);
    ASSERT_GT(prop->grCount, 0u);
    for (uint32_t g = 0; g < prop->grCount; ++g) {
      HGrModel model = TheProps()->grModels[prop->grIndex + g];
      EXPECT_TRUE(Holds(models, model));
      // Only the flag-0x40 prop goes to the second list.
      EXPECT_EQ(Holds(extra, model), i == 1);
    }
  }
  EXPECT_EQ(extra.Count(), TheProps()->propArray[1]->grCount);
  ASSERT_TRUE(o->model);
  EXPECT_TRUE(Holds(models, o->model));

  // The same camera leaves the overlays alone; a moved one has them rebuilt.
  View(eye, target);
  EXPECT_EQ(m_map->overlays->dirty, 0u);
  const float moved[3] = {1510, 1500, -3000};
  View(moved, target);
  EXPECT_NE(m_map->overlays->dirty, 0u);

  // With overlays switched off only the props and the ground are collected.
  m_map->renderParts &= ~MAP_RENDER_OVERLAYS;
  TArray<HGrModel> plain;
  MapRender(0.1f, &plain, nullptr, nullptr, nullptr);
  EXPECT_FALSE(Holds(plain, o->model));
  EXPECT_TRUE(Holds(plain, TheProps()->grModels[0]));

  HandleClose(overlay);
  HandleClose(texture);
}

// The reflection shows the props when the water's flags ask for them or
// the preference asks for everything; each pass that draws a prop marks
// it with the frame's view count.
TEST_F(MapFrameProps, ReflectionDrawsPropsAsTheWaterAsks) {
  auto *env = static_cast<Env *>(m_map->environment);
  ASSERT_TRUE(env);
  ASSERT_TRUE(m_map->water);
  const float eye[3] = {1500, 1500, -3000}, target[3] = {1600, 1500, 0};
  struct Case {
    const char *name;
    uint32_t level, flags;
    bool water, drawn;
  } cases[] = {
      {"props flag at level 2", 2, 0x2, true, true},
      {"other flags at level 2", 2, 0x5, true, false},
      {"no flags at level 3", 3, 0, true, true},
      {"props flag at level 1", 1, 0x2, true, false},
      {"water out of sight", 3, 0x2, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MapSetPref(MAP_PREF_REFLECTIONS, c.level);
    View(eye, target);
    // What the water and the visibility grid would report.
    env->reflectionWanted = 1;
    env->current.water.flags = c.flags;
    if (c.water)
      m_map->renderParts |= MAP_RENDER_WATER;
    else
      m_map->renderParts &= ~MAP_RENDER_WATER;
    MapBuildRenderList(0.1f, 0, nullptr);
    for (uint32_t i = 0; i < 2; ++i)
      EXPECT_EQ(TheProps()->propArray[i]->animView == m_map->viewCount, c.drawn) << i;
    EXPECT_EQ(m_map->renderModels.Count(), 0u);
  }
  MapSetPref(MAP_PREF_REFLECTIONS, 2);
  // A reflection that made the props' models leaves the main pass to
  // queue them.
  TArray<HGrModel> models;
  MapRender(0.1f, &models, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Holds(models, TheProps()->grModels[0]));
}

TEST_F(MapFrameProps, CinematicHoldsThePropsFade) {
  EXPECT_EQ(TheProps()->fadeSuppressed, 0u);
  MapBeginCinematic();
  EXPECT_EQ(TheProps()->fadeSuppressed, 1u);
  MapEndCinematic();
  EXPECT_EQ(TheProps()->fadeSuppressed, 0u);
}

// The server's prop commands find their prop by id on the current map; an
// id the map does not have changes nothing.
TEST_F(MapFrameProps, PropCommandsReachThePropOfTheirId) {
  std::string expr = "m.build(m.fixture_flat(m.STAGE_BLOAT) + [" 
                     "[m.PROPS, m.TYPE_DATA, m.props_body(m.STAGE_BLOAT, ["
                     "(0, (1700.0, 1500.0, -100.0), 0, []),"
                     "(0, (1500.0, 1700.0, -100.0), 0, [])], [(40, 1)])],"
                     "[m.PROPS, m.TYPE_LIST, m.name_list([" + m_hutName + "])]"
                     "], m.STAGE_BLOAT)";
  std::vector<uint8_t> file = MapGen(expr);
  ASSERT_FALSE(file.empty());
  MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"I.map", 0, (uint32_t)file.size(), file.data(),
                             &m_progress);
  ASSERT_TRUE(map);
  PropContextSetSlot(PROP_SLOT_MAP, map);
  auto *props = static_cast<::Props *>(map->props);
  const float tint[5] = {0.1f, 1.0f, 0.5f, 1.0f, 1.0f};
  auto painter = [](HGrTexture, uint32_t, uint32_t) {};
  for (uint32_t id : {41u, 40u}) {
    MapPropPlaySequence(id, 0x3d1f8a72, 7);
    MapPropSetTint(id, tint);
    MapPropSetTeamPainter(id, 77, painter);
    MapPropRestoreTexture(id, 2);
    MapPropSetPathBlocked(id, 0, false);
    MapPropSetSightState(id, 2);
  }
  const IProps::Prop *other = props->propArray[0], *prop = props->propArray[1];
  EXPECT_EQ(other->sequenceId, 0u);
  EXPECT_EQ(other->tintIndex, 0u);
  EXPECT_EQ(other->callbackIndex, 0u);
  EXPECT_EQ(prop->sequenceId, 0x3d1f8a72u);
  EXPECT_EQ(prop->sequenceFlags, 7u);
  EXPECT_NE(prop->tintIndex, 0u);
  EXPECT_NE(prop->callbackIndex, 0u);
  MapPropSetTeamPainter(40, 77, nullptr);  // removes it
  EXPECT_EQ(prop->callbackIndex, 0u);
  PropContextSetSlot(PROP_SLOT_MAP, m_map);
  MapDataDestroy(map);
  // Without a map nothing is there to change.
  PropContextSetSlot(PROP_SLOT_MAP, nullptr);
  MapPropPlaySequence(40, 1, 1);
  MapPropSetSightState(40, 1);
  PropContextSetSlot(PROP_SLOT_MAP, m_map);
}

}  // namespace
