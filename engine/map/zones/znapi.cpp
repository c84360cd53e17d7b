// Zones: the object a map owns and its public calls.
#include "engine/map/zones/zones_internal.h"

// Zones are 16 tiles of partition cell a side: one level-4 cell.
constexpr uint32_t ZONE_PARTITION_TILES = 16;

// ZnConstructObject copies the value into each new Zones, so a later ZnSetDistanceFactor leaves
// objects already built unchanged.
static uint32_t s_distanceFactor = 1;

// A factor of 0 is stored as 1, so the getter and new objects never see zero.
void ZnSetDistanceFactor(uint32_t factor) {
  s_distanceFactor = factor ? factor : 1;
}

uint32_t ZnGetDistanceFactor() {
  return s_distanceFactor;
}

// With live false the partition is left out; ZnBloat builds such an object just to compute
// coverage.
Zones *ZnConstructObject(const float rect[4], uint32_t mapFlags, bool live) {
  // Measured once on a probe object: the byte distance from a ZoneDef to its link, which the name
  // table needs.
  static const uint32_t linkOffset = [] {
    ZoneDef probe;
    return (uint32_t)((char *)&probe.link - (char *)&probe);
  }();
  static const uint32_t nodeOffset = [] {
    IZones::Zone probe;
    return (uint32_t)((char *)&probe.node - (char *)&probe);
  }();
  Zones *zones = new Zones;
  zones->m_defArray.Add(nullptr);  // ids start at 1
  zones->m_defNames.SetLinkOffset(linkOffset, 8);
  zones->m_shapes.Reserve(3);
  zones->m_mapFlags = mapFlags;
  zones->m_distanceFactor = s_distanceFactor;
  zones->m_live = live;
  for (int i = 0; i < 4; ++i)
    zones->m_store.m_rect[i] = rect[i];
  ZnPropMapInit(zones);
  if (live) {
    ZoneStore *store = &zones->m_store;
    PartitionInit(&store->m_partition);
    store->m_partition.m_nodeOffset = nodeOffset;
    PartitionSetup(&store->m_partition, rect, ZONE_PARTITION_TILES);
    store->m_partitioned = true;
  }
  return zones;
}

Zones *ZnCreate(const float rect[4], uint32_t mapFlags) {
  return ZnConstructObject(rect, mapFlags, true);
}

// Also takes the half-filled object of a failed import and the unpartitioned one of a bloat.
void ZnDestroy(Zones *zones) {
  ASSERT(zones);
  // The props' models go first; their layers and records still exist.
  ZnPropMapDestroy(zones);
  // Zones are released while the partition and the definitions still exist; both are torn down
  // below.
  ZnZoneReleaseAll(zones);
  ZoneStore *store = &zones->m_store;
  if (store->m_partitioned) {
    PartitionRemoveAll(&store->m_partition);
    PartitionDestroy(&store->m_partition);
    store->m_partitioned = false;
  }
  ZnModelClear(zones);
  ZnGroundcoverClear(zones);
  ZnDefTableDestroy(zones);
  delete zones->m_ownTerrain;
  delete zones;
}

void ZnSetOcclusionFade(Zones *zones, uint32_t enabled) {
  ASSERT(zones);
  // The sense is inverted: enabling the fade clears cinematic.
  zones->m_propMap.cinematic = enabled ? 0 : 1;
}
