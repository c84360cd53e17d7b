// The item client: the client's copy of every item, bag and inventory the
// game server reports, the names built for them, the side tables (files,
// books, market lists), item timers, and the player's item requests. Its
// context lives in property slot 16; everything runs on the UI thread.
//
// Accessors that take an item id assert that it is valid (ItemCliValidate
// is the check that does not); accessors of the player inventory assert
// that it exists (ItemCliHasInventory). Server messages never assert: a
// message that names a missing record ends the connection with a log line.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/item/itemcode.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  ITEM_BAG_SLOTS = 21,
  ITEM_BAG_SLOT_BASIC_FIRST = 0,
  ITEM_BAG_SLOT_BASIC_LAST = 4,
  ITEM_BAG_SLOT_SINGLE = 5,
  ITEM_BAG_SLOT_AUX = 6,
  ITEM_BAG_SLOT_STORAGE_FIRST = 7,
  ITEM_PLAYER_EQUIP_SETS = 4,
  ITEM_EQUIP_SET_MASK = 0xf,
  ITEM_EQUIP_TEMPLATE_ENTRIES = 7,
  ITEM_FORMULAS_NONE = 1498,
  ITEM_MARKET_LISTS = 6,

  // Bag kinds.
  ITEM_BAG_CARRIED = 1,
  ITEM_BAG_EQUIPMENT = 2,
  ITEM_BAG_AUX = 3,
  ITEM_BAG_STORAGE = 4,
  ITEM_BAG_SINGLE = 5,
  ITEM_BAG_FRESH = 7,

  // Internal item flags.
  ITEM_FLAG_INTERNAL_ASSIGNED = 0x1,
  ITEM_FLAG_INTERNAL_DETAIL_HIGH = 0x2,
  ITEM_FLAG_INTERNAL_INVENTORY = 0x4,

  // Limits on what the server may make the client keep.
  ITEM_ID_LIMIT = 0x100000,       // item ids are below it
  ITEM_BOOK_ID_LIMIT = 1024,      // book ids of message 315
  ITEM_BOOK_PAGE_LIMIT = 256,     // page 4/1
  ITEM_MARKET_PENDING_MAX = 4096, // entries of message 347 before a commit
  ITEM_BAG_SIZE_MAX = 255,        // size 4/1
  ITEM_ASSIGN_SECONDS_MAX = 1000000,

  // File request flags of the downloader.
  ITEM_FILE_REQUEST_FLAGS = 0x14,
  ITEM_FILE_COMPOSITE_FLAGS = 0x10,
};

// UI messages of the item client; payloads are 32-bit words.
enum : uint32_t {
  UI_MSG_ITEM_BAG_ADDED = 0x100000e1,
  UI_MSG_ITEM_BAG_COMPACTED = 0x100000e2,
  UI_MSG_ITEM_BAG_SLOTS_SWAPPED = 0x100000e3,
  UI_MSG_ITEM_BAG_REMOVED = 0x100000e4,
  UI_MSG_ITEM_BAG_RESIZED = 0x100000e5,
  UI_MSG_ITEM_ACTIVE_SET = 0x100000e7,
  UI_MSG_ITEM_WEAPON_BAR = 0x100000e8,
  UI_MSG_ITEM_WEAPON_SET = 0x100000e9,
  UI_MSG_ITEM_GOLD = 0x100000ea,
  UI_MSG_ITEM_STORAGE_GOLD = 0x100000eb,
  UI_MSG_ITEM_PLACED = 0x100000ec,
  UI_MSG_ITEM_EQUIPPED = 0x100000ed,
  UI_MSG_ITEM_SET_MASK = 0x100000ee,
  UI_MSG_ITEM_REMOVED = 0x100000ef,
  UI_MSG_ITEM_UNEQUIPPED = 0x100000f0,
  UI_MSG_ITEM_BOOK_VALUE = 0x100000f1,
  UI_MSG_ITEM_BOOK_OPEN = 0x100000f2,
  UI_MSG_ITEM_MARKET = 0x100000f3,
  UI_MSG_ITEM_PREVIEW = 0x100000f5,
  UI_MSG_ITEM_REMOVE_NOTICE = 0x100000f6,
  UI_MSG_ITEM_DESTROYED = 0x100000f7,
  UI_MSG_ITEM_EQUIP_TEMPLATE = 0x100000f8,
  UI_MSG_ITEM_KEPT = 0x100000f9,
  UI_MSG_ITEM_SALVAGE_OFFER = 0x100000fb,
  UI_MSG_ITEM_SALVAGE_END = 0x100000fc,
  UI_MSG_ITEM_SALVAGE_361 = 0x100000fd,
  UI_MSG_ITEM_SALVAGE_362 = 0x100000fe,
  UI_MSG_ITEM_SALVAGE_363 = 0x100000ff,
  UI_MSG_ITEM_TOME = 0x10000101,
  UI_MSG_ITEM_CHANGED = 0x10000104,
  UI_MSG_ITEM_FILES_READY = 0x10000105,
  UI_MSG_ITEM_UPGRADE_366 = 0x10000106,
  UI_MSG_ITEM_UPGRADE_OPEN = 0x10000107,
  UI_MSG_ITEM_UPGRADE_CLOSE = 0x10000108,
  UI_MSG_ITEM_UPGRADE_368 = 0x10000109,
  UI_MSG_ITEM_UPGRADE_369 = 0x1000010a,
};

