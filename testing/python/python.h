// Runs a script with the system's Python 3, an implementation independent of
// ours, and returns what it printed.
#pragma once

#include <string>

// False when Python cannot be run or the script fails.
bool PythonRun(const char *script, std::string *output);
