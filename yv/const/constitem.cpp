/*
 * Serves the constant item tables, each getter asserting its indices before it reads. Most take
 * one index; material colours and starter items compute a position inside a flattened table.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

namespace {

const uint32_t s_colorName[ITEM_COLORS] = {2156, 2157, 2158, 2159, 2160,  2161,  2162,
                                           2163, 2164, 2165, 2166, 53231, 53649, 92318};

}  // namespace

uint32_t ConstItemGetAttribute(uint32_t attribute) {
  ASSERT(attribute < ITEM_ATTRIBUTES);
  return s_itemAttribute[attribute];
}

const ConstItemBook *ConstItemGetBook(uint32_t book) {
  ASSERT(book < ITEM_BOOKS);
  return &s_itemBook[book];
}

// Each colour takes five bytes in the material's row, so colour 3 starts at byte 15.
const uint8_t *ConstItemGetMaterialColor(uint32_t material, uint32_t color) {
  ASSERT(material < ITEM_MATERIALS);
  ASSERT(color < ITEM_COLORS);
  return &s_itemMaterialColor[material].bytes[color * 5];
}

uint32_t ConstItemGetColorName(uint32_t color) {
  ASSERT(color < ITEM_COLORS);
  return s_colorName[color];
}

uint32_t ConstItemGetDescription(uint32_t description) {
  ASSERT(description < ITEM_DESCRIPTIONS);
  return s_itemDescription[description];
}

const ConstItemElement *ConstItemGetElement(uint32_t element) {
  ASSERT(element < ITEM_ELEMENTS);
  return &s_itemElement[element];
}

const ConstItemFormula *ConstItemGetFormula(uint32_t formula) {
  ASSERT(formula < ITEM_FORMULAS);
  return &s_itemFormula[formula];
}

// The unsigned chapter - 1 wraps for chapter 0, so one comparison rejects both 0 and numbers that
// are too high. Pass null for second when the second item isn't wanted.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t type, uint32_t profession,
                                 uint32_t *second) {
  // Chapter 0 has no starter items.
  ASSERT(chapter - 1 < MISSION_CHAPTER_COUNT);
  ASSERT(type < ITEM_STARTER_TYPES);
  ASSERT(profession < CHAR_PROFESSIONS);
  // Profession varies fastest, then type, then chapter: chapter 1, type 1, profession 3 is entry
  // CHAR_PROFESSIONS + 3.
  const uint32_t entry = ((chapter - 1) * ITEM_STARTER_TYPES + type) * CHAR_PROFESSIONS + profession;
  if (second) *second = s_starterSecond[entry];
  return s_starterItem[entry];
}