// ---------------------------------------------------------------------------
// Records read by the windows

struct ItemCliData {
  uint32_t fileId;
  uint8_t type;
  uint8_t material;
  uint16_t dye;
  uint32_t value;
  uint32_t flags;
};

struct ItemCliEquipTemplateEntry {
  uint32_t equipSlot;
  uint32_t pvpItemIndex;
  uint32_t unlockCount;
  uint32_t unlockIds[ITEM_UPGRADE_SLOTS];
  uint32_t option;
};
struct ItemCliEquipTemplate {
  uint32_t count;
  ItemCliEquipTemplateEntry entries[ITEM_EQUIP_TEMPLATE_ENTRIES];
};

struct ItemCliMarketEntry {
  uint32_t itemId;
  uint32_t value1;
  uint32_t value2;
  uint32_t listed;  // seconds since 2001-01-01
};

// ---------------------------------------------------------------------------
// Lifecycle (slot 16 is registered before main)

struct ItemCliContext;
ItemCliContext *ItemCliContextCreate();
void ItemCliContextDestroy(ItemCliContext *context);  // null is fine
// Back to the created state; the book pages stay.
void ItemCliReset();
// The mission client's message 433.
void ItemCliEnableFileRequests();

// ---------------------------------------------------------------------------
// Items (yv/item/cli/itcliitem.cpp, itcliapi.cpp)

bool ItemCliValidate(uint32_t itemId);
bool ItemCliHasInventory();
uint32_t ItemCliGetPlayerInventoryId();
const ItemCliData *ItemCliGetData(uint32_t itemId);

uint32_t ItemCliGetQuantity(uint32_t itemId);
uint32_t ItemCliGetFormula(uint32_t itemId);
uint32_t ItemCliGetFormulaArg(uint32_t itemId);
uint32_t ItemCliGetProfession(uint32_t itemId);
uint32_t ItemCliGetWeaponSetMask(uint32_t itemId);
uint32_t ItemCliGetBagPosition(uint32_t itemId);
bool ItemCliIsInInventory(uint32_t itemId);
bool ItemCliIsCustomized(uint32_t itemId);
bool ItemCliCanCustomize(uint32_t itemId);
bool ItemCliCanEquip(uint32_t itemId);
uint32_t ItemCliGetEquipSlotMask(uint32_t itemId);
uint32_t ItemCliGetTypeEquipSlot(uint32_t type);
uint32_t ItemCliGetDyeColor(uint32_t itemId);
uint32_t ItemCliGetColorComponents(uint32_t itemId, uint32_t *components);
uint32_t ItemCliGetElement(uint32_t itemId);
const char16_t *ItemCliGetElementName(uint32_t element);
uint32_t ItemCliGetUpgradeTargetType(uint32_t itemId);
uint32_t ItemCliGetTool(uint32_t itemId);
uint32_t ItemCliGetHoldArg(uint32_t itemId);
uint32_t ItemCliGetUnlockArg(uint32_t itemId);
uint32_t ItemCliGetBook(uint32_t itemId);
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);
bool ItemCliGetItemDef(uint32_t itemId, uint32_t *definition);
bool ItemCliGetLootDef(uint32_t itemId, uint32_t *definition);
uint32_t ItemCliGetItemInventoryId(uint32_t itemId);
bool ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId);
// Coded texts; each holds until the next call of the same kind.
const char16_t *ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t nameFlags,
                                      const char16_t **name, const char16_t **description);
bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t *attribute, uint32_t *rank);
const char16_t *ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t nameFlags,
                                        uint32_t codeCount, const uint32_t *code,
                                        const char16_t **name, const char16_t **description);
const char16_t *ItemCliFormatGold(uint32_t amount, uint32_t flag);

// Names (yv/item/cli/itcliname.cpp). Results hold until the item changes
// or the next request.
const char16_t *ItemCliGetName(uint32_t itemId, uint32_t requestFlags, uint32_t quantity);
void ItemCliGetNameTextEx(uint32_t itemId, uint32_t requestFlags, uint32_t quantity,
                          uint32_t extraValue, const char16_t **text,
                          const char16_t **description);
void ItemCliGetNameText(uint32_t itemId, uint32_t requestFlags, uint32_t quantity,
                        const char16_t **text, const char16_t **description);
const char16_t *ItemCliGetDisplayName(uint32_t itemId, uint32_t requestFlags,
                                      uint32_t extraValue);

// ---------------------------------------------------------------------------
// Inventories and bags (yv/item/cli/itcliinv.cpp)

uint32_t ItemCliGetGold();
uint32_t ItemCliGetStorageGold();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetBagId(int32_t bagSlot);
uint32_t ItemCliGetBagItemCount(int32_t bagSlot);
uint32_t ItemCliGetBagItemId(int32_t bagSlot);
uint32_t ItemCliGetBagSize(int32_t bagSlot);
void ItemCliGetBagItems(int32_t bagSlot, TArray<uint32_t> *items);
void ItemCliGetBagInfo(uint32_t itemId, uint32_t *bagSlot, uint32_t *itemCount);
uint32_t ItemCliGetItemBagSlot(uint32_t itemId);
uint32_t ItemCliGetEquippedSlot(uint32_t itemId);
bool ItemCliIsCarriedBagSlot(int32_t bagSlot);
uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t equipSlot, uint32_t *shown);
uint32_t ItemCliGetActiveWeaponSet();
void ItemCliGetWeaponSet(uint32_t set, uint32_t pair[2]);
uint32_t ItemCliFindNextItem(uint32_t definition, uint32_t previousItemId);
void ItemCliGetCarriedItems(uint32_t inventoryId, uint32_t maximum, uint32_t *ids,
                            uint32_t *count);
bool ItemCliGetEquipmentTemplate(uint32_t inventoryId, ItemCliEquipTemplate *out);
bool ItemCliHasEquipmentTemplate(uint32_t inventoryId);

// Book pages and market lists (yv/item/cli/itclifile.cpp).
bool ItemCliGetBookPage(uint32_t itemId, uint32_t page, const char16_t *texts[4]);
// List n's entries and value; false when the list is empty.
bool ItemCliGetMarketList(uint32_t list, const ItemCliMarketEntry **entries, uint32_t *count,
                          uint32_t *value);

// ---------------------------------------------------------------------------
// Requests to the server (yv/item/cli/itclisend.cpp)

