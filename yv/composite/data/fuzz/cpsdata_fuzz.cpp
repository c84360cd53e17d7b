// Fuzzing entry of the composite data file: any bytes are a data file.
// What parses must give lists inside the pool and records that can all be
// read; what fails must leave the tables empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "yv/composite/data/cpsdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);  // exact size for the address checker
  bool ok = CompositeParseData(bytes.data(), (uint32_t)size);
  uint32_t count = 0;
  const CompositeItem *items = CompositeGetItems(&count);
  if (!ok && count)
    abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    sum += items[i].data + items[i].file[COMPOSITE_FILES - 1];
  uint32_t groups = size ? data[0] : 0;
  for (uint32_t group = 0; group <= groups && ok; ++group) {
    for (uint32_t prof = 0; prof < COMPOSITE_PROFESSIONS; ++prof) {
      for (uint32_t type = 0; type < COMPOSITE_TYPES; ++type) {
        uint32_t n = 0;
        const uint16_t *ids = CompositeGetDataFile(type, group, prof, &n);
        if (n > size / 2)
          abort();
        for (uint32_t i = 0; i < n; ++i)
          sum += ids[i];
      }
    }
  }
  CompositeFreeData();
  return sum == 0xdeadbeef ? 1 : 0;
}
