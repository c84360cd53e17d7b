/*
 * Answers guild emblem, cape and service price queries from constant tables, with a fallback entry
 * for bad emblem and cape indices and an assert for a bad service.
 */
#include "yv/const/programmer/programmer_internal.h"

using namespace ConstData;

namespace {

const uint32_t s_servicePrice[GUILD_SERVICES] = {1000,   10000, 100000, 50000, 100000,
                                                 100000, 25000, 50000,  100000, 10000,
                                                 25000,  10000, 10000,  10000,  10000};

// The last two emblems are not offered to players.
const uint32_t GUILD_EMBLEMS_RESERVED = 2;

}  // namespace

uint32_t ConstGuildGetEmblemCount() {
  return GUILD_EMBLEMS;
}

uint32_t ConstGuildGetEmblemFile(uint32_t index) {
  // An index out of range reads the entry after the counted ones, so the table must hold
  // GUILD_EMBLEMS + 1 elements.
  return s_emblem[index < GUILD_EMBLEMS ? index : (uint32_t)GUILD_EMBLEMS];
}

uint32_t ConstGuildGetValidEmblemCount() {
  return GUILD_EMBLEMS - GUILD_EMBLEMS_RESERVED;
}

uint32_t ConstGuildGetCapeShapeCount() {
  return GUILD_CAPE_SHAPES;
}

const uint32_t *ConstGuildGetCapeShape(uint32_t index) {
  // Shapes fall back to the first shape, unlike emblems and trims, which use an extra last entry.
  return s_capeShape[index < GUILD_CAPE_SHAPES ? index : 0u].files;
}

uint32_t ConstGuildGetCapeTrimCount() {
  return GUILD_CAPE_TRIMS;
}

uint32_t ConstGuildGetCapeTrim(uint32_t index) {
  return s_capeTrim[index < GUILD_CAPE_TRIMS ? index : (uint32_t)GUILD_CAPE_TRIMS];
}

// The second output is set to 0 for each service, so the pointer must not be null.
uint32_t ConstGuildGetService(uint32_t service, uint32_t *second) {
  ASSERT(service < GUILD_SERVICES);
  *second = 0;
  return s_servicePrice[service];
}
