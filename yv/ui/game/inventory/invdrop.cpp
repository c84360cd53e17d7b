// The drag and drop rules of the inventory views: what an item slot
// accepts, what a drop does, which mode a double-click starts and which
// cursor the source shows; and the services every piece of the inventory
// calls through.
#include "yv/ui/game/inventory/inventory.h"

#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsplayer.h"
#include "yv/item/cli/itcli.h"
#include "yv/item/itemcode.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmitemhelpers.h"

namespace {

// Masks with several bits, such as FLAG_UPGRADED, FLAG_RARE and FLAG_SALVAGE_BLOCK, match when any
// one of them is set. Bit 0x4000000 is in both FLAG_UPGRADED and FLAG_REQUIRES_PVE: the first is
// tested on the target of a salvage tool, the second on an upgrade being applied.
enum : uint32_t {
  ITEM_TYPE_DYE = 10,
  ITEM_TYPE_USE_OTHER = 21,
  ITEM_TYPE_TOOL = 29,
  ITEM_FLAG_NO_DYE = 0x200,
  ITEM_FLAG_USE_MODE = 0x1000000,
  // What a salvage tool reads of its target's data flags.
  FLAG_NO_SALVAGE = 0x10000000,
  FLAG_SALVAGE_BLOCK = 0x1100,
  FLAG_UPGRADED = 0x4110000,
  FLAG_NO_EXTRACT = 0x800000,
  FLAG_RARE = 0x420000,
  // Upgrades.
  FLAG_REQUIRES_PVE = 0x4000000,
  FLAG_ALLOWS_PVE = 0x8000000,
  APPEARANCE_SLOT_SHEET = 6,
  UI_MSG_SALVAGE_TOOL = 0x10000100,
  UI_MSG_DYE_PREVIEW = 0x10000190,
  UI_MSG_UPGRADE_START = 0x100001a1,
};

// Guards the bag queries below: without an inventory a bag has size 0 and item id 0, and a list of
// its items is left as the caller passed it.
bool InventoryKnown() {
  return ItemCliHasInventory();
}

// The item client asks for an item's details before it reads its code;
// an item whose details have not come yet has no equip slot, tool or
// upgrade.
bool Detailed(uint32_t item) {
  // The definition itself is not used; what counts is whether either lookup succeeds.
  uint32_t definition = 0;
  return ItemCliGetItemDef(item, &definition) || ItemCliGetLootDef(item, &definition);
}

// The real services behind InvSvc. For an item without details the upgrade type falls back to
// ITEM_TYPES and the tool to ITEM_TOOLS, which SalvageCode and InvGetUseMode read as none. Every
// member has to be a plain function pointer, so the lambdas capture nothing and InvSetServices can
// copy the table pointer by pointer.
const InvServices DEFAULT_SERVICES = {
    .itemValid = [](uint32_t item) { return item && ItemCliValidate(item); },
    .itemData = ItemCliGetData,
    .quantity = ItemCliGetQuantity,
    .canEquip = [](uint32_t item) { return Detailed(item) && ItemCliCanEquip(item); },
    .equipSlotMask =
        [](uint32_t item) { return Detailed(item) ? ItemCliGetEquipSlotMask(item) : 0u; },
    .equippedSlot = ItemCliGetEquippedSlot,
    .bagInfo = ItemCliGetBagInfo,
    .canApplyUpgrade =
        [](uint32_t target, uint32_t upgrade) {
          return Detailed(target) && Detailed(upgrade) && ItemCliCanApplyUpgrade(target, upgrade);
        },
    .upgradeTargetType =
        [](uint32_t item) {
          return Detailed(item) ? ItemCliGetUpgradeTargetType(item) : (uint32_t)ITEM_TYPES;
        },
    .tool = [](uint32_t item) { return Detailed(item) ? ItemCliGetTool(item) : (uint32_t)ITEM_TOOLS; },
    .formula = ItemCliGetFormula,
    .typeEquipSlot = ItemCliGetTypeEquipSlot,
    .itemInventory = ItemCliGetItemInventoryId,
    .weaponSetMask = ItemCliGetWeaponSetMask,
    .canDye = InvItemCanDye,
    .bagSize = [](int32_t bag) { return InventoryKnown() ? ItemCliGetBagSize(bag) : 0u; },
    .bagItems =
        [](int32_t bag, TArray<uint32_t> *items) {
          if (InventoryKnown())
            ItemCliGetBagItems(bag, items);
        },
    .bagItemId = [](int32_t bag) { return InventoryKnown() ? ItemCliGetBagItemId(bag) : 0u; },
    .itemName = ItemCliGetName,
    .dyeItem = ItemCliDyeItem,
    .combineItems = ItemCliCombineItems,
    .applyToInventoryItem = ItemCliApplyToInventoryItem,
    .useItem = ItemCliUseItem,
    .useBagItem = ItemCliUseBagItem,
    .swapBagSlots = ItemCliSwapBagSlots,
    .moveBag = ItemCliMoveBag,
    .destroyItem = ItemCliDestroyItem,
    .placeBookPage = ItemCliRemoveBookPage,
    .controlledAgent = CharCliAgentGetControlled,
    .inventoryAgent = GmItemGetInventoryAgent,
    .unequip = GmItemUnequip,
    .tradeOffer = TradeCliGetPlayerOffer,
    .backgroundVariant =
        [] {
          CompositeSummary summary = {};
          CompositeGetSummary(nullptr, &summary);
          return CharCliAppearanceGetSlot(APPEARANCE_SLOT_SHEET, summary.appearance) ? 1u : 0u;
        },
    .playSound = GmTextPopupPlaySound,
};
// Must stay below DEFAULT_SERVICES, as it is initialised from it.
InvServices s_services = DEFAULT_SERVICES;

// Returns null for an item that is not valid, so callers need one check for both a missing item
// and missing data.
const ItemCliData *Data(uint32_t item) {
  return InvSvc().itemValid(item) ? InvSvc().itemData(item) : nullptr;
}

// Takes at most four words, the size of the array. Unused ones go out as 0, so {s, d} is sent as
// s, d, 0, 0.
void Broadcast(uint32_t msg, std::initializer_list<uint32_t> words) {
  uint32_t w[4] = {};
  uint32_t n = 0;
  for (uint32_t word : words)
    w[n++] = word;
  FrameBroadcastMessage(msg, w, nullptr);
}

// A bag item whose bag sits in a bag slot: dropping onto it is refused
// (code 8) unless something else takes over.
uint32_t PlacedBagSlot(uint32_t item) {
  // Returns ITEM_BAG_SLOTS when the item is no bag or is a bag not placed in a slot. The value is
  // set before bagInfo is asked, so it also stands if nothing is written.
  const ItemCliData *data = Data(item);
  if (!data || data->type != ITEM_TYPE_BAG)
    return ITEM_BAG_SLOTS;
  uint32_t slot = ITEM_BAG_SLOTS, count = 0;
  InvSvc().bagInfo(item, &slot, &count);
  return slot;
}

bool BagInUse(uint32_t item) {
  return PlacedBagSlot(item) != ITEM_BAG_SLOTS;
}

// The move rule of items and bags: a slot that holds an item refuses an
// equipped one when it asks so; a bag in bag slot 4 takes only what can be
// equipped.
int32_t MoveCode(const InvSlotState &slot, uint32_t dragged, uint32_t *pending) {
  // A result of -1 means the rule has no answer and the caller keeps the code it had, while
  // INV_ACCEPT_NONE replaces that code with a refusal. The pending item is set only when the move
  // is accepted.
  const uint32_t s = slot.itemId;
  if (s && (slot.flags & INV_SLOT_FLAG_NO_EQUIPPED) &&
      InvSvc().equippedSlot(dragged) != ITEM_EQUIP_SLOT_NONE)
    return -1;
  if (PlacedBagSlot(s) == 4 && !InvSvc().canEquip(dragged))
    return INV_ACCEPT_NONE;
  *pending = dragged;
  return INV_ACCEPT_MOVE;
}

// Decides what a salvage tool may do with the target, with -1 for nothing. The target must either
// be salvageable or carry an upgrade that may be taken out.
int32_t SalvageCode(uint32_t target, uint32_t tool) {
  const ItemCliData *data = Data(target);
  const uint32_t kind = InvSvc().tool(tool);
  if (!data || (kind != 2 && kind != 3 && kind != 6))
    return -1;
  const uint32_t f = data->flags, t = data->type;
  if ((f & FLAG_NO_SALVAGE) || t == 3 || t == 9 || t == 18 || t == 29 || t == 31 ||
      InvSvc().upgradeTargetType(target) != ITEM_TYPES)  // an upgrade component
    return -1;
  // A tool of kind 6 never finds its target salvageable, so it depends on the upgrade flags alone.
  const bool salvageable = InvSvc().formula(target) != ITEM_FORMULAS_NONE && kind != 6 &&
                           !(f & FLAG_SALVAGE_BLOCK);
  if ((f & FLAG_NO_EXTRACT) && !salvageable)
    return -1;
  if (!(f & FLAG_UPGRADED) && !salvageable)
    return -1;
  // INV_ACCEPT_TOOL is for kind 3 and for salvageable items without upgrade or rare bits. With a
  // kind 2 tool, a salvageable item with none of these flags gives INV_ACCEPT_TOOL, and one with
  // 0x10000 set gives INV_ACCEPT_SALVAGE. Kind 6 gets this far only with an upgraded target and so
  // gives INV_ACCEPT_SALVAGE.
  if (kind == 3 || (salvageable && !(f & FLAG_UPGRADED) && !(f & FLAG_RARE)))
    return INV_ACCEPT_TOOL;
  return INV_ACCEPT_SALVAGE;
}

}  // namespace

