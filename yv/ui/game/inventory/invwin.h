// The inventory window and its middle part: the window holds the bags bar,
// at most one open bag panel, the equipment doll of the selected party
// member, a hint box and the party-member selector; the doll shows that
// member's model, nine equipment slots, the guild cape, the carried gold
// and, for the own character, the four equipment visibility toggles.
//
// The window is one of the game view's floating dialogs ("Inventory"); it
// talks to the view through its notifications (INV_WIN_NOTIFY_*), and to
// the item client through the item slots and bag panels of inventory.h.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Equipment visibility toggles (invvis.cpp) ------------------------------------

enum : uint32_t {
  INV_VIS_TOGGLES = 4,      // cape, helm, costume body, costume head
  INV_VIS_OPTIONS = 4,
  INV_VIS_STATE_NONE = 7,   // the word matches no option
  INV_VIS_STYLE_MENU = 0x280,
  // The character client's broadcast of a new word: {changed mask, word}.
  UI_MSG_INV_VISIBILITY = 0x1000006b,
  // Art nobody gives (tools/invwingen.py): 8 icons of 24 x 24 on 128 x 64,
  // 2 backgrounds of 24 x 24 on 64 x 32, one 32 x 32 highlight.
  INV_VIS_ART_ICONS = 166101,
  INV_VIS_ART_BACKGROUNDS = 166102,
  INV_VIS_ART_HIGHLIGHT = 166103,
};

// The bits of the visibility word a toggle owns.
uint32_t InvVisibilityMask(uint32_t toggle);
// The state toggle shows for the word: the first option whose bits agree
// with the word under the toggle's mask; INV_VIS_STATE_NONE when none does.
uint32_t InvVisibilityState(uint32_t toggle, uint32_t word);
// The text of a state (100298, no text, for states without one).
uint32_t InvVisibilityStateText(uint32_t state);
// The image cell a content request of kind (1 to 5) draws for the state;
// -1 for none.
int32_t InvVisibilityImage(uint32_t kind, uint32_t state);

// Create param: the toggle, 0 to 3.
int32_t InvVisibilityStatusProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The drawing class of the toggle's menu button and entries; an entry's
// icon is created with a pointer to its state.
int32_t InvVisibilityStatusDraw(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Equipment doll (invdoll.cpp) --------------------------------------------------

enum : uint32_t {
  INV_EQUIP_SLOTS = 9,
  INV_DOLL_MSG_SELECT = 70,          // param: the agent shown
  INV_DOLL_NOTIFY_EQUIP_SETS = 6,    // configure-equipment-sets pressed
  INV_DOLL_NOTIFY_PVP_ITEM = 7,      // PvP item pressed
  // Who asks which agent an equip from a bag targets: extra is the
  // uint32_t * the doll writes its agent into.
  UI_MSG_INV_SELECTED_AGENT = 0x1000019c,
  // The equip request the game view carries out: {item, agent}.
  UI_MSG_INV_EQUIP = 0x1000019d,
  INV_DOLL_SLOT_FILLED = 16,         // background of a filled slot
  INV_DOLL_CAPE_LOW = 17,            // cape background below guild level 20
  INV_DOLL_CAPE_HIGH = 18,
  INV_DOLL_CAPE_LEVEL = 20,
  // Art nobody gives: the doll's backgrounds, 256 x 256.
  INV_DOLL_ART_PLAYER = 166104,
  INV_DOLL_ART_HERO = 166105,
};
enum : int32_t {
  INV_DOLL_CHILD_BACKGROUND = 0,
  INV_DOLL_CHILD_EQUIP_SETS = 1,
  INV_DOLL_CHILD_DOLL = 2,
  INV_DOLL_CHILD_SLOT_FIRST = 3,  // + equip slot
  INV_DOLL_CHILD_GOLD = 13,
  INV_DOLL_CHILD_PVP_ITEM = 14,
  INV_DOLL_CHILD_CAPE = 15,
  INV_DOLL_CHILD_SAVE_LOAD = 16,
  INV_DOLL_CHILD_VIS_FIRST = 17,  // + toggle
};

int32_t InvEquipmentProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The flags the doll gives an equipment slot's item slot.
uint32_t InvDollSlotFlags(uint32_t equipSlot, uint32_t inEffect, bool activeHero);

// ---- Window (invwin.cpp) ------------------------------------------------------------

enum : uint32_t {
  INV_NO_BAG = 21,                     // m_openBag when no panel is shown
  INV_WIN_BAG_SLOTS = 5,               // bag slots with panels: 0 to 4
  INV_WIN_MSG_AGGREGATE_CREATED = 70,
  INV_WIN_MSG_AGGREGATE_DESTROYED = 71,
  INV_WIN_MSG_SHOW_BAG = 72,           // param: the bag slot (the word itself)
  INV_WIN_MSG_TOGGLE_BAG = 73,         // param: the bag slot
  INV_WIN_NOTIFY_BAG_OPENED = 6,       // a: the bag slot
  INV_WIN_NOTIFY_CLOSE_AGGREGATE = 7,
  INV_WIN_NOTIFY_AGGREGATE_QUERY = 8,  // the answer: 1 while it exists
  INV_WIN_NOTIFY_EQUIP_SETS = 9,
  INV_WIN_NOTIFY_PVP_ITEM = 10,
  INV_WIN_ACCEPT_STORAGE_GOLD = 5,
  INV_WIN_KEY_BAG_FIRST = 178,         // 178 to 181: bags 0 to 3
  INV_PREF_BAG = 9,                    // value preference InventoryBag: open bag + 1
};
enum : int32_t {
  INV_WIN_CHILD_BAGS = 6,
  INV_WIN_CHILD_DOLL = 7,
  INV_WIN_CHILD_HINT = 8,
  INV_WIN_CHILD_ROSTER = 9,
};

// The "Inventory" dialog's class.
int32_t InventoryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The clients the window, the doll and the toggles ask and the classes of
// children that live in other folders. The defaults are the character,
// item, guild and mission clients, the preferences and the real classes.
// A null member keeps the default.
struct InvWinServices {
  uint32_t (*statVisibility)();
  void (*setVisibility)(uint32_t value, uint32_t mask);  // request 86
  uint32_t (*controlledAgent)();
  uint32_t (*agentInventory)(uint32_t agent);  // 0: none
  // The item in an equip slot and whether it is in effect; 0 for none.
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t equipSlot, uint32_t *inEffect);
  bool (*isActiveHero)(uint32_t agent);
  bool (*isPvpCharacter)();
  uint32_t (*mapKind)();            // 0 outpost
  uint32_t (*playerGuildId)();
  uint32_t (*guildLevel)(uint32_t guild);
  uint32_t (*bagItemId)(uint32_t bagSlot);  // 0: no bag placed
  const char16_t *(*agentName)(uint32_t agent);  // coded; null for none
  uint32_t (*prefGetValue)(uint32_t pref);
  void (*prefSetValue)(uint32_t pref, uint32_t value);
  FrameProc storageMenuProc;  // the templates' storage menu
  FrameProc bagPanelProc;
  FrameProc bagsBarProc;
  FrameProc slotProc;
  FrameProc agentDollProc;
  FrameProc rosterProc;
};
const InvWinServices &InvWinSvc();
// Null puts the defaults back; returns the table installed before.
InvWinServices InvWinSetServices(const InvWinServices *services);
// The real entries, which null restores (start-up installs them).
const InvWinServices *InvWinDefaultServices();
