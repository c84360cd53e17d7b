/*
 * Turns bloom, tint, distortion and motion blur settings into one frame's picture. Setters only
 * store targets in the file's static state; PostProcUpdate moves the followers, blends the screen
 * effect over the base by the weight in s_fade and leaves the results in s_bloom, s_tint and their
 * neighbours along with s_activeMask. PostProcRender then reads those results, so a setting shows
 * only after the next update. It picks DrawPlain when no pass is wanted or possible, and otherwise
 * fills the scene target, builds the glow and combines the two into the back buffer.
 */
#include "engine/services/postproc/postprocmanager.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/postproc_internal.h"

namespace {

// Capability bits 0x4000 and 0x80000 present, 0x200 absent, and 32 MiB of
// video memory.
constexpr uint32_t CAPS_MASK = 0x84200;
// Compared after masking, so bits outside CAPS_MASK do not matter: 0x184000 passes, while 0x84200
// fails on the bit that must be absent.
constexpr uint32_t CAPS_WANTED = 0x84000;
constexpr uint32_t VIDEO_MEMORY_MIN = 0x2000000;
// Below this a value counts as off.
constexpr float EPSILON = 1.0f / 512;
// A saturation of 0.98 or more counts as unchanged; 0.97 already turns the tint pass on.
constexpr float SATURATION_FULL = 0.98f;
constexpr uint32_t TARGET_BITS = 0xE;  // targets 1, 2 and 3
// Frame mask bit: an overlay is drawn over the scene in the back buffer.
constexpr uint32_t MASK_OVERLAY = 0x2;

// Draw mode of the overlay list: after the chain.
constexpr uint32_t DRAW_OVERLAY = 2;

bool s_initialised;
// Either 0 or all ones; PostProcRender ANDs it into the frame's mask, so 0 forces the plain path.
uint32_t s_enabledMask;
// Selects the screen-blend combine in the chain and halves the quad's brightening on the plain
// path. The tint passes assert that it is off.
bool s_bloomAddSmooth;

// The defaults are the neutral values: no bloom, motion blur as alpha 0 and zoom 1, tint as amount
// 0 and saturation 1. PostProcReset relies on this by assigning a fresh Base.
struct Base {
  float bloom = 0;
  float motionBlur[2] = {0, 1};
  float tint[2] = {0, 1};
  float tintColor[3] = {1, 1, 1};
};
Base s_base;

SmoothDamp s_fade = {1.0f, 0, 0, 0};
SmoothDamp s_bloomFx = {1.0f, 0, 0, 0};
SmoothDamp3 s_distortFx = {1.0f, {}, {}, {}};
SmoothDamp2 s_motionBlurFx = {1.0f, {}, {}, {}};
SmoothDamp2 s_tintFx = {1.0f, {}, {}, {}};
SmoothDamp3 s_tintColorFx = {1.0f, {}, {}, {}};
// A set bit means that kind's follower is already running, so a further call moves only its
// target. PostProcUpdate clears all bits once the fade has died away.
uint32_t s_effectFlags;
float s_distortPhase;

// This frame's values.
uint32_t s_activeMask;
float s_bloom;
float s_motionBlur[2] = {0, 1};
float s_tint[2] = {0, 1};
float s_tintColor[3] = {1, 1, 1};

HGrModel s_bloomQuad;
TArray<HGrModel> s_plainList;  // the scene list and the bloom quad, reused

// The top byte is ignored: 0xFF336699 gives 0.2, 0.4, 0.6.
void ColorOf(uint32_t argb, float out[3]) {
  out[0] = (float)(argb >> 16 & 0xFF) / 255.0f;
  out[1] = (float)(argb >> 8 & 0xFF) / 255.0f;
  out[2] = (float)(argb & 0xFF) / 255.0f;
}

// Stands in for the glow when the chain is off: a white quad over the
// screen whose grey brightens what is under it.
HGrModel BloomQuad() {
  // Built on first use and kept until PostProcShutdown. A failed build leaves the pointer null, so
  // the next call tries again.
  if (s_bloomQuad)
    return s_bloomQuad;
  HGrTexture texture = GrBuildSolidTexture(0xFFFFFFFF);
  const uint32_t op = 14, flags = 0x1A;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3E0, 15);
  const float rect[4] = {0, 0, 1, 1};
  s_bloomQuad = GrBuildQuadModel(rect, 1.0f, GR_BUILD_TEXCOORD_TEXTURE, material);
  // Only the local handles are dropped here; the finished model goes on using the material.
  HandleCloseSafe(texture);
  HandleCloseSafe(material);
  if (!s_bloomQuad)
    return nullptr;
  // The quad must cover the screen whatever camera is loaded, so its view is set under temporary
  // identity transforms and a 0 to 1 orthographic projection. The pops below give the caller its
  // own transforms back.
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW}) {
    GrTransformPush(t);
    GrTransformLoadIdentity(t);
  }
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 1.0f);
  GrModelSetView(s_bloomQuad);
  GrModelSetTransform(s_bloomQuad, 0);
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW})
    GrTransformPop(t, 1);
  return s_bloomQuad;
}

