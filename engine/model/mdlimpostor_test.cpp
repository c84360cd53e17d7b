#include "engine/model/mdlimpostor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdltick_internal.h"

namespace {

constexpr uint64_t NEAR_WRAP_31 = (1ull << 31) - 1000;
constexpr uint64_t NEAR_WRAP_32 = (1ull << 32) - 1000;

// The offsets from a model to the camera of each view angle.
const float DIR[8][2] = {{0.892399f, -0.369644f}, {0.369644f, -0.892399f},
                         {-0.369644f, -0.892399f}, {-0.892399f, -0.369644f},
                         {-0.892399f, 0.369644f}, {-0.369644f, 0.892399f},
                         {0.369644f, 0.892399f},  {0.892399f, 0.369644f}};

std::string Shape(float radius, float top, float bottom) {
  char json[200];
  snprintf(json, sizeof(json),
           R"({"skeleton": {"cylinders": [[0, %g, %g, %g]]}, "geometry": {"geosets": )"
           R"([{"indices": 3}, {"indices": 3}]}})",
           radius, top, bottom);
  return json;
}

class ImpostorBase : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    m_device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_DEVICE_CAPS, IMP_CAP_SHEETS);
    ModelClockSet(m_start);
    ImpostorStartup();
  }
  void TearDown() override {
    if (!m_device)
      return;
    ModelFixture::TearDown();
    ImpostorShutdown();
    HandleClose(m_device);
    ModelClockSet(0);
  }

  // A model of the shape at position, facing forward.
  HModel Make(uint32_t fileId, const std::string &json, const float position[3],
              const float forward[2] = nullptr) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    if (!m_written.count(fileId)) {
      Put(fileId, json);
      m_written[fileId] = true;
    }
    HModel model = Create(path);
    if (forward) {
      const float f[3] = {forward[0], forward[1], 0.0f};
      ModelSetPositionFacing(model, position, f);
    } else {
      ModelSetPositionOnly(model, position);
    }
    return model;
  }
  static uint32_t Id(HModel model) {
    return (uint32_t)(uintptr_t)ModelFromHandle(model)->impostor;
  }
  static uint32_t Set(HModel model) { return ImpostorGetTargetSet(Id(model)); }
  static ImpostorCellInfo Cell(HModel model, uint32_t angle) {
    ImpostorCellInfo info = {};
    ImpostorGetCell(Set(model), angle, &info);
    return info;
  }
  // The camera of view angle k at distance d from a model at position.
  static std::vector<float> Camera(const float position[3], uint32_t k, float d) {
    return {position[0] + d * DIR[k][0], position[1] + d * DIR[k][1], position[2]};
  }
  uint32_t Select(HModel model, const std::vector<float> &camera, uint64_t clock,
                  uint32_t flags = 0, uint32_t *engaged = nullptr) {
    CModel *m = ModelFromHandle(model);
    uint32_t scratch = 0;
    return ImpostorSelect(Id(model), camera.data(), m->impostorDistance, clock, flags,
                          engaged ? engaged : &scratch);
  }
  // Pictures drawn: render targets set to a texture.
  uint32_t Pictures() const {
    uint32_t n = 0;
    for (const GrRecorded *r : m_recorder.Find(DDI_CMD_RENDER_TARGET))
      n += r->arg != 0xFFFFFFFFu;
    return n;
  }

  uint64_t m_start = 0;
  GrRecorder m_recorder;
  HGrDevice m_device = nullptr;
  std::map<uint32_t, bool> m_written;
};

