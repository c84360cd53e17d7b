// Fuzzing entry of the UI image containers: any bytes are a file. A
// container must give a texture or nothing; other bytes are no container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/rtl/handle.h"
#include "yv/composite/cpsapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  bool container = false;
  HGrTexture texture =
      CompositeDecodeUiContainer(bytes.data(), (uint32_t)bytes.size(), 0, &container);
  if (texture && !container)
    abort();
  HandleCloseSafe(texture);
  return 0;
}