// Copies the base settings through unblended, for frames without a screen effect.
void ResolveBase() {
  s_bloom = s_base.bloom;
  s_motionBlur[0] = s_base.motionBlur[0];
  s_motionBlur[1] = s_base.motionBlur[1];
  s_tint[0] = s_base.tint[0];
  s_tint[1] = s_base.tint[1];
  for (uint32_t i = 0; i < 3; ++i)
    s_tintColor[i] = s_base.tintColor[i];
}

void DrawPlain(const TArray<HGrModel> &scene, uint32_t clearFlags, const uint32_t *color,
               bool debugMode) {
  const TArray<HGrModel> *list = &scene;
  // Any bloom above 0 counts here, not just one above EPSILON. BloomQuad comes last in the test,
  // so the quad is built only when needed, and a failed build just draws the scene without it.
  if (s_bloom > 0 && !debugMode && BloomQuad()) {
    float f = s_bloomAddSmooth ? 0.125f : 0.25f;
    // Bloom 0.5 gives floor(0.5 x 0.25 x 255 + 128) = 159, or 143 with the smaller factor. The sum
    // passes 255 at a bloom of about 2, hence the cap below, without which the value would spill
    // into the neighbouring bytes.
    float grey = std::floor(s_bloom * f * 255.0f + 128.0f);
    uint32_t g = grey > 255.0f ? 255u : (uint32_t)grey;
    uint32_t quadColor = g << 24 | g << 16 | g << 8 | g;
    GrModelSetColor(s_bloomQuad, &quadColor);
    // The caller's list is left alone: it may be drawn again next frame.
    s_plainList.Clear();
    s_plainList.Append(scene.Ptr(), scene.Count());
    s_plainList.Add(s_bloomQuad);
    list = &s_plainList;
  }
  GrDeviceClear(nullptr, clearFlags, color);
  GrDeviceDrawModels(nullptr, list->Count(), list->Ptr(), 0);
  GrDeviceFlush(nullptr);
}

}  // namespace

//============================================================================
// Life
//============================================================================

void PostProcInit() {
  // Cleared first, so that a repeated call on a device that no longer qualifies switches the chain
  // off.
  s_enabledMask = 0;
  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  uint32_t memory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDEO_MEMORY);
  if ((caps & CAPS_MASK) == CAPS_WANTED && memory >= VIDEO_MEMORY_MIN) {
    s_enabledMask = 0xFFFFFFFF;
    PostProcCreateTargets(TARGET_BITS);
  }
  s_initialised = true;
}

void PostProcShutdown() {
  PostProcDestroyTargets();
  PostProcReset();
  s_initialised = false;
  s_enabledMask = 0;
  HandleCloseSafe(s_bloomQuad);
  // Cleared so that a later BloomQuad builds a new model instead of returning the closed handle.
  s_bloomQuad = nullptr;
}

bool PostProcIsEnabled() {
  return s_initialised;
}

void PostProcReset() {
  // The smooth time is kept, since PostProcEffectFadeIn sets it anew. Values already resolved for
  // the frame also stay until the next PostProcUpdate.
  s_fade.current = s_fade.target = s_fade.velocity = 0;
  s_base = Base();
  s_bloomAddSmooth = false;
  s_effectFlags = 0;
}

