// Zones: the object a map owns and its public calls.
#include "engine/map/zones/zones_internal.h"

static uint32_t s_distanceFactor = 1;

void ZnSetDistanceFactor(uint32_t factor) {
  s_distanceFactor = factor ? factor : 1;
}

uint32_t ZnGetDistanceFactor() {
  return s_distanceFactor;
}

Zones *ZnConstructObject(const float rect[4], uint32_t mapFlags, bool live) {
  Zones *zones = new Zones;
  zones->m_defArray.Add(nullptr);  // ids start at 1
  zones->m_shapes.Reserve(3);
  zones->m_mapFlags = mapFlags;
  zones->m_distanceFactor = s_distanceFactor;
  zones->m_live = live;
  for (int i = 0; i < 4; ++i)
    zones->m_store.m_rect[i] = rect[i];
  return zones;
}

Zones *ZnCreate(const float rect[4], uint32_t mapFlags) {
  return ZnConstructObject(rect, mapFlags, true);
}

void ZnDestroy(Zones *zones) {
  ASSERT(zones);
  ZnZoneReleaseAll(zones);
  ZnModelClear(zones);
  ZnGroundcoverClear(zones);
  ZnDefTableDestroy(zones);
  delete zones;
}
