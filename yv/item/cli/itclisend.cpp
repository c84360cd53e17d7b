// The player's item requests: each checks its arguments (the windows'
// preconditions are assertions) and hands a record laid out as the game
// channel's send table reads it to the services' send.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

enum : uint32_t {
  ITEM_UPGRADE_SLOTS_MAX = 4,  // the element room of message 133's run
};

// {message id, fields}: integers in 32-bit slots, a run as its count and
// room for its largest form.
struct Record {
  // The writers do not check the room, so any new record has to fit into these 64 bytes. Message
  // 133 takes 36 of them.
  uint8_t bytes[64];
  // Bytes written so far, not fields; it is also the offset of the next write.
  uint32_t count = 0;
  explicit Record(uint32_t messageId) { U32(messageId); }
  Record &U32(uint32_t value) {
    BytePutLe32(bytes + count, value);
    count += 4;
    return *this;
  }
  // The whole room is written whatever n is, so the fields behind a run keep fixed offsets. Two
  // 16-bit values in a room of four give the count 2, the two values and two zeros, 12 bytes in
  // all. The count goes out as given, so callers must hold n to the room beforehand.
  Record &Run(uint32_t n, uint32_t room, uint32_t elementBytes, const uint32_t *values) {
    U32(n);
    for (uint32_t i = 0; i < room; ++i) {
      // Entries from n on are not read from values, and the zero keeps uninitialised stack bytes
      // out of the record.
      uint32_t v = i < n ? values[i] : 0;
      if (elementBytes == 2)
        BytePutLe16(bytes + count, (uint16_t)v);
      else
        BytePutLe32(bytes + count, v);
      count += elementBytes;
    }
    return *this;
  }
  // The bytes live in the record itself, often a temporary, so the pointer holds only for the
  // duration of this call.
  void Send() { Services().send(bytes, count); }
};

// The fields must come in the order of the message's send table. Item 5 to bag 41 at position 4 as
// message 113 makes 16 bytes here; the game channel then packs them into its narrower wire fields.
void Send(uint32_t messageId, std::initializer_list<uint32_t> fields) {
  Record r(messageId);
  for (uint32_t f : fields)
    r.U32(f);
  r.Send();
}

// The text is what the failed assertion reports. Callers use the returned item without a null test
// of their own.
CItem *Checked(uint32_t itemId, const char *what) {
  CItem *item = FindItem(Context(), itemId);
  ASSERT_MSG(item, what);
  return item;
}

// The carried bag an item is moved into: the slot's bag, or for -1 the
// first carried bag with room.
CBag *TargetBag(int32_t bagSlot) {
  CInventory *inv = PlayerInventory(Context());
  if (bagSlot != -1)
    return InventoryBag(inv, bagSlot);
  // The search takes the lowest slot whose bag has any free place; it does not look at the
  // position the caller wants there.
  for (uint32_t s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s) {
    CBag *bag = inv->bags[s];
    if (bag && bag->itemCount < bag->slots.size())
      return bag;
  }
  // Every carried bag is full or absent. The move requests turn this null into false and send
  // nothing.
  return nullptr;
}

}  // namespace

void ItemCliSendBookItem(uint32_t itemId) {
  Checked(itemId, "context->itemTable.Get(itemId)");
  Send(100, {itemId});
}

void ItemCliAddBookPage(uint32_t bookItemId, uint32_t pageItemId, uint32_t page) {
  Checked(bookItemId, "context->itemTable.Get(sourceItemId)");
  Checked(pageItemId, "context->itemTable.Get(targetItemId)");
  Send(101, {bookItemId, pageItemId, page});
}

void ItemCliRemoveBookPage(uint32_t itemId, uint32_t page, int32_t bagSlot, uint32_t position) {
  Checked(itemId, "context->itemTable.Get(itemId)");
  ASSERT_MSG(page < 18, "page < 18");
  CInventory *inv = PlayerInventory(Context());
  uint32_t bagId = 0;
  // Both -1 and ITEM_BAG_SLOTS mean that no bag is named, which goes out as bag id 0.
  if (bagSlot != -1 && bagSlot != (int32_t)ITEM_BAG_SLOTS) {
    CBag *bag = InventoryBag(inv, bagSlot);
    // A slot without a bag drops the request, since sending 0 would read as no bag named.
    if (!bag)
      return;
    bagId = bag->bagId;
  }
  Send(102, {itemId, page, bagId, position});
}

