// Zones: the prop map's level-0 blocks drawn as groundcover clusters. The
// prop map hands its blocks over through its cluster hooks; this unit keeps
// a cluster record for each block and the map's atlas beside it.
#include "base/rtl/prop.h"
#include "engine/map/zones/zngcover.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/model/model.h"

namespace {

ZnLightTextureProc s_lightProc;

// The props of the level-0 window and the terrain's light maps.
class ZnMapClusterSource : public ZoneClusterSource {
public:
  explicit ZnMapClusterSource(Zones *zones) : m_zones(zones) {}
  uint32_t CellProps(int32_t x, int32_t y, const ZoneProp **props) override {
    uint32_t count = 0, slots = 0;
    *props = ZnGetCellProps(m_zones, 0, x, y, &count, &slots);
    return *props ? count : 0;
  }
  HGrTexture LightTexture(uint32_t column, uint32_t row) override {
    const uint32_t tile[2] = {column, row};
    return s_lightProc ? s_lightProc(tile) : nullptr;
  }

private:
  Zones *m_zones;
};

// The model layer's groundcover parts; the dimensions come from the map
// file and the loaded textures keep their own.
void ModelClusterParts(uint32_t count, const char16_t *const *names, HGrGeoset *geosets,
                       uint32_t *textureCount, const Coord2u *, uint32_t *texIndex,
                       HGrTexture *textures, uint32_t *flags) {
  GetClusterInfo(count, names, geosets, textureCount, texIndex, textures, flags);
}

ZoneMapGcover *Gcover(Zones *zones) {
  ZonePropMap *map = &zones->m_propMap;
  if (!map->gcover) {
    ZoneMapGcover *g = new ZoneMapGcover;
    g->gcover.mapFlags = map->mapFlags;
    g->gcover.distanceFactor = map->distanceFactor;
    g->clusters.SetCount(map->clusters.Count());
    for (uint32_t i = 0; i < map->clusters.Count(); ++i) {
      g->clusters[i] = ZoneCluster{};
      map->clusters[i].data = &g->clusters[i];
    }
    map->gcover = g;
  }
  return map->gcover;
}

// Graphics objects are made on the interactive context only: a map
// converted elsewhere places its props for the path data and draws nothing.
bool CanDraw(Zones *zones) {
  return PropIsInteractive() && !zones->m_recording;
}

void BuildAtlas(Zones *zones) {
  if (!PropIsInteractive())
    return;
  ZnBuildGroundcoverAtlas(zones, &Gcover(zones)->gcover);
}

void Build(Zones *zones, ZoneClusterSlot *slot, int32_t x, int32_t y) {
  ZoneMapGcover *g = zones->m_propMap.gcover;
  // Without an atlas the map has no groundcover to draw.
  if (!g || !g->gcover.texTable.Count() || !slot->data || !CanDraw(zones))
    return;
  ZoneCluster *cluster = static_cast<ZoneCluster *>(slot->data);
  const ZoneLevel &level = zones->m_propMap.levels[0];
  ZnMapClusterSource source(zones);
  ZnBuildCluster(&g->gcover, &source, x, y, level.mapRect[0], level.mapRect[3], cluster);
  slot->model = cluster->model;
  slot->opacity = cluster->opacity;
}

void Release(Zones *, ZoneClusterSlot *slot) {
  if (ZoneCluster *cluster = static_cast<ZoneCluster *>(slot->data))
    ZnReleaseCluster(cluster);
  slot->model = nullptr;
  slot->opacity = 0;
}

void Update(Zones *zones, ZoneClusterSlot *slot, uint32_t, float) {
  ZoneMapGcover *g = zones->m_propMap.gcover;
  ZoneCluster *cluster = static_cast<ZoneCluster *>(slot->data);
  if (!g || !cluster || !cluster->model)
    return;
  ZnUpdateClusterFade(&g->gcover, cluster, zones->m_propMap.eye);
  slot->opacity = cluster->opacity;
  if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
    ZnSetClusterTexTransform(cluster);
}

void EndPass(Zones *zones, float elapsed, float swayRate) {
  ZoneMapGcover *g = zones->m_propMap.gcover;
  if (g && g->gcover.atlas)
    ZnSetWindConstant(&g->gcover, elapsed, swayRate);
}

const ZnClusterHooks GCOVER_HOOKS = {BuildAtlas, Build, Release, Update, EndPass};

}  // namespace

void ZnInstallGroundcover(ZnLightTextureProc lightProc) {
  s_lightProc = lightProc;
  if (!ZnGetClusterPartsProc())
    ZnSetClusterPartsProc(ModelClusterParts);
  ZnSetClusterHooks(&GCOVER_HOOKS);
}

void ZnMapClustersDestroy(Zones *zones) {
  ZonePropMap *map = &zones->m_propMap;
  ZoneMapGcover *g = map->gcover;
  if (!g)
    return;
  ZnReleaseClusters(&g->gcover, g->clusters.Ptr(), g->clusters.Count());
  for (uint32_t i = 0; i < map->clusters.Count(); ++i)
    map->clusters[i] = ZoneClusterSlot{nullptr, 0, nullptr};
  delete g;
  map->gcover = nullptr;
  map->m_propsInvalid = 1;
}
