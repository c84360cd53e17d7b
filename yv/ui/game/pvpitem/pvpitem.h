// PvP equipment: the window in which a PvP character makes its equipment
// from the PvP item table and the account's unlocked upgrades, and the
// item and upgrade lists its category pages are built from.
//
// The window is one of the game view's floating dialogs ("PvpItemCreate");
// the item client sends the request (item message 133).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct ItemCliEquipTemplate;

enum : uint32_t {
  PVP_ITEM_COUNT = 340,    // PvP item indexes below this
  PVP_UNLOCK_COUNT = 390,  // unlock ids below this
  PVP_CATEGORIES = 8,
  PVP_SLOT_NONE = 9,       // not equipped
  PVP_PROFESSION_NONE = 11,
  PVP_PROFESSION_ANY = 11,
  PVP_ITEM_TYPE_ANY = 46,
  PVP_EQUIP_ARG_KEEP = 255,  // create without equipping
  // Kind masks of the lists.
  PVP_KIND_ALL = 0xFFFFFFFF,
  PVP_KIND_A = 0x10000,
  PVP_KIND_B = 0x100000,
  PVP_KIND_C = 0x4000000,
  // Item data flags: both bits mark an item made here.
  PVP_ITEM_FLAG_PVP = 0x10000010,
  PVP_ITEM_FLAG_PVP_MADE = 0x10000000,
  PVP_ITEM_FLAG_PVP_KEPT = 0x10,
  PVP_DYE_COLORS = 8,
};

// ---------------------------------------------------------------------------
// Rules

// Whether an upgrade of item type u fits an item of type t.
bool PvpItemUpgradeFits(uint32_t t, uint32_t u);
// Whether the unlock id is held: bit (id mod 32) of word id / 32. Ids
// past the words read false.
bool PvpItemIsUnlocked(const uint32_t *words, uint32_t wordCount, uint32_t id);

// A category page: its tab text, equipment slot and the item types it
// offers (count of them, up to 5).
struct PvpItemCategory {
  uint32_t tabText;
  uint32_t slot;
  uint32_t typeCount;
  uint32_t types[5];
};
const PvpItemCategory &PvpItemGetCategory(uint32_t category);
bool PvpItemCategoryOffers(uint32_t category, uint32_t type);
// The item type a slot takes when no item names it.
uint32_t PvpItemSlotDefaultType(uint32_t slot);
// The dye colour numbers of the picker, in picker order.
extern const uint32_t PVP_ITEM_DYE_COLORS[PVP_DYE_COLORS];

// ---------------------------------------------------------------------------
// Item and upgrade lists

// The records of the tables as the lists read them; present is false for
// an empty row or an index past the table.
struct PvpItemRecord {
  bool present;
  uint32_t type;
  uint32_t profession;  // PVP_PROFESSION_ANY: any
  uint32_t kindMask;
};
struct PvpUnlockRecord {
  bool present;
  bool hidden;
  uint32_t type;  // the item type it fits: 0 or 37..41, or one type
  uint32_t profession;
  uint32_t kindMask;
  uint32_t sortKey;
};

struct PvpItemListCreate {
  uint32_t agent;
  uint32_t kindMask;
  uint32_t upgradeList;  // 0 the base item list
};
struct PvpItemListFilter {
  uint32_t agent;
  uint32_t category;
  uint32_t itemType;
  uint32_t profession;
  uint32_t slot;
};

enum : uint32_t {
  PVP_LIST_MSG_GET_SELECTION = 70,  // extra: int32_t * code, -1 none
  PVP_LIST_MSG_HAS_ENTRIES = 71,    // extra: uint32_t *
  PVP_LIST_MSG_SELECT = 72,         // param: code (value); no notification
  PVP_LIST_MSG_SET_FILTER = 73,     // param: const PvpItemListFilter *
  PVP_LIST_MSG_REFRESH = 74,
  // Notification to the parent: the selection changed; a: the code.
  PVP_LIST_NOTIFY_SELECTED = 6,
  // Entries' notifications to the list.
  PVP_ENTRY_NOTIFY_CLICKED = 6,
  PVP_ENTRY_NOTIFY_ACTIVATED = 7,
  PVP_ENTRY_NOTIFY_TEXTS = 8,
  PVP_ENTRY_NOTIFY_AGENT = 9,  // extra: uint32_t *
  // Entry messages.
  PVP_ENTRY_MSG_GET_INDEX = 70,  // extra: uint32_t *
  PVP_ENTRY_MSG_SELECT = 71,     // param: flag
  PVP_ENTRY_MSG_REFRESH = 72,
  PVP_ENTRY_MSG_GET_STATE = 0x7ffffff0,  // extra: PvpItemEntryState *
  // Broadcasts the lists follow.
  UI_MSG_PVP_ATTRIB_CHANGED = 0x10000030,
  UI_MSG_PVP_UNLOCKS_CHANGED = 0x100000be,
  UI_MSG_PVP_EQUIPPED = 0x100000ed,    // {inventory, item, slot}
  UI_MSG_PVP_UNEQUIPPED = 0x100000ef,  // second word: the item
  UI_MSG_PVP_ITEM_GONE = 0x100000f0,   // second word: the item
  UI_MSG_PVP_UNLOCK_DATA = 0x100000fa,
  UI_MSG_PVP_EQUIP_TEMPLATE = 0x100000f8,  // inventory id
};

