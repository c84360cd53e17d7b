// Cloth: a dynamic geometry whose locked vertices follow the bones of a model
// while its free vertices are particles held together by distance
// constraints and pushed out of colliders on bones. The step runs at a fixed
// 30 Hz; the fill interpolates between the last two steps so the cloth moves
// smoothly at any frame rate. A lower level of detail shares the leading
// vertices of the full one, so switching levels copies positions instead of
// simulating again.
//
// Cloth records come from model files: every count and index handed in here
// is checked against its arrays. A bad record fails that cloth (creation
// returns null; a later call returns false and the cloth draws nothing and
// stops simulating), never the process.
//
// Threads: the thread that drives the graphics device; the fill's working
// buffers are shared by all cloths.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

struct GrMatrix;
class CGrDynamic;
typedef HHandle HGrCloth;
typedef HHandle HGrModel;

// Creation flags.
constexpr uint32_t GR_CLOTH_DOUBLE_SIDED = 0x1;      // back faces with their own vertices
constexpr uint32_t GR_CLOTH_NORMALIZE_NORMALS = 0x2;
// Every vertex has a group, not only the locked ones.
constexpr uint32_t GR_CLOTH_GROUP_ALL_VERTS = 0x4;

// Collider types.
constexpr uint32_t GR_CLOTH_COLLIDER_CYLINDER = 0;  // from center along +axis, no far end
constexpr uint32_t GR_CLOTH_COLLIDER_PLANE = 1;     // keeps vertices in front of the plane
constexpr uint32_t GR_CLOTH_COLLIDER_SPHERE = 2;

constexpr uint32_t GR_CLOTH_LEVELS = 2;
constexpr float GR_CLOTH_STEP = 1.0f / 30.0f;

//============================================================================
// Set-up
//============================================================================

// vertices holds per vertex a position (three floats) and texCoordSets
// (1 to 4) pairs of (u, v). The first lockedCount vertices are locked to the
// bones of their groups; vertGroups gives the group of each locked vertex
// (of every vertex with GR_CLOTH_GROUP_ALL_VERTS), null meaning group 0.
// groupCount, groupTransformCounts, transformSlotCount and transformSlots
// are the geometry's groups as for every dynamic geometry. Null when the
// record does not hold together.
HGrCloth GrClothCreate(uint32_t texCoordSets, uint32_t vertexCount, const float *vertices,
                       uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                       const uint32_t *vertGroups, uint32_t groupCount,
                       const uint32_t *groupTransformCounts, uint32_t transformSlotCount,
                       const uint32_t *transformSlots, uint32_t flags);
// Replaces the level's constraints: count pairs of vertex indices and their
// rest lengths (above 0).
bool GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count,
                           const uint16_t *indexPairs, const float *restLengths);
// Adds level 1: the first vertexCount vertices of level 0 with their own
// triangles. Each level-0 vertex beyond vertexCount has three weights and
// three level-1 vertex indices that rebuild it when the cloth returns to
// level 0.
bool GrClothAddLodLevel(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount,
                        const uint16_t *indices, const float *transitionWeights,
                        const uint16_t *transitionIndices);
// Levels past the last select the last; the current level changes nothing.
void GrClothSetLod(HGrCloth cloth, uint32_t level);
// center, axis and radius are in the space of model transform `bone`.
bool GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t bone, const float center[3],
                        const float axis[3], float radius);
// Per free vertex, how far the drawn position follows the animated one
// (0 simulated, 1 animated). count is the free vertex count of level 0; the
// cloth must have been created with GR_CLOTH_GROUP_ALL_VERTS.
bool GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float *weights);

//============================================================================
// Simulation
//============================================================================

// Called once a frame with the frame's dt in seconds: at most one step of
// GR_CLOTH_STEP per call, and time lost to a stall is not caught up.
// iterations relaxation passes; the bones come from the model's submodel;
// acceleration (may be null) is applied per step; dragTime divides the
// anchor bone's motion fed back as inertia (0 meaning 1e-8). The first step
// places the cloth on the model at rest; a jump of the anchor bone by more
// than 40 units carries the cloth along without speed.
void GrClothSimulate(HGrCloth cloth, float dt, uint32_t iterations, HGrModel model,
                     uint32_t submodel, const float acceleration[3], float dragTime);
// The process-wide switch, on at start: while off no cloth steps or draws.
void GrClothEnable(bool on);

// The cloth's geometry object (no reference added), for the model unit.
CGrDynamic *IGrClothFromHandle(HGrCloth cloth);

//============================================================================
// Seam for the model unit, which installs it at start-up
//============================================================================

struct GrClothModelHooks {
  uint32_t (*getDebugId)(HGrModel model);
  // The submodel's group matrices and their count; null for a submodel the
  // model lacks.
  const GrMatrix *(*getSubmodelTransforms)(HGrModel model, uint32_t submodel, uint32_t *count);
  // Model transform `index`; null past the model's transforms.
  const GrMatrix *(*getTransform)(HGrModel model, uint32_t index);
};
// Returns the previous hooks. Without hooks no cloth steps.
GrClothModelHooks GrClothSetModelHooks(const GrClothModelHooks &hooks);
