/*
 * Hands out effect rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstEffect *ConstEffectGet(uint32_t index) {
  ASSERT(index < arrsize(s_effect));
  return &s_effect[index];
}
