// The game frame "Game": the root's child 2, parent of every screen of the
// game. It decides which screen is up from the mission client's messages
// and the screens' own notifications, and answers the UI state, which is
// never stored but derived from the screens that exist. One game frame at
// a time; UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes of the game frame.
enum : int32_t {
  UI_GAME_CHILD_LOADING = 0,
  UI_GAME_CHILD_ACT_CREATE = 1,
  UI_GAME_CHILD_ACT_EDIT = 2,
  UI_GAME_CHILD_CHAR_CREATE = 3,
  UI_GAME_CHILD_STORE = 4,
  UI_GAME_CHILD_PREGAME = 5,
  UI_GAME_CHILD_GAME_VIEW = 6,  // CONTROL_GAME_VIEW
  UI_GAME_CHILD_SKILL_TEXT_OFFER = 7,
  UI_GAME_CHILD_NET_WAIT = 8,
  UI_GAME_CHILD_RECONNECT_FAILED = 9,
  UI_GAME_CHILD_RECONNECT_LOGIN = 10,
  UI_GAME_CHILD_SERVER_TEXT = 11,
  UI_GAME_CHILD_PARTY_QUESTION = 12,
  UI_GAME_CHILD_TRAVEL_WAIT = 13,
  UI_GAME_CHILD_ERROR_RESULT = 14,
  UI_GAME_CHILD_ERROR_CONNECT = 16,
  UI_GAME_CHILD_ERROR_DISCONNECT = 17,
};

// s_flags.
enum : uint32_t {
  UI_GAME_FLAG_REQUEST = 0x1,
  UI_GAME_FLAG_REQUEST_CHARACTER = 0x2,
  UI_GAME_FLAG_LOGOUT_AFTER = 0x4,
  UI_GAME_FLAG_LEAVING = 0x8,
};

// UI messages the game frame handles or sends.
enum : uint32_t {
  UI_MSG_GAME_VIEW_START = 0x10000013,
  UI_MSG_PLAY_STATE = 0x10000050,  // {in play, second word}
  UI_MSG_LOADING_DISMISS = 0x10000075,
  UI_MSG_CHECK_DISCONNECT = 0x1000008d,
  UI_MSG_LEAVE_GAME = 0x1000009b,  // {leave, to character selection}
  UI_MSG_PARTY_QUESTION = 0x1000013c,
  UI_MSG_PREGAME_SHOWN = 0x10000143,
  UI_MSG_QUERY_DISCONNECT = 0x10000167,
  UI_MSG_QUERY_DISCONNECT_FIRST = 0x10000168,
  UI_MSG_ENTER_WITH_LOGIN = 0x1000016f,
  UI_MSG_GAME_GET_STATE = 0x10000170,  // extra: uint32_t *state
  UI_MSG_TRAVEL_CANCELLED = 0x10000171,
  UI_MSG_TRAVEL_549 = 0x10000176,
  UI_MSG_TRAVEL_KEY = 0x10000177,
  UI_MSG_TRAVEL_HOME = 0x10000178,
  UI_MSG_TRAVEL_SIMPLE = 0x10000179,
  UI_MSG_TRAVEL_DISTRICT = 0x1000017a,
};

// Messages to the screens.
enum : uint32_t {
  UI_SCREEN_MSG_DISMISS = 70,     // loading screen; pre-game: character creation gone
  UI_SCREEN_MSG_CREATE_PREP = 71,
  UI_SCREEN_MSG_PREGAME_SCREEN = 78,  // pre-game: 3, 2, 1 for its screens, else 5
  UI_SCREEN_MSG_AUTO_LOGIN = 79,  // UiAutoLogin
  UI_SCREEN_MSG_LOGIN_DONE = 80,
  UI_SCREEN_MSG_REFRESH = 82,
  UI_SCREEN_MSG_ACTIVE = 83,  // param: the word
};

// Message-box messages.
enum : uint32_t {
  UI_MSGBOX_QUERY_CHECK = 71,
  UI_MSGBOX_TEXT = 72,
  UI_MSGBOX_LABEL_2 = 73,
  UI_MSGBOX_SET_CHECK = 74,
  UI_MSGBOX_CHECK_LABEL = 75,
  UI_MSGBOX_LABEL_4 = 76,
  UI_MSGBOX_LABEL_5 = 77,
  UI_MSGBOX_LABEL_6 = 78,
};