const InvServices &InvSvc() {
  return s_services;
}

// Builds the table from the defaults, not from the current one, so earlier replacements do not
// carry over; null members keep the default, and a null argument restores all of them. The
// previous table is returned by value and can be passed back later. The argument must not be the
// table InvSvc returns, because that one is reset before it is read.
InvServices InvSetServices(const InvServices *services) {
  InvServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (services) {
    // Walks both tables as arrays of pointers, which works only while InvServices holds nothing
    // but members of pointer size.
    void *const *from = (void *const *)services;
    void **to = (void **)&s_services;
    for (size_t i = 0; i < sizeof(InvServices) / sizeof(void *); ++i)
      if (from[i])
        to[i] = from[i];
  }
  return previous;
}

// The defaults stay reachable here while replacements are in place.
const InvServices *InvDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Serves as the default canDye service. A dye cannot be dyed itself, and an item without data is
// refused.
bool InvItemCanDye(uint32_t item) {
  const ItemCliData *data = Data(item);
  return data && !(data->flags & ITEM_FLAG_NO_DYE) && data->type != ITEM_TYPE_DYE;
}

// One shared bit is enough for a fit: an item for slots 0 and 1 has mask 3 and suits a slot with
// mask 2. A locked slot refuses even a fitting item.
bool InvDropEquips(const InvSlotState &slot, uint32_t dragged) {
  return InvSvc().itemValid(dragged) && InvSvc().canEquip(dragged) &&
         (InvSvc().equipSlotMask(dragged) & slot.equipMask) &&
         !(slot.flags & INV_SLOT_FLAG_LOCKED);
}

