/*
 * Runs cloths through the public calls against a fake model and checks the outcome in the cloth
 * object itself. The fixture installs hooks that read the fake model through s_model, so a test
 * moves bones by changing matrices and counts steps by the submodel fetches. Tests create a cloth,
 * add constraints, colliders or a level, step it, then compare positions, counts or the filled
 * buffers. The hooks and the cloth switch are process-wide, so the fixture restores both after
 * each test.
 */
#include "engine/gr/grcloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grcloth_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/testing/grrecord.h"

namespace {

// A stand-in model: group matrices for submodel 0 and bone transforms.
struct FakeModel {
  // Submodel 0's group matrices. Group 0 is the anchor of the cloths made here, so moving
  // groups[0] moves the cloth's anchor bone.
  GrMatrix groups[4];
  GrMatrix bones[4];
  // Fewer than the array holds, so a cloth made with three groups finds the model short of one.
  uint32_t groupCount = 2;
  uint32_t boneCount = 4;
  // An arbitrary value that the stepping test expects back from GetDiagnosticsId.
  uint32_t debugId = 77;
  uint32_t steps = 0;  // submodel transform fetches, one per step
};
// The hooks are plain function pointers without a context argument, so they find the current
// test's model here.
FakeModel *s_model;

uint32_t FakeDebugId(HGrModel) {
  return s_model->debugId;
}
const GrMatrix *FakeSubmodel(HGrModel, uint32_t submodel, uint32_t *count) {
  // Counted before the submodel is looked at, so a fetch that is answered with null counts as
  // well.
  ++s_model->steps;
  *count = s_model->groupCount;
  return submodel == 0 ? s_model->groups : nullptr;
}
const GrMatrix *FakeBone(HGrModel, uint32_t index) {
  // Null past the end, as the hook's contract asks. The missing-bone test depends on it by naming
  // bone 9.
  return index < s_model->boneCount ? &s_model->bones[index] : nullptr;
}

void Translation(GrMatrix *m, float x, float y, float z) {
  // The last column of the three rows holds the translation; the identity fills the rest.
  GrMatrixIdentity(m);
  m->m[0][3] = x;
  m->m[1][3] = y;
  m->m[2][3] = z;
}

float Distance(const float a[3], const float b[3]) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Vertices of one texture coordinate set: position, then (u, v).
struct Vertex1 {
  // Five floats in a row match the stride of 3 + 2 * 1 that GrClothCreate reads, so the address of
  // the first x passes for the whole vertex array.
  float x, y, z, u, v;
};

// A strip hanging from two locked vertices:
//   0 --- 1
//   |  \  |
//   2 --- 3
const Vertex1 STRIP[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
// Both triangles run counter-clockwise seen from +z. For (0, 2, 1) the edges (0, -1) and (1, 0)
// have a cross product of +1 in z, the front normal that the fill test expects.
const uint16_t STRIP_TRIS[6] = {0, 2, 1, 1, 2, 3};

// Owns the device, the fake model and the cloths of one test. Bones start as identity, so a cloth
// placed without being moved keeps its creation coordinates.
class GrCloth : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    for (GrMatrix &m : model.groups)
      GrMatrixIdentity(&m);
    for (GrMatrix &m : model.bones)
      GrMatrixIdentity(&m);
    s_model = &model;
    // The hooks found at the start are kept so that TearDown can put them back.
    previous = GrClothSetModelHooks({FakeDebugId, FakeSubmodel, FakeBone});
  }
  void TearDown() override {
    GrClothSetModelHooks(previous);
    // A test may leave the switch off, even by failing half way, which would stop the cloths of
    // later tests.
    GrClothEnable(true);
    // The cloths are closed before the device they were made under.
    for (HGrCloth c : made)
      HandleClose(c);
    HandleClose(device);
  }
  // Registers a handle for closing in TearDown and passes it through. A refused creation gives
  // null, which is not stored, so the call can wrap both outcomes.
  HGrCloth Keep(HGrCloth cloth) {
    if (cloth)
      made.push_back(cloth);
    return cloth;
  }
  // Null groups put the locked vertices in group 0, the single group declared here.
  HGrCloth Strip(uint32_t flags = 0, uint32_t locked = 2) {
    return Keep(GrClothCreate(1, 4, &STRIP[0].x, 6, STRIP_TRIS, locked, nullptr, 1, nullptr, 0,
                              nullptr, flags));
  }
  static CGrCloth *Object(HGrCloth cloth) {
    return static_cast<CGrCloth *>(IGrClothFromHandle(cloth));
  }
  // The default dt is one full step, so each such call steps the cloth once.
  void Step(HGrCloth cloth, uint32_t iterations = 1, const float *accel = nullptr,
            float dt = GR_CLOTH_STEP) {
    GrClothSimulate(cloth, dt, iterations, nullptr, 0, accel, 1.0f);
  }
  // Reads the level in use, so the same k refers to another array after GrClothSetLod.
  const float *Pos(HGrCloth cloth, uint32_t k) {
    CGrCloth *c = Object(cloth);
    return c->m_cps[c->m_lodLevel].positions[k].v;
  }
  const float *Prev(HGrCloth cloth, uint32_t k) {
    CGrCloth *c = Object(cloth);
    return c->m_cps[c->m_lodLevel].previousPositions[k].v;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  FakeModel model;
  GrClothModelHooks previous;
  std::vector<HGrCloth> made;
};

// One step every 1/30 s on average, at most one per call, however long the
// frame.
TEST_F(GrCloth, StepsAtThirtyHertzAndNeverCatchesUp) {
  struct Case {
    const char *name;
    std::vector<float> dts;
    // Six frames of 0.02 s cover 0.12 s, which is 3.6 steps; with the first one due at once, four
    // are expected. The five seconds of the stall would hold 150 steps and still give one.
    std::vector<int> stepped;  // 1 where the call steps
  } cases[] = {
      {"50 fps", {0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f}, {1, 1, 0, 1, 1, 0}},
      {"a stall of five seconds", {5.0f, 0.01f, 0.02f}, {1, 1, 0}},
      {"no time on a fresh cloth places it", {0.0f, 0.0f, 1e-9f}, {1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrCloth cloth = Strip();
    for (size_t i = 0; i < c.dts.size(); ++i) {
      // The model is shared by all cases and its counter runs on, so the difference is compared.
      uint32_t before = model.steps;
      Step(cloth, 1, nullptr, c.dts[i]);
      EXPECT_EQ(model.steps - before, (uint32_t)c.stepped[i]) << "call " << i + 1;
      // Fill computes its blend factor as 1 - timer * 30, so a timer between 0 and one step keeps
      // that factor between 0 and 1.
      EXPECT_GE(Object(cloth)->m_stepTimer, 0.0f);
      EXPECT_LE(Object(cloth)->m_stepTimer, GR_CLOTH_STEP + 1e-6f);
    }
    EXPECT_EQ(Object(cloth)->GetDiagnosticsId(), 77u);
  }
}

// A stalled frame moves the cloth as far as any other step, not by the
// whole stall's worth.
TEST_F(GrCloth, StallMovesOneStep) {
  // A step of 1/30 s squared is 1/900, so an acceleration of -900 gives -1 per step.
  const float gravity[3] = {0, -900, 0};  // one unit per step
  for (float dt : {0.02f, 10.0f}) {
    SCOPED_TRACE(dt);
    HGrCloth cloth = Strip();
    // Vertex 2 is placed at y = -1 and falls one unit within the same call, hence -2 below.
    Step(cloth, 1, gravity, 0.02f);  // placed, and falls from rest
    EXPECT_FLOAT_EQ(Pos(cloth, 2)[1], -2.0f);
    // Both frame lengths must end at -3: the ten-second frame counts as a single step.
    Step(cloth, 1, gravity, dt);
    EXPECT_FLOAT_EQ(Pos(cloth, 2)[1], -3.0f);
    EXPECT_FLOAT_EQ(Pos(cloth, 0)[1], 0.0f);  // locked
  }
}

TEST_F(GrCloth, SwitchOffStopsSteppingAndDrawing) {
  HGrCloth cloth = Strip();
  CGrCloth *object = Object(cloth);
  EXPECT_EQ(object->GetVertexCount(), 4u);
  EXPECT_EQ(object->GetIndexCount(), 6u);
  GrClothEnable(false);
  EXPECT_EQ(object->GetVertexCount(), 0u);
  EXPECT_EQ(object->GetIndexCount(), 0u);
  // The step call returns before it asks the model for anything, so the counter stays at 0.
  Step(cloth);
  EXPECT_EQ(model.steps, 0u);
  GrClothEnable(true);
  Step(cloth);
  EXPECT_EQ(model.steps, 1u);
}

// Every texture coordinate count, one and two sides: the fill goes through
// each of the cloth stream assemblers. The back copy has the same positions
// and texture coordinates, negated normals and reversed triangles.
TEST_F(GrCloth, FillWritesFrontAndBackVertices) {
  // Stepping the set count from 1 to 4 covers the accepted range, and sided repeats each count
  // with and without the back copy.
  for (uint32_t sets = 1; sets <= 4; ++sets) {
    for (uint32_t sided = 0; sided < 2; ++sided) {
      SCOPED_TRACE(testing::Message() << sets << " sets, double-sided " << sided);
      const uint32_t stride = 3 + 2 * sets;
      // Texture values are 100 * k + t, different for each vertex and component: vertex 2,
      // component 3 holds 203. A mixed-up vertex or stride would show.
      std::vector<float> verts(4 * stride);
      for (uint32_t k = 0; k < 4; ++k) {
        memcpy(&verts[k * stride], &STRIP[k].x, 12);
        for (uint32_t t = 0; t < 2 * sets; ++t)
          verts[k * stride + 3 + t] = (float)(100 * k + t);
      }
      // sided is used directly as a flag: 1 is the value of GR_CLOTH_DOUBLE_SIDED.
      HGrCloth cloth = Keep(GrClothCreate(sets, 4, verts.data(), 6, STRIP_TRIS, 2, nullptr, 1,
                                          nullptr, 0, nullptr,
                                          GR_CLOTH_NORMALIZE_NORMALS | sided));
      ASSERT_TRUE(cloth);
      // Normals are zero until a step computes them, so the check on the z component needs this
      // call.
      Step(cloth);
      CGrCloth *object = Object(cloth);
      const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
      ASSERT_EQ(object->GetVertexFvf(), fvf);
      const uint32_t n = object->GetVertexCount(), t = object->GetIndexCount();
      ASSERT_EQ(n, sided ? 8u : 4u);
      ASSERT_EQ(t, sided ? 12u : 6u);
      // Prefilled with -1, a value no texture coordinate has, so one left unwritten would be
      // noticed.
      std::vector<float> out(n * (6 + 2 * sets), -1.0f);
      std::vector<uint16_t> indices(t);
      uint32_t transformed = 0;
      // The draw gets the same matrices as the step, so the output can be compared with the
      // strip's own coordinates.
      object->Fill(n, out.data(), fvf, t, indices.data(), model.groups, nullptr, &transformed, 0);
      EXPECT_EQ(transformed, 1u);
      const uint32_t outStride = 6 + 2 * sets;
      for (uint32_t k = 0; k < n; ++k) {
        const float *o = &out[k * outStride];
        // Vertices 4 to 7 are the back copies of 0 to 3.
        const uint32_t src = k % 4;
        EXPECT_NEAR(o[0], STRIP[src].x, 1e-6);
        EXPECT_NEAR(o[1], STRIP[src].y, 1e-6);
        // The strip lies in z = 0, its front facing +z.
        EXPECT_NEAR(o[5], k < 4 ? 1.0f : -1.0f, 0.02f);
        for (uint32_t c = 0; c < 2 * sets; ++c)
          EXPECT_EQ(o[6 + c], (float)(100 * src + c));
      }
      for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], STRIP_TRIS[i]);
      if (sided) {
        // Triangle (0, 2, 1) reversed is (1, 2, 0), plus 4 gives (5, 6, 4). Likewise (1, 2, 3)
        // gives (7, 6, 5).
        const uint16_t back[6] = {5, 6, 4, 7, 6, 5};
        for (uint32_t i = 0; i < 6; ++i)
          EXPECT_EQ(indices[6 + i], back[i]);
      }
    }
  }
}

TEST_F(GrCloth, FreeVerticesInsideCollidersEndOnTheirSurface) {
  struct Case {
    const char *name;
    uint32_t type;
    float start[3];  // of the free vertex
    float center[3], axis[3], radius;
    float want[3];    // NAN: on the surface at distance `radius` from `surfaceFrom`
    float surfaceFrom[3];
  } cases[] = {
      {"sphere", GR_CLOTH_COLLIDER_SPHERE, {5.3f, 0.4f, 0}, {0, 0, 0}, {0, 0, 1}, 1.0f,
       {NAN}, {5, 0, 0}},
      {"cylinder beside its axis", GR_CLOTH_COLLIDER_CYLINDER, {5.5f, 0, 3}, {0, 0, 0},
       {0, 0, 2}, 1.0f, {NAN}, {5, 0, 3}},
      {"cylinder behind its start", GR_CLOTH_COLLIDER_CYLINDER, {5.2f, 0, -0.5f}, {0, 0, 0},
       {0, 0, 1}, 1.0f, {5.2f, 0, -0.5f}, {}},
      {"plane", GR_CLOTH_COLLIDER_PLANE, {5, -3, 0}, {0, -1, 0}, {0, 1, 0}, 0, {5, -1, 0}, {}},
      {"sphere missed", GR_CLOTH_COLLIDER_SPHERE, {7, 0, 0}, {0, 0, 0}, {0, 0, 1}, 1.0f,
       {7, 0, 0}, {}},
  };
  // The collider's bone sits at (5, 0, 0).
  Translation(&model.bones[1], 5, 0, 0);
  // With the bone at x = 5, the sphere's vertex starts sqrt(0.09 + 0.16) = 0.5 from the centre,
  // within radius 1. The cylinder vertex at z = 3 is 0.5 from the axis; the one at z = -0.5 lies
  // before the cylinder's start and stays. The plane lifts y from -3 to -1, and the missed sphere
  // is 2 away.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Vertex 0 is locked and supplies the anchor group that creation demands; vertex 1 is the free
    // one under test. No triangles are needed, so the index array is null.
    const Vertex1 verts[2] = {{0, 0, 0, 0, 0}, {c.start[0], c.start[1], c.start[2], 0, 0}};
    HGrCloth cloth =
        Keep(GrClothCreate(1, 2, &verts[0].x, 0, nullptr, 1, nullptr, 1, nullptr, 0, nullptr, 0));
    ASSERT_TRUE(cloth);
    ASSERT_TRUE(GrClothAddCollider(cloth, c.type, 1, c.center, c.axis, c.radius));
    Step(cloth, 5);
    const float *p = Pos(cloth, 1);
    // Marks a case where just the distance from surfaceFrom is given, not an exact end point.
    if (std::isnan(c.want[0])) {
      EXPECT_NEAR(Distance(p, c.surfaceFrom), c.radius, 1e-3);
    } else {
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p[i], c.want[i], 1e-5);
    }
    EXPECT_FLOAT_EQ(Pos(cloth, 0)[0], 0.0f);  // locked vertices never collide
  }
}

