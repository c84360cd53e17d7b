/*
 * Serves mission data per chapter, client data per index and the map ids of a world.
 */
#include "yv/const/const_internal.h"

#include "base/os/exe/errdump/errassert.h"

using namespace ConstData;

const ConstMissionChapterData *ConstMissionGetChapterData(uint32_t chapter) {
  ASSERT(chapter < arrsize(s_missionChapterData));
  return &s_missionChapterData[chapter];
}

const ConstMissionClientData *ConstMissionGetClientData(uint32_t index) {
  ASSERT(index < arrsize(s_missionClientData));
  return &s_missionClientData[index];
}

// The ids come without an end marker, so the caller must stop at *count, which must not be null.
const uint32_t *ConstMissionGetWorldMissions(uint32_t world, uint32_t *count) {
  ASSERT(world < arrsize(s_worldMissions));
  *count = s_worldMissions[world].count;
  return s_worldMissions[world].mapIds;
}
