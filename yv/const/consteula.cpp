/*
 * Returns a row by territory, asserting that row and index agree.
 */
#include "yv/const/const_internal.h"

using namespace ConstData;

const ConstEula *ConstEulaGet(uint32_t index) {
  ASSERT(index < arrsize(s_eula));
  ASSERT(s_eula[index].territory == index);
  return &s_eula[index];
}