// A bone scaled by two doubles a sphere's radius as well (by the engine's
// fast square root, a little above 2).
TEST_F(GrCloth, ColliderRadiusFollowsTheBoneScale) {
  const float r0[4] = {2, 0, 0, 0}, r1[4] = {0, 2, 0, 0}, r2[4] = {0, 0, 2, 0};
  GrMatrixFromRows(&model.bones[2], r0, r1, r2);
  // The bone takes the centre (0, 5, 0) to (0, 10, 0), so the free vertex starts 1.2 away. That is
  // inside a radius of 2 but outside the unscaled 1, so it is pushed out only if the radius grows
  // with the bone.
  const Vertex1 verts[2] = {{0, 0, 0, 0, 0}, {0, 10, 1.2f, 0, 0}};
  HGrCloth cloth =
      Keep(GrClothCreate(1, 2, &verts[0].x, 0, nullptr, 1, nullptr, 1, nullptr, 0, nullptr, 0));
  const float center[3] = {0, 5, 0}, axis[3] = {0, 0, 1};
  ASSERT_TRUE(GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, 2, center, axis, 1.0f));
  Step(cloth, 6);
  const float c[3] = {0, 10, 0};
  EXPECT_NEAR(Distance(Pos(cloth, 1), c), GrMatrixGetMaxScale(&model.bones[2]), 1e-3);
}

