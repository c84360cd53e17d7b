// What the roster's units share: the clients behind the seam and the
// slots' mercenaries.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmmercroster.h"

enum : uint32_t {
  MERC_NO_SLOT = 0xffffffff,
};

// The services in force.
const GmMercServices &GmMercSvc();
// The slot's mercenary, null when it holds none.
const CharCliHeroPoolEntry *GmMercGetMercenary(uint32_t slot);
