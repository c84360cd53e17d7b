/*
 * Drives models through their public calls and the combiner's own fields: small geosets with one
 * triangle per group are placed by world transforms, and the resulting matrices, spheres, log
 * lines and sort groups are compared with values worked out by hand. World matrices reach a model
 * through the top of the world transform stack, and the combiner turns them into group matrices
 * only when a getter asks for them. The queue tests add a device and a camera; there a model needs
 * its world transform and a bound view before it is queued, and its row released before it is
 * closed. Death tests run their statement in a child process, so the counts and handles of the
 * test itself stay as they were.
 */
#include "engine/gr/grmodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"

namespace {

// Must match GR_FVF_POSITION | GR_FVF_GROUP field by field, three floats and then an integer
// group, because Grouped passes the array as raw memory without a stride.
struct GroupedVertex {
  float x, y, z;
  uint32_t group;
};

// The offset goes in the fourth element of each row, over an identity; the expectations below read
// it back as m[row][3].
GrMatrix Translation(float x, float y, float z) {
  GrMatrix m;
  GrMatrixIdentity(&m);
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

class GrModelTest : public testing::Test {
protected:
  void SetUp() override {
    log = LogQueueOpen(0);
    // The count belongs to the process and only the first 8 bad matrices are logged, so without
    // the reset an earlier test could use up the lines a later one expects.
    GrCombinerResetBadTransformCount();
    // Models take their world matrix from the transform stack: the tests
    // load theirs above a save point and leave the stack as they found it.
    GrTransformPush(GR_TRANSFORM_WORLD);
  }
  // gtest also calls this after a failed ASSERT, so the transform stack and the handles are
  // restored even when a test stops halfway.
  void TearDown() override {
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // Newest first, so a model is closed before the material, texture and geoset that were created
    // for it.
    for (size_t i = handles.size(); i-- > 0;)
      HandleClose(handles[i]);
    LogQueueClose(log);
  }
  // Registers a handle for TearDown and passes it through, so creation calls can be wrapped in
  // place. A null is returned but not recorded. A test that closes a kept handle itself must also
  // erase it from the list, or it would be closed twice.
  HHandle Keep(HHandle h) {
    if (h)
      handles.push_back(h);
    return h;
  }
  HGrMaterial Material(uint32_t sortOrder = 0) {
    Coord2u dims(4, 4);
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    // One 4 by 4 level at 4 bytes a texel is 64 bytes.
    memset(bits[0], 0x7f, 64);
    HGrTexture t = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0));
    GrImageFree(bits);
    // Sort orders beyond the opaque ones need a blending layer.
    uint32_t op = sortOrder > 14 ? 3 : 0;
    return Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, sortOrder));
  }
  // One triangle per group, group g around (g, 0, 0); perGroup and
  // transforms as the geoset takes them.
  HGrGeoset Grouped(const std::vector<uint32_t> &perGroup,
                    const std::vector<uint32_t> &transforms) {
    // perGroup gives the number of transforms of each group and transforms lists them one group
    // after another: {1, 2, 1} with {0, 0, 1, 1} places group 0 by transform 0, group 1 by the
    // average of 0 and 1, and group 2 by 1. Groups share no vertices; group 2 has (2, 0, 0), (2.5,
    // 0, 0), (2, 0.5, 0) and indices 6, 7, 8.
    std::vector<GroupedVertex> v;
    std::vector<uint16_t> idx;
    for (uint32_t g = 0; g < perGroup.size(); ++g) {
      float x = (float)g;
      v.push_back({x, 0, 0, g});
      v.push_back({x + 0.5f, 0, 0, g});
      v.push_back({x, 0.5f, 0, g});
      for (uint16_t k = 0; k < 3; ++k)
        idx.push_back((uint16_t)(3 * g + k));
    }
    return Keep(GrGeosetCreateGrouped((uint32_t)v.size(), GR_FVF_POSITION | GR_FVF_GROUP,
                                      v.data(), (uint32_t)idx.size(), idx.data(),
                                      (uint32_t)perGroup.size(), perGroup.data(),
                                      (uint32_t)transforms.size(), transforms.data(), 0));
  }
  HGrModel Model(HGrGeoset geoset, uint32_t sortOrder = 0) {
    HGrMaterial m = Material(sortOrder);
    HHandle g = geoset;
    return Keep(GrModelCreate(1, &g, &m, nullptr, nullptr));
  }
  // Overwrites the top of the world stack, which SetUp pushed for this purpose, because
  // GrModelSetTransform takes its matrix from there and not as an argument.
  void SetWorld(HGrModel model, uint32_t index, const GrMatrix &m) {
    GrTransformLoad(GR_TRANSFORM_WORLD, &m);
    GrModelSetTransform(model, index);
  }
  // Drains the queue, so a second call returns only what was logged since the first.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      // A UTF-16 unit needs at most 3 bytes in UTF-8; a surrogate pair needs 4 for its two units,
      // so it fits as well.
      char utf8[LOG_MAX_CHARS * 3];
      UtfToUtf8(utf8, text, sizeof utf8);
      lines.push_back(utf8);
    }
    return lines;
  }
  // Refers to the live combiner, not a copy: reading its fields does not run it, and a test can
  // damage the stream through it. Valid only while the model is open.
  static GrCombiner &Combiner(HGrModel model) { return IGrModelFromHandle(model)->m_combiner; }
  // A copy, so it can be compared after the combiner has rebuilt its array.
  static std::vector<uint32_t> Words(const TArray<uint32_t> &a) {
    return std::vector<uint32_t>(a.Ptr(), a.Ptr() + a.Count());
  }

  LogQueue *log;
  std::vector<HHandle> handles;
};

