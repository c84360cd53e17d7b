// Mesh adjacency: for every side of every triangle of an indexed mesh, the
// triangle across it, matched once by vertex index and once by welded
// position, and the groups of vertices welded together. Each call keeps its
// own state, so builds may run on several threads at once.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MeshAdjacency {
  // Entry 3t + k: the triangle that has side k of triangle t (corner k to
  // corner k + 1) as a side in the opposite direction, or -1.
  TArray<int32_t> exact{64};
  TArray<int32_t> welded{64};
  // For each welded vertex of two or more members, in order of creation:
  // the member count, then the members in descending index order.
  TArray<uint16_t> groups{128};
};

// Welds vertices within `tolerance` of each other (the first 12 bytes of a
// vertex are its position) and fills *result. Returns 1 when some side
// occurs in the same direction in more than one triangle by welded vertices
// (the mesh is no clean two-sided surface there), else 0. Indices must be
// below vertexCount (asserted).
uint32_t MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void *vertex,
                            uint32_t indexCount, const uint16_t *index, float tolerance,
                            MeshAdjacency *result);
