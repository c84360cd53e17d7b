/*
 * Checks the options by running this same test program again as a child with chosen words, because
 * ParamInitialize parses a process's own command line just once. The child runs
 * Param.ReadsTheProcessCommandLine, prints its options on standard output and then blocks on
 * standard input. Meanwhile the parent compares the report with what it expects and can read the
 * child's arguments from /proc. Destroying the Child object closes the input, which releases the
 * process, and then collects its exit status. The setters and the range assertions are tested
 * without such a child.
 */
#include "yv/param/param.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/os/osmain.h"
#include "base/os/osstr.h"
#include "testing/spawn.h"

namespace {

// Its presence in the environment is what makes the test below act as the child; the value is not
// looked at.
constexpr char CHILD_VARIABLE[] = "YV_PARAM_TEST_CHILD";
// Must match the name of the test that holds the child's branch, or the child would run no test
// and print no report.
constexpr char CHILD_TEST[] = "--gtest_filter=Param.ReadsTheProcessCommandLine";

// One UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two units,
// so three per unit plus the terminator is enough: 300 units get 901 bytes.
std::string Narrow(const char16_t *text) {
  std::vector<char> narrow(3 * std::u16string(text).size() + 1);
  StrToAnsi(narrow.data(), text, (unsigned)narrow.size());
  return narrow.data();
}

// Every option that is set, one line each, and the process command line as
// the program now sees it.
std::string Report() {
  std::string report;
  // Walks whole id ranges rather than the option table, so a value landing in a slot without an
  // option would show up as well. Lines come out in rising id order within each kind.
  for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAG_COUNT; ++id) {
    if (ParamGetFlag(id))
      report += "flag " + std::to_string(id) + "=" + std::to_string(ParamGetFlag(id)) + "\n";
  }
  for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRING_COUNT; ++id) {
    if (*ParamGetString(id))
      report += "string " + std::to_string(id) + "=" + Narrow(ParamGetString(id)) + "\n";
  }
  for (uint32_t id = PARAM_VALUE_FIRST; id < PARAM_VALUE_FIRST + PARAM_VALUE_COUNT; ++id) {
    if (ParamGetValue(id))
      report += "value " + std::to_string(id) + "=" + std::to_string(ParamGetValue(id)) + "\n";
  }
  return report;
}

// This test program run again with words of our own before the switch that
// picks the test below (which, unknown to the options, ends their parse).
// The child reports its options and then waits, so that its arguments can
// be read from outside as the process list reads them.
class Child {
public:
  // If the program path cannot be read, m_pid stays 0, and ReadReport then returns a text that
  // matches no expected report.
  explicit Child(const std::vector<std::string> &words) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
      return;
    // readlink writes no terminator, which is why one byte of the buffer was held back.
    self[length] = 0;
    std::vector<char *> argv = {self};
    for (const std::string &word : words)
      argv.push_back((char *)word.c_str());
    argv.push_back((char *)CHILD_TEST);
    argv.push_back(nullptr);
    std::vector<std::string> env = {std::string(CHILD_VARIABLE) + "=1"};
    for (char **e = environ; *e; ++e)
      env.push_back(*e);
    // Pointers are collected in a second pass, once env is complete: a push_back can move the
    // strings, and a short string keeps its characters inside the object, so earlier pointers
    // would dangle.
    std::vector<char *> envp;
    for (std::string &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);

