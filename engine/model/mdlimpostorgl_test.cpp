// Impostors on the OpenGL device (llvmpipe, headless): the picture taken
// into a cell of a sheet, drawn back through the quad, covers what the
// model itself covers when seen from that view angle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdltick_internal.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t W = 256, H = 192;
constexpr uint32_t CLEAR = 0xFF203040;
constexpr float SWITCH = 3000.0f;  // the default switch distance of the shape
constexpr uint32_t ANGLE = 5;     // the view angle the scene looks along
const float DIR[2] = {-0.369644f, 0.892399f};

HModel s_model = nullptr;
bool s_impostors = true;

HGrModel s_drawn = nullptr;  // the one graphics model drawn, if one

// Along the line from the model to the camera of view angle ANGLE, where
// the picture was taken from, a little beyond the switch distance.
void Camera(float eye[3]) {
  eye[0] = 1.1f * SWITCH * DIR[0];
  eye[1] = 1.1f * SWITCH * DIR[1];
  eye[2] = -76.0f - 1.1f * 129.4f;
}

void Draw(const EventRecord *, const void *) {
  if (!s_model)
    return;
  float eye[3];
  Camera(eye);
  const float target[3] = {0.0f, 0.0f, -30.0f}, up[3] = {0.0f, 0.0f, -1.0f};
  const float look[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  ModelViewSet(eye, look);
  // Pictures are taken before the frame's target is cleared.
  ModelRenderList list;
  if (!s_impostors)
    ModelDisableImpostors(1);
  ModelRender(s_model, 0.0f, &list, 0);
  if (!s_impostors)
    ModelDisableImpostors(0);
  s_drawn = list.Count() == 1 ? list[0] : nullptr;
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.05f, 8000.0f, (float)W / (float)H,
                         GR_PERSPECTIVE_VERTICAL);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  GrDeviceClear(nullptr, 3, &CLEAR);
  if (list.Count()) {
    GrModelsSetView(list.Count(), list.Ptr());
    GrDeviceDrawModels(nullptr, list.Count(), list.Ptr(), 0);
  }
}

void Start(UiRig *) {
  EventHandlerRegister(EVENT_DRAW, Draw, 0);
}

class ImpostorGl : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    m_ready = true;
  }
  void TearDown() override {
    if (!m_ready)
      return;
    ModelFixture::TearDown();
    ImpostorShutdown();
  }

  // A model of two geosets, each one triangle standing upright in the
  // x-z plane and drawn from both sides: 80 wide at the ground, 60 high.
  std::u16string Triangle(uint32_t id) {
    char json[200];
    snprintf(json, sizeof(json),
             R"({"skeleton": {"cylinders": [[0, 40, 60, 0]], "impostor": %g}, )"
             R"("geometry": {"geosets": [{"indices": 6}, {"indices": 6}]}})",
             SWITCH);
    std::vector<uint8_t> bytes = mdltest::Bloated(json);
    const uint16_t fromIndices[6] = {0, 1, 2, 0, 1, 2}, toIndices[6] = {0, 1, 2, 0, 2, 1};
    const float fromVertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float toVertices[9] = {-40, 0, 0, 40, 0, 0, 0, 0, -60};
    std::vector<uint8_t> from(48), to(48);
    for (int i = 0; i < 6; ++i) {
      from[2 * i] = (uint8_t)fromIndices[i];
      to[2 * i] = (uint8_t)toIndices[i];
    }
    memcpy(&from[12], fromVertices, 36);
    memcpy(&to[12], toVertices, 36);
    int replaced = 0;
    for (size_t at = 0; at + 48 <= bytes.size(); ++at)
      if (!memcmp(&bytes[at], from.data(), 48)) {
        memcpy(&bytes[at], to.data(), 48);
        ++replaced;
      }
    EXPECT_EQ(replaced, 2);
    Write(id, 2, bytes);
    return IdPath(id);
  }

  bool m_ready = false;
};

TEST_F(ImpostorGl, ThePictureCoversWhatTheModelCovers) {
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = W;
  options.height = H;
  options.start = Start;
  s_model = nullptr;
  UiRig rig(options);
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The back end does not report render-target sheets: they are allowed
  // here by hand.
  uint32_t caps = GrDeviceGetMetric(rig.Device(), GR_METRIC_DEVICE_CAPS);
  GrDeviceSetModeMetric(rig.Device(), GrDeviceGetMode(rig.Device()), GR_METRIC_DEVICE_CAPS,
                        caps | IMP_CAP_SHEETS);
  ImpostorStartup();
  ASSERT_TRUE(ImpostorsEnabled());

  HModel model = Create(Triangle(0x780));
  ASSERT_TRUE(ModelIsLoaded(model));
  ASSERT_TRUE(ModelFromHandle(model)->impostor);
  s_model = model;

  auto frame = [&rig](bool impostors, const char *name) {
    s_impostors = impostors;
    rig.Step(16);
    rig.Step(16);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    EXPECT_EQ((size_t)w * h, pixels.size());
    EXPECT_TRUE(UiWritePng(testing::TempDir() + name, pixels.data(), w, h));
    return pixels;
  };
  uint32_t id = (uint32_t)(uintptr_t)ModelFromHandle(model)->impostor;
  std::vector<uint32_t> direct = frame(false, "impostor_model.png");
  EXPECT_EQ(s_drawn, ModelFromHandle(model)->m_grModel);
  std::vector<uint32_t> pictured = frame(true, "impostor_quad.png");
  EXPECT_EQ(s_drawn, ImpostorGetModel(id));
  s_model = nullptr;
  ImpostorCellInfo cell = {};
  ImpostorGetCell(ImpostorGetTargetSet(id), ANGLE, &cell);
  EXPECT_EQ(cell.status, (uint32_t)IMP_STATUS_ALLOCATED);
  // Everything that holds the device's objects goes before the device.
  Close(model);
  ImpostorShutdown();
  ASSERT_EQ(direct.size(), (size_t)W * H);
  ASSERT_EQ(pictured.size(), direct.size());

  // Green where the triangle is; the impostor's empty texels let the
  // clear colour through.
  auto green = [](uint32_t p) {
    return ((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
  };
  size_t inDirect = 0, inPictured = 0, both = 0, clear = 0;
  for (size_t i = 0; i < direct.size(); ++i) {
    inDirect += green(direct[i]);
    inPictured += green(pictured[i]);
    both += green(direct[i]) && green(pictured[i]);
    clear += (pictured[i] & 0xFFFFFF) == (CLEAR & 0xFFFFFF);
  }
  EXPECT_GT(inDirect, 2000u);
  EXPECT_GT(inPictured, 2000u);
  // The picture is 32 texels across: its edges are soft, the rest agrees.
  size_t either = inDirect + inPictured - both;
  EXPECT_GT((double)both / (double)either, 0.8) << inDirect << " " << inPictured << " " << both;
  EXPECT_GT(clear, direct.size() / 2);

  // And the frame is the one looked at and stored.
  int64_t apart = UiCompareAe(testing::TempDir() + "impostor_quad.png",
                              SourcePath("engine/model/testdata/impostor_quad.png"),
                              "10%");
  if (apart >= 0) {
    EXPECT_LE(apart, W * H / 200) << "pixels apart from the stored picture";
  }
}

}  // namespace
