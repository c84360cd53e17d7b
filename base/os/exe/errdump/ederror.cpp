/*
 * Turns a failed assertion or a fatal signal into a crash report and ends the process. A static
 * initialiser installs both entry points before main: ErrAssertReport through ErrSetAssertProc and
 * FatalSignal through sigaction. Both paths fill an ErrReport in the same order (title, failure,
 * system, thread, logs, extra sections) and hand it to ErrReportFinish; when no report can be
 * created, a short text goes straight to standard error. Sections added earlier by
 * ErrReportSection wait in one shared array that has no lock. A thread must attach its signal
 * stack before it overflows, or the handler has no stack to run on.
 */
#include "base/os/exe/errdump/ederror.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include "base/os/exe/errdump/ederror_internal.h"
#include "base/os/exe/errdump/errassert_internal.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

uint32_t ErrThreadId() { return (uint32_t)syscall(SYS_gettid); }

void ErrWriteStderr(const char *text, uint32_t bytes) {
  // write may take only part of the text, so the loop goes on with the rest; an error or zero
  // drops what is left.
  while (bytes) {
    ssize_t n = write(STDERR_FILENO, text, bytes);
    if (n <= 0)
      return;
    text += n;
    bytes -= (uint32_t)n;
  }
}

static void WriteStderrString(const char *text) { ErrWriteStderr(text, StrLenA(text)); }

namespace {
// The sections every later report repeats; freed at exit, and left empty
// so that a report during the rest of the exit still reads valid memory.
struct ExtraText {
  TArray<char> text;
  ~ExtraText() {
    // Emptied before the free, so a report raised inside MemFree does not read the block being
    // freed.
    char *data = text.m_data;
    text.m_data = nullptr;
    text.m_count = text.m_alloc = 0;
    MemFree(data);
  }
};
}  // namespace

static ExtraText &Extra() {
  // Built at the first call, so another unit's static initialiser can add sections whatever order
  // the units start in.
  static ExtraText extra;
  return extra;
}

void ErrReportSection(const char *title, const char *text) {
  TArray<char> &extra = Extra().text;
  StrArrayPrintfA(&extra, "*--> %s <--*\r\n", title);
  StrArrayPrintfA(&extra, "%s\r\n", text);
}

const char *ErrExtraText(uint32_t *bytes) {
  const TArray<char> &extra = Extra().text;
  *bytes = extra.Count() ? extra.Count() - 1 : 0;  // without the terminator
  return extra.Ptr();
}

// The report of a failed assertion, installed before main.
static void ErrAssertReport(const char *expression, const char *file, int line,
                            const ErrAssertFrame *frame) {
  // Every section starts at the assertion's call, not inside the reporter.
  ErrContext context;
  // Records this function's own registers; the instruction, stack and frame pointers are then
  // replaced by the asserting frame's, and the others stay as they are here.
  getcontext(&context.uc);
#if defined(__x86_64__)
  context.uc.uc_mcontext.gregs[REG_RIP] = (greg_t)frame->ip;
  context.uc.uc_mcontext.gregs[REG_RSP] = (greg_t)frame->sp;
  context.uc.uc_mcontext.gregs[REG_RBP] = (greg_t)frame->fp;
#else
  (void)frame;
#endif
  if (!file)
    file = __FILE__;

  ErrReport *report = ErrReportCreate();
  if (!report) {
    WriteStderrString("*--> Crash <--*\nAssertion: ");
    WriteStderrString(expression);
    WriteStderrString("\n");
    // Must not return: report is null and the code below uses it.
    ErrAssertExit();
  }
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
  ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, file, line);
  CErrSymbols symbols;
  ErrSymbolsInit(&symbols);
  ErrReportSystem(report, &symbols);
  ErrReportThread(report, &symbols, ErrThreadId(), u"", &context, true);
  ErrReportLogs(report);
  ErrReportAppendExtra(report);
  ErrReportFinish(report, &symbols, nullptr, "Assertion", file, line);
  ErrReportRelease(report);
  ErrAssertExit();
}

// The Windows exception code that names the same failure, so that the
// crash log reads the same on every system.
static uint32_t ExceptionCode(const ErrException *exception, bool *stackOverflow) {
  const siginfo_t *info = (const siginfo_t *)exception->info;
  *stackOverflow = false;
  switch (exception->signal) {
    case SIGSEGV: {
#if defined(__x86_64__)
      // A fault within reach of the stack pointer is the stack running out.
      const ucontext_t *uc = (const ucontext_t *)exception->context;
      uintptr_t sp = (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
      uintptr_t address = (uintptr_t)info->si_addr;
      // With sp at 0x500000, addresses 0x4f0000 to 0x510000 count as overflow; a read of 0x10 is
      // far outside and stays 0xC0000005.
      if (address + 0x10000 >= sp && address <= sp + 0x10000) {
        *stackOverflow = true;
        return 0xC00000FD;
      }
#endif
      return 0xC0000005;
    }
    case SIGBUS:
      return 0xC0000006;
    case SIGILL:
      return info && info->si_code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (info ? info->si_code : 0) {
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        // An integer division by zero (FPE_INTDIV) lands here, as do a null info and unlisted
        // codes.
        default: return 0xC0000094;
      }
    case SIGABRT:
      return 0x40000015;
    default:
      // Keeps the signal number in the low bits: signal 15 gives 0xE000000F.
      return 0xE0000000u | (uint32_t)exception->signal;
  }
}

static const char *SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "";
  }
}

