// Network diagnosis: six tests run one after another on the "Diag" thread
// and write what they find into a text report ("NetworkDiag.log" in the
// data folder). On this system there is no dialog: the caller waits for the
// run, and the graphics diagnostics step is reported as skipped.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t DIAG_TESTS = 6;
constexpr const char16_t *DIAG_REPORT_NAME = u"NetworkDiag.log";

// ---- Running a run -----------------------------------------------------

// Runs every test into the report at path and waits for the end; false when
// the report could not be written.
bool DiagRun(const char16_t *path);
// Starts the "Diag" thread; one run at a time.
void DiagStart(const char16_t *path);
// Asks the run to stop: the running command is ended, no further test runs,
// and the report ends "Test canceled".
void DiagRequestCancel();
// Cancels when still running and waits for the thread. True when the
// report was written.
bool DiagStop();
// Waits for the run to end by itself; true when the report was written.
bool DiagWait();

// ---- Commands ------------------------------------------------------------

// Runs argv (argv[0] searched on the PATH, never through a shell) and
// appends its standard output and error to report, whole lines at a time,
// after a line naming the command. A set cancel flag ends the command.
void DiagExec(const char *const *argv, TArray<char> *report, const std::atomic<bool> *cancel);

// ---- Seams -----------------------------------------------------------------

// The command runner; null restores DiagExec. Returns the previous one.
typedef void (*DiagExecProc)(const char *const *argv, TArray<char> *report,
                             const std::atomic<bool> *cancel);
DiagExecProc DiagSetExecProc(DiagExecProc proc);

// The hosts a test visits (a deployment setting): up to 4 names for the
// connect test, one for the others. Null restores the defaults.
void DiagSetTargets(uint32_t test, const char16_t *const *names, uint32_t count);
// Milliseconds a lookup or connection may take before it is cancelled.
void DiagSetTimeout(uint32_t ms);
