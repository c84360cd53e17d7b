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

// One interpreter answers every request in turn, answers longer than a pipe
// holds included. A script that has ended fails the request that finds it
// gone (a broken pipe does not end the program), and the next request
// starts it anew.
TEST(PythonServer, AnswersEachLineInTurnAndRestartsAfterItsScriptEnds) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  g_marks = testing::TempDir() + "python_server_marks";
  std::remove(g_marks.c_str());
  PythonServer server("import sys\n"
                      "open(r'" + g_marks + "', 'a').write('s')\n"
                      "for line in sys.stdin:\n"
                      "    word = line.strip()\n"
                      "    if word == 'end':\n"
                      "        break\n"
                      "    print(word * (30000 if word == 'long' else 2), flush=True)\n");
  std::string longAnswer;
  for (int i = 0; i < 30000; ++i)
    longAnswer += "long";
  EXPECT_EQ(server.Ask("ab"), "abab");
  EXPECT_EQ(server.Ask("long"), longAnswer);
  EXPECT_EQ(server.Ask("cd"), "cdcd");
  EXPECT_EQ(Marks(), "s");
  EXPECT_NONFATAL_FAILURE(server.Ask("end"), "python server ended");
  EXPECT_NONFATAL_FAILURE(server.Ask("end"), "python server ended");
  EXPECT_EQ(server.Ask("ef"), "efef");
  EXPECT_EQ(Marks(), "sss");
  std::remove(g_marks.c_str());
}

}  // namespace
