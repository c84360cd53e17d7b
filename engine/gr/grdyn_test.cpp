/*
 * Exercises dynamic geometry from both ends: by handle, as an owner locks and fills a set, and by
 * id, as the driver reads it back. The fixture creates a recording device before each of its
 * tests, and closes the sets and then the device afterwards. Death tests cover misused locks and
 * fills whose counts or id do not match, while the others compare bounds, kept bytes, converted
 * vertices and group bookkeeping with worked values. The last test needs no device and builds the
 * base class through a small subclass.
 */
#include "engine/gr/grdyn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

// Matches GR_FVF_POSITION | GR_FVF_GROUP: three floats and a 32-bit group, 16 bytes without
// padding, so a locked array can be cast to it and compared with memcmp.
struct GroupedVertex {
  float x, y, z;
  uint32_t group;
};

// A recording device (snapshots need one) and the sets a test made.
class GrDynaset : public testing::Test {
protected:
  void SetUp() override { device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr); }
  void TearDown() override {
    // Sets are closed before the device, so they go while it still exists.
    for (HGrDynaset s : made)
      HandleClose(s);
    HandleClose(device);
  }
  // Remembers the handle so that TearDown closes it; a test must not close it as well.
  HGrDynaset Make(uint32_t fvf) {
    made.push_back(GrDynasetCreate(fvf, 0));
    return made.back();
  }
  uint32_t Id(HGrDynaset set) { return (uint32_t)IGrDynasetFromHandle(set)->m_id; }
  // A fill takes the snapshot's id, and the cull query is a call that reports it. The planes,
  // depth and occluders come along only because the call returns them too.
  uint32_t SnapshotId() {
    uint32_t id, occluders;
    const float(*planes)[4];
    const float(*occluderPlanes)[4];
    float depth;
    GrTransformSnapshotGetCull(GrTransformGetSnapshot(), &id, &planes, &depth, &occluders,
                               &occluderPlanes);
    return id;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  std::vector<HGrDynaset> made;
};
using GrDynasetDeathTest = GrDynaset;

// The DeathTest suffix makes gtest run this suite ahead of the others; the alias gives it the same
// fixture.
TEST_F(GrDynasetDeathTest, LocksDoNotNest) {
  struct Case {
    const char *name;
    // A plain function pointer is enough, as the lambdas capture nothing and get the set as an
    // argument.
    void (*misuse)(HGrDynaset);
    const char *message;
  } cases[] = {
      {"vertices twice",
       [](HGrDynaset s) {
         GrDynasetLockVertices(s, 3);
         GrDynasetLockVertices(s, 3);
       },
       "!m_verticesLocked"},
      {"indices twice",
       [](HGrDynaset s) {
         GrDynasetLockIndices(s, 3);
         GrDynasetLockIndices(s, 3);
       },
       "!m_indicesLocked"},
      {"unlock unlocked vertices",
       [](HGrDynaset s) {
         const float box[3] = {0, 0, 0};
         GrDynasetUnlockVertices(s, box, box);
       },
       "m_verticesLocked"},
      {"unlock unlocked indices", [](HGrDynaset s) { GrDynasetUnlockIndices(s); },
       "m_indicesLocked"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrDynaset set = Make(GR_FVF_POSITION);
    // The misuse runs in a child process, so the lock it takes does not reach the parent's set,
    // which TearDown then closes as usual.
    EXPECT_DEATH(c.misuse(set), c.message);
  }
}

TEST_F(GrDynaset, UnlockSetsTheBoundUnlessTheBoxIsAbsurd) {
  const float NAN_F = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char *name;
    float min[3], max[3];
    bool empty;
    // Tells the two refusals apart: a coordinate beyond the limit empties the bound silently,
    // while a NaN or an inverted box also logs one message.
    bool logged;
  } cases[] = {
      {"a box", {-1, -2, -3}, {3, 2, 1}, false, false},
      {"beyond the limit", {-2000000, 0, 0}, {3, 2, 1}, true, false},
      {"the limit itself", {-1, -2, -3}, {1000000, 1000000, 1000000}, false, false},
      {"a flat box", {0, 0, 0}, {1, 0, 1}, false, false},
      {"NaN in min", {NAN_F, 0, 0}, {1, 1, 1}, true, true},
      {"NaN in max", {0, 0, 0}, {1, NAN_F, 1}, true, true},
      {"min above max", {0, 2, 0}, {1, 1, 1}, true, true},
  };
  HGrDynaset set = Make(GR_FVF_POSITION);
  CGrDynamic *object = IGrDynasetFromHandle(set);
  const float unitMin[3] = {0, 0, 0}, unitMax[3] = {1, 1, 1};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Start from a real bound so that an emptied one shows.
    GrDynasetLockVertices(set, 2);
    GrDynasetUnlockVertices(set, unitMin, unitMax);
    // Opened after the unit box has been set, so that only messages from the unlock under test are
    // counted.
    LogQueue *log = LogQueueOpen(0);
    GrDynasetLockVertices(set, 2);
    GrDynasetUnlockVertices(set, c.min, c.max);
    unsigned severity = 0;
    uint32_t messages = 0;
    // Drains the queue, because the check below is on the exact number of messages: one for a
    // logged refusal, otherwise none.
    while (LogQueueRead(log, &severity))
      ++messages;
    LogQueueClose(log);
    EXPECT_EQ(messages, c.logged ? 1u : 0u);
    const GrBound &b = object->m_bound;
    if (c.empty) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.m_center[i], 0);
        EXPECT_EQ(b.m_boxExtent[i], 0);
      }
      EXPECT_EQ(b.m_sphereRadius, 0);
    } else {
      for (int i = 0; i < 3; ++i) {
        // The extent is half the box's size: x from -1 to 3 gives center 1 and extent 2.
        EXPECT_FLOAT_EQ(b.m_center[i], (c.min[i] + c.max[i]) / 2);
        EXPECT_FLOAT_EQ(b.m_boxExtent[i], (c.max[i] - c.min[i]) / 2);
      }
      // Holds for the flat box as well, since it is flat in y only.
      EXPECT_GT(b.m_sphereRadius, 0);
    }
  }
}

