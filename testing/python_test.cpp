#include "testing/python.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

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

int InterpreterId() {
  std::vector<std::string> lines = PythonRunShared("import os\nprint(os.getpid())\n");
  return lines.size() == 1 ? std::stoi(lines[0]) : -1;
}

// One interpreter runs every script in turn, each in a namespace of its own
// and with its own input and output, longer than a pipe holds included. A
// failing script fails its own run only. An interpreter that has ended
// fails the run that finds it gone (a broken pipe does not end the
// program), and the next run starts another.
TEST(PythonRunShared, RunsEachScriptInOneInterpreterAndStartsAnotherAfterItEnds) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const std::string doubling = "import sys\nprint(sys.stdin.read() * 2)\n";
  int first = InterpreterId();
  ASSERT_GT(first, 0);
  std::string longInput(100000, 'x');
  EXPECT_EQ(PythonRunShared(doubling, "ab"), (std::vector<std::string>{"abab"}));
  EXPECT_EQ(PythonRunShared(doubling, longInput), (std::vector<std::string>{longInput + longInput}));
  EXPECT_EQ(PythonRunShared("left = 1\nprint('x')\nprint('y', end='')\n"),
            (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(PythonRunShared("print('left' in globals())\n"), (std::vector<std::string>{"False"}));
  EXPECT_NONFATAL_FAILURE(PythonRunShared("print('half')\nraise SystemExit(3)\n"), "python failed");
  EXPECT_NONFATAL_FAILURE(PythonRunShared("raise ValueError('bad')\n"), "python failed");
  EXPECT_EQ(InterpreterId(), first);

  // Ended by its script.
  EXPECT_NONFATAL_FAILURE(PythonRunShared("import os\nos._exit(0)\n"), "interpreter for the scripts ended");
  int second = InterpreterId();
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(PythonRunShared(doubling, "cd"), (std::vector<std::string>{"cdcd"}));

  // Ended between runs: its input is a broken pipe by the next one.
  ASSERT_EQ(kill(second, SIGKILL), 0);
  siginfo_t ended;
  ASSERT_EQ(waitid(P_PID, (id_t)second, &ended, WEXITED | WNOWAIT), 0);
  EXPECT_NONFATAL_FAILURE(PythonRunShared(doubling, longInput), "interpreter for the scripts ended");
  EXPECT_EQ(PythonRunShared(doubling, "ef"), (std::vector<std::string>{"efef"}));
  EXPECT_NE(InterpreterId(), second);
}

}  // namespace
