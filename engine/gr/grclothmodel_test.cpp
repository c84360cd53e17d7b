// A cloth on a real model: the hooks the model side installs at start-up
// hand the cloth its submodel's group matrices and its world transforms.

#include "engine/gr/grcloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grcloth_internal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

struct GroupedVertex {
  float x, y, z;
  uint32_t group;
};

// A strip hanging from two locked vertices (position, then (u, v)).
const float STRIP[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
const uint16_t STRIP_TRIS[6] = {0, 2, 1, 1, 2, 3};

GrMatrix Translation(float x, float y, float z) {
  GrMatrix m;
  GrMatrixIdentity(&m);
  m.m[0][3] = x;
  m.m[1][3] = y;
  m.m[2][3] = z;
  return m;
}

class GrClothModel : public testing::Test {
protected:
  void SetUp() override {
    log = LogQueueOpen(0);
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    // The tests load world matrices: on a save point of their own, so that
    // the tests that follow in this process find the world as it was.
    GrTransformPush(GR_TRANSFORM_WORLD);
    model = Keep(MakeModel());
    GrModelSetDebugId(model, 0x5eed);
  }
  void TearDown() override {
    for (size_t i = handles.size(); i-- > 0;)
      HandleClose(handles[i]);
    HandleClose(device);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    LogQueueClose(log);
  }
  HHandle Keep(HHandle h) {
    if (h)
      handles.push_back(h);
    return h;
  }
  // One submodel of two groups, placed by world transforms 0 and 1.
  HGrModel MakeModel() {
    const GroupedVertex v[6] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                {2, 0, 0, 1}, {3, 0, 0, 1}, {2, 1, 0, 1}};
    const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    const uint32_t perGroup[2] = {1, 1}, transforms[2] = {0, 1};
    HHandle geoset = Keep(GrGeosetCreateGrouped(6, GR_FVF_POSITION | GR_FVF_GROUP, v, 6, idx, 2,
                                                perGroup, 2, transforms, 0));
    Coord2u dims(4, 4);
    void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    memset(bits[0], 0x7f, 64);
    HGrTexture t = Keep(GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0));
    GrImageFree(bits);
    uint32_t op = 0;
    HGrMaterial m = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    return GrModelCreate(1, &geoset, &m, nullptr, nullptr);
  }
  void SetWorld(uint32_t index, const GrMatrix &m) {
    GrTransformLoad(GR_TRANSFORM_WORLD, &m);
    GrModelSetTransform(model, index);
  }
  // The strip locked to group `group` of the submodel.
  HGrCloth Strip(uint32_t group) {
    const uint32_t groups[2] = {group, group};
    const uint32_t perGroup[2] = {1, 1}, slots[2] = {0, 1};
    return Keep(GrClothCreate(1, 4, &STRIP[0][0], 6, STRIP_TRIS, 2, groups, 2, perGroup, 2, slots,
                              0));
  }
  static CGrCloth *Object(HGrCloth cloth) {
    return static_cast<CGrCloth *>(IGrClothFromHandle(cloth));
  }
  static const float *Pos(HGrCloth cloth, uint32_t k) {
    CGrCloth *c = Object(cloth);
    return c->m_cps[c->m_lodLevel].positions[k].v;
  }
  void Step(HGrCloth cloth, uint32_t submodel = 0) {
    GrClothSimulate(cloth, GR_CLOTH_STEP, 1, model, submodel, nullptr, 1.0f);
  }

  GrRecorder rec;
  LogQueue *log = nullptr;
  HGrDevice device = nullptr;
  HGrModel model = nullptr;
  std::vector<HHandle> handles;
};

// The locked vertices ride on the group's matrix, moved by the world
// transform that places it, and the cloth reports the model's debug id.
TEST_F(GrClothModel, LockedVerticesFollowTheModelsTransform) {
  struct Case {
    const char *name;
    uint32_t group;
    float x0, x1;  // translations of world transforms 0 and 1
  } cases[] = {
      {"group 0 on transform 0", 0, 10.0f, -4.0f},
      {"group 1 on transform 1", 1, -4.0f, 10.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetWorld(0, Translation(c.x0, 0, 0));
    SetWorld(1, Translation(c.x1, 0, 0));
    HGrCloth cloth = Strip(c.group);
    ASSERT_TRUE(cloth);
    Step(cloth);
    ASSERT_FALSE(Object(cloth)->m_failed);
    EXPECT_EQ(Object(cloth)->GetDiagnosticsId(), 0x5eedu);
    EXPECT_FLOAT_EQ(Pos(cloth, 0)[0], 10.0f);
    EXPECT_FLOAT_EQ(Pos(cloth, 1)[0], 11.0f);
    // The free vertices start on the model too, below the locked ones.
    EXPECT_NEAR(Pos(cloth, 2)[0], 10.0f, 0.05f);
    EXPECT_NEAR(Pos(cloth, 2)[1], -1.0f, 0.05f);

    // The transform moves on: the locked vertices with it, the other
    // group's transform changes nothing.
    SetWorld(c.group, Translation(12.0f, 3.0f, 0));
    SetWorld(1 - c.group, Translation(-30.0f, 0, 0));
    Step(cloth);
    EXPECT_FLOAT_EQ(Pos(cloth, 0)[0], 12.0f);
    EXPECT_FLOAT_EQ(Pos(cloth, 0)[1], 3.0f);
    EXPECT_FLOAT_EQ(Pos(cloth, 1)[0], 13.0f);
    EXPECT_FALSE(Object(cloth)->m_failed);
  }
}

// A collider sits on a world transform of the model; a bone or submodel
// the model lacks fails that cloth alone, with a message.
TEST_F(GrClothModel, CollidersAndRecordsAgainstTheModel) {
  struct Case {
    const char *name;
    uint32_t bone, submodel;
    bool fails;
  } cases[] = {
      {"collider on transform 1", 1, 0, false},
      {"collider past the transforms", 2, 0, true},
      {"submodel the model lacks", 0, 1, true},
  };
  SetWorld(0, Translation(0, 0, 0));
  SetWorld(1, Translation(0, -1.0f, 0));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrCloth cloth = Strip(0);
    ASSERT_TRUE(cloth);
    const float center[3] = {0, 0.2f, 0}, axis[3] = {0, 1, 0};
    ASSERT_TRUE(GrClothAddCollider(cloth, GR_CLOTH_COLLIDER_SPHERE, c.bone, center, axis, 0.5f));
    for (int i = 0; i < 3; ++i)
      Step(cloth, c.submodel);
    EXPECT_EQ(Object(cloth)->m_failed != 0, c.fails);
    if (!c.fails) {
      // Vertex 2 hangs at (0, -1, 0), 0.2 from the centre of the sphere
      // on transform 1 (at (0, -0.8, 0) in the world): it is pushed out.
      const float *p = Pos(cloth, 2);
      float d = std::sqrt(p[0] * p[0] + (p[1] + 0.8f) * (p[1] + 0.8f) + p[2] * p[2]);
      EXPECT_GT(d, 0.3f);
      EXPECT_LT(p[1], -1.0f);
    }
  }
  uint32_t severity;
  uint32_t refused = 0;
  while (const char16_t *text = LogQueueRead(log, &severity))
    refused += text[0] == u'C';
  EXPECT_EQ(refused, 2u);
}

}  // namespace
