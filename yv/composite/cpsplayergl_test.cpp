// A composed player on the OpenGL device (llvmpipe, headless): the body
// parts chosen from the appearance are merged on the skeleton and drawn.
// The frame is kept as cpsplayer_gl.png beside the test's output.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmerge.h"
#include "testing/ui/uikit.h"
#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsfixture_test.h"

namespace {

constexpr int32_t W = 256, H = 256;
constexpr uint32_t CLEAR = 0xFF203040;

HModel s_model = nullptr;

void Draw(const EventRecord *, const void *) {
  if (!s_model)
    return;
  const float eye[3] = {0.0f, -250.0f, -60.0f}, target[3] = {0.0f, 0.0f, -60.0f};
  const float up[3] = {0.0f, 0.0f, -1.0f};
  const float look[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  ModelViewSet(eye, look);
  ModelRenderList list;
  ModelRender(s_model, 0.0f, &list, 0);
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 4000.0f, (float)W / (float)H,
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

class CompositePlayerGl : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    ModelFixture::SetUp();
    MdlCombineInstall();
    m_ready = true;
  }
  void TearDown() override {
    if (!m_ready)
      return;
    CompositeReleaseAll();
    CompositeFreeData();
    ModelFixture::TearDown();
  }
  // A body part: one upright triangle over x0..x1, from the ground to
  // height h, drawn from both sides, in the combinable vertex format and
  // with the skeleton's signature.
  void Part(uint32_t id, float x0, float x1, float h) {
    char json[300];
    snprintf(json, sizeof(json),
             R"({"skeleton": null, "geometry": {"signature": [171, 205], "geosets": [)"
             R"({"fvf": 23, "two_sided": true, "positions": [[%g, 0, 0], [%g, 0, 0], [%g, 0, %g]]}]}})",
             x0, x1, (x0 + x1) / 2, -h);
    Write(id, 2, mdltest::Bloated(json));
  }
  bool m_ready = false;
};

TEST_F(CompositePlayerGl, ComposedPlayerRenders) {
  // Group 0 of profession 1: skeleton, face, hair and the four body parts,
  // each part a triangle of its own across the picture.
  std::vector<uint8_t> data = cpstest::Written(R"(c.build([{
      (1, 1): [1], (1, 11): [2], (1, 13): [3],
      (1, 3): [4], (1, 4): [5], (1, 5): [6], (1, 6): [7]}, {}, {}],
    [(0, {})] + [(c.word(t, 1), {0: 0x900 + i}) for i, t in
      [(1, 1), (2, 11), (3, 13), (4, 3), (5, 4), (6, 5), (7, 6)]]))");
  ASSERT_TRUE(CompositeParseData(data.data(), (uint32_t)data.size()));
  Put(0x901, R"({"geometry": null, "skeleton": {"flags": 1, "cylinders": [[0, 40, 120, 0]]}})");
  const float parts[6][3] = {{-15, 15, 130}, {-20, 20, 120}, {-60, -25, 90},
                             {25, 60, 90},   {-25, 0, 50},   {0, 25, 50}};
  for (uint32_t i = 0; i < 6; ++i)
    Part(0x902 + i, parts[i][0], parts[i][1], parts[i][2]);

  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = W;
  options.height = H;
  options.start = Start;
  s_model = nullptr;
  UiRig rig(options);
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  float scale = 0;
  uint32_t appearance = CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, 1) |
                        CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_BODY, 8);  // -8: smallest
  HComposite composite = CompositeCreatePlayer(0, 0, appearance, origin, &model, &scale);
  CompositeUpdatePending();
  auto *player = dynamic_cast<CICompositePlayer *>(CompositeFromHandle(composite));
  ASSERT_TRUE(player);
  EXPECT_EQ(player->m_geometryCount, 6u);
  EXPECT_TRUE(ModelIsLoaded(model));
  EXPECT_NEAR(scale, 0.97f, 1e-5f);

  s_model = model;
  rig.Step(16);
  rig.Step(16);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  s_model = nullptr;
  HandleClose(model);
  HandleClose(composite);
  ASSERT_EQ((size_t)w * h, pixels.size());
  EXPECT_TRUE(UiWritePng(testing::TempDir() + "cpsplayer_gl.png", pixels.data(), w, h));

  // The parts are drawn in the material's green; each column of parts shows.
  auto green = [](uint32_t p) {
    return ((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
  };
  size_t drawn = 0, left = 0, right = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (green(pixels[(size_t)y * w + x])) {
        ++drawn;
        left += x < w / 2 - 20;
        right += x > w / 2 + 20;
      }
  EXPECT_GT(drawn, 3000u) << left << " " << right;
  EXPECT_GT(left, 200u);   // the left arm
  EXPECT_GT(right, 200u);  // the right arm
}

}  // namespace
