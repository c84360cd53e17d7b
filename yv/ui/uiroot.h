// The root frame "Root": the one frame every frame of the game UI lies
// under. It holds the window buttons, the game frame, the UI-wide hot keys,
// the web-address launcher with its warning, the logout confirmation, the
// chat-log feed while no game view runs, two periodic notices, the window
// geometry preferences and the per-pass work (downloads, text, the send
// queue's flush, sound). One root at a time; UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes of the root.
enum : int32_t {
  UI_ROOT_CHILD_OPTIONS = 0,
  UI_ROOT_CHILD_QUIT = 1,
  UI_ROOT_CHILD_GAME = 2,
  UI_ROOT_CHILD_BTN_EXIT = 3,
  UI_ROOT_CHILD_BTN_RESTORE = 4,
  UI_ROOT_CHILD_BTN_MIN = 5,
  UI_ROOT_CHILD_RATING = 6,
  UI_ROOT_CHILD_URL_WARNING = 8,
  UI_ROOT_CHILD_LOGOUT = 9,
};

// Key codes the root takes (OS keys 41 and 72; the rest command codes).
enum : uint32_t {
  UI_KEY_DEBUG_GRAPH = 41,
  UI_KEY_HIDE_UI = 72,
  UI_KEY_QUIT = 135,
  UI_KEY_OPTIONS = 141,
  UI_KEY_SCREENSHOT = 174,
  UI_KEY_LANGUAGE = 187,
  UI_KEY_OPTIONS_GAME = 193,
};

enum : uint32_t {
  UI_MSG_CHAT_LINE = 0x1000007e,  // {channel, coded text}
  UI_MSG_CHAT_SAY = 0x1000007f,    // {channel, message, sender}
  UI_MSG_CHAT_TAGGED = 0x10000080,  // {channel, message, sender, tag}
  UI_MSG_CHAT_PLAYER = 0x10000081,  // {channel, message, player id}
  UI_MSG_CHAR_LIST_SHOWN = 0x10000142,
  UI_MSG_QUIT_DIALOG = 0x1000016c,
  UI_MSG_OPTIONS_DIALOG = 0x1000016d,
  UI_MSG_URL_CANCELLED = 0x1000017c,
  UI_MSG_URL_OPENED = 0x1000017d,
  UI_MSG_LOGOUT_WORD = 0x1000017e,  // param: the word
  UI_MSG_GET_LOGOUT_WORD = 0x10000180,  // extra: uint32_t *
};

// Preferences the root writes or reads.
enum : uint32_t {
  UI_ROOT_PREF_ENUM_UI_SCALE = 6,
  UI_ROOT_PREF_FLAG_WINDOWED = 46,
  UI_ROOT_PREF_FLAG_WARN_URL = 67,
  UI_ROOT_PREF_FLAG_WARN_WIKI = 68,
  UI_ROOT_PREF_VALUE_SCREEN_SIZE_X = 14,
  UI_ROOT_PREF_VALUE_SCREEN_SIZE_Y = 15,
  UI_ROOT_PREF_VALUE_WINDOW_POS_X = 30,
  UI_ROOT_PREF_VALUE_WINDOW_POS_Y = 31,
  UI_ROOT_PREF_VALUE_WINDOW_SIZE_X = 32,
  UI_ROOT_PREF_VALUE_WINDOW_SIZE_Y = 33,
  UI_ROOT_PREF_VALUE_SCREEN_BORDERLESS = 38,
  UI_ROOT_ACCOUNT_FLAG_RATING = 18,
};

// Device modes and metrics the root reads.
enum : uint32_t {
  UI_DEVICE_MODE_FULLSCREEN = 0,
  UI_DEVICE_MODE_WINDOWED = 2,
  UI_DEVICE_METRIC_POS_X = 6,
  UI_DEVICE_METRIC_POS_Y = 7,
  UI_DEVICE_METRIC_WIDTH = 10,
  UI_DEVICE_METRIC_HEIGHT = 11,
  UI_DEVICE_METRIC_BORDERLESS = 16,
};

int32_t UiRootProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The class added on top of the root at its creation: quit and options.
int32_t UiRootCommandProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The rating notice "RatingKorea" (child 6): one picture that stays 3.5
// seconds, then fades out; the mouse passes through it.
int32_t UiRootRatingNoticeProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Opens an http or https address in the browser (minimising a full-screen
// window first) and tells the UI; anything else is refused. url non-empty.
bool UiLaunchUrl(const char *url);

// The window-moved handler of event 34 (stores the window position).
void UiRootOnWindowMoved();
// The network graphs' one-second feed.
void UiRootGraphTick();
