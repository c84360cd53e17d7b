// What the character state tests share: the log lines and UI messages an
// operation gave.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"

// Reads the lines logged since it was made, as plain ASCII.
class LogLines {
public:
  LogLines() : m_log(LogQueueOpen(0)) {}
  ~LogLines() { LogQueueClose(m_log); }
  LogLines(const LogLines &) = delete;
  LogLines &operator=(const LogLines &) = delete;

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    unsigned severity;
    while (const char16_t *message = LogQueueRead(m_log, &severity)) {
      std::string line;
      for (const char16_t *c = message; *c; ++c)
        line += (char)*c;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
      out.push_back(line);
    }
    return out;
  }

private:
  LogQueue *m_log;
};

// A UI message with its payload's words (floats by their bits).
struct UiNote {
  uint32_t message;
  std::vector<uint32_t> words;
  bool operator==(const UiNote &other) const {
    return message == other.message && words == other.words;
  }
};

inline uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}