void PostProcSetBloom(float amount, bool addSmooth) {
  s_base.bloom = amount;
  s_bloomAddSmooth = addSmooth;
}

void PostProcSetTint(float amount, uint32_t color, float saturation) {
  s_base.tint[0] = amount;
  s_base.tint[1] = saturation;
  ColorOf(color, s_base.tintColor);
}

//============================================================================
// The screen effect
//============================================================================

void PostProcEffectFadeIn(float smoothTime) {
  s_fade.smoothTime = smoothTime;
  // Leaves current and velocity alone, so a fade that was on its way out turns round smoothly from
  // where it is.
  s_fade.target = 1;
}

void PostProcEffectFadeOut(float smoothTime) {
  if (smoothTime == 0) {
    // The speed goes too, or a fade still rising would lift the weight
    // off 0 again at the next step and keep the effect alive.
    s_fade.target = s_fade.current = s_fade.velocity = 0;
    return;
  }
  s_fade.smoothTime = smoothTime;
  s_fade.target = 0;
}

void PostProcEffectBloom(float amount) {
  s_bloomFx.target = amount;
  if (!(s_effectFlags & POSTPROC_EFFECT_BLOOM)) {
    // The first call starts at the base bloom, so the base should be set beforehand; both the
    // follower and the fade weight then ease the change in.
    s_bloomFx.current = s_base.bloom;
    s_bloomFx.velocity = 0;
    s_effectFlags |= POSTPROC_EFFECT_BLOOM;
  }
}

void PostProcEffectDistort(float amplitude, float frequency, float speed) {
  s_distortFx.target[0] = amplitude;
  s_distortFx.target[1] = frequency;
  s_distortFx.target[2] = speed;
  if (!(s_effectFlags & POSTPROC_EFFECT_DISTORT)) {
    // Only the amplitude grows from 0. Frequency and speed start at their targets, so the ripple
    // swells without changing shape.
    s_distortFx.current[0] = 0;
    s_distortFx.current[1] = frequency;
    s_distortFx.current[2] = speed;
    for (float &v : s_distortFx.velocity)
      v = 0;
    s_distortPhase = 0;
    s_effectFlags |= POSTPROC_EFFECT_DISTORT;
  }
}

void PostProcEffectMotionBlur(float alpha, float zoom) {
  s_motionBlurFx.target[0] = alpha;
  s_motionBlurFx.target[1] = zoom;
  if (!(s_effectFlags & POSTPROC_EFFECT_MOTION_BLUR)) {
    // Starts at the requested values, unlike bloom, because the fade weight alone already brings
    // them in from the base.
    s_motionBlurFx.current[0] = alpha;
    s_motionBlurFx.current[1] = zoom;
    s_motionBlurFx.velocity[0] = s_motionBlurFx.velocity[1] = 0;
    s_effectFlags |= POSTPROC_EFFECT_MOTION_BLUR;
  }
}

void PostProcEffectTint(float amount, uint32_t color, float saturation) {
  s_tintFx.target[0] = amount;
  s_tintFx.target[1] = saturation;
  ColorOf(color, s_tintColorFx.target);
  if (!(s_effectFlags & POSTPROC_EFFECT_TINT)) {
    s_tintFx.current[0] = amount;
    s_tintFx.current[1] = saturation;
    s_tintFx.velocity[0] = s_tintFx.velocity[1] = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      s_tintColorFx.current[i] = s_tintColorFx.target[i];
      s_tintColorFx.velocity[i] = 0;
    }
    s_effectFlags |= POSTPROC_EFFECT_TINT;
  }
}

//============================================================================
// Per frame
//============================================================================

