// The cloth object, for the cloth's own units and tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"

struct ClothVector {
  float v[3];
};

struct ClothConstraint {
  uint32_t index[2];
  float restLength;
};

struct ClothCollider {
  uint32_t type;
  uint32_t bone;
  float center[3];  // bone space, as are axis and radius
  float axis[3];
  float radius;
};

// Rebuilds a level-0 vertex beyond level 1's count from three level-1
// vertices.
struct ClothLodTransition {
  float weights[3];
  uint16_t index[3];
};

struct ClothLevel {
  TArray<ClothVector> positions{21};          // the current step
  TArray<ClothVector> previousPositions{21};  // the step before
  TArray<ClothConstraint> constraints{21};    // sorted by vertex pair
  TArray<ClothVector> lockedRest{21};         // rest positions of the locked vertices
  TArray<ClothVector> lockedWorld{21};        // where the bones put them this step

  uint32_t GetPositionCount() const { return positions.Count(); }
};

class CGrCloth final : public CGrDynamic {
public:
  CGrCloth(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t slotCount,
           const uint32_t *transformSlots);

  uint32_t GetDiagnosticsId() override { return m_diagnosticsId; }
  uint32_t GetVertexFvf() override { return m_fvf; }
  void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
            uint16_t *indices, const GrMatrix *groupMatrices, const GrMatrix *viewMatrix,
            uint32_t *transformed, uint32_t drawFlags) override;
  uint32_t GetIndexCount() override;
  uint32_t GetVertexCount() override;

  ClothLevel m_cps[GR_CLOTH_LEVELS];
  uint32_t m_diagnosticsId = 0;
  uint32_t m_doubleSided = 0;
  uint32_t m_resetPending = 1;
  uint32_t m_flags = 0;
  uint32_t m_fvf = 0;
  TArray<uint16_t> m_ib[GR_CLOTH_LEVELS] = {TArray<uint16_t>(128), TArray<uint16_t>(128)};
  GrMatrix m_anchor;          // anchor bone at the last step
  GrMatrix m_previousAnchor;  // and at the step before
  float m_anchorScale = 0.0f;
  uint32_t m_lodLevel = 0;
  float m_stepTimer = 0.0f;  // seconds until the next step
  TArray<ClothVector> m_normals{21};
  TArray<ClothVector> m_normalsPrev{21};
  uint32_t m_numLockedVerts = 0;
  uint32_t m_numLodLevels = 1;
  TArray<ClothCollider> m_colliders{7};
  uint32_t m_vertexSize = 0;
  TArray<float> m_texCoords;  // vertex-major (u, v) pairs
  uint32_t m_texCoordSets = 0;
  TArray<ClothLodTransition> m_lodTransitions{12};
  uint32_t m_levelVertexCount[GR_CLOTH_LEVELS] = {0, 0};
  TArray<uint32_t> m_vertGroups;
  TArray<ClothVector> m_restPositions;  // level 0 as created, model space
  TArray<float> m_softLock;             // per free vertex
  uint32_t m_failed = 0;                // a bad record: nothing drawn or simulated
};

// Shared by the set-up and the step.
extern bool g_clothEnabled;
extern GrClothModelHooks g_clothModelHooks;
// Logs why and marks the cloth failed.
void IGrClothFail(CGrCloth *cloth, const char *why);