void ItemCliDestroyItem(uint32_t itemId) {
  Checked(itemId, "context->itemTable.Get(itemId)");
  Send(104, {itemId});
}

void ItemCliDyeItem(uint32_t itemId, uint32_t count, const uint32_t *dyeItemIds) {
  Checked(itemId, "context->itemTable.Get(dstItemId)");
  ASSERT_MSG(count > 0, "dyeItemCount > 0");
  ASSERT_MSG(count <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX");
  // All dyes are looked up before the record is built, so a bad id in the list stops the whole
  // request. Dyes 6 and 7 then go out as the count 2, 6, 7 and zeros up to the room.
  for (uint32_t i = 0; i < count; ++i)
    Checked(dyeItemIds[i], "context->itemTable.Get(dyeItemId[index])");
  Record(105).U32(itemId).Run(count, ITEM_DYE_MIX_MAX, 4, dyeItemIds).Send();
}

void ItemCliUseBagItem(uint32_t itemId, int32_t bagSlot) {
  CItem *item = Checked(itemId, "context->itemTable.Get(itemId)");
  ASSERT_MSG(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
  // The bag must not be open yet; ItemCliMoveBag asks for the opposite.
  ASSERT_MSG(!item->openedBag, "!item->GetBag()");
  // The slot is sent one higher, so -1 becomes 0 and slot 0 becomes 1.
  Send(106, {itemId, (uint32_t)(bagSlot + 1)});
}

void ItemCliCombineItems(uint32_t sourceItemId, uint32_t targetItemId) {
  Checked(sourceItemId, "context->itemTable.Get(srcItemId)");
  Checked(targetItemId, "context->itemTable.Get(dstItemId)");
  Send(107, {sourceItemId, targetItemId});
}

void ItemCliUseTome(uint32_t itemId, uint32_t skill) {
  Checked(itemId, "context->itemTable.Get(itemId)");
  Send(108, {itemId, skill});
}

// True means that the request was sent, not that the item has moved: nothing is changed here.
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t position) {
  CItem *item = Checked(itemId, "context->itemTable.Get(itemId)");
  CBag *bag = TargetBag(bagSlot);
  // An item already at that very place needs no request.
  if (!bag || (item->bag == bag && item->bagPosition == position))
    return false;
  Send(113, {itemId, bag->bagId, position});
  return true;
}

bool ItemCliMoveItemQuantity(uint32_t itemId, uint32_t quantity, int32_t bagSlot,
                             uint32_t position) {
  CItem *item = Checked(itemId, "context->itemTable.Get(itemId)");
  CBag *bag = TargetBag(bagSlot);
  // Asking for the full quantity passes; one more than the item holds returns false.
  if (!bag || (item->bag == bag && item->bagPosition == position) || item->quantity < quantity)
    return false;
  Send(116, {itemId, quantity, bag->bagId, position});
  return true;
}

// Any other slot, or an auxiliary slot without a bag, is passed over silently instead of
// asserting.
void ItemCliAcceptAuxBag(int32_t bagSlot) {
  if (bagSlot != (int32_t)ITEM_BAG_SLOT_AUX)
    return;
  if (CBag *bag = PlayerInventory(Context())->bags[ITEM_BAG_SLOT_AUX])
    Send(114, {bag->bagId});
}

void ItemCliSwapBagSlots(int32_t bagSlot, int32_t targetBagSlot) {
  if (bagSlot < 0 || targetBagSlot < 0)
    return;
  // Only the source slot must hold a bag; the target may be empty. The message carries slot
  // numbers, unlike the item moves, which send bag ids.
  if (!InventoryBag(PlayerInventory(Context()), bagSlot))
    return;
  Send(115, {(uint32_t)bagSlot, (uint32_t)targetBagSlot});
}

void ItemCliApplyToInventoryItem(uint32_t sourceItemId, uint32_t targetInventoryId,
                                 uint32_t targetItemId) {
  ASSERT_MSG(targetInventoryId, "targetInventoryId");
  ASSERT_MSG(sourceItemId, "sourceItemId");
  ASSERT_MSG(targetItemId, "targetItemId");
  ASSERT_MSG(FindInventory(Context(), targetInventoryId),
             "context->inventoryTable.Get(targetInventoryId)");
  Checked(sourceItemId, "context->itemTable.Get(sourceItemId)");
  Checked(targetItemId, "context->itemTable.Get(targetItemId)");
  // The inventory goes first in the message, though the source item leads the parameters.
  Send(118, {targetInventoryId, sourceItemId, targetItemId});
}

void ItemCliSalvageCancel() {
  // A message without fields is just its id, a record of 4 bytes.
  Send(119, {});
}

void ItemCliSalvageConfirm() {
  Send(120, {});
}

void ItemCliSalvageItem() {
  Send(121, {});
}

void ItemCliSalvageComponent(uint32_t index) {
  Send(122, {index});
}

void ItemCliTransferGold(uint32_t gold, uint32_t storageGold) {
  Send(123, {gold, storageGold});
}

void ItemCliMoveBag(uint32_t itemId, int32_t bagSlot, int32_t position) {
  CItem *item = Checked(itemId, "context->itemTable.Get(itemId)");
  ASSERT_MSG(item->data.type == ITEM_TYPE_BAG, "item->GetType() == ITEM_TYPE_BAG");
  ASSERT_MSG(item->openedBag, "item->GetBag()");
  CBag *bag = InventoryBag(PlayerInventory(Context()), bagSlot);
  // Unlike in ItemCliRemoveBookPage, a slot without a bag still sends the request, with bag id 0.
  // The position is shifted by one, so -1 goes out as 0.
  Send(124, {itemId, bag ? bag->bagId : 0, (uint32_t)(position + 1)});
}

void ItemCliUseItem(uint32_t itemId) {
  ASSERT_MSG(itemId, "itemId");
  Checked(itemId, "context->itemTable.Get(itemId)");
  Send(125, {itemId});
}

void ItemCliUpgradeItem(uint32_t upgradeKind, uint32_t upgradeItemId) {
  ASSERT_MSG(upgradeItemId, "upgradeItemId");
  Checked(upgradeItemId, "context->itemTable.Get(upgradeItemId)");
  Send(126, {upgradeKind, upgradeItemId});
}

void ItemCliSelectUpgradeTarget(uint32_t targetInventoryId, uint32_t targetItemId) {
  ASSERT_MSG(targetInventoryId, "targetInventoryId");
  ASSERT_MSG(FindInventory(Context(), targetInventoryId),
             "context->inventoryTable.Get(targetInventoryId)");
  ASSERT_MSG(targetItemId, "targetItemId");
  Checked(targetItemId, "context->itemTable.Get(targetItemId)");
  Send(127, {targetInventoryId, targetItemId});
}

void ItemCliCancelUpgrade() {
  Send(128, {});
}

void ItemCliConfirmUpgrade() {
  Send(129, {});
}

void ItemCliSetEquipColor(uint32_t equipSlot, uint32_t color) {
  ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
  ASSERT_MSG(color < ITEM_COLORS, "color < ITEM_COLORS");
  Send(131, {equipSlot, color});
}

void ItemCliRequestEquipmentTemplate(uint32_t inventoryId) {
  CInventory *inv = FindInventory(Context(), inventoryId);
  ASSERT_MSG(inv, "inventory");
  if (!inv->equipSpec)
    inv->equipSpec = std::make_unique<ItemCliEquipTemplate>();
  // The template block is reused from one request to the next, so it is marked invalid before
  // sending; otherwise the contents of an earlier answer would still count as current.
  inv->equipSpecValid = 0;
  Send(132, {inventoryId});
}

void ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount,
                          const uint32_t *unlockIds, uint32_t option, uint32_t equipSlot,
                          uint32_t flag) {
  ASSERT_MSG(FindInventory(Context(), inventoryId), "context->inventoryTable.Get(inventoryId)");
  ASSERT_MSG(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
  ASSERT_MSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
  // Here ITEM_EQUIP_SLOTS itself is accepted, while ItemCliSetEquipColor stops one below it.
  ASSERT_MSG(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS");
  for (uint32_t i = 0; i < unlockCount; ++i)
    ASSERT_MSG(unlockIds[i] < ITEM_PVP_UNLOCK_COUNT, "unlockId[index] < ITEM_PVP_UNLOCK_COUNT");
  // This bound is strict: at most 3 ids pass, and the last of the four places in the run is zero.
  ASSERT_MSG(unlockCount < ITEM_UPGRADE_SLOTS_MAX, "unlockCount < ITEM_UPGRADE_SLOTS_MAX");
  Record(133)
      .U32(inventoryId)
      .U32(pvpItemIndex)
      .Run(unlockCount, ITEM_UPGRADE_SLOTS_MAX, 2, unlockIds)
      .U32(option)
      .U32(equipSlot)
      .U32(flag)
      .Send();
}
