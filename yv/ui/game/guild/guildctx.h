// The guild UI context: what outlives the guild window so that it reopens
// on the tab chosen last with the same categories collapsed. One per game
// context, which creates, resets and destroys it. UI thread only.
#pragma once

#include <cstdint>

struct GuildUiContext {
  uint32_t page;               // navigation tab last chosen, 0 to 3
  uint32_t allianceCollapsed;  // bit n: alliance category n is collapsed
  uint32_t memberCollapsed;    // bit n: member category of rank n is collapsed
};

// Asserts that none exists; all zero.
void GuildUiContextCreate();
// Null is fine.
void GuildUiContextDestroy();
// Asserts that one exists.
void GuildUiContextReset();
GuildUiContext *GuildUiContextGet();
