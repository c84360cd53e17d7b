// The effect floater: one prepared image that flies along a key-framed path
// inside the HUD, growing or shrinking and fading as it goes, and tells its
// parent when it has arrived (GM_EFFECT_FLOATER_NOTIFY_DONE, once). The
// parent supplies the model and the three tracks (GmEffectFloaterCreate of
// gmskeffect.h) and decides what happens afterwards; until it destroys the
// floater, the last picture stays.
//
// With frame style GM_FLOATER_STYLE_RELATIVE, positions and sizes are
// fractions of the parent's size. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/game/gmskeffect.h"

enum : uint32_t { GM_FLOATER_STYLE_RELATIVE = 0x1000 };

// Curves of the key that ends a segment; anything else holds the start
// value until the key is reached.
enum : uint32_t {
  GM_FLOATER_CURVE_LINEAR = 1,
  GM_FLOATER_CURVE_EASE_IN = 2,   // the fraction cubed
  GM_FLOATER_CURVE_EASE_OUT = 3,  // the fraction's cube root
};

// Create argument: const GmEffectFloaterCreate *; every track needs a key.
int32_t GmEffectFloaterProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A scalar track as the create record gives it (times are segment
// durations) evaluated at t seconds from the start.
float GmEffectFloaterTrackValue(const GmEffectFloaterKey *keys, uint32_t count, float t);
