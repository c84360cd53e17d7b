// The party window: a floating frame of the game view with one body chosen
// by the map (the formation in an outpost, the roster in a scroll view
// elsewhere, the observe panel while observing). It titles and tints
// itself, fits itself to its body and passes a few messages between the
// game view and the body. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Body children.
  PT_FRAME_CHILD_ROSTER_VIEW = 0,
  PT_FRAME_CHILD_FORMATION = 1,
  PT_FRAME_CHILD_OBSERVE = 2,
  // Messages from the game view; 70 asks (out u32) how the body is laid out.
  PT_FRAME_MSG_PLACEMENT = 70,
  PT_FRAME_MSG_ENTER = 71,    // to the formation as its 72
  PT_FRAME_MSG_OBSERVE = 72,  // to the observe panel as its 71
  PT_FRAME_MSG_WAITING = 73,  // to the formation as its 73
  // Notifications to the game view.
  PT_FRAME_NOTIFY_CLOSE = 6,         // a: the close query's out pointer
  PT_FRAME_NOTIFY_OBSERVE = 7,       // a: the observe panel's data
  PT_FRAME_NOTIFY_SELECT_MISSION = 8,  // a: the formation's record
  // Body messages: the formation's and the observe panel's roster height
  // (out float), and whether a roster view changed (out u32).
  PT_BODY_MSG_OBSERVE_HEIGHT = 70,
  PT_BODY_MSG_CHANGED = 71,
  PT_BODY_MSG_FORMATION_HEIGHT = 71,
  // A scroll view tells its parent that its page may have changed size.
  PT_VIEW_NOTIFY_PAGE = 0x7fffffff,
  PT_TEXT_TITLE = 1207,
  PT_TEXT_TITLE_COUNT = 52068,
};

int32_t PtFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Tints a window of the game UI dialog class with the team colour of party.
void PtFrameSetTint(uint32_t frame, uint32_t party);
void PtFrameUpdateTitle(uint32_t frame);
// Sizes the window to its body; the minion window uses it as well.
void PtFrameFitToContent(uint32_t frame);

// ---- Seam ------------------------------------------------------------------
// The bodies this window creates that live elsewhere; null members make no
// body of that kind.
struct PtFrameBodyProcs {
  FrameProc formation;  // the outpost's formation panel
  FrameProc observe;    // the observe panel
};
// Kept by pointer; null puts the defaults back. Returns the table before.
const PtFrameBodyProcs *PtFrameSetBodyProcs(const PtFrameBodyProcs *bodies);
