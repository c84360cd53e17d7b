// Steps for the fatal-signal filters, so that the event system survives a
// stray breakpoint and a stack overflow.
#pragma once

#include <cstdint>

struct ErrException;

constexpr uint32_t OS_EXCEPTION_BREAKPOINT = 0x80000003;
constexpr uint32_t OS_EXCEPTION_STACK_OVERFLOW = 0xC00000FD;

// For a SIGTRAP raised by a breakpoint instruction: -1 (continue after it)
// when it sits in the middle of code, 1 (report) when it is a compiled-in
// breakpoint routine (breakpoint followed by a return or another
// breakpoint) or when anything else raised the signal.
int OsBreakpointFilter(const ErrException *exception);
// True when, after a stack overflow, the next overflow on this thread will
// be caught again; false for any other code.
bool OsStackGuardRearm(uint32_t code);
