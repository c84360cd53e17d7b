// The item operations the game windows share: classifying equip masks,
// the agent that carries an inventory and back, and the equip, move and
// unequip requests. Free functions without state; what they read and send
// goes through the item client and the character client. Callers pass
// items and agents they have checked: the preconditions assert. Main
// thread.
#pragma once

#include <cstdint>

struct CharCliHero;

enum : uint32_t {
  EQUIP_MASK_ALL = 0x1ff,      // one bit per equip slot
  EQUIP_MASK_WEAPON = 0x3,
  EQUIP_MASK_ARMOR = 0x1fc,
  GM_ITEM_SOUND_EQUIP = 91608,
  GM_ITEM_SOUND_UNEQUIP = 91625,
};

// A mask with bits above EQUIP_MASK_ALL asserts; 0 is neither.
bool GmItemEquipMaskIsArmor(uint32_t equipMask);
bool GmItemEquipMaskIsWeapon(uint32_t equipMask);

// The agent carrying an inventory (the controlled character or an activated
// hero); 0 for none. Ids of 0 assert.
uint32_t GmItemGetInventoryAgent(uint32_t inventoryId);
uint32_t GmItemGetAgentInventory(uint32_t agentId);

// Equips the item on the controlled character or an activated hero.
void GmItemEquip(uint32_t sourceItemId, uint32_t targetAgentId);
// Equip slots run 0 to 8 (9 is none), bag slots 0 to 20 (21 is none).
// Moves quantity of the item into bag slot targetBag at targetPosition
// (passed on unchanged). An equipped item is unequipped into the bag; a bag
// in use moves only when empty, else nothing is sent.
void GmItemMove(uint32_t sourceItemId, uint32_t quantity, uint32_t targetBag,
                uint32_t targetPosition);
// Takes the item out of equipSlot of the controlled character or a hero
// into the bag of bag slot targetBag (0 for an empty slot).
void GmItemUnequip(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag,
                   uint32_t targetPosition);

// ---- Seam ----------------------------------------------------------------------

// What the helpers ask and send. The defaults are the item client, the
// character client and the UI's sound.
struct GmItemServices {
  bool (*itemValidate)(uint32_t itemId);
  uint32_t (*playerInventory)();
  uint32_t (*itemInventory)(uint32_t itemId);
  uint32_t (*quantity)(uint32_t itemId);
  uint32_t (*equippedSlot)(uint32_t itemId);
  void (*bagInfo)(uint32_t itemId, uint32_t *bagSlot, uint32_t *itemCount);
  uint32_t (*bagId)(int32_t bagSlot);
  bool (*moveItem)(uint32_t itemId, int32_t bagSlot, uint32_t position);
  bool (*moveItemQuantity)(uint32_t itemId, uint32_t quantity, int32_t bagSlot,
                           uint32_t position);
  void (*moveBag)(uint32_t itemId, int32_t bagSlot, int32_t position);
  uint32_t (*controlledAgent)();
  const CharCliHero *(*enumActiveHeroes)(uint32_t *cursor);
  const CharCliHero *(*activeHeroByAgent)(uint32_t agent);
  void (*equip)(uint32_t item);
  void (*heroEquip)(uint32_t heroAgent, uint32_t item);
  void (*unequip)(uint32_t slot, uint32_t bag, uint32_t bagSlot);
  void (*heroUnequip)(uint32_t heroAgent, uint32_t slot, uint32_t bag, uint32_t bagSlot);
  void (*playSound)(uint32_t fileId);
};
// Null restores the defaults; returns the previous services.
GmItemServices GmItemSetServices(const GmItemServices *services);
// The real entries, which null restores (start-up installs them).
const GmItemServices *GmItemDefaultServices();
