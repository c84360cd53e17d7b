// Cloth objects: set-up from the model's cloth records, levels of detail and
// the fill the back end draws from. The step is in grclothsim.cpp.
#include "engine/gr/grcloth_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"

// While this is off the count methods return 0, so Fill gets a vertex count of 0 and returns
// early. Cloth state is left as it is.
bool g_clothEnabled = true;
// Starts with null function pointers. GrClothSetModelHooks fills them in before a cloth can step.
GrClothModelHooks g_clothModelHooks = {};

namespace {

// HandleCreate and FromHandle must use the same key, or the handles made here would not resolve.
constexpr uint32_t CLOTH_KEY = HandleKey("grgm");
constexpr uint32_t MAX_TEXCOORD_SETS = 4;  // the stream assemblers cover 1 to 4
// Indices 0 to 65535 address 65536 vertices. The back copy of a double-sided cloth shares that
// range, which leaves 32768 per side.
constexpr uint32_t MAX_VERTICES = 65536;   // 16-bit indices
// Far beyond any cloth; keeps index arithmetic and allocations in range.
constexpr uint32_t MAX_INDICES = 0x1000000;

// The fill's working buffers: they only grow, and all cloths share them.
TArray<ClothVector> s_fillPositions{256};
TArray<ClothVector> s_fillNormals{256};

CGrCloth *FromHandle(HGrCloth cloth) {
  return GrIdFromHandleAs<CGrCloth>(cloth, CLOTH_KEY, DDI_ID_DYNAMIC);
}

// A count of 0 returns true without reading indices, so a null array is fine there. Callers rule
// out null with a non-zero count first.
bool IndicesBelow(uint32_t count, const uint16_t *indices, uint32_t limit) {
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= limit)
      return false;
  }
  return true;
}

// Triangles of level L over n vertices; a double-sided cloth adds each
// triangle reversed over the second copy of the vertices.
void SetLevelIndices(CGrCloth *cloth, uint32_t L, uint32_t n, uint32_t indexCount,
                     const uint16_t *indices) {
  TArray<uint16_t> &ib = cloth->m_ib[L];
  // The doubled buffer holds the front triangles first, then the back ones. GetIndexCount can
  // therefore return its count unchanged.
  ib.SetCount(cloth->m_doubleSided ? 2 * indexCount : indexCount);
  if (indexCount)
    memcpy(ib.Ptr(), indices, (size_t)indexCount * sizeof(uint16_t));
  if (!cloth->m_doubleSided)
    return;
  uint16_t *back = ib.Ptr() + indexCount;
  // With n = 4, triangle (0, 2, 1) becomes (5, 6, 4): the order is reversed so that it faces the
  // other way, and n is added to reach the second vertex copy. n must be this level's own vertex
  // count, since Fill writes the back copy right after that many vertices.
  for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
    back[t] = (uint16_t)(indices[t + 2] + n);
    back[t + 1] = (uint16_t)(indices[t + 1] + n);
    back[t + 2] = (uint16_t)(indices[t] + n);
  }
}

// n positions at the given byte stride; the cloth starts at rest.
void SetUpLevel(CGrCloth *cloth, uint32_t L, uint32_t n, const uint8_t *positions,
                uint32_t stride, uint32_t indexCount, const uint16_t *indices) {
  // Both levels are set up here. The stride lets positions come from interleaved creation vertices
  // or from the packed positions of level 0. m_numLockedVerts and m_doubleSided must already be
  // set on the cloth, and n must not be below the locked count.
  ClothLevel &level = cloth->m_cps[L];
  cloth->m_levelVertexCount[L] = n;
  level.positions.SetCount(n);
  for (uint32_t k = 0; k < n; ++k)
    memcpy(level.positions[k].v, positions + (size_t)k * stride, sizeof(ClothVector));
  SetLevelIndices(cloth, L, n, indexCount, indices);
  // Locked vertices come first, so their rest positions are the first m_numLockedVerts entries of
  // the level.
  level.lockedRest.SetCount(cloth->m_numLockedVerts);
  if (cloth->m_numLockedVerts)
    memcpy(level.lockedRest.Ptr(), level.positions.Ptr(),
           (size_t)cloth->m_numLockedVerts * sizeof(ClothVector));
  if (level.lockedWorld.Count() < cloth->m_numLockedVerts)
    level.lockedWorld.SetCount(cloth->m_numLockedVerts);
  // Equal current and previous positions mean no velocity, and Fill's blend gives the same point
  // at any time within the step.
  level.previousPositions.SetCount(n);
  memcpy(level.previousPositions.Ptr(), level.positions.Ptr(), (size_t)n * sizeof(ClothVector));
}

