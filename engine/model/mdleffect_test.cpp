/*
 * Checks how a model drives its clouds, cloths, bolts, streaks, lights and linked child models.
 * The effect tests swap the table of graphics calls for recorders that append their arguments to
 * static logs, run one model step on a hand-made record, and compare the logs with worked values.
 * The attach and link tests instead create models from generated files and look at the children
 * hanging on an action point after events and renders. Model time is in ticks, 100,000 to the
 * second, so a step of 500 ticks is logged as 0.005. The logs, the call table and the wind outlast
 * a test, so SetUp and TearDown must put them back.
 */
#include "engine/model/mdltick_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdltest_test.h"

namespace {

// One recorded cloud update. The activity flags are copied into a vector, one entry per emitter,
// so they can be compared after the caller's array is gone.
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

// Sources, targets and the update share one log, so the tests can check their order as well as
// their values. Sources and targets fill index, shape and at; an update fills only masks and dt
// and leaves the rest zero.
struct BoltCall {
  char kind;  // 's' source, 't' target, 'u' update
  uint32_t index, shape;
  float at[3];
  uint32_t masks[2];
  float dt;
};
std::vector<BoltCall> s_bolt;
void BoltSource(HHandle, uint32_t index, uint32_t shape, float, const GrCloudRange *,
                const float at[3], uint32_t) {
  s_bolt.push_back({'s', index, shape, {at[0], at[1], at[2]}, {0, 0}, 0.0f});
}
void BoltTarget(HHandle, uint32_t index, uint32_t shape, const GrCloudRange *, const float at[3]) {
  s_bolt.push_back({'t', index, shape, {at[0], at[1], at[2]}, {0, 0}, 0.0f});
}
uint32_t BoltUpdate(HHandle, float dt, uint32_t sources, uint32_t targets) {
  s_bolt.push_back({'u', 0, 0, {0, 0, 0}, {sources, targets}, dt});
  return 1;
}

// Both ends of one streak step: a and b are the end positions, va and vb the directions that go
// with them.
struct StreakCall {
  uint32_t emitter;
  float dt;
  float a[3], va[3], b[3], vb[3];
};
std::vector<StreakCall> s_streaks;
std::vector<uint32_t> s_streakColors;
void StreakEmit(HHandle, uint32_t emitter, float dt, const float a[3], const float va[3],
                const float b[3], const float vb[3]) {
  StreakCall c = {emitter, dt, {}, {}, {}, {}};
  memcpy(c.a, a, sizeof(c.a));
  memcpy(c.va, va, sizeof(c.va));
  memcpy(c.b, b, sizeof(c.b));
  memcpy(c.vb, vb, sizeof(c.vb));
  s_streaks.push_back(c);
}
// Colours have a log of their own, apart from the emit calls, so a test can count them separately.
void StreakColor(HHandle, uint32_t, const uint32_t *color) {
  s_streakColors.push_back(*color);
}
uint32_t s_streakFinishes = 0;
void StreakFinish(HHandle) {
  ++s_streakFinishes;
}

// Writes the words one after another in little-endian order, as the records store them. The buffer
// needs four bytes for each word; nothing here checks its size.
void Put(uint8_t *at, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    BytePutLe32(at, w);
    at += 4;
  }
}
// Copies byte by byte, so the target need not be aligned; the light tracks below place floats at
// offset 46.
void PutF(uint8_t *at, std::initializer_list<float> values) {
  for (float v : values) {
    memcpy(at, &v, 4);
    at += 4;
  }
}

// nearDist and farDist start at -1, which no test sets as a range, so a light still holding -1 has
// had no range call.
struct LightCall {
  uint8_t color[3];
  float intensity, nearDist, farDist;
};
std::vector<LightCall> s_lights;
void LightDiffuse(HHandle, const uint8_t color[3], float intensity) {
  s_lights.push_back({{color[0], color[1], color[2]}, intensity, -1.0f, -1.0f});
}
// Fills in the entry of the latest diffuse call, so for each light the diffuse call has to come
// first; on an empty log back() would be undefined.
void LightRange(HHandle, float nearDist, float farDist) {
  s_lights.back().nearDist = nearDist;
  s_lights.back().farDist = farDist;
}

