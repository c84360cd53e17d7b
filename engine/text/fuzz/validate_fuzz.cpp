// Fuzzing entry of coded strings from outside: validation, and the filter
// that rewrites numeric parameters. A string that passes must filter into
// one that passes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/str.h"
#include "engine/text/fuzz/txt_fuzz.h"

namespace {

const char16_t NESTED[] = {300, 263, 'x', 1, 0};
const char16_t *Filter(uint32_t value) {
  return value & 1 ? NESTED : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzUseContext();
  std::vector<char16_t> words;
  for (size_t i = 0; i + 1 < size; i += 2)
    words.push_back((char16_t)ByteGetLe16(data + i));
  words.push_back(0);
  const char16_t *coded = words.data();
  if (TextValidateCoded(coded)) {
    const char16_t *filtered = TextFilterCoded(coded, 13, 15, Filter);
    FuzzCheck(TextValidateCoded(filtered));
  }
  TextResetScratch();
  return 0;
}
