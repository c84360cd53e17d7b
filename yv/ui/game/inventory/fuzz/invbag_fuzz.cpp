// Fuzzing entry of the bag panel and the bags bar: the input is a run of
// the item client's messages as they hear them (items placed and removed
// at any position, bags resized, added, swapped and removed, any bag slot)
// mixed with drops of any type and item on their slots and on the trash,
// double-clicks and notifications, on frames open over the piece fakes.
// No input may crash, assert or grow a panel past its bag.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/prop.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/uiicon.h"

namespace {

// Runs the bag panel and the bags bar through one long-lived world that Start builds on the first
// input and later inputs reuse. For each input, Reset refills the piece fakes, both frames are
// created, and Reader turns the remaining bytes into at most 96 operations. An operation changes
// the fakes, broadcasts a message, sends straight to a frame or steps the rig, and the services in
// SERVICES answer from those same fakes. After each one the panel's slots are checked against its
// bag. The rig's property context must be current throughout and the outside one is put back at
// the end.
PropContext *s_props;
PropContext *s_outside;

// Reset makes items 1 to 24 and bag items 100 to 104, so the two ranges never meet. A byte taken
// modulo ITEMS + 2 gives 0 to 25, where 0 and 25 are ids without an item.
enum : uint32_t { ITEMS = 24, BAG_ITEMS = 100 };

uint32_t Known(uint32_t item) {
  return UiPieceWorld::Find(item) != nullptr;
}

// The answers are computed from ids and types, so an input replays the same way. Item 6 has type
// 30 from Reset: 30 % 3 is 0, so it can be equipped, and 30 % 9 gives mask 1 << 3. The actions do
// nothing, so the fakes change only through the operations below.
const InvServices SERVICES = {
    .itemValid = [](uint32_t item) { return Known(item) != 0; },
    .itemData = UiPieceWorld::ItemData,
    .quantity = UiPieceWorld::Quantity,
    .canEquip = [](uint32_t item) { return UiPieceWorld::ItemData(item)->type % 3 == 0; },
    .equipSlotMask = [](uint32_t item) { return 1u << (UiPieceWorld::ItemData(item)->type % 9); },
    .equippedSlot = UiPieceWorld::EquippedSlot,
    .bagInfo = UiPieceWorld::BagInfo,
    .canApplyUpgrade = [](uint32_t target, uint32_t upgrade) { return ((target ^ upgrade) & 1) != 0; },
    .upgradeTargetType = [](uint32_t item) { return (item * 7) % 50; },
    .tool = [](uint32_t item) { return item % 12; },
    .formula = [](uint32_t item) { return item & 2 ? 1498u : item; },
    .typeEquipSlot = [](uint32_t type) { return type % 10; },
    .itemInventory = [](uint32_t item) { return UiPieceWorld::InInventory(item) ? 1u : 0u; },
    .weaponSetMask = UiPieceWorld::SetMask,
    .canDye = nullptr,
    .bagSize = UiPieceWorld::BagSize,
    .bagItems = UiPieceWorld::BagItemsAt,
    .bagItemId = UiPieceWorld::BagItemId,
    .itemName = UiPieceWorld::Name,
    .dyeItem = [](uint32_t, uint32_t, const uint32_t *) {},
    .combineItems = [](uint32_t, uint32_t) {},
    .applyToInventoryItem = [](uint32_t, uint32_t, uint32_t) {},
    .useItem = [](uint32_t) {},
    .useBagItem = [](uint32_t, int32_t) {},
    .swapBagSlots = [](int32_t, int32_t) {},
    .moveBag = [](uint32_t, int32_t, int32_t) {},
    .destroyItem = [](uint32_t) {},
    .placeBookPage = [](uint32_t, uint32_t, int32_t, uint32_t) {},
    .controlledAgent = [] { return 5u; },
    .inventoryAgent = [](uint32_t) { return 5u; },
    .unequip = [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    .tradeOffer =
        [](uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
          // Static because the caller reads the array through the pointer after the lambda has
          // returned. Reset creates an item 3 but no item 77.
          static const TradeCliOfferItem offer[] = {{3, 1}, {77, 1}};
          *gold = 0;
          *count = 2;
          *items = offer;
        },
    .backgroundVariant = [] { return 0u; },
    .playSound = [](uint32_t) {},
};

// Members are destroyed in reverse order, which would take the pieces before the rig. The exit
// handler therefore resets the rig by hand before it deletes the world.
struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  UiPieceWorld pieces;
  uint32_t parent = 0;
};
World *world;

World *Start() {
  if (world)
    return world;
  world = new World;
  // Saved before the rig is built, because the rig's setup callback records its own context in
  // s_props.
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  InvSetServices(&SERVICES);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // Nothing is drawn: the item images read preferences this rig has not
  // started. Timers and layout still run.
  FrameShow(world->parent, false);
  // Order matters: the parent frame goes while the rig and its context are still there, then the
  // rig, and the world's memory last.
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

// Reading past the end yields zeros, so an operation cut short still decodes. Small spends a byte
// on the choice first: with range 6, bytes 00 08 give 2, while 80 makes the next four bytes a
// whole word.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // Lowest byte first: 01 02 00 00 gives 513.
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // Mostly small, now and then any word: slots and positions the server names.
  uint32_t Small(uint32_t range) { return Byte() & 0x80 ? Word() : Byte() % range; }
};

void Reset(UiPieceWorld &w) {
  // The world outlives the input, so whatever the last one left is dropped to keep runs
  // independent.
  w.items.clear();
  w.bagItems.clear();
  w.bagSizes.clear();
  for (uint32_t id = 1; id <= ITEMS; ++id) {
    UiPieceItem &item = w.items[id];
    item.data.type = (uint8_t)(id * 5 % 46);
    // Repeats the id in all four bytes: item 3 gets 0x03030303.
    item.data.flags = id * 0x01010101u;
    item.quantity = id % 4;
    item.bag = id % 5;
    // Bag and position repeat together only after 35 ids, so no two of the 24 items share a place.
    // Some lie past their bag's end: item 5 is at position 5 of bag 0, whose positions are 0 to 4.
    item.position = id % 7;
    item.equipSlot = id % 11 == 0 ? 2 : 9;
    item.setMask = id & 1;
  }
  for (uint32_t bag = 0; bag < 5; ++bag) {
    w.items[BAG_ITEMS + bag].data.type = ITEM_TYPE_BAG;
    w.bagItems[bag] = BAG_ITEMS + bag;
    w.bagSizes[bag] = 5 + 5 * bag;
  }
}

uint32_t Slot(uint32_t panel, uint32_t index) {
  return FrameGetChild(panel, (int32_t)(index + INV_BAG_CHILD_FIRST));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reset(w->pieces);
  Reader in = {data, size};
  const uint32_t styles[] = {0, INV_BAG_STYLE_NO_TITLE, INV_BAG_STYLE_WIDE | INV_BAG_STYLE_COMPACT};
  const uint32_t bagSlot = in.Byte() % 23;
  // The bag slot travels inside the pointer argument itself. Only slots 0 to 4 start with a bag in
  // the fakes.
  uint32_t panel = FrameCreate(w->parent, styles[in.Byte() % 3], 2, InvBagProc,
                               (void *)(uintptr_t)bagSlot, nullptr);
  FrameSetRect(panel, {0, 0}, {(float)(in.Byte() * 2), 300});
  const uint32_t bar = FrameCreate(w->parent, 0, 3, InvBagsProc, nullptr, nullptr);
  FrameSetRect(bar, {0, 320}, {260, 48});
  for (int ops = 0; in.n && ops < 96; ++ops) {
    const uint32_t inventory = 1;
    switch (in.Byte() % 9) {
      case 0: {  // an item placed
        const uint32_t item = in.Byte() % (ITEMS + 2), bag = in.Small(6), position = in.Small(32);
        // The fake moves before the broadcast, so a frame that asks the services while handling
        // the message finds the item at the announced place. An unknown item is still announced.
        if (UiPieceItem *known = (UiPieceItem *)UiPieceWorld::Find(item)) {
          known->bag = bag;
          known->position = position;
        }
        w->pieces.Broadcast(UI_MSG_ITEM_PLACED, {inventory, item, bag, position});
        break;
      }
      case 1:
        // The fakes keep the item where it was. The braces make the reads happen left to right.
        w->pieces.Broadcast(UI_MSG_ITEM_REMOVED,
                            {inventory, in.Byte() % (ITEMS + 2), in.Small(6), in.Small(32)});
        break;
      case 2: {  // a bag resized, within what the item client keeps
        const uint32_t bag = in.Small(6), bagSize = in.Byte() % 40;
        if (bag < ITEM_BAG_SLOTS)
          w->pieces.bagSizes[bag] = bagSize;
        w->pieces.Broadcast(UI_MSG_ITEM_BAG_RESIZED, {inventory, bag, bagSize});
        break;
      }
      case 3: {
        // Bag item ids run from 100 to 107, of which only 100 to 104 exist.
        const uint32_t kind = in.Byte() % 3, a = in.Small(8), b = in.Small(8);
        if (kind == 0)
          w->pieces.Broadcast(UI_MSG_ITEM_BAG_ADDED, {inventory, a, BAG_ITEMS + b % 8});
        else if (kind == 1)
          w->pieces.Broadcast(UI_MSG_ITEM_BAG_SLOTS_SWAPPED, {inventory, a, b});
        else
          w->pieces.Broadcast(UI_MSG_ITEM_BAG_REMOVED, {inventory, a});
        break;
      }
      case 4: {
        const uint32_t msgs[] = {UI_MSG_ITEM_BAG_COMPACTED, UI_MSG_ITEM_CHANGED,
                                 UI_MSG_TRADE_ITEM_ADDED, UI_MSG_TRADE_ITEM_REMOVED, 0x1000013f};
        const uint32_t msg = msgs[in.Byte() % 5];
        w->pieces.Broadcast(msg, {in.Small(ITEMS + 2), in.Small(6), 0, 0});
        break;
      }
      case 5: {  // a drag over a slot, a bag button or the trash, maybe dropped
        uint32_t target = 0;
        const uint32_t which = in.Byte() % 3, index = in.Byte() % 40;
        if (which == 0 && FrameIsValid(panel))
          target = Slot(panel, index);
        else if (which == 1)
          target = FrameGetChild(bar, (int32_t)(index % 6));
        if (!target)
          break;
        // Every drag carries an item id, but a book page its own record.
        InvBookPage page = {in.Small(ITEMS + 8), in.Small(20)};
        const uint32_t type = in.Byte() % 17u;
        // The pointer leads into the local page, which stays alive through both sends below.
        const void *carried = type == INV_DRAG_BOOK_PAGE ? (const void *)&page : &page.bookItemId;
        int32_t accept = 0;
        FrameDragMsg drag = {5, 5, type, carried, 0, &accept, in.Byte(), 0};
        FrameGetRecord(target)->msg.Send(FRAME_MSG_DRAG_OVER, &drag, nullptr);
        // A drop follows only an accepted drag, whose answer it carries, and the target is checked
        // again because handling the drag may have destroyed it.
        if (accept && (in.Byte() & 1) && FrameIsValid(target)) {
          drag.dropAccepted = accept;
          drag.accept = nullptr;
          FrameGetRecord(target)->msg.Send(FRAME_MSG_DROP, &drag, nullptr);
        }
        break;
      }
      case 6: {  // a slot's notification
        const uint32_t index = in.Byte() % 40, notify = 6 + in.Byte() % 7;
        const uint32_t slot = FrameIsValid(panel) ? Slot(panel, index) : 0;
        if (!slot)
          break;
        InvSlotDrop drop = {in.Small(ITEMS + 8), in.Byte() & 1u};
        InvBookPage page = {in.Small(ITEMS + 8), in.Small(20)};
        FramePoint point = {0, 0};
        // The record must match the notification, since the receiver casts the pointer to the type
        // it expects.
        void *a = notify == INV_SLOT_NOTIFY_DROP        ? (void *)&drop
                  : notify == INV_SLOT_NOTIFY_BOOK_PAGE ? (void *)&page
                                                         : (void *)&point;
        FrameNotifyParent(slot, notify, a, nullptr);
        break;
      }
      case 7:
        FrameSendMessage(bar, INV_BAGS_MSG_OPEN_BAG, (void *)(uintptr_t)in.Small(8), nullptr);
        break;
      default:
        w->rig->Step(16 * (1 + in.Byte() % 40));
        // Stepping may leave another context current, and the next operation needs the rig's.
        PropContextSet(s_props);
        break;
    }
    // A drag begun by this operation must not leak into the next one.
    if (FrameGetDragSource())
      FrameDragCancel();
    // A panel never holds more slots than its bag has positions.
    if (FrameIsValid(panel)) {
      // Slots count from 0, so with 5 positions the last is slot 4 and a slot 5 means the panel
      // outgrew its bag. The size is read afresh since operations may resize the bag.
      const uint32_t positions = UiPieceWorld::BagSize((int32_t)bagSlot);
      if (Slot(panel, positions))
        abort();
    }
  }
  for (uint32_t frame : {panel, bar})
    if (FrameIsValid(frame))
      FrameDestroy(frame);
  // One more step with the frames gone lets leftover work run within this input.
  w->rig->Step(16);
  PropContextSet(s_outside);
  return 0;
}