// Why a creation record does not hold together, or null.
const char *CheckCreate(uint32_t texCoordSets, uint32_t vertexCount, const float *vertices,
                        uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                        const uint32_t *vertGroups, uint32_t groupCount,
                        const uint32_t *groupTransformCounts, uint32_t flags) {
  // The order of the tests matters: the set count gives the stride, and the vertex count bounds
  // the position loop and the index test below.
  if (texCoordSets < 1 || texCoordSets > MAX_TEXCOORD_SETS)
    return "texture coordinate sets";
  uint32_t copies = (flags & GR_CLOTH_DOUBLE_SIDED) ? 2 : 1;
  if (!vertexCount || vertexCount > MAX_VERTICES / copies || !vertices)
    return "vertex count";
  // Counted in floats, 5 for one set and 11 for four. GrClothCreate works out the same stride in
  // bytes.
  const uint32_t stride = 3 + 2 * texCoordSets;
  for (uint32_t k = 0; k < vertexCount; ++k) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(vertices[k * stride + i]))
        return "vertex position";
    }
  }
  // The null test has to come before IndicesBelow, which reads the array whenever the count is not
  // 0.
  if (indexCount % 3 || indexCount > MAX_INDICES || (indexCount && !indices))
    return "index count";
  if (!IndicesBelow(indexCount, indices, vertexCount))
    return "vertex index";
  if (lockedCount > vertexCount)
    return "locked count";
  // The first vertex group names the anchor bone the cloth moves with.
  uint32_t grouped = (flags & GR_CLOTH_GROUP_ALL_VERTS) ? vertexCount : lockedCount;
  if (!grouped)
    return "no anchor group";
  // A group count of 0 is treated as one group, so vertices in group 0 pass.
  uint32_t groups = groupCount ? groupCount : 1;
  for (uint32_t g = 0; vertGroups && g < grouped; ++g) {
    if (vertGroups[g] >= groups)
      return "vertex group";
  }
  for (uint32_t g = 0; groupTransformCounts && g < groupCount; ++g) {
    if (!groupTransformCounts[g])
      return "group transform count";
  }
  return nullptr;
}

}  // namespace

// The object and its handle stay usable. The mark makes both count methods return 0, so the cloth
// draws nothing while its owner can still hold and close it.
void IGrClothFail(CGrCloth *cloth, const char *why) {
  LogMsgA(2, "Cloth refused: %s.\n", why);
  cloth->m_failed = 1;
}

//============================================================================
// The object

CGrCloth::CGrCloth(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t slotCount,
                   const uint32_t *transformSlots)
    : CGrDynamic(groupCount, groupTransformCounts, slotCount, transformSlots) {
  // Fill blends and inverts these matrices, so they need a valid value even when the cloth is
  // drawn before its first step.
  GrMatrixIdentity(&m_anchor);
  GrMatrixIdentity(&m_previousAnchor);
}

uint32_t CGrCloth::GetIndexCount() {
  if (!g_clothEnabled || m_failed)
    return 0;
  // The reversed back triangles are already in the buffer, so unlike the vertex count this is not
  // doubled.
  return m_ib[m_lodLevel].Count();
}

uint32_t CGrCloth::GetVertexCount() {
  if (!g_clothEnabled || m_failed)
    return 0;
  uint32_t verts = m_levelVertexCount[m_lodLevel];
  // The level stores one side only. Fill writes the second copy, so the driver has to reserve room
  // for both.
  return m_doubleSided ? 2 * verts : verts;
}

