// Reads the fields of a decoded message record in order, after its message
// id. The decoder lays every integer out in four bytes and every string in
// its full room of UTF-16 units.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/byteorder.h"

struct MsgRecordFields {
  const uint8_t *p;
  explicit MsgRecordFields(const void *record) : p((const uint8_t *)record + 4) {}
  uint32_t U32() {
    uint32_t v = ByteGetLe32(p);
    p += 4;
    return v;
  }
  float Float() {
    uint32_t bits = U32();
    float v;
    memcpy(&v, &bits, 4);
    return v;
  }
  const uint8_t *Block(uint32_t bytes) {
    const uint8_t *at = p;
    p += bytes;
    return at;
  }
  // The decoder terminated the text within its room; cut it again all the
  // same, so that `out` always ends within `chars`.
  void Text(char16_t *out, uint32_t chars) {
    uint32_t i = 0;
    for (; i + 1 < chars; ++i) {
      out[i] = ByteGetLe16(p + 2 * i);
      if (!out[i])
        break;
    }
    out[i] = 0;
    p += 2 * chars;
  }
};
