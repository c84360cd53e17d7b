// A program that holds the fuzzer's entry, as every fuzz target does: a
// failed assertion ends in abort() after its report, and the crash reporter
// leaves the fatal signals alone, so that the fuzzer takes them, keeps the
// input and prints the stack.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/os/exe/errdump/errassert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) {
  return 0;
}

TEST(ErrFuzzTargetDeathTest, AssertionAbortsAfterItsReport) {
  EXPECT_EXIT(
      {
        // No crash log: the report goes to standard error alone.
        setenv("XDG_DATA_HOME", ("/" + std::string(300, 'd')).c_str(), 1);
        ASSERT(getpid() == 0);
      },
      testing::KilledBySignal(SIGABRT), "Assertion: getpid\\(\\) == 0");
}

TEST(ErrFuzzTarget, FatalSignalsAreLeftToTheFuzzer) {
  // The sanitizers take some signals themselves; these two they leave.
  for (int signal : {SIGILL, SIGABRT}) {
    SCOPED_TRACE(signal);
    struct sigaction old;
    ASSERT_EQ(sigaction(signal, nullptr, &old), 0);
    EXPECT_FALSE(old.sa_flags & SA_SIGINFO);
    EXPECT_EQ(old.sa_handler, SIG_DFL);
  }
}