// The clock starts where 31- and 32-bit tick counts would overflow soon.
class ImpostorTest : public ImpostorBase, public testing::WithParamInterface<uint64_t> {
protected:
  void SetUp() override {
    m_start = GetParam();
    ImpostorBase::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Start, ImpostorTest, testing::Values(0, NEAR_WRAP_31, NEAR_WRAP_32));

TEST(ImpostorOctantTest, EachViewAngleLooksAlongItsOwnOctant) {
  for (uint32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    // From the camera of angle k to the model.
    EXPECT_EQ(ImpostorOctant(-DIR[k][0], -DIR[k][1]), k);
  }
  // The borders: equal magnitudes count as the y-major half.
  EXPECT_EQ(ImpostorOctant(1.0f, 1.0f), 2u);
  EXPECT_EQ(ImpostorOctant(-1.0f, -1.0f), 6u);
  EXPECT_EQ(ImpostorOctant(0.0f, 0.0f), 5u);
}

TEST_F(ImpostorBase, CellSizeFollowsTheBoundingCylinder) {
  static const struct {
    float radius, top, bottom;
    uint32_t width, height;
  } CASES[] = {{40, 60, 0, 32, 32},   {100, 30, 0, 64, 32}, {10, 100, 0, 32, 64},
               {45, 90, 0, 32, 32},   {46, 60, 0, 64, 64},  {40, 10, -81, 64, 64},
               {101, 60, 10, 64, 32}, {100, 60, 10, 64, 64}, {30, 120, 0, 64, 64}, {29, 120, 0, 32, 64}};
  const float at[3] = {0, 0, 0};
  uint32_t id = 0x700;
  for (const auto &c : CASES) {
    SCOPED_TRACE(Shape(c.radius, c.top, c.bottom));
    HModel model = Make(++id, Shape(c.radius, c.top, c.bottom), at);
    ASSERT_TRUE(Id(model));
    for (uint32_t k = 0; k < 8; ++k) {
      EXPECT_EQ(Cell(model, k).width, c.width);
      EXPECT_EQ(Cell(model, k).height, c.height);
    }
  }
}

TEST_P(ImpostorTest, SwitchDistanceIsInclusiveAndPicturesAreMadeOnDemand) {
  const float at[3] = {100, -50, 0};
  HModel model = Make(0x710, Shape(40, 60, 0), at);
  ASSERT_TRUE(ImpostorsEnabled());
  CModel *m = ModelFromHandle(model);
  // The default switch distance: 3000, squared exactly.
  ASSERT_EQ(m->impostorDistance, 9000000.0f);
  uint64_t t = ModelClock();
  const float east[3] = {3100, -50, 0}, nearer[3] = {3099, -50, 0};
  std::vector<float> atD(east, east + 3), inside(nearer, nearer + 3);
  // Nearer than D with flag bit 0: no impostor and no picture.
  uint32_t engaged = 7;
  EXPECT_EQ(Select(model, inside, t, IMP_SELECT_NEAR_IS_NONE, &engaged), 0u);
  EXPECT_EQ(engaged, 7u);
  EXPECT_EQ(Pictures(), 0u);
  // Exactly at D the impostor is used; its angle gets a cell and a picture.
  EXPECT_EQ(Select(model, atD, t, IMP_SELECT_NEAR_IS_NONE, &engaged), 1u);
  EXPECT_EQ(engaged, 1u);
  uint32_t angle = ImpostorOctant(at[0] - east[0], at[1] - east[1]);
  ImpostorCellInfo cell = Cell(model, angle);
  EXPECT_EQ(cell.status, (uint32_t)IMP_STATUS_ALLOCATED);
  EXPECT_TRUE(cell.mtl);
  EXPECT_EQ(Pictures(), 1u);
  for (uint32_t k = 0; k < 8; ++k)
    if (k != angle) {
      EXPECT_EQ(Cell(model, k).status, (uint32_t)IMP_STATUS_NOT_AVAILABLE) << k;
    }
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 1u);
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_CELLS_32), 1u);
  // A second look from the same side draws nothing new.
  EXPECT_EQ(Select(model, atD, t + 10), 1u);
  EXPECT_EQ(Pictures(), 1u);
  EXPECT_EQ(ImpostorGetModel(Id(model)) != nullptr, true);
}