int ErrExceptionReport(const ErrException *exception) {
  bool stackOverflow;
  uint32_t code = ExceptionCode(exception, &stackOverflow);
  ErrReport *report = ErrReportCreate();
  if (!report) {
    WriteStderrString("*--> Crash <--*\nException: ");
    WriteStderrString(SignalName(exception->signal));
    WriteStderrString("\n");
    return 1;
  }
  ErrReportPrintf(report, "*--> %s <--*\r\n", "Crash");
  ErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", code, SignalName(exception->signal));
  if (code == 0xC0000005) {
    const siginfo_t *info = (const siginfo_t *)exception->info;
    bool written = false;
#if defined(__x86_64__)
    // Bit 1 of the page-fault error code marks a write.
    const ucontext_t *uc = (const ucontext_t *)exception->context;
    written = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#endif
    ErrReportPrintf(report, "Memory at address %08llx could not be %s\r\n",
                    (unsigned long long)(uintptr_t)info->si_addr, written ? "written" : "read");
  }
  CErrSymbols symbols;
  ErrSymbolsInit(&symbols);
  ErrReportSystem(report, &symbols);
  // The cast holds only while the ucontext_t is the first member of ErrContext. A stack overflow
  // leaves out the register dumps.
  ErrReportThread(report, &symbols, ErrThreadId(), u"", (const ErrContext *)exception->context,
                  !stackOverflow);
  ErrReportLogs(report);
  ErrReportAppendExtra(report);
  ErrReportFinish(report, &symbols, exception, "Exception", __FILE__, __LINE__);
  ErrReportRelease(report);
  return 1;
}

int ErrExceptionFilter(const ErrException *exception) { return ErrExceptionReport(exception); }

int ErrUnhandledFilter(const ErrException *exception) { return ErrExceptionReport(exception); }

static void FatalSignal(int signal, siginfo_t *info, void *context) {
  ErrReportBegin(SignalName(signal));
  ErrException exception = {signal, info, context};
  ErrUnhandledFilter(&exception);
  // Skips exit-time destructors and stream flushing, which could wait for a lock the interrupted
  // code holds.
  _exit(1);
}

// The signal stack: mapped pages with a guard page below, never the heap.
constexpr size_t SIGNAL_STACK_BYTES = 256 * 1024;
// Start of this thread's whole mapping, guard page included, as munmap needs it; null while none
// is attached.
static thread_local void *t_signalStack;

void ErrThreadStackAttach() {
  if (t_signalStack)
    return;
  // With 4096-byte pages this maps 262144 + 4096 = 266240 bytes. The stack starts one page in and
  // grows down, so overrunning it faults on the guard page instead of overwriting other memory.
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  void *pages = mmap(nullptr, SIGNAL_STACK_BYTES + page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED)
    return;
  mprotect(pages, page, PROT_NONE);
  stack_t stack = {};
  stack.ss_sp = (char *)pages + page;
  stack.ss_size = SIGNAL_STACK_BYTES;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(pages, SIGNAL_STACK_BYTES + page);
    return;
  }
  t_signalStack = pages;
}

void ErrThreadStackDetach() {
  if (!t_signalStack)
    return;
  // The system must forget the stack before its pages go, or the next fatal signal would be
  // delivered onto unmapped memory. Works on the calling thread's stack only.
  stack_t stack = {};
  stack.ss_flags = SS_DISABLE;
  sigaltstack(&stack, nullptr);
  munmap(t_signalStack, SIGNAL_STACK_BYTES + (size_t)sysconf(_SC_PAGESIZE));
  t_signalStack = nullptr;
}

// Returning _URC_NO_REASON makes the unwinder walk on to the end of the stack; nothing is counted,
// the walk alone serves to load it.
static _Unwind_Reason_Code CountFrame(struct _Unwind_Context *, void *) { return _URC_NO_REASON; }

static bool InstallFatalSignalHandlers() {
  Extra();  // its exit-time destructor is registered now, before main
  ErrSetAssertProc(ErrAssertReport);
  ErrThreadStackAttach();
  // What a report needs later is loaded now: the time zone and the unwinder.
  tzset();
  _Unwind_Backtrace(CountFrame, nullptr);
  if (ErrIsFuzzTarget())
    return true;
  const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
  for (int signal : signals) {
    struct sigaction old;
    if (sigaction(signal, nullptr, &old) != 0)
      continue;
    // A handler already there belongs to a debugging run time (a
    // sanitizer): it reports that signal itself.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
      continue;
    // SA_ONSTACK moves the handler to the attached stack, without which an overflow could not be
    // handled. The mask is empty, but the signal being handled stays blocked until the handler
    // ends.
    struct sigaction action = {};
    action.sa_sigaction = FatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  return true;
}

// Exists for its initialiser, which runs the installation before main.
static bool s_installed = InstallFatalSignalHandlers();
