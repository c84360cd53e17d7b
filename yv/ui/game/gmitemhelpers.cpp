/*
 * Equips, moves and unequips items for the player's agent and the active heroes, and maps between
 * agents and inventories. Calls to the item and character clients go through the table s_svc,
 * which can be swapped as a whole. A move of a worn item finds its wearer from the inventory and
 * becomes an unequip. The player and the heroes have separate client calls, so the controlled
 * agent is compared first and the active heroes are searched after it.
 */
#include "yv/ui/game/gmitemhelpers.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/uiapi.h"

namespace {

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

const GmItemServices DEFAULT_SERVICES = {
    .itemValidate = ItemCliValidate,
    .playerInventory = ItemCliGetPlayerInventoryId,
    .itemInventory = ItemCliGetItemInventoryId,
    .quantity = ItemCliGetQuantity,
    .equippedSlot = ItemCliGetEquippedSlot,
    .bagInfo = ItemCliGetBagInfo,
    .bagId = ItemCliGetBagId,
    .moveItem = ItemCliMoveItem,
    .moveItemQuantity = ItemCliMoveItemQuantity,
    .moveBag = ItemCliMoveBag,
    .controlledAgent = CharCliAgentGetControlled,
    .enumActiveHeroes = CharCliHeroEnumActive,
    .activeHeroByAgent = CharCliHeroGetActiveByAgent,
    .equip = CharCliItemEquip,
    .heroEquip = CharCliHeroItemEquip,
    .unequip = CharCliItemUnequip,
    .heroUnequip = CharCliHeroItemUnequip,
    .playSound = DefaultPlaySound,
};

GmItemServices s_svc = DEFAULT_SERVICES;

}  // namespace

// Takes the table as it is: null members are not filled from the defaults, so a caller must set
// each one its calls will reach. The old table is returned by value, ready to be passed back in to
// restore it.
GmItemServices GmItemSetServices(const GmItemServices *services) {
  const GmItemServices previous = s_svc;
  s_svc = services ? *services : DEFAULT_SERVICES;
  return previous;
}

// Lets a caller copy the real entries and replace single members before installing the result.
const GmItemServices *GmItemDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Bits outside EQUIP_MASK_ALL assert. One armor bit is enough for true, and an empty mask gives
// false.
bool GmItemEquipMaskIsArmor(uint32_t equipMask) {
  ASSERT_MSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
  return (equipMask & EQUIP_MASK_ARMOR) != 0;
}

bool GmItemEquipMaskIsWeapon(uint32_t equipMask) {
  ASSERT_MSG(equipMask == (equipMask & EQUIP_MASK_ALL), "equipMask == (equipMask & EQUIP_MASK_ALL)");
  return (equipMask & EQUIP_MASK_WEAPON) != 0;
}

// Returns 0 when the inventory belongs to neither the player nor an active hero.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId) {
  ASSERT_MSG(inventoryId, "inventoryId");
  if (inventoryId == s_svc.playerInventory())
    return s_svc.controlledAgent();
  uint32_t cursor = 0;
  while (const CharCliHero *hero = s_svc.enumActiveHeroes(&cursor))
    if (hero->inventoryId == inventoryId)
      return hero->agent;
  return 0;
}

// The reverse of GmItemGetInventoryAgent, again with 0 for an agent that is neither the controlled
// one nor an active hero.
uint32_t GmItemGetAgentInventory(uint32_t agentId) {
  ASSERT_MSG(agentId, "agentId");
  if (agentId == s_svc.controlledAgent())
    return s_svc.playerInventory();
  if (const CharCliHero *hero = s_svc.activeHeroByAgent(agentId))
    return hero->inventoryId;
  return 0;
}

// The target must be the controlled agent or an active hero; any other agent asserts.
void GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId) {
  ASSERT_MSG(sourceItemId, "sourceItemId");
  ASSERT_MSG(targetAgentId, "targetAgentId");
  s_svc.playSound(GM_ITEM_SOUND_EQUIP);
  if (targetAgentId == s_svc.controlledAgent())
    s_svc.equip(sourceItemId);
  else if (s_svc.activeHeroByAgent(targetAgentId))
    s_svc.heroEquip(targetAgentId, sourceItemId);
  else
    ASSERT_ALWAYS("");
}

void GmItemMove(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBag,
                uint32_t targetPosition) {
  ASSERT_MSG(sourceItemId, "sourceItemId");
  ASSERT_MSG(s_svc.itemValidate(sourceItemId), "ItemCliValidate(sourceItemId)");
  ASSERT_MSG(quantity, "quantity");
  ASSERT_MSG(targetBag < ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");

  // Preset to the value that means no slot, so the item counts as a bag in use only if bagInfo
  // reports a real one.
  uint32_t bagSlot = ITEM_BAG_SLOTS, bagCount = 0;
  s_svc.bagInfo(sourceItemId, &bagSlot, &bagCount);
  const bool bagInUse = bagSlot != ITEM_BAG_SLOTS;
  if (bagInUse && bagCount)
    return;  // a bag in use moves only when empty

  const uint32_t equipSlot = s_svc.equippedSlot(sourceItemId);
  const uint32_t total = s_svc.quantity(sourceItemId);
  // ITEM_EQUIP_SLOTS means the item is not worn. From a stack of 20, a quantity of 20 moves the
  // item itself and 5 takes the split call; a bag in use moves whole, whatever the quantity.
  if (equipSlot == ITEM_EQUIP_SLOTS) {
    if (bagInUse)
      s_svc.moveBag(sourceItemId, (int32_t)targetBag, (int32_t)targetPosition);
    else if (quantity == total)
      s_svc.moveItem(sourceItemId, (int32_t)targetBag, targetPosition);
    else
      s_svc.moveItemQuantity(sourceItemId, quantity, (int32_t)targetBag, targetPosition);
    return;
  }

  // A worn item comes off whole, as the unequip calls take no quantity.
  ASSERT_MSG(quantity == total, "quantity == sourceQuantityTotal");
  const uint32_t inventoryId = s_svc.itemInventory(sourceItemId);
  ASSERT_MSG(inventoryId, "inventoryId");
  const uint32_t sourceAgentId = GmItemGetInventoryAgent(inventoryId);
  ASSERT_MSG(sourceAgentId, "sourceAgentId");
  GmItemUnequip(sourceAgentId, equipSlot, targetBag, targetPosition);
}

void GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag,
                   uint32_t targetPosition) {
  ASSERT_MSG(sourceAgentId, "sourceAgentId");
  s_svc.playSound(GM_ITEM_SOUND_UNEQUIP);
  // The unequip calls want a bag id, while the move calls take the bag's slot number, so the slot
  // is translated here.
  const uint32_t bagId = s_svc.bagId((int32_t)targetBag);
  if (sourceAgentId == s_svc.controlledAgent())
    s_svc.unequip(equipSlot, bagId, targetPosition);
  else if (s_svc.activeHeroByAgent(sourceAgentId))
    s_svc.heroUnequip(sourceAgentId, equipSlot, bagId, targetPosition);
  else
    ASSERT_ALWAYS("");
}
