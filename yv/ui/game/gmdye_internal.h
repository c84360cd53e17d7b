// Inside the dye window: the rules of the mix, the warning line, the
// slots a stack may fill and the preview's swatch colour, reached by the
// tests without frames.
#pragma once

#include <cstdint>

enum : uint32_t {
  GM_DYE_TEXT_NO_ITEM = 56451,
  GM_DYE_TEXT_NO_DYE = 56450,
  GM_DYE_TEXT_SINGLE_AND_MULTI = 56400,
  GM_DYE_TEXT_ONE_COLOR = 56453,
  GM_DYE_TEXT_SAME_COLORS = 56452,
  GM_DYE_SWATCH_NONE = 0xFF808080,
};

// The mix of the slots' colour words (0 for an empty slot): every colour
// id appended in slot order, lowest nibble first; the last four kept, the
// latest lowest.
uint32_t GmDyeMix(const uint32_t words[4]);

struct GmDyeCheck {
  bool hasItem;
  bool itemDyed;          // the item's data flags hold the dyed flag
  uint32_t itemColors;    // the item's 16-bit dye word
  uint32_t slotWords[4];  // colour words of the slots' dyes, 0 when empty
};
// The warning's text id, 0 when the mix may be applied.
uint32_t GmDyeWarning(const GmDyeCheck &check);

// Slot s takes dye d, a stack of quantity: the other slots holding d count
// one use each, the ones past the stack's size are emptied. Returns the
// mask of the slots emptied; slots[s] becomes d.
uint32_t GmDyeFillSlot(uint32_t slots[4], uint32_t s, uint32_t d, uint32_t quantity);

// The preview's swatch: the colours' RGB triples (blue, green, red)
// averaged as 255 minus the mean of what each lacks of 255; as ARGB.
uint32_t GmDyeSwatchColor(const uint8_t bgr[][3], uint32_t count);
// The colour ids of a mix, lowest nibble first (at most 4).
uint32_t GmDyeMixColors(uint32_t mix, uint32_t ids[4]);