// A model record made by hand: two clouds of two and one emitters on
// action points 0 and 1, and one cloth, with the graphics calls recorded.
class ModelEffectTest : public testing::Test {
protected:
  void SetUp() override {
    s_cloudSteps.clear();
    s_clothSteps.clear();
    s_bolt.clear();
    s_streaks.clear();
    s_streakColors.clear();
    s_streakFinishes = 0;
    s_lights.clear();
    // The table in force before the test is kept for TearDown. Tests that need more recorders set
    // another table on top and can drop what that call returns, since m_previous already holds the
    // one to restore.
    m_previous = ModelSetEffectProcs(
        {RecordCloud, RecordCloth, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    // Cloud records are 88 bytes apart with the emitter count at byte 80: two for cloud 0, one for
    // cloud 1.
    BytePutLe32(m_clouds + 80, 2);
    BytePutLe32(m_clouds + 88 + 80, 1);
    // Emitters sorted by action point: cloud 0 #0 (point 0), cloud 1 #0
    // (point 0), cloud 0 #1 (point 1).
    static const uint8_t POINTS[3] = {0, 0, 1};
    // Emitter records are 80 bytes apart and hold their action point at byte 16. Writing only the
    // low byte is enough because the arrays start zeroed.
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
    // The drag lies at the unaligned offset 13 of the cloth record, hence the copy instead of a
    // cast.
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
    // The wind is set without naming a model, so it would carry over into the next test if it were
    // not calmed here.
    static const float CALM[3] = {0, 0, 0};
    ModelSetWind(CALM);
    // The model borrows members of this fixture and does not own them. The pointers are cleared so
    // that its destructor finds none of them.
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
  // These two arrays run parallel to the emitters: the cloud each belongs to and its number within
  // that cloud. The third emitter, for example, is number 1 of cloud 0.
  uint8_t m_cloudOf[3] = {0, 1, 0};
  uint8_t m_ordinal[3] = {0, 0, 1};
  uint8_t m_cloth[46] = {};
  const uint8_t *m_clothHeads[1] = {};
  // Handle values here are made up. The recorders only store or ignore them, so nothing may pass
  // them on to real graphics calls.
  HHandle m_clothHandles[1] = {(HHandle)0x1};
  ModelCloudInstance m_instances[2] = {{1, (HHandle)0x10}, {1, (HHandle)0x20}};
  ModelActionPoint m_points[2] = {};
  ModelGeometry m_geom{u""};
  ModelSkeleton m_skel{u""};
  // Declared last, so it is destroyed first, while the geometry and skeleton above still exist.
  CModel m_model;
};

// Ten passes of 100 ticks make 1,000, which is two steps of 500. With two clouds that gives four
// log entries, alternating between the clouds, and no ticks left over.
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

// A cloud is stepped even when its emitters are off; only the flags change. Hiding point 0 turns
// off the first emitter of cloud 0 and the only one of cloud 1, giving {0, 1} and {0}. Disabling
// cloud 0 clears both of its flags and leaves cloud 1 alone.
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
    // 700 ticks pass the 500-tick mark, so every case expects one step for each of the two clouds.
    ModelTickClouds(&m_model, 700);
    ASSERT_EQ(s_cloudSteps.size(), 2u);
    EXPECT_EQ(s_cloudSteps[0].active, c.first);
    EXPECT_EQ(s_cloudSteps[1].active, c.second);
  }
}

TEST_F(ModelEffectTest, ClothForceFromWindAndWeight) {
  // The expected force is half the wind plus 1960 on z. Wind (10, -4, 6) gives 5, -2 and 3 + 1960
  // = 1963; all these values are exact in a float, so they are compared without tolerance.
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
    // Parts are numbered through the whole model: four geosets take 0 to 3, two clouds 4 and 5,
    // and the first cloth is 6.
    EXPECT_EQ(s.submodel, 4u + 2u) << "after the geosets and clouds";
    EXPECT_FLOAT_EQ(s.dt, 0.016f);
    EXPECT_EQ(s.drag, 2.0f);
  }
  // Values from the file that cannot be simulated leave the cloth at rest.
  for (uint8_t rigidness : {0, 32, 200}) {
    s_clothSteps.clear();
    // The same byte that SetUp filled with 12, which came back above as the iteration count.
    m_cloth[8] = rigidness;
    ModelSimulateCloths(&m_model, 1600, false);
    EXPECT_TRUE(s_clothSteps.empty()) << (int)rigidness;
  }
}

