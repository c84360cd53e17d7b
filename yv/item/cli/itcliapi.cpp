// Item properties read from the item code and the type table, the upgrade
// rule, PvP item names and gold texts.
#include "base/os/exe/errdump/errassert.h"
#include "yv/char/cli/ccattr.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

// Answers questions about an item by resolving its id to a record and then reading a field, a
// modifier word of its code or the row of its type. Most accessors assert that the id is valid,
// and those that search the code also assert that the details are there; the definition and
// inventory lookups instead report zero for an unknown id. The upgrade check combines the flags,
// profession, type classes and code of two items. Names and formatted texts are left in buffers of
// the context, so a later call that uses the same buffer replaces them.
CItem *Valid(uint32_t itemId) {
  CItem *item = FindItem(Context(), itemId);
  ASSERT_MSG(item, "ptr");
  return item;
}

// A fresh record has no code words, so a search in it would look just like an item that lacks the
// modifier. The second assert keeps the two cases apart.
CItem *Detailed(uint32_t itemId) {
  CItem *item = Valid(itemId);
  ASSERT_MSG(item->IsDetailHigh(), "ptr->IsDetailHigh()");
  return item;
}

// def is the caller's answer for a missing modifier. Where 0 could be a real value, callers pass a
// limit such as ITEM_ELEMENTS instead.
uint32_t Arg(uint32_t itemId, uint32_t modId, uint32_t def) {
  CItem *item = Detailed(itemId);
  return ItemCodeGetArg((uint32_t)item->code.size(), item->code.data(), modId, def);
}

uint32_t Wide(uint32_t itemId, uint32_t modId, uint32_t def) {
  CItem *item = Detailed(itemId);
  return ItemCodeGetWide((uint32_t)item->code.size(), item->code.data(), modId, def);
}

// The target types that a class bit of the base type opens, by target.
struct ClassTarget {
  uint32_t target, classBit;
};
// Used when the target is not the base type itself. The entry {37, 5} lets target 37 match a base
// whose type row has class bit 5, mask 0x20. Bits 0 to 5 serve this table; bits 6 to 8 of the same
// word say which kinds of upgrade the type takes.
const ClassTarget CLASS_TARGETS[] = {{0, 1}, {37, 5}, {38, 3}, {39, 4}, {40, 0}, {41, 2}};

}  // namespace

uint32_t ItemCliGetQuantity(uint32_t itemId) {
  return Valid(itemId)->quantity;
}

uint32_t ItemCliGetFormula(uint32_t itemId) {
  return Valid(itemId)->formula;
}

// formulaArg may hold a leftover number when there is no formula, so 0 is reported then.
uint32_t ItemCliGetFormulaArg(uint32_t itemId) {
  CItem *item = Valid(itemId);
  return item->formula == ITEM_FORMULAS_NONE ? 0 : item->formulaArg;
}

// Details are required because a fresh record starts with ITEM_PROFESSION_ANY, which would pass
// for a real answer.
uint32_t ItemCliGetProfession(uint32_t itemId) {
  return Detailed(itemId)->profession;
}

uint32_t ItemCliGetWeaponSetMask(uint32_t itemId) {
  return Valid(itemId)->weaponSetMask;
}

uint32_t ItemCliGetBagPosition(uint32_t itemId) {
  return Valid(itemId)->bagPosition;
}

bool ItemCliIsInInventory(uint32_t itemId) {
  return Valid(itemId)->IsInInventory();
}

bool ItemCliIsCustomized(uint32_t itemId) {
  return !Detailed(itemId)->customizer.empty();
}

// Quantities 0 and 1 both pass, while a stack of 2 or more is refused. Details are not required
// here; a fresh record has quantity 0 and no customizer, so its flags alone decide.
bool ItemCliCanCustomize(uint32_t itemId) {
  CItem *item = Valid(itemId);
  return item->quantity <= 1 && item->customizer.empty() &&
         !(item->data.flags & ITEM_FLAG_NO_CUSTOMIZE);
}