// The anchor bone jumping by more than 40 units carries the cloth along
// unstretched and without speed; a smaller move is motion, and the cloth
// trails it.
TEST_F(GrCloth, JumpsCarryTheClothWithoutVelocity) {
  // Moves of 50 and -45 exceed the limit of 40 in either direction; 30 stays under it and counts
  // as motion.
  struct Case {
    float move;
    bool teleport;
  } cases[] = {{50, true}, {-45, true}, {30, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.move);
    // The previous case left the anchor moved, so it goes back before the new cloth is placed.
    Translation(&model.groups[0], 0, 0, 0);
    HGrCloth cloth = Strip();
    // The pairs are strip edges of length 1 and the rest lengths match, so relaxing should not
    // reshape the cloth.
    const uint16_t pairs[4] = {2, 3, 0, 2};
    const float rest[2] = {1, 1};
    ASSERT_TRUE(GrClothSetConstraints(cloth, 0, 2, pairs, rest));
    Step(cloth, 4);
    Translation(&model.groups[0], c.move, 0, 0);
    Step(cloth, 4);
    for (uint32_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      if (c.teleport) {
        // Relaxing with the fast reciprocal moves a pair at rest a little.
        EXPECT_NEAR(Pos(cloth, k)[0], STRIP[k].x + c.move, 5e-3);
        EXPECT_NEAR(Pos(cloth, k)[1], STRIP[k].y, 5e-3);
        // Current and previous positions agree bit for bit (three floats, 12 bytes), so no
        // velocity is left over from the jump.
        EXPECT_EQ(memcmp(Pos(cloth, k), Prev(cloth, k), 12), 0);
      } else if (k >= 2) {
        // Locked vertices 0 and 1 follow the bone exactly, so the lag is tested on the free ones.
        EXPECT_LT(Pos(cloth, k)[0], STRIP[k].x + c.move - 1);
      }
    }
    if (c.teleport) {
      EXPECT_NEAR(Distance(Pos(cloth, 2), Pos(cloth, 3)), 1.0f, 5e-3);
      // A further step at rest leaves it at rest.
      Step(cloth, 4);
      // Had the jump left any speed, this step would carry the vertices further.
      EXPECT_NEAR(Pos(cloth, 2)[0], STRIP[2].x + c.move, 5e-3);
    }
  }
}

