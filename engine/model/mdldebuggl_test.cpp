// The collision-shape display on the OpenGL device (llvmpipe, headless): a
// cube and a wedge drawn in their shape colours over the overlay material,
// compared with the stored picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdldebug.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/model/mdlmat.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t SHAPES_W = 256, SHAPES_H = 192;
constexpr uint32_t SHAPES_CLEAR = 0xFF203040;

HGrModel s_shapes = nullptr;

void DrawShapes(const EventRecord *, const void *) {
  if (!s_shapes)
    return;
  const float eye[3] = {-150.0f, -200.0f, -150.0f}, target[3] = {40.0f, 0.0f, -20.0f};
  const float up[3] = {0.0f, 0.0f, -1.0f};
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 4000.0f,
                         (float)SHAPES_W / (float)SHAPES_H, GR_PERSPECTIVE_VERTICAL);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  GrModelSetTransform(s_shapes, 0);
  GrDeviceClear(nullptr, 3, &SHAPES_CLEAR);
  GrModelsSetView(1, &s_shapes);
  GrDeviceDrawModels(nullptr, 1, &s_shapes, 0);
}

void StartShapes(UiRig *) {
  EventHandlerRegister(EVENT_DRAW, DrawShapes, 0);
}

TEST(ModelDebugGl, CollisionShapesInTheirColours) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // A cube of flag word 12 about the origin and beside it a wedge of flag
  // word 13, its floor at z = 0 and its roof rising to 60 high (up is -z).
  mdltest::Lines hex = mdltest::Tool(
      "mdlgen.py",
      {"collision", R"({"planes": [
          [0, [[1,0,0,-50],[-1,0,0,-50],[0,1,0,-50],[0,-1,0,-50],[0,0,1,-50],[0,0,-1,-50]]],
          [1, [[0,0,1,0],[1,0,0,-150],[0,1,0,-40],[0,-1,0,-40],[-0.6,0,-0.8,42]]]]})"});
  ASSERT_EQ(hex.size(), 1u);
  std::vector<uint8_t> bytes = FromHex(hex[0]);
  ScratchFolder scratch;
  FILE *f = fopen(scratch.Native("m.mdl").c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);

  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = SHAPES_W;
  options.height = SHAPES_H;
  options.start = StartShapes;
  s_shapes = nullptr;
  UiRig rig(options);
  if (!rig.Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  ModelGeometry geometry(scratch.Path("m.mdl").c_str());
  CModel model;
  model.m_geom = &geometry;
  ASSERT_EQ(ModelEffectModelBuild(&model, MODEL_EFFECT_MODEL_COLLISION_SHAPES), 1u);
  ASSERT_NE(model.m_grEffectModel, nullptr);
  s_shapes = model.m_grEffectModel;
  rig.Step(16);
  rig.Step(16);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
  s_shapes = nullptr;
  HandleClose(model.m_grEffectModel);
  model.m_grEffectModel = nullptr;
  model.m_geom = nullptr;
  MdlDebugGeometryReset(&geometry);
  ModelMaterialsShutdown();
  ASSERT_EQ(pixels.size(), (size_t)SHAPES_W * SHAPES_H);
  EXPECT_TRUE(UiWritePng(testing::TempDir() + "collision_shapes.png", pixels.data(), w, h));

  // Both shapes show over the clear colour: the cube reddish, the wedge
  // green.
  size_t reddish = 0, green = 0, clear = 0;
  for (uint32_t p : pixels) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    reddish += r > g + 20 && r > b + 20;
    green += g > r + 40 && g > b + 20;
    clear += (p & 0xFFFFFF) == (SHAPES_CLEAR & 0xFFFFFF);
  }
  EXPECT_GT(reddish, 1000u);
  EXPECT_GT(green, 500u);
  EXPECT_GT(clear, pixels.size() / 4);
  int64_t apart = UiCompareAe(testing::TempDir() + "collision_shapes.png",
                              SourcePath("engine/model/testdata/collision_shapes.png"), "10%");
  if (apart >= 0) {
    EXPECT_LE(apart, SHAPES_W * SHAPES_H / 200) << "pixels apart from the stored picture";
  }
}

}  // namespace
