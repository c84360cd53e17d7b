// Where a test finds the checkout's files (tools, fixtures, seeds) and
// the files its build made. Neither place is compiled into the program:
// a checkout builds the same objects in any folder, so that a clone
// elsewhere reuses the compiler cache. The program finds its build folder
// from its own path (the nearest folder above it with a CMakeCache.txt)
// and the checkout from what that cache names as its source.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace test_paths_detail {

inline std::string Fail(const char *what) {
  std::fprintf(stderr, "test paths: %s\n", what);
  std::abort();
}

inline const std::string &BuildDir() {
  static const std::string dir = [] {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
      return Fail("cannot read /proc/self/exe");
    std::string here(exe, static_cast<size_t>(n));
    for (size_t slash = here.rfind('/'); slash != std::string::npos && slash > 0;
         slash = here.rfind('/')) {
      here.resize(slash);
      if (access((here + "/CMakeCache.txt").c_str(), R_OK) == 0)
        return here;
    }
    return Fail("the program is not inside a build folder");
  }();
  return dir;
}

inline const std::string &SourceDir() {
  static const std::string dir = [] {
    std::ifstream cache(BuildDir() + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
      if (line.compare(0, key.size(), key) == 0)
        return line.substr(key.size());
    return Fail("CMakeCache.txt names no source folder");
  }();
  return dir;
}

}  // namespace test_paths_detail

// `relative` below the checkout's top folder ("tools/mdlgen").
inline std::string SourcePath(const std::string &relative) {
  return test_paths_detail::SourceDir() + "/" + relative;
}

// `relative` below the build folder ("engine/gr/greek.fnr").
inline std::string BuildPath(const std::string &relative) {
  return test_paths_detail::BuildDir() + "/" + relative;
}