// Rest lengths follow the anchor bone's scale: doubling it doubles them from
// the next step on, and a cloth placed on a scaled bone starts scaled.
TEST_F(GrCloth, RestLengthsFollowTheAnchorScale) {
  HGrCloth cloth = Strip();
  const uint16_t pairs[2] = {2, 3};
  const float rest[1] = {1.5f};
  ASSERT_TRUE(GrClothSetConstraints(cloth, 0, 1, pairs, rest));
  // The first step runs at scale 1 and leaves the rest length at 1.5.
  Step(cloth);
  EXPECT_FLOAT_EQ(Object(cloth)->m_cps[0].constraints[0].restLength, 1.5f);
  const float r0[4] = {2, 0, 0, 0}, r1[4] = {0, 2, 0, 0}, r2[4] = {0, 0, 2, 0};
  GrMatrixFromRows(&model.groups[0], r0, r1, r2);
  Step(cloth);
  // The expected length is built from the engine's own scale result, which may be slightly off 2,
  // so the comparison can be tight.
  float scale = GrMatrixGetMaxScale(&model.groups[0]);
  EXPECT_NEAR(scale, 2.0f, 0.02f);
  // The step writes the scaled length back into the stored constraint, about 3 here, so the field
  // does not keep the record's value.
  EXPECT_FLOAT_EQ(Object(cloth)->m_cps[0].constraints[0].restLength, 1.5f * scale);

  // This cloth is created when the bone is already scaled, so its first step has to apply the
  // scale itself.
  HGrCloth placed = Strip();
  ASSERT_TRUE(GrClothSetConstraints(placed, 0, 1, pairs, rest));
  Step(placed);
  EXPECT_FLOAT_EQ(Object(placed)->m_cps[0].constraints[0].restLength, 1.5f * scale);
  // Placed in the bone's pose.
  EXPECT_FLOAT_EQ(Pos(placed, 1)[0], 2.0f);
  // Vertex 2 was created at y = -1, which the bone's scale of 2 takes to -2.
  EXPECT_FLOAT_EQ(Pos(placed, 2)[1], -2.0f);
}

