/*
 * Hands out NPC bang rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstNpcBang *ConstNpcBangGet(uint32_t index) {
  ASSERT(index < arrsize(s_npcBang));
  return &s_npcBang[index];
}
