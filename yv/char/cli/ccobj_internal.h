// Shared by the character object's files.
#pragma once

#include <cstdint>

struct CharCliCharacter;

// Arms a wake-up (CharCliCharacter::TIMER_*) unless it is armed already or
// the character may not have it.
void CharCliCharacterArm(CharCliCharacter *character, uint32_t timerFlag);
// Empties the path from the entry on.
void CharCliCharacterClearPath(CharCliCharacter *character, uint32_t from);