// Works out the accept code without changing any item. A fallback is chosen first, and each kind
// of drag replaces it only when its own rule gives an answer. pendingItem is 0 unless a move is
// accepted.
int32_t InvDropQuery(const InvSlotState &slot, uint32_t type, uint32_t dragged,
                     uint32_t *pendingItem) {
  *pendingItem = 0;
  const uint32_t s = slot.itemId, d = dragged;
  // Handled before the item check because the dragged value is not looked up as an item here; the
  // page only needs an empty slot.
  if (type == INV_DRAG_BOOK_PAGE)
    return s ? INV_ACCEPT_NONE : INV_ACCEPT_MOVE;
  // Two ranges pass, item to bag and upgrade to salvage; the types between them are refused. A
  // type inside the ranges without a case of its own ends in the default below.
  if (type < INV_DRAG_ITEM || type > INV_DRAG_USE_SALVAGE ||
      (type > INV_DRAG_BAG && type < INV_DRAG_USE_UPGRADE) || !InvSvc().itemValid(d))
    return INV_ACCEPT_NONE;
  int32_t code = BagInUse(s) ? INV_ACCEPT_BAG_IN_USE : INV_ACCEPT_NONE;
  switch (type) {
    case INV_DRAG_ITEM:
      // Equipping comes before moving and does not need INV_SLOT_FLAG_ITEMS. An item dropped on
      // its own equip slot also gets this code, and the doll then ignores it as already worn.
      if (InvDropEquips(slot, d))
        return INV_ACCEPT_EQUIP;
      if ((slot.flags & INV_SLOT_FLAG_ITEMS) && d != s) {
        const int32_t move = MoveCode(slot, d, pendingItem);
        if (move >= 0)
          code = move;
      }
      return code;
    case INV_DRAG_BAG: {
      if (d == s)
        return code;
      uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
      InvSvc().bagInfo(d, &bagSlot, &count);
      // A bag that is not in a bag slot counts as empty, whatever count was reported, so a slot
      // that takes empty bags takes it.
      if (bagSlot == ITEM_BAG_SLOTS)
        count = 0;
      if (((slot.flags & INV_SLOT_FLAG_EMPTY_BAGS) && count == 0) ||
          ((slot.flags & INV_SLOT_FLAG_FULL_BAGS) && count != 0)) {
        const int32_t move = MoveCode(slot, d, pendingItem);
        if (move >= 0)
          code = move;
      }
      return code;
    }
    case INV_DRAG_USE_UPGRADE: {
      const ItemCliData *target = Data(s);
      const ItemCliData *upgrade = Data(d);
      // An upgrade with FLAG_REQUIRES_PVE fits only a target with FLAG_ALLOWS_PVE; other upgrades
      // do not look at the target's flag.
      if (target && upgrade && s != d && InvSvc().canApplyUpgrade(s, d) &&
          (!(upgrade->flags & FLAG_REQUIRES_PVE) || (target->flags & FLAG_ALLOWS_PVE)))
        code = INV_ACCEPT_UPGRADE;
      return code;
    }
    case INV_DRAG_USE_DYE:
      if (InvSvc().itemValid(s) && InvSvc().canDye(s))
        code = INV_ACCEPT_DYE;
      return code;
    case INV_DRAG_USE_TOOL:
      if (InvSvc().itemValid(s) && s != d)
        code = INV_ACCEPT_USE;
      return code;
    case INV_DRAG_USE_SALVAGE:
      if (InvSvc().itemValid(s) && s != d) {
        const int32_t salvage = SalvageCode(s, d);
        if (salvage >= 0)
          code = salvage;
      }
      return code;
    default:
      return INV_ACCEPT_NONE;
  }
}

