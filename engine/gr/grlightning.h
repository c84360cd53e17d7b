// Lightning: dynamic geometry that draws short-lived jagged bolts from
// source points to target points. Each source fires at its own period at a
// random target it may reach; a bolt is a camera-facing ribbon from a
// random point of the source's shape to a random point of the target's,
// bent by a random midpoint displacement that is redrawn at the flicker
// rate, coloured by a ramp over its age and textured with a scrolling
// texture.
//
// Model building makes one lightning object per lightning record of a
// model file; the values it passes come from that file, so bad ones are
// refused with a warning and a failure result, never a fatal assertion.
// Indices out of range and handles of another kind are programming errors
// and assert.
//
// Threads: the thread that drives the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grcloud.h"

class CGrDynamic;
typedef HHandle HGrLightning;

//============================================================================
// Constants
//============================================================================

// Where on a source or target a bolt ends.
enum : uint32_t {
  GR_LIGHTNING_SHAPE_DISC = 0,        // disc of random radius in the X-Y plane
  GR_LIGHTNING_SHAPE_HEMISPHERE = 1,  // CloudRandomVector turned toward the other end
  GR_LIGHTNING_SHAPE_SPHERE = 2,      // CloudRandomVector
  GR_LIGHTNING_SHAPES = 3,
};

// Flags: add each bolt's random phase to its texture offset.
constexpr uint32_t GR_LIGHTNING_TEXTURE_PHASE = 1;

// Sources fire at most this often (seconds), and an update covers at most
// one second, so a stall never fires more than a second's worth of bolts.
constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;
constexpr float GR_LIGHTNING_MAX_STEP = 1.0f;
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;
constexpr uint32_t GR_LIGHTNING_RAMP_MAX_ENTRIES = 16;
// The object's vertices are addressed by 16-bit indices: a bolt that would
// take it past this many vertices is not fired.
constexpr uint32_t GR_LIGHTNING_MAX_VERTICES = 65536;

//============================================================================
// Lightning
//============================================================================

// A lightning object drawn with the transform in slot transformIndex.
// Bolts live a random time in lifetime (seconds), are reshaped
// flickerRate times a second (0 never), bend at numSegments (at least 1)
// inner points displaced by up to jitter times their length, are
// 2 x halfWidth wide, and repeat their texture every textureLength (> 0)
// units, scrolling scrollRate cycles a second. Null when a value is refused.
HGrLightning GrLightningCreate(uint32_t transformIndex, const GrCloudRange *lifetime,
                               float flickerRate, uint32_t numSegments, float scrollRate,
                               float textureLength, float halfWidth, float jitter, uint32_t flags);

// Adds a source at position that fires every period seconds (at least
// GR_LIGHTNING_MIN_PERIOD) at the targets of targetMask, from a point of
// its shape (GR_LIGHTNING_SHAPE_*) of size range. Returns its index, -1
// when a value is refused.
int32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period,
                             const GrCloudRange *range, const float position[3],
                             uint32_t targetMask);
// Adds a target; at most GR_LIGHTNING_MAX_TARGETS. Returns its index, -1
// when a value is refused or the object has no room.
int32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, const GrCloudRange *range,
                             const float position[3]);
// Updates a source and moves it to position; its live bolts start where
// they started plus the same offset. Refused values leave it unchanged.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          const GrCloudRange *range, const float position[3],
                          uint32_t targetMask);
// Updates a target and moves it; the bolts that hit it move their ends
// with it and keep their shapes.
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape,
                          const GrCloudRange *range, const float position[3]);
// Colour over a bolt's age, as a cloud's colour ramp, in a table of at most
// GR_LIGHTNING_RAMP_MAX_ENTRIES.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t rampKeyCount,
                             const float *rampTime, const uint32_t *rampColor);

// Advances the bolts by dt seconds (at most GR_LIGHTNING_MAX_STEP); the
// sources of sourceMask fire at the targets of targetMask. Non-zero while
// bolts live.
uint32_t GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask,
                           uint32_t targetMask);

// The lightning's object (no reference added), for the core's own units.
CGrDynamic *IGrLightningFromHandle(HGrLightning lightning);