void PostProcUpdate(float seconds) {
  s_activeMask = 0;
  // Stepped before the test below, so a fade-in begun since the last update has a target above 0
  // and is not mistaken for a finished one.
  MathSmoothDamp(&s_fade, seconds);
  // Both halves are needed: a weight near 0 also occurs at the start of a fade-in, where the
  // target is 1 and the effect must live on.
  if (s_fade.current <= EPSILON && !(s_fade.target > 0)) {
    ResolveBase();
    // Dropping the flags makes the next effect call seed its follower afresh. It also discards an
    // effect that was set without a fade-in.
    s_effectFlags = 0;
  } else {
    // An active fade runs at twice the rate of its smooth time.
    MathSmoothDamp(&s_fade, seconds);
    float w = s_fade.current;
    if (s_effectFlags & POSTPROC_EFFECT_DISTORT) {
      MathSmoothDamp3(&s_distortFx, seconds);
      // Summing speed over time keeps the ripple continuous while the speed itself is changing;
      // multiplying total time by the current speed would make it jump.
      s_distortPhase += seconds * s_distortFx.current[2];
    }
    s_bloom = s_base.bloom;
    if (s_effectFlags & POSTPROC_EFFECT_BLOOM) {
      MathSmoothDamp(&s_bloomFx, seconds);
      // With base 0.2, follower 1.0 and weight 0.5 the bloom is 0.6; at weight 0 it is exactly the
      // base.
      s_bloom = s_base.bloom + (s_bloomFx.current - s_base.bloom) * w;
    }
    for (uint32_t i = 0; i < 2; ++i)
      s_motionBlur[i] = s_base.motionBlur[i];
    if (s_effectFlags & POSTPROC_EFFECT_MOTION_BLUR) {
      MathSmoothDamp2(&s_motionBlurFx, seconds);
      for (uint32_t i = 0; i < 2; ++i)
        s_motionBlur[i] =
            s_base.motionBlur[i] + (s_motionBlurFx.current[i] - s_base.motionBlur[i]) * w;
    }
    if (s_effectFlags & POSTPROC_EFFECT_TINT) {
      MathSmoothDamp2(&s_tintFx, seconds);
      MathSmoothDamp3(&s_tintColorFx, seconds);
      for (uint32_t i = 0; i < 2; ++i)
        s_tint[i] = s_base.tint[i] + (s_tintFx.current[i] - s_base.tint[i]) * w;
      // The colour walks from where it was, not from the base colour.
      for (uint32_t i = 0; i < 3; ++i)
        s_tintColor[i] += (s_tintColorFx.current[i] - s_tintColor[i]) * w;
    } else {
      for (uint32_t i = 0; i < 2; ++i)
        s_tint[i] = s_base.tint[i];
      for (uint32_t i = 0; i < 3; ++i)
        s_tintColor[i] = s_base.tintColor[i];
    }
  }
  if (s_bloom > EPSILON)
    s_activeMask |= POSTPROC_EFFECT_BLOOM;
  if (s_motionBlur[0] > EPSILON)
    s_activeMask |= POSTPROC_EFFECT_MOTION_BLUR;
  // Saturation shares the tint bit, so a frame may run the tint branch with a tint amount of 0;
  // PostProcRender sorts the two out.
  if (s_tint[0] > EPSILON || s_tint[1] < SATURATION_FULL)
    s_activeMask |= POSTPROC_EFFECT_TINT;
}

