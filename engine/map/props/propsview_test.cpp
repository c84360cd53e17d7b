// Props with real models: the view lists, drawing in both passes, the fade
// of props that hide the target, and the ray and altitude queries against
// the models' walkable layers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/map/props/props.h"
#include "engine/map/props/props_internal.h"
#include "engine/model/mdlfixture_test.h"

namespace {

const float VIEW_RECT[4] = {0.0f, 0.0f, 6144.0f, 6144.0f};
const float UP[3] = {0.0f, 0.0f, -1.0f};
const float FORWARD[3] = {0.0f, 1.0f, 0.0f};

// Calls of the model operations the model layer lacks, as "name:value".
struct Recorded {
  static inline std::vector<std::string> calls;
};
const PropModelProcs RECORDING_PROCS = {
    [](HModel, uint32_t blit) { Recorded::calls.push_back("restore:" + std::to_string(blit)); },
    [](HModel, uint32_t mode) { Recorded::calls.push_back("display:" + std::to_string(mode)); },
    [](HModel, uint32_t set) { Recorded::calls.push_back("set:" + std::to_string(set)); },
    [](HModel, float d) {
      Recorded::calls.push_back(std::isinf(d) ? "fade:inf" : "fade:" + std::to_string(d));
    },
};

class PropsView : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the model generator";
    ModelFixture::SetUp();
    Recorded::calls.clear();
    PropsSetModelProcs(&RECORDING_PROCS);
    m_props = PropsCreate(VIEW_RECT);
  }
  void TearDown() override {
    if (m_props)
      PropsDestroy(m_props);
    PropsSetModelProcs(nullptr);
    PropsSetMapProcs(nullptr);
    ModelFixture::TearDown();
  }
  // A model file: its bounding cylinder (radius, top) and its walkable
  // layers at the given model-space heights.
  std::u16string Model(uint32_t id, float radius, float top, const std::string &collision = "[]") {
    char json[256];
    snprintf(json, sizeof(json),
             R"({"skeleton": {"cylinders": [[0, %g, %g, 0]]}, "geometry": {"collision": %s}})",
             (double)radius, (double)top, collision.c_str());
    m_names.push_back(Put(id, json));
    return m_names.back();
  }
  IProps::Prop *Add(const std::u16string &name, float x, float y, float z, uint32_t flags = 0) {
    const float position[3] = {x, y, z};
    return PropAdd(m_props, name.c_str(), position, UP, FORWARD, 1.0f, 0.0f, flags);
  }
  // One frame: the view, then the main pass.
  std::vector<HGrModel> Frame(const float eye[3], const float target[3], float elapsed) {
    PropsSetView(m_props, eye, target, 1e9f);
    TArray<HGrModel> models;
    PropsRender(m_props, PROPS_PASS_MAIN, elapsed, ++m_view, &models, nullptr);
    return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
  }

  Props *m_props = nullptr;
  uint32_t m_view = 0;
  std::vector<std::u16string> m_names;
};

std::vector<uint32_t> Indices(const TArray<IProps::Prop *> &list) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < list.Count(); ++i)
    out.push_back(list[i]->propIndex);
  return out;
}

// Cells seen in the main view only left of x = 3,072 (tile 32), in the
// reflection only right of it.
const PropMapProcs SPLIT_VIEW = {
    [](uint32_t level, int32_t tileX, int32_t) -> uint32_t {
      EXPECT_EQ(level, 3u);
      return tileX < 32 ? 1u : 2u;
    },
    nullptr,
};

TEST_F(PropsView, ListsHoldEachPropOnceByVisibility) {
  std::u16string rock = Model(0x100, 50, 10);
  // Prop 0 straddles four partition cells (1,536 units each).
  Add(rock, 1536, 1536, 0);
  Add(rock, 4000, 1000, 0);
  Add(rock, 1000, 1000, 0, PROP_FLAG_ALWAYS_VISIBLE);
  Add(rock, 6000, 6000, 0);  // beyond the far distance below
  const float eye[3] = {1500, 1500, -300}, target[3] = {1600, 1600, 0};
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    PropsSetView(m_props, eye, target, 3000);
    EXPECT_EQ(Indices(m_props->viewList), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Indices(m_props->reflectList), (std::vector<uint32_t>{0, 1, 2}));
    TArray<HGrModel> models;
    PropsRender(m_props, PROPS_PASS_MAIN, 0.1f, ++m_view, &models, nullptr);
    EXPECT_EQ(models.Count(), 3u);
  }
  // The map's grid decides which list a cell's props join.
  PropsSetMapProcs(&SPLIT_VIEW);
  PropsSetView(m_props, eye, target, 3000);
  EXPECT_EQ(Indices(m_props->viewList), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(Indices(m_props->reflectList), (std::vector<uint32_t>{1, 2}));
}