// Locked vertices are placed straight from the bone matrices of this draw. Free ones are blended
// between the last two steps, moved into the drawn pose and, with soft lock weights, pulled
// towards the animation. Positions and normals collect in the shared buffers before they are
// interleaved with the texture coordinates into the driver's memory.
void CGrCloth::Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                    uint32_t indexCount, uint16_t *indices, const GrMatrix *groupMatrices,
                    const GrMatrix *, uint32_t *transformed, uint32_t) {
  // The driver sized its buffers from our counts; anything else is its bug.
  ASSERT_MSG(vertexCount == GetVertexCount(), "vertexCount == GetVertexCount()");
  ASSERT_MSG(indexCount == GetIndexCount(), "indexCount == m_ib[m_lodLevel].Count()");
  *transformed = 1;
  // A switched-off or failed cloth ends here, before the level's real sizes are compared with the
  // buffers.
  if (!vertexCount)
    return;
  ASSERT_MSG(vertexFvf == m_fvf, "vertexFvf == m_fvf");
  const uint32_t verts = m_levelVertexCount[m_lodLevel];
  // A level's vertices are the leading ones of level 0, so the rest positions, groups and texture
  // coordinates of level 0 serve both levels by the same index.
  ASSERT_MSG(verts <= m_restPositions.Count(), "verts <= m_restPositions.Count()");
  ASSERT_MSG(verts == m_normals.Count() && verts == m_normalsPrev.Count(),
             "verts == m_normals.Count() && verts == m_normalsPrev.Count()");

  // How far the current step has run, to interpolate between the last two.
  const float d = 1.0f - m_stepTimer * 30.0f;
  // The anchor is blended by the same d as the positions, so both describe the same moment. With
  // 0.01 s left on the timer d is 0.7; at 0 it is 1, the current step.
  GrMatrix anchorNow;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      anchorNow.m[r][c] =
          m_previousAnchor.m[r][c] + d * (m_anchor.m[r][c] - m_previousAnchor.m[r][c]);
  }
  anchorNow.flags = m_previousAnchor.flags | m_anchor.flags;
  GrMatrixInverse(&anchorNow);
  GrMatrix local;
  GrMatrixMultiply(&local, &groupMatrices[0], &anchorNow);

  const ClothLevel &level = m_cps[m_lodLevel];
  s_fillPositions.SetCount(verts);
  s_fillNormals.SetCount(verts);
  ClothVector *out = s_fillPositions.Ptr();
  // Starting from the rest position and this draw's matrices keeps locked vertices exactly on the
  // bones, with no lag from the 30 Hz step.
  for (uint32_t k = 0; k < m_numLockedVerts && k < verts; ++k)
    GrMatrixTransformPoint(out[k].v, &groupMatrices[m_vertGroups[k]], m_restPositions[k].v);
  // Soft lock weights exist only for a cloth grouped vertex by vertex.
  const bool soft = (m_flags & GR_CLOTH_GROUP_ALL_VERTS) && m_vertGroups.Count() >= verts &&
                    m_softLock.Count() == m_cps[0].GetPositionCount() - m_numLockedVerts &&
                    m_softLock.Count();
  // The soft lock array begins at the first free vertex, hence the index k - m_numLockedVerts. It
  // covers level 0, so level 1 uses its leading entries.
  for (uint32_t k = m_numLockedVerts; k < verts; ++k) {
    const float *p = level.positions[k].v, *q = level.previousPositions[k].v;
    float blended[3] = {q[0] + d * (p[0] - q[0]), q[1] + d * (p[1] - q[1]),
                        q[2] + d * (p[2] - q[2])};
    GrMatrixTransformPoint(out[k].v, &local, blended);
    // The pull affects the drawn position alone; the simulated positions stay untouched. With w =
    // 0.5, a simulated z of 0 and an animated z of 4 give 2.
    if (soft) {
      float animated[3];
      GrMatrixTransformPoint(animated, &groupMatrices[m_vertGroups[k]], m_restPositions[k].v);
      float w = m_softLock[k - m_numLockedVerts];
      for (int i = 0; i < 3; ++i)
        out[k].v[i] += w * (animated[i] - out[k].v[i]);
    }
  }

  ClothVector *normals = s_fillNormals.Ptr();
  for (uint32_t k = 0; k < verts; ++k) {
    float n[3];
    // Level 0 blends the normals of the last two steps by d. The lower level takes the latest ones
    // as they are.
    if (m_lodLevel == 0) {
      const float *a = m_normalsPrev[k].v, *b = m_normals[k].v;
      for (int i = 0; i < 3; ++i)
        n[i] = a[i] + d * (b[i] - a[i]);
    } else {
      memcpy(n, m_normals[k].v, sizeof n);
    }
    GrMatrixTransformVector(normals[k].v, &local, n);
  }

  uint8_t *dest = (uint8_t *)vertices;
  // The position and normal arrays are handed over as flat runs of floats starting at element 0,
  // which exists because vertexCount is not 0 here.
  GrFvfAssembleStreams(dest, out[0].v, normals[0].v, m_texCoords.Ptr(), verts, m_texCoordSets,
                       false);
  // The back copy starts verts vertices into the buffer, where the back triangles' offset of n
  // points. The last argument selects the back side, with its normals negated.
  if (m_doubleSided)
    GrFvfAssembleStreams(dest + (size_t)verts * m_vertexSize, out[0].v, normals[0].v,
                         m_texCoords.Ptr(), verts, m_texCoordSets, true);
  if (indexCount)
    memcpy(indices, m_ib[m_lodLevel].Ptr(), (size_t)indexCount * sizeof(uint16_t));
}

