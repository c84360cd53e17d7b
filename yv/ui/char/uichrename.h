// The rename dialogs: the plain one (a character the server asks to be
// renamed) and the confirmed one (the player retypes the old name first).
// Each sends its request once, keeps its controls disabled until the login
// client's answer, and on success notifies its parent 6 with a
// CharRenameResult, on cancel 7, then destroys itself. A refusal shows the
// error box and leaves the dialog open. Create argument: a pointer to a
// pointer to the old name. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/net/cli/gcapi.h"

struct CharRenameResult {
  char16_t oldName[GC_CHARACTER_CHARS];
  char16_t newName[GC_CHARACTER_CHARS];
};

int32_t CharRenameProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t CharPaidRenameProc(const FrameMsgHdr *hdr, void *param, void *extra);
