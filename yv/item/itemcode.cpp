/*
 * Keeps one table row per item type and looks up words in an item's modifier code. The table is
 * filled once, when the program starts, and is const from then on. The code lookups share
 * ItemCodeFind, which scans from the front, and the two getters turn its result into a field of
 * the word or the caller's default.
 */
#include "yv/item/itemcode.h"

namespace {

struct TypeTable {
  ItemTypeInfo rows[ITEM_TYPES];
  TypeTable() {
    for (ItemTypeInfo &row : rows)
      row = {ITEM_EQUIP_SLOT_NONE, ITEM_TYPE_NO_TEXT, 0};
    // Types 3, 14 and 23 keep the first values.
    static const struct {
      uint8_t type, slot;
      uint32_t name, classes;
    } ROWS[] = {
        {0, 2, 37284, 0},       {1, 0, 100298, 0x400},  {2, 0, 37285, 0x1e9},
        {4, 5, 37287, 0x182},   {5, 0, 37288, 0x1e9},   {6, 0, 100298, 0x400},
        {7, 2, 37289, 0x182},   {8, 9, 37290, 0},       {9, 9, 37291, 0},
        {10, 9, 37292, 0},      {11, 9, 37293, 0},      {12, 1, 37294, 0x351},
        {13, 6, 37295, 0x182},  {15, 0, 37297, 0x1e9},  {16, 4, 37308, 0x182},
        {17, 9, 37309, 0},      {18, 9, 37310, 0},      {19, 3, 37311, 0x182},
        {20, 9, 37312, 0},      {21, 9, 37313, 0},      {22, 0, 37314, 0x365},
        {24, 1, 37316, 0x351},  {25, 2, 100298, 0x400}, {26, 0, 37317, 0x1e5},
        {27, 0, 37318, 0x1e9},  {28, 0, 37319, 0x400},  {29, 9, 37320, 0},
        {30, 9, 37322, 0},      {31, 9, 37379, 0},      {32, 0, 37380, 0x1e9},
        {33, 9, 100298, 0},     {34, 9, 37381, 0},      {35, 0, 37382, 0x1e9},
        {36, 0, 37383, 0x1e9},  {37, 9, 37395, 0x400},  {38, 9, 37384, 0x400},
        {39, 9, 37403, 0x400},  {40, 9, 37397, 0x400},  {41, 9, 56061, 0x400},
        {42, 0, 57908, 0x400},  {43, 9, 69414, 0},      {44, 7, 89031, 0x2},
        {45, 8, 89032, 0x2},
    };
    // Types absent from ROWS keep the values set above, so a lookup of type 3 yields a row with no
    // equip slot, not null.
    for (const auto &r : ROWS)
      rows[r.type] = {r.slot, r.name, r.classes};
  }
};

const TypeTable s_types;

}  // namespace

const uint32_t *ItemCodeFind(uint32_t count, const uint32_t *code, uint32_t modId) {
  // The scan ends at the first word of 0xc0000000 or more, even when count reaches further; count
  // 0 reads nothing.
  for (uint32_t i = 0; i < count && ItemModIsModifier(code[i]); ++i)
    if (ItemModId(code[i]) == modId)
      return &code[i];
  return nullptr;
}

// For modifier 587, the word 0x24b00500 gives argument 5; without such a word the result is def.
uint32_t ItemCodeGetArg(uint32_t count, const uint32_t *code, uint32_t modId, uint32_t def) {
  const uint32_t *word = ItemCodeFind(count, code, modId);
  return word ? ItemModArg(*word) : def;
}

uint32_t ItemCodeGetWide(uint32_t count, const uint32_t *code, uint32_t modId, uint32_t def) {
  const uint32_t *word = ItemCodeFind(count, code, modId);
  return word ? ItemModWide(*word) : def;
}

const ItemTypeInfo *ItemTypeGet(uint32_t type) {
  return type < ITEM_TYPES ? &s_types.rows[type] : nullptr;
}
