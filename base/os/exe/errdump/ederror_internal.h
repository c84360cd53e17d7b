#pragma once

#include <ucontext.h>

#include "base/os/exe/errdump/ederror.h"

struct ErrContext {
  ucontext_t uc;
};

// The extra report text: every section added so far, terminated.
const char *ErrExtraText(uint32_t *bytes);
// Appends as much of the extra report text as fits.
void ErrReportAppendExtra(ErrReport *report);
// The system's id of the calling thread.
uint32_t ErrThreadId();
// Writes text to standard error, whole.
void ErrWriteStderr(const char *text, uint32_t bytes);

// The crash dialog's state, on the reporting thread's stack.
struct ErrDialog {
  uint32_t nextServer;
  ErrMail *mail;
  uint32_t deadlineMs;
  uint32_t shownSeconds;  // last shown on the send button, ~0 before any
  bool timerRunning;
  bool ended;
  bool sendButtonHidden;
  const char *kind;
  const char *file;
  int line;
  uint32_t textBytes;
  char *reportText;
  const char *title;
  // The player's choices, read when a send starts.
  bool includeReply;
  char notes[1536];
};
// The system's millisecond tick.
uint32_t ErrTickMs();
// Starts the next server's send; false when every server was tried.
bool ErrDialogSend(ErrDialog *dialog);
// The 50 ms timer while sending: countdown, then success, failure or the
// next server.
void ErrDialogTimer(ErrDialog *dialog);
void ErrDialogCountdown(ErrDialog *dialog);
// The servers tried in order ("host:port" and the send's deadline).
struct ErrMailServer {
  const char *server;
  uint32_t timeoutMs;
};
uint32_t ErrMailServerCount();
const ErrMailServer *ErrMailServerGet(uint32_t index);
