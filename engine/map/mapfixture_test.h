// Maps made by the fixture generator, the log lines a test provokes, and the
// model switches the map throws.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/map/mapmodels.h"
#include "testing/paths.h"
#include "testing/python.h"

// The bytes of a Python expression over the generator's module `m`, for
// example "m.make('flat', m.STAGE_STRIP)". Fixtures ask for the same map in
// every case: each is made once a process, all in one interpreter.
inline std::vector<uint8_t> MapGen(const std::string &expr) {
  static std::map<std::string, std::vector<uint8_t>> made;
  auto found = made.find(expr);
  if (found != made.end())
    return found->second;
  std::vector<std::string> lines = PythonRunShared(
      "import sys\nif sys.path[0] != '" + SourcePath("tools/mapfixture") + "':\n"
      "    sys.path.insert(0, '" + SourcePath("tools/mapfixture") + "')\n"
      "import mapfixture as m\nsys.stdout.write(bytes(" + expr + ").hex())\n");
  if (lines.empty())
    return {};
  return made[expr] = FromHex(lines[0]);
}

struct MapLogLine {
  unsigned severity;
  std::u16string text;
};

// Collects what is logged while it lives.
class MapLogCapture {
public:
  MapLogCapture() : m_queue(LogQueueOpen(0)) {}
  ~MapLogCapture() { LogQueueClose(m_queue); }
  std::vector<MapLogLine> Lines() {
    std::vector<MapLogLine> lines;
    unsigned severity;
    // The fixture's maps name texture files it does not make; the terrain's
    // white substitutes for them are no part of what these tests look at.
    static const std::u16string substitute = u"Terrain texture '";
    while (const char16_t *text = LogQueueRead(m_queue, &severity))
      if (std::u16string(text).compare(0, substitute.size(), substitute))
        lines.push_back({severity, text});
    return lines;
  }
  // The texts only, for comparing with a list.
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (const MapLogLine &line : Lines())
      texts.push_back(line.text);
    return texts;
  }

private:
  LogQueue *m_queue;
};

// The model system's switches, as the map throws them: ('v', on) for the
// material variant, ('f', push) full detail, ('i', push) impostors off.
class MapFakeModels {
public:
  MapFakeModels() {
    s_calls.clear();
    MapSetModelProcs(&PROCS);
  }
  ~MapFakeModels() { MapSetModelProcs(nullptr); }
  static std::vector<std::pair<char, uint32_t>> &Calls() { return s_calls; }

private:
  static inline std::vector<std::pair<char, uint32_t>> s_calls;
  static constexpr MapModelProcs PROCS = {
      [](uint32_t on) { s_calls.push_back({'v', on}); },
      [](uint32_t push) { s_calls.push_back({'f', push}); },
      [](uint32_t push) { s_calls.push_back({'i', push}); },
  };
};
