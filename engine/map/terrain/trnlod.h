// A chunk's level of detail: the error and peak fields of its boxes, its
// vertices, the choice of the boxes to split for a camera, the crack-free
// triangulation of the leaf boxes with the stitching across chunk borders,
// and the index buffers.
//
// Threads: the UI thread; the module's scratch is shared by all terrains.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/terrain/trnchunkmgr.h"
#include "engine/map/terrain/trnupdate.h"

namespace ITerrain {
struct CTerrain;
}

// A level-of-detail vertex (format 0x105): position, normal, texture
// coordinate.
struct TrnLodVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

// A high-detail vertex (format 0xF05): position, normal, three blend
// texture coordinate pairs (the texturing's), chunk texture coordinate.
struct TrnHighVertex {
  float position[3];
  float normal[3];
  float blend[6];
  float uv[2];
};
constexpr uint32_t TRN_HIGH_VERTICES = 4096;
constexpr uint32_t TRN_HIGH_INDICES = 6144;

// The error of the box of e x e tiles at (x, y) of the heights (corner
// (x, y) of the grid first): how far its points lie from the two triangles
// that stand for it, 0 to 255.
uint8_t ComputeBoxError(const float *heights, uint32_t pitch, uint32_t e);

namespace ITerrain {

// Fields and vertices of a chunk from the terrain's heights.
void CUpdateComputeErrors(CTerrain *terrain, CChunk *chunk);
void CUpdateComputePeaks(CTerrain *terrain, CChunk *chunk);
// The chunk's 1089 vertices by vertex number.
void CUpdateBuildLodVertices(CTerrain *terrain, CChunk *chunk, TrnLodVertex *out);
// Four vertices a tile, tiles row by row.
void CUpdateBuildHighVertices(CTerrain *terrain, CChunk *chunk, TrnHighVertex *out);
// 1024 quads: quad q is 4q, 4q + 1, 4q + 2, 4q + 2, 4q + 1, 4q + 3.
void ChunkFillQuadIndices(uint16_t *indices);
// The chunk edge display: built while the terrain map's switch is on,
// closed when it is off.
void ChunkUpdateEdgeDisplay(CTerrain *terrain, CChunk *chunk);
// The normal of terrain point (x, y), not normalised.
void TerrainPointNormal(CTerrain *terrain, uint32_t x, uint32_t y, float normal[3]);

float LodMetric(const float camera[3], const float point[3]);
void ChunkChooseLevel(CTerrain *terrain, CChunk *chunk, const float camera[3],
                      TArray<ChunkCoord> *triangulate);
// Box map A from the camera; *changed and the edges whose detail changed.
void ChunkComputeBoxes(CTerrain *terrain, CChunk *chunk, const float camera[3], bool *changed,
                       uint32_t *changedEdges);

void ChunkTriangulate(CTerrain *terrain, CChunk *chunk, TArray<ChunkCoord> *triangulate,
                      TArray<StitchEntry> *stitch);
void ChunkAskNeighbours(CTerrain *terrain, CChunk *chunk, TArray<StitchEntry> *stitch);
void ChunkApplySplits(CTerrain *terrain, CChunk *chunk, uint32_t direction,
                      TArray<StitchEntry> *stitch);
void ChunkBuildIndices(CTerrain *terrain, CChunk *chunk);

// The chunk work of the level of detail for the update pass.
const TrnChunkWork *LodChunkWork();

}  // namespace ITerrain

// The level scale's reciprocal g is TrnGetLevelScale (trnupdate.h).
void LodReleaseStatics();