// One bolt with sources on points 0 and 1 and a target on point 1; the
// override points are taken back through a placement that moves by 1.
TEST_F(ModelEffectTest, BoltsFollowPointsOrOverrides) {
  ModelSetEffectProcs(
      {RecordCloud, RecordCloth, BoltSource, BoltTarget, BoltUpdate, nullptr, nullptr, nullptr, nullptr, nullptr});
  uint8_t bolt[48] = {}, sources[48] = {}, targets[16] = {};
  // The bolt record counts two sources and one target at byte 40. Source records are 24 bytes and
  // the target record 16, each opening with the action point and then the shape.
  Put(bolt + 40, {2, 1});
  Put(sources, {0, 1});
  Put(sources + 24, {1, 7});  // an unknown shape is a disc
  Put(targets, {1, 2});
  m_geom.desc.lightningCount = 1;
  m_geom.desc.lightnings = bolt;
  m_geom.desc.lightningSources = sources;
  m_geom.desc.lightningTargets = targets;
  // A local array, so the model's pointer to it is cleared again before the test returns.
  HHandle bolts[1] = {(HHandle)0x30};
  m_model.m_iLightnings = bolts;
  static const float P0[3] = {1, 2, 3}, P1[3] = {4, 5, 6};
  memcpy(m_points[0].position, P0, sizeof(P0));
  memcpy(m_points[1].position, P1, sizeof(P1));
  // The override points: shader parameter 1 is where sources go and parameter 2 where targets go.
  static const float SOURCE[4] = {10, 20, 30, 0}, TARGET[4] = {40, 50, 60, 0};
  memcpy(m_model.shaderParams[1], SOURCE, sizeof(SOURCE));
  memcpy(m_model.shaderParams[2], TARGET, sizeof(TARGET));
  static const float MOVE[3] = {1, 1, 1};
  // The world matrix moves by (1, 1, 1), and the overrides are taken back through it: (10, 20, 30)
  // becomes (9, 19, 29). Positions read from action points are handed on unchanged. The push is
  // matched by the pop at the end, as the matrix stack is shared with other tests.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, MOVE);

  // A hidden point still has its source and target calls made, but loses its bits in the update
  // masks: with point 1 hidden the sources drop from 0x3 to 0x1 and the targets to 0. Flag 1 takes
  // only the target's z from the override, 60 - 1 = 59, and flag 2 takes whole positions for both
  // ends.
  static const struct {
    const char *name;
    uint32_t flags, visible1;
    float s0[3], s1[3], t0[3];
    uint32_t sourceMask, targetMask;
  } CASES[] = {
      {"points", 0, 1, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}, 0x3, 0x1},
      {"hidden point", 0, 0, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}, 0x1, 0x0},
      {"target height", 1, 1, {1, 2, 3}, {4, 5, 6}, {4, 5, 59}, 0x3, 0x1},
      {"overrides", 2, 1, {9, 19, 29}, {9, 19, 29}, {39, 49, 59}, 0x3, 0x1},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    s_bolt.clear();
    // Only the first word of the bolt changes between cases; the counts at byte 40 stay as set
    // above.
    Put(bolt, {c.flags});
    m_points[1].visible = c.visible1;
    ModelUpdateLightnings(&m_model, 1600);
    ASSERT_EQ(s_bolt.size(), 4u);
    const float *expected[3] = {c.s0, c.s1, c.t0};
    const char kinds[3] = {'s', 's', 't'};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(s_bolt[i].kind, kinds[i]);
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(s_bolt[i].at[k], expected[i][k]) << i << " " << k;
    }
    EXPECT_EQ(s_bolt[1].shape, 0u);
    EXPECT_EQ(s_bolt[2].shape, 2u);
    EXPECT_EQ(s_bolt[3].masks[0], c.sourceMask);
    EXPECT_EQ(s_bolt[3].masks[1], c.targetMask);
    EXPECT_FLOAT_EQ(s_bolt[3].dt, 0.016f);
  }
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  m_model.m_iLightnings = nullptr;
}

