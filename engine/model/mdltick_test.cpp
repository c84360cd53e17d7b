/*
 * Checks the model clock, the render pass and the view stack by ticking, rendering into a list and
 * comparing flags, opacities and matrices with numbers worked out beforehand. The pass tests build
 * their models from JSON descriptions through the fixture and run once for each clock start.
 * ModelTick moves the clock and ModelRender advances the sequences, so a test calls one or both,
 * depending on which of them it measures. The view tests need no model and must leave the stack as
 * deep as they found it, since it is shared state.
 */
#include "engine/model/mdltick_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdltest_test.h"

namespace {

// Starting 1000 ticks short of the overflow lets even a short step cross it: the 1600 ticks of a
// 0.016 s frame are enough.
constexpr uint64_t NEAR_WRAP_31 = (1ull << 31) - 1000;
constexpr uint64_t NEAR_WRAP_32 = (1ull << 32) - 1000;

class ModelTickTest : public mdltest::ModelFixture, public testing::WithParamInterface<uint64_t> {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    // The clock is set after the fixture is up, so each test begins exactly at its parameter.
    ModelClockSet(GetParam());
    static const float ORIGIN[3] = {0, 0, 0}, DOWN[3] = {0, 0, 1};
    // With the camera at the origin, a model's x coordinate is its distance in the tests below.
    ModelViewSet(ORIGIN, DOWN);
  }
  void TearDown() override {
    // The clock is global, so it goes back to 0 for whichever test runs next.
    ModelClockSet(0);
    ModelFixture::TearDown();
  }
  // The geoset that submodel 0 draws with now, for comparison by pointer with the handles Level
  // returns.
  CGrGeoset *Drawn(HModel model) {
    return GrModelGetSubmodel(IGrModelFromHandle(ModelFromHandle(model)->m_grModel), 0)->geoset;
  }
  // For a model of one geoset, index 0, 1 and 2 are the geosets of levels 1, 2 and 4.
  CGrGeoset *Level(HModel model, uint32_t index) {
    return IGrGeosetFromHandle(ModelFromHandle(model)->m_geom->grGeosets[index]);
  }
};

// Every behaviour of the clock holds wherever the clock starts, across the
// points where 31- and 32-bit tick counts overflow.
INSTANTIATE_TEST_SUITE_P(Start, ModelTickTest, testing::Values(0, NEAR_WRAP_31, NEAR_WRAP_32));

TEST_P(ModelTickTest, TickAddsTruncatedHundredThousandths) {
  static const struct {
    float seconds;
    uint64_t ticks;
  } CASES[] = {{0.00002f, 1}, {0.016f, 1600}, {0.0f, 0}, {0.000009f, 0}, {0.5f, 50000}};
  // Products are cut, not rounded: 0.000009 s is 0.9 of a tick and adds nothing. Only the
  // difference is compared, as the clock may start anywhere.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.seconds);
    uint64_t before = ModelClock();
    ModelTick(c.seconds);
    EXPECT_EQ(ModelClock() - before, c.ticks);
  }
}

TEST_P(ModelTickTest, DetailFollowsDistanceOverTheBoundingSize) {
  HModel model =
      Create(Put(0x601, R"({"geometry": {"geosets": [{"indices": 9, "l1": 6, "l2": 3}]}})"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  // The default bounds are 72 units across: the squared distance decides.
  static const struct {
    float x;
    uint32_t level, index;
  } CASES[] = {{499.0f, 1, 0}, {501.0f, 2, 1}, {1249.0f, 2, 1}, {1251.0f, 4, 2}, {10.0f, 1, 0}};
  ModelRenderList list;
  // The limits are 250000 and 1562500: 499 squared is 249001 and 501 squared is 251001, while 1249
  // and 1251 give 1560001 and 1565001. The final case comes back to 10 units to show that detail
  // also rises again.
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.x);
    float at[3] = {c.x, 0.0f, 0.0f};
    ModelSetPositionOnly(model, at);
    ModelRender(model, 0.0f, &list, 0);
    EXPECT_EQ(m->detail & MODEL_DETAIL_LEVEL_MASK, c.level);
    EXPECT_EQ(Drawn(model), Level(model, c.index));
  }
  // Keeping the level ignores the distance; full detail forces level 1.
  float far[3] = {5000.0f, 0.0f, 0.0f};
  ModelSetPositionOnly(model, far);
  // The model still has level 1 from the last case, and at 5000 units only the flag keeps it
  // there.
  ModelRender(model, 0.0f, &list, MODEL_RENDER_KEEP_DETAIL);
  EXPECT_EQ(m->detail & MODEL_DETAIL_LEVEL_MASK, 1u);
  ModelForceFullDetail(1);
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(m->detail & MODEL_DETAIL_LEVEL_MASK, 1u);
  // Takes back the push above. The count is global, so leaving it raised would force full detail
  // in later tests too.
  ModelForceFullDetail(0);
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_EQ(m->detail & MODEL_DETAIL_LEVEL_MASK, 4u);
  EXPECT_EQ(Drawn(model), Level(model, 2));
}

