// What the download module's units share, and the seams its tests use.
#pragma once

#include <cstdint>
#include <string>

// The archive interface counted for the file client while it runs.
void DnStartFileClient(uint32_t hostFlags);
void DnStopFileClient();
// The start-up's own archive user, counted by DnOpenArchive.
void DnReleaseStartupUser();
// The base ids of a manifest (0 to 2).
const uint32_t *DnGetManifest(uint32_t manifest, uint32_t *count);

// Shows the error window with text and waits for the player.
void DnReportError(const char *text);

// The error text for an archive that would not open, naming its path as
// the system writes it.
std::string DnArchiveOpenFailedText(const char16_t *path);

// ---- Tests ----------------------------------------------------------------

// Forgets every request, list, batch and callback; enabled, mode 0.
void DnResetForTest();
uint32_t DnPendingCount(bool extra);
uint32_t DnPendingSequence(bool extra, uint32_t index);
// Another archive path in place of the one beside the executable (null:
// back to that one).
void DnSetArchivePathForTest(const char16_t *path);
// Milliseconds between the archive open's attempts.
void DnSetArchiveRetryMsForTest(uint32_t ms);
// Takes the program bytes (signature checked) in place of the self-patch
// or install step, so that a test process is not replaced.
typedef bool (*DnApplyProc)(const void *bytes, uint32_t count, const char16_t *target, bool install);
void DnSetApplyProcForTest(DnApplyProc proc);
// Takes the error window's text in place of the window (null: the window).
typedef void (*DnErrorProc)(const char *text);
void DnSetErrorProcForTest(DnErrorProc proc);
// The archive's auto-commit as last set through the module.
bool DnArchiveAutoCommitForTest();
// The program file id compiled into this build, as the flow compares it.
void DnSetProgramFileIdForTest(uint32_t fileId);
