// The crash report.
//
// A failed assertion (installed as its report before main) or a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) builds a plain-text report in pages of its own, appends it to
// "Quorlith.log" in the data folder, shows it on standard error and ends the
// process with exit code 1. The report runs on the failing thread, takes no
// lock of its own and allocates nothing from the heap, except that reading
// the in-memory log goes through the log's own reader.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"

// Adds a section ("*--> title <--*" and the text) that every later report
// repeats after its log lines. For start-up code and fatal-signal paths:
// takes no lock.
void ErrReportSection(const char *title, const char *text);

// A fatal signal as its handler received it.
struct ErrException {
  int signal;
  const void *info;  // siginfo_t
  void *context;     // ucontext_t of the interrupted code
};
// The handler of the fatal signals, installed before main where no other
// handler (a debugging run time's) is installed; returns 1 when the report
// is written, after which the process ends with exit code 1.
int ErrUnhandledFilter(const ErrException *exception);
// For other modules' own fatal-signal paths; forwards to ErrExceptionReport.
int ErrExceptionFilter(const ErrException *exception);
int ErrExceptionReport(const ErrException *exception);

// A stack overflow can only be reported on a stack of its own. The first
// thread gets one before main; other threads attach one when they start
// and detach it before they end.
void ErrThreadStackAttach();
void ErrThreadStackDetach();

// The report writers, shared with the crash dialog and the deadlock report.
constexpr uint32_t ERR_REPORT_TEXT_BYTES = 0x80000;

struct ErrReport;  // the text, its length and the crash log's path
struct ErrContext;  // the registers of a thread (ucontext_t)

// The program file's name and folder, for the report's title and the trace.
struct CErrSymbols {
  char modulePath[780];     // cut after the folder's last slash
  const char *programName;  // within a copy of the full path
  char programPath[780];
};

// Pages of the system's own, not the heap: null when none could be had.
ErrReport *ErrReportCreate();
void ErrReportRelease(ErrReport *report);
const char *ErrReportText(const ErrReport *report);
uint32_t ErrReportLength(const ErrReport *report);
// Formats into the room left (cutting what does not fit); a line feed not
// preceded by a carriage return becomes a space.
void ErrReportPrintf(ErrReport *report, const char *format, ...);
// Appends the bytes, those outside 32 to 126 as "."; nothing when they do
// not all fit.
void ErrReportAppendChars(ErrReport *report, const void *bytes, uint32_t count);
// The readable 16-byte rows from 32 bytes below to 48 bytes above value.
void ErrReportDumpAround(ErrReport *report, const char *label, uintptr_t value);
void ErrSymbolsInit(CErrSymbols *symbols);
void ErrReportSystem(ErrReport *report, CErrSymbols *symbols);
// threadId is the system's id of the thread; a trace needs the current one.
void ErrReportThread(ErrReport *report, CErrSymbols *symbols, uint32_t threadId,
                     const char16_t *name, const ErrContext *context, bool registerDumps);
void ErrReportTrace(ErrReport *report, CErrSymbols *symbols, uint32_t threadId,
                    const ErrContext *context);
void ErrReportLogs(ErrReport *report);
void ErrReportAppendToLog(ErrReport *report);
// Appends the report to the crash log and shows it; exception may be null.
void ErrReportFinish(ErrReport *report, CErrSymbols *symbols, const ErrException *exception,
                     const char *kind, const char *file, int line);
