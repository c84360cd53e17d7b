// Locating points on the path maps and the A* search over trapezoids.
//
// Threads: the thread that owns the map; a search uses the scratch of its
// path state, so two on one state must not overlap.
#pragma once

#include <cstdint>

#include "engine/map/path/pathapi.h"

// Beyond this distance from every trapezoid a point is off its path map.
constexpr float PATH_BUFFER_DISTANCE = 50.0f;

// Exact location: the trapezoid the query graph leads to, or null.
PathTrapezoid *FindTrapezoid(PathState *path, const PathPos &point);
// The trapezoid containing the point or else the nearest within 50 units.
PathTrapezoid *FindBufferTrapezoid(PathState *path, const PathPos &point);
// FindTrapezoid, else FindBufferTrapezoid with the point snapped onto the
// trapezoid found. located gets the point (snapped), its map and the
// trapezoid, or the point unchanged with a null trapezoid.
PathTrapezoid *PathLocate(PathState *path, const PathPos &point, PathPos *located);
// 0 strictly inside, else the squared distance to the nearest edge.
float PathTrapezoidDistSq(const float point[2], const PathTrapezoid &trapezoid);

// Up to maxCount points (the start never among them) of a route from start
// toward goal no longer than maxDistance; maxCount > 0.
void PathSearch(PathState *path, const PathPos &start, const PathPos &goal, float maxDistance,
                uint32_t maxCount, uint32_t *pathCount, PathPos *pathArray);

// ---------------------------------------------------------------------------
// The walks the search hands its result to (pathfunnel.cpp, pathwalk.cpp)

// Pulls the chain of search nodes (each node's parent names the next
// trapezoid) from start to target into corner points.
void PathFind(PathState *path, const PathPos &start, const PathPos &target, uint32_t maxCount,
              uint32_t *pathCount, PathPos *pathArray);
// Moves from start along a unit direction for length units.
void PathWalkDirection(PathState *path, const PathPos &start, const float direction[2],
                       float length, bool stopAtFirstBlock, uint32_t maxCount,
                       uint32_t *pathCount, PathPos *pathArray);