TEST_F(GrDynaset, RelockingKeepsCapacityAndBytes) {
  HGrDynaset set = Make(GR_FVF_POSITION | GR_FVF_DIFFUSE);  // 16 bytes a vertex
  uint32_t id = Id(set);
  uint8_t *bytes = (uint8_t *)GrDynasetLockVertices(set, 100);
  // 100 vertices of 16 bytes make 1600 bytes. The values repeat after 255, which does not matter
  // for the byte checked below.
  for (uint32_t i = 0; i < 1600; ++i)
    bytes[i] = (uint8_t)i;
  const float box[3] = {0, 0, 0};
  GrDynasetUnlockVertices(set, box, box);
  uint8_t *again = (uint8_t *)GrDynasetLockVertices(set, 10);
  GrDynasetUnlockVertices(set, box, box);
  // The same address shows that shrinking from 100 vertices to 10 did not move the array.
  EXPECT_EQ(again, bytes);
  // The last byte of the ten vertices, 10 * 16 - 1, is below 256 and so still equals its own
  // index.
  EXPECT_EQ(again[159], 159);
  EXPECT_EQ(DdiDynamicGetVertexCount(id), 10u);
  EXPECT_EQ(DdiDynamicGetFvf(id), GR_FVF_POSITION | GR_FVF_DIFFUSE);

  uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  GrDynasetSetIndices(set, 6, indices);
  EXPECT_EQ(DdiDynamicGetIndexCount(id), 6u);
  // A null array is allowed here because the count is 0.
  GrDynasetSetIndices(set, 0, nullptr);
  EXPECT_EQ(DdiDynamicGetIndexCount(id), 0u);
}

// The driver fills through the callback table, as the back end does.
TEST_F(GrDynaset, FillCopiesOrConvertsThroughTheCallbacks) {
  const DdiCoreCallbacks *core = GrCoreCallbacks();
  HGrDynaset set = Make(GR_FVF_POSITION | GR_FVF_GROUP);
  GroupedVertex *v = (GroupedVertex *)GrDynasetLockVertices(set, 2);
  // Both vertices have the same position and differ only in group, so any difference after
  // conversion comes from the matrices.
  v[0] = {1, 2, 3, 0};
  v[1] = {1, 2, 3, 1};
  const float box[3] = {0, 0, 0};
  GrDynasetUnlockVertices(set, box, box);
  uint16_t *ix = GrDynasetLockIndices(set, 3);
  ix[0] = 1, ix[1] = 0, ix[2] = 1;
  GrDynasetUnlockIndices(set);
  uint32_t id = Id(set), snapshot = SnapshotId();
  // These stop the test on failure, because the arrays filled below are sized for exactly two
  // vertices and three indices.
  ASSERT_EQ(core->dynamicGetFvf(id), GR_FVF_POSITION | GR_FVF_GROUP);
  ASSERT_EQ(core->dynamicGetVertexCount(id), 2u);
  ASSERT_EQ(core->dynamicGetIndexCount(id), 3u);

  GrMatrix matrices[2], identity;
  GrMatrixIdentity(&identity);
  const float shift0[3] = {10, 0, 0}, shift1[3] = {0, 0, 100};
  GrMatrixPostTranslate(&matrices[0], &identity, shift0);
  GrMatrixPostTranslate(&matrices[1], &identity, shift1);

  GroupedVertex same[2];
  uint16_t indices[3];
  // Neither 0 nor 1, so a fill that left the flag alone would show.
  uint32_t transformed = 7;
  core->dynamicFill(2, same, GR_FVF_POSITION | GR_FVF_GROUP, 3, indices, id, snapshot, matrices,
                    &transformed, 0);
  EXPECT_EQ(transformed, 0u);
  // The pointer from the lock is still good after the unlock, as nothing has resized the array
  // since.
  EXPECT_EQ(memcmp(same, v, sizeof same), 0);
  EXPECT_EQ(indices[0], 1);
  EXPECT_EQ(indices[2], 1);

  // Without a group in the target format the matrices are applied. Vertex 0 uses matrix 0, so x is
  // 1 + 10 = 11 and z stays 3; vertex 1 uses matrix 1, so x stays 1 and z is 3 + 100 = 103.
  float moved[2][3];
  core->dynamicFill(2, moved, GR_FVF_POSITION, 3, indices, id, snapshot, matrices, &transformed,
                    0);
  EXPECT_EQ(transformed, 1u);
  EXPECT_FLOAT_EQ(moved[0][0], 11);
  EXPECT_FLOAT_EQ(moved[0][2], 3);
  EXPECT_FLOAT_EQ(moved[1][0], 1);
  EXPECT_FLOAT_EQ(moved[1][2], 103);
}

