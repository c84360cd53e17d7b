// The cloud object, shared by the simulation (grcloud.cpp) and the ramps
// and geometry output (grcloudout.cpp).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"

struct CloudEmitter {
  uint32_t shape;
  float timer;   // seconds toward the next emission
  float period;  // seconds between emissions
  CloudRange size;
  float velocity[3];
  CloudRange inherit;
  CloudRange radial;
  CloudRange random;
  CloudRange mass;
  float previousPosition[3];
  float previousVelocity[3];
  GrIdObject *model;  // one reference, or null
  uint32_t *submodels;  // heap copy, submodelCount entries
  uint32_t submodelCount;
  GrMatrix transform;
};

struct CloudParticle {
  float position[3];
  float velocity[3];
  float acceleration[3];
  float inverseMass;
  float age;
  float lifetime;
  uint32_t rotation;  // 0 to 15
};
static_assert(sizeof(CloudParticle) == 13 * 4);

struct CloudObstacle {
  float normal[3];
  float d;
  uint32_t type;
  float damping;
};

struct CloudFlipbook {
  uint32_t flipbookCellX;
  uint32_t flipbookCellY;
  uint32_t flipbookStart;
  uint32_t flipbookCount;
  float flipbookFps;
  TArray<float> uvTable{8};  // four (u, v) pairs per frame
};

class CGrCloud : public CGrDynamic {
public:
  explicit CGrCloud(uint32_t transformIndex) : CGrDynamic(transformIndex) {}
  ~CGrCloud() override;

  uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
  void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
            uint16_t *indices, const GrMatrix *objectMatrices, const GrMatrix *viewMatrix,
            uint32_t *transformed, uint32_t drawFlags) override;
  uint32_t GetIndexCount() override;
  uint32_t GetVertexCount() override;

  uint32_t updated = 0;
  float force[3] = {};
  float acceleration[3] = {};
  float drag = 0;
  CloudRange lifetime = {};
  uint32_t rebirthProbability = 0;
  CGrCloud *rebirthCloud = nullptr;
  uint32_t m_flags = 0;
  CloudFlipbook *flipbook = nullptr;
  TArray<CloudEmitter> emitters{1};
  TArray<CloudParticle> m_particleArray{4};
  TArray<CloudObstacle> obstacles;
  TArray<uint32_t> colorTable;
  TArray<float> scaleTable;
  float particleSize = 0;
  float rampRate = 0;
};

// Lifetime.max of a cloud, the longest a particle lives.
inline float CloudLifetimeMax(const CGrCloud *cloud) {
  return cloud->lifetime.min + cloud->lifetime.extent;
}

CGrCloud *IGrCloudResolve(HGrCloud cloud);
