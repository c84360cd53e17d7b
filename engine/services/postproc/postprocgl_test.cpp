// The screen passes on the OpenGL device (llvmpipe without a display): the
// bloom combine of a known scene and glow matches the same sum worked out
// per pixel in Python, the distortion moves the picture but not its edges,
// and whole frames through the chain give each combine's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtex2d.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/postproc_internal.h"
#include "engine/services/postproc/postprocmanager.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"

namespace {

constexpr int32_t W = 128, H = 64;

std::unique_ptr<UiRig> GlRig() {
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = W;
  options.height = H;
  return std::make_unique<UiRig>(options);
}

std::string OutPath(const char *name) {
  return testing::TempDir() + name;
}

// Smooth patterns, so that the glow's bilinear reads stay well inside the
// tolerance whatever the filter's own rounding.
std::vector<uint32_t> ScenePixels() {
  std::vector<uint32_t> p(W * H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      p[y * W + x] = 0xFF000000u | (uint32_t)(x * 255 / (W - 1)) << 16 |
                     (uint32_t)(y * 200 / (H - 1)) << 8 | (uint32_t)(40 + (x + y) / 4);
  return p;
}

std::vector<uint32_t> GlowPixels(int32_t w, int32_t h) {
  std::vector<uint32_t> p(w * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p[y * w + x] = 0xFF000000u | (uint32_t)(200 - x * 6) << 16 | (uint32_t)(y * 12) << 8 |
                     (uint32_t)(60 + x * 2 + y * 3);
  return p;
}

HGrTexture Texture(std::vector<uint32_t> &pixels, int32_t w, int32_t h) {
  void *levels[1] = {pixels.data()};
  return GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u((uint32_t)w, (uint32_t)h), 1,
                         GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_FULL_DETAIL);
}

void SetDims(int32_t w, int32_t h) {
  const float value[4] = {1.0f / (float)w, 1.0f / (float)h, 0, 0};
  uint32_t bits[4];
  memcpy(bits, value, sizeof bits);
  GrDeviceSetShaderConst(nullptr, PostProcConstId(POSTPROC_CONST_SCREEN_DIMS_INV), bits);
}

// Fills a target with a texture's pixels through the copy pass.
void Fill(uint32_t target, HGrTexture texture, int32_t w, int32_t h) {
  SetDims(w, h);
  PostProcBlob copy = PostProcBuiltinBlob(POSTPROC_BLOB_COPY);
  PostProcDrawPassModel(
      PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 1, &texture, false), target);
}

TEST(PostProcGl, BloomCombineMatchesAPerPixelSum) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::unique_ptr<UiRig> rig = GlRig();
  if (!rig->Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  PostProcCreateTargets(0xE);
  ASSERT_NE(PostProcGetRenderTarget(POSTPROC_TARGET_SCENE), nullptr);

  std::vector<uint32_t> scene = ScenePixels(), glow = GlowPixels(W / 4, H / 4);
  std::string scenePng = OutPath("postproc_scene.png"), glowPng = OutPath("postproc_glow.png");
  ASSERT_TRUE(UiWritePng(scenePng, scene.data(), W, H));
  ASSERT_TRUE(UiWritePng(glowPng, glow.data(), W / 4, H / 4));
  HGrTexture sceneTexture = Texture(scene, W, H), glowTexture = Texture(glow, W / 4, H / 4);
  const uint32_t black = 0xFF000000;
  GrDeviceClear(nullptr, 3, &black);
  Fill(POSTPROC_TARGET_SCENE, sceneTexture, W, H);
  Fill(POSTPROC_TARGET_GLOW_A, glowTexture, W / 4, H / 4);
  // As in the chain, the glow is read with the full-size reciprocal.
  SetDims(W, H);
  const float bloom = 0.3f;
  PostProcCombineBloom(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_GLOW_A,
                       POSTPROC_TARGET_BACK_BUFFER, bloom);
  PostProcEndTarget();

  int32_t w, h;
  std::vector<uint32_t> pixels = rig->ReadPixels(&w, &h);
  ASSERT_EQ(w, W);
  ASSERT_EQ(h, H);
  std::string outPng = OutPath("postproc_bloom_combine.png");
  ASSERT_TRUE(UiWritePng(outPng, pixels.data(), w, h));

  // Pixel (x, y) reads the scene at its texel centre and the glow at
  // ((x + 0.125) / W, (y + 0.125) / H), bilinearly, edges clamped.
  char script[2048];
  snprintf(script, sizeof script,
           "import struct\n"
           "from PIL import Image\n"
           "s = Image.open('%s').convert('RGB'); g = Image.open('%s').convert('RGB')\n"
           "o = Image.open('%s').convert('RGB')\n"
           "W, H = s.size; gw, gh = g.size\n"
           "B = struct.unpack('<f', struct.pack('<f', %.9g * 0.98 + 0.008))[0]\n"
           "def tap(x, y):\n"
           "    return g.getpixel((min(max(x, 0), gw - 1), min(max(y, 0), gh - 1)))\n"
           "worst = 0\n"
           "for y in range(H):\n"
           "    for x in range(W):\n"
           "        u = (x + 0.125) / W * gw - 0.5; v = (y + 0.125) / H * gh - 0.5\n"
           "        x0 = int(u // 1); y0 = int(v // 1); fx = u - x0; fy = v - y0\n"
           "        a, b, c, d = tap(x0, y0), tap(x0 + 1, y0), tap(x0, y0 + 1), tap(x0 + 1, y0 + 1)\n"
           "        sp = s.getpixel((x, y)); op = o.getpixel((x, y))\n"
           "        for k in range(3):\n"
           "            gk = ((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) +\n"
           "                  (c[k] * (1 - fx) + d[k] * fx) * fy) / 255\n"
           "            want = round(min(sp[k] / 255 + 2 * B * gk, 1.0) * 255)\n"
           "            worst = max(worst, abs(op[k] - want))\n"
           "print(worst)\n",
           scenePng.c_str(), glowPng.c_str(), outPng.c_str(), bloom);
  std::vector<std::string> lines = PythonRun(script);
  ASSERT_EQ(lines.size(), 1u);
  // Each 8-bit channel within one step of the rounded sum.
  EXPECT_LE(std::stoi(lines[0]), 1) << "largest difference in 1/255 units; " << outPng;

  // The distortion combine moves the picture inside and keeps its edges
  // in place (there the grid is faded out); its pixels are the tint's,
  // which at full saturation differ from the bloom's by a hair.
  const float white[3] = {1, 1, 1};
  PostProcCombineDistort(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_GLOW_A,
                         POSTPROC_TARGET_BACK_BUFFER, bloom, 0, 1, white, 0.1f, 3.0f, 0.5f);
  PostProcEndTarget();
  std::vector<uint32_t> rippled = rig->ReadPixels();
  ASSERT_EQ(rippled.size(), pixels.size());
  ASSERT_TRUE(UiWritePng(OutPath("postproc_distort_combine.png"), rippled.data(), W, H));
  auto apart = [&](size_t i) {
    int worst = 0;
    for (int shift : {16, 8, 0})
      worst = std::max(worst, std::abs((int)(pixels[i] >> shift & 0xFF) -
                                       (int)(rippled[i] >> shift & 0xFF)));
    return worst;
  };
  int edge = 0;
  size_t moved = 0;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      size_t i = (size_t)y * W + x;
      if (x == 0 || y == 0)
        edge = std::max(edge, apart(i));
      else if (x > W / 8 && x < W - W / 8 && y > H / 8 && y < H - H / 8)
        moved += apart(i) > 6;
    }
  }
  EXPECT_LE(edge, 4);
  EXPECT_GT(moved, (size_t)(W * H / 8));

  HandleClose(sceneTexture);
  HandleClose(glowTexture);
  PostProcDestroyTargets();
}

