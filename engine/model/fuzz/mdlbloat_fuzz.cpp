// Fuzzing entry of model file bloating. Any stored file must be bloated or
// refused chunk by chunk without an assertion or a read outside its bytes;
// the streams it writes go to a scratch archive. Inputs of odd length take
// the split path the downloader uses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/model/fuzz/mdlfuzz.h"
#include "engine/model/mdlbloat.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mdlfuzz::BeginArchive("yvmdlfuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> stored(data, data + size);
  const void *bytes = stored.empty() ? nullptr : stored.data();
  if (size & 1) {
    MdlBloatState *state = nullptr;
    IMdlDecompBloat(0x7001, (uint32_t)size, bytes, &state);
    if (state)
      IMdlDecompBloat(0x7001, 0, nullptr, &state);
    if (state)
      abort();
  } else {
    IMdlDecompBloat(0x7000, (uint32_t)size, bytes, nullptr);
  }
  return 0;
}
