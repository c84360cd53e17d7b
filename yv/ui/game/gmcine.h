// The cinematic effects of the game view: during a cut scene its child 1
// shows letterbox bars, a skip button with the count of players who want
// to skip, subtitles, title cards and full-screen colour fades. It is
// transparent to the mouse and sits above the HUD. Everything it shows
// lives in its children; UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// UI messages it answers besides the cinematic client's and script's.
enum : uint32_t {
  UI_MSG_CINE_BARS = 0x10000078,  // {on}
};

// Its children.
enum : int32_t {
  GM_CINE_CHILD_BUTTON_SKIP = 0,
  GM_CINE_CHILD_IMAGE_BAR_BOTTOM = 1,  // at the frame's y = 0 edge
  GM_CINE_CHILD_IMAGE_BAR_TOP = 2,
  GM_CINE_CHILD_IMAGE_FADE = 3,
  GM_CINE_CHILD_TITLE_CARD = 4,
  GM_CINE_CHILD_TEXT_SKIP_COUNT = 5,
  GM_CINE_CHILD_SUBTITLE = 6,
};

int32_t GmCinematicEffectsProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The height of each letterbox bar for a screen: together the bars leave a
// 1.85:1 picture, at least an eighth and at most half of the screen.
float GmCinematicBarHeight(float screenWidth, float screenHeight);

// A title card as the labels module shows it (label kind 4).
struct GmCinematicTitleCard {
  const char16_t *codedTitle;
  const char16_t *codedSubtitle;
  uint32_t reserved;
  float seconds;
  int32_t position;
};
// The card child 4 of frame shows; false when there is none.
bool GmCinematicGetTitleCard(uint32_t frame, GmCinematicTitleCard *out);

// ---- Seams ----------------------------------------------------------------------
struct GmCinematicServices {
  bool (*privileged)();  // the player may toggle the bars with a key
  uint32_t (*requestSkip)();
};
// Null restores the defaults (the mission and cinematic clients); returns
// the previous services.
const GmCinematicServices *GmCinematicSetServices(const GmCinematicServices *services);
// The real entries, which null restores (start-up installs them).
const GmCinematicServices *GmCinematicDefaultServices();