    SpawnPiped(self, argv.data(), envp.data(), &m_pid, &m_in, &m_out);
  }

  ~Child() {
    // Has to come before waitpid. The child blocks reading this pipe, so waiting first would leave
    // both processes waiting for each other.
    if (m_in >= 0)
      close(m_in);  // lets the child end
    if (m_pid) {
      int status = 0;
      waitpid(m_pid, &status, 0);
      // A failed expectation inside the child makes its exit status non-zero, so it fails the
      // parent's test as well.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Kept open until the child has ended, because the test framework still prints its results
    // there after the child's test returns, and writing to a pipe without a reader could kill it.
    if (m_out >= 0)
      close(m_out);
  }

  // The child's report: its lines that begin with "param ", without that.
  std::string ReadReport() {
    if (!m_pid)
      return "no child";
    std::string text;
    const std::string end = "param end\n";
    // A pipe can deliver the report in pieces, so the marker is looked for in all the text
    // gathered so far and is found even when split between two reads.
    while (text.find(end) == std::string::npos) {
      pollfd p = {m_out, POLLIN, 0};
      char chunk[4096];
      // The 20 seconds apply to each wait, not to the whole report. A timeout counts as 0 bytes,
      // the same as the child closing its end.
      ssize_t got = poll(&p, 1, 20000) > 0 ? read(m_out, chunk, sizeof(chunk)) : 0;
      if (got <= 0)
        return "no report";
      text.append(chunk, (size_t)got);
    }
    std::string report;
    for (size_t at = 0; at < text.size();) {
      // Relies on the text ending in a newline. The end marker supplies it, as the child prints
      // nothing more until its input is closed.
      size_t next = text.find('\n', at) + 1;
      std::string line = text.substr(at, next - at);
      // Drops the test framework's own output, which shares the stream. Searching backwards from
      // position 0 can match at the start alone, so it is a prefix test.
      if (line.rfind("param ", 0) == 0 && line != end)
        report += line.substr(6);
      at = next;
    }
    return report;
  }

  // The child's words after the program path, as the process list shows them.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> words;
    FILE *f = fopen(("/proc/" + std::to_string(m_pid) + "/cmdline").c_str(), "rb");
    if (!f)
      return words;
    std::string word;
    for (int ch; (ch = fgetc(f)) != EOF;) {
      // Each argument in /proc cmdline ends with a zero byte, so the zero completes a word, and an
      // empty argument is kept as an empty word.
      if (ch) {
        word += (char)ch;
      } else {
        words.push_back(word);
        word.clear();
      }
    }
    fclose(f);
    if (!words.empty())
      words.erase(words.begin());
    return words;
  }

private:
  // Zero stands for no child and -1 for no pipe, so the destructor can run after a constructor
  // that gave up early.
  pid_t m_pid = 0;
  int m_in = -1, m_out = -1;
};

TEST(Param, ReadsTheProcessCommandLine) {
  ParamInitialize();
  if (getenv(CHILD_VARIABLE)) {
    // The command line goes last, so callers can cut the report at "line " to separate the options
    // from it.
    std::string report = Report() + "line " + Narrow(OsGetCommandLine()) + "\n";
    for (size_t at = 0; at < report.size();) {
      size_t next = report.find('\n', at) + 1;
      printf("param %s", report.substr(at, next - at).c_str());
      at = next;
    }
    printf("param end\n");
    fflush(stdout);
    char rest[64];
    // Holds the process alive until the parent closes the pipe, since its arguments are readable
    // in /proc only while it exists.
    while (read(0, rest, sizeof(rest)) > 0) {
    }
    return;
  }
  // Run by the test runner, this process has no words or begins with one
  // of the runner's own switches, which ends the parse: no option is set.
  EXPECT_EQ(Report(), "");
}

// List the ids in rising order, as Report prints them; the result is compared as one string.
std::string Flags(std::initializer_list<uint32_t> ids) {
  std::string lines;
  for (uint32_t id : ids)
    lines += "flag " + std::to_string(id) + "=1\n";
  return lines;
}

TEST(Param, OptionsFromTheCommandLine) {
  const std::string c300(300, 'c');
  struct Case {
    const char *name;
    std::vector<std::string> words;
    std::string report;  // without the command line
  } cases[] = {
      {"every option",
       {"-authsrv=1.2.3.4:6112", "-bmp", "-character", "Hero", "-diag", "-dsound", "-dx8",
        "-email=a@b.c", "-exit", "-fps", "30", "-fqdn", "-lodfull", "-image", "-map=m1", "-mce",
        "-mute", "-newauth", "-oldauth", "-oldfov", "-perf", "-port", "6112",
        "-portal=portal.test:1", "-portaldll=p.dll", "-repair", "-resetmap", "-nofqdn",
        "-noshaders", "-nosound", "-noui", "-sndasio", "-sndfastbuf", "-sndwinmm", "-uninstall",
        "-update", "-windowed", "-prefresetlocal"},
       Flags({1, 3, 4, 5, 6, 8, 9, 12, 15, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 33, 34,
              35, 36, 37, 38}) +
           "string 40=1.2.3.4:6112\nstring 41=Hero\nstring 42=a@b.c\nstring 43=m1\n"
           "string 48=p.dll\nstring 49=portal.test:1\nvalue 51=6112\nvalue 53=30\n"},
      {"nothing", {}, ""},
      {"a long string is cut", {"-character=" + c300}, "string 41=" + c300.substr(0, 259) + "\n"},
      {"an unknown switch ends the parse", {"-mute", "-bogus", "-bmp"}, Flags({15})},
      {"an abbreviation is unknown", {"-win", "-bmp"}, ""},
      {"a bad value does not", {"-fps=30x", "-bmp"}, Flags({1}) + "value 53=30\n"},
      {"flags together", {"-noshadersound"}, Flags({18, 19})},
  };
  // Each case needs a new process, because one process parses its command line a single time.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Child child(c.words);
    std::string report = child.ReadReport();
    // Without a "line " entry this is npos and the whole text is compared, so "no child" or "no
    // report" fails even the case that expects nothing.
    size_t line = report.find("line ");
    EXPECT_EQ(report.substr(0, line), c.report);
  }
}

