// Mesh reduction by edge collapse: simplifies an indexed triangle mesh by
// moving vertices onto their neighbours, cheapest collapse first by the
// quadric error of the surface around both ends (plus a texture-mapping
// error when the vertices carry texture coordinates). The vertices are not
// changed; the result is a new index list over the surviving vertices.
// Each call keeps its own state, so reductions may run on several threads.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/services/meshreduce/meshadj.h"

// Collapses while the cheapest priority is below costLimit and appends the
// remaining triangles to *out. The adjacency must be built for the same
// mesh; locked vertices never move. Listed vertices beyond the vertex count
// are ignored. The callers pass 100 for both weights.
void MeshReduce(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                const uint16_t *indices, uint32_t lockedCount, const uint16_t *locked,
                const MeshAdjacency *adjacency, float costLimit, float boundaryWeight,
                float seamWeight, TArray<uint16_t> *out);

// As MeshReduce once for each of the limits, into the list of the same
// place, for the work of one: the collapses taken below a lower limit are
// the first of those taken below a higher one.
void MeshReduceLimits(uint32_t grFvf, uint32_t vertexCount, const void *vertices,
                      uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                      const uint16_t *locked, const MeshAdjacency *adjacency, uint32_t limitCount,
                      const float *costLimits, float boundaryWeight, float seamWeight,
                      TArray<uint16_t> *const *outs);

// As MeshReduce, performing (indexCount / 3 - targetTriangles) / 2 collapse
// steps (none when the target is not below the triangle count), so that
// about the target number of triangles remains.
void MeshReduceToCount(uint32_t grFvf, uint32_t vertexCount, const void *vertices,
                       uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                       const uint16_t *locked, const MeshAdjacency *adjacency,
                       uint32_t targetTriangles, float boundaryWeight, float seamWeight,
                       TArray<uint16_t> *out);
