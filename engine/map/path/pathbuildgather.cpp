// Gathering the input of the path map build.
#include <cmath>

#include "base/rtl/log.h"
#include "engine/map/path/mapcoll.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathflood.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"

namespace {

// Turns the terrain, the collision outlines and the props into the flat lists of walls, portals
// and seeds that the map build reads. PathDataGather collects outline and prop points into one
// list, lets PathFloodTerrain write the terrain's walls straight into the input, then adds the
// terrain seeds and walks the points. The build consumes each list in ascending map order, so map
// 0 has to come first. A wall names its portal by position among its own map's portals, so the two
// are added together.
constexpr float GATHER_SEED_LIMIT = 131071.0f;

// The wall from a to b, stored top end first.
void GatherAddSegment(const PathPoint &a, const PathPoint &b, uint32_t portalBase,
                      PathBuildInput *input) {
  // The top end has the greater y, or the greater x when level: a wall from (0, 0) to (0, 10) is
  // stored as (0, 10) to (0, 0).
  bool reversed = b.y > a.y || (b.y == a.y && b.x >= a.x);
  const PathPoint &s = reversed ? b : a, &e = reversed ? a : b;
  PathSegment seg = {};
  seg.start[0] = s.x, seg.start[1] = s.y;
  seg.end[0] = e.x, seg.end[1] = e.y;
  seg.vector[0] = (double)e.x - (double)s.x;
  seg.vector[1] = (double)e.y - (double)s.y;
  // Dropped before its portal is added, so that a degenerate wall takes no portal index.
  if (!seg.vector[0] && !seg.vector[1]) {
    LogMsg(0, u"Degenerate pathing segment at (%g, %g)", seg.start[0], seg.start[1]);
    return;
  }
  seg.map = (uint16_t)a.map;
  seg.portal = -1;
  if (a.flags & PATH_POINT_PORTAL) {
    seg.portal = (int16_t)(input->portals.Count() - portalBase);
    uint8_t sides = 0;
    // The side bits depend on the wall's direction, so turning the wall round swaps them.
    if (a.flags & PATH_POINT_SIDE1)
      sides |= reversed ? 2 : 1;
    if (a.flags & PATH_POINT_SIDE2)
      sides |= reversed ? 1 : 2;
    input->portals.Add({(int16_t)a.map, a.linkMap, a.portalId, sides});
  }
  input->segments.Add(seg);
}

}  // namespace

bool PathDataAddTerrainSeeds(uint32_t count, const PathPortalPoint *seeds, PathBuildInput *input) {
  for (uint32_t i = 0; i < count; ++i) {
    float x = seeds[i].x, y = seeds[i].y;
    // Written as a negated range test so that NaN, which fails each comparison, is refused too.
    if (!(x < GATHER_SEED_LIMIT && x > -GATHER_SEED_LIMIT && y < GATHER_SEED_LIMIT &&
          y > -GATHER_SEED_LIMIT)) {
      LogMsg(2, u"Path: terrain seed point out of range");
      return false;
    }
    // Nearest integer, then down toward zero to a multiple of 4.
    int32_t sx = (int32_t)std::nearbyint(x) / 4 * 4;
    // -5.3 rounds to -5 and the integer division then gives -4; 7.5 rounds to 8 and stays 8.
    int32_t sy = (int32_t)std::nearbyint(y) / 4 * 4;
    input->seeds.Add({(double)sx, (double)sy, 0});
  }
  return true;
}

void PathDataAddPoints(const PathPoint *points, uint32_t count, PathBuildInput *input) {
  uint32_t portalBase = input->portals.Count();
  for (uint32_t i = 0; i < count; ++i) {
    const PathPoint &p = points[i];
    if (i && (uint16_t)p.map != (uint16_t)points[i - 1].map)
      portalBase = input->portals.Count();
    if (p.flags & PATH_POINT_SEED) {
      input->seeds.Add({p.x, p.y, (int16_t)p.map});
      continue;
    }
    // A run that does not end before the last point has nothing to join.
    if (!(p.flags & PATH_POINT_LAST) && i + 1 < count)
      GatherAddSegment(p, points[i + 1], portalBase, input);
  }
}

bool PathDataGather(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
                    uint32_t terrainSeedCount, const PathPortalPoint *terrainSeeds,
                    void *terrain, void *props, const MapCollision *collision,
                    MsProgress *, PathBuildInput *input) {
  uint32_t dims[2] = {0, 0};
  TArray<float> heights(4096);
  if (terrain)
    TrnGetHeights(static_cast<CTerrain *>(terrain), &dims[0], &dims[1], &heights);
  TArray<PathPoint> points(1024);
  TArray<PathPortalPoint> portalPoints(64);
  CollExportSegments(collision, &points, &portalPoints);
  if (props) {
    TArray<PropPathPoint> propPoints(1024);
    TArray<PropPoint> propPortals(64);
    PropsGetPathData(static_cast<const Props *>(props), &propPoints, &propPortals);
    for (uint32_t i = 0; i < propPoints.Count(); ++i) {
      const PropPathPoint &p = propPoints[i];
      points.Add({p.x, p.y, p.z, p.map, p.flags, p.portalId, p.linkMap});
    }
    for (uint32_t i = 0; i < propPortals.Count(); ++i)
      portalPoints.Add({propPortals[i].x, propPortals[i].y});
    uint32_t tableCount;
    const uint16_t *table = PropsGetMapTable(static_cast<const Props *>(props), &tableCount);
    input->mapTable.Append(table, tableCount);
  }
  // Without terrain both sides are 0 and the test passes. The 64-bit product keeps large
  // dimensions from wrapping.
  if (dims[0] * (uint64_t)dims[1] != heights.Count()) {
    LogMsg(2, u"Path: terrain heights do not match their dimensions");
    return false;
  }
  const float corner[2] = {rect[0], rect[3]};
  if (!PathFloodTerrain(paramsVersion, dims, heights.Ptr(), corner, paramsFlags & 1,
                        terrainSeedCount, terrainSeeds, portalPoints.Count(), portalPoints.Ptr(),
                        &input->segments))
    return false;
  // Tested before the outline walls are added, so that they cannot hide a missing terrain outline.
  if (!input->segments.Count()) {
    LogMsg(2, u"Path: the terrain has no walkable outline");
    return false;
  }
  if (!PathDataAddTerrainSeeds(terrainSeedCount, terrainSeeds, input))
    return false;
  // One walk: the props' walls of map 0 number their portals after the
  // collision outlines' ones.
  PathDataAddPoints(points.Ptr(), points.Count(), input);
  return true;
}
