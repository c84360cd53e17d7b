// Fuzzing entry of the compressed stream. Any stream must be refused or
// decoded without reaching outside its buffers; any input must come back
// from a compress and decompress, and a damaged copy of that stream must
// again be refused or decoded cleanly.
//
// Input: a mode byte, two bytes of output size (up to 16 KiB), one byte of
// old-source size, then the old source and the stream (modes 0 and 1), or
// the data to compress (modes 2 and 3, the latter against an old version).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/compress/compress.h"

namespace {

void DecodeStream(const uint8_t *data, size_t size, uint32_t outputBytes, uint32_t oldBytes) {
  if (oldBytes > size)
    oldBytes = (uint32_t)size;
  std::vector<uint8_t> old(data, data + oldBytes);
  std::vector<uint8_t> stream(data + oldBytes, data + size);
  // Exact sizes, so that the address checker sees any stray access.
  std::vector<uint8_t> out(outputBytes);
  CmpDecompress(out.data(), outputBytes, stream.data(), (uint32_t)stream.size(),
                old.empty() ? nullptr : old.data(), (uint32_t)old.size());
}

void RoundTrip(const uint8_t *data, size_t size, uint32_t damageAt, uint8_t damage, bool delta) {
  std::vector<uint8_t> source(data, data + size);
  // An old version: the source with every 37th byte changed and a piece moved.
  std::vector<uint8_t> old;
  if (delta) {
    old = source;
    for (size_t i = 0; i < old.size(); i += 37)
      old[i] ^= 0x5A;
    if (old.size() > 64)
      old.insert(old.begin(), old.end() - 32, old.end());
  }
  std::vector<uint8_t> packed(size);
  uint32_t packedBytes = 0;
  CmpCompress(packed.data(), &packedBytes, source.data(), (uint32_t)size,
              old.empty() ? nullptr : old.data(), (uint32_t)old.size(), 0);
  if (packedBytes > size)
    abort();
  packed.resize(packedBytes);
  std::vector<uint8_t> out(size);
  if (!CmpDecompress(out.data(), (uint32_t)size, packed.data(), packedBytes,
                     old.empty() ? nullptr : old.data(), (uint32_t)old.size()) ||
      out != source)
    abort();
  if (packedBytes && packedBytes < size) {
    packed[damageAt % packedBytes] ^= damage;
    CmpDecompress(out.data(), (uint32_t)size, packed.data(), packedBytes,
                  old.empty() ? nullptr : old.data(), (uint32_t)old.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  uint32_t mode = data[0] & 3;
  uint32_t word = data[1] | (uint32_t)(data[2] & 0x3F) << 8;
  if (mode == 0 || mode == 1)
    DecodeStream(data + 4, size - 4, word, data[3]);
  else
    RoundTrip(data + 4, size - 4, word, data[3], mode == 3);
  return 0;
}