void PostProcRender(const TArray<HGrModel> &scene, const TArray<HGrModel> *overlay,
                    bool clearColor, const uint32_t *color) {
  bool haveOverlay = overlay && overlay->Count();
  uint32_t mask = s_activeMask;
  if (haveOverlay)
    mask |= MASK_OVERLAY;
  mask &= s_enabledMask;
  bool debugMode = GrDeviceGetDebugMode(nullptr) > 1;
  // Targets are checked only when some pass is wanted, so frames with an empty mask never touch
  // them.
  if (!GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL) || debugMode)
    mask = 0;
  else if (mask && !PostProcEnsureTargets())
    mask = 0;
  // 3 clears colour and depth, 2 depth alone.
  uint32_t clearFlags = clearColor ? 3 : 2;
  const uint32_t black = 0;
  if (!color)
    color = &black;

  if (!mask) {
    DrawPlain(scene, clearFlags, color, debugMode);
    return;
  }

  if (GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS) || (mask & POSTPROC_EFFECT_MOTION_BLUR)) {
    // Multisampled scenes resolve in the back buffer; motion blur lays the
    // previous frame (still in the scene target) over this one there.
    PostProcBeginTarget(POSTPROC_TARGET_BACK_BUFFER, clearFlags, color);
    PostProcDrawModelsToTarget(POSTPROC_TARGET_BACK_BUFFER, scene);
    if (mask & POSTPROC_EFFECT_MOTION_BLUR)
      PostProcMotionBlurPass(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER, s_motionBlur[0],
                             s_motionBlur[1]);
    // The passes below read the scene target, so the picture goes back there; it also serves as
    // the previous frame for the next motion blur.
    PostProcCopy(POSTPROC_TARGET_BACK_BUFFER, POSTPROC_TARGET_SCENE);
  } else {
    PostProcBeginTarget(POSTPROC_TARGET_SCENE, clearFlags, color);
    PostProcDrawModelsToTarget(POSTPROC_TARGET_SCENE, scene);
  }

  if (mask & (POSTPROC_EFFECT_BLOOM | POSTPROC_EFFECT_TINT)) {
    PostProcDownsample(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_GLOW_A);
    // Each round goes from A to B and back, so the result ends in GLOW_A, where the combines read
    // it.
    for (int round = 0; round < 2; ++round) {
      PostProcBlur1(POSTPROC_TARGET_GLOW_A, POSTPROC_TARGET_GLOW_B, 1.0f);
      PostProcBlur2(POSTPROC_TARGET_GLOW_B, POSTPROC_TARGET_GLOW_A, 1.0f);
    }
    const uint32_t scene3 = POSTPROC_TARGET_SCENE, glow = POSTPROC_TARGET_GLOW_A,
                   dest = POSTPROC_TARGET_BACK_BUFFER;
    // Tested through s_effectFlags because s_activeMask carries no distortion bit. It comes first
    // since this combine also takes the bloom and tint values. The weight scales only the
    // amplitude: 0.02 at weight 0.5 ripples by 0.01.
    if (s_effectFlags & POSTPROC_EFFECT_DISTORT) {
      PostProcCombineDistort(scene3, glow, dest, s_bloom, s_tint[0], s_tint[1], s_tintColor,
                             s_distortFx.current[0] * s_fade.current, s_distortFx.current[1],
                             s_distortPhase);
    } else if (mask & POSTPROC_EFFECT_TINT) {
      ASSERT_MSG(!s_bloomAddSmooth, "!s_bloomAddSmooth");
      // Any amount above 0 needs the tint colour; at exactly 0 only the saturation is left to
      // apply.
      if (s_tint[0] > 0)
        PostProcCombineTint(scene3, glow, dest, s_bloom, s_tint[0], s_tint[1], s_tintColor);
      else
        PostProcCombineSaturation(scene3, glow, dest, s_bloom, s_tint[1]);
    } else if (s_bloomAddSmooth) {
      PostProcCombineBloomScreen(scene3, glow, dest, s_bloom);
    } else {
      PostProcCombineBloom(scene3, glow, dest, s_bloom);
    }
  } else if (mask & MASK_OVERLAY) {
    // The scene was drawn off screen, so it must reach the back buffer before the overlay. Motion
    // blur alone needs no copy, as its picture is already there.
    PostProcCopy(POSTPROC_TARGET_SCENE, POSTPROC_TARGET_BACK_BUFFER);
  }

  // Ends the chain's target first, so that the overlay lands on the back buffer untouched by the
  // passes.
  PostProcEndTarget();
  if (haveOverlay) {
    GrDeviceDrawModels(nullptr, overlay->Count(), overlay->Ptr(), DRAW_OVERLAY);
    GrDeviceFlush(nullptr);
  }
}

// Reports the state as the last PostProcUpdate left it; effect flags and fade weight also reflect
// calls made since then.
void PostProcGetResolved(PostProcResolved *out) {
  out->activeMask = s_activeMask;
  out->effectFlags = s_effectFlags;
  out->enabledMask = s_enabledMask;
  out->bloom = s_bloom;
  for (uint32_t i = 0; i < 2; ++i) {
    out->motionBlur[i] = s_motionBlur[i];
    out->tint[i] = s_tint[i];
  }
  for (uint32_t i = 0; i < 3; ++i)
    out->tintColor[i] = s_tintColor[i];
  out->fadeWeight = s_fade.current;
}
