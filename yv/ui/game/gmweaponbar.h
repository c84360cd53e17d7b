// The weapon-set bar of the HUD: one slot per enabled weapon set of the
// player's inventory, showing the set's main-hand and off-hand icons and
// the key that selects it. A click or the key selects the set; a weapon
// dropped on the active set's slot is equipped. The active slot is drawn
// at full size, the others shrink away with a short animation.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_WEAPON_BAR_SETS = 4,
  // Control messages of the bar.
  GM_WEAPON_BAR_MSG_SELECT = 70,  // param: the set
  GM_WEAPON_BAR_MSG_CYCLE = 71,   // param: non-zero forward, zero backward
  // Notification of a slot to the bar: {set} asks to select it.
  GM_WEAPON_BAR_NOTIFY_SELECT = 6,
  // Broadcast when a weapon is dropped on the active set: {item, agent}.
  GM_MSG_EQUIP_REQUEST = 0x1000019d,
  // Flag preferences that enable sets 0 to 3.
  GM_WEAPON_BAR_PREF_FIRST = 13,
};

// Slot children are GM_WEAPON_BAR_CHILD_SLOT + set, named "Slot1" to "Slot4".
enum : int32_t { GM_WEAPON_BAR_CHILD_SLOT = 0x10000000 };

int32_t GmWeaponBarProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmWeaponBarSlotProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------

// What the bar asks and sends. The defaults are the item client, the
// character client, the chat window's call-target key and the preferences.
// Until the player's inventory has come the sets are empty and set 0 is
// the active one.
struct GmWeaponBarServices {
  bool (*hasInventory)();                            // ItemCliHasInventory
  uint32_t (*activeSet)();                           // ItemCliGetActiveWeaponSet
  void (*weaponSet)(uint32_t set, uint32_t pair[2]);  // ItemCliGetWeaponSet
  void (*select)(uint32_t set);                      // CharCliWeaponSetSelect
  void (*swap)(uint32_t agent, uint32_t mainHand, uint32_t offHand);  // CharCliWeaponSetSwap
  uint32_t (*controlledAgent)();                     // CharCliAgentGetControlled
  uint32_t (*agentBundle)(uint32_t agent);           // CharCliAgentGetBundle
  void (*dropBundle)();                              // CharCliDropBundle
  bool (*callTargetKeyDown)();                       // GmChatIsCallTargetKeyDown
  uint32_t (*prefFlag)(uint32_t pref);               // PrefGetFlag
  bool (*canEquip)(uint32_t item);                   // ItemCliCanEquip
  uint32_t (*equipSlotMask)(uint32_t item);          // ItemCliGetEquipSlotMask
};
// Null restores the defaults; returns the previous table.
const GmWeaponBarServices *GmWeaponBarSetServices(const GmWeaponBarServices *services);
// The real entries, which null restores (start-up installs them).
const GmWeaponBarServices *GmWeaponBarDefaultServices();
