// The rules the PvP equipment window and its lists share, and their seam.
#include "base/os/exe/errdump/errassert.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/uiapi.h"

// The lists loop up to the PVP_ counts while the row readers below bound their index by the ITEM_
// counts, and values of both sets meet in plain comparisons. If the two drifted apart, rows would
// be skipped or refused without a sign, so a mismatch stops the build.
static_assert((uint32_t)PVP_ITEM_COUNT == (uint32_t)ITEM_PVP_ITEM_COUNT);
static_assert((uint32_t)PVP_UNLOCK_COUNT == (uint32_t)ITEM_PVP_UNLOCK_COUNT);
static_assert((uint32_t)PVP_SLOT_NONE == (uint32_t)ITEM_EQUIP_SLOTS);
static_assert((uint32_t)PVP_PROFESSION_NONE == (uint32_t)CHAR_PROFESSIONS);

namespace {

// The category number is the row number, and the lists treat rows 3 and up as armour. Rows with
// fewer types than the array holds are padded with zeros, so typeCount has to bound each search.
// The one-type rows must agree with PvpItemSlotDefaultType: the row {54110, 2, 1, {7}} pairs 2
// with type 7, as slot 2 does there.
const PvpItemCategory CATEGORIES[PVP_CATEGORIES] = {
    {54107, 0, 5, {5, 15, 26, 32, 35}},
    {54108, 0, 5, {2, 22, 27, 28, 36}},
    {50509, 1, 3, {12, 24, 39}},
    {54109, 4, 1, {16}},
    {54110, 2, 1, {7}},
    {54111, 6, 1, {13}},
    {54112, 3, 1, {19}},
    {54113, 5, 1, {4}},
};

enum : uint32_t {
  UNLOCK_FLAG_HIDDEN = 0x1,
  ITEM_NAME_FLAGS = 256,
};

uint32_t Controlled() {
  return CharCliAgentGetControlled();
}

bool IsActiveHero(uint32_t agent) {
  return agent && CharCliHeroGetActiveByAgent(agent) != nullptr;
}

// The tables keep no profession field of their own: a PvP item keeps it
// in its class word, an unlock in its kind word; an unlock's kind mask
// and hidden flag are in its packed modifier word, its order in its id.
bool PvpItemRow(uint32_t index, PvpItemRecord *out) {
  *out = {false, 0, PVP_PROFESSION_ANY, 0};
  // The record has been reset by now, so a caller that ignores the result still reads an absent
  // row.
  if (index >= ITEM_PVP_ITEM_COUNT)
    return false;
  const ConstItemPvp *row = ConstItemPvpGet(index);
  *out = {row->key != 0, row->type, row->itemClass, row->kind};
  // A row with a zero key is a hole in the table: its fields are copied, but it is reported as
  // absent.
  return out->present;
}

bool PvpUnlockRow(uint32_t id, PvpUnlockRecord *out) {
  *out = {false, false, 0, PVP_PROFESSION_ANY, 0, 0};
  if (id >= ITEM_PVP_UNLOCK_COUNT)
    return false;
  // The modifier word is passed on whole as the kind mask, hidden bit included, which is why
  // hidden is also given as a field of its own for the filters to test.
  const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(id);
  *out = {row->key != 0, (row->modifiers & UNLOCK_FLAG_HIDDEN) != 0, row->type, row->kind,
          row->modifiers, row->id};
  return out->present;
}

const PvpItemServices DEFAULT_SERVICES = {
    .controlledAgent = Controlled,
    .isPvpCharacter = CharCliIsPvpCharacter,
    .isActiveHero = IsActiveHero,
    .profession =
        [](uint32_t agent) {
          // Only the controlled character and its active heroes get a profession; another agent,
          // or agent 0, yields the none value, which a list's SetFilter refuses.
          if (!agent || (agent != Controlled() && !IsActiveHero(agent)))
            return (uint32_t)PVP_PROFESSION_NONE;
          const uint32_t p = CharCliAgentGetPrimaryProfession(agent);
          return p < CHAR_PROFESSIONS ? p : (uint32_t)PVP_PROFESSION_NONE;
        },
    .attribValue =
        [](uint32_t agent, uint32_t attrib) {
          const CharCliAttrib *a = CharCliAttribGet(agent, attrib);
          // A negative value must become 0 before the cast: -1 would turn into 4294967295 and meet
          // every requirement.
          return a && a->value > 0 ? (uint32_t)a->value : 0u;
        },
    .agentInventory = [](uint32_t agent) { return agent ? GmItemGetAgentInventory(agent) : 0u; },
    .equippedItem =
        [](uint32_t inventory, uint32_t slot) {
          uint32_t shown = 0;
          // Slot PVP_SLOT_NONE equals ITEM_EQUIP_SLOTS, so a list that has no slot yet gets 0,
          // meaning nothing worn.
          if (!inventory || !ItemCliHasInventory() || slot >= ITEM_EQUIP_SLOTS)
            return 0u;
          return ItemCliGetEquippedItem(inventory, slot, &shown);
        },
    .itemFlags =
        [](uint32_t item) {
          const ItemCliData *data = item ? ItemCliGetData(item) : nullptr;
          return data ? data->flags : 0u;
        },
    .itemType =
        [](uint32_t item) {
          const ItemCliData *data = item ? ItemCliGetData(item) : nullptr;
          // A missing item must not read as type 0, since PvpItemUpgradeFits uses 0 as a real
          // type.
          return data ? (uint32_t)data->type : (uint32_t)ITEM_TYPES;
        },
    .itemTexts =
        [](uint32_t item, const char16_t **name, const char16_t **description) {
          ItemCliGetNameText(item, ITEM_NAME_FLAGS, 1, name, description);
        },
    .typeEquipSlot = ItemCliGetTypeEquipSlot,
    .pvpItem = PvpItemRow,
    .pvpUnlock = PvpUnlockRow,
    .pvpItemTexts =
        [](uint32_t index, const char16_t **name, const char16_t **description) {
          ItemCliGetPvpItemName(index, 0, name, description);
        },
    .pvpUnlockTexts =
        [](uint32_t id, const char16_t **name, const char16_t **description) {
          // The second text id is dropped and the description stays null, so an upgrade entry
          // counts its description as arrived at once.
          uint32_t second = 0;
          AccountCliPvpItemGetInfo(id, 0, name, &second);
          *description = nullptr;
        },
    .pvpItemAttribute = ItemCliGetPvpItemAttribute,
    .unlockWords =
        [](uint32_t *count) {
          const CBitArray &bits = AccountCliGetPvpItemUnlocks();
          *count = bits.Count();
          return (const uint32_t *)bits.Ptr();
        },
    .unlockDataReady = AccountCliIsUnlockDataReady,
    .itemTypeText =
        [](uint32_t type, uint32_t kindMask) {
          const uint32_t text = GmItemTypeGetSlotTextId(type, kindMask);
          // Callers test for 0 to mean no text; SetHeader hides the header on it.
          return text == TEXT_ID_NONE ? 0u : text;
        },
    .equipmentTemplate =
        [](uint32_t inventory, ItemCliEquipTemplate *out) {
          return inventory && ItemCliHasInventory() && ItemCliGetEquipmentTemplate(inventory, out);
        },
    .requestEquipmentTemplate =
        [](uint32_t inventory) {
          if (inventory && ItemCliHasInventory())
            ItemCliRequestEquipmentTemplate(inventory);
        },
    .createPvpItem = ItemCliCreatePvpItem,
    .playSound = UiPlaySoundFile,
    .rosterProc = GmPosseRosterProc,
    .pictureProc = GmCtlItemImageProc,
};
const PvpItemServices *s_services = &DEFAULT_SERVICES;

}  // namespace

