#include "testing/python.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Each run of the scripts below leaves a mark in this file.
std::string g_marks;
std::string g_counting;
std::string g_failing;

std::string Marks() {
  std::ifstream in(g_marks);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PythonRunOnce, RunsEachScriptAndInputOnceButNeverKeepsAFailedRun) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  g_marks = testing::TempDir() + "python_once_marks";
  std::remove(g_marks.c_str());
  g_counting = "import sys\nopen(r'" + g_marks + "', 'a').write('r')\nprint(sys.stdin.read() * 2)\n";
  g_failing = "open(r'" + g_marks + "', 'a').write('f')\nprint('half')\nraise SystemExit(3)\n";

  const std::vector<std::string> twice = {"abab"}, other = {"cdcd"};
  EXPECT_EQ(PythonRunOnce(g_counting, "ab"), twice);
  EXPECT_EQ(PythonRunOnce(g_counting, "ab"), twice);
  EXPECT_EQ(Marks(), "r");
  // Another input is another run.
  EXPECT_EQ(PythonRunOnce(g_counting, "cd"), other);
  EXPECT_EQ(Marks(), "rr");

  // A failing script fails each test that asks for it, not only the first.
  EXPECT_NONFATAL_FAILURE(PythonRunOnce(g_failing), "python failed");
  EXPECT_NONFATAL_FAILURE(PythonRunOnce(g_failing), "python failed");
  EXPECT_EQ(Marks(), "rrff");
  std::remove(g_marks.c_str());
}

}  // namespace