constexpr uint32_t END = GR_COMBINER_END;

TEST_F(GrModelTest, CombinerCompilesSlotsAndStream) {
  struct Case {
    const char *name;
    std::vector<uint32_t> perGroup, transforms;
    // The stream is four lists, each closed by END. An instruction is a destination slot followed
    // by its source slots: averages of four come first, then of three, then of two, and the last
    // list is empty in each case here. {END, END, 1, 0, 2, END, END} therefore makes slot 1 the
    // mean of slots 0 and 2. worldToCombined gives the slot in which each world transform is
    // stored.
    std::vector<uint32_t> stream, worldToCombined;
    // One slot per group, then one for each transform that finds no group slot to use. The last
    // case has 3 groups; transforms 0 and 3 live in slots 1 and 2, while 1 and 2 need slots 4 and
    // 3, which makes 5.
    uint32_t slots;
  } cases[] = {
      // Every transform placed directly: nothing to run.
      {"three one-transform groups", {1, 1, 1}, {0, 1, 2}, {END, END, END, END}, {0, 1, 2}, 3},
      {"a blended group beside its sources", {1, 2, 1}, {0, 0, 1, 1},
       {END, END, 1, 0, 2, END, END}, {0, 2}, 3},
      // Transform 1 is used by no group: a slot after the groups.
      {"an unused transform", {1, 1}, {0, 2}, {END, END, END, END}, {0, 2, 1}, 3},
      // The lower index shares the blended group's slot, the higher one
      // gets its own, and the blend overwrites the shared one.
      {"two transforms only blended", {2}, {0, 1}, {END, END, 0, 0, 1, END, END}, {0, 1}, 2},
      // Transform 0's best group is the three-transform one, whose blend
      // then overwrites it after the four-transform group has read it.
      {"all four sizes", {4, 3, 1}, {0, 1, 2, 3, 0, 1, 2, 3},
       {0, 1, 4, 3, 2, END, 1, 1, 4, 3, END, END, END}, {1, 4, 3, 2}, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel model = Model(Grouped(c.perGroup, c.transforms));
    const GrCombiner &comb = Combiner(model);
    EXPECT_EQ(Words(comb.m_instructions), c.stream);
    EXPECT_EQ(Words(comb.m_worldToCombined), c.worldToCombined);
    EXPECT_EQ(comb.m_combined.Count(), c.slots);
    // Creating the model only compiles the stream; it stays dirty until a getter runs it.
    EXPECT_EQ(comb.m_combinedDirty, 1u);
  }
}

TEST_F(GrModelTest, DirectPlacementMovesOnlyItsGroup) {
  HGrModel model = Model(Grouped({1, 1, 1}, {0, 1, 2}));
  for (uint32_t k = 0; k < 3; ++k)
    SetWorld(model, k, Translation(0, 0, 0));
  SetWorld(model, 1, Translation(0, 5, 0));
  uint32_t count;
  const GrMatrix *m;
  GrModelGetSubmodelTransforms(IGrModelFromHandle(model), 0, &count, &m);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(m[0].m[1][3], 0.0f);
  EXPECT_EQ(m[1].m[1][3], 5.0f);
  EXPECT_EQ(m[2].m[1][3], 0.0f);
  // The group spheres follow: group 1 sits at x = 1 plus, now 5 up.
  const float(*spheres)[4];
  GrModelGetCombinedBounds(IGrModelFromHandle(model), &count, &spheres);
  ASSERT_EQ(count, 3u);
  // Group 1's triangle spans y from 0 to 0.5, so its sphere is centred at 0.25 before the move and
  // at 5.25 after it. Group 0 must stay at 0.25.
  EXPECT_FLOAT_EQ(spheres[1][1], 5.0f + 0.25f);
  EXPECT_FLOAT_EQ(spheres[0][1], 0.25f);
}

// Group 1 averages transforms 0 and 1, while groups 0 and 2 take one each, so the slots hold a,
// the mean, and b in that order. The x translation, for example, is (1.7 + 100.1) / 2 = 50.9. The
// comparison is on bytes, so the order of adding, halving and rounding counts.
TEST_F(GrModelTest, BlendIsTheElementwiseMean) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  HGrModel model = Model(Grouped({1, 2, 1}, {0, 0, 1, 1}));
  GrMatrix a, b;
  const float ra[3][4] = {{0.1f, 0.2f, 0.3f, 1.7f}, {0.4f, 0.9f, -0.6f, -3.3f},
                          {1.1f, 0.05f, 0.7f, 12.25f}};
  const float rb[3][4] = {{0.9f, -0.2f, 0.35f, 100.1f}, {0.41f, 0.3f, 0.6f, 0.01f},
                          {-1.3f, 0.15f, 0.77f, -7.5f}};
  GrMatrixFromRows(&a, ra[0], ra[1], ra[2]);
  GrMatrixFromRows(&b, rb[0], rb[1], rb[2]);
  // Different flags on the two sources show that a blended matrix carries the union of its
  // sources' flags.
  a.flags = GR_MATRIX_ROTATION;
  b.flags = GR_MATRIX_SCALE;
  SetWorld(model, 0, a);
  SetWorld(model, 1, b);
  uint32_t count;
  const GrMatrix *m;
  GrModelGetSubmodelTransforms(IGrModelFromHandle(model), 0, &count, &m);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(m[1].flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
  // Single precision all the way, as the combiner adds and halves.
  std::vector<std::string> out = PythonRun(
      "import struct, sys\n"
      "data = bytes.fromhex(sys.stdin.read().strip())\n"
      "a = struct.unpack('<12f', data[:48]); b = struct.unpack('<12f', data[48:])\n"
      "f = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]\n"
      "print(struct.pack('<12f', *[f(f(x + y) * 0.5) for x, y in zip(a, b)]).hex())\n",
      HexBytes(a.m, 48) + HexBytes(b.m, 48));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(HexBytes(m[1].m, 48), out[0]);
  // The sources keep their own slots.
  EXPECT_EQ(HexBytes(m[0].m, 48), HexBytes(a.m, 48));
  EXPECT_EQ(HexBytes(m[2].m, 48), HexBytes(b.m, 48));
}

TEST_F(GrModelTest, BadWorldMatrixBecomesIdentityLoggedEightTimes) {
  HGrModel model = Model(Grouped({1}, {0}));
  GrModelSetDebugId(model, 0xc0001234);
  // The first matrix sits exactly on the limit, which already counts as bad. The second has a
  // negative translation, so magnitude is what matters, and gets an infinite row as well.
  GrMatrix huge[] = {Translation(1000000.0f, 0, 0), Translation(0, -2000000.0f, 0)};
  huge[1].m[2][0] = INFINITY;
  for (uint32_t i = 0; i < 10; ++i)
    SetWorld(model, 0, huge[i % 2]);
  const GrMatrix *m = GrModelGetWorldTransform(IGrModelFromHandle(model), 0);
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  EXPECT_EQ(HexBytes(m, sizeof *m), HexBytes(&identity, sizeof identity));
  EXPECT_EQ(GrCombinerGetBadTransformCount(), 10u);
  std::vector<std::string> lines = Logged();
  // Ten bad matrices are counted but eight are logged, each as a header and three matrix rows: 32
  // lines. lines[4] is thus the header of the second matrix, whose third row figure is inf.
  ASSERT_EQ(lines.size(), 8u * 4);
  EXPECT_EQ(lines[0], "Bad transform (index 0) set on model 0xc0001234. (1.000000, 1.000000, "
                      "1.000000)");
  EXPECT_EQ(lines[1], "(1.000000, 0.000000, 0.000000, 1000000.000000)");
  EXPECT_EQ(lines[4], "Bad transform (index 0) set on model 0xc0001234. (1.000000, 1.000000, "
                      "inf)");
  // A translation just inside the limit is kept.
  SetWorld(model, 0, Translation(999999.94f, 0, 0));
  EXPECT_EQ(GrModelGetWorldTransform(IGrModelFromHandle(model), 0)->m[0][3], 999999.94f);
}

TEST_F(GrModelTest, BadInstructionIsReportedAndRebuilt) {
  HGrModel model = Model(Grouped({4, 3, 1}, {0, 1, 2, 3, 0, 1, 2, 3}));
  GrCombiner &c = Combiner(model);
  std::vector<uint32_t> good = Words(c.m_instructions);
  // The stream starts with destination 0 and sources 1, 4, 3, 2, so word 2 is the second source.
  // Valid slots are 0 to 4.
  c.m_instructions[2] = 99;  // a source beyond the five slots
  uint32_t count;
  const GrMatrix *m;
  GrModelGetSubmodelTransforms(IGrModelFromHandle(model), 0, &count, &m);
  std::vector<std::string> lines = Logged();
  ASSERT_EQ(lines.size(), 2u);
  // The offset names the start of the instruction, word 0, not the damaged word. The stream has 13
  // words, of which the first eight are dumped, with 99 showing as 00000063.
  EXPECT_EQ(lines[0], "GrCombiner: Invalid combine instruction at 0 of 13 for model 0x0");
  EXPECT_EQ(lines[1], "GrCombiner: Instructions: 00000000 00000001 00000063 00000003 00000002 "
                      "ffffffff 00000001 00000001 ");
  EXPECT_EQ(Words(c.m_instructions), good);
  // The rebuild leaves the combiner dirty and the same call does not run it again, so the matrices
  // just returned are not checked.
  EXPECT_EQ(c.m_combinedDirty, 1u);
}

TEST_F(GrModelTest, ReplacedGeosetKeepsWorldMatrices) {
  HGrModel model = Model(Grouped({1, 1}, {0, 1}));
  SetWorld(model, 0, Translation(3, 0, 0));
  SetWorld(model, 1, Translation(0, 7, 0));
  // The new geoset lists its groups the other way round and blends one.
  GrModelSetSubmodelGeoset(model, 0, Grouped({1, 2, 1}, {1, 0, 1, 0}));
  CGrModel *object = IGrModelFromHandle(model);
  EXPECT_EQ(GrModelGetWorldTransform(object, 0)->m[0][3], 3.0f);
  EXPECT_EQ(GrModelGetWorldTransform(object, 1)->m[1][3], 7.0f);
  uint32_t count;
  const GrMatrix *m;
  GrModelGetSubmodelTransforms(object, 0, &count, &m);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(m[1].m[0][3], 1.5f);
  EXPECT_EQ(m[1].m[1][3], 3.5f);
}

TEST_F(GrModelTest, RayNeedsAUnitDirection) {
  HGrModel model = Model(Grouped({1}, {0}));
  SetWorld(model, 0, Translation(0, 0, 0));
  const float origin[3] = {0.1f, 0.1f, 5};
  // The squared length 1.015 is within 0.02 of 1, while 1.03 below is not. The ray starts 5 above
  // the triangle at (0.1, 0.1), inside its edges, and the tolerance of 0.05 covers the slightly
  // long direction.
  float nearlyUnit[3] = {0, 0, -std::sqrt(1.015f)};
  float dist = 100;
  EXPECT_EQ(GrModelIntersectRay(model, origin, nearlyUnit, 0, &dist, 0), 1u);
  EXPECT_NEAR(dist, 5.0f, 0.05f);
  float tooLong[3] = {0, 0, -std::sqrt(1.03f)};
  EXPECT_DEATH(GrModelIntersectRay(model, origin, tooLong, 0, &dist, 0), "Invalid unit vector");
  // Hidden submodels are not hit.
  GrModelSetVisible(model, 0);
  // The earlier hit lowered dist to about 5, so it is reset; a miss must then leave it at 100.
  dist = 100;
  EXPECT_EQ(GrModelIntersectRay(model, origin, nearlyUnit, 0, &dist, 0), 0u);
  EXPECT_EQ(dist, 100.0f);
}

TEST_F(GrModelTest, SubmodelRecordsAndConstants) {
  HGrMaterial m = Material();
  HGrGeoset g = Grouped({1}, {0});
  HHandle geometry[2] = {g, g};
  HGrMaterial materials[2] = {m, m};
  HGrModel model = Keep(GrModelCreate(2, geometry, materials, nullptr, nullptr));
  CGrModel *object = IGrModelFromHandle(model);
  for (uint32_t i = 0; i < 2; ++i) {
    const GrSubmodel *s = GrModelGetSubmodel(object, i);
    EXPECT_EQ(s->modelId, GrModelObjectGetId(object));
    EXPECT_EQ(s->index, i);
    EXPECT_EQ(s->dynasetId, -1);
    EXPECT_EQ(s->geosetId, (int32_t)IGrGeosetGetId(IGrGeosetFromHandle(g)));
    EXPECT_EQ(s->shown, 1u);
    EXPECT_EQ(s->color, 0xffffffffu);
    EXPECT_EQ(s->snapshotId, -1);
  }
  const uint32_t red = 0x20ff0000;
  // Only submodel 1 is recoloured. The alpha set next replaces the top byte of both, so 0x20ff0000
  // becomes 0x80ff0000 with its colour bytes kept.
  GrModelSetSubmodelColor(model, 1, &red);
  GrModelSetAlpha(model, 0x80);
  EXPECT_EQ(GrModelGetSubmodel(object, 0)->color, 0x80ffffffu);
  EXPECT_EQ(GrModelGetSubmodel(object, 1)->color, 0x80ff0000u);

  // Keys added in falling order end up sorted; a repeated key keeps one
  // entry with the newer values.
  for (uint32_t key : {30u, 10u, 20u, 10u}) {
    float value[4] = {(float)key, 0, 0, 0};
    GrModelSetSubmodelConstant(model, 0, key, value);
  }
  float newer[4] = {1, 2, 3, 4};
  GrModelSetSubmodelConstant(model, 0, 20, newer);
  const GrSubmodelConstants &c = GrModelGetSubmodel(object, 0)->constants;
  ASSERT_EQ(c.count, 3u);
  EXPECT_EQ(c.data[0].key, 10u);
  EXPECT_EQ(c.data[1].key, 20u);
  EXPECT_EQ(c.data[1].value[3], 4.0f);
  EXPECT_EQ(c.data[2].key, 30u);
  EXPECT_EQ(GrModelGetSubmodel(object, 1)->constants.count, 0u);
}

TEST_F(GrModelTest, DuplicateOwnsItsCombinerAndOutlivesTheSource) {
  HGrModel source = Model(Grouped({1}, {0}));
  SetWorld(source, 0, Translation(1, 0, 0));
  float value[4] = {1, 2, 3, 4};
  GrModelSetSubmodelConstant(source, 0, 5, value);
  // Not passed to Keep, so the test has to close the copy itself at the end.
  HGrModel copy = GrModelDuplicate(source);
  SetWorld(copy, 0, Translation(2, 0, 0));
  EXPECT_EQ(GrModelGetWorldTransform(IGrModelFromHandle(source), 0)->m[0][3], 1.0f);
  CGrModel *object = IGrModelFromHandle(copy);
  EXPECT_EQ(GrModelGetWorldTransform(object, 0)->m[0][3], 2.0f);
  // The records are copied from the source, so each must be given the copy's own id.
  EXPECT_EQ(GrModelGetSubmodel(object, 0)->modelId, GrModelObjectGetId(object));
  // The source goes first; the copy's geometry, material and constants stay.
  HandleClose(source);
  // TearDown would otherwise close the source a second time.
  handles.erase(std::find(handles.begin(), handles.end(), source));
  EXPECT_EQ(GrModelGetSubmodel(object, 0)->constants.data[0].value[2], 3.0f);
  uint32_t count;
  const float(*spheres)[4];
  GrModelGetCombinedBounds(object, &count, &spheres);
  // The triangle spans x from 0 to 0.5, so its centre 0.25 moves by the copy's own translation of
  // 2.
  EXPECT_FLOAT_EQ(spheres[0][0], 2.25f);
  HandleClose(copy);
}

TEST_F(GrModelTest, CacheCountGuardsDestruction) {
  HGrModel model = Model(Grouped({1}, {0}));
  GrModelsCache(1, &model);
  GrModelsUncache(1, &model);
  EXPECT_DEATH(GrModelsUncache(1, &model), "m_cachedCount");
  GrModelsCache(1, &model);
  EXPECT_DEATH(HandleClose(model), "Model closed while cached");
  // Brings the count back to 0; TearDown could not close the model otherwise.
  GrModelsUncache(1, &model);
}

// A device and a camera at the origin looking along +z.
class GrModelQueueTest : public GrModelTest {
protected:
  void SetUp() override {
    GrModelTest::SetUp();
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    deviceId = GrDeviceGetId(GrDeviceFromHandle(device));
    // Saves every stack, so the world stack is pushed a second time above the base fixture's save
    // point. TearDown pops it twice to match.
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100.0f, 1.0f,
                           GR_PERSPECTIVE_DIAGONAL);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  }
  void TearDown() override {
    // Must come before the base TearDown closes the models, because closing a model that is still
    // in a queue row asserts.
    GrModelQueueRelease(deviceId);
    GrModelTest::TearDown();
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPop(t, 1);
    HandleClose(device);
  }
  // A one-triangle model 10 ahead with its view bound.
  HGrModel Placed(uint32_t sortOrder = 0) {
    HGrModel model = Model(Grouped({1}, {0}), sortOrder);
    // The camera looks along +z from the origin, so z = 10 puts the model in view and it is not
    // culled. The view is bound afterwards because GrModelQueue requires one.
    SetWorld(model, 0, Translation(0, 0, 10));
    GrModelSetView(model);
    return model;
  }
  // Counts over all sort groups, so a submodel that landed in the wrong group is still counted;
  // the caller checks the group itself.
  uint32_t Queued() {
    uint32_t n = 0;
    for (const GrSortGroup &g : groups)
      n += g.Count();
    return n;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  uint32_t deviceId = 0;
  GrSortGroup groups[GR_SORTS];
  float layers[GR_MODEL_LAYERS] = {};
};

TEST_F(GrModelQueueTest, LayerMaskAndSeparatePassChooseSubmodels) {
  struct Case {
    const char *name;
    uint32_t layer, mask, flags, sortOrder;
    uint32_t queued;
  } cases[] = {
      {"all layers", 5, 0xffffffff, 0, 0, 1},
      {"layer not in the mask", 5, ~(1u << 5), 0, 0, 0},
      {"sort 16 in the main pass", 0, 0xffffffff, 0, 16, 0},
      {"sort 16 in its own pass", 0, 0xffffffff, GR_MODEL_QUEUE_SORT_16, 16, 1},
      {"other sorts skip the sort-16 pass", 0, 0xffffffff, GR_MODEL_QUEUE_SORT_16, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel model = Placed(c.sortOrder);
    GrModelSetLayer(model, c.layer);
    CGrModel *object = IGrModelFromHandle(model);
    // GrModelQueue appends to the groups and adds to the layer counters, so both are cleared or
    // the previous case would show up in this one.
    for (GrSortGroup &g : groups)
      g.SetCount(0);
    memset(layers, 0, sizeof layers);
    GrModelQueue(deviceId, object, layers, c.mask, c.flags, groups);
    // The row counts the model whatever was queued.
    EXPECT_EQ(object->m_renderRefCount, 1u);
    EXPECT_EQ(Queued(), c.queued);
    // The model has one triangle, so the layer's primitive count equals the number of submodels
    // queued, 1 or 0.
    EXPECT_EQ(layers[c.layer], (float)c.queued);
    const GrSubmodel *s = GrModelGetSubmodel(object, 0);
    if (c.sortOrder) {
      EXPECT_EQ(s->sortOrder, c.sortOrder);
    }
    if (c.queued) {
      ASSERT_LT(s->sortOrder, GR_SORTS);
      ASSERT_EQ(groups[s->sortOrder].Count(), 1u);
      // The group holds a pointer to the model's own submodel record, not a copy, which is why the
      // record may not change until the release.
      EXPECT_EQ(groups[s->sortOrder][0], s);
      EXPECT_NE(s->snapshotId, -1);
      EXPECT_GT(s->depth, 0.0f);
    }
    GrModelQueueRelease(deviceId);
    EXPECT_EQ(object->m_renderRefCount, 0u);
  }
}

TEST_F(GrModelQueueTest, QueuedModelKeepsItsView) {
  HGrModel model = Placed();
  GrModelQueue(deviceId, IGrModelFromHandle(model), layers, 0xffffffff, 0, groups);
  EXPECT_DEATH(GrModelSetView(model), "m_renderRefCount == 0");
  EXPECT_DEATH(HandleClose(model), "Model closed while in render queue");
  GrModelQueueRelease(deviceId);
  // Allowed again, since the release took the model out of the row.
  GrModelSetView(model);
  GrModelQueueRelease(deviceId + 7);  // never queued: nothing
}

}  // namespace