// Relaxation pulls a stretched pair back to its rest length; constraints
// are walked in vertex order whatever order the record gave.
TEST_F(GrCloth, ConstraintsRelaxInVertexOrder) {
  // A chain hanging from locked vertex 0, its links stretched to lengths 3, 2 and 2 where the
  // constraints ask for 1.
  const Vertex1 verts[4] = {{0, 0, 0, 0, 0}, {0, -3, 0, 0, 0}, {2, -3, 0, 0, 0}, {4, -3, 0, 0, 0}};
  HGrCloth cloth =
      Keep(GrClothCreate(1, 4, &verts[0].x, 0, nullptr, 1, nullptr, 1, nullptr, 0, nullptr, 0));
  // Given from the far end backwards, so the order found afterwards has to come from sorting.
  const uint16_t pairs[6] = {2, 3, 1, 2, 0, 1};
  const float rest[3] = {1, 1, 1};
  ASSERT_TRUE(GrClothSetConstraints(cloth, 0, 3, pairs, rest));
  const TArray<ClothConstraint> &sorted = Object(cloth)->m_cps[0].constraints;
  for (uint32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(sorted[c].index[0], c);
    EXPECT_EQ(sorted[c].index[1], c + 1);
  }
  // Each pass corrects one link at the expense of its neighbours, so the chain needs many passes
  // to settle within 0.02.
  Step(cloth, 31);
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_NEAR(Distance(Pos(cloth, k), Pos(cloth, k + 1)), 1.0f, 0.02f) << k;
}

