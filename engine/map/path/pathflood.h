// The flood fill over the terrain's walkable region and the tile map of
// path map 0.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "engine/map/path/pathapi.h"

constexpr float PATH_TILE_SIZE = 96.0f;

// Clears the tiles of tileMap (dims[0] x dims[1], row 0 at corner y, rows
// running toward decreasing y) that the trapezoids of map 0 cover; corner
// = {minX, maxY}. Spans are cut at the map's edges.
void PathMarkTileMap(const PathState *path, const float corner[2], const uint32_t dims[2],
                     uint8_t *tileMap);