// Whole frames through the chain over a uniform grey scene (128), where
// every pass's arithmetic has a closed form: the glow of grey s is s L(s)
// (stored as 64), the blurs keep it, and each combine mixes the two.
TEST(PostProcGl, FramesThroughTheChainGiveEachCombinesColour) {
  std::unique_ptr<UiRig> rig = GlRig();
  if (!rig->Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  HGrDevice device = rig->Device();
  uint32_t mode = GrDeviceGetMode(device);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_DEVICE_CAPS, 0x84000);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_VIDEO_MEMORY, 0x8000000);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_SHADER_LEVEL, 2);
  PostProcInit();
  PostProcResolved resolved;
  PostProcGetResolved(&resolved);
  ASSERT_EQ(resolved.enabledMask, 0xFFFFFFFFu);

  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformLoadIdentity(t);
  const float rect[4] = {0, 0, (float)W, (float)H};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 10.0f);
  HGrMaterial grey = GrBuildSolidMaterialDefault(0xFF808080);
  HGrModel quad = GrBuildQuadModel(rect, 1.0f, GR_BUILD_TEXCOORD_TEXTURE, grey);
  HandleClose(grey);
  GrModelSetTransform(quad, 0);
  GrModelSetView(quad);
  TArray<HGrModel> scene;
  scene.Add(quad);

  struct Case {
    const char *name;
    float bloom;
    bool screen;
    float tint, saturation;
    uint32_t tintColor;
    bool distort;
    uint32_t want;  // RGB
  } cases[] = {
      // 0.502 + 2 (0.5 x 0.98 + 0.008) 0.251
      {"bloom", 0.5f, false, 0, 1, 0xFFFFFF, false, 0xC0C0C0},
      // 1 - (1 - 0.250)(1 - 0.502)
      {"screen-blend bloom", 0.5f, true, 0, 1, 0xFFFFFF, false, 0xA0A0A0},
      // grey keeps its colour under any saturation; the glow adds 2 x 0.008 x 0.251
      {"saturation", 0, false, 0, 0.5f, 0xFFFFFF, false, 0x818181},
      // c = 0.502; t = L^2 (1, c, c) + (1 - L^2)(c, 0, 0)
      {"red tint", 0, false, 1, 1, 0xFF0000, false, 0xA12121},
      // a ripple over a flat scene changes nothing
      {"distortion", 0.5f, false, 0, 1, 0xFFFFFF, true, 0xC0C0C0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PostProcReset();
    PostProcSetBloom(c.bloom, c.screen);
    PostProcSetTint(c.tint, c.tintColor, c.saturation);
    if (c.distort) {
      PostProcEffectFadeIn(0.01f);
      PostProcEffectDistort(0.02f, 4.0f, 1.0f);
    }
    for (int i = 0; i < 10; ++i)
      PostProcUpdate(0.05f);
    const uint32_t black = 0xFF000000;
    PostProcRender(scene, nullptr, true, &black);
    std::vector<uint32_t> pixels = rig->ReadPixels();
    ASSERT_EQ(pixels.size(), (size_t)(W * H));
    std::string name = std::string("postproc_frame_") + c.name + ".png";
    std::replace(name.begin(), name.end(), ' ', '_');
    std::string png = OutPath(name.c_str());
    UiWritePng(png, pixels.data(), W, H);
    uint32_t worst = 0;
    for (uint32_t p : pixels)
      for (int shift : {16, 8, 0}) {
        int got = (int)(p >> shift & 0xFF), want = (int)(c.want >> shift & 0xFF);
        worst = std::max(worst, (uint32_t)std::abs(got - want));
      }
    EXPECT_LE(worst, 2u) << png;
    GrDeviceEndFrame(nullptr);
  }
  HandleClose(quad);
  PostProcShutdown();
}

}  // namespace
