/*
 * Checks the text and the exit code that a failed assertion leaves behind. Each scenario runs as
 * the statement of an EXPECT_EXIT, in a child process, because ErrAssert never returns; the parent
 * then matches the child's standard error against a regular expression. A proc installed by a
 * scenario therefore dies with its child, and the next one starts from the plain report.
 */
#include "base/os/exe/errdump/errassert.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int AssertWithText(int kind) {
  int value = 7;
  switch (kind) {
    case 0:
      ASSERT(value == 8);
      break;
    case 1:
      ASSERT_MSG(value == 8, "value must be eight");
      break;
    case 2:
      // Does not fall into case 3, as ErrAssert is [[noreturn]]. The null text is reported as
      // empty and the null file as errassert.cpp, the path the pattern for kind 2 expects.
      ErrAssert(nullptr, nullptr, 12);
    case 3:
      ASSERT_ALWAYS("always");
      DEFAULT_FATAL(kind);
  }
  return value;
}

void WriteStderr(const char *text) {
  ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

// Shows what it was given; the process still ends with exit code 1 after it.
void ShowingProc(const char *expression, const char *file, int line, const ErrAssertFrame *frame) {
  char text[512];
  snprintf(text, sizeof text, "proc: [%s] [%s] %d frame:%d\n", expression, file, line,
           frame && frame->ip && frame->sp ? 1 : 0);
  WriteStderr(text);
}

// A report that itself fails.
void FailingProc(const char *, const char *, int, const ErrAssertFrame *) {
  // A negated string literal is false, so this fails every time and enters ErrAssert again on the
  // thread that is already reporting; ErrReportBegin then ends the process before this proc can
  // recurse.
  ASSERT(!"report failed");
}

}  // namespace

TEST(ErrAssertDeathTest, PlainReportNamesTheExpressionAndItsPlace) {
  struct Case {
    int kind;
    const char *pattern;
  } cases[] = {
      {0, "\\*--> Crash <--\\*\nAssertion: value == 8\n.*errassert_test\\.cpp\\([0-9]+\\)\n"},
      {1, "Assertion: value must be eight\n"},
      {2, "Assertion: \n.*errassert\\.cpp\\(12\\)\n"},  // null text and file
      {3, "Assertion: always\n"},
      {4, "Assertion: No valid case for switch variable 'kind'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EXIT(AssertWithText(c.kind), testing::ExitedWithCode(1), c.pattern);
  }
}

TEST(ErrAssertDeathTest, InstalledProcReportsAndTheProcessStillEnds) {
  EXPECT_EXIT(
      {
        ErrSetAssertProc(ShowingProc);
        AssertWithText(0);
      },
      testing::ExitedWithCode(1), "proc: \\[value == 8\\] \\[.*errassert_test\\.cpp\\] [0-9]+ frame:1\n");
  // Null restores the plain report.
  EXPECT_EXIT(
      {
        ErrSetAssertProc(ShowingProc);
        EXPECT_EQ(ErrSetAssertProc(nullptr), ShowingProc);
        AssertWithText(0);
      },
      testing::ExitedWithCode(1), "Assertion: value == 8\n");
}

TEST(ErrAssertDeathTest, FailureInsideTheReportEndsAtOnce) {
  EXPECT_EXIT(
      {
        ErrSetAssertProc(FailingProc);
        AssertWithText(0);
      },
      testing::ExitedWithCode(1),
      "\\*--> Crash <--\\*\n!\"report failed\" while writing a crash report\n");
}
