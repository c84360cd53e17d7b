// Dynamic geometry: geometry that changes every frame (dynamic vertex and
// index sets, cloth, particle clouds, lightning, streaks) shares one base,
// a driver id object of type DDI_ID_DYNAMIC with a bound, its vertex groups
// and the transform slots they use. The back end never reads such an object:
// at draw time it asks by id for the format and counts and has the object
// fill its own buffers (core callback slots 10 to 13).
//
// The dynamic set (HGrDynaset) is the simplest kind: its owner locks a
// vertex array and an index array, fills them, unlocks them with the new
// bounds, and the set hands them to the driver as they are.
//
// Threads: the thread that drives the graphics device.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

struct GrMatrix;
typedef HHandle HGrDynaset;

// Coordinates beyond this mean the caller's box went wrong; such a box
// leaves the bound empty.
constexpr float GR_GEOMETRY_MAX_COORD = 1000000.0f;

class CGrDynamic : public GrIdObject {
public:
  // groupCount 0 means 1. Null arrays mean one transform per group and
  // slot 0 everywhere; at least one slot per group is kept.
  CGrDynamic(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t slotCount,
             const uint32_t *transformSlots);
  // One group with one transform in the given slot.
  explicit CGrDynamic(uint32_t transformIndex);
  ~CGrDynamic() override;

  virtual uint32_t GetDiagnosticsId() { return 0; }
  virtual uint32_t GetVertexFvf() = 0;
  // Writes vertexCount vertices of vertexFvf and indexCount indices; sets
  // *transformed when the vertices were moved by objectMatrices.
  virtual void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t *indices, const GrMatrix *objectMatrices, const GrMatrix *viewMatrix,
                    uint32_t *transformed, uint32_t drawFlags) = 0;
  virtual uint32_t GetIndexCount() { return 0; }
  virtual uint32_t GetVertexCount() = 0;

  GrBound m_bound;
  TArray<uint32_t> m_groupTransformCount{4};
  TArray<uint32_t> m_transformSlots{4};
  uint32_t m_transformCount = 0;  // 1 + the highest slot
  uint32_t m_groupCount = 1;
};

// The bound of the box min-max; a coordinate beyond GR_GEOMETRY_MAX_COORD
// empties it instead, as does (logged) a NaN or a min above its max.
void GrGeometrySetBounds(CGrDynamic *geometry, const float min[3], const float max[3]);
void GrGeometryResetBounds(CGrDynamic *geometry);

// For the model combiner: the per-group transform counts and slots, and a
// copy of the bound for each of m_groupCount groups.
void IGrDynamicGetGroupTransforms(const CGrDynamic *geometry, const uint32_t **groupTransformCount,
                                  const uint32_t **transformSlots);
void IGrDynamicGetGroupBounds(const CGrDynamic *geometry, GrBound *bounds);

//============================================================================
// Dynamic vertex/index sets
//============================================================================

// An empty, unlocked set of vertices of vertexFvf; callers pass
// transformIndex 0.
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
// Room for vertexCount vertices; bytes already there stay as far as they
// fit. Locks do not nest.
void *GrDynasetLockVertices(HGrDynaset set, uint32_t vertexCount);
void GrDynasetUnlockVertices(HGrDynaset set, const float min[3], const float max[3]);
uint16_t *GrDynasetLockIndices(HGrDynaset set, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset set);
// Copies the indices; a count of 0 frees the array.
void GrDynasetSetIndices(HGrDynaset set, uint32_t indexCount, const uint16_t *indices);
// The set's object (no reference added), for the core's own units.
CGrDynamic *IGrDynasetFromHandle(HGrDynaset set);

//============================================================================
// Back-end callbacks (slots 10 to 13)
//============================================================================

uint32_t DdiDynamicGetFvf(uint32_t dynamicId);
uint32_t DdiDynamicGetIndexCount(uint32_t dynamicId);
uint32_t DdiDynamicGetVertexCount(uint32_t dynamicId);
void DdiDynamicFill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t *indices, uint32_t dynamicId, uint32_t snapshotId,
                    const GrMatrix *objectMatrices, uint32_t *transformed, uint32_t drawFlags);
