// Bytes made by the map fixture generator (tools/mapfixture), read from
// Debian's interpreter: `expression` is Python over the module `m` that
// gives the bytes, e.g. "m.path_body_bloated([m.path_maze(5000, seed=1)])".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/paths.h"

namespace bench {

inline std::vector<uint8_t> MapFixtureBytes(const std::string &expression) {
  const std::string command = "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" +
                              SourcePath("tools/mapfixture") +
                              "'); import mapfixture as m; sys.stdout.buffer.write(" +
                              expression + ")\"";
  std::vector<uint8_t> out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
  }
  return out;
}

}  // namespace bench