//============================================================================
// Set-up

HGrCloth GrClothCreate(uint32_t texCoordSets, uint32_t vertexCount, const float *vertices,
                       uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                       const uint32_t *vertGroups, uint32_t groupCount,
                       const uint32_t *groupTransformCounts, uint32_t transformSlotCount,
                       const uint32_t *transformSlots, uint32_t flags) {
  // Everything is tested before the object is allocated, so a refused record leaves nothing to
  // free.
  const char *bad = CheckCreate(texCoordSets, vertexCount, vertices, indexCount, indices,
                                lockedCount, vertGroups, groupCount, groupTransformCounts, flags);
  if (bad) {
    LogMsgA(2, "Cloth refused: %s.\n", bad);
    return nullptr;
  }
  CGrCloth *cloth =
      new CGrCloth(groupCount, groupTransformCounts, transformSlotCount, transformSlots);
  // The locked count and the double-sided flag must be set before SetUpLevel, which sizes its
  // arrays by them.
  cloth->m_numLockedVerts = lockedCount;
  cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCoordSets);
  cloth->m_vertexSize = GrFvfGetVertexSize(cloth->m_fvf);
  cloth->m_texCoordSets = texCoordSets;
  cloth->m_doubleSided = flags & GR_CLOTH_DOUBLE_SIDED;
  cloth->m_flags = flags;
  cloth->m_resetPending = 1;

  // In bytes: 12 for the position and 8 per (u, v) pair, so 20 for one set and 44 for four.
  const uint32_t stride = 12 + 8 * texCoordSets;
  const uint8_t *bytes = (const uint8_t *)vertices;
  // Kept apart from the positions of level 0, which move with the simulation, because Fill needs
  // the rest shape at each draw.
  cloth->m_restPositions.SetCount(vertexCount);
  cloth->m_texCoords.SetCount(vertexCount * 2 * texCoordSets);
  for (uint32_t k = 0; k < vertexCount; ++k) {
    memcpy(cloth->m_restPositions[k].v, bytes + (size_t)k * stride, sizeof(ClothVector));
    memcpy(&cloth->m_texCoords[k * 2 * texCoordSets], bytes + (size_t)k * stride + 12,
           8 * texCoordSets);
  }
  // The same rule as in CheckCreate, which has made sure that grouped is not 0 and that the given
  // groups are in range.
  uint32_t grouped = (flags & GR_CLOTH_GROUP_ALL_VERTS) ? vertexCount : lockedCount;
  cloth->m_vertGroups.SetCount(grouped);
  if (vertGroups && grouped)
    memcpy(cloth->m_vertGroups.Ptr(), vertGroups, (size_t)grouped * sizeof(uint32_t));
  else
    cloth->m_vertGroups.ZeroRange(0, grouped);
  // Zero until a step computes them. The counts must equal the current level's vertex count, as
  // Fill asserts.
  cloth->m_normals.SetCount(vertexCount);
  cloth->m_normals.ZeroRange(0, vertexCount);
  cloth->m_normalsPrev.SetCount(vertexCount);
  cloth->m_normalsPrev.ZeroRange(0, vertexCount);

  SetUpLevel(cloth, 0, vertexCount, bytes, stride, indexCount, indices);
  ASSERT(PropIsInteractive());
  return HandleCreate(cloth, "HGrCloth", CLOTH_KEY, nullptr, nullptr);
}

