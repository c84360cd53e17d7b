// Fuzzing entry of the chunk-container reader. Any input must be refused or
// opened without reading outside it; an opened container must hand out
// every whole chunk of the input (the last of a repeated id) and serialise
// to bytes that open to the same container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/handle.h"
#include "base/services/riff.h"

namespace {

typedef std::map<uint32_t, std::vector<uint8_t>> Chunks;

// The chunks as a plain walk of the layout sees them.
Chunks Walk(const uint8_t *data, size_t size) {
  Chunks chunks;
  size_t offset = RIFF_HEADER_BYTES;
  while (size - offset >= RIFF_CHUNK_HEADER_BYTES) {
    uint32_t id = ByteGetLe32(data + offset);
    uint32_t count = ByteGetLe32(data + offset + 4);
    offset += RIFF_CHUNK_HEADER_BYTES;
    if (count > size - offset)
      break;
    if (count)
      chunks[id].assign(data + offset, data + offset + count);
    offset += count;
  }
  return chunks;
}

void Check(bool ok) {
  if (!ok)
    abort();
}

void CheckChunks(HRiff riff, const Chunks &chunks) {
  for (const auto &[id, bytes] : chunks) {
    uint32_t count = 0;
    const uint8_t *data = (const uint8_t *)RiffChunkReadLock(riff, id, &count);
    Check(data && count == bytes.size() && !memcmp(data, bytes.data(), count));
    RiffChunkReadUnlock(riff, id);
  }
}

}  // namespace

// Seeds: containers of the writer, of each type, with empty, small and
// repeated chunks.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const char *folder = fuzzseed::Folder();
  if (!folder)
    return 0;
  fuzzseed::Clear(folder);
  for (uint8_t type = 1; type <= 8; type += 3) {
    HRiff riff = RiffCreate(type);
    for (uint32_t id : {0x6b6e6863u, 1u, 0xFFFFFFFFu, 1u}) {
      TArray<uint8_t> *chunk = RiffChunkWriteLock(riff, id);
      for (uint32_t i = 0; i < id % 29 + type; ++i)
        chunk->Add((uint8_t)(i * 7 + type));
      RiffChunkWriteUnlock(riff, id);
    }
    RiffChunkWriteUnlock(riff, (RiffChunkWriteLock(riff, 5), 5u));  // empty: dropped
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    fuzzseed::Write(folder, "type" + std::to_string(type), out.Ptr(), out.Count());
  }
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::vector<uint8_t> input(data, data + size);
  const uint8_t *bytes = input.empty() ? (const uint8_t *)"" : input.data();
  uint8_t type = RiffGetType((uint32_t)size, bytes);
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)size, bytes);
  if (!riff) {
    Check(type == RIFF_TYPE_INVALID && (size < RIFF_HEADER_BYTES || bytes[4] >= RIFF_TYPES ||
                                        ByteGetLe32(bytes) != RIFF_SIGNATURE));
    return 0;
  }
  Chunks chunks = Walk(bytes, size);
  CheckChunks(riff, chunks);

  TArray<uint8_t> out;
  RiffWrite(riff, &out);
  HandleClose(riff);
  Check(Walk(out.Ptr(), out.Count()) == chunks);
  HRiff again = RiffOpen(0, out.Count(), out.Ptr());
  Check(again != nullptr);
  CheckChunks(again, chunks);
  TArray<uint8_t> out2;
  RiffWrite(again, &out2);
  Check(out2.Count() == out.Count() && !memcmp(out2.Ptr(), out.Ptr(), out.Count()));
  HandleClose(again);
  return 0;
}
