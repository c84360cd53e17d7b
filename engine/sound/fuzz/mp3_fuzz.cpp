// Fuzzing entry of the MP3 decoder. Any data must be refused or decoded
// without reaching outside the data, the state or the destination; every
// frame delivers whole frames of the format Mp3Open reported.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/sound/mp3.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  signal(SIGABRT, SIG_DFL);
  Mp3Startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exact size, so that the address checker sees any stray read.
  std::vector<uint8_t> stream(data, data + size);
  auto mp = std::make_unique<Mp3State>();
  SndWaveFormat format;
  if (!Mp3Open(mp.get(), stream.data(), (uint32_t)stream.size(), &format))
    return 0;
  if (format.channels != 1 && format.channels != 2)
    abort();
  uint32_t frameBytes = Mp3GetFrameBytes(format.samplesPerSec, format.channels, 2);
  // Room for one frame and a half: every other frame does not fit.
  std::vector<uint8_t> block(frameBytes + frameBytes / 2);
  uint32_t room = (uint32_t)block.size();
  for (int frame = 0; frame < 48; ++frame) {
    uint8_t *dst = block.data() + (block.size() - room);
    uint32_t before = room;
    int32_t result = Mp3Decode(mp.get(), &dst, &room);
    if (result == -2) {
      if (room != before)
        abort();
      room = (uint32_t)block.size();
      continue;
    }
    if (result == 1 && before - room != frameBytes)
      abort();
    if (result == 0 && room != before)
      abort();
  }
  return 0;
}
