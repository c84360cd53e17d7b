// Geosets: static geometry in one vertex format, 16-bit triangle indices and
// a division of the vertices into groups, each drawn with its own world
// matrices. Besides holding geometry, a geoset answers where a thin ray, a
// cone or a cylinder first meets one of its front-facing triangles.
//
// Geometry often comes from files: creation checks every index against the
// vertices in use and every group index against the group count, and
// refuses a geoset that fails (null handle, null object) rather than trust
// it.
//
// Threads: the thread that drives the graphics device. The queries share
// process-wide scratch arrays and must not run on two threads at once.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

struct GrBound;
struct GrMatrix;
class CGrGeoset;
class GrIdObject;
typedef HHandle HGrGeoset;

// Creation flags: the geoset takes the caller's heap block (MEM_ALLOC)
// instead of copying it, and frees it later, also when creation is refused.
enum : uint32_t {
  GR_GEOSET_TAKE_INDICES = 0x1,
  GR_GEOSET_TAKE_VERTICES = 0x2,
};

//============================================================================
// Handles
//============================================================================

// One group, one transform, transform index 0. Null when refused.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                         uint32_t indexCount, const uint16_t *indices, uint32_t flags);
// Vertices sorted by group, each carrying its group index (GR_FVF_GROUP)
// when there is more than one group. groupTransformCount (one non-zero
// entry per group) and transformIndex (transformCount entries, at least one
// per group) may be null: one transform per group, all indices 0.
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                                uint32_t indexCount, const uint16_t *indices, uint32_t groupCount,
                                const uint32_t *groupTransformCount, uint32_t transformCount,
                                const uint32_t *transformIndex, uint32_t flags);
// A new geoset over a copy of the source's geometry with other indices
// (GR_GEOSET_TAKE_INDICES only). Null when refused.
HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, uint32_t indexCount, const uint16_t *indices,
                                   uint32_t flags);
// Replaces the indices and the number of vertices in use; groups that start
// beyond them drop out of use. Devices drop what they hold of the geoset.
// False, the geoset unchanged, when an index or the count is out of range.
bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t *indices,
                        uint32_t vertexCount, uint32_t flags);

// Queries in world space, group g placed by the g-th matrix from the world
// transform's current one. A slope or radius of 0 asks for a thin ray. The
// distance along the unit direction is the best one so far and only
// decreases; true when it did.
bool GrGeosetIntersectCone(HGrGeoset geoset, const float origin[3], const float dir[3],
                           float slope, float *dist);
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float origin[3], const float dir[3],
                               float radius, float *dist);
// Appends the three corners (the geoset's own coordinates, x y z each) of
// every front-facing triangle that the ray (radius 0) or the cylinder
// touches.
void GrGeosetGatherTriangles(HGrGeoset geoset, const float origin[3], const float dir[3],
                             float radius, TArray<float> *points);

//============================================================================
// For the graphics core
//============================================================================

// GrGeosetCreate's object, with one reference the caller releases.
CGrGeoset *IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                           uint32_t indexCount, const uint16_t *indices, uint32_t flags);
void IGrGeosetRelease(CGrGeoset *geoset);
CGrGeoset *IGrGeosetFromHandle(HGrGeoset geoset);
// The geoset behind an id object of type DDI_ID_GEOSET, and back.
CGrGeoset *IGrGeosetFromObject(GrIdObject *object);
GrIdObject *IGrGeosetToObject(CGrGeoset *geoset);

uint32_t IGrGeosetGetGroupCount(const CGrGeoset *geoset);  // in use
uint32_t IGrGeosetGetIndexCount(const CGrGeoset *geoset);
uint32_t IGrGeosetGetVertexCount(const CGrGeoset *geoset);  // in use
// Groups and vertices held, in use or not: what the group bounds and
// IGrGeosetAppend write.
uint32_t IGrGeosetGetGroupTotal(const CGrGeoset *geoset);
uint32_t IGrGeosetGetVertexTotal(const CGrGeoset *geoset);
uint32_t IGrGeosetGetTransformRange(const CGrGeoset *geoset);
uint32_t IGrGeosetGetId(const CGrGeoset *geoset);
void IGrGeosetGetGroupTransforms(const CGrGeoset *geoset, const uint32_t **groupTransformCount,
                                 const uint32_t **transformIndex);
// One bound per group, in use or not.
void IGrGeosetGetGroupBounds(const CGrGeoset *geoset, GrBound *bounds);

// Converts every vertex into dest (format destFvf) from *baseVertex on,
// transformed by vertexMatrix when given, texture-coordinate set 0 by
// texMatrix when destFvf has one; writes the indices plus the base vertex
// from indices[*indexPos] on; advances both.
void IGrGeosetAppend(const CGrGeoset *geoset, void *dest, uint32_t destFvf, uint16_t *indices,
                     uint32_t *baseVertex, uint32_t *indexPos, const GrMatrix *vertexMatrix,
                     const GrMatrix *texMatrix);
// When the geoset's format lacks texture-coordinate set `set`, fills that
// set of its vertices in dest: with value, or for null the mean x and y of
// dest's positions; the clearing form writes zeros.
void IGrGeosetFillTexCoord(const CGrGeoset *geoset, void *dest, uint32_t destFvf, uint32_t stride,
                           const float *value, uint32_t set);
void IGrGeosetClearTexCoord(const CGrGeoset *geoset, void *dest, uint32_t destFvf,
                            uint32_t stride, uint32_t set);
// The cone query with one matrix per group given.
bool IGrGeosetIntersectCone(const CGrGeoset *geoset, const GrMatrix *matrices,
                            const float origin[3], const float dir[3], float slope, float *dist);

//============================================================================
// Back-end callbacks (slots 16 and 17)
//============================================================================

void DdiGeosetGetIndices(uint32_t geosetId, uint32_t *indexCount, const uint16_t **indices,
                         uint32_t *vertexCount);
void DdiGeosetGetVertices(uint32_t geosetId, uint32_t *vertexCount, const void **vertices,
                          uint32_t *vertexFvf);
