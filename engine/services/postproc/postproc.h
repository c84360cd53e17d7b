// Screen passes: the render targets of the post-processing chain, a cache
// of full-screen pass models over built-in materials, and the passes
// themselves (downsample, two blurs, copy, zoom motion blur and five
// combines). The manager (postprocmanager.h) chooses which run each frame.
//
// Targets: 0 the back buffer (never a texture), 1 and 2 a quarter of the
// screen on each side, 3 and 4 the whole screen.
//
// Threads: the thread that owns the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"

enum : uint32_t {
  POSTPROC_TARGET_BACK_BUFFER = 0,
  POSTPROC_TARGET_GLOW_A = 1,  // quarter size
  POSTPROC_TARGET_GLOW_B = 2,  // quarter size
  POSTPROC_TARGET_SCENE = 3,   // full size: the scene, which map materials read
  POSTPROC_TARGET_SPARE = 4,   // full size
  POSTPROC_TARGETS = 5,
};

//============================================================================
// Targets
//============================================================================

// Adds the targets of the bits (1 << index) to the wanted set, clears a
// failure and makes the set ready.
void PostProcCreateTargets(uint32_t targetBits);
// Closes the targets and the pass models; the set wants nothing after.
void PostProcDestroyTargets();
// Makes the set ready for this frame: (re)made after a change of screen
// size, tested once per device frame count. False when it cannot be; a
// failed set stays off until PostProcCreateTargets. No target may be active.
bool PostProcEnsureTargets();
// No reference added; null for the back buffer and targets never made.
HGrTexture PostProcGetRenderTarget(uint32_t index);

// Activates the target and clears it (clear flags as GrDeviceClear's).
void PostProcBeginTarget(uint32_t index, uint32_t clearFlags, const uint32_t *color);
// Activates the target and draws the models as a scene.
void PostProcDrawModelsToTarget(uint32_t index, const TArray<HGrModel> &models);
// Back to the back buffer when a target is active.
void PostProcEndTarget();

//============================================================================
// Passes: source target(s) to a destination target
//============================================================================

void PostProcDownsample(uint32_t source, uint32_t dest);
// Separable blur along x (1) and y (2); scale spreads the taps.
void PostProcBlur1(uint32_t source, uint32_t dest, float scale);
void PostProcBlur2(uint32_t source, uint32_t dest, float scale);
// From the back buffer this is a device copy into a target of its size.
void PostProcCopy(uint32_t source, uint32_t dest);
// The source zoomed about the centre by 1 / (2 - zoom), blended over the
// destination by alpha.
void PostProcMotionBlurPass(uint32_t source, uint32_t dest, float alpha, float zoom);
// Combines of the scene and its glow (a quarter-size target).
void PostProcCombineBloom(uint32_t scene, uint32_t glow, uint32_t dest, float bloom);
void PostProcCombineBloomScreen(uint32_t scene, uint32_t glow, uint32_t dest, float bloom);
void PostProcCombineSaturation(uint32_t scene, uint32_t glow, uint32_t dest, float bloom,
                               float saturation);
// color: r, g, b in 0 to 1.
void PostProcCombineTint(uint32_t scene, uint32_t glow, uint32_t dest, float bloom, float amount,
                         float saturation, const float color[3]);
// As the tint, drawn on a grid whose vertices ripple on screen.
void PostProcCombineDistort(uint32_t scene, uint32_t glow, uint32_t dest, float bloom,
                            float amount, float saturation, const float color[3],
                            float amplitude, float frequency, float phase);