// Carries out a use mode on the slot's item. Only the two ids are checked again, not the rules on
// dye, upgrades or salvage, so InvDropQuery must have accepted the drop beforehand.
void InvDropUse(const InvSlotState &slot, uint32_t type, uint32_t dragged) {
  const uint32_t s = slot.itemId, d = dragged;
  if (!s || !d || s == d || !InvSvc().itemValid(s) || !InvSvc().itemValid(d))
    return;
  switch (type) {
    case INV_DRAG_USE_UPGRADE:
      InvApplyUpgrade(s, d);
      break;
    case INV_DRAG_USE_DYE: {
      const ItemCliData *data = Data(s);
      // An item type that cannot be worn is dyed at once with the single dye. For one that can,
      // nothing is dyed here: the preview is asked for, with the dye as the first word and the
      // target as the second.
      if (data && InvSvc().typeEquipSlot(data->type) == ITEM_EQUIP_SLOT_NONE) {
        InvSvc().dyeItem(s, 1, &d);
        InvSvc().playSound(INV_SOUND_DYE_APPLIED);
      } else {
        Broadcast(UI_MSG_DYE_PREVIEW, {d, s});
      }
      break;
    }
    case INV_DRAG_USE_TOOL:
      InvSvc().combineItems(d, s);
      InvSvc().playSound(INV_SOUND_USE);
      break;
    case INV_DRAG_USE_SALVAGE: {
      // The item client wants the target's inventory; an item that left
      // every inventory cannot be salvaged.
      const uint32_t inventory = InvSvc().itemInventory(s);
      if (!inventory)
        break;
      // The broadcast names the target first and the tool second, while the call after it starts
      // with the tool.
      Broadcast(UI_MSG_SALVAGE_TOOL, {s, d});
      InvSvc().applyToInventoryItem(d, inventory, s);
      InvSvc().playSound(INV_SOUND_USE);
      break;
    }
    default:
      break;
  }
}