// Counts that differ from the set's own would write past the driver's
// buffers: refused before anything is written.
TEST_F(GrDynasetDeathTest, FillRefusesCountsOtherThanItsOwn) {
  HGrDynaset set = Make(GR_FVF_POSITION);
  float *v = (float *)GrDynasetLockVertices(set, 2);
  // Two vertices of three floats are 24 bytes.
  memset(v, 0, 24);
  const float box[3] = {0, 0, 0};
  GrDynasetUnlockVertices(set, box, box);
  uint32_t id = Id(set), snapshot = SnapshotId();
  float out[3];
  uint16_t indices[1];
  uint32_t transformed;
  // The index count of 0 matches the set's own, so the fill gets as far as the vertex check.
  EXPECT_DEATH(DdiDynamicFill(1, out, GR_FVF_POSITION, 0, indices, id, snapshot, nullptr,
                              &transformed, 0),
               "vertexCount == m_vertexCount");
  // Here the vertex count is right and the index count is not. The parentheses in the expected
  // text are escaped because it is a regular expression.
  EXPECT_DEATH(DdiDynamicFill(2, out, GR_FVF_POSITION, 1, indices, id, snapshot, nullptr,
                              &transformed, 0),
               "indexCount == m_index.Count\\(\\)");
  // The counts are right, but no object is expected under this id, so the lookup fails before a
  // fill can start.
  EXPECT_DEATH(DdiDynamicFill(2, out, GR_FVF_POSITION, 0, indices, 0x7FFF, snapshot, nullptr,
                              &transformed, 0),
               "ptr");
}

// The general form of the base, as cloth builds it.
class Shape : public CGrDynamic {
public:
  using CGrDynamic::CGrDynamic;
  // Only the pure virtual methods are overridden. GetIndexCount stays with the base, whose default
  // of 0 is checked below.
  uint32_t GetVertexFvf() override { return GR_FVF_POSITION; }
  void Fill(uint32_t, void *, uint32_t, uint32_t, uint16_t *, const GrMatrix *, const GrMatrix *,
            uint32_t *, uint32_t) override {}
  uint32_t GetVertexCount() override { return 0; }
};

TEST(GrDynamic, GroupsAndTransformSlots) {
  const uint32_t counts[3] = {2, 1, 3};
  const uint32_t slots[4] = {4, 9, 2, 1};
  struct Case {
    uint32_t groups;
    const uint32_t *counts;
    uint32_t slotCount;
    const uint32_t *slots;
    // Expected values follow from the inputs. In the second case the highest slot is 9, which
    // makes 10 transforms, and the first group's count is 2. In the fourth no slots are given, so
    // two groups get two zero slots and a single transform.
    uint32_t wantGroups, wantSlots, wantTransforms, wantCount0;
  } cases[] = {
      {0, nullptr, 0, nullptr, 1, 1, 1, 1},
      {3, counts, 4, slots, 3, 4, 10, 2},
      {3, nullptr, 2, slots, 3, 3, 10, 1},  // the third group's slot is 0
      {2, counts, 0, nullptr, 2, 2, 1, 2},
  };
  for (const Case &c : cases) {
    // Gives 0, 34, 32 and 20, a distinct label for each case.
    SCOPED_TRACE(c.groups * 10 + c.slotCount);
    Shape *shape = new Shape(c.groups, c.counts, c.slotCount, c.slots);
    EXPECT_EQ(shape->m_groupCount, c.wantGroups);
    EXPECT_EQ(shape->m_transformSlots.Count(), c.wantSlots);
    EXPECT_EQ(shape->m_transformCount, c.wantTransforms);
    const uint32_t *gotCounts, *gotSlots;
    IGrDynamicGetGroupTransforms(shape, &gotCounts, &gotSlots);
    EXPECT_EQ(gotCounts[0], c.wantCount0);
    // Only the third case gives some slots but fewer than it has groups, so its third entry is one
    // the constructor had to fill in.
    if (c.slotCount == 2) {
      EXPECT_EQ(gotSlots[2], 0u);
    }
    EXPECT_EQ(shape->GetIndexCount(), 0u);
    delete shape;
  }
  // The one-argument form: slot 5 needs transforms 0 to 5, six in all.
  Shape single(5);
  EXPECT_EQ(single.m_transformCount, 6u);
  EXPECT_EQ(single.m_transformSlots[0], 5u);
}

}  // namespace
