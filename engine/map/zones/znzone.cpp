// Zones: the coverage bitmaps that let population skip chunks outside a zone
// and the exact test for chunks wholly inside one.
#include <cmath>
#include <cstring>

#include "engine/map/zones/zones_internal.h"

// Classifies each cell of the zone's bounding rectangle by testing its four sides against the
// zone's BSP, which must therefore be built first. Codes take two bits, four cells to a byte, and
// go at the end of the coverage array that all zones of the store share.
void ZnCoverageBuild(ZoneStore *store, IZones::Zone *zone) {
  ASSERT(zone->vertexCount > 0);
  const ZoneVertex *v = &store->m_vertices[zone->firstVertex];
  float minx = v[0].x, miny = v[0].y, maxx = v[0].x, maxy = v[0].y;
  for (uint32_t i = 1; i < zone->vertexCount; ++i) {
    if (v[i].x < minx)
      minx = v[i].x;
    if (v[i].x > maxx)
      maxx = v[i].x;
    if (v[i].y < miny)
      miny = v[i].y;
    if (v[i].y > maxy)
      maxy = v[i].y;
  }

  // Clipped to the map; a bound that is not a number falls back to the map's.
  const float *rect = store->m_rect;
  const float cell = (float)ZONE_COVERAGE_CELL;
  // Each bound is held inside the map, so that a zone far outside it (or
  // with vertices that are not numbers) cannot overflow the cell indices.
  auto clamp = [](float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; };
  // Low bounds round down and high bounds round up, so a cell the bounding box only partly covers
  // is still in the bitmap.
  int32_t x0 = (int32_t)std::floor(clamp(minx, rect[0], rect[2]) / cell);
  int32_t y0 = (int32_t)std::floor(clamp(miny, rect[1], rect[3]) / cell);
  int32_t x1 = (int32_t)std::ceil(clamp(maxx, rect[0], rect[2]) / cell);
  int32_t y1 = (int32_t)std::ceil(clamp(maxy, rect[1], rect[3]) / cell);
  // A zone wholly outside the map gets an empty bitmap rather than a
  // negative size.
  if (x1 < x0)
    x1 = x0;
  if (y1 < y0)
    y1 = y0;
  // The width goes up to a multiple of four so that each row fills whole bytes: 5 cells become 8,
  // or 2 bytes a row. The right edge moves with it and may pass the zone's own bounds.
  int32_t width = (x1 - x0 + 3) / 4 * 4;
  x1 = x0 + width;

  uint32_t rowBytes = (uint32_t)width / 4;
  uint32_t offset = store->m_coverage.Count();
  uint32_t bytes = rowBytes * (uint32_t)(y1 - y0);
  uint8_t *bits = store->m_coverage.Grow(bytes);
  // The codes are OR-ed in below, so the bytes must start at zero.
  if (bytes)
    memset(bits, 0, bytes);
  // An offset is kept rather than a pointer, as later zones append to the same array.
  zone->coverageOffset = (int32_t)offset;
  zone->coverageRect[0] = x0;
  zone->coverageRect[1] = y0;
  zone->coverageRect[2] = x1;
  zone->coverageRect[3] = y1;

  float y = (float)(y0 * ZONE_COVERAGE_CELL);
  for (int32_t j = y0; j < y1; ++j, y += cell) {
    float x = (float)(x0 * ZONE_COVERAGE_CELL);
    for (int32_t i = x0; i < x1; ++i, x += cell) {
      // Each side is a start point and an extent: the two horizontal ones run right, the two
      // vertical ones run from y + cell back to y.
      const ZoneSegment sides[4] = {
          {x, y, cell, 0},
          {x, y + cell, cell, 0},
          {x, y + cell, 0, -cell},
          {x + cell, y + cell, 0, -cell},
      };
      uint32_t code = 0;
      bool allInside = true;
      for (const ZoneSegment &side : sides) {
        bool any, all;
        ZnBspSegmentTest(store, zone, side, &any, &all);
        // A side that is partly inside is crossed by the zone's edge, which settles the cell
        // without testing the other sides.
        if (any && !all) {
          code = ZONE_COVERAGE_BOUNDARY;
          break;
        }
        allInside = allInside && all;
      }
      // No side was mixed. If not all are inside, the corner at (x, y) decides between boundary
      // and a code left at 0.
      if (!code) {
        const float corner[2] = {x, y};
        if (allInside)
          code = ZONE_COVERAGE_INSIDE;
        else if (ZnBspPointInside(store, zone, corner))
          code = ZONE_COVERAGE_BOUNDARY;
      }
      uint32_t column = (uint32_t)(i - x0);
      // The first column of a byte sits in its top bits: column 5 goes to byte 1, shifted by 4.
      // ZnChunkCoverage reads with the same formula, so the two must change together.
      store->m_coverage[offset + (uint32_t)(j - y0) * rowBytes + column / 4] |=
          (uint8_t)(code << (6 - 2 * (column & 3)));
    }
  }
}