// The pose places action points and turns the streak directions of the
// emitters on them; each streak emitter then follows its two points, its
// colour from the sequence; one naming an emitter its streak lacks is
// left out.
TEST_F(ModelEffectTest, ActionPointsAndStreaks) {
  ModelSetEffectProcs({RecordCloud, RecordCloth, nullptr, nullptr, nullptr, StreakEmit,
                       StreakColor, StreakFinish, nullptr, nullptr});
  uint8_t points[2 * 24] = {};
  // Each point record is 24 bytes: the id, then the position from byte 4.
  Put(points, {0x51});
  PutF(points + 4, {1, 0, 0});
  Put(points + 24, {0x52});
  PutF(points + 28, {0, 2, 0});
  m_skel.desc.actionPoints = points;
  uint8_t streak[16] = {};
  Put(streak + 8, {0xFFFFFFFFu});
  uint8_t emitters[2 * 84] = {};
  // The streak emitter joins points 0 and 1, and its two directions, (0, 0, 1) for A and (0, 1, 0)
  // for B, start at byte 44. The second record asks for emitter 5 of a streak that has no such
  // emitter, so it must yield no emit call.
  Put(emitters, {0x8, 0, 0, 0, 1});
  PutF(emitters + 44, {0, 0, 1, 0, 1, 0});
  Put(emitters + 84, {0, 0, 5, 1, 0});
  m_geom.desc.streakCount = 1;
  m_geom.desc.m_streakCount = 2;
  m_geom.desc.streaks = streak;
  m_geom.desc.streakEmitters = emitters;
  HHandle streaks[1] = {(HHandle)0x40};
  // Seven words for each streak emitter: one leading word, then the turned directions A and B as
  // three floats each.
  uint32_t states[14] = {1};
  m_model.streaks = streaks;
  m_model.streakStates = states;
  mdltest::Bytes track;
  // Two colour keys at times 0 and 1000, whose low bytes are 0 and 0xC8. The sequence stands at
  // 500, so the low byte comes out halfway at 100, or 0x64.
  for (uint32_t w : {0x99u, 2u, 0u, 1000u, 0xFF000000u, 0xFF0000C8u})
    mdltest::Put32(&track, w);
  const uint8_t *tracks[] = {track.data()};
  m_skel.desc.named[MODEL_TRACK_COLOR] = {1, tracks};
  ModelSequence sequence = {1, 0, 0, 1000, 0.0f, 0, 0, nullptr};
  m_model.current = {0, 500, &sequence};
  // The cloud handles are cleared, yet the pass must still count the three cloud emitters.
  for (ModelCloudInstance &cloud : m_instances)
    cloud.cloud = nullptr;

  // The bone turns a quarter about z and moves by (10, 0, 0).
  static const float R0[4] = {0, -1, 0, 10}, R1[4] = {1, 0, 0, 0}, R2[4] = {0, 0, 1, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, R0, R1, R2);
  // Running positions in the two emitter lists, carried from one call to the next. That works
  // because the emitters are sorted by action point, so each call goes on where the last one
  // stopped.
  uint32_t emitter = 0, streakEmitter = 0;
  ModelUpdateActionPoints(&m_model, 0, 2, &emitter, &streakEmitter);
  // A bone naming points past the skeleton's reaches none of them.
  ModelUpdateActionPoints(&m_model, 2, 3, &emitter, &streakEmitter);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  EXPECT_EQ(emitter, 3u) << "every cloud emitter reached";
  EXPECT_EQ(streakEmitter, 2u);
  EXPECT_EQ(m_points[0].id, 0x51u);
  // The bone maps (x, y, z) to (10 - y, x, z). Point 0 at (1, 0, 0) lands on (10, 1, 0) and point
  // 1 at (0, 2, 0) on (8, 0, 0).
  EXPECT_FLOAT_EQ(m_points[0].position[0], 10.0f);
  EXPECT_FLOAT_EQ(m_points[0].position[1], 1.0f);
  EXPECT_FLOAT_EQ(m_points[1].position[0], 8.0f);
  EXPECT_FLOAT_EQ(m_points[1].direction[0], -1.0f);
  // Directions are turned but not moved: B's x is -1 here, where a moved position would give 9.
  float *dirA = (float *)(states + 1);
  EXPECT_FLOAT_EQ(dirA[2], 1.0f);
  EXPECT_FLOAT_EQ(dirA[3], -1.0f) << "B (0, 1, 0) turned";

  ModelUpdateStreaks(&m_model, 500);
  ASSERT_EQ(s_streaks.size(), 1u);
  EXPECT_EQ(s_streaks[0].emitter, 0u);
  EXPECT_FLOAT_EQ(s_streaks[0].dt, 0.005f);
  EXPECT_FLOAT_EQ(s_streaks[0].a[0], 10.0f);
  EXPECT_FLOAT_EQ(s_streaks[0].b[0], 8.0f);
  EXPECT_FLOAT_EQ(s_streaks[0].vb[0], -1.0f);
  ASSERT_EQ(s_streakColors.size(), 1u);
  EXPECT_EQ(s_streakColors[0], 0xFF000064u);
  EXPECT_EQ(s_streakFinishes, 1u);
  // The track, the streak records and the point records are locals of this test, so the fixture's
  // model and skeleton let go of them here.
  m_skel.desc.named[MODEL_TRACK_COLOR] = {};
  m_model.streaks = nullptr;
  m_model.streakStates = nullptr;
  m_skel.desc.actionPoints = nullptr;
}

