// Two small windows of the game view.
//
// The animation monitor ("AnimMonitor", child 0 of the view): a diagnostic
// window listing, one row per agent, the agent id, its name, the animation
// sequence and the animation its view reports. The view creates it with the
// first report; it takes the later ones and the agents' removals itself.
// Closing it hides it; the next report that adds a row shows it again.
//
// The server text popup: a fading popup mirroring the text lines the
// character client keeps for the player. It is the standing entry of the
// view's "Blurb" queue: it fades in when a line arrives (the first line of
// an empty popup with a sound) and out by itself after 21 seconds.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct CharCliAnim;

enum : uint32_t {
  GM_MSG_ANIM_REPORT = 0x10000015,  // const GmAnimReport *
  GM_MSG_ANIM_GONE = 0x10000016,    // the agent id
  // The popup's lines: added {coded text, flags}, and the list cleared.
  GM_MSG_TEXT_LINE_ADDED = 0x10000147,
  GM_MSG_TEXT_LINES_CLEARED = 0x10000148,
  GM_TEXT_LINE_HEADING = 0x1,
  GM_TEXT_LINE_REPLACES = 0x2,
  // The popup's arrival sound.
  GM_TEXT_POPUP_SOUND = 144773,
};

enum : int32_t {
  GM_ANIM_CHILD_HEADER_FIRST = 0,  // to 3
  GM_ANIM_CHILD_DIVIDER = 4,
  GM_ANIM_CHILD_VIEW = 5,
  GM_TEXT_POPUP_CHILD_LIST = 0,
};

struct GmAnimReport {
  uint32_t agent;
  const char16_t *name;       // coded
  const char16_t *sequence;   // coded
  const char16_t *animation;  // coded
};

// Create argument: the first report, or null.
int32_t GmAnimMonitorProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The monitor's rows; create argument: const GmAnimReport *.
int32_t GmAnimRowProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The row list inside the monitor's view.
uint32_t GmAnimMonitorGetList(uint32_t monitor);

int32_t GmTextPopupProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Queues the popup as the blurb queue's standing entry.
void GmTextPopupAddStanding(uint32_t blurbQueue);

// ---- Seam ------------------------------------------------------------------------
// The defaults are the real entries; tests install fakes, null restores.
struct GmTextPopupServices {
  bool (*lineEnum)(uint32_t *cursor, CharCliAnim *out);  // CharCliAnimEnum
  void (*playSound)(uint32_t fileId);                    // UiPlaySound of the file
};
const GmTextPopupServices *GmTextPopupSetServices(const GmTextPopupServices *services);
// The real entries, which null restores (start-up installs them).
const GmTextPopupServices *GmTextPopupDefaultServices();
const GmTextPopupServices &GmTextPopupSvc();
// The default of playSound.
void GmTextPopupPlaySound(uint32_t fileId);
