// What the assertion's plain report and the crash reporter share.
#pragma once

// Whether the program is a fuzz target (libFuzzer's entry is linked in).
// There a failed assertion ends in abort() after its report, and the fatal
// signals are left to the fuzzer, so that it keeps the input and prints
// the stack.
bool ErrIsFuzzTarget();

// Ends the process after a failed assertion's report: abort() in a fuzz
// target, else exit code 1 without exit-time destructors (the process is
// in an unknown state).
[[noreturn]] void ErrAssertExit();
