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