// The first match wins, so an upgrade with both the prefix and suffix bits counts as a prefix. 3
// stands for none of the three.
uint32_t InvUpgradeConfirmKind(uint32_t dataFlags) {
  if (dataFlags & ITEM_FLAG_UPGRADE_PREFIX)
    return 0;
  if (dataFlags & ITEM_FLAG_UPGRADE_SUFFIX)
    return 1;
  if (dataFlags & ITEM_FLAG_UPGRADE_INSCRIPTION)
    return 2;
  return 3;
}

// Each group owns two neighbouring sounds, prefix then suffix. Target type 15 is group 2, so its
// prefix plays INV_SOUND_UPGRADE_FIRST + 4 and its suffix + 5. Other types, and upgrades with
// neither bit, get the general sound.
uint32_t InvUpgradeSound(uint32_t upgradeItemId) {
  const ItemCliData *data = Data(upgradeItemId);
  if (!data)
    return INV_SOUND_UPGRADE;
  uint32_t group;
  switch (InvSvc().upgradeTargetType(upgradeItemId)) {
    case 2: group = 0; break;
    case 5: group = 1; break;
    case 15: group = 2; break;
    case 26: group = 3; break;
    case 27: case 32: group = 4; break;
    case 35: case 36:
      // One sound for both kinds: the second of group 26.
      if (data->flags & (ITEM_FLAG_UPGRADE_PREFIX | ITEM_FLAG_UPGRADE_SUFFIX))
        return INV_SOUND_UPGRADE_FIRST + 3 * 2 + 1;
      return INV_SOUND_UPGRADE;
    default: return INV_SOUND_UPGRADE;
  }
  if (data->flags & ITEM_FLAG_UPGRADE_PREFIX)
    return INV_SOUND_UPGRADE_FIRST + group * 2;
  if (data->flags & ITEM_FLAG_UPGRADE_SUFFIX)
    return INV_SOUND_UPGRADE_FIRST + group * 2 + 1;
  return INV_SOUND_UPGRADE;
}

// Does not change the target itself: it plays the sound and broadcasts the start of the upgrade,
// with the kind from InvUpgradeConfirmKind as the second word, before target and upgrade. Nothing
// happens when either item is invalid.
void InvApplyUpgrade(uint32_t targetItemId, uint32_t upgradeItemId) {
  const ItemCliData *data = Data(upgradeItemId);
  if (!data || !InvSvc().itemValid(targetItemId))
    return;
  InvSvc().playSound(InvUpgradeSound(upgradeItemId));
  Broadcast(UI_MSG_UPGRADE_START,
            {0, InvUpgradeConfirmKind(data->flags), targetItemId, upgradeItemId});
}

