// The post-processing manager and its passes on the recording back end:
// which devices qualify, how the settings and the screen effect resolve,
// and which targets, passes and copies a frame asks the device for.
#include "engine/services/postproc/postprocmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/postproc_internal.h"

namespace {

constexpr uint32_t GOOD_CAPS = 0x84000;
constexpr uint32_t GOOD_MEMORY = 0x2000000;

class PostProcTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    Metric(GR_METRIC_WIDTH, 1024);
    Metric(GR_METRIC_HEIGHT, 768);
    Metric(GR_METRIC_DEVICE_CAPS, GOOD_CAPS);
    Metric(GR_METRIC_VIDEO_MEMORY, GOOD_MEMORY);
    Metric(GR_METRIC_SHADER_LEVEL, 2);
    ASSERT_TRUE(GrDeviceValidate(device));
    const float rect[4] = {0, 0, 1, 1};
    HGrMaterial material = GrBuildSolidMaterialDefault(0xFF808080);
    sceneModel = GrBuildQuadModel(rect, 0.5f, GR_BUILD_TEXCOORD_TEXTURE, material);
    HandleClose(material);
    for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
      GrTransformLoadIdentity(t);
    GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 1.0f);
    GrModelSetTransform(sceneModel, 0);
    GrModelSetView(sceneModel);
    scene.Add(sceneModel);
  }
  void TearDown() override {
    PostProcShutdown();
    HandleCloseSafe(sceneModel);
    HandleClose(device);
  }
  void Metric(uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), metric, value);
  }
  static int32_t IdOf(HGrTexture texture) {
    return texture ? GrTextureGetId(GrTextureFromHandle(texture)) : -1;
  }
  // The targets the frame switched to, by index (0 the back buffer).
  std::vector<uint32_t> TargetSwitches() {
    std::map<int32_t, uint32_t> index = {{-1, 0}};
    for (uint32_t i = 1; i < POSTPROC_TARGETS; ++i)
      if (PostProcGetRenderTarget(i))
        index[IdOf(PostProcGetRenderTarget(i))] = i;
    std::vector<uint32_t> out;
    for (const GrRecorded *r : rec.Find(DDI_CMD_RENDER_TARGET))
      out.push_back(index.count((int32_t)r->arg) ? index[(int32_t)r->arg] : 99);
    return out;
  }
  // The four floats of a global shader constant as the back end reads them.
  std::vector<float> Constant(uint32_t which) {
    uint32_t count = 0;
    const uint32_t *words = nullptr;
    rec.Callbacks()->deviceGetShaderConsts(GrDeviceGetId(GrDeviceFromHandle(device)), &count,
                                           &words);
    uint32_t id = PostProcConstId(which);
    std::vector<float> out(4);
    if (id < count)
      memcpy(out.data(), words + 4 * id, 16);
    return out;
  }
  PostProcResolved Resolved() {
    PostProcResolved r;
    PostProcGetResolved(&r);
    return r;
  }
  void Render(const TArray<HGrModel> *overlay = nullptr) {
    const uint32_t color = 0xFF000000;
    rec.Clear();
    PostProcRender(scene, overlay, true, &color);
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  HGrModel sceneModel = nullptr;
  TArray<HGrModel> scene;
};

TEST_F(PostProcTest, DeviceQualifiesByCapabilitiesAndMemory) {
  struct Case {
    uint32_t caps, memory;
    bool qualifies;
  } cases[] = {
      {0x84000, 0x2000000, true},   {0x184000, 0x8000000, true}, {0x84200, 0x2000000, false},
      {0x04000, 0x2000000, false},  {0x80000, 0x2000000, false}, {0x84000, 0x1FFFFFF, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.caps << " " << c.memory);
    Metric(GR_METRIC_DEVICE_CAPS, c.caps);
    Metric(GR_METRIC_VIDEO_MEMORY, c.memory);
    PostProcInit();
    EXPECT_TRUE(PostProcIsEnabled());
    EXPECT_EQ(Resolved().enabledMask, c.qualifies ? 0xFFFFFFFFu : 0u);
    // Targets 1 to 3 only; 0 is the back buffer and 4 is never asked for.
    EXPECT_EQ(PostProcGetRenderTarget(0), nullptr);
    EXPECT_EQ(PostProcGetRenderTarget(4), nullptr);
    for (uint32_t i = 1; i <= 3; ++i)
      EXPECT_EQ(PostProcGetRenderTarget(i) != nullptr, c.qualifies) << i;
    PostProcShutdown();
    EXPECT_FALSE(PostProcIsEnabled());
  }
}

