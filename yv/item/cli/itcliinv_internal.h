// The inventory steps behind the server's messages. Those that return
// bool refuse (with a log line) what the server must not send.
#pragma once

#include "yv/item/cli/itcli_internal.h"

namespace ItemClient {

bool InvCreate(ItemCliContext *c, uint32_t inventoryId, uint32_t notPlayer);
bool InvAddBag(ItemCliContext *c, CInventory *inv, uint32_t kind, uint32_t bagSlot,
               uint32_t bagId, uint32_t size, CItem *bagItem);
bool InvOpenBagItem(ItemCliContext *c, CInventory *inv, uint32_t bagSlot, uint32_t bagId,
                    uint32_t size, CItem *bagItem);
bool InvRemoveBag(CInventory *inv, CBag *bag);
bool InvTakeOffBag(CInventory *inv, CItem *bagItem, CBag *target, uint32_t position);
bool InvPlaceItem(CInventory *inv, CBag *bag, CItem *item, uint32_t position);
bool InvRemoveItem(CInventory *inv, CItem *item);
void InvCompactBag(CInventory *inv, CBag *bag);
void InvResizeBag(CInventory *inv, CBag *bag, uint32_t size);
bool InvSwapBagSlots(CInventory *inv, uint32_t slot1, uint32_t slot2);
void InvGold(CInventory *inv, bool storage, int32_t amount);
void InvSetHeld(CInventory *inv, CItem *item);
void InvSetWeaponSet(CInventory *inv, uint32_t s, CItem *main, CItem *off);
void InvLeaveWeaponSets(CInventory *inv, CItem *item);
void InvSetActiveSet(CInventory *inv, uint32_t s);
// entries: count groups of seven words.
void InvSetTemplate(CInventory *inv, uint32_t count, const uint32_t *entries);

}  // namespace ItemClient
