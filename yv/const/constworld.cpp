/*
 * Looks up one world's record in the shared world table by index.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstWorldData *ConstWorldGet(uint32_t world) {
  ASSERT(world < WORLDS);
  return &s_worldData[world];
}
