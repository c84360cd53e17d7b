// The map's sight data behind MapQueryLineOfSight: the current map's, as
// the property context names it.
#include "engine/map/mapsight.h"

#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/sight/sight.h"

namespace {

const MapSightQueryProcs MAP_SIGHT = {
    [](const float from[3], const float to[3], uint32_t flags, float *fraction, float radius) {
      auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
      auto *sight = map ? static_cast<StSight *>(map->sight) : nullptr;
      return sight && StQueryLineOfSight(sight, from, to, flags, fraction, radius);
    },
};

[[maybe_unused]] const bool s_installed = (MapSetSightQueryProcs(&MAP_SIGHT), true);

}  // namespace

const MapSightQueryProcs *MapSightQueryProcsOfMap() {
  return &MAP_SIGHT;
}
