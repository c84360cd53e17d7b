#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

const float EYE[3] = {3, 4, 5};
const float TARGET[3] = {3, 4, 25};  // looking along +z
const float UP[3] = {0, 1, 0};
constexpr float FAR = 100;

// A device, a camera at EYE looking along +z (so that view space is world
// space shifted by EYE) and a save point on every stack.
class GrSnapshot : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
  }
  void TearDown() override {
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPop(t, 1);
    HandleClose(device);
  }
  uint32_t DeviceId() { return GrDeviceGetId(GrDeviceFromHandle(device)); }

  GrRecorder rec;
  HGrDevice device = nullptr;
};
using GrSnapshotDeathTest = GrSnapshot;

float PlaneDistance(const float plane[4], const float p[3]) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

uint32_t SnapshotId(GrTransformSnapshot *s) {
  uint32_t id, occluders;
  const float(*planes)[4];
  const float(*occluderPlanes)[4];
  float depth;
  GrTransformSnapshotGetCull(s, &id, &planes, &depth, &occluders, &occluderPlanes);
  return id;
}

TEST_F(GrSnapshot, FrustumPlanesBoundTheViewVolume) {
  // View-space points for a 2 x 1 rectangle: a perspective one widens with
  // depth (|x| <= 2 z / far), an orthographic one does not.
  struct Point {
    float view[3];
    int outside;  // the plane with the point outside, -1 inside all
  };
  struct Case {
    const char *name;
    bool ortho;
    std::vector<Point> points;
  };
  const Case cases[] = {
      {"perspective",
       false,
       {{{0, 0, 50}, -1},
        {{0.9f, 0.4f, 50}, -1},
        {{-1.1f, 0, 50}, 0},
        {{0, -0.6f, 50}, 1},
        {{1.1f, 0, 50}, 2},
        {{0, 0.6f, 50}, 3},
        {{0, 0, 101}, 4},
        {{1.9f, 0, 99}, -1}}},
      {"orthographic",
       true,
       {{{0, 0, 50}, -1},
        {{1.9f, 0.9f, 1}, -1},
        {{-2.1f, 0, 50}, 0},
        {{0, -1.1f, 50}, 1},
        {{2.1f, 0, 50}, 2},
        {{0, 1.1f, 50}, 3},
        {{0, 0, 101}, 4}}},
  };
  const float rect[4] = {-2, -1, 2, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    if (c.ortho)
      GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, FAR);
    else
      GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
    const float(*planes)[4];
    const float(*points)[3];
    GrTransformSnapshotGetFrustum(GrTransformGetSnapshot(), &planes, &points);
    for (const Point &p : c.points) {
      const float world[3] = {p.view[0] + EYE[0], p.view[1] + EYE[1], p.view[2] + EYE[2]};
      for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "point " << p.view[0] << " " << p.view[1] << " "
                                        << p.view[2] << " plane " << i);
        if (i == p.outside) {
          EXPECT_GT(PlaneDistance(planes[i], world), 0);
        } else if (p.outside < 0) {
          EXPECT_LT(PlaneDistance(planes[i], world), 0);
        }
      }
    }
    // The eye (the near rectangle's centre when orthographic) and the far
    // corners, counter-clockwise from the bottom left.
    const float want[5][3] = {{0, 0, 0}, {-2, -1, FAR}, {2, -1, FAR}, {2, 1, FAR}, {-2, 1, FAR}};
    for (int i = 0; i < 5; ++i) {
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(points[i][k], want[i][k] + EYE[k], 1e-3) << i << " " << k;
    }
  }
}

TEST_F(GrSnapshot, ViewDepthOfACentredPerspective) {
  const float rect[4] = {-1, -1, 1, 1};
  GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
  uint32_t id, occluders;
  const float(*planes)[4];
  const float(*occluderPlanes)[4];
  float depth;
  GrTransformSnapshotGetCull(GrTransformGetSnapshot(), &id, &planes, &depth, &occluders,
                             &occluderPlanes);
  EXPECT_NEAR(depth, FAR * 1023 / 1024, 1e-5 * FAR);
  EXPECT_EQ(occluders, 0u);
}

