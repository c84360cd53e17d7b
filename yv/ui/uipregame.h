// The pre-game scene "UiPregame": the full-screen frame the game frame
// keeps as its child 5 while no game runs. It draws a fixed landscape with
// a sky, lights and fog, stands the focused character (or the one being
// created) on a spot of it, moves a damped orbit camera between the wide
// login view and close character views, and owns the pre-game screens: the
// login frame (child 0), the character select window (child 1), the
// character-type chooser (child 2) and the download status (child 3).
// One scene at a time; UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

int32_t UiPregameProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : int32_t {
  PREGAME_CHILD_LOGIN = 0,
  PREGAME_CHILD_SELECT = 1,
  PREGAME_CHILD_CHOOSER = 2,
  PREGAME_CHILD_DOWNLOAD = 3,
};

// Control messages (from the shell and the character-creation window).
enum : uint32_t {
  PREGAME_MSG_LEAVE_CREATION = 70,
  PREGAME_MSG_PREPARE_CREATION = 71,
  PREGAME_MSG_CREATION_HEIGHT = 72,   // extra: float *
  PREGAME_MSG_CREATION_EXTENT = 73,   // extra: float[2]
  PREGAME_MSG_SET_APPEARANCE = 74,    // param: the appearance word
  PREGAME_MSG_SET_EQUIP_ITEM = 75,    // param: uint32_t[2] {item, equip slot}
  PREGAME_MSG_FOCUS_CREATION = 76,    // param: flag
  PREGAME_MSG_GET_CREATION_SLOT = 77,  // extra: uint32_t *
  PREGAME_MSG_GET_STATE = 78,         // answers the state; extra: uint32_t * (may be null)
  PREGAME_MSG_AUTO_LOGIN = 79,        // param: const UiAutoLogin *
  PREGAME_MSG_LOGIN_DONE = 80,
  PREGAME_MSG_SET_CAMERA_MODE = 81,   // param: the mode
  PREGAME_MSG_REFRESH = 82,
  PREGAME_MSG_ACTIVE = 83,            // param: uint32_t *show
};

// What message 78 answers.
enum : uint32_t {
  PREGAME_STATE_LOGIN = 1,
  PREGAME_STATE_CHAR_LIST = 2,
  PREGAME_STATE_CHOOSER = 3,
  PREGAME_STATE_NONE = 5,
};

// Notifications to the shell.
enum : uint32_t {
  PREGAME_NOTIFY_CREATE_ACCOUNT = 6,
  PREGAME_NOTIFY_EDIT_ACCOUNT = 7,
  PREGAME_NOTIFY_EDIT_ACCOUNT_LOGIN = 9,
  PREGAME_NOTIFY_STORE = 10,      // the store's three-word creation record
  PREGAME_NOTIFY_LOGGED_IN = 11,  // const UiLoginResult *
  PREGAME_NOTIFY_PLAY = 12,       // const UiCharacterRecord *
  PREGAME_NOTIFY_CHAR_TYPE = 14,
};

enum : uint32_t {
  UI_MSG_PREGAME_CHAR_LIST = 0x10000142,
  UI_MSG_PREGAME_LOGIN_VIEW = 0x10000143,
};

// ---- Seams ------------------------------------------------------------------
// Neighbours that are not part of the scene's own libraries: the chooser
// and the download status control (their procedures; null: not created),
// the downloader, the archive and the sounds. The defaults call the real
// services; tests replace entries.
struct PregameHost {
  FrameProc chooserProc;
  FrameProc downloadStatusProc;
  void (*requestFiles)(uint32_t count, const uint32_t *fileIds, uint32_t flags);
  bool (*fileInArchive)(uint32_t fileId);
  void (*playSound)(uint32_t fileId, uint32_t flags);
  // The profession field of a composite item id.
  uint32_t (*compositeProfession)(uint32_t compositeId);
  // Builds the composites whose parts are waiting.
  void (*runPendingComposites)();
};
PregameHost *PregameHostGet();
void PregameHostReset();
