// Seed inputs shared by the archive fuzz targets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace exefuzz {

// Record lists of the builders ({kind, id, length, bytes}): streams of a few
// sizes and kinds, a link, a delete, a trailer record, and a run of the
// queued operations between them.
inline std::vector<std::vector<uint8_t>> SeedRecords() {
  auto stream = [](uint8_t kind, uint8_t id, uint8_t length) {
    std::vector<uint8_t> r = {kind, id, length};
    for (uint8_t i = 0; i < length; ++i)
      r.push_back((uint8_t)(i * 11 + id));
    return r;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto &p : parts)
      all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  return {
      join({stream(0, 0, 40), stream(0x08, 1, 200), stream(0x80, 2, 3)}),
      join({stream(0, 3, 90), stream(1, 0x13, 0), stream(0x84, 4, 30), stream(2, 3, 0)}),
      join({stream(0x10, 5, 255), stream(0x80, 5, 255), stream(0x18, 6, 1)}),
  };
}

}  // namespace exefuzz