TEST_P(ImpostorTest, FadeTakesAFullSecondAndAHalfToComplete) {
  const float at[3] = {0, 0, 0};
  HModel model = Make(0x720, Shape(40, 60, 0), at);
  std::vector<float> nearCam = Camera(at, 3, 10.0f), farCam = Camera(at, 3, 5000.0f);
  uint64_t t = ModelClock();
  uint8_t modelAlpha = 0;
  // Seen near first: the fade starts at 0.
  Select(model, nearCam, t);
  EXPECT_EQ(ImpostorGetFade(Id(model)), 0);
  EXPECT_EQ(ImpostorSetOpacity(Id(model), 255.0f, &modelAlpha), 0u);
  EXPECT_EQ(modelAlpha, 255u);
  static const struct {
    uint64_t at;
    int32_t fade;
    uint32_t complete;
    uint8_t modelAlpha;
  } STEPS[] = {{75000, 75000, 0, 128}, {149999, 149999, 0, 1}, {150000, 150000, 1, 0},
               {400000, 150000, 1, 0}};
  for (const auto &s : STEPS) {
    SCOPED_TRACE(s.at);
    EXPECT_EQ(Select(model, farCam, t + s.at), 1u);
    EXPECT_EQ(ImpostorGetFade(Id(model)), s.fade);
    EXPECT_EQ(ImpostorSetOpacity(Id(model), 255.0f, &modelAlpha), s.complete);
    EXPECT_EQ(modelAlpha, s.modelAlpha);
  }
  // Coming near fades back out over the same length; a step of more than
  // the whole length stops at 0.
  Select(model, nearCam, t + 400000 + 50000);
  EXPECT_EQ(ImpostorGetFade(Id(model)), 100000);
  Select(model, nearCam, t + 400000 + 50000 + 0xFFFFFFFFull);
  EXPECT_EQ(ImpostorGetFade(Id(model)), 0);
  // Select flag bit 1 leaves the fade alone.
  Select(model, farCam, t + 900000 + 0xFFFFFFFFull, IMP_SELECT_NO_FADE);
  EXPECT_EQ(ImpostorGetFade(Id(model)), 0);
}

TEST_P(ImpostorTest, InstancesShareTargetSetsByFacingOctant) {
  const float a[3] = {0, 0, 0}, b[3] = {500, 500, 0}, c[3] = {-500, 0, 0};
  const float north[2] = {0.0f, 1.0f}, northish[2] = {0.2f, 0.98f}, east[2] = {1.0f, 0.0f};
  HModel first = Make(0x730, Shape(40, 60, 0), a, north);
  HModel second = Make(0x730, Shape(40, 60, 0), b, northish);
  HModel third = Make(0x730, Shape(40, 60, 0), c, east);
  HModel other = Make(0x731, Shape(40, 60, 0), a, north);
  EXPECT_EQ(Set(first), Set(second));
  EXPECT_NE(Set(first), Set(third));
  EXPECT_NE(Set(first), Set(other));
  EXPECT_EQ(ImpostorTargetSetCount(), 3u);

  // The second instance's picture is the first one's.
  std::vector<float> cam = Camera(b, 0, 5000.0f);
  EXPECT_EQ(Select(second, cam, ModelClock()), 1u);
  EXPECT_EQ(Pictures(), 1u);
  std::vector<float> camA = Camera(a, 0, 5000.0f);
  EXPECT_EQ(Select(first, camA, ModelClock()), 1u);
  EXPECT_EQ(Pictures(), 1u);
  // Destroying one keeps the pictures for the other.
  uint32_t shared = Set(first);
  Close(second);
  EXPECT_EQ(Cell(first, 0).status, (uint32_t)IMP_STATUS_ALLOCATED);
  EXPECT_EQ(Set(first), shared);

  // Turning within the octant changes nothing; into another it moves to a
  // set of its own, shared with the instance already facing that way.
  const float turned[3] = {0.1f, 0.995f, 0.0f};
  ModelSetPositionFacing(first, a, turned);
  EXPECT_EQ(Set(first), shared);
  const float eastward[3] = {1.0f, 0.0f, 0.0f};
  ModelSetPositionFacing(first, a, eastward);
  EXPECT_EQ(Set(first), Set(third));
  // The old set had no user left: its cell went back to the sheets.
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 0u);
  EXPECT_EQ(ImpostorTargetSetCount(), 2u);
}