TEST_P(ModelTickTest, LateMaterialsFadeInOverFortyThousandTicks) {
  HModel model = Create(Put(0x602, "{}"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  ModelSetOpacity(model, 200);
  // Drawn once before its materials were ready.
  m->detail = (m->detail & ~MODEL_DETAIL_MATERIALS_READY) | MODEL_DETAIL_LATE_MATERIALS;
  // Without this flag a still model could leave ModelAnimate early, before the material check that
  // starts the fade.
  m->flags |= MODEL_FLAG_CHANGED;
  ModelRenderList list;
  ModelRender(model, 0.0f, &list, 0);
  EXPECT_TRUE(m->detail & MODEL_DETAIL_MATERIALS_READY);
  // The fade starts in this very pass, so no ticks have passed and the opacity is 0.
  EXPECT_EQ(m->appliedOpacity, 0u);
  static const struct {
    float seconds;
    uint32_t opacity;
  } STEPS[] = {{0.1f, 50}, {0.1f, 100}, {0.19999f, 199}, {0.00002f, 200}, {1.0f, 200}};
  // The clock stands at 10000, 20000, 39999 and 40000 ticks after the fade start. At 39999 the
  // value 199.995 is cut to 199; at 40000 the fade ends on the full 200.
  for (const auto &s : STEPS) {
    ModelTick(s.seconds);
    list.Clear();
    // Zero elapsed time is enough here, because the fade is measured on the clock that ModelTick
    // moved.
    ModelRender(model, 0.0f, &list, 0);
    EXPECT_EQ(m->appliedOpacity, s.opacity) << ModelClock();
    EXPECT_EQ(list.Count(), 1u) << "drawn while it fades";
  }
  EXPECT_FALSE(m->detail & MODEL_DETAIL_LATE_MATERIALS);
  // Both marks of an unfinished fade must be gone, or the model would stay on the full path for
  // good.
  EXPECT_FALSE(m->flags & MODEL_FLAG_OPACITY_CHANGED);
}

TEST_P(ModelTickTest, PlacementRowsFromAxesAndScale) {
  HModel model = Create(Put(0x603, "{}"));
  CModel *m = ModelFromHandle(model);
  const float at[3] = {10.0f, 20.0f, 30.0f}, forward[3] = {1, 0, 0}, up[3] = {0, 0, -1};
  ModelSetPosition(model, at, forward, up);
  ModelSetScale(model, 2.0f);
  // ModelApplyPlacement replaces the current matrix, so the test works on a pushed one and pops it
  // at the end.
  GrTransformPush(GR_TRANSFORM_WORLD);
  ModelApplyPlacement(m, false);
  const float *w = (const float *)GrTransformGetMatrix(GR_TRANSFORM_WORLD);
  // The model's +y (forward) goes to the world's +x, doubled.
  float p[1][3] = {{0.0f, 1.0f, 0.0f}};
  // Scale 2 makes the point (0, 2, 0), the axes turn it to (2, 0, 0), and the position brings it
  // to (12, 20, 30).
  GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
  EXPECT_NEAR(p[0][0], 12.0f, 1e-5f);
  EXPECT_NEAR(p[0][1], 20.0f, 1e-5f);
  EXPECT_NEAR(p[0][2], 30.0f, 1e-5f);
  (void)w;
  // Without axes the placement is a translation.
  ModelSetPositionOnly(model, at);
  ModelSetScale(model, 1.0f);
  ModelApplyPlacement(m, false);
  float q[1][3] = {{1.0f, 2.0f, 3.0f}};
  GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, q);
  // Small whole numbers add exactly in floats, so equality is asked for here instead of a
  // tolerance.
  EXPECT_EQ(q[0][0], 11.0f);
  EXPECT_EQ(q[0][1], 22.0f);
  EXPECT_EQ(q[0][2], 33.0f);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// A model rendered through the view plays its sequence: its one bone,
// carrying an action point, moves 10 units along x over the 1 s sequence.
TEST_P(ModelTickTest, RenderedModelPlaysItsSequenceAndPosesItsBones) {
  HModel model = Create(
      Put(0x604, R"({"skeleton": {"sequences": [[1, 0, 100000]], "points": [77]}})"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  mdltest::Bytes head, keys;
  for (float v : {0.0f, 0.0f, 0.0f})
    mdltest::PutF(&head, v);
  mdltest::Put32(&head, 0x100);  // one action point on this bone
  // Two keys in the first channel and none in the other two: times 0 and 100000, then the values
  // (0, 0, 0) and (10, 0, 0).
  for (uint32_t count : {2u, 0u, 0u})
    mdltest::Put16(&keys, count);
  mdltest::Put32(&keys, 0);
  mdltest::Put32(&keys, 100000);
  for (float v : {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f})
    mdltest::PutF(&keys, v);
  ModelTrack track = {head.data(), keys.data()};
  ModelSkeletonDesc &s = m->m_skel->desc;
  const ModelTrack *saved = s.boneTracks;
  // The skeleton now points at local buffers, so the saved pointer must be put back before they go
  // out of scope.
  s.boneTracks = &track;
  static const float AT[3] = {100.0f, 0.0f, 0.0f};
  ModelSetPositionOnly(model, AT);

  static const struct {
    float seconds;
    uint32_t time;
    float x;
  } STEPS[] = {{0.3f, 30000, 3.0f}, {0.2f, 50000, 5.0f}, {0.25f, 75000, 7.5f}};
  ModelRenderList list;
  for (const auto &step : STEPS) {
    SCOPED_TRACE(step.seconds);
    ModelTick(step.seconds);
    list.Clear();
    // The same seconds go to the clock and to the render, which advances the sequence. At time
    // 30000 the bone is 30000/100000 of the way along 10 units, so x is 3.
    ModelRender(model, step.seconds, &list, 0);
    EXPECT_EQ(m->current.time, step.time);
    EXPECT_EQ(list.Count(), 1u);
    // Slot 0 holds the bone on top of the placement.
    const GrMatrix *bone = GrModelGetWorldTransform(IGrModelFromHandle(m->m_grModel), 0);
    EXPECT_NEAR(bone->m[0][3], 100.0f + step.x, 1e-3f);
    TArray<ModelVec3> points;
    ModelGetActionPoints(model, 77, &points, nullptr);
    ASSERT_EQ(points.Count(), 1u);
    // The action point lies (1, 2, 3) from the bone, so at the first step its x is 100 + 1 + 3.
    EXPECT_NEAR(points[0].v[0], 101.0f + step.x, 1e-3f);
    EXPECT_NEAR(points[0].v[1], 2.0f, 1e-5f);
    EXPECT_NEAR(points[0].v[2], 3.0f, 1e-5f);
  }
  s.boneTracks = saved;
}

// Bones beyond the slots the geometry draws with are posed but stored
// nowhere; the pass goes on.
TEST_P(ModelTickTest, BonesPastTheDrawnSlotsAreSkipped) {
  HModel model = Create(Put(0x606, R"({"skeleton": {"tracks": 4}})"));
  ASSERT_TRUE(ModelIsLoaded(model));
  CModel *m = ModelFromHandle(model);
  ASSERT_EQ(m->m_skel->desc.animCount, 4u);
  ModelRenderList list;
  ModelRender(model, 0.01f, &list, 0);
  EXPECT_EQ(list.Count(), 1u);
  // The flag is set right after the pose call, so it shows that the pass got through all four
  // bones.
  EXPECT_TRUE(m->flags & MODEL_FLAG_POSED);
}

// Readiness is asked of whichever material unit made the sets; a model
// with no set (a placeholder) waits for nothing.
TEST_P(ModelTickTest, MaterialsReadyThroughTheInstalledUnit) {
  HModel model = Create(Put(0x605, "{}"));
  ASSERT_TRUE(ModelIsLoaded(model));
  uint32_t reads = mdltest::FakeSets::reads;
  EXPECT_TRUE(ModelMaterialsReady(ModelFromHandle(model)));
  // The counter runs on across tests, so only its growth shows that the installed unit was asked.
  EXPECT_GT(mdltest::FakeSets::reads, reads);
  // A file that cannot be found still yields a usable handle, to a model that is not loaded.
  HModel missing = Create(u"/no/such/file.mdl");
  EXPECT_FALSE(ModelIsLoaded(missing));
  EXPECT_TRUE(ModelMaterialsReady(ModelFromHandle(missing)));
}

TEST(ModelView, BillboardsTurnTowardTheCamera) {
  static const float CAMERA[3] = {1.0f, 2.0f, 3.0f};
  static const float DIRS[][3] = {{1, 0, 0}, {0, -1, 0}, {3, 4, -5}, {-0.2f, 0.1f, 0.9f}};
  // Works on a pushed entry, so the view below is untouched once the last pop has run.
  ModelViewPush();
  for (const auto &dir : DIRS) {
    SCOPED_TRACE(dir[2]);
    ModelViewSet(CAMERA, dir);
    EXPECT_EQ(ModelViewCamera()[0], 1.0f);
    const float *b = ModelViewBillboard(), *u = ModelViewUpright();
    float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int c = 0; c < 3; ++c) {
      // Column 1 faces the camera; the columns are orthonormal.
      EXPECT_NEAR(b[4 * c + 1], -dir[c] / len, 1e-6f);
      for (int d = 0; d < 3; ++d) {
        float dot = 0.0f, upright = 0.0f;
        for (int r = 0; r < 3; ++r) {
          dot += b[4 * r + c] * b[4 * r + d];
          upright += u[4 * r + c] * u[4 * r + d];
        }
        EXPECT_NEAR(dot, c == d ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(upright, c == d ? 1.0f : 0.0f, 1e-5f);
      }
    }
    // Element 10 is row 2, column 2 of the 3 by 4 matrix.
    EXPECT_EQ(u[10], 1.0f) << "upright keeps the vertical";
  }
  // Looking straight down changes the camera only.
  float before[12];
  memcpy(before, ModelViewBillboard(), sizeof(before));
  static const float DOWN[3] = {0, 0, 1}, ELSEWHERE[3] = {7, 7, 7};
  // A vertical direction has no horizontal heading to turn toward, so both the camera moves and
  // the old billboard matrix must stay bit for bit.
  ModelViewSet(ELSEWHERE, DOWN);
  EXPECT_EQ(ModelViewCamera()[0], 7.0f);
  EXPECT_EQ(memcmp(before, ModelViewBillboard(), sizeof(before)), 0);
  // A pushed entry starts as a copy; popping restores the one below.
  ModelViewPush();
  EXPECT_EQ(ModelViewCamera()[0], 7.0f);
  ModelViewSet(CAMERA, DOWN);
  ModelViewPop();
  EXPECT_EQ(ModelViewCamera()[0], 7.0f);
  ModelViewPop();
}

TEST(ModelViewDeathTest, EightPushesPassAndTheNinthAsserts) {
  // In this style the child process runs the test again from the start instead of continuing from
  // a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t base = ModelViewCount();
  ASSERT_EQ(base, 1u);
  for (int i = 0; i < 8; ++i)
    ModelViewPush();
  EXPECT_EQ(ModelViewCount(), 9u);
  // The failing push happens in the child process only, so this process still holds nine entries
  // and the eight pops below bring it back to one.
  EXPECT_DEATH(ModelViewPush(), "s_modelView.Count\\(\\)<MODEL_VIEW_ABUSE");
  for (int i = 0; i < 8; ++i)
    ModelViewPop();
  // The bottom entry may not be popped: with a single entry left, the stack asserts.
  EXPECT_DEATH(ModelViewPop(), "s_modelView.Count\\(\\)");
}

}  // namespace
