// Canonical code assignment shared by the encoder and the decoder.
#include "base/compress/compress_internal.h"
#include "base/os/exe/errdump/errassert.h"

bool CmpCodeTops(const uint32_t perLength[CMP_MAX_CODE_BITS + 1], int64_t top[CMP_MAX_CODE_BITS + 1]) {
  // Codes of one length run downward from its top; the next length starts at
  // twice what is left below them, plus one.
  int64_t code = 1;
  top[0] = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    top[len] = code;
    code -= perLength[len];
    if (code < -1)
      return false;
    code = 2 * code + 1;
  }
  return true;
}

bool CmpAssignCodes(const uint8_t *lengths, uint32_t count, uint32_t *codes) {
  uint32_t perLength[CMP_MAX_CODE_BITS + 1] = {};
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT(lengths[i] <= CMP_MAX_CODE_BITS);
    ++perLength[lengths[i]];
  }
  int64_t next[CMP_MAX_CODE_BITS + 1];
  if (!CmpCodeTops(perLength, next))
    return false;
  if (codes) {
    for (uint32_t i = 0; i < count; ++i)
      codes[i] = lengths[i] ? (uint32_t)next[lengths[i]]-- : 0;
  }
  return true;
}
