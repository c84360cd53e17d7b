/*
 * Hands out a pointer into the shared text style table by checked index.
 */
#include "yv/const/const_internal.h"

#include "base/os/exe/errdump/errassert.h"

using namespace ConstData;

const ConstTxtStyle *ConstTxtStyleGet(uint32_t index) {
  ASSERT(index < arrsize(s_textStyle));
  return &s_textStyle[index];
}
