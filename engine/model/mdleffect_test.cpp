#include "engine/model/mdltick_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/model/mdlfixture_test.h"

namespace {

struct CloudStep {
  HHandle cloud;
  float dt;
  std::vector<uint32_t> active;
};
struct ClothStep {
  float dt;
  uint32_t iterations, submodel;
  float force[3];
  float drag;
};
std::vector<CloudStep> s_cloudSteps;
std::vector<ClothStep> s_clothSteps;

uint32_t RecordCloud(HHandle cloud, float dt, const float *, uint32_t count, const uint32_t *flags) {
  s_cloudSteps.push_back({cloud, dt, std::vector<uint32_t>(flags, flags + count)});
  return 1;
}
void RecordCloth(HHandle, float dt, uint32_t iterations, HGrModel, uint32_t submodel,
                 const float force[3], float drag) {
  s_clothSteps.push_back({dt, iterations, submodel, {force[0], force[1], force[2]}, drag});
}

// A model record made by hand: two clouds of two and one emitters on
// action points 0 and 1, and one cloth, with the graphics calls recorded.
class ModelEffectTest : public testing::Test {
protected:
  void SetUp() override {
    s_cloudSteps.clear();
    s_clothSteps.clear();
    m_previous = ModelSetEffectProcs({RecordCloud, RecordCloth});
    BytePutLe32(m_clouds + 80, 2);
    BytePutLe32(m_clouds + 88 + 80, 1);
    // Emitters sorted by action point: cloud 0 #0 (point 0), cloud 1 #0
    // (point 0), cloud 0 #1 (point 1).
    static const uint8_t POINTS[3] = {0, 0, 1};
    for (int e = 0; e < 3; ++e)
      m_emitters[80 * e + 16] = POINTS[e];
    m_geom.desc.cloudCount = 2;
    m_geom.desc.m_emitterCount = 3;
    m_geom.desc.m_sClouds = m_clouds;
    m_geom.desc.emitters = m_emitters;
    m_geom.desc.emitterCloud = m_cloudOf;
    m_geom.desc.emitterOrdinal = m_ordinal;
    m_geom.desc.geosetCount = 4;
    m_cloth[8] = 12;  // rigidness
    float k = 2.0f;
    memcpy(m_cloth + 13, &k, 4);
    m_clothHeads[0] = m_cloth;
    m_geom.desc.clothCount = 1;
    m_geom.desc.cloths = m_clothHeads;
    m_skel.desc.actionPointCount = 2;
    m_model.m_geom = &m_geom;
    m_model.m_skel = &m_skel;
    m_model.clouds = m_instances;
    m_model.m_actionPoints = m_points;
    m_model.m_iCloths = m_clothHandles;
    m_model.detail = 1;
    for (ModelActionPoint &p : m_points)
      p.visible = 1;
  }
  void TearDown() override {
    ModelSetEffectProcs(m_previous);
    static const float CALM[3] = {0, 0, 0};
    ModelSetWind(CALM);
    m_model.m_geom = nullptr;
    m_model.m_skel = nullptr;
    m_model.clouds = nullptr;
    m_model.m_actionPoints = nullptr;
    m_model.m_iCloths = nullptr;
    m_geom.desc.cloths = nullptr;
  }

