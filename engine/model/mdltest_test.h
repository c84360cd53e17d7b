// Shared pieces of the model tests: the log reader and little-endian
// builders of test records.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"

namespace mdltest {

typedef std::vector<uint8_t> Bytes;

// Severity-2 messages logged while the object lives, as narrow text.
class LogCapture {
public:
  LogCapture() : m_log(LogQueueOpen(0)) {}
  ~LogCapture() { LogQueueClose(m_log); }
  // Reads until the queue returns null. Messages of other severities are read and dropped, and
  // each character keeps only its low byte, so text outside that range does not survive.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    unsigned got;
    while (const char16_t *message = LogQueueRead(m_log, &got)) {
      if (got != 2)
        continue;
      std::string line;
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      out.push_back(line);
    }
    return out;
  }

private:
  LogQueue *m_log;
};

// Appends the lowest byte first on any host: 0x12345678 becomes 78 56 34 12.
inline void Put32(Bytes *b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b->push_back((uint8_t)(v >> (8 * i)));
}
// Only the low 16 bits are stored; higher bits of v are dropped.
inline void Put16(Bytes *b, uint32_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
inline void PutF(Bytes *b, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  Put32(b, v);
}
// Does no bounds check, so at + 3 must lie inside b. The casts come before the shifts so that a
// top byte of 0x80 or more is not shifted into the sign bit of an int.
inline uint32_t Get32(const Bytes &b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
         (uint32_t)b[at + 3] << 24;
}
inline uint16_t Get16(const Bytes &b, size_t at) {
  return (uint16_t)(b[at] | b[at + 1] << 8);
}
inline float GetF(const Bytes &b, size_t at) {
  uint32_t v = Get32(b, at);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

}  // namespace mdltest
