/*
 * Hands out PvP item rows and PvP unlock rows, two separate tables with separate index ranges.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstItemPvp *ConstItemPvpGet(uint32_t index) {
  ASSERT(index < ITEM_PVP_ITEM_COUNT);
  return &s_itemPvp[index];
}

const ConstItemPvpUnlock *ConstItemPvpGetUnlock(uint32_t unlockIndex) {
  ASSERT(unlockIndex < ITEM_PVP_UNLOCK_COUNT);
  return &s_itemPvpUnlock[unlockIndex];
}
