// The streak object, for its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grstreak.h"

struct StreakDrop {
  float a[3];
  float b[3];
  float velocityA[3];
  float velocityB[3];
  float life;  // 1 at the drop, 0 when faded
  float time;  // totalTime at the drop, for the texture coordinate
};
static_assert(sizeof(StreakDrop) == 14 * 4);

struct StreakEmitter {
  uint32_t color;
  float timer;       // time or distance toward the next drop
  float dropPeriod;  // time or distance between drops
  uint32_t first;    // 1 until the first update
  uint32_t flags;
  float previousA2[3];  // edge points two updates ago
  float previousB2[3];
  float previousA1[3];  // edge points at the last update
  float previousB1[3];
  float lifeTime;
  float boundsMax[3];
  float boundsMin[3];
  uint32_t capacity;
  uint32_t count;
  StreakDrop *ring;  // capacity entries
  uint32_t head;     // the oldest live cross-section
  float uScale;
  float totalTime;  // drop periods elapsed
};

class CGrStreak : public CGrDynamic {
public:
  explicit CGrStreak(uint32_t transformIndex) : CGrDynamic(transformIndex) {}
  ~CGrStreak() override;

  uint32_t GetVertexFvf() override { return CloudVertex::Fvf; }
  void Fill(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
            uint16_t *indices, const GrMatrix *groupMatrices, const GrMatrix *viewMatrix,
            uint32_t *transformed, uint32_t drawFlags) override;
  uint32_t GetIndexCount() override;
  uint32_t GetVertexCount() override { return 2 * m_totalSegments; }

  TArray<StreakEmitter *> m_emitters{64};
  uint32_t m_totalSegments = 0;  // live cross-sections of all emitters
  uint32_t m_totalCapacity = 0;  // ring entries of all emitters
};

CGrStreak *IGrStreakResolve(HGrStreak streak);
