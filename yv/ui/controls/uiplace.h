// The placement frame of the window-layout page: one lies over each movable
// game window while the page is open, draws its outline and title, is
// dragged, resized by eight handles or moved a pixel at a time with the
// arrow keys, moves the real window along and stores the result in the
// window's preference. Beside it the stat line (a name on the left, a boxed
// value on the right) and three small skins of the same look.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create argument of the placement frame: the game window is its sibling
// with that child code.
struct UiCtlPlaceCreate {
  int32_t childCode;
  uint32_t prefId;  // the window's preference
};

enum : uint32_t {
  // Broadcasts the placement frame listens to.
  UI_MSG_LAYOUT_PAGE_CLOSED = 0x10000174,  // the frame destroys itself
  UI_MSG_LAYOUT_PAGE_SHOW = 0x10000175,    // {show}
  // Outline colours.
  UI_PLACE_COLOR_FOCUS = 0xffffff00,
  UI_PLACE_COLOR_HOVER = 0xffffffff,
  UI_PLACE_COLOR_IDLE = 0xffc8c8c8,
  // Hit codes: 4 to 11 the handles (the frame system's sizing codes), 12 move.
  UI_PLACE_HIT_MOVE = 12,
};

int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Whether the placement frame still waits for its window to get a size.
bool UiCtlPlaceIsWaiting(uint32_t frame);

// The stat line's control messages.
enum : uint32_t {
  UI_STAT_MSG_SET_NAME = 70,    // param: coded text
  UI_STAT_MSG_SET_VALUE = 71,   // param: coded text
  UI_STAT_MSG_SET_NUMBER = 72,  // param: the signed value itself
  UI_STAT_CHILD_NAME = 0,
  UI_STAT_CHILD_VALUE = 1,
};
int32_t UiCtlStatProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The boxed value: a text control on a panel, at least 23 units wide.
int32_t UiCtlStatValueProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiCtlStatValueBackProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The coded text a number shows as (text 4, or text 5 with the absolute
// value for a negative one); a scratch text.
const char16_t *UiCtlStatFormatNumber(int32_t value);

// A label in text style 3.
int32_t UiCtlSectionLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A class added to a panel: a title band with the frame's title.
int32_t UiCtlTitledPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A compact skinned "+" button, 16 units wider than its text.
int32_t UiCtlPlusBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);