bool ItemCliCanEquip(uint32_t itemId) {
  CItem *item = Detailed(itemId);
  // An item lying in the aux bag, slot 6, cannot be equipped whatever its type.
  if (item->bag && item->bag->bagSlot == ITEM_BAG_SLOT_AUX)
    return false;
  const ItemTypeInfo *info = ItemTypeGet(item->data.type);
  return item->data.type != 0 && info && info->equipSlot < ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliGetEquipSlotMask(uint32_t itemId) {
  uint32_t slot = ItemCliGetTypeEquipSlot(Detailed(itemId)->data.type);
  // The range check keeps the "no slot" value from being turned into a bit. Slot 3, for example,
  // gives 1 << 3 = 8.
  return slot < ITEM_EQUIP_SLOT_NONE ? 1u << slot : 0;
}

// A type without a row gives the same answer as a type that cannot be worn, so callers need a
// single comparison.
uint32_t ItemCliGetTypeEquipSlot(uint32_t type) {
  const ItemTypeInfo *info = ItemTypeGet(type);
  return info ? info->equipSlot : ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliGetDyeColor(uint32_t itemId) {
  return Arg(itemId, ITEM_MOD_DYE_COLOR, ITEM_COLORS);
}

uint32_t ItemCliGetColorComponents(uint32_t itemId, uint32_t *components) {
  CItem *item = Detailed(itemId);
  ASSERT_MSG(components, "components");
  const uint32_t *word =
      ItemCodeFind((uint32_t)item->code.size(), item->code.data(), ITEM_MOD_COLOR_COMPONENTS);
  *components = word ? ItemModWide(*word) : 0;
  // The result depends on whether the word was found, not on its value: a word that holds 0
  // returns 0, while a missing word returns ITEM_COLORS and leaves 0 in components.
  return word ? *components : ITEM_COLORS;
}

uint32_t ItemCliGetElement(uint32_t itemId) {
  return Arg(itemId, ITEM_MOD_ELEMENT, ITEM_ELEMENTS);
}

// The element's record is used at once, so a caller must first rule out ITEM_ELEMENTS, which
// ItemCliGetElement returns for an item without one. The text lasts until the next element name or
// gold text.
const char16_t *ItemCliGetElementName(uint32_t element) {
  return TextEncodeIdInto(&Context()->goldText, ConstItemGetElement(element)->words[0]);
}

uint32_t ItemCliGetUpgradeTargetType(uint32_t itemId) {
  CItem *item = Detailed(itemId);
  // Other item types get the same ITEM_TYPES answer as a component without a target, even if their
  // code holds such a modifier.
  if (item->data.type != ITEM_TYPE_COMPONENT)
    return ITEM_TYPES;
  return Arg(itemId, ITEM_MOD_UPGRADE_TARGET, ITEM_TYPES);
}

uint32_t ItemCliGetTool(uint32_t itemId) {
  return Arg(itemId, ITEM_MOD_TOOL, ITEM_TOOLS);
}

uint32_t ItemCliGetHoldArg(uint32_t itemId) {
  return Wide(itemId, ITEM_MOD_HOLD, 0);
}

uint32_t ItemCliGetUnlockArg(uint32_t itemId) {
  return Wide(itemId, ITEM_MOD_UNLOCK, 0);
}

uint32_t ItemCliGetBook(uint32_t itemId) {
  return Wide(itemId, ITEM_MOD_BOOK, ITEM_BOOKS);
}

uint32_t ItemCliGetBookPageMask(uint32_t itemId) {
  return Wide(itemId, ITEM_MOD_BOOK_PAGES, 0);
}

// Zero means there is no PvP item, so index 0 cannot be told from a failure.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
  CItem *item = Detailed(itemId);
  if (!(item->data.flags & ITEM_FLAG_PVP))
    return 0;
  uint32_t index = Wide(itemId, ITEM_MOD_PVP_ITEM, 0);
  // The index comes from the item's code, so it is checked before it reaches the table.
  if (index >= ITEM_PVP_ITEM_COUNT)
    return 0;
  // A row whose key is zero counts as unused.
  return ConstItemPvpGet(index)->key ? index : 0;
}

namespace {

bool GetDef(uint32_t itemId, uint32_t *definition, bool loot) {
  CItem *item = FindItem(Context(), itemId);
  // Both kinds of definition share one field, and the flag says which kind it is, so exactly one
  // of the two getters succeeds for a detailed item. The flag test is reduced to a bool first,
  // since a raw mask would not compare equal to true.
  if (item && item->IsDetailHigh() && ((item->data.flags & ITEM_FLAG_LOOT_DEF) != 0) == loot) {
    *definition = item->definition;
    return true;
  }
  *definition = 0;
  return false;
}

}  // namespace

bool ItemCliGetItemDef(uint32_t itemId, uint32_t *definition) {
  return GetDef(itemId, definition, false);
}

bool ItemCliGetLootDef(uint32_t itemId, uint32_t *definition) {
  return GetDef(itemId, definition, true);
}

uint32_t ItemCliGetItemInventoryId(uint32_t itemId) {
  CItem *item = FindItem(Context(), itemId);
  if (!item)
    return 0;
  // The containing bag wins: if it has no inventory the answer is 0, and openedBag is not tried.
  if (item->bag)
    return item->bag->inventory ? item->bag->inventory->id : 0;
  if (item->openedBag && item->openedBag->inventory)
    return item->openedBag->inventory->id;
  return 0;
}

bool ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId) {
  ItemCliContext *c = Context();
  CItem *base = FindItem(c, baseItemId);
  ASSERT_MSG(base, "baseItem");
  ASSERT_MSG(base->IsDetailHigh(), "baseItem->IsDetailHigh()");
  CItem *component = FindItem(c, componentItemId);
  ASSERT_MSG(component, "componentItem");
  ASSERT_MSG(component->IsDetailHigh(), "componentItem->IsDetailHigh()");

  if (component->data.type != ITEM_TYPE_COMPONENT)
    return false;
  // A component for any profession fits every base. One tied to a profession needs the same one on
  // the base, so a base marked ITEM_PROFESSION_ANY refuses it.
  if (component->profession != ITEM_PROFESSION_ANY && component->profession != base->profession)
    return false;
  const ItemTypeInfo *row = ItemTypeGet(base->data.type);
  if (!row)
    return false;
  // Exactly one of the three kind flags must be set; with none, or with two together, the chain
  // below ends in a refusal.
  const uint32_t kinds = component->data.flags &
                         (ITEM_FLAG_UPGRADE_PREFIX | ITEM_FLAG_UPGRADE_SUFFIX |
                          ITEM_FLAG_UPGRADE_INSCRIPTION);
  const uint32_t baseFlags = base->data.flags;
  uint32_t classBit;
  if (kinds == ITEM_FLAG_UPGRADE_INSCRIPTION) {
    if (!(baseFlags & 0x8000000))
      return false;
    classBit = 6;
  } else if (kinds == ITEM_FLAG_UPGRADE_PREFIX) {
    // The first test refuses a base that has 0x2 and 0x40 but lacks 0x400: flags 0x42 fail, 0x442
    // pass. Flag 0x4000 refuses a prefix in any case.
    if ((baseFlags & 0x442) == 0x42 || (baseFlags & 0x4000))
      return false;
    classBit = 7;
  } else if (kinds == ITEM_FLAG_UPGRADE_SUFFIX) {
    // Types with class bit 0x200 take a suffix only if the base has flag 0x400. With that class,
    // flags 0 fail, 0x400 pass, and 0x8400 fail because 0x8000 always refuses.
    if (((row->classes & 0x200) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
      return false;
    classBit = 8;
  } else {
    return false;
  }
  // The chosen bit gives mask 0x40 for an inscription, 0x80 for a prefix and 0x100 for a suffix.
  if (!(row->classes & (1u << classBit)))
    return false;

  // A component may carry several target words and one match is enough. Without any target word
  // the upgrade is refused.
  for (uint32_t word : component->code) {
    if (!ItemModIsModifier(word))
      break;
    if (ItemModId(word) != ITEM_MOD_UPGRADE_TARGET)
      continue;
    uint32_t target = ItemModArg(word);
    if (target == base->data.type)
      return true;
    for (const ClassTarget &t : CLASS_TARGETS)
      if (t.target == target && (row->classes & (1u << t.classBit)))
        return true;
  }
  return false;
}

const char16_t *ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t nameFlags,
                                      const char16_t **name, const char16_t **description) {
  ASSERT_MSG(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
  ItemCliContext *c = Context();
  const ConstItemPvp *record = ConstItemPvpGet(pvpItemIndex);
  TextWordArray base;
  TextEncodeIdInto(&base, record->name);
  ItemNameInput in = {base.Ptr(), 1, record->type, 0, nameFlags, record->flags & ~1u, 0, 0,
                      record->count, record->list};
  ItemNameOutput out;
  c->nameBuilder.Build(in, &out);
  // Copied into the context so that the texts outlive this call; the next PvP item or unlock name
  // replaces them.
  c->nameResult = out.name;
  c->descResult = out.description ? out.description : u"";
  if (name)
    *name = c->nameResult.c_str();
  // Null tells the caller that there is no description, although descResult itself is then an
  // empty string. The function returns the description; the name comes back only through its
  // parameter.
  const char16_t *desc = out.description ? c->descResult.c_str() : nullptr;
  if (description)
    *description = desc;
  return desc;
}

bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t *attribute, uint32_t *rank) {
  const ConstItemPvp *record = ConstItemPvpGet(pvpItemIndex);
  *attribute = CHAR_ATTRIBS;
  *rank = 0;
  for (uint32_t i = 0; i < record->count; ++i) {
    uint32_t word = record->list[i];
    if (!ItemModIsModifier(word))
      break;
    // ITEM_MOD_ATTRIB_REQUIREMENT_1 is provisional: it fills the outputs and the scan goes on, so
    // a later ITEM_MOD_ATTRIB_REQUIREMENT replaces them and returns true. If only the first kind
    // is present the result is false, yet the outputs hold its values.
    if (ItemModId(word) == ITEM_MOD_ATTRIB_REQUIREMENT_1 ||
        ItemModId(word) == ITEM_MOD_ATTRIB_REQUIREMENT) {
      *attribute = ItemModArg(word);
      *rank = ItemModByte(word);
      if (ItemModId(word) == ITEM_MOD_ATTRIB_REQUIREMENT)
        return true;
    }
  }
  return false;
}

// Works like ItemCliGetPvpItemName and writes to the same two buffers, but takes the code words
// from the caller and treats the unlock as a component.
const char16_t *ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t nameFlags,
                                        uint32_t codeCount, const uint32_t *code,
                                        const char16_t **name, const char16_t **description) {
  ASSERT_MSG(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
  ItemCliContext *c = Context();
  const ConstItemPvpUnlock *record = ConstItemPvpGetUnlock(unlockIndex);
  TextWordArray base;
  TextEncodeIdInto(&base, record->name);
  ItemNameInput in = {base.Ptr(), 1, ITEM_TYPE_COMPONENT, 0, nameFlags, record->modifiers & ~1u,
                      0, 0, codeCount, code};
  ItemNameOutput out;
  c->nameBuilder.Build(in, &out);
  c->nameResult = out.name;
  c->descResult = out.description ? out.description : u"";
  if (name)
    *name = c->nameResult.c_str();
  const char16_t *desc = out.description ? c->descResult.c_str() : nullptr;
  if (description)
    *description = desc;
  return desc;
}

// Copy the result before asking for another gold text or an element name, as both reuse this
// buffer.
const char16_t *ItemCliFormatGold(uint32_t amount, uint32_t flag) {
  return ItemFormatGoldInto(&Context()->goldText, amount, flag);
}