TEST_F(PropsView, ModelsAreMadeOnFirstSightAndDrawnInBothPasses) {
  std::u16string rock = Model(0x100, 50, 10), post = Model(0x101, 70, 10);
  Add(rock, 1000, 1000, 0);
  Add(post, 1200, 1000, 0, PROP_FLAG_POST_TARGET | PROP_FLAG_HAS_ID);
  Add(rock, 5000, 5000, 0);  // out of sight: never made
  EXPECT_EQ(PropsGetName(m_props, 0), nullptr);
  const float eye[3] = {1000, 1000, -300}, target[3] = {1100, 1000, 0};
  PropsSetView(m_props, eye, target, 1000);
  TArray<HGrModel> reflection;
  PropsRender(m_props, PROPS_PASS_REFLECTION, 0.1f, 1, &reflection, nullptr);
  EXPECT_EQ(reflection.Count(), 2u);
  TArray<HGrModel> models, second;
  PropsRender(m_props, PROPS_PASS_MAIN, 0.1f, 1, &models, &second);
  ASSERT_EQ(models.Count(), 2u);
  ASSERT_EQ(second.Count(), 1u);
  EXPECT_EQ(second[0], models[1]);
  EXPECT_TRUE(PropsGetName(m_props, 0));
  EXPECT_EQ(PropsGetName(m_props, 2), nullptr);
  // The first model of a file gives the file's bounds, and the prop moves
  // to the partition cells of its real radius.
  EXPECT_EQ(m_props->propArray[1]->modelData->radius, 70.0f);
  EXPECT_EQ(m_props->propArray[0]->modelData->flags & 1, 1u);
  // Made with the id: never faded by distance; then the vis mode applied.
  EXPECT_EQ(Recorded::calls, (std::vector<std::string>{"display:0", "fade:inf", "display:0"}));
  HModel model = PropsGetModel(m_props, 1);
  ASSERT_TRUE(model);
  HandleClose(model);
}

// The sequence asked for before the model exists is played when it is made;
// later ones at once.
TEST_F(PropsView, SequencesReachTheModel) {
  m_names.push_back(Put(0x110, R"({"skeleton": {"sequences": [[1, 0, 1000], [5, 0, 500], [9, 0, 100]]}})"));
  Add(m_names.back(), 1000, 1000, 0);
  PropsPlaySequence(m_props, 0, 5, 0);
  const float eye[3] = {1000, 1000, -300}, target[3] = {1100, 1000, 0};
  Frame(eye, target, 0.1f);
  IProps::Prop *prop = m_props->propArray[0];
  ASSERT_TRUE(prop->model);
  EXPECT_EQ(ModelFromHandle(prop->model)->current.sequence->id, 5u);
  PropsPlaySequence(m_props, 0, 9, 0);
  EXPECT_EQ(ModelFromHandle(prop->model)->current.sequence->id, 9u);
  EXPECT_EQ(prop->sequenceId, 9u);
}

TEST_F(PropsView, VisModeFiveRestoresTheMaterialSetWhenLeft) {
  std::u16string rock = Model(0x100, 50, 10);
  Add(rock, 1000, 1000, 0, PROP_FLAG_NO_PATHING);
  const float eye[3] = {1000, 1000, -300}, target[3] = {1100, 1000, 0};
  Frame(eye, target, 0.1f);
  Recorded::calls.clear();
  // 6 -> 0 (flag 1: display 0), 0 -> 1, ..., 4 -> 5, 5 -> 6.
  for (int i = 0; i < 7; ++i)
    PropsCycleVisMode(m_props);
  EXPECT_EQ(Recorded::calls,
            (std::vector<std::string>{"display:0", "display:1", "display:0", "display:9",
                                      "display:10", "set:2", "display:0", "set:0", "display:0"}));
}