TEST_F(GrSnapshot, SharedUntilTheViewChangesAndRecycledAfterTheLastKeeper) {
  GrTransformSnapshot *first = GrTransformGetSnapshot();
  EXPECT_EQ(GrTransformGetSnapshot(), first);
  uint32_t firstId = SnapshotId(first);
  EXPECT_TRUE(GrIdIsValid(DDI_ID_SNAPSHOT, firstId));
  // A model keeps it, and the back end holds a driver object for it.
  GrTransformSnapshotAddRef(first);
  DdiIdAddDeviceRef(DeviceId(), DDI_ID_SNAPSHOT, firstId);

  // The world transform is not part of a snapshot.
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, 2);
  EXPECT_EQ(GrTransformGetSnapshot(), first);

  const float step[3] = {0, 0, 1};
  GrTransformPush(GR_TRANSFORM_VIEW);
  GrTransformTranslate(GR_TRANSFORM_VIEW, step);
  GrTransformSnapshot *second = GrTransformGetSnapshot();
  EXPECT_NE(second, first);
  EXPECT_NE(SnapshotId(second), firstId);
  EXPECT_TRUE(GrIdIsValid(DDI_ID_SNAPSHOT, firstId));  // the model still holds it
  EXPECT_EQ(GrTransformSnapshotGetView(second)->m[2][3],
            GrTransformGetMatrix(GR_TRANSFORM_VIEW)->m[2][3]);

  // The model lets go: the id goes back and the device is told.
  rec.Clear();
  GrTransformSnapshotRelease(first);
  EXPECT_FALSE(GrIdIsValid(DDI_ID_SNAPSHOT, firstId));
  GrDeviceSubmit(GrDeviceFromHandle(device));
  auto releases = rec.Find(DDI_CMD_RELEASE);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0]->arg, DDI_ID_SNAPSHOT);
  EXPECT_EQ(releases[0]->Get<uint32_t>(12), firstId);

  // The next change builds on the recycled object while a model keeps the
  // second one.
  GrTransformSnapshotAddRef(second);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  EXPECT_EQ(GrTransformGetSnapshot(), first);
  EXPECT_TRUE(GrIdIsValid(DDI_ID_SNAPSHOT, SnapshotId(second)));
  GrTransformSnapshotRelease(second);
}

TEST_F(GrSnapshotDeathTest, LifeChecks) {
  GrTransformSnapshot *s = GrTransformGetSnapshot();
  // A release too many finds the snapshot already spare.
  EXPECT_DEATH(
      {
        GrTransformSnapshotRelease(s);
        GrTransformSnapshotRelease(s);
      },
      "m_id != DDI_INVALID_ID");
  // Without a device there is nothing to build a snapshot for.
  EXPECT_DEATH(
      {
        HandleClose(device);
        GrTransformGetSnapshot();
      },
      "IGrDeviceGetCount\\(\\)");
}

