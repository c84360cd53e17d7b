// The flood fill over the terrain's walkable region and the tile map of
// path map 0.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathpoint.h"

constexpr float PATH_TILE_SIZE = 96.0f;

// Clears the tiles of tileMap (dims[0] x dims[1], row 0 at corner y, rows
// running toward decreasing y) that the trapezoids of map 0 cover; corner
// = {minX, maxY}. Spans are cut at the map's edges.
void PathMarkTileMap(const PathState *path, const float corner[2], const uint32_t dims[2],
                     uint8_t *tileMap);

// Floods the walkable terrain from every seed across a triangle grid of
// PATH_TILE_SIZE cells (two triangles a cell), traces the outline of the
// flooded regions and appends it to segments as walls of map 0, then
// shuffles the whole list with a fixed seed, so that the same input always
// gives the same list. heights: dims[0] x dims[1] corner heights, row 0 at
// the map's top edge; corner = {minX, maxY}; flat: terrain at or above 0 is
// walkable whatever its slope. Portal points come in pairs, each pair a
// passage whose cells must stay walkable. False, with a log line, when the
// input cannot be traced (the list is then as it was).
bool PathFloodTerrain(uint32_t paramsVersion, const uint32_t dims[2], const float *heights,
                      const float corner[2], uint32_t flat, uint32_t seedCount,
                      const PathPortalPoint *seeds, uint32_t portalPointCount,
                      const PathPortalPoint *portalPoints, TArray<PathSegment> *segments);