TEST_P(ImpostorTest, DeviceRestoreRendersEveryPictureAgain) {
  const float a[3] = {0, 0, 0}, b[3] = {2000, 0, 0};
  HModel first = Make(0x740, Shape(40, 60, 0), a);
  HModel second = Make(0x741, Shape(100, 30, 0), b);
  uint64_t t = ModelClock();
  for (uint32_t k : {0u, 3u, 5u})
    EXPECT_EQ(Select(first, Camera(a, k, 4000.0f), t), 1u);
  EXPECT_EQ(Select(second, Camera(b, 6, 4000.0f), t), 1u);
  ASSERT_EQ(Pictures(), 4u);
  ModelTick(0.016f);
  EXPECT_EQ(Pictures(), 4u);
  m_recorder.RaiseReset(GrDeviceGetId(GrDeviceFromHandle(m_device)));
  ModelTick(0.016f);
  EXPECT_EQ(Pictures(), 8u);
  for (uint32_t k : {0u, 3u, 5u})
    EXPECT_TRUE(Cell(first, k).mtl) << k;
  EXPECT_TRUE(Cell(second, 6).mtl);
  ModelTick(0.016f);
  EXPECT_EQ(Pictures(), 8u);
}

TEST_P(ImpostorTest, FullSheetsDrawModelsNormallyAndTheRefreshMovesCells) {
  // 64 x 64 cells: 14 sheets hold 224, four files facing eight ways want 256.
  const float origin[3] = {0, 0, 0};
  std::vector<HModel> models;
  for (uint32_t file = 0; file < 4; ++file)
    for (uint32_t facing = 0; facing < 8; ++facing) {
      float angle = (float)facing * 0.7853982f + 0.3f;
      const float f[2] = {std::cos(angle), std::sin(angle)};
      models.push_back(Make(0x750 + file, Shape(60, 60, 0), origin, f));
    }
  ASSERT_EQ(ImpostorTargetSetCount(), 32u);
  uint64_t t = ModelClock();
  // The last model is seen once from angle 0 first: its fade starts full.
  HModel last = models.back();
  ASSERT_EQ(Select(last, Camera(origin, 0, 5000.0f), t), 1u);
  uint32_t shown = 0, refused = 0;
  for (HModel model : models)
    for (uint32_t k = 0; k < 8; ++k) {
      uint32_t engaged = 0;
      if (Select(model, Camera(origin, k, 5000.0f), t, 0, &engaged))
        ++shown;
      else
        ++refused;
      EXPECT_EQ(engaged, 1u);
    }
  EXPECT_EQ(shown, 224u);
  EXPECT_EQ(refused, 32u);
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_CELLS_64), 224u);
  EXPECT_EQ(Pictures(), 224u);

  // A view without a picture and no room keeps the model drawn normally,
  // and its fade moves toward 0.
  uint32_t missing = 8;
  for (uint32_t k = 0; k < 8; ++k)
    if (Cell(last, k).status == IMP_STATUS_NOT_AVAILABLE)
      missing = k;
  ASSERT_LT(missing, 8u);
  ASSERT_EQ(ImpostorGetFade(Id(last)), 150000);
  EXPECT_EQ(Select(last, Camera(origin, missing, 5000.0f), t + 30000), 0u);
  EXPECT_EQ(ImpostorGetFade(Id(last)), 120000);

  // Later only that view is looked at. The refresh frees the pictures
  // nobody used at that clock beyond the count of cells, so that the next
  // look finds room and draws its picture.
  uint64_t later = t + 60000;
  for (int i = 0; i < 3; ++i)
    Select(last, Camera(origin, missing, 5000.0f), later);
  EXPECT_EQ(Cell(last, missing).uses, 3u);
  ModelClockSet(later);
  ModelTick(0.0f);
  EXPECT_LT(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
  EXPECT_EQ(Select(last, Camera(origin, missing, 5000.0f), later + 1), 1u);
  EXPECT_EQ(Cell(last, missing).status, (uint32_t)IMP_STATUS_ALLOCATED);
  EXPECT_TRUE(Cell(last, missing).mtl);
}