// Level 1 keeps the leading vertices; coming back to level 0 rebuilds the
// others from their three neighbours, at rest.
TEST_F(GrCloth, LevelsOfDetailShareLeadingVertices) {
  // Vertex 4 sits in the middle and is the one level 1 drops. The other four have the layout of
  // the strip, so STRIP_TRIS serves as the lower level's triangles.
  const Vertex1 verts[5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {0, -2, 0, 0, 0}, {2, -2, 0, 0, 0},
                            {1, -1, 0, 0, 0}};
  const uint16_t tris[12] = {0, 4, 1, 1, 4, 3, 3, 4, 2, 2, 4, 0};
  HGrCloth cloth = Keep(GrClothCreate(1, 5, &verts[0].x, 12, tris, 2, nullptr, 1, nullptr, 0,
                                      nullptr, GR_CLOTH_DOUBLE_SIDED));
  // At rest these weights would put vertex 4 at (0.5, -1), not at its original (1, -1), so a
  // rebuilt vertex can be told from one kept from before.
  const float weights[3] = {0.5f, 0.25f, 0.25f};
  const uint16_t from[3] = {0, 2, 3};
  ASSERT_TRUE(GrClothAddLodLevel(cloth, 4, 6, STRIP_TRIS, weights, from));
  CGrCloth *object = Object(cloth);
  Step(cloth);

  GrClothSetLod(cloth, 9);  // past the last level: the last
  EXPECT_EQ(object->m_lodLevel, 1u);
  // Both counts are double-sided: 2 * 4 vertices and 2 * 6 indices.
  EXPECT_EQ(object->GetVertexCount(), 8u);
  EXPECT_EQ(object->GetIndexCount(), 12u);
  EXPECT_EQ(object->m_normals.Count(), 4u);
  const float gravity[3] = {0, -900, 0};
  // The falling steps move vertices 2 and 3 away from rest, so the switch back has to use their
  // current places.
  Step(cloth, 1, gravity);
  Step(cloth, 1, gravity);
  // Copied by value for comparison after the switch, when Pos reads level 0.
  const float p2[3] = {Pos(cloth, 2)[0], Pos(cloth, 2)[1], Pos(cloth, 2)[2]};
  const float p3[3] = {Pos(cloth, 3)[0], Pos(cloth, 3)[1], Pos(cloth, 3)[2]};
  GrClothSetLod(cloth, 1);  // the current level: nothing changes
  EXPECT_EQ(object->m_lodLevel, 1u);

  GrClothSetLod(cloth, 0);
  EXPECT_EQ(object->m_lodLevel, 0u);
  // Back at level 0: 2 * 5 vertices and 2 * 12 indices.
  EXPECT_EQ(object->GetVertexCount(), 10u);
  EXPECT_EQ(object->GetIndexCount(), 24u);
  EXPECT_EQ(object->m_normals.Count(), 5u);
  EXPECT_FLOAT_EQ(Pos(cloth, 2)[1], p2[1]);  // shared vertices carried over
  for (int i = 0; i < 3; ++i) {
    // Vertex 0 is locked at the origin, so its half of the weight adds nothing.
    float want = 0.5f * 0 + 0.25f * p2[i] + 0.25f * p3[i];
    EXPECT_FLOAT_EQ(Pos(cloth, 4)[i], want);
    // The previous position is the same, so the rebuilt vertex starts without velocity.
    EXPECT_FLOAT_EQ(Prev(cloth, 4)[i], want);
  }
}

