/*
 * Keeps vertices and indices that change from frame to frame and hands them to the driver at draw
 * time. An owner locks a set, writes through the returned pointer and unlocks; unlocking the
 * vertices also sets the bound. Later the back end names the object by id, asks for its format and
 * counts, and requests a fill, which copies the bytes or converts them to another vertex format.
 * Handle and id lead to the same object, so its counts must not change between those queries and
 * the fill.
 */
#include "engine/gr/grdyn.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans_internal.h"

namespace {

// HandleCreate stores sets under this key and FromHandle looks them up with it, so both must use
// the same one.
constexpr uint32_t DYNASET_KEY = HandleKey("grgm");

class CGrDynaset : public CGrDynamic {
public:
  CGrDynaset(uint32_t vertexFvf, uint32_t transformIndex)
      : CGrDynamic(transformIndex), m_vertexFvf(vertexFvf),
        m_vertexSize(GrFvfGetVertexSize(vertexFvf)) {}

  uint32_t GetVertexFvf() override { return m_vertexFvf; }
  uint32_t GetIndexCount() override { return m_index.Count(); }
  uint32_t GetVertexCount() override { return m_vertexCount; }
  void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
            uint16_t *indices, const GrMatrix *objectMatrices, const GrMatrix *,
            uint32_t *transformed, uint32_t) override;

  // Each flag is 0 or 1, not a depth: a second lock of the same array asserts, and so does an
  // unlock without a lock.
  uint32_t m_indicesLocked = 0;
  uint32_t m_verticesLocked = 0;
  TArray<uint16_t> m_index{128};
  // Raw bytes, because the vertex layout is known only at run time through m_vertexFvf.
  TArray<uint8_t> m_vertices{256};
  // Counts vertices, while m_vertices counts bytes: 10 vertices of 16 bytes are 10 here and 160
  // there.
  uint32_t m_vertexCount = 0;
  uint32_t m_vertexFvf;
  uint32_t m_vertexSize;
};

// The driver's buffers were sized from this object's own counts, so any
// difference is a fault, caught before a byte is written. Another format is
// allowed: the driver sized its buffer by that format's stride.
void CGrDynaset::Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                      uint32_t indexCount, uint16_t *indices, const GrMatrix *objectMatrices,
                      const GrMatrix *, uint32_t *transformed, uint32_t) {
  ASSERT_MSG(indexCount == m_index.Count(), "indexCount == m_index.Count()");
  ASSERT_MSG(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
  if (vertexFvf == m_vertexFvf) {
    // An empty set skips the copy, as memcpy needs valid pointers even for zero bytes.
    if (m_vertexCount)
      memcpy(vertices, m_vertices.Ptr(), (size_t)m_vertexCount * m_vertexSize);
    *transformed = 0;
  } else {
    // A group number selects the matrix that moves its vertex. If the stored format has groups and
    // the requested one does not, the driver could no longer tell which matrix applies, so the
    // vertices are moved here and the flag becomes 1. In the other conversions it is 0.
    ConvertFvf(vertices, 0, vertexFvf, m_vertices.Ptr(), m_vertexFvf, m_vertexCount,
               objectMatrices, 0);
    *transformed = (m_vertexFvf & GR_FVF_GROUP) && !(vertexFvf & GR_FVF_GROUP) ? 1 : 0;
  }
  // Indices name vertices by position in the array, which a change of format leaves alone, so both
  // paths share this copy.
  if (m_index.Count())
    memcpy(indices, m_index.Ptr(), (size_t)m_index.Count() * sizeof(uint16_t));
}

CGrDynaset *FromHandle(HGrDynaset set) {
  return GrIdFromHandleAs<CGrDynaset>(set, DYNASET_KEY, DDI_ID_DYNAMIC);
}

// Returns the base class, since other kinds of dynamic geometry share this id type; callers work
// through the virtual methods.
CGrDynamic *FromId(uint32_t id) {
  return GrIdGetAs<CGrDynamic>(DDI_ID_DYNAMIC, id);
}

}  // namespace

//============================================================================
// Base

