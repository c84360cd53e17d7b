// Inventories, bags and weapon sets: the bag table, the inventory steps
// behind the server's messages, the equipment display rule and the
// accessors of the windows.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "yv/item/cli/itcli_internal.h"
#include "yv/item/cli/itcliinv_internal.h"

using namespace ItemClient;

namespace ItemClient {

// ---------------------------------------------------------------------------
// Bag table

CBag *BagTake(ItemCliContext *c) {
  // Holes left by released bags are reused before the array grows, and a bag keeps its index while
  // it lives. The new record is not set up yet: callers run BagInit next.
  CBag *bag = new CBag;
  if (!c->freeBags.empty()) {
    uint32_t index = c->freeBags.back();
    c->freeBags.pop_back();
    c->bagArray[index] = bag;
  } else {
    c->bagArray.push_back(bag);
  }
  return bag;
}

// The items still in the bag lose their link to it, so that no item keeps
// a released record.
static void BagUnlinkItems(CBag *bag) {
  for (CItem *&item : bag->slots) {
    if (!item)
      continue;
    item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->bag = nullptr;
    item->bagPosition = 0;
    item = nullptr;
  }
  bag->itemCount = 0;
  // The item may have opened another bag since, so the link is cut only if it still leads here.
  if (bag->bagItem && bag->bagItem->openedBag == bag)
    bag->bagItem->openedBag = nullptr;
}

// Destroys one bag record after cutting the links to it from its items, from the item that opened
// it and from the slots of its inventory. The bag must be in the table, or the assert fires. No
// notice is broadcast, so callers that want one send it themselves.
void BagRelease(ItemCliContext *c, CBag *bag) {
  uint32_t slot = 0;
  while (slot < c->bagArray.size() && c->bagArray[slot] != bag)
    ++slot;
  ASSERT_MSG(slot != c->bagArray.size(), "slot != m_bagArray.Count()");
  BagUnlinkItems(bag);
  // An inventory must not keep the released record either.
  if (CInventory *inv = bag->inventory) {
    for (CBag *&placed : inv->bags)
      if (placed == bag)
        placed = nullptr;
    if (inv->bagEquip == bag)
      inv->bagEquip = nullptr;
  }
  // The hole stays in the array so that other indices keep their meaning; loops over bagArray must
  // therefore skip null.
  c->bagArray[slot] = nullptr;
  c->freeBags.push_back(slot);
  delete bag;
}

// Inventories are not touched here and would keep pointers to the deleted bags, so they must be
// destroyed before this runs or not be used afterwards.
void BagReleaseAll(ItemCliContext *c) {
  for (CBag *bag : c->bagArray) {
    if (!bag)
      continue;
    BagUnlinkItems(bag);
    delete bag;
  }
  c->bagArray.clear();
  c->freeBags.clear();
}

CBag *BagFind(ItemCliContext *c, uint32_t bagId) {
  // The table also holds bags placed in no slot, such as one replaced by InvOpenBagItem, and they
  // are found here too.
  for (CBag *bag : c->bagArray)
    if (bag && bag->bagId == bagId)
      return bag;
  return nullptr;
}

// Keeps itemCount in step with the slots: it changes when a slot goes from empty to filled or
// back, not when one item replaces another. The position must be inside the bag; callers check it
// first.
static void BagSetSlot(CBag *bag, uint32_t position, CItem *item) {
  CItem *&slot = bag->slots[position];
  if (!slot && item)
    ++bag->itemCount;
  else if (slot && !item)
    --bag->itemCount;
  slot = item;
}

// ---------------------------------------------------------------------------
// Inventories

CInventory *FindInventory(ItemCliContext *c, uint32_t inventoryId) {
  auto it = c->inventoryTable.find(inventoryId);
  return it == c->inventoryTable.end() ? nullptr : it->second.get();
}

CInventory *PlayerInventory(ItemCliContext *c) {
  ASSERT_MSG(c->playerInventory, "inventory");
  return c->playerInventory;
}

CBag *InventoryBag(CInventory *inventory, int32_t bagSlot) {
  // Takes a signed slot, so that -1 or a slot past the end simply means no bag, where PlayerBag
  // asserts.
  if (bagSlot < 0 || bagSlot >= (int32_t)ITEM_BAG_SLOTS)
    return nullptr;
  return inventory->bags[bagSlot];
}

// Releases the placed bags, then erases the inventory. The slot and the bag's back link are
// cleared before BagRelease, which then has no inventory to clean up. Bags that were detached but
// still name this inventory are unlinked, not released.
void InventoryDestroy(ItemCliContext *c, CInventory *inv) {
  for (CBag *&bag : inv->bags)
    if (bag) {
      CBag *b = bag;
      bag = nullptr;
      b->inventory = nullptr;
      BagRelease(c, b);
    }
  if (CBag *b = inv->bagEquip) {
    inv->bagEquip = nullptr;
    b->inventory = nullptr;
    BagRelease(c, b);
  }
  // Bags removed earlier still name the inventory.
  for (CBag *bag : c->bagArray)
    if (bag && bag->inventory == inv)
      bag->inventory = nullptr;
  if (c->playerInventory == inv)
    c->playerInventory = nullptr;
  // The table owns the inventory, so inv is gone after this line.
  c->inventoryTable.erase(inv->id);
}

void InventoryDestroyAll(ItemCliContext *c) {
  // InventoryDestroy erases its own entry, so the first element is fetched anew each turn and no
  // iterator is kept across the erase.
  while (!c->inventoryTable.empty())
    InventoryDestroy(c, c->inventoryTable.begin()->second.get());
  c->playerInventory = nullptr;
}

}  // namespace ItemClient

