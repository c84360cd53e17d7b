// Inside the PvP equipment folder.
#pragma once

#include <cstdint>

#include "yv/ui/game/pvpitem/pvpitem.h"

// Whether the agent falls short of the PvP item's attribute requirement.
bool PvpItemRequirementUnmet(uint32_t agent, uint32_t index);