// Records from model files: whatever does not hold together is refused and
// fails only that cloth.
TEST_F(GrCloth, BadCreationRecordsAreRefused) {
  // Index 4 is one past the last of four vertices.
  const uint16_t outOfRange[3] = {0, 1, 4};
  const uint32_t badGroup[2] = {0, 3};
  const uint32_t zeroTransforms[1] = {0};
  // All zeros, five floats per vertex for one texture set. Enough for the largest cloth, and the
  // 40000-vertex case reads its start.
  std::vector<float> many(65536 * 5);
  const Vertex1 notANumber[2] = {{0, 0, 0, 0, 0}, {1, NAN, 0, 0, 0}};
  // The fields follow the arguments of GrClothCreate. The 40000 vertices would pass one-sided, but
  // 80000 with the back copy exceed what 16-bit indices reach.
  struct Case {
    const char *name;
    uint32_t sets, count;
    const float *verts;
    uint32_t indexCount;
    const uint16_t *indices;
    uint32_t locked;
    const uint32_t *groups;
    uint32_t groupCount;
    const uint32_t *transformCounts;
    uint32_t flags;
  } cases[] = {
      {"no texture coordinates", 0, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, nullptr, 1, nullptr, 0},
      {"five texture sets", 5, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, nullptr, 1, nullptr, 0},
      {"position not a number", 1, 2, &notANumber[0].x, 0, nullptr, 1, nullptr, 1, nullptr, 0},
      {"no vertices", 1, 0, &STRIP[0].x, 0, nullptr, 0, nullptr, 1, nullptr, 0},
      {"index past the vertices", 1, 4, &STRIP[0].x, 3, outOfRange, 2, nullptr, 1, nullptr, 0},
      {"partial triangle", 1, 4, &STRIP[0].x, 5, STRIP_TRIS, 2, nullptr, 1, nullptr, 0},
      {"more locked than vertices", 1, 4, &STRIP[0].x, 6, STRIP_TRIS, 5, nullptr, 1, nullptr, 0},
      {"no anchor group", 1, 4, &STRIP[0].x, 6, STRIP_TRIS, 0, nullptr, 1, nullptr, 0},
      {"group past the groups", 1, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, badGroup, 2, nullptr, 0},
      {"group without transforms", 1, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, nullptr, 1,
       zeroTransforms, 0},
      {"two sides past 16-bit indices", 1, 40000, many.data(), 0, nullptr, 1, nullptr, 1,
       nullptr, GR_CLOTH_DOUBLE_SIDED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Keep(GrClothCreate(c.sets, c.count, c.verts, c.indexCount, c.indices, c.locked,
                                 c.groups, c.groupCount, c.transformCounts, 0, nullptr, c.flags)),
              nullptr);
  }
  // The largest single-sided cloth is fine.
  EXPECT_NE(Keep(GrClothCreate(1, 65536, many.data(), 0, nullptr, 1, nullptr, 1, nullptr, 0,
                               nullptr, 0)),
            nullptr);
}

