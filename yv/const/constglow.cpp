/*
 * Hands out glow rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstGlow *ConstGlowGet(uint32_t index) {
  ASSERT(index < arrsize(s_glow));
  return &s_glow[index];
}
