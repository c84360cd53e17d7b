// Path chunks made by the map fixture generator, imported for a test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/map/path/pathapi.h"
#include "testing/paths.h"
#include "testing/python.h"

// The start of a script over the generator's module, imported as `m`. The
// scripts run in the program's one interpreter: the module is imported once.
inline std::string PathGenImport() {
  const std::string folder = SourcePath("tools/mapfixture");
  return "import sys\nif '" + folder + "' not in sys.path:\n"
         "    sys.path.insert(0, '" + folder + "')\n"
         "import mapfixture as m\n";
}

// The bytes of a Python expression over the generator's module `m`, for
// example "m.path_body_bloated([m.path_room()])".
inline std::vector<uint8_t> PathGen(const std::string &expr) {
  std::vector<std::string> lines =
      PythonRunShared(PathGenImport() + "sys.stdout.write(bytes(" + expr + ").hex())\n");
  return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
}

// Several expressions in one run, in order.
inline std::vector<std::vector<uint8_t>> PathGenMany(const std::vector<std::string> &exprs) {
  std::string script = PathGenImport();
  for (const std::string &expr : exprs)
    script += "print(bytes(" + expr + ").hex())\n";
  std::vector<std::vector<uint8_t>> out;
  for (const std::string &line : PythonRunShared(script))
    out.push_back(FromHex(line));
  return out;
}

inline std::string PathNarrow(const std::u16string &text) {
  std::string out(text.size() * 3 + 1, '\0');
  out.resize(UtfToUtf8(out.data(), text.c_str(), (uint32_t)out.size()));
  return out;
}

// The text of everything logged while it lives, one line after another.
class PathLogCapture {
public:
  PathLogCapture() : m_queue(LogQueueOpen(0)) {}
  ~PathLogCapture() { LogQueueClose(m_queue); }
  std::u16string Text() {
    std::u16string text;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_queue, &severity))
      text += std::u16string(line) + u"\n";
    return text;
  }

private:
  LogQueue *m_queue;
};

struct PathStateDeleter {
  void operator()(PathState *path) const { PathDestroy(path); }
};
typedef std::unique_ptr<PathState, PathStateDeleter> PathStatePtr;

inline constexpr uint32_t TEST_GUID[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

inline PathStatePtr PathImportBytes(const std::vector<uint8_t> &bytes) {
  return PathStatePtr(PathDataImport(TEST_GUID, (uint32_t)bytes.size(), bytes.data(), nullptr));
}

inline PathStatePtr PathImportExpr(const std::string &expr) {
  return PathImportBytes(PathGen(expr));
}
