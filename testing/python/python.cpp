/*
 * Runs a script from a temporary file and collects its standard output through popen; the file is
 * removed whether or not the run succeeded.
 */
#include "testing/python/python.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

bool PythonRun(const char *script, std::string *output) {
  output->clear();
  char path[] = "/tmp/yv-python-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return false;
  std::string text = script;
  bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
  close(fd);
  bool ok = false;
  if (written) {
    std::string command = std::string("/usr/bin/python3 ") + path;
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output->append(buffer, n);
      // A script that fails still leaves the output it printed in the caller's string.
      ok = pclose(pipe) == 0;
    }
  }
  unlink(path);
  return ok;
}
