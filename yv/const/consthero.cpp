/*
 * Hands out hero rows by index, asserting the range first.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstHero *ConstHeroGet(uint32_t index) {
  ASSERT(index < arrsize(s_heroClientData));
  return &s_heroClientData[index];
}
