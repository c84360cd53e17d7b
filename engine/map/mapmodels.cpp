/*
 * Forwards the map's model switches through one file-wide procedure table, which whoever owns the
 * model system swaps in and out.
 */
#include "engine/map/mapmodels.h"

namespace {

const MapModelProcs *s_procs;

}  // namespace

const MapModelProcs *MapSetModelProcs(const MapModelProcs *procs) {
  const MapModelProcs *previous = s_procs;
  s_procs = procs;
  return previous;
}

void MapModelsSetMaterialVariant(uint32_t on) {
  // Each entry is tested on its own, so an installed table may leave some null.
  if (s_procs && s_procs->setMaterialVariant)
    s_procs->setMaterialVariant(on);
}

void MapModelsForceFullDetail(uint32_t push) {
  if (s_procs && s_procs->forceFullDetail)
    s_procs->forceFullDetail(push);
}

void MapModelsDisableImpostors(uint32_t push) {
  if (s_procs && s_procs->disableImpostors)
    s_procs->disableImpostors(push);
}
