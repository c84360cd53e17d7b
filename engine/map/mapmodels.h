// What the map asks of the model system: the switches that change how every
// model draws. The model system installs its procedures at start-up; until
// then (and in programs without models) the calls do nothing.
#pragma once

#include <cstdint>

struct MapModelProcs {
  // Selects (non-zero) or leaves the alternative built-in material set.
  void (*setMaterialVariant)(uint32_t on);
  // Nesting switches: 1 pushes, 0 pops.
  void (*forceFullDetail)(uint32_t push);
  void (*disableImpostors)(uint32_t push);
};

// Null puts back the procedures that do nothing. The table must outlive its
// use. Returns the previous table.
const MapModelProcs *MapSetModelProcs(const MapModelProcs *procs);

// The map's calls, through the installed procedures.
void MapModelsSetMaterialVariant(uint32_t on);
void MapModelsForceFullDetail(uint32_t push);
void MapModelsDisableImpostors(uint32_t push);