// Light 1 (omni) is animated in colour and range end; light 2
// (directional) only in intensity and keeps no range; an animation naming
// a light the model lacks is skipped.
TEST_F(ModelEffectTest, AnimatedLightsTakeTheirTracks) {
  ModelSetEffectProcs({RecordCloud, RecordCloth, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, LightDiffuse, LightRange});
  uint8_t lights[2 * 28] = {};
  // Light records are 28 bytes: a type byte, three colour bytes, then intensity, range start and
  // range end as floats from byte 4.
  lights[1] = 10, lights[2] = 20, lights[3] = 30;
  PutF(lights + 4, {1.0f, 5.0f, 0.0f});
  lights[28] = 1;
  lights[29] = 200;
  PutF(lights + 32, {2.0f, 1.0f, 9.0f});
  // {u32 id, u32, colour, intensity, start, end key counts}, then the tracks.
  uint8_t first[24 + 2 * 7 + 2 * 8] = {}, second[24 + 2 * 8] = {}, stray[24] = {};
  // The counts announce two colour keys and two range-end keys. Each track lists its times first
  // and its values after them, so the colour times end the 32 written bytes and three-byte colours
  // follow from byte 32.
  Put(first, {1, 0, 2, 0, 0, 2, 0, 1000});
  first[32] = 0, first[33] = 0, first[34] = 0, first[35] = 100, first[36] = 200, first[37] = 255;
  // Six colour bytes end at 38, so the range-end track starts there, with its floats at 46.
  Put(first + 38, {0, 1000});
  PutF(first + 46, {0.0f, 50.0f});
  // Ids count from 1, so id 2 is the light at index 1. Its intensity runs from 0 to 4 and is 2 at
  // time 500.
  Put(second, {2, 0, 0, 2, 0, 0, 0, 1000});
  PutF(second + 32, {0.0f, 4.0f});
  Put(stray, {3, 0, 0, 0, 0, 0});
  const uint8_t *anims[3] = {first, second, stray};
  m_geom.desc.lightCount = 2;
  m_geom.desc.lights = lights;
  m_geom.desc.lightAnimCount = 3;
  m_geom.desc.lightAnims = anims;
  HHandle handles[2] = {(HHandle)0x50, (HHandle)0x60};
  m_model.lights = handles;
  ModelAnimateLights(&m_model, 500);
  ASSERT_EQ(s_lights.size(), 2u);
  // Halfway between (0, 0, 0) and (100, 200, 255). The last channel is 127.5 and is cut to 127,
  // not rounded up.
  EXPECT_EQ(s_lights[0].color[0], 50);
  EXPECT_EQ(s_lights[0].color[1], 100);
  EXPECT_EQ(s_lights[0].color[2], 127);
  // Intensity and range start have no keys, so they come from the light record; the range end is
  // halfway from 0 to 50.
  EXPECT_EQ(s_lights[0].intensity, 1.0f);
  EXPECT_EQ(s_lights[0].nearDist, 5.0f);
  EXPECT_EQ(s_lights[0].farDist, 25.0f);
  EXPECT_EQ(s_lights[1].color[0], 200);
  EXPECT_EQ(s_lights[1].intensity, 2.0f);
  EXPECT_EQ(s_lights[1].farDist, -1.0f) << "a directional light has no range";
  m_model.lights = nullptr;
  m_geom.desc.lightAnims = nullptr;
}

}  // namespace

