// Assertions: the preconditions every module checks, part of the shipped
// program. A failed assertion reports through the installed proc and ends
// the process with exit code 1. Until the crash reporter installs its full
// report before main (and in programs built without it), the report is
// the expression and its place, written to standard error.
#pragma once

#include <cstdint>

// Reports a failed assertion and ends the process with exit code 1.
// file may be null (the assertion's own source path is used then).
[[noreturn]] void ErrAssert(const char *expression, const char *file, int line);

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERT_MSG(expr, text) ((expr) ? (void)0 : ErrAssert(text, __FILE__, __LINE__))
#define ASSERT_ALWAYS(text) ErrAssert(text, __FILE__, __LINE__)
// For a switch value no case handles.
#define DEFAULT_FATAL(var) \
  default: ErrAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)

// The caller's instruction, stack and frame pointers at the failed
// assertion, so that a report starts there and not inside the reporter.
struct ErrAssertFrame {
  uintptr_t ip;
  uintptr_t sp;
  uintptr_t fp;
};

// Writes the report of a failed assertion; the process ends with exit
// code 1 when it returns. A null file stands for the proc's own source.
// Runs on the failing thread, which is marked as reporting (see
// ErrReportBegin).
typedef void (*ErrAssertProc)(const char *expression, const char *file, int line,
                              const ErrAssertFrame *frame);
// Installs the report (null: the plain one on standard error) and returns
// the previous proc. For static initialisers and tests.
ErrAssertProc ErrSetAssertProc(ErrAssertProc proc);

// Marks the calling thread as writing a crash report. A failure while it
// already is (an assertion or a fatal signal inside a report) ends the
// process at once with exit code 1, naming `what`, instead of reporting
// again.
void ErrReportBegin(const char *what);