// Tells what a double-click on the item starts: a use mode when dragType is set, immediate use
// when useNow is set, and nothing when both are left as they begin.
InvUseMode InvGetUseMode(uint32_t itemId) {
  InvUseMode mode = {0, 0, false, 0, false};
  const ItemCliData *data = Data(itemId);
  if (!data)
    return mode;
  switch (data->type) {
    case ITEM_TYPE_COMPONENT:
      mode.dragType = INV_DRAG_USE_UPGRADE;
      mode.overlay = INV_ART_OVERLAY_UPGRADE;
      break;
    case ITEM_TYPE_DYE:
      mode.dragType = INV_DRAG_USE_DYE;
      mode.overlay = INV_ART_OVERLAY_DYE;
      mode.tinted = true;
      mode.sound = INV_SOUND_DYE;
      break;
    case ITEM_TYPE_USE_OTHER:
      mode.dragType = INV_DRAG_USE_OTHER;
      mode.overlay = INV_ART_OVERLAY_DYE;
      break;
    case ITEM_TYPE_TOOL: {
      const uint32_t kind = InvSvc().tool(itemId);
      // An item whose details have not come yet also ends here, because its tool reads as
      // ITEM_TOOLS. Returning before the sound is set leaves the mode entirely empty.
      if (kind >= ITEM_TOOLS)
        return mode;  // no such tool: nothing starts
      mode.sound = INV_SOUND_TOOL;
      if (kind == 1) {
        mode.dragType = INV_DRAG_USE_TOOL;
        mode.overlay = INV_ART_OVERLAY_IDENTIFY;
      } else if (kind == 2 || kind == 3 || kind == 6) {
        // The same three kinds that SalvageCode accepts; a kind added only here would start a mode
        // that every target refuses. No overlay is set, and InvGetDragCursor has separate pictures
        // for this mode.
        mode.dragType = INV_DRAG_USE_SALVAGE;
      } else if (kind == 7) {
        mode.useNow = true;
      } else {
        mode.dragType = INV_DRAG_USE_TOOL;
        mode.overlay = INV_ART_OVERLAY_UPGRADE;
      }
      break;
    }
    case 9: case 31: case 33: case 34: case ITEM_TYPE_BOOK:
      mode.useNow = true;
      break;
    default:
      break;
  }
  return mode;
}

// The second value is true exactly when accept is 0. The third is true only for the use modes that
// share INV_ART_CURSOR_USE. Items and bags switch to another picture when refused, while the use
// modes keep theirs.
InvDragCursor InvGetDragCursor(uint32_t type, int32_t accept) {
  switch (type) {
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG:
      return accept ? InvDragCursor{INV_ART_CURSOR_ACCEPT, false, false}
                    : InvDragCursor{INV_ART_CURSOR_REFUSE, true, false};
    case INV_DRAG_USE_UPGRADE:
    case INV_DRAG_USE_DYE:
    case INV_DRAG_USE_TOOL:
    case INV_DRAG_USE_OTHER:
      return {INV_ART_CURSOR_USE, accept == 0, true};
    case INV_DRAG_USE_SALVAGE:
      // The two accepting codes of SalvageCode get different pictures: INV_ACCEPT_SALVAGE this
      // one, INV_ACCEPT_TOOL the plain tool, which is also shown on a refusal.
      if (accept == INV_ACCEPT_SALVAGE)
        return {INV_ART_CURSOR_SALVAGE, false, false};
      return {INV_ART_CURSOR_TOOL, accept == 0, false};
    default:
      return {INV_ART_CURSOR_REFUSE, accept == 0, false};
  }
}