namespace {

// Runs attach events directly on a parent whose skeleton is told which models it may attach. The
// models come from generated files, so the tests are skipped where Python is not available.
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
    // The skeleton gets a pointer into m_names, which therefore has to be a member. A second call
    // would replace the list under the first parent, and the strings themselves stay the caller's
    // to keep alive.
    m_names = names;
    ModelSkeletonDesc &s = ModelFromHandle(parent)->m_skel->desc;
    s.attachNames.count = (uint32_t)m_names.size();
    s.attachNames.names = m_names.data();
    return parent;
  }
  void TearDown() override {
    // The names point into this test's strings, so they are taken off the skeletons before the
    // base class cleans up.
    for (HModel model : m_models)
      ModelFromHandle(model)->m_skel->desc.attachNames = {};
    ModelFixture::TearDown();
  }
  static std::vector<CModel *> Children(HModel parent) {
    CModel *p = ModelFromHandle(parent);
    std::vector<CModel *> out;
    // The child list is null until something has been linked; that reads as no children.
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
  // The time 0x7FFFFFFF marks an event that lasts; any other, like 250, is timed. The last
  // argument picks the model from the names given to Parent.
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
  // Read anew: the earlier vector still holds a pointer to the child that has been deleted.
  children = Children(parent);
  ASSERT_EQ(children.size(), 1u) << "the timed child has finished";
  EXPECT_FALSE(children[0]->flags & MODEL_FLAG_SELF_ENDING);
  EXPECT_EQ(ModelLiveCount(), live + 1);
  EXPECT_EQ(ModelFromHandle(parent)->linkedCount, 1u);
}

}  // namespace

