// The text tests' fixture: a property context of their own, and helpers
// to read coded strings and the log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

typedef std::vector<uint16_t> Words;

// The words of a coded string, its TERM_FINAL included.
inline Words CodedWords(const char16_t *coded) {
  return Words(coded, coded + StrLen(coded) + 1);
}

inline std::u16string WordString(const Words &words) {
  return std::u16string(words.begin(), words.end());
}

class TextTest : public testing::Test {
protected:
  void SetUp() override {
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
    m_log = LogQueueOpen(0);
  }
  void TearDown() override {
    LogQueueClose(m_log);
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }

  // Every line logged since the test began or the last ClearLog.
  const std::vector<std::u16string> &LogLines() {
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      m_lines.emplace_back(line);
    return m_lines;
  }
  void ClearLog() {
    LogLines();
    m_lines.clear();
  }

  bool Logged(const std::u16string &part) {
    for (const std::u16string &line : LogLines()) {
      if (line.find(part) != std::u16string::npos)
        return true;
    }
    return false;
  }

  TextContext *Context() { return TextContextGet(); }

  PropContext *m_prop = nullptr;
  LogQueue *m_log = nullptr;
  std::vector<std::u16string> m_lines;
};
