// Assertions and the crash report.
#pragma once

// Reports a failed assertion and ends the process with exit code 1.
// file may be null (the reporter's own source path is used then).
[[noreturn]] void ErrAssert(const char *expression, const char *file, int line);

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERT_MSG(expr, text) ((expr) ? (void)0 : ErrAssert(text, __FILE__, __LINE__))
#define ASSERT_ALWAYS(text) ErrAssert(text, __FILE__, __LINE__)
// For a switch value no case handles.
#define DEFAULT_FATAL(var) \
  default: ErrAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)
