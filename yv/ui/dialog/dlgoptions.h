// The options window: a tabbed dialog whose pages set the player's
// preferences (general, graphics, sound, key bindings, window layout). The
// root frame creates it; it builds the build-number line and the page
// control, opens on the page the player last chose, keeps its own position
// in a window preference and tells the placement frames of the game
// windows whether the window-layout page is showing. Every page applies and
// stores each change at once; there is no Apply button.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Style bits the root frame gives the window.
enum : uint32_t {
  DLG_OPTIONS_STYLE_PREGAME = 0x1000,  // outside the game: no key or layout page
  DLG_OPTIONS_STYLE_LAYOUT = 0x2000,   // opened on the window-layout page
};

enum : int32_t {
  DLG_OPTIONS_CHILD_BUILD = 0,
  DLG_OPTIONS_CHILD_PAGES = 1,
};

// Page codes, in tab order.
enum : int32_t {
  DLG_OPTIONS_PAGE_GENERAL = 0,
  DLG_OPTIONS_PAGE_GRAPHICS = 1,
  DLG_OPTIONS_PAGE_SOUND = 2,
  DLG_OPTIONS_PAGE_KEYS = 3,
  DLG_OPTIONS_PAGE_LAYOUT = 4,
  DLG_OPTIONS_PAGES = 5,
};

// Window preferences of the window's position.
enum : uint32_t {
  DLG_OPTIONS_PREF_WINDOW_GAME = 69,
  DLG_OPTIONS_PREF_WINDOW_PREGAME = 70,
};

// No create argument.
int32_t DlgOptionsProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The page the player last chose; it outlives the window.
int32_t DlgOptionsGetLastPage();
void DlgOptionsSetLastPage(int32_t page);

// ---------------------------------------------------------------------------
// The pages. Outside the game, the pages only the game offers are
// unavailable tabs.

int32_t DlgOptGeneralProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t DlgOptGrProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t DlgOptSoundProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t DlgKeyProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t DlgCustomizeProc(const FrameMsgHdr *hdr, void *param, void *extra);
