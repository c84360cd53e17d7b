// The character client's side of the views' composite tests, apart from
// the agent view's names.
#pragma once

#include <cstdint>

namespace cpsviewtest {

uint32_t Appearance(uint32_t profession, uint32_t sex);
// The player's character is the agent, with that appearance.
void SetPlayer(uint32_t playerId, uint32_t agent, uint32_t appearance);

}  // namespace cpsviewtest