TEST_F(GrCloth, BadLaterRecordsFailTheCloth) {
  struct Case {
    const char *name;
    // Lambdas without captures convert to this plain pointer, so each case can carry its own call.
    bool (*call)(HGrCloth);
  } cases[] = {
      {"constraint index", [](HGrCloth c) {
         // The strip has vertices 0 to 3, so 4 is out of range.
         const uint16_t p[2] = {1, 4};
         const float r[1] = {1};
         return GrClothSetConstraints(c, 0, 1, p, r);
       }},
      {"constraint on a level not added", [](HGrCloth c) {
         const uint16_t p[2] = {2, 3};
         const float r[1] = {1};
         return GrClothSetConstraints(c, 1, 1, p, r);
       }},
      {"zero rest length", [](HGrCloth c) {
         const uint16_t p[2] = {2, 3};
         const float r[1] = {0};
         return GrClothSetConstraints(c, 0, 1, p, r);
       }},
      {"lower level with fewer than the locked", [](HGrCloth c) {
         // One vertex is fewer than the two locked ones. The count is refused before the
         // transition arrays are read.
         const float w[3] = {1, 0, 0};
         const uint16_t f[6] = {0, 0, 0, 0, 0, 0};
         return GrClothAddLodLevel(c, 1, 0, nullptr, w, f);
       }},
      {"transition from past level 1", [](HGrCloth c) {
         const float w[3] = {1, 0, 0};
         // The level would have vertices 0 to 2, so neighbour 3 lies outside it although level 0
         // has it.
         const uint16_t f[3] = {0, 1, 3};
         return GrClothAddLodLevel(c, 3, 0, nullptr, w, f);
       }},
      {"unknown collider", [](HGrCloth c) {
         const float a[3] = {0, 0, 1};
         // Type 3 is one past the sphere, the last known type.
         return GrClothAddCollider(c, 3, 0, a, a, 1);
       }},
      {"soft lock without per-vertex groups", [](HGrCloth c) {
         // Two weights are the right number for the strip. The call is refused because just the
         // two locked vertices have groups.
         const float s[2] = {0.5f, 0.5f};
         return GrClothSetSoftLock(c, 2, s);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new cloth per case, since a failed one would hide whether the next call failed by itself.
    HGrCloth cloth = Strip();
    EXPECT_FALSE(c.call(cloth));
    EXPECT_EQ(Object(cloth)->GetVertexCount(), 0u);
    EXPECT_EQ(Object(cloth)->GetIndexCount(), 0u);
    uint32_t before = model.steps;
    Step(cloth);
    // The failed cloth does not ask the model for matrices at all.
    EXPECT_EQ(model.steps, before);
  }
}

// What the model answers at a step is outside input too.
TEST_F(GrCloth, ModelsWithoutTheClothsBonesFailIt) {
  // Creation accepts three groups because no model is involved yet; the mismatch shows at the
  // step.
  HGrCloth fewGroups = Keep(GrClothCreate(1, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, nullptr, 3,
                                          nullptr, 0, nullptr, 0));
  Step(fewGroups);  // the model's submodel has 2 groups
  EXPECT_EQ(Object(fewGroups)->GetVertexCount(), 0u);

  HGrCloth noBone = Strip();
  const float a[3] = {0, 0, 1};
  // The collider itself is accepted, and the step fails the cloth when bone 9 turns out to be
  // missing.
  ASSERT_TRUE(GrClothAddCollider(noBone, GR_CLOTH_COLLIDER_SPHERE, 9, a, a, 1));
  Step(noBone);
  EXPECT_EQ(Object(noBone)->GetVertexCount(), 0u);
  // The free vertex is still exactly where it was created, so the refused step moved nothing.
  EXPECT_EQ(memcmp(Pos(noBone, 2), &STRIP[2].x, 12), 0);
}

// A soft-locked vertex is drawn between its simulated and animated places.
TEST_F(GrCloth, SoftLockBlendsTowardsTheAnimation) {
  // Both free vertices belong to group 1, whose matrix differs from the anchor's at draw time.
  const uint32_t groups[4] = {0, 0, 1, 1};
  HGrCloth cloth = Keep(GrClothCreate(1, 4, &STRIP[0].x, 6, STRIP_TRIS, 2, groups, 2, nullptr, 0,
                                      nullptr, GR_CLOTH_GROUP_ALL_VERTS));
  const float weights[2] = {0.0f, 0.5f};
  ASSERT_TRUE(GrClothSetSoftLock(cloth, 2, weights));
  Step(cloth);
  // With the timer at 0 the blend factor is 1, so Fill uses the current step alone.
  Object(cloth)->m_stepTimer = 0;  // draw the step itself
  // Passed to Fill but not to the step: the simulation sees unmoved bones while the animated place
  // of vertices 2 and 3 is shifted by 4 in z.
  GrMatrix matrices[2];
  GrMatrixIdentity(&matrices[0]);
  Translation(&matrices[1], 0, 0, 4);
  // Eight floats per vertex: position, normal and one (u, v) pair.
  float out[4][8];
  uint16_t indices[6];
  uint32_t transformed;
  Object(cloth)->Fill(4, out, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0, 6, indices,
                      matrices, nullptr, &transformed, 0);
  EXPECT_FLOAT_EQ(out[2][2], 0.0f);  // weight 0: simulated
  EXPECT_FLOAT_EQ(out[3][2], 2.0f);  // weight 0.5: half way to z = 4
  // The simulated and the animated y are both -1, so the blend leaves it unchanged.
  EXPECT_FLOAT_EQ(out[3][1], -1.0f);
}

}  // namespace
