// Fuzzing entry of the licence agreement's loader: any bytes are an
// agreement file from the archive. The text holds only whole units of the
// bytes given and never a terminator or a leading mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "yv/ui/account/actdlgeula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  std::u16string text;
  EulaDecodeText(bytes.data(), (uint32_t)bytes.size(), &text);
  if (text.size() > size / 2 || text.find(u'\0') != std::u16string::npos)
    abort();
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE && text.size() == size / 2)
    abort();
  return 0;
}