TEST_F(PostProcTest, TargetsAreQuarterAndFullSizeAndResizeInPlace) {
  PostProcInit();
  auto dims = [](uint32_t index) {
    uint32_t d[2] = {}, levels, flags;
    DdiTextureDescribe((uint32_t)IdOf(PostProcGetRenderTarget(index)), d, &levels, &flags);
    return std::vector<uint32_t>{d[0], d[1]};
  };
  EXPECT_EQ(dims(1), (std::vector<uint32_t>{256, 192}));
  EXPECT_EQ(dims(2), (std::vector<uint32_t>{256, 192}));
  EXPECT_EQ(dims(3), (std::vector<uint32_t>{1024, 768}));
  HGrTexture before[4] = {nullptr, PostProcGetRenderTarget(1), PostProcGetRenderTarget(2),
                          PostProcGetRenderTarget(3)};
  Metric(GR_METRIC_WIDTH, 800);
  Metric(GR_METRIC_HEIGHT, 600);
  ASSERT_TRUE(PostProcEnsureTargets());
  for (uint32_t i = 1; i <= 3; ++i)
    EXPECT_EQ(PostProcGetRenderTarget(i), before[i]) << i;
  EXPECT_EQ(dims(1), (std::vector<uint32_t>{200, 150}));
  EXPECT_EQ(dims(3), (std::vector<uint32_t>{800, 600}));
  // A zero (or too small) screen skips the chain without failing the set.
  Metric(GR_METRIC_WIDTH, 0);
  EXPECT_FALSE(PostProcEnsureTargets());
  Metric(GR_METRIC_WIDTH, 3);
  EXPECT_FALSE(PostProcEnsureTargets());
  EXPECT_FALSE(PostProcTargetsFailed());
  Metric(GR_METRIC_WIDTH, 800);
  EXPECT_TRUE(PostProcEnsureTargets());
}

// Targets are tested once per device frame count: again after a reset,
// never twice in one count. A refused target fails the set, which then
// stays off without asking the device until it is made again.
TEST_F(PostProcTest, TargetsAreTestedPerFrameCountAndAFailureSticks) {
  PostProcInit();
  rec.Clear();
  ASSERT_TRUE(PostProcEnsureTargets());
  EXPECT_TRUE(rec.Find(DDI_CMD_RENDER_TARGET).empty());
  rec.RaiseReset(GrDeviceGetId(GrDeviceFromHandle(device)));
  ASSERT_TRUE(PostProcEnsureTargets());
  EXPECT_EQ(TargetSwitches(), (std::vector<uint32_t>{3, 1, 2, 0}));

  rec.RaiseReset(GrDeviceGetId(GrDeviceFromHandle(device)));
  rec.SetResult(DDI_CMD_RENDER_TARGET, DDI_RESULT_FAILED);
  EXPECT_FALSE(PostProcEnsureTargets());
  EXPECT_TRUE(PostProcTargetsFailed());
  for (uint32_t i = 0; i < POSTPROC_TARGETS; ++i)
    EXPECT_EQ(PostProcGetRenderTarget(i), nullptr);
  rec.SetResult(DDI_CMD_RENDER_TARGET, DDI_RESULT_OK);
  rec.Clear();
  EXPECT_FALSE(PostProcEnsureTargets());
  EXPECT_TRUE(rec.records.empty());
  // Frames take the plain path meanwhile.
  PostProcSetBloom(0.5f, false);
  PostProcUpdate(0.016f);
  Render();
  EXPECT_TRUE(rec.Find(DDI_CMD_RENDER_TARGET).empty());
  PostProcInit();
  EXPECT_FALSE(PostProcTargetsFailed());
  EXPECT_NE(PostProcGetRenderTarget(3), nullptr);
}

