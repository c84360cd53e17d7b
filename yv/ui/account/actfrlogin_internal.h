// The login frame's insides, shared with its dialogs and tests.
#pragma once

#include <cstdint>

#include "engine/frame/frcontent.h"
#include "yv/ui/account/actfrlogin.h"

// The dialogs the login frame opens; dialog d is its child d + 10.
enum : uint32_t {
  DLG_EULA = 0,
  DLG_LOGIN = 1,
  DLG_MATRIX_CARD = 2,
  DLG_CHANGE_EMAIL = 3,
  DLG_VALIDATION_ERROR = 4,
  DLG_CHOOSE_ACCOUNT = 5,
  DLG_SECONDARY_AUTH = 6,
  LOGIN_DIALOGS = 7,
};

struct LoginFrameState {
  int32_t ratingTerritory;  // -1 while unknown
  int32_t localeRating;     // 1 for a Korean user locale
  uint8_t loginResult[LOGIN_RESULT_BYTES];
  uint32_t emailStatus;
  uint32_t matrixCells[3];
  LoginFrameLoggedIn loggedIn;
};

// Creates dialog `dialog` as the frame's child dialog + 10 (asserts it is
// new and below LOGIN_DIALOGS).
uint32_t LoginFrameOpenDialog(uint32_t frame, uint32_t dialog, void *createParam);

// The background art for a frame size and the two languages: centred and
// hanging from the top edge, moved up by the offset.
struct LoginBackground {
  uint32_t art;
  int32_t width, height, offset;
  FrameRect rect;
};
LoginBackground LoginFrameCalcBackground(float width, float height, uint32_t textLanguage,
                                         uint32_t osLanguage);
