// What the deck builder's units share. UI thread only.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmskdeck.h"

enum : uint32_t {
  GM_DECK_MAP_OUTPOST = 0,
};

const GmDeckControlProcs &GmDeckControls();
// The mission lists linked skills in place of their originals.
bool GmDeckAlternativeMode();
// The skill the list shows for skill (its linked skill in that mode).
uint32_t GmDeckListedSkill(uint32_t skill);
// The game context's slot of the agent's saved list position: 0 for the
// controlled character, 1 to 7 for the active heroes; -1 for any other.
int32_t GmDeckStateSlot(uint32_t agent);
