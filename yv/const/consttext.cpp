#include "yv/const/const_internal.h"

#include "base/os/exe/errdump/errassert.h"

using namespace ConstData;

namespace {

// The text engine reads no flag of ours yet: every string is plain.
const uint32_t s_stringFlags[CONST_TEXT_NONE] = {};

}  // namespace

const uint32_t *ConstTextGetFileIds(uint32_t language) {
  ASSERT(language < arrsize(s_fileId));
  return s_fileId[language].ids;
}

const uint32_t *ConstTextGetStringFlags(uint32_t *count) {
  *count = arrsize(s_stringFlags);
  return s_stringFlags;
}