// The fade of a prop that hides the target: the view looks up through the
// model's triangle (it faces down the z axis).
TEST_F(PropsView, OccludingPropsFadeAfterAWait) {
  struct Case {
    const char *name;
    float top;
    bool fades;
  } cases[] = {{"taller than 36", 36.5f, true}, {"36 high", 36.0f, false}};
  uint32_t id = 0x200;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PropsDestroy(m_props);
    m_props = PropsCreate(VIEW_RECT);
    IProps::Prop *prop = Add(Model(id++, 50, c.top), 1000, 1000, 0);
    const float eye[3] = {1000.2f, 1000.2f, 500}, target[3] = {1000.2f, 1000.2f, -500};
    auto opacity = [&] { return ModelFromHandle(prop->model)->opacity; };
    // 1.5 seconds of waiting in steps of 0.1 (the first frame makes the
    // model: its first fade step already counts).
    for (int i = 0; i < 15; ++i)
      Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), 255u);
    for (int i = 0; i < 4; ++i)
      Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), c.fades ? 51u : 255u);
    Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), c.fades ? 51u : 255u) << "20 % at the least";
    // In cinematic mode nothing hides the player: back after the 0.5 s
    // rearm wait, at 4 per second.
    PropsSetFadeEnabled(m_props, 0);
    for (int i = 0; i < 5; ++i)
      Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), c.fades ? 51u : 255u);
    Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), c.fades ? 153u : 255u);
    Frame(eye, target, 0.1f);
    EXPECT_EQ(opacity(), 255u);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
  }
}

TEST_F(PropsView, EyeOnTheTargetHidesNothing) {
  IProps::Prop *prop = Add(Model(0x100, 50, 100), 1000, 1000, 0);
  const float eye[3] = {1000.2f, 1000.2f, 500};
  for (int i = 0; i < 30; ++i)
    Frame(eye, eye, 0.1f);
  EXPECT_EQ(prop->opacity, 1.0f);
  EXPECT_EQ(ModelFromHandle(prop->model)->opacity, 255u);
}

TEST_F(PropsView, LayersAndAltitudesOfDrawnProps) {
  // Walkable layers 10 and 20 units along the model's z axis.
  std::u16string bridge = Model(0x100, 60, 50, "[10.0, 20.0]");
  Add(bridge, 1000, 1000, -100);
  Add(bridge, 1010, 1000, -300);
  const float point[3] = {1000, 1000, 0};
  float altitude = 7;
  EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 0, point, 0, &altitude)) << "no model yet";
  EXPECT_EQ(altitude, 0.0f);
  const float start[3] = {1005, 1000, -1000}, down[3] = {0, 0, 1};
  float distance = 5000;
  uint32_t index = 9, layer = 9;
  EXPECT_FALSE(PropsIntersectLayers(m_props, start, down, &distance, &index, &layer));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(layer, 0u);

  const float eye[3] = {1000, 1000, -2000}, target[3] = {1000, 1100, 0};
  Frame(eye, target, 0.1f);
  float first, second;
  ASSERT_TRUE(PropsQueryAltitude(m_props, 0, 0, point, 0, &first));
  ASSERT_TRUE(PropsQueryAltitude(m_props, 0, 1, point, 0, &second));
  EXPECT_NEAR(std::fabs(second - first), 10.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(first + 100.0f), 10.0f, 1e-3f);
  EXPECT_FALSE(PropsQueryAltitude(m_props, 0, 2, point, 0, &altitude)) << "no third layer";
  // The nearest layer of the nearest prop wins: prop 1 stands higher.
  ASSERT_TRUE(PropsIntersectLayers(m_props, start, down, &distance, &index, &layer));
  EXPECT_EQ(index, 1u);
  float higher;
  ASSERT_TRUE(PropsQueryAltitude(m_props, 1, layer - 1, start, 0, &higher));
  EXPECT_NEAR(distance, higher - start[2], 1e-2f);
  // A ray too short for any layer.
  distance = 100;
  EXPECT_FALSE(PropsIntersectLayers(m_props, start, down, &distance, &index, &layer));
  EXPECT_EQ(distance, 100.0f);
}

}  // namespace