namespace {

// The hand of an item's type: 0 main, 1 off, 2 none.
uint32_t HandOf(const CItem *item) {
  // A type without info counts as no hand. InvLeaveWeaponSets uses the result as an index into a
  // pair and has to reject 2 first.
  const ItemTypeInfo *info = ItemTypeGet(item->data.type);
  uint32_t slot = info ? info->equipSlot : (uint32_t)ITEM_EQUIP_SLOT_NONE;
  return slot <= 1 ? slot : 2;
}

bool TwoHanded(const CItem *item) {
  return item && (item->data.flags & ITEM_FLAG_TWO_HANDED);
}

CItem *EquipSlotItem(const CInventory *inv, uint32_t slot) {
  if (!inv->bagEquip || slot >= inv->bagEquip->slots.size())
    return nullptr;
  return inv->bagEquip->slots[slot];
}

// Gives the last word of the equip notices: 1 if the item is to be displayed, 0 if not. A held
// item hides both hands, and a two-handed item in slot 0 hides slot 1; slots from 2 up ignore both
// rules. With a two-handed item in slot 0, another in slot 1 and nothing held, the hands give 1
// and 0.
uint32_t Shown(const CInventory *inv, const CItem *item, uint32_t slot) {
  if (!item->IsInInventory())
    return 0;
  if (slot >= 2)
    return 1;
  if (slot == 0)
    return inv->heldItem ? 0 : 1;
  return !inv->heldItem && !TwoHanded(EquipSlotItem(inv, 0)) ? 1 : 0;
}

// Repeats the equipped notice of a hand whose display may have changed although its item did not
// move. For the main hand, a held item of type ITEM_TYPE_HELD is announced after it, as shown in
// slot 0.
void RefreshHand(CInventory *inv, uint32_t s) {
  if (CItem *item = EquipSlotItem(inv, s))
    Broadcast(UI_MSG_ITEM_EQUIPPED, {inv->id, item->id, s, Shown(inv, item, s)});
  if (s == 0 && inv->heldItem && inv->heldItem->data.type == ITEM_TYPE_HELD)
    Broadcast(UI_MSG_ITEM_EQUIPPED, {inv->id, inv->heldItem->id, 0, 1});
}

void AddedBagNotice(CInventory *inv, CBag *bag) {
  if (bag->kind != ITEM_BAG_CARRIED)
    return;
  // The bag is announced before its contents, so a listener knows the bag when items arrive;
  // RemovedBagNotice goes the other way round.
  Broadcast(UI_MSG_ITEM_BAG_ADDED, {inv->id, bag->bagSlot, bag->bagItem ? bag->bagItem->id : 0});
  for (uint32_t i = 0; i < bag->slots.size(); ++i)
    if (CItem *item = bag->slots[i])
      Broadcast(UI_MSG_ITEM_PLACED, {inv->id, item->id, bag->bagSlot, i});
}

void RemovedBagNotice(CInventory *inv, CBag *bag) {
  if (bag->kind != ITEM_BAG_CARRIED)
    return;
  // The items are read from the bag, so the slots and bagSlot must still be intact when this is
  // called.
  for (uint32_t i = 0; i < bag->slots.size(); ++i)
    if (CItem *item = bag->slots[i])
      Broadcast(UI_MSG_ITEM_REMOVED, {inv->id, item->id, bag->bagSlot, i});
  Broadcast(UI_MSG_ITEM_BAG_REMOVED, {inv->id, bag->bagSlot});
}

// Maps a bag kind and the requested slot to an index into inv->bags, with ITEM_BAG_SLOTS for no
// index. Carried and storage bags must lie in their own ranges; the aux and single kinds have one
// fixed slot and ignore the request. Equipment bags take the default, since they are kept in
// bagEquip.
uint32_t SlotOfKind(uint32_t kind, uint32_t bagSlot) {
  switch (kind) {
    case ITEM_BAG_CARRIED: return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST ? bagSlot : ITEM_BAG_SLOTS;
    case ITEM_BAG_AUX: return ITEM_BAG_SLOT_AUX;
    case ITEM_BAG_STORAGE:
      return bagSlot >= ITEM_BAG_SLOT_STORAGE_FIRST && bagSlot < ITEM_BAG_SLOTS ? bagSlot
                                                                               : ITEM_BAG_SLOTS;
    case ITEM_BAG_SINGLE: return ITEM_BAG_SLOT_SINGLE;
    default: return ITEM_BAG_SLOTS;
  }
}

// Fills a fresh record and links bag and bag item to each other. Placing the bag in an inventory
// and setting bag->inventory is left to the caller.
void BagInit(CBag *bag, uint32_t kind, uint32_t bagSlot, uint32_t bagId, uint32_t size,
             CItem *bagItem) {
  bag->kind = kind;
  bag->bagSlot = bagSlot;
  bag->bagId = bagId;
  bag->bagItem = bagItem;
  bag->itemCount = 0;
  bag->slots.assign(size, nullptr);
  if (bagItem)
    bagItem->openedBag = bag;
}

}  // namespace

