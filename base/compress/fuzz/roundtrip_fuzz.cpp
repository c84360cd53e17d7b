// Fuzzing entry of the encoder against the decoder: any input must come back
// from a compress and decompress, plain or against an older version, and a
// damaged copy of the stream must again be refused or decoded cleanly.
//
// Input: a flag byte (bit 0: delta form), two bytes naming the byte to
// damage, one byte of damage, then the data to compress.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/compress/compress.h"
#include "base/rtl/fuzz/fuzzseed.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seeds: a repeating text, plain and as a delta with a damaged byte.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    std::string text;
    for (int i = 0; i < 20; ++i)
      text += "stream " + std::to_string(i % 7) + " of the archive; ";
    fuzzseed::Write(folder, "plain", {0, 0xFF, 0xFF, 0}, text.data(), text.size());
    fuzzseed::Write(folder, "delta-damaged", {1, 40, 0, 0x5A}, text.data(), text.size());
    exit(0);
  }
  // The checks end in abort(): the fuzzer's own handler, not the crash
  // report, must take that signal so that the input is kept.
  signal(SIGABRT, SIG_DFL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  bool delta = data[0] & 1;
  uint32_t damageAt = data[1] | (uint32_t)data[2] << 8;
  uint8_t damage = data[3];
  std::vector<uint8_t> source(data + 4, data + size);
  // An old version: the source with every 37th byte changed and a piece moved.
  std::vector<uint8_t> old;
  if (delta) {
    old = source;
    for (size_t i = 0; i < old.size(); i += 37)
      old[i] ^= 0x5A;
    if (old.size() > 64)
      old.insert(old.begin(), old.end() - 32, old.end());
  }
  const uint8_t *oldData = old.empty() ? nullptr : old.data();
  uint32_t sourceBytes = (uint32_t)source.size();
  std::vector<uint8_t> packed(sourceBytes);
  uint32_t packedBytes = 0;
  CmpCompress(packed.data(), &packedBytes, source.data(), sourceBytes, oldData,
              (uint32_t)old.size(), 0);
  if (packedBytes > sourceBytes)
    abort();
  packed.resize(packedBytes);
  std::vector<uint8_t> out(sourceBytes);
  if (!CmpDecompress(out.data(), sourceBytes, packed.data(), packedBytes, oldData,
                     (uint32_t)old.size()) ||
      out != source)
    abort();
  if (packedBytes && packedBytes < sourceBytes) {
    packed[damageAt % packedBytes] ^= damage;
    CmpDecompress(out.data(), sourceBytes, packed.data(), packedBytes, oldData,
                  (uint32_t)old.size());
  }
  return 0;
}