namespace {

// Covers linking through events stored in the skeleton and through ModelLink. Tests edit the
// skeleton description in place, which every model created from the same file name shares.
class ModelLinkTest : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    static const float ORIGIN[3] = {0, 0, 0}, DOWN[3] = {0, 0, 1};
    ModelViewSet(ORIGIN, DOWN);
  }
  void TearDown() override {
    // A skeleton record can stay loaded after its last model is gone, so pointers into this
    // fixture and a changed link mode must not be left in it.
    for (HModel model : m_models) {
      ModelSkeletonDesc &s = ModelFromHandle(model)->m_skel->desc;
      s.attachNames = {};
      s.attachEventCount = 0;
      s.attachEvents = nullptr;
      s.linkMode = 0;
    }
    ModelFixture::TearDown();
  }
  // Attach events {time, name index} of kind 0 on the skeleton.
  void Events(ModelSkeletonDesc *s, std::vector<std::pair<uint32_t, uint32_t>> events,
              const std::vector<const char16_t *> &names) {
    // All times come first, then a {kind, name index} pair for each event, so the list is walked
    // twice. Events at 250 and 0x7FFFFFFF give the words 250, 0x7FFFFFFF, 0, 0, 0, 0. The skeleton
    // points into m_events, so only one skeleton can use it at a time.
    m_events.clear();
    for (auto [time, name] : events)
      mdltest::Put32(&m_events, time);
    for (auto [time, name] : events) {
      mdltest::Put32(&m_events, 0);
      mdltest::Put32(&m_events, name);
    }
    m_names = names;
    s->attachEventCount = (uint32_t)events.size();
    s->attachEvents = m_events.data();
    s->attachNames = {(uint32_t)m_names.size(), m_names.data()};
  }
  static uint32_t ChildCount(HModel parent) {
    TArray<CModel *> *children = ModelFromHandle(parent)->m_actionPoints[0].children;
    return children ? children->Count() : 0;
  }
  mdltest::Bytes m_events;
  std::vector<const char16_t *> m_names;
};

// A permanent attach event links its model as the parent is built, to
// stay; a timed one links as the sequence passes it and goes once done.
TEST_F(ModelLinkTest, AttachEventsAtBuildAndOnTheSequence) {
  std::u16string child = Put(0x711, R"({"skeleton": {"attach": [36543, 1.0]}})");
  std::u16string parentName =
      Put(0x712, R"({"skeleton": {"points": [36543], "sequences": [[1, 0, 100000]]}})");
  // The first model only brings the skeleton into memory. Its events are added after it is built,
  // so it links nothing itself; the second model shares the skeleton and finds them during its own
  // build.
  HModel first = Create(parentName);
  Events(&ModelFromHandle(first)->m_skel->desc, {{250, 0}, {0x7FFFFFFF, 0}}, {child.c_str()});
  HModel parent = Create(parentName);
  ASSERT_EQ(ChildCount(parent), 1u) << "linked at build";
  CModel *lasting = (*ModelFromHandle(parent)->m_actionPoints[0].children)[0];
  EXPECT_FALSE(lasting->flags & MODEL_FLAG_SELF_ENDING);

  ModelRenderList list;
  // 0.003 seconds are 300 ticks, enough to pass the event at 250. The parent's sequence is 100,000
  // ticks long, so the frames that follow do not bring it round to that event again.
  ModelRender(parent, 0.003f, &list, 0);
  ASSERT_EQ(ChildCount(parent), 2u) << "the event at 250 ticks";
  EXPECT_TRUE((*ModelFromHandle(parent)->m_actionPoints[0].children)[1]->flags &
              MODEL_FLAG_SELF_ENDING);
  for (int frame = 0; frame < 4; ++frame) {
    list.Clear();
    ModelRender(parent, 0.01f, &list, 0);
  }
  ASSERT_EQ(ChildCount(parent), 1u);
  EXPECT_EQ((*ModelFromHandle(parent)->m_actionPoints[0].children)[0], lasting);
}

// A file whose permanent attachment is itself builds a bounded chain, not
// an endless one.
TEST_F(ModelLinkTest, SelfAttachingFileStops) {
  std::u16string name = Put(0x713, R"({"skeleton": {"points": [36543], "attach": [36543, 1.0]}})");
  HModel first = Create(name);
  Events(&ModelFromHandle(first)->m_skel->desc, {{0x7FFFFFFF, 0}}, {name.c_str()});
  uint32_t live = ModelLiveCount();
  HModel chain = Create(name);
  // Nine new models: the one asked for and eight nested below it. The model made first is already
  // in the count and has no children.
  EXPECT_EQ(ModelLiveCount(), live + 9);
  uint32_t depth = 0;
  for (CModel *m = ModelFromHandle(chain); m->m_actionPoints[0].children;
       m = (*m->m_actionPoints[0].children)[0])
    ++depth;
  EXPECT_EQ(depth, 8u);
}

