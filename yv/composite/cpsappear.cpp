// Kept apart: the character data's appearance names are also the constant
// tables' names.
#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsplayer.h"

uint32_t CompositeAppearanceSlot(uint32_t appearance, uint32_t slot) {
  return CharDataAppearanceDecodeSlot(slot, appearance);
}
