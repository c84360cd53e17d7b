// Recording fakes of the item and character client calls the game's
// windows make (vendor, storage, crafting and the like), for their tests.
// A world of items, bags and gold stands in for the item client; every
// request to the character client is written down with its arguments.
// Changes the world makes are broadcast at once as the item client's UI
// messages (FrameBroadcastMessage), and the fake server may answer a
// transaction at once with its result, re-entrantly inside the request.
// UI thread only; one world at a time (g_uiPiece).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charmsg.h"
#include "yv/item/cli/itcli.h"

struct UiPieceItem {
  ItemCliData data = {};
  uint32_t quantity = 1;
  uint32_t bag = ITEM_BAG_SLOTS;  // none
  uint32_t equipSlot = 9;         // none
  uint32_t position = 0;          // in its bag
  uint32_t setMask = 0;
  bool customized = false;
  const char16_t *name = u"";     // coded
};

class UiPieceWorld;
inline UiPieceWorld *g_uiPiece;

class UiPieceWorld {
public:
  UiPieceWorld() { g_uiPiece = this; }
  ~UiPieceWorld() { g_uiPiece = nullptr; }
  UiPieceWorld(const UiPieceWorld &) = delete;
  UiPieceWorld &operator=(const UiPieceWorld &) = delete;

  std::map<uint32_t, UiPieceItem> items;
  std::map<uint32_t, uint32_t> bagItems;   // bag slot -> the bag's own item
  std::map<uint32_t, uint32_t> prefFlags;  // flag preferences written and read
  std::map<uint32_t, uint32_t> bagSizes;   // bag slot -> positions
  uint32_t gold = 0;
  uint32_t inventory = 1;  // the player's inventory id; 0: none
  std::vector<std::string> calls;  // every request, as "Name(args)"
  std::vector<uint32_t> sounds;

  // What the fake server answers a transaction with: nothing (the test
  // answers later), done (0x100000b9), or refused with a code (0x100000b4).
  enum Answer : uint32_t { ANSWER_NONE, ANSWER_DONE, ANSWER_REFUSED };
  Answer answer = ANSWER_NONE;
  uint32_t refuseCode = 0;

  // ---- The world changing, with the item client's messages --------------
  void Broadcast(uint32_t msg, std::vector<uint32_t> words) {
    FrameBroadcastMessage(msg, words.data(), nullptr);
  }
  void SetGold(uint32_t amount) {
    gold = amount;
    Broadcast(UI_MSG_ITEM_GOLD, {inventory, amount});  // as the item client sends it
  }
  void Place(uint32_t item, uint32_t bag, uint32_t index = 0) {
    items[item].bag = bag;
    items[item].equipSlot = 9;
    items[item].position = index;
    Broadcast(UI_MSG_ITEM_PLACED, {inventory, item, bag, index});
  }
  void Remove(uint32_t item) {
    const uint32_t bag = items[item].bag;
    items[item].bag = ITEM_BAG_SLOTS;
    Broadcast(UI_MSG_ITEM_REMOVED, {inventory, item, bag, 0});
  }
  void Equip(uint32_t item, uint32_t slot) {
    items[item].equipSlot = slot;
    items[item].bag = ITEM_BAG_SLOTS;
    Broadcast(UI_MSG_ITEM_EQUIPPED, {inventory, item});
  }
  void AddBag(uint32_t bag, uint32_t bagItem) {
    bagItems[bag] = bagItem;
    Broadcast(UI_MSG_ITEM_BAG_ADDED, {inventory, bag, bagItem});
  }
  void RemoveBag(uint32_t bag) {
    bagItems.erase(bag);
    Broadcast(UI_MSG_ITEM_BAG_REMOVED, {inventory, bag});
  }

