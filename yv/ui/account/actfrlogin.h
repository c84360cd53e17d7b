// The login frame "ActFrLogin": what the pre-game scene puts in front of
// its landscape while no account is logged in. It owns the login dialog and
// every dialog that may follow a login (e-mail validation, licence
// agreement, matrix card, game-account choice, secondary code), the message
// of the day, the options button, the hide-UI toggle, the bottom bar and the
// age-rating marks, and walks the follow-up steps until the account is
// admitted; then it tells its parent.
//
// The scene creates it as its child 0 with style 0x80 (0x81 in one mode):
//   FrameCreate(scene, 0x80, 0, ActFrLoginProc, nullptr, nullptr);
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t ActFrLoginProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Control messages of the login frame.
enum : uint32_t {
  // param: const char16_t *password. Logs in with the account name typed in
  // the login dialog and this password; nothing without a login dialog.
  LOGIN_FRAME_MSG_SUBMIT_PASSWORD = 79,
};

// Notifications to the parent (FrameNotifyParent ids).
enum : uint32_t {
  // a: const LoginFrameLoggedIn *. Sent once the login passed every
  // follow-up step; the frame has disabled itself.
  LOGIN_FRAME_NOTIFY_LOGGED_IN = 6,
  // a: the rating territory as an intptr_t (the locale's rating when the
  // territory is unknown).
  LOGIN_FRAME_NOTIFY_CREATE_ACCOUNT = 7,
};

// The login block the login client reported (LOGIN_RESULT_BYTES), kept by
// the frame; valid while the frame lives.
enum : uint32_t {
  LOGIN_RESULT_BYTES = 344,
  LOGIN_RESULT_CODE = 0,               // u32, 0 success
  LOGIN_RESULT_ACCOUNT = 4,            // 64 UTF-16 units
  LOGIN_RESULT_SECURITY_CHARACTER = 172,  // 20 UTF-16 units
  LOGIN_RESULT_EULA_VERSION = 312,     // u32, the accepted licence version
  LOGIN_RESULT_MATRIX_FLAG = 328,      // u32, non-zero: the server asks for cells
  LOGIN_RESULT_MATRIX_CELLS = 332,     // 3 x u32, row * 9 + column
};

struct LoginFrameLoggedIn {
  const uint8_t *loginResult;  // LOGIN_RESULT_BYTES
};

// Hands a password to the login frame (LOGIN_FRAME_MSG_SUBMIT_PASSWORD).
void LoginFrameSubmitPassword(uint32_t frame, const char16_t *password);