CGrDynamic::CGrDynamic(uint32_t groupCount, const uint32_t *groupTransformCounts,
                       uint32_t slotCount, const uint32_t *transformSlots)
    : GrIdObject(DDI_ID_DYNAMIC) {
  if (!groupCount)
    groupCount = 1;
  m_groupCount = groupCount;
  m_groupTransformCount.SetCount(groupCount);
  for (uint32_t g = 0; g < groupCount; ++g) {
    m_groupTransformCount[g] = groupTransformCounts ? groupTransformCounts[g] : 1;
    // With null counts the value is 1, so this can fail only on a 0 supplied by the caller.
    ASSERT_MSG(m_groupTransformCount[g], "m_groupTransformCount[group]");
  }
  // Taking the larger count keeps the memcpy of slotCount entries within the array. Three groups
  // with two given slots get three entries, the last one 0.
  uint32_t slots = slotCount > groupCount ? slotCount : groupCount;
  m_transformSlots.SetCount(slots);
  m_transformSlots.ZeroRange(0, slots);
  // Slots the caller did not give stay 0.
  if (transformSlots)
    memcpy(m_transformSlots.Ptr(), transformSlots, (size_t)slotCount * sizeof(uint32_t));
  // Slots are indices, so the transform count must reach past the highest one: slots 4, 9, 2 and 1
  // give 10, although only four are in use. With no slots given, the zeroed entries give 1.
  uint32_t highest = 0;
  for (uint32_t i = 0; i < slots; ++i)
    highest = m_transformSlots[i] > highest ? m_transformSlots[i] : highest;
  m_transformCount = highest + 1;
  GrBoundReset(&m_bound);
}

// Leaves m_groupCount at its initial 1, matching the single entry added to each array. Slot 5
// gives a transform count of 6.
CGrDynamic::CGrDynamic(uint32_t transformIndex) : GrIdObject(DDI_ID_DYNAMIC) {
  m_groupTransformCount.Add(1);
  m_transformSlots.Add(transformIndex);
  m_transformCount = transformIndex + 1;
  GrBoundReset(&m_bound);
}

CGrDynamic::~CGrDynamic() = default;

void GrGeometrySetBounds(CGrDynamic *geometry, const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i) {
    // Only the outer ends are compared. A min above the upper limit has either a max above it too,
    // caught here, or a max below min, caught by the second loop. The limit itself passes, and so
    // does a NaN, which is left to that loop.
    if (min[i] < -GR_GEOMETRY_MAX_COORD || max[i] > GR_GEOMETRY_MAX_COORD) {
      GrBoundReset(&geometry->m_bound);
      return;
    }
  }
  // Boxes come from simulations driven by model data: a NaN (which fails
  // every comparison) or an inside-out box would make a bound that breaks
  // culling, so the object loses its bound instead. Logged once in a while,
  // as such a box tends to come back every frame.
  for (int i = 0; i < 3; ++i) {
    // Written as a negated <= because min > max would be false for a NaN and let it through. Equal
    // values pass, so a flat box keeps its bound.
    if (!(min[i] <= max[i])) {
      LogMsgFileLineA(2, __FILE__, __LINE__,
                      "Geometry bound refused: (%g, %g, %g) to (%g, %g, %g).\n", (double)min[0],
                      (double)min[1], (double)min[2], (double)max[0], (double)max[1],
                      (double)max[2]);
      GrBoundReset(&geometry->m_bound);
      return;
    }
  }
  GrBoundFromBox(&geometry->m_bound, min, max);
}

void GrGeometryResetBounds(CGrDynamic *geometry) {
  GrBoundReset(&geometry->m_bound);
}

// The results point into the object's own arrays: they are not copies, and hold only while the
// object lives and the arrays are not resized.
void IGrDynamicGetGroupTransforms(const CGrDynamic *geometry, const uint32_t **groupTransformCount,
                                  const uint32_t **transformSlots) {
  *groupTransformCount = geometry->m_groupTransformCount.Ptr();
  *transformSlots = geometry->m_transformSlots.Ptr();
}

