// Coded height streams from outside: the first byte gives the block counts
// (low nibble across, high nibble down, each less one), the rest the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/map/terrain/trncodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size)
    return 0;
  uint32_t dimX = ((data[0] & 15u) + 1) * CHUNK_SIZE;
  uint32_t dimY = ((data[0] >> 4) + 1) * CHUNK_SIZE;
  std::vector<float> out((size_t)dimX * dimY);
  const uint8_t *cursor = data + 1;
  if (TrnHeightDecode(dimX, dimY, &cursor, data + size, out.data()))
    ASSERT(cursor >= data + 1 && cursor <= data + size);
  else
    ASSERT(cursor == data + 1);
  return 0;
}
