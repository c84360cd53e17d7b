/*
 * Hands out title rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstTitle *ConstTitleGet(uint32_t index) {
  ASSERT(index < arrsize(s_titleClientData));
  return &s_titleClientData[index];
}