// ---------------------------------------------------------------------------
// Inventory steps of the messages. Each returns false (logged) for what the
// server must not send; the handler then ends the connection.

namespace ItemClient {

bool InvCreate(ItemCliContext *c, uint32_t inventoryId, uint32_t notPlayer) {
  if (FindInventory(c, inventoryId)) {
    Log("ItemCli: !inventory (%u exists)", inventoryId);
    return false;
  }
  auto inv = std::make_unique<CInventory>();
  inv->id = inventoryId;
  inv->notPlayer = notPlayer ? 1 : 0;
  // A second player inventory replaces the first as the player's.
  if (!inv->notPlayer)
    c->playerInventory = inv.get();
  // Moving the unique_ptr does not move the inventory itself, so the player pointer taken above
  // stays valid.
  c->inventoryTable[inventoryId] = std::move(inv);
  return true;
}

// Creates a bag and places it by kind. The target slot must be empty or hold a bag with the same
// id, which is released first; otherwise nothing changes and the result is false. A kind or slot
// without a place still creates the bag, but it gets no inventory link and no notice.
bool InvAddBag(ItemCliContext *c, CInventory *inv, uint32_t kind, uint32_t bagSlot,
               uint32_t bagId, uint32_t size, CItem *bagItem) {
  uint32_t slot = SlotOfKind(kind, bagSlot);
  if (kind == ITEM_BAG_EQUIPMENT ? inv->bagEquip != nullptr
                                 : slot < ITEM_BAG_SLOTS && inv->bags[slot] != nullptr) {
    // Releasing a bag of the same id below may free that very slot.
    CBag *same = BagFind(c, bagId);
    bool freed = same && (kind == ITEM_BAG_EQUIPMENT ? inv->bagEquip == same
                                                     : inv->bags[slot] == same);
    if (!freed) {
      Log("ItemCli: bag slot %u taken", slot);
      return false;
    }
  }
  // Keeps bag ids unique in the table, which BagFind relies on because it returns the first match.
  if (CBag *same = BagFind(c, bagId))
    BagRelease(c, same);
  CBag *bag = BagTake(c);
  BagInit(bag, kind, slot, bagId, size, bagItem);
  // The item of an open bag counts as in the inventory although it need not lie in a slot.
  if (bagItem)
    bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
  if (kind == ITEM_BAG_EQUIPMENT)
    inv->bagEquip = bag;
  else if (slot < ITEM_BAG_SLOTS)
    inv->bags[slot] = bag;
  else
    return true;  // created, placed in no slot
  if (kind == ITEM_BAG_STORAGE)
    ++inv->storageBagCount;
  bag->inventory = inv;
  AddedBagNotice(inv, bag);
  return true;
}

// Stores both hands of set s and keeps bit s of the items' weaponSetMask in step. For set 1 with
// main A replaced by B and the off hand unchanged, A loses bit value 2, B gains it, and two mask
// notices go out. The set notice follows even if neither hand changed. Inventories that are not
// the player's and sets out of range are ignored.
void InvSetWeaponSet(CInventory *inv, uint32_t s, CItem *main, CItem *off) {
  if (inv->notPlayer || s >= ITEM_PLAYER_EQUIP_SETS)
    return;
  CItem *next[2] = {main, off};
  for (uint32_t hand = 0; hand < 2; ++hand) {
    CItem *current = inv->weaponSets[s][hand];
    if (current == next[hand])
      continue;
    if (current) {
      current->weaponSetMask &= (uint8_t)~(1u << s);
      Broadcast(UI_MSG_ITEM_SET_MASK, {inv->id, current->id, current->weaponSetMask});
    }
    if (next[hand]) {
      next[hand]->weaponSetMask |= (uint8_t)(1u << s);
      Broadcast(UI_MSG_ITEM_SET_MASK, {inv->id, next[hand]->id, next[hand]->weaponSetMask});
    }
    inv->weaponSets[s][hand] = next[hand];
  }
  Broadcast(UI_MSG_ITEM_WEAPON_SET, {inv->id, s});
}

// Takes an item out of the sets named in its mask. Just the hand of its type is emptied; the other
// is passed back as it was, so InvSetWeaponSet leaves it alone.
void InvLeaveWeaponSets(CInventory *inv, CItem *item) {
  if (inv->notPlayer)
    return;
  uint32_t hand = HandOf(item);
  if (hand > 1)
    return;
  // Copied, because InvSetWeaponSet clears bits of the item's mask while the loop runs.
  uint32_t mask = item->weaponSetMask & ITEM_EQUIP_SET_MASK;
  for (uint32_t s = 0; s < ITEM_PLAYER_EQUIP_SETS; ++s) {
    if (!(mask & (1u << s)))
      continue;
    CItem *pair[2] = {inv->weaponSets[s][0], inv->weaponSets[s][1]};
    pair[hand] = nullptr;
    InvSetWeaponSet(inv, s, pair[0], pair[1]);
  }
}

static void ActiveSetFollowsEquipment(CInventory *inv) {
  if (inv->notPlayer)
    return;
  // Copies equipment slots 0 and 1 into the active set, so this has to run after the slot has
  // changed.
  InvSetWeaponSet(inv, inv->activeSet, EquipSlotItem(inv, 0), EquipSlotItem(inv, 1));
}

// Puts an item into an empty slot. The item must already be out of its former bag, since only the
// new links are written here. A null inv is allowed: the notices then carry inventory id 0 and the
// steps for the hands are skipped.
bool InvPlaceItem(CInventory *inv, CBag *bag, CItem *item, uint32_t position) {
  if (!bag || position >= bag->slots.size() || bag->slots[position]) {
    Log("ItemCli: bagParent and !bagParent->GetItem(slot) (position %u)", position);
    return false;
  }
  BagSetSlot(bag, position, item);
  item->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
  item->bag = bag;
  item->bagPosition = (uint8_t)position;
  uint32_t invId = inv ? inv->id : 0;
  if (bag->kind == ITEM_BAG_EQUIPMENT) {
    Broadcast(UI_MSG_ITEM_EQUIPPED,
              {invId, item->id, position, inv ? Shown(inv, item, position) : 0});
    if (inv && position <= 1) {
      // Slots 0 and 1 are the two hands, so 1 - position is the other one. Its display can depend
      // on this item: a two-handed item placed in slot 0 hides slot 1.
      RefreshHand(inv, 1 - position);
      ActiveSetFollowsEquipment(inv);
    }
  } else if (bag->kind >= ITEM_BAG_CARRIED && bag->kind <= ITEM_BAG_SINGLE) {
    Broadcast(UI_MSG_ITEM_PLACED, {invId, item->id, bag->bagSlot, position});
  }
  return true;
}

bool InvRemoveItem(CInventory *inv, CItem *item) {
  CBag *bag = item->bag;
  uint32_t position = item->bagPosition;
  // The item's link and the bag's slot must agree; if they do not, nothing has been changed yet.
  if (!bag || position >= bag->slots.size() || bag->slots[position] != item) {
    Log("ItemCli: bag->GetItem(slot) == item fails for item %u", item->id);
    return false;
  }
  // The links are cut before any notice, so RefreshHand and Shown already see the slot empty.
  // Taking a two-handed item from slot 0 thus shows slot 1 again.
  BagSetSlot(bag, position, nullptr);
  item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
  item->bag = nullptr;
  item->bagPosition = 0;
  uint32_t invId = inv ? inv->id : 0;
  if (bag->kind == ITEM_BAG_EQUIPMENT) {
    Broadcast(UI_MSG_ITEM_UNEQUIPPED, {invId, item->id, position});
    if (inv && position <= 1)
      RefreshHand(inv, 1 - position);
  }
  if (bag->kind >= ITEM_BAG_CARRIED && bag->kind <= ITEM_BAG_SINGLE)
    Broadcast(UI_MSG_ITEM_REMOVED, {invId, item->id, bag->bagSlot, position});
  // The active set is updated last, after the unequip notice and the refresh of the other hand.
  if (bag->kind == ITEM_BAG_EQUIPMENT && inv && position <= 1)
    ActiveSetFollowsEquipment(inv);
  return true;
}

// Opens a bag item into a carried slot. Unlike in InvAddBag, a taken slot is no error: the bag
// there loses its inventory link and the new one takes its place.
bool InvOpenBagItem(ItemCliContext *c, CInventory *inv, uint32_t bagSlot, uint32_t bagId,
                    uint32_t size, CItem *bagItem) {
  if (bagSlot > ITEM_BAG_SLOT_BASIC_LAST) {
    Log("ItemCli: bag slot %u is no carried slot", bagSlot);
    return false;
  }
  // The item first leaves the slot it lies in, because it will stand for the open bag from here
  // on.
  if (bagItem->bag && !InvRemoveItem(bagItem->bag->inventory, bagItem))
    return false;
  // May release the bag this item opened earlier, which also clears openedBag; BagInit then sets
  // it to the new bag.
  if (CBag *same = BagFind(c, bagId))
    BagRelease(c, same);
  CBag *bag = BagTake(c);
  BagInit(bag, ITEM_BAG_CARRIED, bagSlot, bagId, size, bagItem);
  bagItem->internalFlags |= ITEM_FLAG_INTERNAL_INVENTORY;
  bag->inventory = inv;
  // The slot's bag is replaced; it stays in the bag table, unplaced.
  if (CBag *old = inv->bags[bagSlot])
    old->inventory = nullptr;
  inv->bags[bagSlot] = bag;
  AddedBagNotice(inv, bag);
  return true;
}

// Detaches a placed bag without releasing it. The record stays in the bag table and its items keep
// their slots and bag links, but they no longer count as in the inventory.
bool InvRemoveBag(CInventory *inv, CBag *bag) {
  if (bag->kind == ITEM_BAG_EQUIPMENT ? inv->bagEquip != bag
                                      : bag->bagSlot >= ITEM_BAG_SLOTS ||
                                            inv->bags[bag->bagSlot] != bag) {
    Log("ItemCli: bag %u is not placed in inventory %u", bag->bagId, inv->id);
    return false;
  }
  if (bag->bagItem && bag->bagItem->openedBag == bag)
    bag->bagItem->openedBag = nullptr;
  for (CItem *item : bag->slots)
    if (item) {
      item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
      // A weapon set may name items lying in this bag, so they leave their sets along with it.
      InvLeaveWeaponSets(inv, item);
    }
  if (bag->kind == ITEM_BAG_EQUIPMENT)
    inv->bagEquip = nullptr;
  else
    inv->bags[bag->bagSlot] = nullptr;
  if (bag->kind == ITEM_BAG_STORAGE && inv->storageBagCount)
    --inv->storageBagCount;
  // Sent while the slots are still filled, as the notice lists the items from them; kind and
  // bagSlot are also still needed.
  RemovedBagNotice(inv, bag);
  bag->inventory = nullptr;
  return true;
}

// Takes an open carried bag out of its slot and puts its bag item at a position in target. The bag
// must be placed in this inventory, and target must be another bag, so that a bag item does not
// end up inside its own bag. The detached record stays in the bag table.
bool InvTakeOffBag(CInventory *inv, CItem *bagItem, CBag *target, uint32_t position) {
  CBag *bag = bagItem->openedBag;
  if (!bag || bag->inventory != inv || bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST ||
      inv->bags[bag->bagSlot] != bag) {
    Log("ItemCli: item %u has no open carried bag", bagItem->id);
    return false;
  }
  if (!target || target == bag) {
    Log("ItemCli: targetBag");
    return false;
  }
  inv->bags[bag->bagSlot] = nullptr;
  RemovedBagNotice(inv, bag);
  bag->inventory = nullptr;
  bagItem->openedBag = nullptr;
  // An item that lies in no slot skips this step, since InvRemoveItem would reject it.
  if (bagItem->bag && !InvRemoveItem(bagItem->bag->inventory, bagItem))
    return false;
  // A target bag without an inventory link is reported under inv.
  return InvPlaceItem(target->inventory ? target->inventory : inv, target, bagItem, position);
}

// Moves the items down over the gaps and keeps their order: A, empty, B, empty, C becomes A, B, C,
// empty, empty. The number of items stays the same, so itemCount is left alone.
void InvCompactBag(CInventory *inv, CBag *bag) {
  uint32_t to = 0;
  for (uint32_t from = 0; from < bag->slots.size(); ++from) {
    CItem *item = bag->slots[from];
    if (!item)
      continue;
    // Cleared before the write below: when from equals to, that write puts the item straight back.
    bag->slots[from] = nullptr;
    bag->slots[to] = item;
    item->bagPosition = (uint8_t)to;
    ++to;
  }
  if (bag->kind == ITEM_BAG_CARRIED)
    Broadcast(UI_MSG_ITEM_BAG_COMPACTED, {inv->id, bag->bagSlot});
}

void InvResizeBag(CInventory *inv, CBag *bag, uint32_t size) {
  // Items past a smaller size lose their place rather than point past it.
  for (uint32_t i = size; i < bag->slots.size(); ++i)
    if (CItem *item = bag->slots[i]) {
      item->internalFlags &= ~ITEM_FLAG_INTERNAL_INVENTORY;
      item->bag = nullptr;
      item->bagPosition = 0;
      --bag->itemCount;
    }
  bag->slots.resize(size, nullptr);
  Broadcast(UI_MSG_ITEM_BAG_RESIZED, {inv->id, bag->bagSlot, size});
}

// Exchanges two carried slots, either of which may be empty. Each bag's bagSlot must follow its
// new index, because InvRemoveBag and InvTakeOffBag check that bags[bagSlot] is the bag itself.
bool InvSwapBagSlots(CInventory *inv, uint32_t slot1, uint32_t slot2) {
  if (slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST) {
    Log("ItemCli: swap of bag slots %u and %u", slot1, slot2);
    return false;
  }
  CBag *a = inv->bags[slot1], *b = inv->bags[slot2];
  inv->bags[slot1] = b;
  inv->bags[slot2] = a;
  if (b)
    b->bagSlot = slot1;
  if (a)
    a->bagSlot = slot2;
  Broadcast(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, {inv->id, slot1, slot2});
  return true;
}

void InvGold(CInventory *inv, bool storage, int32_t amount) {
  uint32_t &gold = storage ? inv->storageGold : inv->gold;
  // Unsigned addition wraps, so a negative amount subtracts: 100 with -30 gives 70. The notice
  // carries the new total, not the change.
  gold += (uint32_t)amount;
  Broadcast(storage ? UI_MSG_ITEM_STORAGE_GOLD : UI_MSG_ITEM_GOLD, {inv->id, gold});
}

// Sets the held item, or null for none. Shown consults heldItem for both hands, so both are
// announced again, the main hand first.
void InvSetHeld(CInventory *inv, CItem *item) {
  inv->heldItem = item;
  RefreshHand(inv, 0);
  RefreshHand(inv, 1);
}

void InvSetActiveSet(CInventory *inv, uint32_t s) {
  if (inv->notPlayer || s == inv->activeSet)
    return;
  // The contents of the sets stay as they are; later changes of the hand slots are written to this
  // set by ActiveSetFollowsEquipment.
  inv->activeSet = s;
  Broadcast(UI_MSG_ITEM_ACTIVE_SET, {inv->id, s});
}

// Unpacks records of 7 words: slot, item index, unlock count, three unlock ids and option. Record
// 1 starts at word 7 and has its option in word 13. The caller must pass 7 * count words and a
// count that fits the template's entries. Without equipSpec the message is ignored.
void InvSetTemplate(CInventory *inv, uint32_t count, const uint32_t *entries) {
  if (!inv->equipSpec)
    return;
  ItemCliEquipTemplate *t = inv->equipSpec.get();
  *t = {};
  t->count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t *e = entries + 7 * i;
    ItemCliEquipTemplateEntry &out = t->entries[i];
    out.equipSlot = e[0];
    out.pvpItemIndex = e[1];
    // Clamped because it drives the copy below; ids past the count stay zero from the reset above.
    out.unlockCount = e[2] < ITEM_UPGRADE_SLOTS ? e[2] : ITEM_UPGRADE_SLOTS;
    for (uint32_t u = 0; u < out.unlockCount; ++u)
      out.unlockIds[u] = e[3 + u];
    out.option = e[6];
  }
  // The getters report a template only with this flag set, so it follows the filled entries.
  inv->equipSpecValid = 1;
  Broadcast(UI_MSG_ITEM_EQUIP_TEMPLATE, {inv->id});
}

}  // namespace ItemClient

