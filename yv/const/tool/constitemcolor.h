// Item colours: the colour adjustment of an item from its colour word. With
// the dye flag in the item's flags the word is a dye value (one dye colour
// 1..13, or up to four of them mixed, one per nibble from the lowest; 0
// undyed); without it, a packed item colour word of five bit fields.
#pragma once

#include <cstdint>

#include "yv/const/programmer/programmer.h"

enum : uint32_t {
  ITEM_FLAG_DYED = 0x20000000,
  ITEM_COLOR_IDENTITY = 0,          // an undyed dye value
  ITEM_COLOR_PACKED_IDENTITY = 57400,  // the packed word that changes nothing
  ITEM_COLOR_BASIC_DYES = 8,
};

void ConstItemColorDecode(uint32_t value, uint32_t itemFlags, uint32_t material,
                          float adjust[COLOR_ADJUST_FLOATS]);
// The tint of a dye value on a material (above 49 reads as material 1). A
// value with no dye colour in it tints nothing.
void ConstItemColorGetTint(uint32_t packed, uint32_t material, float adjust[COLOR_ADJUST_FLOATS]);
uint32_t ConstItemColorIsIdentity(uint32_t value, uint32_t itemFlags);
// The dye colour of the UI's basic dyes 0..7; null past the end.
const uint32_t *ConstItemColorGetBasicDye(uint32_t index);