TEST(Param, PasswordIsHiddenFromTheProcessList) {
  // The x's replace bytes, not characters: the last password has 4 characters but 5 bytes in
  // UTF-8, and five x's are expected.
  struct Case {
    std::vector<std::string> words, shown;
    std::string password;
  } cases[] = {
      {{"-password", "s3cret", "-mute"}, {"-password", "xxxxxx", "-mute"}, "s3cret"},
      {{"-email=me", "/password:s3cret"}, {"-email=me", "/password:xxxxxx"}, "s3cret"},
      {{"-passwordp\xC3\xA4ss"}, {"-passwordxxxxx"}, "p\xC3\xA4ss"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words.back());
    Child child(c.words);
    std::string report = child.ReadReport();
    // The program itself must still get the real password through its string option; just the
    // outside views are masked.
    EXPECT_NE(report.find("string 45=" + c.password + "\n"), std::string::npos) << report;
    // Read while child is still in scope, because its destructor ends the process.
    std::vector<std::string> shown = child.Arguments();
    ASSERT_FALSE(shown.empty());
    // The filter follows the password, so finding it unchanged shows that the masking stopped at
    // the password's end.
    EXPECT_EQ(shown.back(), CHILD_TEST);
    shown.pop_back();
    EXPECT_EQ(shown, c.shown);
    // Nor does the program's own copy of the command line keep it.
    size_t line = report.find("line ");
    ASSERT_NE(line, std::string::npos);
    // The search begins at the command line entry, because the string 45 entry before it holds the
    // password on purpose.
    EXPECT_EQ(report.find(c.password, line), std::string::npos) << report.substr(line);
  }
}

TEST(Param, SettersAndUnsetIds) {
  ParamInitialize();
  // A valid id without an option reads empty, never null.
  ASSERT_NE(ParamGetString(44), nullptr);
  EXPECT_EQ(*ParamGetString(44), 0);

  EXPECT_TRUE(ParamSetFlag(PARAM_FLAG_FQDN, 1));
  EXPECT_NE(ParamGetFlag(PARAM_FLAG_FQDN), 0u);
  // A second initialisation parses nothing again.
  ParamInitialize();
  EXPECT_NE(ParamGetFlag(PARAM_FLAG_FQDN), 0u);
  // Options are shared by all tests of the process, and ReadsTheProcessCommandLine expects none to
  // be set, so this test puts back what it changed.
  EXPECT_TRUE(ParamSetFlag(PARAM_FLAG_FQDN, 0));

  std::u16string long300(300, u'a');
  EXPECT_TRUE(ParamSetString(PARAM_STRING_AUTHSRV, long300.c_str()));
  EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_AUTHSRV)), long300.substr(0, 259));
  EXPECT_TRUE(ParamSetString(PARAM_STRING_AUTHSRV, u""));
}

TEST(ParamDeathTest, IdsOutsideTheirRange) {
  // In this style the framework runs the program afresh for each death check instead of continuing
  // from a fork of the current state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The patterns quote the asserted expressions, so renaming a parameter in param.cpp breaks them.
  // The ids sit just outside each range: 39 - 0 is one past the last of the 39 flags, while 38 -
  // 39 in a later line wraps to a huge number.
  EXPECT_DEATH(ParamGetFlag(PARAM_STRING_FIRST), "flag - PARAM_FLAG_FIRST < ");
  EXPECT_DEATH(ParamSetFlag(PARAM_STRING_FIRST, 1), "flag - PARAM_FLAG_FIRST < ");
  EXPECT_DEATH(ParamGetString(PARAM_VALUE_FIRST), "string - PARAM_STRING_FIRST < ");
  EXPECT_DEATH(ParamGetString(PARAM_STRING_FIRST - 1), "string - PARAM_STRING_FIRST < ");
  EXPECT_DEATH(ParamSetString(PARAM_VALUE_FIRST, u"x"), "string - PARAM_STRING_FIRST < ");
  EXPECT_DEATH(ParamGetValue(PARAM_VALUE_FIRST + PARAM_VALUE_COUNT), "value - PARAM_VALUE_FIRST < ");
  EXPECT_DEATH(ParamGetValue(PARAM_STRING_FIRST), "value - PARAM_VALUE_FIRST < ");
}

}  // namespace