// ---------------------------------------------------------------------------
// Accessors

uint32_t ItemCliGetGold() {
  // PlayerInventory asserts that a player inventory exists, so this and the accessors built on it
  // must not be called before one was created.
  return PlayerInventory(Context())->gold;
}

uint32_t ItemCliGetStorageGold() {
  return PlayerInventory(Context())->storageGold;
}

uint32_t ItemCliGetStorageBagCount() {
  return PlayerInventory(Context())->storageBagCount;
}

namespace {

CBag *PlayerBag(int32_t bagSlot) {
  ASSERT_MSG(bagSlot >= 0, "bagSlot >= 0");
  ASSERT_MSG(bagSlot < (int32_t)ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
  return PlayerInventory(Context())->bags[bagSlot];
}

CItem *ValidItem(uint32_t itemId) {
  CItem *item = FindItem(Context(), itemId);
  ASSERT_MSG(item, "item");
  return item;
}

}  // namespace

uint32_t ItemCliGetBagId(int32_t bagSlot) {
  // -1 means no bag and is answered here, before PlayerBag would assert on it.
  if (bagSlot == -1)
    return 0;
  CBag *bag = PlayerBag(bagSlot);
  return bag ? bag->bagId : 0;
}

uint32_t ItemCliGetBagItemCount(int32_t bagSlot) {
  CBag *bag = PlayerBag(bagSlot);
  return bag ? bag->itemCount : 0;
}

uint32_t ItemCliGetBagItemId(int32_t bagSlot) {
  CBag *bag = PlayerBag(bagSlot);
  return bag && bag->bagItem ? bag->bagItem->id : 0;
}

uint32_t ItemCliGetBagSize(int32_t bagSlot) {
  CBag *bag = PlayerBag(bagSlot);
  return bag ? (uint32_t)bag->slots.size() : 0;
}

void ItemCliGetBagItems(int32_t bagSlot, TArray<uint32_t> *items) {
  CBag *bag = PlayerBag(bagSlot);
  uint32_t size = bag ? (uint32_t)bag->slots.size() : 0;
  // One entry per slot, 0 for an empty one, so the index into items is the position in the bag.
  items->SetCount(size);
  for (uint32_t i = 0; i < size; ++i)
    (*items)[i] = bag->slots[i] ? bag->slots[i]->id : 0;
}

void ItemCliGetBagInfo(uint32_t itemId, uint32_t *bagSlot, uint32_t *itemCount) {
  CItem *item = ValidItem(itemId);
  // An item that is no bag, or a bag that is not open, gives ITEM_BAG_SLOTS and 0.
  if (item->data.type == ITEM_TYPE_BAG && item->openedBag) {
    *bagSlot = item->openedBag->bagSlot;
    *itemCount = item->openedBag->itemCount;
  } else {
    *bagSlot = ITEM_BAG_SLOTS;
    *itemCount = 0;
  }
}

uint32_t ItemCliGetItemBagSlot(uint32_t itemId) {
  CItem *item = ValidItem(itemId);
  // The slot of the bag, not the position inside it. Equipment bags carry ITEM_BAG_SLOTS as their
  // slot, so an equipped item answers the same as one in no bag.
  return item->bag ? item->bag->bagSlot : ITEM_BAG_SLOTS;
}

// The equip notices carry the server's item id as it came, so an item the
// client never heard of is answered "not equipped" rather than trusted.
uint32_t ItemCliGetEquippedSlot(uint32_t itemId) {
  CItem *item = FindItem(Context(), itemId);
  if (!item) {
    Log("ItemCli: equipped slot of unknown item %u", itemId);
    return ITEM_EQUIP_SLOT_NONE;
  }
  // Inside the equipment bag the position is the equip slot.
  return item->bag && item->bag->kind == ITEM_BAG_EQUIPMENT ? (uint32_t)item->bagPosition
                                                            : (uint32_t)ITEM_EQUIP_SLOT_NONE;
}

bool ItemCliIsCarriedBagSlot(int32_t bagSlot) {
  return bagSlot >= (int32_t)ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= (int32_t)ITEM_BAG_SLOT_BASIC_LAST;
}

uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t equipSlot, uint32_t *shown) {
  ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "slot < ITEM_EQUIP_SLOTS");
  CInventory *inv = FindInventory(Context(), inventoryId);
  ASSERT_MSG(inv, "inventory");
  CItem *item = EquipSlotItem(inv, equipSlot);
  if (shown)
    *shown = item ? Shown(inv, item, equipSlot) : 0;
  return item ? item->id : 0;
}

