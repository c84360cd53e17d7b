#include "base/rtl/crc.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"

namespace {

// s_crcTables.t[0] is the classic byte table; t[k] advances a byte that is
// followed by k more, so eight bytes are folded in one step.
struct CrcTables {
  uint32_t t[8][256];
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tabs{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tabs.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) {
      uint32_t prev = tabs.t[k - 1][i];
      tabs.t[k][i] = (prev >> 8) ^ tabs.t[0][prev & 0xFF];
    }
  }
  return tabs;
}

constexpr CrcTables s_crcTables = MakeCrcTables();

}  // namespace

uint32_t Crc32(uint32_t crc, const void *data, size_t bytes) {
  ASSERT(data || !bytes);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  const auto &t = s_crcTables.t;
  crc = ~crc;
  for (; bytes >= 8; bytes -= 8, p += 8) {
    uint32_t lo = crc ^ ByteGetLe32(p);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; bytes; --bytes, ++p)
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return ~crc;
}