TEST_P(ImpostorTest, TheRefreshMovesCellsToTheMostUsedViews) {
  const float origin[3] = {0, 0, 0};
  std::vector<HModel> models;
  for (uint32_t file = 0; file < 4; ++file)
    for (uint32_t facing = 0; facing < 8; ++facing) {
      float angle = (float)facing * 0.7853982f + 0.3f;
      const float f[2] = {std::cos(angle), std::sin(angle)};
      models.push_back(Make(0x790 + file, Shape(60, 60, 0), origin, f));
    }
  uint64_t t = ModelClock();
  std::vector<std::pair<HModel, uint32_t>> refused;
  for (HModel model : models)
    for (uint32_t k = 0; k < 8; ++k)
      if (!Select(model, Camera(origin, k, 5000.0f), t))
        refused.push_back({model, k});
  ASSERT_EQ(refused.size(), 32u);
  ASSERT_EQ(Pictures(), 224u);

  // Later every view is looked at once, and the refused ones three times.
  uint64_t later = t + 60000;
  for (HModel model : models)
    for (uint32_t k = 0; k < 8; ++k)
      Select(model, Camera(origin, k, 5000.0f), later);
  for (const auto &r : refused)
    for (int i = 0; i < 2; ++i)
      Select(r.first, Camera(origin, r.second, 5000.0f), later);
  ModelClockSet(later);
  ModelTick(0.0f);
  // They took the cells of the least used views, and have their pictures.
  for (const auto &r : refused) {
    EXPECT_EQ(Cell(r.first, r.second).status, (uint32_t)IMP_STATUS_ALLOCATED) << r.second;
    EXPECT_TRUE(Cell(r.first, r.second).mtl);
  }
  EXPECT_EQ(ImpostorGetCounter(IMP_COUNTER_TARGETS), 224u);
  EXPECT_EQ(Pictures(), 256u);
  uint32_t withCells = 0;
  for (HModel model : models)
    for (uint32_t k = 0; k < 8; ++k)
      withCells += Cell(model, k).status == IMP_STATUS_ALLOCATED;
  EXPECT_EQ(withCells, 224u);
}

TEST_P(ImpostorTest, RenderPassDrawsTheQuadFarAwayAndTheModelNear) {
  const float at[3] = {0, 0, 0};
  HModel model = Make(0x760, Shape(40, 60, 0), at);
  CModel *m = ModelFromHandle(model);
  HGrModel quad = ImpostorGetModel(Id(model));
  ModelRenderList list;
  const float down[3] = {-1, 0, 0};
  const float farCam[3] = {5000, 0, 0}, nearCam[3] = {100, 0, 0};
  ModelViewSet(farCam, down);
  // Seen far from the first frame on: the quad alone.
  ModelRender(model, 0.0f, &list, 0);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0], quad);
  // Near: the model itself, while the impostor fades out beside it.
  ModelViewSet(nearCam, down);
  list.Trunc(0);
  ModelTick(0.5f);
  ModelRender(model, 0.0f, &list, 0);
  bool hasModel = false;
  for (uint32_t i = 0; i < list.Count(); ++i)
    hasModel |= list[i] == m->m_grModel;
  EXPECT_TRUE(hasModel);
  // Impostors switched off: never the quad.
  ImpostorShutdown();
  EXPECT_FALSE(ImpostorsEnabled());
  ModelViewSet(farCam, down);
  list.Trunc(0);
  ModelRender(model, 0.0f, &list, 0);
  for (uint32_t i = 0; i < list.Count(); ++i)
    EXPECT_NE(list[i], quad);
}

TEST_P(ImpostorTest, DeviceWithoutTheCapabilityGetsNoSheets) {
  ImpostorShutdown();
  GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_DEVICE_CAPS, 0);
  ImpostorStartup();
  EXPECT_FALSE(ImpostorsEnabled());
  const float at[3] = {0, 0, 0};
  HModel model = Make(0x770, Shape(40, 60, 0), at);
  EXPECT_EQ(Select(model, Camera(at, 0, 5000.0f), ModelClock()), 0u);
  EXPECT_EQ(Pictures(), 0u);
}

TEST(ImpostorDeathTest, InvalidIdsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t alpha;
  EXPECT_DEATH(ImpostorSetOpacity(0, 255.0f, &alpha), "impostorId");
  EXPECT_DEATH(ImpostorGetFade(100000), "impostorId < m_impostors.Count()");
  EXPECT_EQ(ImpostorDestroy(0), 0u);
}

}  // namespace
