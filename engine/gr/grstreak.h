// Streaks: dynamic geometry of fading ribbons left behind moving pairs of
// points (the two edges of a ribbon, such as the base and the tip of a
// blade). Each emitter drops a cross-section (two points) every drop
// period into a ring; cross-sections drift with their own velocities, fade
// over the emitter's lifetime and leave from the tail, and the ribbon joins
// consecutive ones with quads. The newest cross-section always sits at the
// emitter's current points.
//
// Model building makes one streak object per model with streak records and
// adds an emitter per record; the values it passes come from the file, so
// bad ones are refused with a warning and a failure result. Emitter
// indices out of range and handles of another kind are programming errors
// and assert.
//
// Threads: the thread that drives the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

class CGrDynamic;
typedef HHandle HGrStreak;

// Emitter flags.
constexpr uint32_t GR_STREAK_OPAQUE = 1;         // alpha 255, no fade
constexpr uint32_t GR_STREAK_TEXTURE_FIXED = 2;  // texture fixed to the cross-sections
constexpr uint32_t GR_STREAK_BY_DISTANCE = 4;    // drops by distance moved, not time

// The object's vertices (two per cross-section of all its emitters) are
// addressed by 16-bit indices, so the rings of all emitters together hold
// at most half this many cross-sections.
constexpr uint32_t GR_STREAK_MAX_VERTICES = 65536;

// A streak object drawn with the transform in slot transformIndex.
HGrStreak GrStreakCreate(uint32_t transformIndex);
// Adds an emitter whose cross-sections live lifeTime (> 0) and are dropped
// every period (> 0) seconds, or every period units its point A moves with
// GR_STREAK_BY_DISTANCE; the texture repeats uScale times over a lifetime.
// Returns the emitter index, -1 when a value is refused or the rings would
// outgrow the 16-bit indices.
int32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float uScale,
                           uint32_t flags);
// Advances an emitter by dt seconds to its points A and B now, moving with
// the given velocities.
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float dt, const float pointA[3],
                           const float velocityA[3], const float pointB[3],
                           const float velocityB[3]);
// The ribbon's colour; its alpha scales the fade.
void GrStreakSetColor(HGrStreak streak, uint32_t emitter, const uint32_t *color);
// The box of all emitters' cross-sections becomes the object's bounds.
void GrStreakUpdateBounds(HGrStreak streak);

// The streak's object (no reference added), for the core's own units.
CGrDynamic *IGrStreakFromHandle(HGrStreak streak);
