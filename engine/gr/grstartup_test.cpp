// What the graphics core holds before main: each check runs in a fresh copy
// of the test program, so that no other test's objects or frames count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"

namespace {

struct TestObject : GrIdObject {
  explicit TestObject(uint32_t type) : GrIdObject(type) {}
};

// Reports every failure, then exits 0 only when there was none.
struct ChildChecks {
  int failures = 0;
  void Expect(bool ok, const char *what, unsigned a = 0, unsigned b = 0) {
    if (!ok) {
      fprintf(stderr, "failed: %s (%u, %u)\n", what, a, b);
      ++failures;
    }
  }
  [[noreturn]] void Exit() { _exit(failures ? 1 : 0); }
};

class GrStartup : public testing::Test {
protected:
  // The child is started anew, not forked from this process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GrStartup, FirstIdOfEveryTypeIsOne) {
  EXPECT_EXIT(
      {
        ChildChecks checks;
        for (uint32_t type = 0; type < DDI_IDS; ++type) {
          TestObject *object = new TestObject(type);
          checks.Expect(object->m_id == 1, "first id", type, (unsigned)object->m_id);
          delete object;
        }
        checks.Exit();
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(GrStartup, CountersAndTransformsStartEmpty) {
  EXPECT_EXIT(
      {
        ChildChecks checks;
        checks.Expect(GrPerfGetRecordCount() == 1, "one frame record", GrPerfGetRecordCount());
        // The average needs a frame to divide by.
        for (uint32_t counter = 0; counter < GR_COUNTERS; ++counter)
          for (uint32_t period = GR_PERIOD_CURRENT; period < GR_PERIODS; ++period)
            checks.Expect(GrPerfGetCounter(counter, period) == 0, "counter", counter, period);
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
          checks.Expect(!memcmp(GrTransformGetMatrix(t), &identity, sizeof identity),
                        "identity", t);
        checks.Exit();
      },
      testing::ExitedWithCode(0), "");
}

// With no slot held by the batch, each new light takes the next free slot
// of the table's starting order; then none is left.
[[noreturn]] void BindLightsInFreshTable() {
  ChildChecks checks;
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  uint32_t deviceId = GrDeviceGetId(GrDeviceFromHandle(device));
  const uint8_t white[3] = {255, 255, 255};
  HGrLight lights[GR_LIGHT_SLOTS + 1];
  for (HGrLight &light : lights)
    light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1);
  for (uint32_t i = 0; i < GR_LIGHT_SLOTS; ++i) {
    uint32_t slot = GrLightBindSlot(deviceId, lights[i], 0);
    checks.Expect(slot == i, "slot", i, slot);
  }
  uint32_t none = GrLightBindSlot(deviceId, lights[GR_LIGHT_SLOTS], ~0u);
  checks.Expect(none == GR_LIGHT_SLOTS, "33rd light", none);
  checks.Exit();
}

// A model drawn once leaves the drawing's sort groups and depth tables, the
// model unit's queue rows and the light slots filled; all of it must go at
// exit without an assertion (and without a leak under the sanitizers).
[[noreturn]] void DrawOnceAndExit() {
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  GrDeviceValidate(device);
  const float tri[9] = {-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0, 0.5f, 0.5f};
  const uint16_t idx[3] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u(4, 4), 1, nullptr);
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u(4, 4), 1, 0);
  GrImageFree(bits);
  // Lit by the diffuse colour, so that the draw binds the light.
  const uint32_t op = GR_TEXOP_LOAD, texFlags = 0x21;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 1);
  HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
  const uint8_t white[3] = {255, 255, 255};
  HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1);
  GrModelSetView(model);
  GrDeviceDrawModels(device, 1, &model, 0);
  GrDeviceFlush(device);
  bool drew = !rec.Find(DDI_CMD_DRAW_BATCH).empty() && !rec.Find(DDI_CMD_LIGHT).empty();
  for (HHandle h : {light, model, material, texture, geoset, device})
    HandleClose(h);
  exit(drew ? 0 : 2);
}

TEST_F(GrStartup, LightSlotsStartInIndexOrder) {
  EXPECT_EXIT(BindLightsInFreshTable(), testing::ExitedWithCode(0), "");
}

TEST_F(GrStartup, DrawingStaticsGoAtExit) {
  EXPECT_EXIT(DrawOnceAndExit(), testing::ExitedWithCode(0), "");
}

}  // namespace