void ItemCliSendBookItem(uint32_t itemId);
void ItemCliAddBookPage(uint32_t bookItemId, uint32_t pageItemId, uint32_t page);
void ItemCliRemoveBookPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint32_t position);
void ItemCliDestroyItem(uint32_t itemId);
void ItemCliDyeItem(uint32_t itemId, uint32_t count, const uint32_t *dyeItemIds);
void ItemCliUseBagItem(uint32_t itemId, int32_t bagSlot);
void ItemCliCombineItems(uint32_t sourceItemId, uint32_t targetItemId);
void ItemCliUseTome(uint32_t itemId, uint32_t skill);
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t position);
void ItemCliAcceptAuxBag(int32_t bagSlot);
void ItemCliSwapBagSlots(int32_t bagSlot, int32_t targetBagSlot);
bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot,
                             uint32_t position);
void ItemCliApplyToInventoryItem(uint32_t sourceItemId, uint32_t targetInventoryId,
                                 uint32_t targetItemId);
void ItemCliSalvageCancel();
void ItemCliSalvageConfirm();
void ItemCliSalvageItem();
void ItemCliSalvageComponent(uint32_t index);
void ItemCliTransferGold(uint32_t gold, uint32_t storageGold);
void ItemCliMoveBag(uint32_t itemId, int32_t bagSlot, int32_t position);
void ItemCliUseItem(uint32_t itemId);
void ItemCliUpgradeItem(uint32_t upgradeKind, uint32_t upgradeItemId);
void ItemCliSelectUpgradeTarget(uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliCancelUpgrade();
void ItemCliConfirmUpgrade();
void ItemCliSetEquipColor(uint32_t equipSlot, uint32_t color);
void ItemCliRequestEquipmentTemplate(uint32_t inventoryId);
void ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t *unlockIds, uint32_t option, uint32_t equipSlot,
                          uint32_t flag);

// ---------------------------------------------------------------------------
// Messages (yv/item/cli/itclimsg.cpp)

enum : uint32_t {
  ITEM_SEND_FIRST = 100,
  ITEM_SEND_LAST = 134,
  ITEM_RECV_FIRST = 312,
  ITEM_RECV_LAST = 369,
  ITEM_SEND_MESSAGES = 34,  // 117 has no entry
  ITEM_RECV_MESSAGES = 56,  // 333 and 342 have none
};
// Registers the tables on the game channel of owner (null: the game
// connection's); a static initialiser does it once before main. The fuzz
// target takes a channel of its own.
void ItemCliRegisterMessages(void *owner = nullptr);
typedef uint32_t (*ItemCliRecvProc)(const void *record, void *param);
ItemCliRecvProc ItemCliGetRecvProc(uint32_t messageId);
// The record size of a received message, for tests and the fuzz target.
uint32_t ItemCliRecvRecordBytes(uint32_t messageId);

// ---------------------------------------------------------------------------
// Seams: what the item client reaches outside itself. The defaults are the
// real modules (the UI broadcast, the game connection, the downloader, the
// composite models and the agent views).

struct ItemCliServices {
  void (*broadcast)(uint32_t uiMessage, const uint32_t *words, uint32_t count);
  // A record {message id, fields} as the game channel's send table lays it.
  void (*send)(const void *record, uint32_t bytes);
  void (*log)(uint32_t severity, const char *text);
  uint32_t (*dnRequestFiles)(uint32_t count, const uint32_t *fileIds, uint32_t flags);
  // proc runs once the pending downloads are done, at once when none are.
  void (*dnCallWhenDone)(void (*proc)());
  void (*dnRemoveCallback)(void (*proc)());
  void (*compositeGetFiles)(uint32_t count, const uint32_t *ids, TArray<uint32_t> *files);
  void (*compositeOnItemChanged)(uint32_t itemId);
  void (*avRefreshItemView)(uint32_t agent);
  void (*avCreateItemView)(uint32_t agent, uint32_t itemId);
  void (*avRemoveItemView)(uint32_t agent);
  void (*avSetGadgetState)(uint32_t agent, uint32_t state);
  void (*avAttachItemView)(uint32_t itemAgent, uint32_t otherAgent);
  void (*avApplyItemValue)(uint32_t value, uint32_t agent);
};
// Null restores the defaults; returns the previous services.
ItemCliServices ItemCliSetServices(const ItemCliServices *services);
const ItemCliServices &ItemCliGetServices();
ItemCliServices ItemCliDefaultServices();
