// The bundle button of the HUD: shown while the controlled character
// carries a bundle, faded in when one is taken and out when it is gone; a
// click asks the server to drop the bundle.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : int32_t { GM_BUNDLE_CHILD_BUTTON = 0 };

int32_t GmBundleProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ----------------------------------------------------------------------

// What the button asks and sends; the defaults are the character client's.
struct GmBundleServices {
  uint32_t (*controlledAgent)();           // CharCliAgentGetControlled
  uint32_t (*agentBundle)(uint32_t agent);  // CharCliAgentGetBundle
  void (*dropBundle)();                    // CharCliDropBundle
};
// Null restores the defaults; returns the previous table.
const GmBundleServices *GmBundleSetServices(const GmBundleServices *services);
// The real entries, which null restores (start-up installs them).
const GmBundleServices *GmBundleDefaultServices();
