// The process's threads as the system lists them, for tests of thread
// names and of threads left at exit.
#pragma once

#include <string>
#include <vector>

// Names of the process's threads, one per task.
std::vector<std::string> TaskNames();
