#include "base/os/exe/errdump/errassert.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert_internal.h"

// Defined by a fuzz target only; the weak reference is null elsewhere.
extern "C" [[gnu::weak]] int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

bool ErrIsFuzzTarget() { return LLVMFuzzerTestOneInput != nullptr; }

void ErrAssertExit() {
  if (ErrIsFuzzTarget())
    abort();
  _exit(1);
}

// A report that fails on its own thread ends with this, not with another
// report.
static thread_local int t_reporting;

static void WriteStderr(const char *text) {
  size_t bytes = strlen(text);
  while (bytes) {
    ssize_t n = write(STDERR_FILENO, text, bytes);
    if (n <= 0)
      return;
    text += n;
    bytes -= (size_t)n;
  }
}

void ErrReportBegin(const char *what) {
  if (!t_reporting++)
    return;
  WriteStderr("*--> Crash <--*\n");
  WriteStderr(what);
  WriteStderr(" while writing a crash report\n");
  _exit(1);
}

// The report of a program without the crash reporter: the same first
// lines, no heap and no lock, so that it works however the process failed.
static void PlainReport(const char *expression, const char *file, int line,
                        const ErrAssertFrame *) {
  char place[32];
  snprintf(place, sizeof place, "(%d)\n", line);
  WriteStderr("*--> Crash <--*\nAssertion: ");
  WriteStderr(expression);
  WriteStderr("\n");
  WriteStderr(file ? file : __FILE__);
  WriteStderr(place);
}

// Constant-initialised, so that an assertion in any static initialiser
// finds a proc.
static constinit std::atomic<ErrAssertProc> s_assertProc{PlainReport};

ErrAssertProc ErrSetAssertProc(ErrAssertProc proc) {
  return s_assertProc.exchange(proc ? proc : PlainReport);
}

[[gnu::noinline]] void ErrAssert(const char *expression, const char *file, int line) {
  if (!expression)
    expression = "";
  ErrReportBegin(expression);
  // The caller's instruction, stack and frame pointers at the call.
  uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
  ErrAssertFrame at;
  at.ip = (uintptr_t)__builtin_return_address(0);
  at.sp = frame + 2 * sizeof(void *);
  at.fp = *(const uintptr_t *)frame;
  s_assertProc.load()(expression, file, line, &at);
  ErrAssertExit();
}