struct PvpItemEntryCreate {
  uint32_t agent;
  uint32_t index;  // PvP item index or unlock id; 0 the current-item or none entry
  uint32_t item;   // the item worn (base item entry 0 only)
  uint32_t slot;
};
struct PvpItemEntryState {
  bool locked;         // an upgrade not unlocked
  bool unmet;          // a base item whose attribute requirement is not met
  bool selected;
  uint32_t item;       // the current item shown
  uint32_t nameColor;
  uint32_t descColor;
};

int32_t PvpItemListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PvpItemBaseEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PvpItemUpgradeEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Creation window

enum : int32_t {
  PVP_CREATE_CHILD_ROSTER = 0,
  PVP_CREATE_CHILD_CREATE = 1,
  PVP_CREATE_CHILD_EQUIP = 2,
  PVP_CREATE_CHILD_TABS = 3,
  PVP_CREATE_CHILD_NOTE = 4,
  PVP_CREATE_CHILD_BOX_KEPT = 6,
  PVP_CREATE_CHILD_BOX_REPLACE = 7,
  // A page's children.
  PVP_PAGE_CHILD_COLORS = 0,
  PVP_PAGE_CHILD_LABEL = 2,
  PVP_PAGE_CHILD_UPGRADES_C = 3,
  PVP_PAGE_CHILD_ITEMS = 4,
  PVP_PAGE_CHILD_UPGRADES_A = 5,
  PVP_PAGE_CHILD_UPGRADES_B = 6,
};
enum : uint32_t {
  PVP_PAGE_MSG_REFRESH = 70,
  PVP_PAGE_MSG_GET_SELECTION = 71,  // extra: PvpItemSelection *
  PVP_PAGE_MSG_SET_AGENT = 72,      // param: agent (value)
  PVP_PAGE_MSG_SET_COLOR = 73,      // param: colour (value)
  PVP_PAGE_NOTIFY_COLOR = 6,        // a: the colour
  PVP_PAGE_NOTIFY_PICKED = 7,
};
struct PvpItemSelection {
  uint32_t item;
  uint32_t upgrades[3];  // kinds A, B, C
  uint32_t color;
};
struct PvpItemPageCreate {
  uint32_t agent;
  uint32_t category;
};

int32_t PvpItemCreateProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PvpItemPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---------------------------------------------------------------------------
// Seam
// What the window and the lists ask and send. The defaults are the
// character, item and account clients and the constant tables.
struct PvpItemServices {
  uint32_t (*controlledAgent)();
  bool (*isPvpCharacter)();
  bool (*isActiveHero)(uint32_t agent);
  uint32_t (*profession)(uint32_t agent);  // primary; PVP_PROFESSION_NONE: none
  uint32_t (*attribValue)(uint32_t agent, uint32_t attrib);  // effective
  uint32_t (*agentInventory)(uint32_t agent);
  uint32_t (*equippedItem)(uint32_t inventory, uint32_t slot);
  uint32_t (*itemFlags)(uint32_t item);  // 0 for no such item
  uint32_t (*itemType)(uint32_t item);
  void (*itemTexts)(uint32_t item, const char16_t **name, const char16_t **description);
  uint32_t (*typeEquipSlot)(uint32_t type);
  bool (*pvpItem)(uint32_t index, PvpItemRecord *out);
  bool (*pvpUnlock)(uint32_t id, PvpUnlockRecord *out);
  void (*pvpItemTexts)(uint32_t index, const char16_t **name, const char16_t **description);
  void (*pvpUnlockTexts)(uint32_t id, const char16_t **name, const char16_t **description);
  bool (*pvpItemAttribute)(uint32_t index, uint32_t *attrib, uint32_t *rank);
  const uint32_t *(*unlockWords)(uint32_t *count);
  bool (*unlockDataReady)();
  uint32_t (*itemTypeText)(uint32_t type, uint32_t kindMask);  // 0: none
  bool (*equipmentTemplate)(uint32_t inventory, ItemCliEquipTemplate *out);
  void (*requestEquipmentTemplate)(uint32_t inventory);
  void (*createPvpItem)(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount,
                        const uint32_t *unlocks, uint32_t color, uint32_t slot, uint32_t equip);
  void (*playSound)(uint32_t fileId);
  FrameProc rosterProc;   // the character roster
  FrameProc pictureProc;  // the item picture
};
const PvpItemServices &PvpItemSvc();
// Null restores the defaults; returns the table installed before.
const PvpItemServices *PvpItemSetServices(const PvpItemServices *services);
const PvpItemServices *PvpItemDefaultServices();
