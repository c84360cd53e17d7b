// The lightning object, for its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grlightning.h"

struct LightningSource {
  float position[3];
  uint32_t shape;
  CloudRange range;
  float timer;   // seconds toward the next bolt
  float period;  // seconds between bolts
  uint32_t targetMask;
};

struct LightningTarget {
  float position[3];
  uint32_t shape;
  CloudRange range;
};

struct LightningBolt {
  float start[3];
  float end[3];
  float age;
  float lifetime;
  // numSegments + 2 (x, y) pairs across the bolt, in units of its length;
  // the first and last stay (0, 0).
  float *offsets;
  float phase;
  uint32_t sourceIndex;
  uint32_t targetIndex;
};

struct LightningParams {
  CloudRange lifetime;
  uint32_t flags;
  float flickerRate;  // reshapes a second, 0 never
  uint32_t numSegments;
  float scrollRate;     // texture cycles a second
  float textureLength;  // world units a texture repeat
  float halfWidth;
  float jitter;  // displacement relative to the bolt's length
};

class CGrLightning : public CGrDynamic {
public:
  explicit CGrLightning(uint32_t transformIndex) : CGrDynamic(transformIndex) {}
  ~CGrLightning() override;

  uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
  void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
            uint16_t *indices, const GrMatrix *groupMatrices, const GrMatrix *viewMatrix,
            uint32_t *transformed, uint32_t drawFlags) override;
  uint32_t GetIndexCount() override { return 6 * m_params.numSegments * m_bolts.Count(); }
  uint32_t GetVertexCount() override {
    return (2 * m_params.numSegments + 2) * m_bolts.Count();
  }

  TArray<LightningBolt> m_bolts{5};
  TArray<uint32_t> colorTable;
  float flickerTimer = 0;   // seconds to the next reshaping
  TArray<float *> freeOffsets{64};  // buffers of dead bolts, for new ones
  LightningParams m_params = {};
  float rampRate = 0;
  TArray<LightningSource> m_sources{7};
  TArray<LightningTarget> m_targets{10};
  float flickerValue = 0;  // in [-1, 1], redrawn at each reshaping
};

CGrLightning *IGrLightningResolve(HGrLightning lightning);
