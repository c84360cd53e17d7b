/*
 * Collects thread names from Linux's /proc/self/task; the list is empty if that directory cannot
 * be opened.
 */
#include "base/os/exe/tasks_test.h"

#include <dirent.h>
#include <fstream>

std::vector<std::string> TaskNames() {
  std::vector<std::string> names;
  DIR *dir = opendir("/proc/self/task");
  while (dirent *entry = dir ? readdir(dir) : nullptr) {
    if (entry->d_name[0] == '.')
      continue;
    // A thread that ends before this open adds an empty name.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  if (dir)
    closedir(dir);
  return names;
}
