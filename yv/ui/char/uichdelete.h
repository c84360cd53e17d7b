// The delete dialog: the player confirms a character's deletion by typing
// its name. It only confirms: the select window sends the request. Create
// argument: a pointer to a pointer to the name. Notifies its parent 6 with
// the name (confirmed) or 7 (cancelled), then destroys itself.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t CharDeleteProc(const FrameMsgHdr *hdr, void *param, void *extra);
