// The post-processing manager: decides once per drawn frame whether the
// scene goes straight to the back buffer or through the screen chain
// (bloom, saturation, tint, distortion, zoom motion blur), and keeps the
// chain's parameters: base settings the scene owner sets every frame, and
// one screen effect that scripted events fade in and out over them.
//
// Durations are in seconds, fractions in 0 to 1. Colours are ARGB values
// whose low three bytes are r, g, b.
//
// Threads: the thread that owns the graphics device. One instance per
// process.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdev.h"

// Qualifies the device and makes the render targets; again after an
// options change. Enabled afterwards even on a device that cannot run the
// chain (the frames then take the plain path).
void PostProcInit();
// Releases targets and pass models, resets every setting, disables.
void PostProcShutdown();
bool PostProcIsEnabled();
// Base settings and the effect back to their reset values.
void PostProcReset();

// Base settings, set every frame by the scene owner.
void PostProcSetBloom(float amount, bool addSmooth);
void PostProcSetTint(float amount, uint32_t color, float saturation);

// Advances the followers by seconds and resolves this frame's values.
void PostProcUpdate(float seconds);
// Draws the frame: the scene list, through the chain when it is on, then
// the overlay list (may be null) on top. clearColor says whether the back
// buffer's colour is cleared (to *color) or only its depth.
void PostProcRender(const TArray<HGrModel> &scene, const TArray<HGrModel> *overlay,
                    bool clearColor, const uint32_t *color);

// The screen effect: all kinds share one fade weight.
void PostProcEffectFadeIn(float smoothTime);
// 0 ends the effect at once.
void PostProcEffectFadeOut(float smoothTime);
void PostProcEffectBloom(float amount);
void PostProcEffectDistort(float amplitude, float frequency, float speed);
void PostProcEffectMotionBlur(float alpha, float zoom);
void PostProcEffectTint(float amount, uint32_t color, float saturation);