TEST_F(GrSnapshot, OccluderPlanesIgnoreWindingAndHideWhatLiesBehind) {
  const float rect[4] = {-FAR, -FAR, FAR, FAR};  // 90 degrees across
  GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
  // A 4 x 4 quad 20 in front of the eye, square to the view.
  const float quad[1][4][3] = {{{1, 2, 25}, {5, 2, 25}, {5, 6, 25}, {1, 6, 25}}};
  const float reversed[1][4][3] = {{{1, 2, 25}, {1, 6, 25}, {5, 6, 25}, {5, 2, 25}}};
  auto planesOf = [](const float(*quads)[4][3]) {
    GrTransformSetOccluders(1, quads);
    uint32_t id, count;
    const float(*planes)[4];
    const float(*occluders)[4];
    float depth;
    GrTransformSnapshotGetCull(GrTransformGetSnapshot(), &id, &planes, &depth, &count,
                               &occluders);
    EXPECT_EQ(count, 5u);
    return std::vector<std::vector<float>>(
        {{occluders[0], occluders[0] + 4}, {occluders[1], occluders[1] + 4},
         {occluders[2], occluders[2] + 4}, {occluders[3], occluders[3] + 4},
         {occluders[4], occluders[4] + 4}});
  };
  auto a = planesOf(quad), b = planesOf(reversed);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(a[0][k], b[0][k], 1e-5);
  for (int i = 1; i < 5; ++i) {
    bool found = false;
    for (int j = 1; j < 5 && !found; ++j) {
      bool same = true;
      for (int k = 0; k < 4; ++k)
        same = same && std::fabs(a[i][k] - b[j][k]) < 1e-4;
      found = same;
    }
    EXPECT_TRUE(found) << "edge plane " << i;
  }

  // Culling against the snapshot: a sphere straight behind the quad is
  // hidden; one in front of it, or beside it, is not.
  uint32_t id, count;
  const float(*planes)[4];
  const float(*occluders)[4];
  float range;
  GrTransformSnapshotGetCull(GrTransformGetSnapshot(), &id, &planes, &range, &count, &occluders);
  struct Case {
    float centre[3];
    bool visible;
  } cases[] = {{{3, 4, 60}, false}, {{3, 4, 15}, true}, {{9, 4, 60}, true}, {{3, 4, 26}, false}};
  for (const Case &c : cases) {
    GrBound bound;
    const float lo[3] = {c.centre[0] - 0.5f, c.centre[1] - 0.5f, c.centre[2] - 0.5f};
    const float hi[3] = {c.centre[0] + 0.5f, c.centre[1] + 0.5f, c.centre[2] + 0.5f};
    GrBoundFromBox(&bound, lo, hi);
    float depth;
    EXPECT_EQ(GrBoundCullFrustum(&bound, planes, range, count / 5, occluders, &depth), c.visible)
        << c.centre[0] << " " << c.centre[2];
  }
}

//----------------------------------------------------------------------------
// Back-end callbacks, called through the table the back end received.

struct FakeModel {
  std::vector<GrMatrix> transforms, perturb, texture;
};
FakeModel s_model;

const GrMatrix *Transforms(uint32_t modelId, uint32_t, uint32_t *count) {
  EXPECT_EQ(modelId, 7u);
  *count = (uint32_t)s_model.transforms.size();
  return s_model.transforms.data();
}
const GrMatrix *Perturb(uint32_t, uint32_t *count) {
  *count = (uint32_t)s_model.perturb.size();
  return s_model.perturb.data();
}
const GrMatrix *Texture(uint32_t, uint32_t *count) {
  *count = (uint32_t)s_model.texture.size();
  return s_model.texture.data();
}

GrMatrix Rows(std::initializer_list<float> values) {
  GrMatrix m;
  std::memcpy(m.m, values.begin(), sizeof m.m);
  m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
  return m;
}

// p as a row vector (x, y, z, 1) times a 4x4.
void RowTimes(float out[4], const float p[3], const float *m) {
  for (int c = 0; c < 4; ++c)
    out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

class GrSnapshotCallbacks : public GrSnapshot {
protected:
  void SetUp() override {
    GrSnapshot::SetUp();
    prevHooks = GrTransformSetModelHooks({Transforms, Perturb, Texture});
    s_model.transforms = {Rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3}),
                          Rows({2, 0, 0, -5, 0, 2, 0, 0, 0, 0, 2, 10})};
    s_model.perturb = {Rows({1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0}),
                       Rows({5, 6, 0, 0, 7, 8, 0, 0, 0, 0, 1, 0})};
    s_model.texture = {Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})};
  }
  void TearDown() override {
    GrTransformSetModelHooks(prevHooks);
    GrSnapshot::TearDown();
  }
  GrTransformModelHooks prevHooks;
};
using GrSnapshotCallbacksDeathTest = GrSnapshotCallbacks;

