#include "testing/python.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <unistd.h>
#include <utility>

bool PythonAvailable() {
  return access(PYTHON, X_OK) == 0;
}

namespace {

// Runs the script; false (with the test failed) when it could not run or
// did not end well.
bool Run(const std::string &script, const std::string &input, std::vector<std::string> &lines) {
  std::string dir = testing::TempDir() + "pyXXXXXX";
  std::vector<char> tmpl(dir.begin(), dir.end());
  tmpl.push_back(0);
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "mkdtemp " << dir;
    return false;
  }
  dir = tmpl.data();
  std::string scriptPath = dir + "/s.py", inputPath = dir + "/in";
  FILE *f = fopen(scriptPath.c_str(), "w");
  fwrite(script.data(), 1, script.size(), f);
  fclose(f);
  f = fopen(inputPath.c_str(), "w");
  fwrite(input.data(), 1, input.size(), f);
  fclose(f);
  std::string cmd = std::string(PYTHON) + " " + scriptPath + " < " + inputPath;
  FILE *p = popen(cmd.c_str(), "r");
  std::string line;
  for (int c; p && (c = fgetc(p)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += (char)c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  bool ok = p && pclose(p) == 0;
  EXPECT_TRUE(ok) << "python failed: " << scriptPath;
  remove(scriptPath.c_str());
  remove(inputPath.c_str());
  rmdir(dir.c_str());
  return ok;
}

}  // namespace

std::vector<std::string> PythonRun(const std::string &script, const std::string &input) {
  std::vector<std::string> lines;
  Run(script, input, lines);
  return lines;
}

std::vector<std::string> PythonRunOnce(const std::string &script, const std::string &input) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, std::vector<std::string>> done;
  std::pair<std::string, std::string> key(script, input);
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = done.find(key);
    if (found != done.end())
      return found->second;
  }
  std::vector<std::string> lines;
  if (!Run(script, input, lines))
    return lines;
  std::lock_guard<std::mutex> hold(lock);
  done.emplace(std::move(key), lines);
  return lines;
}

std::string HexBytes(const void *data, size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  const uint8_t *p = static_cast<const uint8_t *>(data);
  std::string s;
  s.reserve(bytes * 2);
  for (size_t k = 0; k < bytes; ++k) {
    s += digits[p[k] >> 4];
    s += digits[p[k] & 15];
  }
  return s;
}

std::vector<uint8_t> FromHex(const std::string &hex) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back((uint8_t)std::stoul(hex.substr(k, 2), nullptr, 16));
  return out;
}
