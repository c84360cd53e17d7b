// The five account unlock types the game windows show, and the account
// features behind them that the account client counts.
#pragma once

#include <cstdint>

constexpr uint32_t UI_ACCOUNT_UNLOCK_TYPES = 5;
constexpr uint32_t UI_ACCOUNT_UNLOCK_NONE = 5;

// Text id of the type's feature name; type 0 to 4.
uint32_t UiAccountUnlockTypeGetName(uint32_t unlockType);
// Remaining uses of the type's features (types 3 and 4 count two).
uint32_t UiAccountGetUnlockCount(uint32_t unlockType);
// UI_ACCOUNT_UNLOCK_NONE for a feature of no type.
uint32_t UiAccountFeatureGetUnlockType(uint32_t feature);