// The whole record is tested before the old constraints are replaced, so a refused one leaves the
// list as it was, though the cloth is marked failed.
bool GrClothSetConstraints(HGrCloth handle, uint32_t level, uint32_t count,
                           const uint16_t *indexPairs, const float *restLengths) {
  CGrCloth *cloth = FromHandle(handle);
  // m_numLodLevels stays 1 until GrClothAddLodLevel succeeds, so constraints for level 1 have to
  // be set after that call.
  if (level >= cloth->m_numLodLevels) {
    IGrClothFail(cloth, "constraint level");
    return false;
  }
  ClothLevel &lv = cloth->m_cps[level];
  // The limit on count comes first, which keeps 2 * count from overflowing.
  if (count > MAX_INDICES || (count && (!indexPairs || !restLengths)) ||
      !IndicesBelow(2 * count, indexPairs, lv.GetPositionCount())) {
    IGrClothFail(cloth, "constraint vertex index");
    return false;
  }
  // The negated comparison also catches a NaN, which is not above 0. Infinity is left to isfinite.
  for (uint32_t c = 0; c < count; ++c) {
    // A length of 0 would divide by zero in the relaxation.
    if (!(restLengths[c] > 0.0f) || !std::isfinite(restLengths[c])) {
      IGrClothFail(cloth, "constraint rest length");
      return false;
    }
  }
  lv.constraints.SetCount(count);
  for (uint32_t c = 0; c < count; ++c)
    lv.constraints[c] = {{indexPairs[2 * c], indexPairs[2 * c + 1]}, restLengths[c]};
  // Relaxation walks memory in vertex order. Equal pairs keep no defined order.
  std::sort(lv.constraints.Ptr(), lv.constraints.Term(),
            [](const ClothConstraint &a, const ClothConstraint &b) {
              // The unsigned difference is read as signed: 1 - 2 wraps and becomes -1. This orders
              // correctly because indices are below 65536.
              int32_t d = (int32_t)(a.index[0] - b.index[0]);
              if (d)
                return d < 0;
              return (int32_t)(a.index[1] - b.index[1]) < 0;
            });
  return true;
}

bool GrClothAddLodLevel(HGrCloth handle, uint32_t vertexCount, uint32_t indexCount,
                        const uint16_t *indices, const float *transitionWeights,
                        const uint16_t *transitionIndices) {
  CGrCloth *cloth = FromHandle(handle);
  const uint32_t full = cloth->m_cps[0].GetPositionCount();
  const char *bad = nullptr;
  // The tests run in this order so that full - vertexCount cannot wrap and the index arrays are
  // read only once their sizes and pointers have passed.
  if (cloth->m_numLodLevels != 1)
    bad = "second lower level";
  else if (vertexCount < cloth->m_numLockedVerts || vertexCount > full || !vertexCount)
    bad = "level vertex count";
  else if (indexCount % 3 || indexCount > MAX_INDICES || (indexCount && !indices) ||
           !IndicesBelow(indexCount, indices, vertexCount))
    bad = "level vertex index";
  else if (full > vertexCount && (!transitionWeights || !transitionIndices ||
                                  !IndicesBelow(3 * (full - vertexCount), transitionIndices,
                                                vertexCount)))
    bad = "level transition";
  if (bad) {
    IGrClothFail(cloth, bad);
    return false;
  }
  // The positions are those level 0 holds now, packed, so the stride is one ClothVector. Add the
  // level before the cloth first steps, while they are still the rest shape.
  SetUpLevel(cloth, 1, vertexCount, (const uint8_t *)cloth->m_cps[0].positions.Ptr(),
             sizeof(ClothVector), indexCount, indices);
  // Entry t rebuilds vertex vertexCount + t. Going from 5 vertices to 4 leaves one entry, for
  // vertex 4.
  cloth->m_lodTransitions.SetCount(full - vertexCount);
  for (uint32_t t = 0; t < full - vertexCount; ++t) {
    ClothLodTransition &tr = cloth->m_lodTransitions[t];
    memcpy(tr.weights, transitionWeights + 3 * t, sizeof tr.weights);
    memcpy(tr.index, transitionIndices + 3 * t, sizeof tr.index);
  }
  // Raised last: until now GrClothSetLod and GrClothSetConstraints treat level 1 as absent.
  cloth->m_numLodLevels = 2;
  return true;
}