TEST_F(GrSnapshotCallbacks, CameraAndDepthRowsPlaceModelPointsInView) {
  const DdiCoreCallbacks *table = rec.Callbacks();
  ASSERT_TRUE(table);
  const float rect[4] = {-1, -1, 1, 1};
  GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, FAR);
  uint32_t id = SnapshotId(GrTransformGetSnapshot());

  float view[16], projection[16], eye[3];
  table->transformGetCamera(id, view, projection, eye);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(eye[k], EYE[k], 1e-5);
  // The view is a translation by -EYE here; the projection of a view point
  // on the far plane has w = depth and z = w.
  const float world[3] = {4, 6, 55};
  float v[4], clip[4];
  RowTimes(v, world, view);
  EXPECT_NEAR(v[0], 1, 1e-5);
  EXPECT_NEAR(v[1], 2, 1e-5);
  EXPECT_NEAR(v[2], 50, 1e-4);
  const float farPoint[3] = {0, 0, FAR};
  RowTimes(clip, farPoint, projection);
  EXPECT_NEAR(clip[2] / clip[3], 1, 1e-5);

  // Depth rows: a model point p under transform W lies at view depth
  // (W p - EYE).z; the row gives that over the far distance.
  const float *rows;
  table->transformGetDepthRows(id, 7, 0, &rows);
  const float p[3] = {1, 2, 3};
  for (size_t i = 0; i < s_model.transforms.size(); ++i) {
    float w[3];
    GrMatrixTransformPoint(w, &s_model.transforms[i], p);
    const float *d = rows + 4 * i;
    EXPECT_NEAR(d[0] * p[0] + d[1] * p[1] + d[2] * p[2] + d[3], (w[2] - EYE[2]) / FAR, 1e-6) << i;
  }
}

TEST_F(GrSnapshotCallbacks, ModelMatricesInTheBackEndsForms) {
  const DdiCoreCallbacks *table = rec.Callbacks();
  ASSERT_TRUE(table);
  const GrMatrix *matrices;
  EXPECT_EQ(table->transformGetModelMatrices(7, 0, &matrices), 2u);
  EXPECT_EQ(matrices, s_model.transforms.data());

  uint32_t count = 0, count3x4 = 0;
  const float *m4, *m3;
  table->transformGetModel4x4(7, 0, &count, &m4);
  DdiTransformGetModel3x4(7, 0, &count3x4, &m3);
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(count3x4, 2u);
  const float p[3] = {1, 2, 3};
  for (uint32_t i = 0; i < count; ++i) {
    float want[3], got[4];
    GrMatrixTransformPoint(want, &s_model.transforms[i], p);
    RowTimes(got, p, m4 + 16 * i);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(got[k], want[k]);
      const float *row = m3 + 12 * i + 4 * k;
      EXPECT_FLOAT_EQ(row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3], want[k]);
    }
    EXPECT_FLOAT_EQ(got[3], 1);
  }

  // Stages: matrix numbers in the low byte, 0xFFFFFFFF skips a stage.
  const uint32_t words[3] = {0x101, 0xFFFFFFFF, 0};
  float perturb[12];
  std::fill(perturb, perturb + 12, -9.0f);
  table->transformGetPerturb(7, 3, words, perturb);
  const float wantPerturb[12] = {5, 7, 6, 8, -9, -9, -9, -9, 1, 3, 2, 4};
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(perturb[i], wantPerturb[i]) << i;

  const uint32_t texWords[2] = {0, 0};
  float tex[32];
  table->transformGetTexture(7, 2, texWords, 0x2, tex);
  const float want2d[16] = {1, 5, 0, 0, 2, 6, 0, 0, 4, 8, 1, 0, 0, 0, 0, 1};
  const float want3d[16] = {1, 5, 9, 0, 2, 6, 10, 0, 3, 7, 11, 0, 4, 8, 12, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(tex[i], want2d[i]) << i;
    EXPECT_EQ(tex[16 + i], want3d[i]) << i;
  }
}

TEST_F(GrSnapshotCallbacksDeathTest, LookupsAssert) {
  const uint32_t beyond[1] = {2};
  float out[16];
  EXPECT_DEATH(DdiTransformGetPerturb(7, 1, beyond, out), "index < transformCount");
  EXPECT_DEATH(DdiTransformGetCamera(4000, out, out, out), "ptr");
}

}  // namespace
