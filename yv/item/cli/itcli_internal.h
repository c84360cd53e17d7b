// The item client's context and records, shared by its units.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "yv/item/cli/itcli.h"
#include "yv/item/itemname.h"
#include "yv/item/itemtimer.h"

namespace ItemClient {

// Keeps what the item client remembers between server messages in one context. Items are reached
// by id through itemArray, bags by index through bagArray, and inventories through a hash table
// that owns them. The records refer to each other with raw pointers: an item to its bag, a bag to
// its inventory and items, an inventory to its bags, held item and weapon sets. Removing a record
// therefore means clearing the pointers that others still hold to it. The functions take the
// context as a parameter, and Services gives them the replaceable calls to other modules.
struct CBag;
struct CInventory;

struct CItem {
  uint32_t id = 0;
  uint32_t agent = 0;
  // ItemCliGetItemInventoryId follows this pointer when bag is null, so an item that lies in no
  // bag can still lead to an inventory.
  CBag *openedBag = nullptr;
  CBag *bag = nullptr;
  std::vector<uint32_t> code;  // terminator included once details arrived
  std::u16string customizer;   // empty: not customized
  ItemCliData data = {};
  uint32_t definition = 0;
  std::u16string description, baseName, name, singularName;
  uint32_t internalFlags = 0;
  uint32_t price = 0;
  // The value for no formula is 1498, not zero, so compare with ITEM_FORMULAS_NONE before using
  // formulaArg.
  uint16_t formula = ITEM_FORMULAS_NONE;
  uint8_t formulaArg = 0;
  uint16_t quantity = 0;
  uint8_t weaponSetMask = 0;
  uint8_t profession = ITEM_PROFESSION_ANY;
  uint8_t bagPosition = 0;

  bool IsAssigned() const { return internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }
  bool IsDetailHigh() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAIL_HIGH; }
  bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
};

struct CBag {
  uint32_t kind = ITEM_BAG_FRESH;
  uint32_t bagSlot = 0;
  uint32_t bagId = 0;
  CItem *bagItem = nullptr;
  uint32_t itemCount = 0;
  CInventory *inventory = nullptr;
  std::vector<CItem *> slots;
};

struct CInventory {
  uint32_t id = 0;
  // Indexed by bag slot, 0 to 20; a null entry is a slot without a bag.
  CBag *bags[ITEM_BAG_SLOTS] = {};
  CBag *bagEquip = nullptr;
  CItem *heldItem = nullptr;
  uint32_t storageBagCount = 0;
  CItem *weaponSets[ITEM_PLAYER_EQUIP_SETS][2] = {};
  uint32_t activeSet = 0;
  std::unique_ptr<ItemCliEquipTemplate> equipSpec;
  uint32_t equipSpecValid = 0;
  uint32_t notPlayer = 0;
  uint32_t gold = 0, storageGold = 0;
};

// Carries the item id rather than a pointer. The context's timers map owns these objects, so
// erasing an entry destroys its timer; code in Expire must not touch members after erasing its own
// entry.
class CAssignTimer : public CItemTimer {
public:
  explicit CAssignTimer(uint32_t itemId) : CItemTimer(itemId) {}

protected:
  void Expire(void *object, uint32_t value) override;
};

struct CFileTable {
  std::unordered_set<uint32_t> files;
  TArray<uint32_t> compositeFiles{64};
  std::vector<uint32_t> waiting;
  bool registered = false;
  bool enabled = false;
};

// The present flags tell a text that is empty from one that is absent, which the strings alone
// cannot show.
struct Page {
  std::u16string texts[4];
  bool present[4] = {};
};

struct MarketList {
  std::vector<ItemCliMarketEntry> entries;
  uint32_t value = 0;
};

}  // namespace ItemClient

// itemArray and bagArray hold plain pointers, so destroying or clearing the vectors frees no item
// or bag; the records have to be released first. playerInventory does not own its target either.
struct ItemCliContext {
  std::unordered_map<uint32_t, std::unique_ptr<ItemClient::CAssignTimer>> timers;
  std::vector<ItemClient::CBag *> bagArray;  // indexed by bag index
  std::vector<uint32_t> freeBags;            // last freed on top
  std::vector<std::vector<ItemClient::Page>> books;
  ItemClient::CFileTable fileTable;
  // ITEM_ID_LIMIT bounds this array: ids below 0x100000 mean at most 1,048,576 pointers, or 8 MB
  // with 64-bit pointers.
  std::vector<ItemClient::CItem *> itemArray;  // indexed by item id
  std::unordered_map<uint32_t, std::unique_ptr<ItemClient::CInventory>> inventoryTable;
  ItemClient::CInventory *playerInventory = nullptr;
  std::vector<ItemCliMarketEntry> marketPending;
  std::unique_ptr<ItemClient::MarketList> marketLists[ITEM_MARKET_LISTS];
  CItemNameBuilder nameBuilder;
  // Results of the name requests and PvP names.
  std::u16string nameResult, descResult;
  // Shared by gold texts and element names, so building one overwrites the other.
  TextWordArray goldText;
};

namespace ItemClient {

ItemCliContext *Context();
const ItemCliServices &Services();
void Broadcast(uint32_t message, std::initializer_list<uint32_t> words);
void Log(const char *format, ...);

// Item table (itcliitem.cpp).
CItem *FindItem(ItemCliContext *c, uint32_t itemId);  // null when not valid
CItem *ItemGetOrCreate(ItemCliContext *c, uint32_t itemId);
// Set general: false (logged) when the id is past the limit.
bool ItemSetGeneral(ItemCliContext *c, uint32_t itemId, uint32_t fileIdWord, uint32_t type,
                    uint32_t material, uint32_t dye, uint32_t formulaPlus1, uint32_t formulaArg,
                    uint32_t flags, uint32_t value, bool *existed);
void ItemSetDetails(ItemCliContext *c, CItem *item, uint32_t definition, uint32_t quantity,
                    const char16_t *baseName, uint32_t codeCount, const uint32_t *code);
void ItemBuildNames(ItemCliContext *c, CItem *item);
void ItemDestroy(ItemCliContext *c, CItem *item);
void ItemChanged(CItem *item);
void ItemReplace(ItemCliContext *c, uint32_t itemId);

// Inventories and bags (itcliinv.cpp).
CInventory *FindInventory(ItemCliContext *c, uint32_t inventoryId);
CBag *BagFind(ItemCliContext *c, uint32_t bagId);
CBag *BagTake(ItemCliContext *c);
void BagRelease(ItemCliContext *c, CBag *bag);
void BagReleaseAll(ItemCliContext *c);
void InventoryDestroy(ItemCliContext *c, CInventory *inventory);
void InventoryDestroyAll(ItemCliContext *c);
CBag *InventoryBag(CInventory *inventory, int32_t bagSlot);
CInventory *PlayerInventory(ItemCliContext *c);  // asserts "inventory"

// Files, books and markets (itclifile.cpp).
void FileRequest(ItemCliContext *c, uint32_t itemId, uint32_t count, const uint32_t *fileIds);
void FileRequestComposite(ItemCliContext *c, uint32_t fileId);
void FileReset(ItemCliContext *c);
void MarketDropItem(ItemCliContext *c, uint32_t itemId);
void MarketClear(ItemCliContext *c);

// Assignment and world items (itcliassign.cpp).
void Assign(ItemCliContext *c, CItem *item, uint32_t state, float seconds);
void Unassign(ItemCliContext *c, CItem *item);
void RegisterItemAgentDef();

}  // namespace ItemClient