const uint32_t PVP_ITEM_DYE_COLORS[PVP_DYE_COLORS] = {9, 2, 3, 4, 5, 6, 7, 8};

// Takes the type t of the item and the type u of the upgrade. Equal types fit; otherwise each
// group of item types accepts a fixed set. Type 22 takes 37, 40 and 41, while type 27 takes 37, 38
// and 40, so an upgrade of type 41 fits the first and not the second.
bool PvpItemUpgradeFits(uint32_t t, uint32_t u) {
  if (u == t)
    return true;
  switch (t) {
    case 2: case 5: case 15: case 27: case 32: case 35: case 36:
      return u == 37 || u == 38 || u == 40;
    case 4: case 7: case 13: case 16: case 19:
      return u == 0;
    case 12: case 24: case 39:
      return u == 39 || u == 40;
    case 22: case 26:
      return u == 37 || u == 40 || u == 41;
    case PVP_ITEM_TYPE_ANY:
      return true;
    default:
      return false;
  }
}

// Bit id % 32 of word id / 32 holds the answer: id 70 is bit 6 of word 2, so at least three words
// are needed. A null array or one that is too short means locked.
bool PvpItemIsUnlocked(const uint32_t *words, uint32_t wordCount, uint32_t id) {
  return words && id / 32 < wordCount && (words[id / 32] >> (id % 32) & 1u) != 0;
}

const PvpItemCategory &PvpItemGetCategory(uint32_t category) {
  ASSERT_MSG(category < PVP_CATEGORIES, "category < PVP_CATEGORIES");
  // Falls back to row 0 so that the reference stays within the table even if the assertion
  // returns.
  return CATEGORIES[category < PVP_CATEGORIES ? category : 0];
}

bool PvpItemCategoryOffers(uint32_t category, uint32_t type) {
  if (category >= PVP_CATEGORIES)
    return false;
  const PvpItemCategory &c = CATEGORIES[category];
  for (uint32_t i = 0; i < c.typeCount; ++i)
    if (c.types[i] == type)
      return true;
  return false;
}

// Slots 0 and 1 can hold several types, so they give no single default and answer
// PVP_ITEM_TYPE_ANY.
uint32_t PvpItemSlotDefaultType(uint32_t slot) {
  switch (slot) {
    case 2: return 7;
    case 3: return 19;
    case 4: return 16;
    case 5: return 4;
    case 6: return 13;
    default: return PVP_ITEM_TYPE_ANY;
  }
}

const PvpItemServices &PvpItemSvc() {
  return *s_services;
}

// Keeps the pointer and not a copy, so the table passed in must outlive its use here. Null brings
// back the defaults, which keeps s_services from ever being null, and the returned old table lets
// a caller restore it.
const PvpItemServices *PvpItemSetServices(const PvpItemServices *services) {
  const PvpItemServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const PvpItemServices *PvpItemDefaultServices() {
  return &DEFAULT_SERVICES;
}
