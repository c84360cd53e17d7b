// Terrain texture files come from the archive and the content downloader:
// the bloated-file reader and the bloat itself take any bytes.
#include <cstddef>
#include <cstdint>

#include "engine/map/terrain/trntexfile.h"
#include "engine/map/terrain/trntexfile_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x100000)
    return 0;
  uint32_t bytes = (uint32_t)size;
  TrnTexEntry *entry = TrnTexEntryCreateSolid();
  if (TrnTexFileIsBloated(data, bytes))
    TrnTexFileDecodeBloated(entry, data, bytes);
  TrnTexEntryDestroy(entry);
  TArray<uint8_t> out;
  TrnTexFileBloat(bytes, data, &out);
  return 0;
}
