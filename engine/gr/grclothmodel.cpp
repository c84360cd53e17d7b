// The model side of the cloth: a cloth steps on the group matrices of its
// model's submodel and places its colliders on the model's world transforms.
// Installed before main so that every cloth of the program finds its model.

#include "engine/gr/grcloth.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodel_internal.h"

namespace {

uint32_t ClothDebugId(HGrModel handle) {
  return GrModelGetDebugId(IGrModelFromHandle(handle));
}

// The submodel index comes from the cloth's record: a submodel the model
// lacks fails that cloth instead of tripping the model's own assertion.
const GrMatrix *ClothSubmodelTransforms(HGrModel handle, uint32_t submodel, uint32_t *count) {
  CGrModel *model = IGrModelFromHandle(handle);
  *count = 0;
  if (submodel >= model->m_submodel.Count())
    return nullptr;
  const GrMatrix *matrices = nullptr;
  GrModelGetSubmodelTransforms(model, submodel, count, &matrices);
  return matrices;
}

// Collider bones come from the cloth's record too.
const GrMatrix *ClothTransform(HGrModel handle, uint32_t index) {
  CGrModel *model = IGrModelFromHandle(handle);
  if (index >= model->m_combiner.m_worldToCombined.Count())
    return nullptr;
  return GrModelGetWorldTransform(model, index);
}

struct HookInit {
  HookInit() { GrClothSetModelHooks({ClothDebugId, ClothSubmodelTransforms, ClothTransform}); }
} s_hookInit;

}  // namespace
