// Zones: the map's terrain as population asks it.
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/zones/zones_internal.h"

namespace {

// Columns and rows of the zones count from the map's left and top edges,
// which the terrain keeps as its own; corners past the terrain's last one
// (a map rectangle not a whole number of tiles) take the last one.
class ZoneMapTerrain : public ZoneTerrain {
public:
  explicit ZoneMapTerrain(CTerrain *terrain) : m_terrain(terrain) {}

  const uint32_t *TileFlagTable(uint32_t *count) override {
    return TrnGetTileFlagTable(m_terrain, count);
  }
  uint32_t TileId(uint32_t column, uint32_t row) override {
    Clamp(&column, &row);
    return m_terrain->mapMgr.tileIds.At(column, row);
  }
  float CornerHeight(uint32_t column, uint32_t row) override {
    Clamp(&column, &row);
    return m_terrain->mapMgr.heights.At(column, row);
  }
  void Normal(const float point[2], float normal[3]) override {
    TrnQueryNormal(m_terrain, point, normal);
  }
  bool FullyLit(const float point[2]) override { return TrnQueryFullyLit(m_terrain, point); }
  float Altitude(const float point[2]) override {
    float altitude = 0;
    TrnQueryAltitude(m_terrain, TrnCircle{point[0], point[1], 0}, &altitude, nullptr);
    return altitude;
  }

private:
  void Clamp(uint32_t *column, uint32_t *row) const {
    if (*column > m_terrain->dimX)
      *column = m_terrain->dimX;
    if (*row > m_terrain->dimY)
      *row = m_terrain->dimY;
  }
  CTerrain *m_terrain;
};

}  // namespace

ZoneTerrain *ZnTerrainAdapterCreate(CTerrain *terrain) {
  return new ZoneMapTerrain(terrain);
}

void ZnSetTerrain(Zones *zones, CTerrain *terrain) {
  ASSERT(zones);
  delete zones->m_ownTerrain;
  zones->m_ownTerrain = terrain ? ZnTerrainAdapterCreate(terrain) : nullptr;
  zones->m_terrain = zones->m_ownTerrain;
}
