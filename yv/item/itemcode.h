// Item codes: the modifier words the server sends with an item's details,
// and the item type table that maps each type to its equip slot, name and
// upgrade classes. Immutable tables; any thread may read.
#pragma once

#include <cstdint>

#include "yv/composite/cpsservices.h"      // ITEM_FLAG_COMPOSITE, ITEM_EQUIP_SLOTS
#include "yv/const/programmer/programmer.h"  // CHAR_KINDS

enum : uint32_t {
  ITEM_CODE_TERMINATOR = 0xc0000000,
  ITEM_CODE_MAX = 64,  // words of a received code, terminator not counted

  ITEM_TYPES = 46,
  ITEM_TYPE_BAG = 3,
  ITEM_TYPE_HELD = 6,
  ITEM_TYPE_COMPONENT = 8,
  ITEM_TYPE_VALUE_NAMED = 20,
  ITEM_TYPE_BOOK = 43,
  ITEM_TYPE_NO_TEXT = 100298,  // TEXTSTRS: the name of a type without text

  ITEM_EQUIP_SLOT_NONE = 9,
  ITEM_TOOLS = 10,
  ITEM_PROFESSION_ANY = 11,
  ITEM_DYE_MIX_MAX = 4,
  ITEM_UPGRADE_SLOTS = 3,
  ITEM_DAMAGE_TYPES = 14,

  // Modifier ids the accessors read.
  ITEM_MOD_ATTRIB_REQUIREMENT_1 = 1,
  ITEM_MOD_DYE_COLOR = 587,
  ITEM_MOD_COLOR_COMPONENTS = 590,
  ITEM_MOD_ELEMENT = 592,
  ITEM_MOD_HOLD = 598,
  ITEM_MOD_UPGRADE_TARGET = 603,
  ITEM_MOD_TOOL = 606,
  ITEM_MOD_UNLOCK = 614,
  ITEM_MOD_PVP_ITEM = 630,
  ITEM_MOD_ATTRIB_REQUIREMENT = 633,
  ITEM_MOD_BOOK = 647,
  ITEM_MOD_BOOK_PAGES = 648,

  // Item flags read by the client and the name builder.
  ITEM_FLAG_SALE_VALUE = 0x1,
  ITEM_FLAG_LOOT_DEF = 0x40,
  ITEM_FLAG_NO_CUSTOMIZE = 0x80,
  ITEM_FLAG_RELEASED = 0x2000,
  ITEM_FLAG_UPGRADE_PREFIX = 0x10000,
  ITEM_FLAG_UPGRADE_SUFFIX = 0x100000,
  ITEM_FLAG_TWO_HANDED = 0x200000,
  ITEM_FLAG_UPGRADE_INSCRIPTION = 0x4000000,
  ITEM_FLAG_PVP = 0x10000000,
  ITEM_FLAG_NAME_SUFFIX = 0x40000000,
};

// The fields of one modifier word.
inline uint32_t ItemModId(uint32_t word) {
  return (word >> 20) & 0x3ff;
}
inline bool ItemModGroupEnd(uint32_t word) {
  return (word >> 19) & 1;
}
inline bool ItemModHidden(uint32_t word) {
  return (word >> 18) & 1;
}
inline uint32_t ItemModArg(uint32_t word) {
  return (word >> 8) & 0x3ff;
}
inline int32_t ItemModSignedArg(uint32_t word) {
  uint32_t a = ItemModArg(word);
  return a >= 512 ? (int32_t)a - 1024 : (int32_t)a;
}
inline uint32_t ItemModWide(uint32_t word) {
  return word & 0x3ffff;
}
inline uint32_t ItemModByte(uint32_t word) {
  return word & 0xff;
}
inline bool ItemModIsModifier(uint32_t word) {
  return word < ITEM_CODE_TERMINATOR;
}

// The first word of modifier id before the terminator (or the end), or null.
const uint32_t *ItemCodeFind(uint32_t count, const uint32_t *code, uint32_t modId);
// Its argument or wide value, else the default.
uint32_t ItemCodeGetArg(uint32_t count, const uint32_t *code, uint32_t modId, uint32_t def);
uint32_t ItemCodeGetWide(uint32_t count, const uint32_t *code, uint32_t modId, uint32_t def);

// One row of the type table; types of ITEM_TYPES or more have none.
struct ItemTypeInfo {
  uint32_t equipSlot;  // ITEM_EQUIP_SLOT_NONE: cannot be equipped
  uint32_t name;       // ITEM_TYPE_NO_TEXT: no text
  uint32_t classes;    // upgrade class bits
};
const ItemTypeInfo *ItemTypeGet(uint32_t type);
