/*
 * Raises real breakpoints under a SIGTRAP handler that hands its context to the filter, then
 * checks the answer the handler stored.
 */
#include "base/os/osexcept.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "base/os/exe/errdump/ederror.h"

#if defined(__x86_64__)
// A breakpoint routine as compilers emit one: break, then return.
asm(".text\n.globl yv_break_routine\nyv_break_routine:\n  int3\n  ret\n");
extern "C" void yv_break_routine();

// Volatile because the handler writes it between the reset and the check.
static volatile int s_filterResult;

static void OnTrap(int signal, siginfo_t *info, void *context) {
  ErrException exception = {signal, info, context};
  s_filterResult = OsBreakpointFilter(&exception);
}

TEST(OsBreakpointFilter, StrayBreakpointsAreSteppedOverAndRoutinesReported) {
  struct sigaction action = {}, old;
  action.sa_sigaction = OnTrap;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGTRAP, &action, &old), 0);

  s_filterResult = 0;
  // The byte after int3 is a nop (0x90), neither a return nor another int3, so the filter must
  // answer -1.
  asm volatile("int3\n  nop\n  nop");
  EXPECT_EQ(s_filterResult, -1);

  s_filterResult = 0;
  yv_break_routine();
  EXPECT_EQ(s_filterResult, 1);

  sigaction(SIGTRAP, &old, nullptr);

  ErrException fault = {SIGSEGV, nullptr, nullptr};
  EXPECT_EQ(OsBreakpointFilter(&fault), 1);
}
#endif
