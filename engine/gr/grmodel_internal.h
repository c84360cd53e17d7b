// The model object and its combiner, shared by the model and combiner
// units and their tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"

class GrTransformSnapshot;

struct GrSphere {
  float v[4];  // x, y, z, radius
};

// A dynamic set's submodel takes the set's current bound on every run;
// the entry names its first group's bound by index, so copies need no
// fixing up.
struct GrCombinerDynBound {
  CGrDynamic *dynaset;
  uint32_t boundIndex;
};

constexpr uint32_t GR_COMBINER_END = 0xffffffff;
constexpr uint32_t GR_COMBINER_MAX_TRANSFORMS = 4;

struct GrCombiner {
  TArray<GrCombinerDynBound> m_dynasetToBound{4};
  TArray<GrBound> m_combinedBound{4};  // per group, model space
  uint32_t m_combinedDirty = 0;
  TArray<uint32_t> m_range{4};  // submodel count + 1
  TArray<GrMatrix> m_combined{4};
  TArray<GrSphere> m_combinedTransformedBound{4};  // per group, world space
  TArray<uint32_t> m_instructions{16};
  TArray<uint32_t> m_worldToCombined{4};
};

void GrCombinerCopy(GrCombiner *dst, const GrCombiner &src);
// Compiles the stream and the maps from the submodels' geometry, zeroes the
// combined slots, fills the group bounds and leaves the combiner dirty.
void GrCombinerBuild(GrCombiner *c, uint32_t count, const GrSubmodel *submodels);
// Runs the stream when dirty and refreshes the bounds (also the
// submodels' world bounds).
void GrCombinerRun(GrCombiner *c, uint32_t count, GrSubmodel *submodels, uint32_t debugId);
// Stores the current world matrix (checked) as world transform `index`.
void GrCombinerSetWorld(GrCombiner *c, uint32_t index, uint32_t debugId);
void GrCombinerSetWorldMatrix(GrCombiner *c, uint32_t index, const GrMatrix *m, uint32_t debugId);
void GrCombinerGetRange(const GrCombiner *c, uint32_t submodel, uint32_t *count,
                        const GrMatrix **matrices);
void GrCombinerSaveWorld(const GrCombiner *c, TArray<GrMatrix> *out);
void GrCombinerRestoreWorld(GrCombiner *c, uint32_t count, const GrMatrix *matrices);
// A bad instruction at word `offset`: logged, then the combiner is rebuilt.
void GrCombinerReport(GrCombiner *c, uint32_t count, const GrSubmodel *submodels,
                      uint32_t offset, uint32_t debugId);

// Bad world matrices seen by the process (only the first 8 are logged).
uint32_t GrCombinerGetBadTransformCount();
void GrCombinerResetBadTransformCount();  // tests

class CGrModel : public GrIdObject {
public:
  CGrModel();
  ~CGrModel() override;

  uint32_t m_cachedCount = 0;
  GrCombiner m_combiner;
  uint32_t m_debugId = 0;
  GrTransformSnapshot *m_frustum = nullptr;
  CGrLightZone *m_lightZone = nullptr;
  CGrLightZone *m_privateLightZone = nullptr;
  uint32_t m_layer = 0;
  TArray<GrMatrix> m_perturb{4};
  uint32_t m_renderRefCount = 0;
  TArray<GrSubmodel> m_submodel{1};
  TArray<GrMatrix> m_texture{4};
};
