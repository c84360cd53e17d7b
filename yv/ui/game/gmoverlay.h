// Two small children of the game view: the screen overlay, a coloured
// rectangle flashed over the view when a service asks for one, and the
// performance display "Perf", frame and network figures as text plus the
// sound system's performance graph (only with the "-perf" flag). UI thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create argument of the overlay: words 1 and 2 give the quad's size.
struct GmOverlayCreate {
  uint32_t color;  // ARGB
  uint32_t width;
  uint32_t height;
};

enum : int32_t { CONTROL_OVERLAY = 9 };

int32_t GmOverlayProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A new overlay over the view for each request: it starts at half opacity
// and fades out over a quarter second, and the fade's end destroys it.
uint32_t GmOverlayShow(uint32_t view, const GmOverlayCreate &create);

int32_t GmPerfProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- State, for tests ------------------------------------------------------------
// The shared graph and text timer exist while at least one "Perf" frame does.
bool GmPerfGraphOpen();
bool GmPerfTimerArmed();
uint32_t GmPerfFrameCount();
