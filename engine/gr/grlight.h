// Lights and light zones. Directional and omni lights live in zones; model
// drawing asks, per submodel, which lights touch its bound and binds them
// into the back end's 32 hardware light slots, sending a light record
// (DDI_CMD_LIGHT) only when a slot gets a light it does not already hold.
// A zone may keep its ranged omni lights in a 2D spatial partition of the
// map (grlightpart.h) so that only nearby lights are examined.
//
// The world has a default zone, made by the first GrLightCreate; a zone
// lives while its handle, a model's reference or any of its lights does.
//
// Threads: the thread of the interactive event context only; reference
// counts change by interlocked operations.
#pragma once

#include <cstdint>
#include <limits>

#include "base/rtl/handle.h"

struct GrBound;
class CGrLightZone;
typedef HHandle HGrLight;
typedef HHandle HGrLightZone;

constexpr uint32_t GR_LIGHTTYPES = 2;
enum : uint32_t {
  GR_LIGHT_DIRECTIONAL = 0,
  GR_LIGHT_OMNI = 1,
};

// Zone flags: an exclusive zone's submodels never get the default zone's
// lights.
enum : uint32_t {
  GR_LIGHTZONE_EXCLUSIVE = 0x1,
};

// Hardware light slots; GrLightBindSlot answers GR_LIGHT_SLOTS for "none".
constexpr uint32_t GR_LIGHT_SLOTS = 32;

// The near and far distance of a light that reaches everything.
constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

//============================================================================
// Lights
//============================================================================

// Colours are three bytes r, g, b; a channel becomes intensity * byte / 255.
// A new light is enabled, unranged (near and far UNATTENUATING_NEAR_DIST),
// with a zero second colour and vector. A bad type asserts and gives null.
//
// In the default zone, which is made (and made current when no zone is)
// when there is none.
HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity);

void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);
// The first colour.
void GrLightSetDiffuse(HGrLight light, const uint8_t color[3], float intensity);
// The second colour.
void GrLightSetAmbient(HGrLight light, const uint8_t color[3], float intensity);
// Directional lights only. With useWorld the vector is first turned by the
// current world matrix; it is stored normalised.
void GrLightSetDirection(HGrLight light, const float dir[3], bool useWorld);
// Omni lights only. With useWorld the point is placed by the current world
// matrix, translation included.
void GrLightSetPosition(HGrLight light, const float pos[3], bool useWorld);
// Omni lights only. A finite far distance limits the light to the bounds
// that touch the box of that half size round its position.
void GrLightSetRange(HGrLight light, float nearDist, float farDist);

//============================================================================
// Zones
//============================================================================

// Flags GR_LIGHTZONE_*.
HGrLightZone GrLightZoneCreate(uint32_t flags);
// Null zone: the default zone. Replaces the zone's partition by one over
// bounds {x0, y0, x1, y1} with tileCount tiles per cell and moves the
// zone's ranged omni lights into it. Needs the partition service
// (GrLightSetPartitionProcs).
void GrLightZoneSetPartition(HGrLightZone zone, const float bounds[4], uint32_t tileCount);
void GrLightZoneSetCurrent(HGrLightZone zone);
// The default zone becomes current.
void GrLightZoneResetCurrent();
// No reference is added; null when no zone is current.
CGrLightZone *GrLightZoneGetCurrent();

// Zone references for models. FromHandle adds no reference and asserts
// "zonePtr" for a null handle.
CGrLightZone *GrLightZoneFromHandle(HGrLightZone zone);
void GrLightZoneAddRef(CGrLightZone *zone);
void GrLightZoneRelease(CGrLightZone *zone);
// A new zone with the source's flags, tile count, bounds and partition
// layout, holding a copy of each of its lights; the caller owns its one
// reference. The copies belong to the new zone and go with it. Null for a
// null source.
CGrLightZone *GrLightZoneDuplicate(CGrLightZone *zone);

//============================================================================
// Binding, for model drawing and the device
//============================================================================

// Binds one light into a slot whose bit is not in batchMask (a light still
// in its slot keeps it and sends nothing). Returns the slot, or
// GR_LIGHT_SLOTS when none is free.
uint32_t GrLightBindSlot(uint32_t deviceId, HGrLight light, uint32_t batchMask);
// Binds the lights of ownZone, then of zone (or of the current zone when
// zone is null), then of the default zone (unless the zone before was the
// default zone or exclusive) that touch bound; omni lights only with
// includeOmni. *slotMask gets the slots of this call, which also join
// *batchMask. False when a light found no free slot: the lights bound so far
// stay in both masks.
bool GrLightGather(uint32_t deviceId, CGrLightZone *zone, CGrLightZone *ownZone,
                   const GrBound *bound, bool includeOmni, uint32_t *slotMask,
                   uint32_t *batchMask);
// The ambient colour of every draw batch (ARGB; stays 0).
uint32_t GrLightGetAmbient();
// Empties every slot; each light is sent again when next bound. Runs when a
// device's sub-frame closes.
void GrLightUnbindAll();
// Adds the frame's largest per-zone light count to GR_COUNTER_ZONE_LIGHTS
// and starts the next frame's count. Runs at the end of every frame.
void GrLightFrameStats();