// The caller provides room for m_groupCount bounds. Groups have none of their own, so each gets
// that of the whole object.
void IGrDynamicGetGroupBounds(const CGrDynamic *geometry, GrBound *bounds) {
  for (uint32_t g = 0; g < geometry->m_groupCount; ++g)
    bounds[g] = geometry->m_bound;
}

//============================================================================
// Dynamic sets

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
  CGrDynaset *set = new CGrDynaset(vertexFvf, transformIndex);
  ASSERT(PropIsInteractive());
  return HandleCreate(set, "HGrDynaset", DYNASET_KEY, nullptr, nullptr);
}

void *GrDynasetLockVertices(HGrDynaset handle, uint32_t vertexCount) {
  CGrDynaset *set = FromHandle(handle);
  ASSERT_MSG(!set->m_verticesLocked, "!m_verticesLocked");
  set->m_verticesLocked = 1;
  // The new count is in force from the lock on, not from the unlock, so a driver query in between
  // already reports it.
  set->m_vertexCount = vertexCount;
  // Multiplied in 64 bits and checked before narrowing: 268435456 vertices of 16 bytes are
  // 4294967296 bytes, which would wrap to 0 in 32 bits.
  uint64_t bytes = (uint64_t)vertexCount * set->m_vertexSize;
  ASSERT_MSG(bytes <= MAX_ALLOC, "vertexCount * vertexSize <= MAX_ALLOC");
  set->m_vertices.SetCount((uint32_t)bytes);
  return set->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset handle, const float min[3], const float max[3]) {
  CGrDynaset *set = FromHandle(handle);
  ASSERT_MSG(set->m_verticesLocked, "m_verticesLocked");
  set->m_verticesLocked = 0;
  GrGeometrySetBounds(set, min, max);
}

// Has its own flag, so vertices and indices can be locked at the same time or in either order. The
// bound is not touched, as it depends on the vertices.
uint16_t *GrDynasetLockIndices(HGrDynaset handle, uint32_t indexCount) {
  CGrDynaset *set = FromHandle(handle);
  ASSERT_MSG(!set->m_indicesLocked, "!m_indicesLocked");
  set->m_indicesLocked = 1;
  set->m_index.SetCount(indexCount);
  return set->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset handle) {
  CGrDynaset *set = FromHandle(handle);
  ASSERT_MSG(set->m_indicesLocked, "m_indicesLocked");
  set->m_indicesLocked = 0;
}

void GrDynasetSetIndices(HGrDynaset handle, uint32_t indexCount, const uint16_t *indices) {
  CGrDynaset *set = FromHandle(handle);
  // Returning here lets the caller pass null indices with a count of 0, since the memcpy is not
  // reached.
  if (!indexCount) {
    set->m_index.Clear();
    return;
  }
  set->m_index.SetCount(indexCount);
  memcpy(set->m_index.Ptr(), indices, (size_t)indexCount * sizeof(uint16_t));
}

CGrDynamic *IGrDynasetFromHandle(HGrDynaset set) {
  return FromHandle(set);
}

//============================================================================
// Back-end callbacks

uint32_t DdiDynamicGetFvf(uint32_t dynamicId) {
  return FromId(dynamicId)->GetVertexFvf();
}

uint32_t DdiDynamicGetIndexCount(uint32_t dynamicId) {
  return FromId(dynamicId)->GetIndexCount();
}

uint32_t DdiDynamicGetVertexCount(uint32_t dynamicId) {
  return FromId(dynamicId)->GetVertexCount();
}

void DdiDynamicFill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                    uint16_t *indices, uint32_t dynamicId, uint32_t snapshotId,
                    const GrMatrix *objectMatrices, uint32_t *transformed, uint32_t drawFlags) {
  CGrDynamic *geometry = FromId(dynamicId);
  // The view comes from the snapshot named by the draw, not from whatever the transform state is
  // by now. A dynamic set ignores both the view and drawFlags; they are passed for kinds that need
  // them.
  const GrMatrix *view = GrTransformSnapshotGetViewById(snapshotId);
  geometry->Fill(vertexCount, vertices, vertexFvf, indexCount, indices, objectMatrices, view,
                 transformed, drawFlags);
}
