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

// ---------------------------------------------------------------------------
// Crash dialog and report mail

// The dialog's ten texts, by index: send button, don't-send button, three
// explanations, the reply check box, the sent and failed messages, the
// countdown ("%u" seconds) and the details button. The pointers are kept,
// not the texts; an index of ERR_DIALOG_TEXTS or more is ignored.
constexpr uint32_t ERR_DIALOG_TEXTS = 10;
void ErrSetDialogText(uint32_t index, const char *text);
const char *ErrGetDialogText(uint32_t index);
// The account's e-mail address, mailed only when the player ticks the box.
void ErrSetReplyAddress(const char16_t *address);
// The account name (the e-mail address the player logs in with) as that
// reply address: kept as UTF-8, at most 127 bytes and the terminator (cut
// before a character that would not fit). Until it is set the sender's
// own address stands there. Null changes nothing.
void ErrSetAccountName(const char16_t *name);
// The mail endpoint, "host:port" (port 25 without the colon). A setting of
// the player's: nothing is mailed to any address built into the program.
void ErrSetMailServer(const char *server);

// The mail thread's handle; null when none was started.
struct ErrMail;
constexpr uint32_t ERR_MAIL_STILL_ACTIVE = 259;
constexpr uint32_t ERR_MAIL_SERVER_TIMEOUT_MS = 60000;

// Starts a thread that mails the report to server ("host:port"). The mail
// block is carved from the end of the report's text area (textBytes bytes
// at reportText), which cuts a report that reaches that far. With
// synchronous the mail is sent on the calling thread before this returns.
ErrMail *ErrMailStart(const char *title, const char *server, const char *kind, const char *file,
                      int line, const char *notesUtf8, uint32_t textBytes, char *reportText,
                      bool synchronous, bool includeReply);
// True with *exitCode 0 when mail is null; otherwise true once the thread
// ended, with its exit code (0 sent, 1 failed).
bool ErrMailIsDone(ErrMail *mail, uint32_t *exitCode);
// Cancels a running send by closing its socket, then waits for the thread
// and frees the handle. Nothing for null.
void ErrMailKill(ErrMail *mail);

// The window layer shows the dialog; without it (headless, or before the
// window layer starts) no dialog is shown and nothing is mailed.
struct ErrDialogUi {
  // Shows the report and asks the player; true when the player chose to
  // send it. notes receives the player's notes in UTF-8 (empty when none),
  // includeReply whether the reply address goes with them.
  bool (*ask)(const char *title, const char *report, char *notes, uint32_t notesBytes,
              bool *includeReply);
  // Puts the countdown on the send button; true when the player pressed
  // it (which cancels the send). May be null.
  bool (*countdown)(const char *text);
  // A message box with the title; returns when the player closes it.
  void (*message)(const char *title, const char *text);
};
void ErrSetDialogUi(const ErrDialogUi *ui);
// Runs the dialog on the calling thread until it closes.
void ErrDialogShow(const char *title, const char *kind, const char *file, int line,
                   uint32_t textBytes, char *reportText);

// ---------------------------------------------------------------------------
// Deadlock report

// Appends a report of every listed thread to the crash log; the caller holds
// the thread list's lock. Each thread writes its own section (registers,
// code, trace and stack) when the system lets it be interrupted; a thread
// that does not answer is listed with its name only. Installed as the
// executive's deadlock writer before main.
template <class T> class TList;
struct ThreadRec;
void ErrDeadlockReport(TList<ThreadRec> *threads);