  ModelEffectProcs m_previous = {};
  uint8_t m_clouds[2 * 88] = {};
  uint8_t m_emitters[3 * 80] = {};
  uint8_t m_cloudOf[3] = {0, 1, 0};
  uint8_t m_ordinal[3] = {0, 0, 1};
  uint8_t m_cloth[46] = {};
  const uint8_t *m_clothHeads[1] = {};
  HHandle m_clothHandles[1] = {(HHandle)0x1};
  ModelCloudInstance m_instances[2] = {{1, (HHandle)0x10}, {1, (HHandle)0x20}};
  ModelActionPoint m_points[2] = {};
  ModelGeometry m_geom{u""};
  ModelSkeleton m_skel{u""};
  CModel m_model;
};

TEST_F(ModelEffectTest, CloudsStepOncePerFiveHundredTicks) {
  for (int pass = 0; pass < 10; ++pass)
    EXPECT_TRUE(ModelTickClouds(&m_model, 100));
  ASSERT_EQ(s_cloudSteps.size(), 4u) << "every cloud twice";
  for (size_t i = 0; i < s_cloudSteps.size(); ++i) {
    EXPECT_EQ(s_cloudSteps[i].cloud, m_instances[i % 2].cloud);
    EXPECT_FLOAT_EQ(s_cloudSteps[i].dt, 0.005f);
  }
  EXPECT_EQ(s_cloudSteps[0].active, (std::vector<uint32_t>{1, 1}));
  EXPECT_EQ(s_cloudSteps[1].active, (std::vector<uint32_t>{1}));
  EXPECT_EQ(m_model.cloudTicks, 0u);
}

TEST_F(ModelEffectTest, HiddenPointsAndDisabledCloudsStopTheirEmitters) {
  static const struct {
    uint32_t point0, point1, cloud0;
    std::vector<uint32_t> first, second;
  } CASES[] = {
      {0, 1, 1, {0, 1}, {0}},
      {1, 0, 1, {1, 0}, {1}},
      {1, 1, 0, {0, 0}, {1}},
  };
  for (const auto &c : CASES) {
    s_cloudSteps.clear();
    m_points[0].visible = c.point0;
    m_points[1].visible = c.point1;
    m_instances[0].enabled = c.cloud0;
    ModelTickClouds(&m_model, 700);
    ASSERT_EQ(s_cloudSteps.size(), 2u);
    EXPECT_EQ(s_cloudSteps[0].active, c.first);
    EXPECT_EQ(s_cloudSteps[1].active, c.second);
  }
}

TEST_F(ModelEffectTest, ClothForceFromWindAndWeight) {
  static const struct {
    float wind[3];
    float force[3];
  } CASES[] = {{{0, 0, 0}, {0, 0, 1960}}, {{10, -4, 6}, {5, -2, 1963}}};
  for (const auto &c : CASES) {
    s_clothSteps.clear();
    ModelSetWind(c.wind);
    ModelSimulateCloths(&m_model, 1600, false);
    ASSERT_EQ(s_clothSteps.size(), 1u);
    const ClothStep &s = s_clothSteps[0];
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(s.force[i], c.force[i]);
    EXPECT_EQ(s.iterations, 12u);
    EXPECT_EQ(s.submodel, 4u + 2u) << "after the geosets and clouds";
    EXPECT_FLOAT_EQ(s.dt, 0.016f);
    EXPECT_EQ(s.drag, 2.0f);
  }
  // Values from the file that cannot be simulated leave the cloth at rest.
  for (uint8_t rigidness : {0, 32, 200}) {
    s_clothSteps.clear();
    m_cloth[8] = rigidness;
    ModelSimulateCloths(&m_model, 1600, false);
    EXPECT_TRUE(s_clothSteps.empty()) << (int)rigidness;
  }
}

}  // namespace

namespace {

class ModelAttachTest : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
  }
  // The parent's skeleton names the given attach models.
  HModel Parent(const std::vector<const char16_t *> &names) {
    HModel parent = Create(Put(0x701, R"({"skeleton": {"points": [36543]}})"));
    m_names = names;
    ModelSkeletonDesc &s = ModelFromHandle(parent)->m_skel->desc;
    s.attachNames.count = (uint32_t)m_names.size();
    s.attachNames.names = m_names.data();
    return parent;
  }
  void TearDown() override {
    for (HModel model : m_models)
      ModelFromHandle(model)->m_skel->desc.attachNames = {};
    ModelFixture::TearDown();
  }
  static std::vector<CModel *> Children(HModel parent) {
    CModel *p = ModelFromHandle(parent);
    std::vector<CModel *> out;
    TArray<CModel *> *children = p->m_actionPoints[0].children;
    for (uint32_t i = 0; children && i < children->Count(); ++i)
      out.push_back((*children)[i]);
    return out;
  }
  std::vector<const char16_t *> m_names;
};

TEST_F(ModelAttachTest, LastingEventsStayAndTimedOnesGoWhenDone) {
  std::u16string child = Put(0x702, R"({"skeleton": {"attach": [36543, 1.0]}})");
  std::u16string plain = Put(0x703, "{}");
  HModel parent = Parent({child.c_str(), plain.c_str()});
  uint32_t live = ModelLiveCount();
  ModelRunAttachEvent(ModelFromHandle(parent), 0x7FFFFFFF, 0);
  ModelRunAttachEvent(ModelFromHandle(parent), 250, 0);
  // A model without an attach id is made and let go at once.
  ModelRunAttachEvent(ModelFromHandle(parent), 250, 1);
  EXPECT_EQ(ModelLiveCount(), live + 2);
  std::vector<CModel *> children = Children(parent);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_FALSE(children[0]->flags & MODEL_FLAG_SELF_ENDING);
  EXPECT_TRUE(children[1]->flags & MODEL_FLAG_SELF_ENDING);
  EXPECT_EQ(children[0]->m_refCount.Count(), 1) << "the link holds it";

  static const float FAR[3] = {0, 0, 0}, DOWN[3] = {0, 0, 1};
  ModelViewSet(FAR, DOWN);
  ModelRenderList list;
  // The timed child plays its 1,000-tick sequence once, then ends.
  for (int frame = 0; frame < 4; ++frame) {
    list.Clear();
    ModelFromHandle(parent)->flags |= MODEL_FLAG_CHANGED;
    ModelRender(parent, 0.01f, &list, 0);
  }
  children = Children(parent);
  ASSERT_EQ(children.size(), 1u) << "the timed child has finished";
  EXPECT_FALSE(children[0]->flags & MODEL_FLAG_SELF_ENDING);
  EXPECT_EQ(ModelLiveCount(), live + 1);
  EXPECT_EQ(ModelFromHandle(parent)->linkedCount, 1u);
}

}  // namespace