// The child's link-mode byte: drawn where its point is hidden, placed at
// the parent's position, or kept out of the list while clouds are hidden.
TEST_F(ModelLinkTest, LinkModeOfTheChild) {
  HModel parent = Create(Put(0x714, R"({"skeleton": {"points": [36543]}})"));
  HModel child = Create(Put(0x715, "{}"));
  ModelLink(parent, 36543, child, MODEL_LINK_OWN_SEQUENCE);
  CModel *p = ModelFromHandle(parent), *c = ModelFromHandle(child);
  // The parent faces +x: its placement turns a quarter about z.
  static const float AT[3] = {50.0f, 0.0f, 0.0f}, EAST[3] = {1, 0, 0}, UP[3] = {0, 0, -1};
  ModelSetPosition(parent, AT, EAST, UP);
  // The listed count includes the parent, so 1 means the child was left out. slotX and slot00 show
  // whether it was placed and whether it was turned: an untouched slot keeps 0 and 1, the parent's
  // full placement gives 50 and 0, and mode 0x40 gives 50 and 1. With clouds hidden, a 0x02 child
  // is unlisted but still placed.
  static const struct {
    const char *name;
    uint8_t mode;
    uint32_t visible, renderFlags, listed;
    float slotX, slot00;
  } CASES[] = {
      {"hidden point: not placed", 0x00, 0, 0, 1, 0.0f, 1.0f},
      {"drawn where hidden", 0x04, 0, 0, 2, 50.0f, 0.0f},
      {"at the parent's position, unturned", 0x40, 1, 0, 2, 50.0f, 1.0f},
      {"cloud-like, clouds hidden", 0x02, 1, MODEL_RENDER_HIDE_CLOUDS, 1, 50.0f, 0.0f},
      {"cloud-like, clouds shown", 0x02, 1, 0, 2, 50.0f, 0.0f},
  };
  for (const auto &k : CASES) {
    SCOPED_TRACE(k.name);
    c->m_skel->desc.linkMode = k.mode;
    p->m_actionPoints[0].visible = k.visible;
    // A mark the pass overwrites when it places the child.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Without this reset, a child that is not placed would still show the matrix of the case
    // before.
    GrModelSetTransform(c->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Link mode and visibility were written straight into the fields, so the test raises the
    // changed flags itself.
    p->flags |= MODEL_FLAG_CHANGED;
    c->flags |= MODEL_FLAG_CHANGED;
    ModelRenderList list;
    ModelRender(parent, 0.001f, &list, k.renderFlags);
    EXPECT_EQ(list.Count(), k.listed);
    const GrMatrix *slot = GrModelGetWorldTransform(IGrModelFromHandle(c->m_grModel), 0);
    EXPECT_EQ(slot->m[0][3], k.slotX);
    EXPECT_NEAR(slot->m[0][0], k.slot00, 1e-6f);
  }
  // The child animates at its own scale on the parent's matrix.
  ModelSetScale(child, 2.0f);
  // The last case left mode 0x02 and a visible point; mode 0 returns to plain placement. The
  // quarter turn puts the scale in m[0][1] instead of m[0][0].
  c->m_skel->desc.linkMode = 0;
  p->flags |= MODEL_FLAG_CHANGED;
  ModelRenderList list;
  ModelRender(parent, 0.001f, &list, 0);
  EXPECT_NEAR(GrModelGetWorldTransform(IGrModelFromHandle(c->m_grModel), 0)->m[0][1], 2.0f, 1e-6f);
}

}  // namespace
