// Small controls of the game skin: the animated selection ring, the hint
// panel, the divider line, the header of a collapsible group and a text that
// fades while the mouse is over a sibling.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---- Selection ring ----------------------------------------------------------

enum : uint32_t {
  UI_SELECTION_STYLE_THIN = 0x1000,  // slower, thinner ring
};
int32_t UiCtlAnimSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The ring's texture offset, in [0, 1).
float UiCtlAnimSelectionGetOffset(uint32_t frame);

// ---- Hint panel -----------------------------------------------------------------

// Class flags of the hint's entry.
enum : uint32_t {
  UI_HINT_CLOSE = 0x01,
  UI_HINT_WARNING = 0x02,
  UI_HINT_THIRD_LOOK = 0x04,
  UI_HINT_HIT_CLOSE = 2,  // the frame system's close code
};
int32_t UiCtlHintProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The panel art and close images a look uses.
uint32_t UiCtlHintPanelArt(uint32_t flags);
uint32_t UiCtlHintCloseArt(uint32_t flags);

// ---- Divider ----------------------------------------------------------------------

enum : uint32_t {
  UI_DIVIDER_STYLE_SECOND_ART = 0x1000,
  UI_DIVIDER_STYLE_GAP = 0x2000,
  UI_DIVIDER_STYLE_VERTICAL = 0x4000,
};
int32_t UiCtlDividerProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Group header -------------------------------------------------------------------

// Create argument: the coded group name.
enum : uint32_t {
  UI_GROUP_STYLE_NAME_INERT = 0x1000,   // no expand button, name disabled
  UI_GROUP_STYLE_NAME_NO_MOUSE = 0x2000,
  UI_GROUP_MSG_IS_OPEN = 70,   // extra: uint32_t *
  UI_GROUP_MSG_GET_NAME = 71,  // param: TArray<char16_t> *, the decoded name
  UI_GROUP_MSG_SET_OPEN = 72,  // param: the value
  UI_GROUP_MSG_SET_NAME = 73,  // param: coded text
  UI_GROUP_NOTIFY_TOGGLED = 6,  // a: 1 opened, 0 closed
  UI_GROUP_NOTIFY_DECODED = 7,  // a: the name's word
  UI_GROUP_CHILD_EXPAND = 0,
  UI_GROUP_CHILD_NAME = 1,
};
int32_t UiCtlGroupHeaderProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Shy text -------------------------------------------------------------------------

enum : uint32_t {
  UI_SHY_MSG_WATCH = 78,  // param: the sibling's child code (int32_t)
};
int32_t UiCtlTextShyProc(const FrameMsgHdr *hdr, void *param, void *extra);