TEST_F(PostProcTest, BaseSettingsResolveIntoTheActiveMask) {
  PostProcInit();
  struct Case {
    float bloom, tint, saturation;
    uint32_t mask;
  } cases[] = {
      {0, 0, 1, 0},
      {0, 0, 0.98f, 0},  // exactly full saturation is no effect
      {0, 0, 0.97f, 0x8},
      {1.0f / 512, 0, 1, 0},
      {0.002f, 0, 1, 0x1},
      {0, 0.002f, 1, 0x8},
      {0.5f, 0.5f, 0.5f, 0x9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bloom << " " << c.tint << " " << c.saturation);
    PostProcSetBloom(c.bloom, false);
    PostProcSetTint(c.tint, 0xFF102030, c.saturation);
    PostProcUpdate(0.016f);
    PostProcResolved r = Resolved();
    EXPECT_EQ(r.activeMask, c.mask);
    EXPECT_EQ(r.bloom, c.bloom);
    EXPECT_FLOAT_EQ(r.tintColor[0], 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(r.tintColor[2], 0x30 / 255.0f);
  }
}

TEST_F(PostProcTest, ScreenEffectFadesOverTheBaseAndEnds) {
  PostProcInit();
  PostProcSetBloom(0.2f, false);
  // Without a fade in, the next update drops the effect.
  PostProcEffectBloom(1.0f);
  PostProcUpdate(0.016f);
  EXPECT_EQ(Resolved().effectFlags, 0u);
  EXPECT_EQ(Resolved().bloom, 0.2f);

  // A tint starts at its values at once; bloom ramps from the base.
  PostProcEffectFadeIn(0.5f);
  PostProcEffectTint(0.75f, 0xFFFF0000, 0.5f);
  PostProcEffectBloom(1.0f);
  PostProcUpdate(0.016f);
  PostProcResolved r = Resolved();
  EXPECT_EQ(r.effectFlags, 0x9u);
  EXPECT_GT(r.fadeWeight, 0.0f);
  EXPECT_GT(r.bloom, 0.2f);
  EXPECT_LT(r.bloom, 0.25f);
  EXPECT_NEAR(r.tint[0], r.fadeWeight * 0.75f, 1e-6f);
  // A second call only moves the targets.
  PostProcEffectTint(0.0f, 0xFF00FF00, 1.0f);
  PostProcUpdate(0.016f);
  EXPECT_GT(Resolved().tint[0], 0.0f);
  for (int i = 0; i < 600; ++i)
    PostProcUpdate(0.016f);
  r = Resolved();
  EXPECT_NEAR(r.fadeWeight, 1.0f, 1e-3f);
  EXPECT_NEAR(r.bloom, 1.0f, 1e-2f);
  EXPECT_NEAR(r.tintColor[1], 1.0f, 1e-2f);
  EXPECT_EQ(r.activeMask, 0x1u);

  // Ended at once even while the weight is still moving.
  PostProcEffectFadeOut(2.0f);
  PostProcUpdate(0.016f);
  PostProcEffectFadeIn(0.2f);
  PostProcEffectMotionBlur(0.5f, 1.1f);
  PostProcEffectDistort(0.01f, 3.0f, 1.0f);
  PostProcUpdate(0.016f);
  EXPECT_EQ(Resolved().effectFlags, 0xFu);
  PostProcEffectFadeOut(0);
  PostProcUpdate(0.016f);
  r = Resolved();
  EXPECT_EQ(r.effectFlags, 0u);
  EXPECT_EQ(r.bloom, 0.2f);
  EXPECT_EQ(r.motionBlur[0], 0.0f);
  EXPECT_EQ(r.motionBlur[1], 1.0f);
  EXPECT_EQ(r.tint[0], 0.0f);
  EXPECT_EQ(r.tintColor[0], 1.0f);
}

// Which targets a frame draws into, in order, for each kind of frame.
TEST_F(PostProcTest, FramesRunThePassesTheirMaskAsksFor) {
  PostProcInit();
  HGrModel overlayModel = GrModelDuplicate(sceneModel);
  TArray<HGrModel> overlay, empty;
  overlay.Add(overlayModel);
  const std::vector<uint32_t> GLOW = {3, 1, 2, 1, 2, 1, 0};
  struct Case {
    const char *name;
    float bloom, saturation;
    uint32_t antialias;
    const TArray<HGrModel> *overlay;
    std::vector<uint32_t> switches;
    bool copiesBackBuffer;
  } cases[] = {
      {"nothing on: straight to the back buffer", 0, 1, 0, &empty, {}, false},
      {"bloom", 0.5f, 1, 0, nullptr, GLOW, false},
      {"saturation", 0, 0.5f, 0, nullptr, GLOW, false},
      {"an overlay alone copies the scene", 0, 1, 0, &overlay, {3, 0}, false},
      {"multisampled bloom resolves in the back buffer", 0.5f, 1, 4, nullptr, {1, 2, 1, 2, 1, 0},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Metric(GR_METRIC_ANTIALIAS, c.antialias);
    PostProcSetBloom(c.bloom, false);
    PostProcSetTint(0, 0xFFFFFFFF, c.saturation);
    PostProcUpdate(0.016f);
    Render(c.overlay);
    EXPECT_EQ(TargetSwitches(), c.switches);
    std::vector<const GrRecorded *> copies = rec.Find(DDI_CMD_COPY_BACK_BUFFER);
    EXPECT_EQ(copies.size(), c.copiesBackBuffer ? 1u : 0u);
    if (!copies.empty()) {
      EXPECT_EQ((int32_t)copies[0]->arg, IdOf(PostProcGetRenderTarget(3)));
    }
    EXPECT_EQ(PostProcActiveTarget(), nullptr);
  }
  // A debug drawing mode or shader level 0 turns the chain off.
  PostProcSetBloom(0.5f, false);
  PostProcUpdate(0.016f);
  GrDeviceSetDebugMode(device, 2);
  Render();
  EXPECT_TRUE(rec.Find(DDI_CMD_RENDER_TARGET).empty());
  GrDeviceSetDebugMode(device, 0);
  Metric(GR_METRIC_SHADER_LEVEL, 0);
  Render();
  EXPECT_TRUE(rec.Find(DDI_CMD_RENDER_TARGET).empty());
  HandleClose(overlayModel);
}

// Without the chain a grey quad over the screen stands in for the bloom;
// the caller's scene list is left as it was.
TEST_F(PostProcTest, PlainFramesBrightenByTheBloomQuad) {
  Metric(GR_METRIC_DEVICE_CAPS, 0x4000);
  PostProcInit();
  struct Case {
    float bloom;
    bool screen;
    uint32_t color;  // the quad's grey, 0 for none of the two looked for
  } cases[] = {
      {0, false, 0},
      {0.5f, false, 0x9F9F9F9F},  // floor(0.5 x 0.25 x 255 + 128)
      {0.5f, true, 0x8F8F8F8F},   // floor(0.5 x 0.125 x 255 + 128)
      {8.0f, false, 0},  // capped at white; the grey words above are absent
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bloom);
    PostProcSetBloom(c.bloom, c.screen);
    PostProcUpdate(0.016f);
    Render();
    EXPECT_EQ(scene.Count(), 1u);
    EXPECT_TRUE(rec.Find(DDI_CMD_RENDER_TARGET).empty());
    // The quad's colour travels in its draw record inside the batch.
    auto drawn = [&](uint32_t color) {
      for (const GrRecorded *r : rec.Find(DDI_CMD_DRAW_BATCH))
        for (size_t at = 0; at + 4 <= r->bytes.size(); at += 4)
          if (r->Get<uint32_t>(at) == color)
            return true;
      return false;
    };
    for (uint32_t grey : {0x9F9F9F9Fu, 0x8F8F8F8Fu})
      EXPECT_EQ(drawn(grey), grey == c.color) << std::hex << grey;
    EXPECT_EQ(rec.Find(DDI_CMD_DRAW_BATCH).empty(), false);
    GrDeviceEndFrame(device);
  }
}

TEST_F(PostProcTest, CombineConstantsFollowTheSettings) {
  PostProcInit();
  PostProcSetBloom(0.5f, false);
  PostProcSetTint(0.25f, 0xFF336699, 0.5f);
  PostProcUpdate(0.016f);
  Render();
  const float bloom = 0.5f * 0.98f + 0.008f, saturation = 0.5f * 0.98f + 0.008f;
  EXPECT_EQ(Constant(POSTPROC_CONST_BLOOM_AMOUNT),
            (std::vector<float>{bloom, bloom, bloom, bloom}));
  EXPECT_EQ(Constant(POSTPROC_CONST_SATURATION),
            (std::vector<float>{saturation, saturation, saturation, saturation}));
  std::vector<float> tint = Constant(POSTPROC_CONST_TINT_COLOR);
  std::vector<float> comp = Constant(POSTPROC_CONST_TINT_COLOR_COMP);
  EXPECT_FLOAT_EQ(tint[0], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(tint[2], 0x99 / 255.0f);
  EXPECT_EQ(tint[3], 0.25f);
  EXPECT_FLOAT_EQ(comp[1], 1 - 0x66 / 255.0f);
  EXPECT_EQ(comp[3], 0.25f);
  // The glow is read with the full-size reciprocal the downsample set.
  EXPECT_EQ(Constant(POSTPROC_CONST_SCREEN_DIMS_INV),
            (std::vector<float>{1.0f / 1024, 1.0f / 768, 0, 0}));
  EXPECT_EQ(Constant(POSTPROC_CONST_BLUR_PARAMS),
            (std::vector<float>{1.0f / 256, 1.0f / 192, 0, 1.0f}));
}

TEST_F(PostProcTest, PassModelsAreKeptUntilTheirInputsChange) {
  PostProcInit();
  HGrGeoset grid = PostProcGridGeoset();
  CGrGeoset *g = IGrGeosetFromHandle(grid);
  EXPECT_EQ(IGrGeosetGetVertexCount(g), 1600u);
  EXPECT_EQ(IGrGeosetGetIndexCount(g), 9126u);

  PostProcBlob copy = PostProcBuiltinBlob(POSTPROC_BLOB_COPY);
  HGrTexture a = PostProcGetRenderTarget(1), b = PostProcGetRenderTarget(3);
  HGrModel first = PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 1, &a, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 1, &a, false), first);
  CGrModel *model = IGrModelFromHandle(first);
  CGrMaterial *material = GrModelGetSubmodel(model, 0)->material;
  // Another source: the same model with a new material.
  EXPECT_EQ(PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 1, &b, false), first);
  EXPECT_NE(GrModelGetSubmodel(model, 0)->material, material);
  // The grid in place of the quad.
  PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 1, &b, true);
  EXPECT_EQ(GrModelGetSubmodel(model, 0)->geoset, g);
}

TEST_F(PostProcTest, MisuseIsAsserted) {
  PostProcInit();
  EXPECT_DEATH(PostProcCopy(POSTPROC_TARGET_BACK_BUFFER, POSTPROC_TARGET_GLOW_A),
               "GetDims\\(source\\) == s_renderTargets.GetDims\\(dest\\)");
  PostProcBlob copy = PostProcBuiltinBlob(POSTPROC_BLOB_COPY);
  HGrTexture none = nullptr;
  EXPECT_DEATH(PostProcGetPassModel(POSTPROC_SLOT_COPY, copy.bytes, copy.data, 0, &none, false),
               "texCount");
  PostProcBeginTarget(POSTPROC_TARGET_SCENE, 3, nullptr);
  EXPECT_DEATH(PostProcEnsureTargets(), "!s_activeRenderTarget");
  PostProcEndTarget();
  PostProcSetBloom(0.5f, true);
  PostProcSetTint(0.5f, 0xFFFFFFFF, 1);
  PostProcUpdate(0.016f);
  EXPECT_DEATH(Render(), "!s_bloomAddSmooth");
}

}  // namespace
