// Fuzzing entry of the shader token decoder. Any stream must be refused or
// decoded without reading past its count; a decoded one must encode, decode
// again to the same form, and come back from its listing as the same words.
//
// Input: one byte choosing the device's highest pixel shader version, then
// the tokens, little-endian.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "platform/d3d9/d3d9tok.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static const uint32_t MAX_PS[] = {0xFFFF0101, 0xFFFF0103, 0xFFFF0104, 0xFFFF0200};
  uint32_t maxPs = MAX_PS[data[0] & 3];
  size_t count = (size - 1) / 4;
  // Exactly the count, so that a read past it is caught.
  std::unique_ptr<uint32_t[]> tokens(new uint32_t[count ? count : 1]);
  for (size_t i = 0; i < count; ++i)
    tokens[i] = ByteGetLe32(data + 1 + i * 4);
  D3dTokShader shader;
  std::string error;
  if (!D3dTokDecode(tokens.get(), count, 0xFFFE0101, maxPs, &shader, &error)) {
    if (error.empty())
      abort();
    return 0;
  }
  if (shader.tokenCount > count)
    abort();
  D3dTokSlots(shader);
  D3dTokCheckVsLimits(shader);
  std::vector<uint32_t> words;
  D3dTokEncode(shader, &words);
  D3dTokShader again;
  if (!D3dTokDecode(words.data(), words.size(), 0xFFFE0101, maxPs, &again))
    abort();
  std::vector<uint32_t> words2;
  D3dTokEncode(again, &words2);
  if (words != words2)
    abort();
  // Literals that are not numbers lose their payload in text.
  for (const D3dTokInstr &in : shader.instrs) {
    for (float f : in.def) {
      if (std::isnan(f))
        return 0;
    }
  }
  std::string text;
  D3dTokDisassemble(shader, &text);
  std::vector<uint32_t> fromText;
  if (!D3dTokAssemble(text.data(), text.size(), &fromText) || fromText != words)
    abort();
  return 0;
}