void GrClothSetLod(HGrCloth handle, uint32_t newLevel) {
  CGrCloth *cloth = FromHandle(handle);
  // The level count is at least 1, so the subtraction cannot wrap.
  if (newLevel > cloth->m_numLodLevels - 1)
    newLevel = cloth->m_numLodLevels - 1;
  const uint32_t oldLevel = cloth->m_lodLevel;
  if (newLevel == oldLevel)
    return;
  ClothLevel &from = cloth->m_cps[oldLevel];
  ClothLevel &to = cloth->m_cps[newLevel];
  const uint32_t newCount = to.GetPositionCount(), oldCount = from.GetPositionCount();
  // Normals of vertices new to the level come with the next step.
  for (TArray<ClothVector> *normals : {&cloth->m_normals, &cloth->m_normalsPrev}) {
    // The old count is read before the resize so that just the added tail is zeroed: from 4 to 5
    // normals, index 4.
    uint32_t had = normals->Count();
    normals->SetCount(newCount);
    if (newCount > had)
      normals->ZeroRange(had, newCount - had);
  }
  // Copying both the current and the previous positions carries the motion of the shared vertices
  // over to the new level.
  const uint32_t shared = std::min(newCount, oldCount);
  memcpy(to.positions.Ptr(), from.positions.Ptr(), (size_t)shared * sizeof(ClothVector));
  memcpy(to.previousPositions.Ptr(), from.previousPositions.Ptr(),
         (size_t)shared * sizeof(ClothVector));
  if (newLevel < oldLevel) {
    ASSERT_MSG(newLevel == 0 && oldLevel == 1, "newLod == 0 && m_lodLevel == 1");
    // The vertices level 1 lacks come back at rest where their three
    // neighbours put them.
    const ClothVector *p = from.positions.Ptr();
    // Vertex k uses transition k - oldCount, because the list starts at the first vertex level 1
    // lacks. Weights 0.5, 0.25, 0.25 on x values 0, 0, 2 give 0.5.
    for (uint32_t k = oldCount; k < newCount; ++k) {
      const ClothLodTransition &tr = cloth->m_lodTransitions[k - oldCount];
      float *v = to.positions[k].v;
      for (int i = 0; i < 3; ++i)
        v[i] = tr.weights[0] * p[tr.index[0]].v[i] + tr.weights[1] * p[tr.index[1]].v[i] +
               tr.weights[2] * p[tr.index[2]].v[i];
      to.previousPositions[k] = to.positions[k];
    }
  }
  // From here the counts, Fill and the step use the new level's arrays, which the resized normals
  // now match.
  cloth->m_lodLevel = newLevel;
}

bool GrClothAddCollider(HGrCloth handle, uint32_t type, uint32_t bone, const float center[3],
                        const float axis[3], float radius) {
  CGrCloth *cloth = FromHandle(handle);
  // The type is tested here, but the bone is stored as given: no model is known yet, so whether
  // the bone exists shows at a step.
  if (type > GR_CLOTH_COLLIDER_SPHERE) {
    IGrClothFail(cloth, "collider type");
    return false;
  }
  ClothCollider collider;
  collider.type = type;
  collider.bone = bone;
  memcpy(collider.center, center, sizeof collider.center);
  memcpy(collider.axis, axis, sizeof collider.axis);
  collider.radius = radius;
  cloth->m_colliders.Add(collider);
  return true;
}

bool GrClothSetSoftLock(HGrCloth handle, uint32_t count, const float *weights) {
  CGrCloth *cloth = FromHandle(handle);
  // Weights cover the free vertices of level 0 whatever the current level: 4 vertices with 2
  // locked need 2 weights.
  const uint32_t full = cloth->m_cps[0].GetPositionCount();
  // The animated position of a free vertex needs that vertex's group.
  if (count != full - cloth->m_numLockedVerts || (count && !weights) ||
      cloth->m_vertGroups.Count() < full) {
    IGrClothFail(cloth, "soft lock count");
    return false;
  }
  cloth->m_softLock.SetCount(count);
  if (count)
    memcpy(cloth->m_softLock.Ptr(), weights, (size_t)count * sizeof(float));
  // Fill applies the weights only with this flag set.
  cloth->m_flags |= GR_CLOTH_GROUP_ALL_VERTS;
  return true;
}

void GrClothEnable(bool on) {
  g_clothEnabled = on;
}

CGrDynamic *IGrClothFromHandle(HGrCloth cloth) {
  return FromHandle(cloth);
}

// The struct is copied, so the caller's may be a temporary. The returned value lets a caller put
// the earlier hooks back.
GrClothModelHooks GrClothSetModelHooks(const GrClothModelHooks &hooks) {
  GrClothModelHooks previous = g_clothModelHooks;
  g_clothModelHooks = hooks;
  return previous;
}
