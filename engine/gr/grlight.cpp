#include "engine/gr/grlight.h"

#include "engine/gr/grlightpart.h"

HGrLight GrLightCreate(uint32_t, const uint8_t *, float) { return nullptr; }
HGrLight GrLightCreateInZone(HGrLightZone, uint32_t, const uint8_t *, float) { return nullptr; }
void GrLightEnable(HGrLight) {}
void GrLightDisable(HGrLight) {}
void GrLightSetDiffuse(HGrLight, const uint8_t *, float) {}
void GrLightSetAmbient(HGrLight, const uint8_t *, float) {}
void GrLightSetDirection(HGrLight, const float *, bool) {}
void GrLightSetPosition(HGrLight, const float *, bool) {}
void GrLightSetRange(HGrLight, float, float) {}
HGrLightZone GrLightZoneCreate(uint32_t) { return nullptr; }
void GrLightZoneSetPartition(HGrLightZone, const float *, uint32_t) {}
void GrLightZoneSetCurrent(HGrLightZone) {}
void GrLightZoneResetCurrent() {}
CGrLightZone *GrLightZoneGetCurrent() { return nullptr; }
CGrLightZone *GrLightZoneFromHandle(HGrLightZone) { return nullptr; }
void GrLightZoneAddRef(CGrLightZone *) {}
void GrLightZoneRelease(CGrLightZone *) {}
CGrLightZone *GrLightZoneDuplicate(CGrLightZone *) { return nullptr; }
uint32_t GrLightBindSlot(uint32_t, HGrLight, uint32_t) { return GR_LIGHT_SLOTS; }
bool GrLightGather(uint32_t, CGrLightZone *, CGrLightZone *, const GrBound *, bool, uint32_t *,
                   uint32_t *) {
  return true;
}
uint32_t GrLightGetAmbient() { return 0; }
void GrLightUnbindAll() {}
void GrLightFrameStats() {}
GrLightPartitionProcs GrLightSetPartitionProcs(const GrLightPartitionProcs &) { return {}; }
