// Frames drawn through the graphics core onto the OpenGL device (llvmpipe
// without a display) and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t W = 256, H = 192;
constexpr uint32_t CLEAR = 0xFF336699;
constexpr uint32_t QUAD = 0xFFFFFFFF;

// The quad's edges in screen pixels, a quarter pixel off the pixel
// centres so that no centre lies on an edge.
constexpr float LEFT = 40.25f, RIGHT = 200.75f, TOP = 30.25f, BOTTOM = 150.75f;

HGrModel s_quad;

// Pixels as world units, y up from the bottom row; the camera looks
// along +z.
void UsePixelView() {
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  const float rect[4] = {0, 0, (float)W, (float)H};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 10.0f);
}

void DrawClear(UiRig *) {
  UsePixelView();
  EventHandlerRegister(EVENT_DRAW,
                       [](const EventRecord *, const void *) {
                         GrDeviceClear(nullptr, 3, &CLEAR);
                         if (s_quad) {
                           GrModelSetTransform(s_quad, 0);
                           GrModelSetView(s_quad);
                           GrDeviceDrawModels(nullptr, 1, &s_quad, 0);
                         }
                       },
                       0);
}

std::unique_ptr<UiRig> GlRig() {
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = W;
  options.height = H;
  options.start = DrawClear;
  return std::make_unique<UiRig>(options);
}

std::string OutPath(const char *name) {
  return testing::TempDir() + name;
}

TEST(UiPixels, AClearReadsBackEverywhere) {
  s_quad = nullptr;
  std::unique_ptr<UiRig> rig = GlRig();
  if (!rig->Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  rig->Step(16);
  int32_t w, h;
  std::vector<uint32_t> pixels = rig->ReadPixels(&w, &h);
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  size_t wrong = 0;
  for (uint32_t p : pixels)
    wrong += (p & 0xFFFFFF) != 0x336699;
  EXPECT_EQ(wrong, 0u);
  std::string png = OutPath("ui_clear.png");
  ASSERT_TRUE(UiWritePng(png, pixels.data(), w, h));
  // ImageMagick sees the same picture in the file.
  std::vector<std::string> lines = PythonRun(
      "from PIL import Image\nim = Image.open('" + png + "').convert('RGB')\n"
      "print(len(set(im.getdata())), im.getpixel((0, 0)), im.getpixel((255, 191)))\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "1 (51, 102, 153) (51, 102, 153)");
}

// A quad of the builders in a pixel-sized orthographic view: Direct3D covers the pixels whose centres lie inside it, left and top
// edges included.
TEST(UiPixels, ASolidQuadCoversThePredictedPixels) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::unique_ptr<UiRig> rig;
  {
    s_quad = nullptr;
    rig = GlRig();
    if (!rig->Ok())
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  }
  const float rect[4] = {LEFT, H - BOTTOM, RIGHT, H - TOP};
  HGrMaterial material = GrBuildSolidMaterialDefault(QUAD);
  s_quad = GrBuildQuadModel(rect, 1.0f, GR_BUILD_TEXCOORD_TEXTURE, material);
  HandleClose(material);
  ASSERT_TRUE(s_quad);
  rig->Step(16);
  rig->Step(16);
  int32_t w, h;
  std::vector<uint32_t> pixels = rig->ReadPixels(&w, &h);
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  ASSERT_TRUE(UiWritePng(OutPath("ui_quad_frame.png"), pixels.data(), w, h));
  // What the quad covered, black on white.
  std::vector<uint32_t> mask(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    mask[i] = (pixels[i] & 0xFFFFFF) == 0x336699 ? 0xFFFFFFFF : 0xFF000000;
  std::string actual = OutPath("ui_quad_mask.png"), expected = OutPath("ui_quad_expected.png");
  ASSERT_TRUE(UiWritePng(actual, mask.data(), w, h));
  char script[1024];
  snprintf(script, sizeof script,
           "import math\nfrom PIL import Image\n"
           "w, h, l, r, t, b = %d, %d, %.4f, %.4f, %.4f, %.4f\n"
           "im = Image.new('RGB', (w, h), (255, 255, 255))\n"
           "for y in range(h):\n"
           "    for x in range(w):\n"
           "        if l <= x < r and t <= y < b:\n"
           "            im.putpixel((x, y), (0, 0, 0))\n"
           "im.save('%s')\n"
           "print('ok')\n",
           W, H, LEFT, RIGHT, TOP, BOTTOM, expected.c_str());
  ASSERT_EQ(PythonRun(script), std::vector<std::string>{"ok"});
  EXPECT_EQ(UiCompareAe(actual, expected), 0) << actual << " against " << expected;
  HandleClose(s_quad);
  s_quad = nullptr;
}

}  // namespace
