// Inside the views' composites: what they read of the character client,
// kept apart because its names and the agent view's overlap.
#pragma once

#include <cstdint>

// The appearance of the player whose character the agent is; false when
// the character client knows no such player.
bool CompositeViewPlayerAppearance(uint32_t agent, uint32_t *appearance);
