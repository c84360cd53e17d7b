// The update flow's program step, shared with its tests.
#pragma once

#include <cstdint>

#include "net/filecli/filecli.h"

enum DnApplyResult : uint32_t {
  DN_APPLY_DONE,     // installed, or the self-patch step took over
  DN_APPLY_FAILED,   // the install could not be written
  DN_APPLY_REFUSED,  // no valid release signature: nothing was run
};

// The program file as served: the program's bytes, its build number, the
// release signature over those two, then the signature's byte count (the
// numbers 32-bit little-endian). False when the trailer does not fit.
bool DnSplitSignedProgram(const uint8_t *data, uint32_t bytes, uint32_t *imageBytes,
                          uint32_t *build, const uint8_t **signature, uint32_t *sigBytes);
DnApplyResult DnApplyProgram(uint32_t programFileId);

// Whether the files the login screen needs can still come. The start-up
// waits while the file client makes headway; it gives up on a connect
// failure, on a finished fetch that left a file out, and after
// DN_FILES_NO_HEADWAY_MS in which neither the connection state nor any
// download counter moved (no server answers, or the one that does cannot
// name or send the files).
enum DnFilesVerdict : uint32_t {
  DN_FILES_HERE,
  DN_FILES_WAIT,
  DN_FILES_UNAVAILABLE,
};
constexpr uint32_t DN_FILES_NO_HEADWAY_MS = 30000;
struct DnFilesWatch {
  bool started = false;
  EFileCliState state = FILECLI_STATE_LOOKING_UP;
  FileCliProgress progress = {};
  uint32_t sinceMs = 0;  // when the file client last made headway
};
// missing: the needed files the archive lacks; state: of the fetch for
// them (FILECLI_STATE_COMPLETE once it ended), or the connection state
// while none was made.
DnFilesVerdict DnJudgeStartupFiles(DnFilesWatch *watch, uint32_t missing, EFileCliState state,
                                   const FileCliProgress *progress, uint32_t nowMs);
// The error text shown then.
extern const char DN_FILES_UNAVAILABLE_TEXT[];
// The flow's clock in milliseconds; null restores the real one.
void DnSetUpdateClockForTest(uint32_t (*now)());