  // ---- Entries shaped as the clients' calls --------------------------------
  static const ItemCliData *ItemData(uint32_t item) {
    auto it = g_uiPiece->items.find(item);
    return it == g_uiPiece->items.end() ? nullptr : &it->second.data;
  }
  static const UiPieceItem *Find(uint32_t item) {
    auto it = g_uiPiece->items.find(item);
    return it == g_uiPiece->items.end() ? nullptr : &it->second;
  }
  static uint32_t Quantity(uint32_t item) { return Find(item) ? Find(item)->quantity : 0; }
  static bool Customized(uint32_t item) { return Find(item) && Find(item)->customized; }
  static uint32_t EquippedSlot(uint32_t item) { return Find(item) ? Find(item)->equipSlot : 9; }
  static uint32_t SetMask(uint32_t item) { return Find(item) ? Find(item)->setMask : 0; }
  static bool InInventory(uint32_t item) {
    const UiPieceItem *i = Find(item);
    return i && (i->bag < ITEM_BAG_SLOTS || i->equipSlot != 9);
  }
  static const char16_t *Name(uint32_t item, uint32_t, uint32_t) {
    return Find(item) ? Find(item)->name : nullptr;
  }
  static void NameText(uint32_t item, uint32_t, uint32_t, const char16_t **name,
                       const char16_t **description) {
    *name = Find(item) ? Find(item)->name : nullptr;
    *description = nullptr;
  }
  static uint32_t Gold() { return g_uiPiece->gold; }
  static uint32_t Inventory() { return g_uiPiece->inventory; }
  static uint32_t EquippedItem(uint32_t, uint32_t slot) {
    for (const auto &[id, item] : g_uiPiece->items)
      if (item.equipSlot == slot)
        return id;
    return 0;
  }
  static void BagItems(int32_t bag, TArray<uint32_t> *out) {
    for (const auto &[id, item] : g_uiPiece->items)
      if (item.bag == (uint32_t)bag)
        out->Add(id);
  }
  // One entry per position of the bag, 0 where it is empty.
  static void BagItemsAt(int32_t bag, TArray<uint32_t> *out) {
    const uint32_t size = BagSize(bag);
    out->SetCount(size);
    for (uint32_t p = 0; p < size; ++p)
      (*out)[p] = 0;
    for (const auto &[id, item] : g_uiPiece->items)
      if (item.bag == (uint32_t)bag && item.position < size)
        (*out)[item.position] = id;
  }
  static uint32_t BagSize(int32_t bag) {
    auto it = g_uiPiece->bagSizes.find((uint32_t)bag);
    return it == g_uiPiece->bagSizes.end() ? 0 : it->second;
  }
  // The bag slot a bag item is placed in and how many items its bag holds.
  static void BagInfo(uint32_t item, uint32_t *bagSlot, uint32_t *itemCount) {
    *bagSlot = ITEM_BAG_SLOTS;
    *itemCount = 0;
    for (const auto &[slot, bagItem] : g_uiPiece->bagItems)
      if (bagItem == item)
        *bagSlot = slot;
    if (*bagSlot == ITEM_BAG_SLOTS)
      return;
    for (const auto &[id, i] : g_uiPiece->items)
      *itemCount += i.bag == *bagSlot;
  }
  // A request written down as "Name(a, b, ...)".
  static void Call(const char *name, std::initializer_list<int64_t> args) {
    std::string call = std::string(name) + "(";
    for (auto it = args.begin(); it != args.end(); ++it)
      call += (it == args.begin() ? "" : ", ") + std::to_string(*it);
    g_uiPiece->calls.push_back(call + ")");
  }
  static uint32_t BagItemId(int32_t bag) {
    auto it = g_uiPiece->bagItems.find((uint32_t)bag);
    return it == g_uiPiece->bagItems.end() ? 0 : it->second;
  }
  static uint32_t ItemBagSlot(uint32_t item) { return Find(item) ? Find(item)->bag : ITEM_BAG_SLOTS; }
  static uint32_t PrefGetFlag(uint32_t pref) {
    auto it = g_uiPiece->prefFlags.find(pref);
    return it == g_uiPiece->prefFlags.end() ? 0 : it->second;
  }
  static void PrefSetFlag(uint32_t pref, uint32_t word) {
    g_uiPiece->prefFlags[pref] = word;
    g_uiPiece->calls.push_back("PrefSetFlag(" + std::to_string(pref) + ", " + std::to_string(word) + ")");
  }
  static void PlaySound(uint32_t fileId) { g_uiPiece->sounds.push_back(fileId); }

  // "CharCliTransactExecute(kind, gold given, n [items], [counts], gold
  // received, n [items], [counts])"; a side without counts shows "-".
  static int32_t TransactExecute(uint32_t type, const CharTransactSide &give,
                                 const CharTransactSide &recv) {
    g_uiPiece->calls.push_back("CharCliTransactExecute(" + std::to_string(type) + ", " + Side(give) +
                               ", " + Side(recv) + ")");
    if (g_uiPiece->answer == ANSWER_DONE)
      g_uiPiece->Broadcast(UI_MSG_CHAR_VENDOR_CLOSE, {type});
    else if (g_uiPiece->answer == ANSWER_REFUSED)
      g_uiPiece->Broadcast(UI_MSG_CHAR_VENDOR_OPEN, {type, g_uiPiece->refuseCode});
    return 0;
  }
  static std::string Side(const CharTransactSide &side) {
    std::string items = " [", counts = "[";
    for (uint32_t i = 0; i < side.itemCount; ++i) {
      items += (i ? " " : "") + std::to_string(side.items[i]);
      if (side.itemCounts)
        counts += (i ? " " : "") + std::to_string(side.itemCounts[i]);
    }
    return std::to_string(side.value) + ", " + std::to_string(side.itemCount) + items + "], " +
           (side.itemCounts ? counts + "]" : std::string("-"));
  }
};

