// Fuzzing entry of the unclaimed items panel and the salvage window: the
// input opens them over the piece fakes with any offer (known items, gone
// items, any word) and any auxiliary bag, then runs the item client's
// removals at any bag slot and position, choices, button presses, answers
// to the salvage question and closes. No input may crash, assert, send an
// exchange's end twice or give the panel a slot past its bag.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uipiece.h"
#include "testing/ui/uitext.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invsalvage.h"
#include "yv/ui/uiicon.h"

namespace {

PropContext *s_props;
PropContext *s_outside;

enum : uint32_t { ITEMS = 24, BAG_ITEMS = 100, AUX = ITEM_BAG_SLOT_AUX };

uint32_t Known(uint32_t item) {
  return UiPieceWorld::Find(item) != nullptr;
}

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
          static const TradeCliOfferItem offer[] = {{3, 1}, {77, 1}};
          *gold = 0;
          *count = 2;
          *items = offer;
        },
    .backgroundVariant = [] { return 0u; },
    .playSound = [](uint32_t) {},
};

// The exchange's ends the windows sent since the window opened.
uint32_t s_cancels, s_ends;

const InvSalvageServices SALVAGE = {
    .titleTier = [](uint32_t title) { return title * 3 % 11; },
    .salvageCancel = [] { ++s_cancels; },
    .salvageMaterials = [] { ++s_ends; },
    .salvageUpgrade = [](uint32_t index) {
      if (index >= INV_SALVAGE_OPTIONS)
        abort();
      ++s_ends;
    },
    .acceptUnclaimed = [](int32_t) {},
    .upgradeDecline = [] {},
    .upgradeAccept = [] {},
    .bagItemCount =
        [](int32_t bag) {
          uint32_t n = 0;
          for (const auto &[id, item] : g_uiPiece->items)
            n += item.bag == (uint32_t)bag;
          return n;
        },
    .nameText =
        [](uint32_t item, uint32_t, const char16_t **name, const char16_t **description) {
          *name = UiPieceWorld::Name(item, 0, 0);
          *description = nullptr;
        },
    .displayName = [](uint32_t item, uint32_t) { return UiPieceWorld::Name(item, 0, 0); },
    .prefGetFlag = [](uint32_t) { return 0u; },
    .prefSetFlag = [](uint32_t, uint32_t) {},
};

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
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  InvSetServices(&SERVICES);
  InvSalvageSetServices(&SALVAGE);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // Nothing is drawn: the item images read preferences this rig has not
  // started. Timers and layout still run.
  FrameShow(world->parent, false);
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // Mostly small, now and then any word: items, slots and positions the
  // server names.
  uint32_t Small(uint32_t range) { return Byte() & 0x80 ? Word() : Byte() % range; }
};

