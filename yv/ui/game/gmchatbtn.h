// The chat window's state-switch button and its tab strip. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CHAT_BTN_CHILD_CODE = 0,
  GM_CHAT_PAGE_CHILD_CODE = 5,
  GM_CHAT_BTN_ART = 143014,      // two 40 x 32 images in a 64 x 64 art
  GM_CHAT_TAB_ART = 134756,      // a 32 x 32 grid art
  GM_CHAT_BTN_STATE_NONE = 3,    // draws nothing
  GM_CHAT_BTN_MSG_SET_STATE = 81,   // param: 0 to 3 (value)
  GM_CHAT_PAGE_MSG_SET_VALUE = 79,  // param: the value
};

// The game-skinned button with one of its two images by state.
int32_t GmChatBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The game's tab strip whose tabs are GmChatTabButtonProc; transparent to
// the mouse itself.
int32_t GmChatPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmChatTabButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