// Turns the chunk into a half-open range of coverage cells and combines their codes. From level 1
// up a chunk spans 2^(level-1) cells a side: level 3, x = 2 covers columns 8 to 11.
uint32_t ZnChunkCoverage(const ZoneStore *store, const IZones::Zone *zone, uint32_t level, int32_t x,
                         int32_t y) {
  int32_t cx0, cy0, cx1, cy1;
  if (level >= 1) {
    int32_t span = 1 << (level - 1);
    cx0 = x * span;
    cy0 = y * span;
    cx1 = cx0 + span;
    cy1 = cy0 + span;
  } else {
    // Two level-0 cells per coverage cell; the shift floors, so that cells
    // left of or below the origin find their own coverage cell.
    cx0 = x >> 1;
    cy0 = y >> 1;
    cx1 = cx0 + 1;
    cy1 = cy0 + 1;
  }

  const int32_t *rect = zone->coverageRect;
  int32_t ax0 = cx0 > rect[0] ? cx0 : rect[0];
  int32_t ay0 = cy0 > rect[1] ? cy0 : rect[1];
  int32_t ax1 = cx1 < rect[2] ? cx1 : rect[2];
  int32_t ay1 = cy1 < rect[3] ? cy1 : rect[3];
  // This also catches an empty bitmap, whose rectangle has no width or height, before any byte is
  // read.
  if (ax0 >= ax1 || ay0 >= ay1)
    return ZONE_COVERAGE_OUTSIDE;

  // Whole-byte rows are assumed here, so a rectangle handed to ZnZoneAdd must also be a multiple
  // of four cells wide.
  uint32_t rowBytes = (uint32_t)(rect[2] - rect[0]) / 4;
  bool anyInside = false;
  for (int32_t j = ay0; j < ay1; ++j) {
    for (int32_t i = ax0; i < ax1; ++i) {
      uint32_t column = (uint32_t)(i - rect[0]);
      uint32_t index = (uint32_t)zone->coverageOffset + (uint32_t)(j - rect[1]) * rowBytes + column / 4;
      uint32_t code = (store->m_coverage[index] >> (6 - 2 * (column & 3))) & 3;
      if (code == ZONE_COVERAGE_BOUNDARY)
        return ZONE_COVERAGE_BOUNDARY;
      if (code == ZONE_COVERAGE_INSIDE)
        anyInside = true;
    }
  }
  if (!anyInside)
    return ZONE_COVERAGE_OUTSIDE;
  // Cells beyond the rectangle have no code, so a chunk reaching past it is at best boundary. With
  // columns 8 to 11 stored, a level-4 chunk over 8 to 15 is boundary even if all its stored cells
  // are inside.
  bool clipped = ax0 != cx0 || ay0 != cy0 || ax1 != cx1 || ay1 != cy1;
  return clipped ? ZONE_COVERAGE_BOUNDARY : ZONE_COVERAGE_INSIDE;
}

// The store keeps the zone until ZnZoneReleaseAll deletes it, so callers must not. The vertices
// are copied in first because the BSP and coverage builds find them through firstVertex.
IZones::Zone *ZnZoneAdd(Zones *zones, uint32_t defId, const ZoneVertex *vertices, uint32_t vertexCount,
                        int32_t seed, float refAltitude, int32_t coverageOffset,
                        const int32_t coverageRect[4]) {
  ZoneStore *store = &zones->m_store;
  IZones::Zone *zone = new IZones::Zone{};
  zone->seed = seed;
  zone->refAltitude = refAltitude;
  zone->vertexCount = vertexCount;
  zone->firstVertex = store->m_vertices.Append(vertices, vertexCount);
  ZnBspBuild(store, zone);
  // With -1 the bitmap is computed here and coverageRect may be null. Otherwise the offset must
  // point at codes in the store's coverage array, and the rectangle is copied.
  if (coverageOffset == -1) {
    ZnCoverageBuild(store, zone);
  } else {
    zone->coverageOffset = coverageOffset;
    memcpy(zone->coverageRect, coverageRect, sizeof zone->coverageRect);
  }
  // Id 0 means a zone without a definition; any other id must name an entry of the array. The
  // reference taken here is given back in ZnZoneReleaseAll.
  if (defId) {
    if (defId < zones->m_defArray.Count())
      zone->def = zones->m_defArray[defId];
    ASSERT(zone->def);
    ++zone->def->refCount;
  }
  store->m_zones.Add(zone);
  // The partition gets the plain bounding box of the vertices, neither clipped to the map nor
  // rounded to cells.
  if (store->m_partitioned) {
    const ZoneVertex *v = &store->m_vertices[zone->firstVertex];
    float bounds[4] = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (uint32_t i = 1; i < vertexCount; ++i) {
      bounds[0] = v[i].x < bounds[0] ? v[i].x : bounds[0];
      bounds[1] = v[i].y < bounds[1] ? v[i].y : bounds[1];
      bounds[2] = v[i].x > bounds[2] ? v[i].x : bounds[2];
      bounds[3] = v[i].y > bounds[3] ? v[i].y : bounds[3];
    }
    PartitionInsert(&store->m_partition, zone, bounds);
  }
  return zone;
}

void ZnZoneReleaseAll(Zones *zones) {
  ZnDefPurge(zones);
  ZoneStore *store = &zones->m_store;
  for (uint32_t i = 0; i < store->m_zones.Count(); ++i) {
    IZones::Zone *zone = store->m_zones[i];
    if (store->m_partitioned)
      PartitionRemove(&store->m_partition, zone);
    // Only the reference is dropped; the definition itself is not deleted in this loop.
    if (ZoneDef *def = zone->def) {
      ASSERT(def->refCount);
      --def->refCount;
    }
    delete zone;
  }
  store->m_zones.SetCount(0);
}