// Items in the auxiliary bag of the input's size, some of them stacks.
void Reset(UiPieceWorld &w, uint32_t auxSize) {
  w.items.clear();
  w.bagItems.clear();
  w.bagSizes.clear();
  for (uint32_t id = 1; id <= ITEMS; ++id) {
    UiPieceItem &item = w.items[id];
    item.data.type = (uint8_t)(id * 5 % 46);
    item.data.flags = id * 0x01010101u;
    item.quantity = id % 4;
    item.bag = id % 3 ? (uint32_t)AUX : 0u;
    item.position = id * 3 % (auxSize + 2);
  }
  w.items[BAG_ITEMS].data.type = ITEM_TYPE_BAG;
  w.bagItems[AUX] = BAG_ITEMS;
  w.bagSizes[AUX] = auxSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  const uint32_t auxSize = in.Byte() % 48;
  Reset(w->pieces, auxSize);
  uint32_t offer[6];
  for (uint32_t &word : offer)
    word = in.Small(ITEMS + 2);
  s_cancels = s_ends = 0;
  uint32_t salvage = FrameCreate(w->parent, FRAME_STYLE_POPUP, 40, InvSalvageProc, offer, nullptr);
  FrameSetRect(salvage, {0, 0}, {380, 400});
  const uint32_t panel = FrameCreate(w->parent, 0, 20, InvAuxiliaryProc, nullptr, nullptr);
  FrameSetRect(panel, {400, 0}, {170, (float)(in.Byte() * 2)});
  for (int ops = 0; in.n && ops < 96; ++ops) {
    switch (in.Byte() % 8) {
      case 0: {  // an item leaves a bag
        const uint32_t item = in.Small(ITEMS + 2), bag = in.Byte() & 1 ? (uint32_t)AUX : in.Small(8);
        w->pieces.Broadcast(UI_MSG_ITEM_REMOVED, {1, item, bag, in.Small(auxSize + 4)});
        break;
      }
      case 1: {  // a choice of the salvage window, pressed or chosen by the list
        const uint32_t list = FrameIsValid(salvage) ? FrameGetChild(salvage, INV_SALVAGE_CHILD_LIST) : 0;
        const uint32_t code = in.Byte() % 4, entry = list ? CtlFrameListGetItemFrameId(list, code) : 0;
        if (!entry)
          break;
        if (in.Byte() & 1) {
          FrameSendMessage(list, CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)code, nullptr);
        } else {
          FrameMouseMsg press = {in.Byte() % 3u, 0, 5, 5, 1, 1, 0};
          FrameGetRecord(entry)->msg.Send(FRAME_MSG_MOUSE_DOWN, &press, nullptr);
        }
        break;
      }
      case 2: {  // a button of either window
        const uint32_t which = in.Byte() % 3;
        const uint32_t button =
            which == 2 ? (FrameIsValid(panel) ? FrameGetChild(panel, INV_AUX_CHILD_ACCEPT_ALL) : 0)
            : FrameIsValid(salvage)
                ? FrameGetChild(salvage, which ? INV_SALVAGE_CHILD_SALVAGE : INV_SALVAGE_CHILD_CANCEL)
                : 0;
        if (button)
          CtlBtnClick(button);
        break;
      }
      case 3: {  // an answer to the salvage question, asked or not
        const uint32_t box = FrameIsValid(salvage) ? FrameGetChild(salvage, INV_SALVAGE_CHILD_CONFIRM) : 0;
        if (box)
          FrameNotifyParent(box, 6 + in.Byte() % 6, nullptr, nullptr);
        break;
      }
      case 4:  // the close box or Escape
        if (FrameIsValid(salvage))
          FrameClose(salvage);
        break;
      case 5: {  // an entry told of another item
        const uint32_t list = FrameIsValid(salvage) ? FrameGetChild(salvage, INV_SALVAGE_CHILD_LIST) : 0;
        const uint32_t entry = list ? CtlFrameListGetItemFrameId(list, in.Byte() % 4) : 0;
        if (entry)
          FrameSendMessage(entry, INV_SALVAGE_OPTION_MSG_ITEM, (void *)(uintptr_t)in.Small(ITEMS + 2),
                           nullptr);
        break;
      }
      case 6:  // the quantity of the target changes between pieces
        if (UiPieceItem *known = (UiPieceItem *)UiPieceWorld::Find(offer[4]))
          known->quantity = in.Byte() % 4;
        break;
      default:
        w->rig->Step(16 * (1 + in.Byte() % 40));
        PropContextSet(s_props);
        break;
    }
    // The exchange ends once at most, and the panel has a slot for each
    // position of its bag and no more.
    if (s_cancels > 1)
      abort();
    if (FrameIsValid(panel) && FrameGetChild(panel, INV_AUX_CHILD_SLOT_FIRST + (int32_t)auxSize))
      abort();
  }
  for (uint32_t frame : {salvage, panel})
    if (FrameIsValid(frame))
      FrameDestroy(frame);
  w->rig->Step(16);
  PropContextSet(s_outside);
  return 0;
}
