// Test data from the terrain generator in testdata/.
#pragma once

#include <string>
#include <vector>

#include "testing/paths.h"
#include "testing/python.h"

// Runs trngen.py with args; returns its output lines.
inline std::vector<std::string> TrnGenerate(const std::vector<std::string> &args) {
  std::string input;
  for (const std::string &a : args)
    input += a + "\n";
  return PythonRun("import runpy, sys\n"
                   "sys.argv = ['trngen.py'] + sys.stdin.read().splitlines()\n"
                   "runpy.run_path('" + SourcePath("engine/map/terrain/testdata/trngen.py") + "', run_name='__main__')\n",
                   input);
}
