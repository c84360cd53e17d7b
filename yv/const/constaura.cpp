/*
 * Hands out aura rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstAura *ConstAuraGet(uint32_t index) {
  ASSERT(index < arrsize(s_aura));
  return &s_aura[index];
}