uint32_t ItemCliGetActiveWeaponSet() {
  return PlayerInventory(Context())->activeSet;
}

void ItemCliGetWeaponSet(uint32_t set, uint32_t pair[2]) {
  ASSERT_MSG(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
  CInventory *inv = PlayerInventory(Context());
  CItem *main = inv->weaponSets[set][0], *off = inv->weaponSets[set][1];
  pair[0] = main ? main->id : 0;
  // A two-handed main item hides the off hand in the answer; the set itself keeps it.
  pair[1] = off && !TwoHanded(main) ? off->id : 0;
}

// Walks the carried bags in slot order, one match per call: 0 starts the search, and passing the
// last result continues after it. With matches 4 and 9 the calls give 4, 9, then 0. If the
// previous item is no longer carried, the search finds nothing and returns 0.
uint32_t ItemCliFindNextItem(uint32_t definition, uint32_t previousItemId) {
  CInventory *inv = PlayerInventory(Context());
  bool passed = previousItemId == 0;
  for (uint32_t s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
    CBag *bag = inv->bags[s];
    if (!bag)
      continue;
    for (CItem *item : bag->slots) {
      if (!item)
        continue;
      if (!passed) {
        passed = item->id == previousItemId;
        continue;
      }
      if (item->definition == definition)
        return item->id;
    }
  }
  return 0;
}

// Writes the ids of the carried bags first and those of the equipment last. Items past maximum are
// left out, so count is the number written and may be less than the number of items.
void ItemCliGetCarriedItems(uint32_t inventoryId, uint32_t maximum, uint32_t *ids,
                            uint32_t *count) {
  CInventory *inv = FindInventory(Context(), inventoryId);
  ASSERT_MSG(inv, "inventory");
  uint32_t n = 0;
  auto collect = [&](CBag *bag) {
    if (!bag)
      return;
    for (CItem *item : bag->slots)
      if (item && n < maximum)
        ids[n++] = item->id;
  };
  for (uint32_t s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s)
    collect(inv->bags[s]);
  collect(inv->bagEquip);
  *count = n;
}

bool ItemCliGetEquipmentTemplate(uint32_t inventoryId, ItemCliEquipTemplate *out) {
  CInventory *inv = FindInventory(Context(), inventoryId);
  ASSERT_MSG(inv, "inventory");
  if (inv->equipSpec && inv->equipSpecValid) {
    *out = *inv->equipSpec;
    return true;
  }
  // Without a valid template the caller gets zeros, so out is filled in either case.
  memset(out, 0, sizeof(*out));
  return false;
}

bool ItemCliHasEquipmentTemplate(uint32_t inventoryId) {
  CInventory *inv = FindInventory(Context(), inventoryId);
  // An unknown inventory answers false here, where ItemCliGetEquipmentTemplate asserts.
  return inv && inv->equipSpec && inv->equipSpecValid;
}
