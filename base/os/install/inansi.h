// Starting a file or address the way the desktop shell would, for the
// installer.
#pragma once

#include <cstdint>

constexpr uint32_t SEE_MASK_UNICODE = 0x4000;

struct InShellExecuteInfo {
  uint32_t fMask;               // must hold SEE_MASK_UNICODE
  const char16_t *lpVerb;       // "open"; "runas" has no form here and fails
  const char16_t *lpFile;       // a program, or an http or https address
  const char16_t *lpParameters; // words for a program, split as a command line is; may be null
  const char16_t *lpDirectory;  // the program's working folder; may be null
  int32_t nShow;
};

// cmd, its verb and the UNICODE flag are asserted ("cmd", "cmd->lpVerb",
// "cmd->fMask & SEE_MASK_UNICODE"). A program is started with an argument
// vector, an address through the desktop's opener; no shell is involved.
// True when it started.
bool InShellExecuteEx(const InShellExecuteInfo *cmd);