// A screen's pick of a character (pre-game and character creation).
struct UiCharacterRecord {
  uint8_t guid[16];
  const char16_t *name;
  uint32_t mapId;
  uint32_t friendStatus;
  uint32_t summaryKind;
  const uint8_t *summary;
  uint32_t summaryBytes;
};

// The pre-game screen's login result.
struct UiLoginResult {
  uint8_t accountKey[16];
  const char16_t *name;
  uint32_t accountWords[4];
};

struct UiAutoLogin {
  const char16_t *account;
  const char16_t *password;
  const char16_t *character;
};

// The store's create parameter.
struct UiStoreParam {
  uint32_t a, b, c;
};

// Payload of UI_MSG_TRAVEL_DISTRICT.
struct UiDistrictTravel {
  uint32_t mapId;
  int32_t territory;
  int32_t language;
  uint32_t district;
};

struct UiPartyQuestion {
  uint32_t index;
  const char16_t *text;
};

// The screens and dialogs of the game frame live above the shell: each
// module installs its procedure (start-up installs the network-wait
// dialog's). Each setter returns the previous procedure.
// The loading screen; created with a UiLoadingParam.
FrameProc UiGameSetLoadingProc(FrameProc proc);
// The game view; its create argument points to the mission-connect flags.
FrameProc UiGameSetGameViewProc(FrameProc proc);
// The pre-game scene; created with the account text.
FrameProc UiGameSetPregameProc(FrameProc proc);
// The concise-skill-text offer.
FrameProc UiGameSetSkillTextOfferProc(FrameProc proc);
// The account creation and account edit wizards.
FrameProc UiGameSetActCreateProc(FrameProc proc);
FrameProc UiGameSetActEditProc(FrameProc proc);
// The character-creation wizard.
FrameProc UiGameSetCharCreateProc(FrameProc proc);
// The store (child 4): created with a UiStoreParam.
FrameProc UiGameSetStoreProc(FrameProc proc);
// The network-wait dialog of a connect or a travel.
FrameProc UiGameSetNetCancelProc(FrameProc proc);

// The message boxes of the root and the game frame: the toolkit's box,
// with the game's dialog skin (which lives above the shell) added once
// start-up installs it. Returns the previous ones; null: the toolkit's box
// without a skin.
struct UiMsgBoxProcs {
  FrameProc box;
  FrameProc skin;  // null: none
};
const UiMsgBoxProcs *UiGameSetMsgBoxProcs(const UiMsgBoxProcs *procs);
// A message box under parent showing the coded text (null: none yet).
uint32_t UiGameCreateMsgBox(uint32_t parent, int32_t code, uint32_t style, const char16_t *text);
// Sets a message-box label (UI_MSGBOX_LABEL_*, UI_MSGBOX_CHECK_LABEL) to a
// text id.
void UiGameMsgBoxLabel(uint32_t box, uint32_t message, uint32_t textId);

// What 0x1000010f leaves the loading screen as its create parameter.
struct UiLoadingParam {
  uint32_t mapId;
  uint32_t sameMap;
  uint32_t report;
};

int32_t UiGameProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The UI state (UI_STATE_NONE without a game frame).
uint32_t UiGameGetState();

// Enters a map with a character: chooses the connect record from the map,
// the key, the options and the summary, then connects or travels.
void UiGameEnterMap(uint32_t frame, uint32_t mapId, const uint8_t key[16], uint32_t friendStatus,
                    uint32_t summaryKind, const uint8_t *summary, uint32_t summaryBytes);

// The last connect record: kind 0 join by key, 1 go to a map, 2 simple
// travel, 3 none.
struct UiConnectRecord {
  uint8_t key[16];
  uint32_t district;
  int32_t language;
  uint32_t mapId;
  int32_t territory;
  uint32_t kind;
};
const UiConnectRecord &UiGameLastTravel();
uint32_t UiGameFlags();
