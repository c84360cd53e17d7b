/*
 * Runs the root frame of the game's UI: UiGameProc receives frame, mission client and travel
 * messages and answers them by creating and destroying child screens under s_gameFrame. No
 * separate state variable exists; UiGameGetState derives the state from which children are alive,
 * with s_flags adding what the player has asked for. Travel requests become a UiConnectRecord and
 * pass through ConnectOrTravel, which either moves a connected party or opens a new connection.
 * The replies come back as redirect, load map, game view start, connect result or disconnect
 * messages. Screen procedures have to be installed through the setters at the end before the
 * screen concerned is opened.
 */
#include "yv/ui/uigame.h"

#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uireconnect.h"
#include "yv/ui/uistate.h"

namespace {

enum : uint32_t {
  // Doubles as the upper bound of valid map ids: UiGameEnterMap replaces a map id of 877 or more
  // with map 0.
  GAME_MAP_NONE = 877,
  GAME_MAP_TRAVEL_549 = 549,
  GAME_TEXT_OK = 23,
  GAME_TEXT_YES = 25,
  GAME_TEXT_NO = 26,
  GAME_TEXT_RECONNECT_FAILED = 47342,
  GAME_TEXT_RECONNECT_RESULT = 47343,
  GAME_TEXT_RECONNECT_LOGIN = 47344,
  GAME_TEXT_RECONNECT_ERROR = 47358,
  GAME_TEXT_ACCOUNT_EDIT = 1260,
  GAME_TEXT_LANGUAGE_REFUSED = 1382,
  GAME_URL_ACCOUNT = 48,
  GAME_ERROR_CONNECT = 29,
  GAME_ERROR_DISCONNECT = 31,
  GAME_ERROR_RECORD_WORDS = 21,
  GAME_PREF_TERRITORY = 21,
  GAME_PREF_DISTRICT_LANGUAGE = 3,
  GAME_PREF_DISTRICT_TERRITORY = 4,
  GAME_PREF_LAST_LANGUAGE = 5,
  GAME_PREF_LAST_TERRITORY = 6,
  GAME_ACCOUNT_FLAG_SKILL_TEXT = 37,
  GAME_SKILL_ICON_KEEP = 100,
  GAME_TERRITORIES = 7,
  GAME_TERRITORY_INTERNATIONAL = (uint32_t)-2,
};

// Counts live game frames. It goes from 0 to 1 in OnCreate and back in OnDestroy, so a second game
// frame trips the check.
uint32_t s_instance;
// Parent of the screens here; 0 outside the frame's life, which makes UiGameGetState answer
// UI_STATE_NONE.
uint32_t s_gameFrame;
// UI_GAME_FLAG_ bits. REQUEST marks an enter-game request in progress, LEAVING and LOGOUT_AFTER
// record how the player chose to leave. ShowPregame, BackToCharacterSelect and OnRedirect reset
// the whole word.
uint32_t s_flags;
// Taken from the last map that loaded. Bit 0 decides who dismisses the loading screen: clear,
// OnGameViewStart does it; set, it waits for UI_MSG_LOADING_DISMISS.
uint32_t s_missionConnectFlags;
uint32_t s_downloadMode;
uint32_t s_downloadModeFrameCount;
// True while a chosen download mode still waits for its tick; keeps registering and unregistering
// in pairs.
bool s_tickSubscribed;
// Kept so that a confirmed party question can repeat the travel. The last value is the kind: 0
// goes by key, 1 by map, 2 carries no destination. The initial 3 matches no case in
// ConnectOrTravel, so no request would go out for it.
UiConnectRecord s_lastTravel = {{}, 0, -1, GAME_MAP_NONE, -3, 3};
FrameProc s_loadingProc;
FrameProc s_gameViewProc;
FrameProc s_pregameProc;
FrameProc s_skillTextOfferProc;
FrameProc s_actCreateProc;
FrameProc s_actEditProc;
FrameProc s_charCreateProc;
FrameProc s_storeProc;
FrameProc s_netCancelProc;
const UiMsgBoxProcs DEFAULT_MSG_BOX_PROCS = {DlgMsgProc, nullptr};
// Never null: UiGameSetMsgBoxProcs puts the defaults back when given null.
const UiMsgBoxProcs *s_msgBoxProcs = &DEFAULT_MSG_BOX_PROCS;

const UiShellServices &Svc() {
  return UiShell();
}

bool KeyIsZero(const uint8_t key[16]) {
  for (uint32_t i = 0; i < 16; ++i)
    if (key[i])
      return false;
  return true;
}

// A child counts for the state only while it lives and is not on its way out.
uint32_t LiveChild(uint32_t frame, int32_t code) {
  uint32_t child = FrameGetChild(frame, code);
  return child && !FrameIsDestroying(child) ? child : 0;
}

// Unlike LiveChild, this also returns a child that is already being destroyed.
uint32_t Child(int32_t code) {
  return FrameGetChild(s_gameFrame, code);
}

void DestroyChild(int32_t code) {
  if (uint32_t child = Child(code))
    FrameDestroy(child);
}

// Blocks or frees the screens underneath a wait box. The wait boxes are not in the list, so their
// cancel button keeps working.
void EnableScreens(bool enable) {
  for (int32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_GAME_VIEW})
    if (uint32_t child = Child(code))
      FrameEnable(child, enable);
}

// Every screen's module installs its procedure; the client links them all.
uint32_t CreateScreen(int32_t code, FrameProc proc, uint32_t style, void *param) {
  ASSERT_MSG(proc, "screen procedure installed");
  return FrameCreate(s_gameFrame, style, code, proc, param, nullptr);
}

// A message box with a server's coded text and its button labels (0:
// none). A text that is not well formed is dropped: the box would show it.
uint32_t CreateMsgBox(int32_t code, uint32_t style, const char16_t *text, uint32_t label6,
                      uint32_t label4, uint32_t label5) {
  if (!TextValidateCoded(text)) {
    LogMsgA(2, "UI: dropped a server text that is not well formed (box %d)", code);
    return 0;
  }
  uint32_t box = UiGameCreateMsgBox(s_gameFrame, code, style, text);
  if (label6)
    UiGameMsgBoxLabel(box, UI_MSGBOX_LABEL_6, label6);
  if (label4)
    UiGameMsgBoxLabel(box, UI_MSGBOX_LABEL_4, label4);
  if (label5)
    UiGameMsgBoxLabel(box, UI_MSGBOX_LABEL_5, label5);
  return box;
}

void CreateReconnect(int32_t code, uint32_t first, uint32_t textId) {
  // The parameter lives on this stack, so the pointer handed to the new frame is valid only during
  // the creation call.
  UiReconnectCreate param = {first, textId};
  FrameCreate(s_gameFrame, 0x20, code, UiReconnectProc, &param, nullptr);
}

uint32_t Broadcast(uint32_t message, void *param = nullptr) {
  // Stays 0 when no receiver writes an answer, so callers can read 0 as "nobody objects".
  uint32_t answer = 0;
  FrameBroadcastMessage(message, param, &answer);
  return answer;
}

void BroadcastPlayState(uint32_t inPlay, uint32_t second) {
  uint32_t words[2] = {inPlay, second};
  FrameBroadcastMessage(UI_MSG_PLAY_STATE, words, nullptr);
}

// ---------------------------------------------------------------------------
// Download mode: applied on the second pass after it was chosen, so the
// screen that asked for it has drawn once before the downloader turns.

void ChooseDownloadMode(uint32_t mode) {
  s_downloadMode = mode;
  // A mode chosen while another is waiting replaces it and starts the two-tick wait again.
  s_downloadModeFrameCount = 0;
  if (!s_tickSubscribed) {
    FrameRegisterMessage(s_gameFrame, FRAME_MSG_TICK);
    s_tickSubscribed = true;
  }
}

// Also discards a mode that has not been applied yet, which OnLoadMap depends on.
void StopDownloadTick() {
  if (s_tickSubscribed) {
    FrameUnregisterMessage(s_gameFrame, FRAME_MSG_TICK);
    s_tickSubscribed = false;
  }
}

void OnTick() {
  if (!s_tickSubscribed)
    return;
  ASSERT_MSG(s_downloadModeFrameCount < 2, "s_downloadModeFrameCount < 2");
  // The first tick sees 0, leaves 1 and returns. The second sees 1, leaves 2 and applies the mode;
  // StopDownloadTick then ends the ticks, so the check above holds until the next choice resets
  // the count.
  if (s_downloadModeFrameCount++ != 1)
    return;
  Svc().dnSetMode(s_downloadMode);
  if (s_downloadMode == 1)
    Svc().dnRequestPregameFiles();
  StopDownloadTick();
}

// ---------------------------------------------------------------------------
// Screens

void ShowPregame() {
  s_flags = 0;
  ChooseDownloadMode(1);
  // Removes every child, error boxes included. Callers that want a box over the login screen must
  // create it after this function returns, as ReconnectFailed does.
  FrameDestroyChildren(s_gameFrame);
  const char16_t *account = Svc().mcGetAccountText();
  uint32_t pregame =
      CreateScreen(UI_GAME_CHILD_PREGAME, s_pregameProc, 0x80, (void *)account);
  const char16_t *password = Svc().loginPassword();
  const char16_t *character = Svc().loginCharacter();
  // Automatic login needs all three texts; with one missing or empty, the pregame screen is simply
  // shown.
  if (account && account[0] && password && password[0] && character && character[0]) {
    UiAutoLogin login = {account, password, character};
    // The login structure only points at the texts, so the message has to be sent before the
    // password is wiped.
    FrameSendMessage(pregame, UI_SCREEN_MSG_AUTO_LOGIN, &login, nullptr);
    // The password has done its one job.
    Svc().loginWipePassword();
  }
  FrameBroadcastMessage(UI_MSG_PREGAME_SHOWN, nullptr, nullptr);
}

// Unlike LogoutToLogin, this does not call gcLogout, and the pregame screen gets no account text.
// It too destroys every child, so boxes have to be created afterwards.
void BackToCharacterSelect() {
  Svc().friendSetMyStatus(0);
  BroadcastPlayState(0, 0);
  s_flags = 0;
  ChooseDownloadMode(1);
  FrameDestroyChildren(s_gameFrame);
  CreateScreen(UI_GAME_CHILD_PREGAME, s_pregameProc, 0x80, nullptr);
}

void LogoutToLogin() {
  Svc().chatClear();
  Svc().friendSetMyStatus(0);
  Svc().gcLogout();
  // Announced before ShowPregame, while the old screens still exist to hear it.
  BroadcastPlayState(0, 0);
  ShowPregame();
}

// Sends the record by one of two routes. A connected player who is neither an observer nor in a
// mapless entry travels through the party calls, which take the option; otherwise a new connection
// is requested behind a wait screen and the option is not used.
void ConnectOrTravel(const UiConnectRecord &record, uint32_t option) {
  if (Child(UI_GAME_CHILD_PREGAME))
    Svc().frameModelReleaseAll();
  // Stored before either route is taken, so a party question can repeat it. The record may be
  // s_lastTravel itself, in which case the copy changes nothing.
  s_lastTravel = record;
  if (Svc().mcIsPlayerConnected() && !Svc().mcIsObserver() && !Svc().mcIsMaplessEntry()) {
    switch (record.kind) {
      case 0:
        Svc().partyTravelByKey(record.key, option);
        break;
      case 1:
        Svc().partyTravelToMap(record.mapId, record.territory, record.district, record.language,
                               option);
        break;
      case 2:
        Svc().partyTravelSimple(option);
        break;
    }
    return;
  }
  // The wait screen goes up before the request is made. OnConnectResult destroys it, and the
  // notification of its destruction enables the screens again in OnChildNotify.
  CreateScreen(UI_GAME_CHILD_TRAVEL_WAIT, s_netCancelProc, 0, nullptr);
  EnableScreens(false);
  switch (record.kind) {
    case 0:
      Svc().mcRequestJoinGame(2, record.key);
      break;
    case 1: {
      uint32_t type = Svc().mapGetType(record.mapId);
      bool flag = type == 2 || type == 14 || type == 18;
      uint32_t gameType = Svc().mcGetGameType(record.mapId, flag);
      // A map no game serves would trip the mission client's check: the
      // player goes where the server places a character instead.
      if (gameType >= GAME_TYPES) {
        LogMsgA(2, "No game serves map %u", record.mapId);
        // The same request as kind 2. s_lastTravel still names the map that was asked for.
        Svc().mcRequestRedirect(1, 0, -3, 0, -1);
        break;
      }
      Svc().mcRequestRedirect(gameType, record.mapId, record.territory, record.district,
                              record.language);
      break;
    }
    case 2:
      Svc().mcRequestRedirect(1, 0, -3, 0, -1);
      break;
  }
}

UiConnectRecord MapRecord(uint32_t mapId, uint32_t district = 0, int32_t language = -1,
                          int32_t territory = -3) {
  // Values are positional: key, district, language, map, territory, kind. The defaults 0, -1 and
  // -3 stand in when the caller names no district, language or territory.
  return {{}, district, language, mapId, territory, 1};
}

// Reads 16 bytes, so the key must not be null. The map stays GAME_MAP_NONE because the key alone
// picks the destination.
UiConnectRecord KeyRecord(const uint8_t key[16]) {
  UiConnectRecord r = {{}, 0, -1, GAME_MAP_NONE, -3, 0};
  memcpy(r.key, key, 16);
  return r;
}

void Travel(const UiConnectRecord &record, uint32_t option) {
  ConnectOrTravel(record, option);
}

// ---------------------------------------------------------------------------
// Mission client messages

void OnRedirect(const MissionCliRedirectNotice *notice) {
  // A redirect is ignored while an enter-game request is marked. That is why the character
  // creation handler clears the flag before it enters a map.
  if (s_flags & UI_GAME_FLAG_REQUEST)
    return;
  s_flags = 0;
  Svc().dnStatEnable(false);
  // Clears the screen completely, wait boxes included, before the loading screen becomes the one
  // child.
  FrameDestroyChildren(s_gameFrame);
  UiLoadingParam param = {notice->missionId, notice->sameMap, notice->report};
  uint32_t loading = CreateScreen(UI_GAME_CHILD_LOADING, s_loadingProc, 0x80, &param);
  FrameSetZOrder(loading, 0);
  // Deferred by two ticks, so the loading screen is drawn before the downloader changes mode. If
  // the map loads sooner, OnLoadMap cancels this choice.
  ChooseDownloadMode(3);
}

void OnLoadMap(const MissionCliLoadMapNotice *notice) {
  // OnRedirect may have left mode 3 waiting. Without this stop, a later tick would apply it over
  // the mode 4 set next.
  StopDownloadTick();
  Svc().dnSetMode(4);
  Svc().sndStopAll(500);
  bool loaded = Svc().mapLoad(notice->path);
  *notice->result = loaded ? 1 : 0;
  // The sender learns of the failure through the result just written; the map is not entered and
  // the flags of the previous map stay.
  if (!loaded)
    return;
  s_missionConnectFlags = notice->extra;
  Svc().mapEnter(notice->missionId, notice->map, notice->x, notice->y, notice->angle);
}

// Swaps the loading screen for the game view. Two messages lead here: UI_MSG_GAME_VIEW_START
// directly, and UI_MSG_AGENT_INIT_REPORTING only when no game view exists yet, which keeps the
// check below true.
void OnGameViewStart() {
  ASSERT_MSG(!FrameGetChild(s_gameFrame, UI_GAME_CHILD_GAME_VIEW),
             "!FrameGetChild(frame, CONTROL_GAME_VIEW)");
  // Sweeps away leftover screens and boxes by code. The loading screen is looked up further down,
  // so its code has to stay outside 1 to 17.
  for (int32_t code = 1; code <= 17; ++code)
    DestroyChild(code);
  uint32_t view =
      CreateScreen(UI_GAME_CHILD_GAME_VIEW, s_gameViewProc, 0x80, &s_missionConnectFlags);
  FrameSetZOrder(view, -1);
  // With bit 0 clear the loading screen must still be there and is dismissed now. With it set, the
  // screen stays until UI_MSG_LOADING_DISMISS reaches UiGameProc.
  if (!(s_missionConnectFlags & 1)) {
    uint32_t loading = Child(UI_GAME_CHILD_LOADING);
    if (!loading) {
      char text[160];
      snprintf(text, sizeof(text),
               "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
               "(s_flags = %u) (s_missionConnectFlags = %u)",
               s_flags, s_missionConnectFlags);
      LogMsgA(2, "%s", text);
      ASSERT_MSG(loading, "child");
    } else {
      FrameSendMessage(loading, UI_SCREEN_MSG_DISMISS, nullptr, nullptr);
    }
  }
  Svc().dnStatEnable(true);
  if (Svc().mcGetMap() == MISSION_MAP_OUTPOST) {
    uint32_t type = Svc().mapGetType(Svc().mcGetLocalMissionId());
    // Outposts of these two map types leave the stored district preferences untouched.
    if (type != 4 && type != 19) {
      uint32_t language = Svc().mcGetDistrictLanguage();
      int32_t territory = Svc().mcGetCurrentTerritory();
      // The district comes from the server: one the client has no name for
      // is logged, and the last district stored stays.
      if (language >= LANGUAGES ||
          !((territory >= 0 && territory < (int32_t)GAME_TERRITORIES) || territory == -2)) {
        LogMsgA(2, "Unknown district (language %u, territory %d): kept the last one", language,
                territory);
        return;
      }
      Svc().prefSetValue(GAME_PREF_DISTRICT_LANGUAGE, language);
      Svc().prefSetValue(GAME_PREF_DISTRICT_TERRITORY, (uint32_t)territory);
      // Territory -2 is stored as the current district but not as the last regular one. Territory
      // 2, for example, updates both pairs, while -2 updates only the first, and 7 or -1 was
      // already turned away above.
      if (territory != -2) {
        Svc().prefSetValue(GAME_PREF_LAST_LANGUAGE, language);
        Svc().prefSetValue(GAME_PREF_LAST_TERRITORY, (uint32_t)territory);
      }
    }
  }
}

void LeaveMap() {
  // The character summary is sent only when no enter-game request is marked and no receiver claims
  // the disconnect. Leaving the map itself happens either way.
  if (!(s_flags & UI_GAME_FLAG_REQUEST) && !Broadcast(UI_MSG_QUERY_DISCONNECT))
    Svc().sendCharacterSummary(GAME_MAP_NONE, 0, 0);
  Svc().mapLeave();
}

void OnDisconnect(uint32_t reason) {
  uint8_t guid[16] = {};
  // Copied before the map is left, because the reconnect file is compared with it further down.
  // Without a GUID the buffer stays zeroed.
  if (const uint8_t *g = Svc().mcGetCharacterGuid())
    memcpy(guid, g, 16);
  // The game view goes before LeaveMap, so it is told to go while its map is still loaded.
  DestroyChild(UI_GAME_CHILD_GAME_VIEW);
  Svc().skillIconCache(0, GAME_SKILL_ICON_KEEP);
  Svc().districtCountsExpire();
  LeaveMap();
  // From here on it is about what to show next. A receiver that claims the disconnect, or a
  // connection already pending, ends the handling with the map left but no screen changed.
  if (Broadcast(UI_MSG_QUERY_DISCONNECT_FIRST))
    return;
  if (Svc().mcIsConnectPending())
    return;
  // A claim here means character creation is open over the pregame screen, so both must exist.
  // Creation closes and the pregame screen beneath it is used again instead of being rebuilt.
  if (Broadcast(UI_MSG_QUERY_DISCONNECT)) {
    uint32_t createFrame = Child(UI_GAME_CHILD_CHAR_CREATE);
    ASSERT_MSG(createFrame, "createFrame");
    FrameDestroy(createFrame);
    uint32_t pregameFrame = Child(UI_GAME_CHILD_PREGAME);
    ASSERT_MSG(pregameFrame, "pregameFrame");
    FrameSendMessage(pregameFrame, UI_SCREEN_MSG_DISMISS, nullptr, nullptr);
    ChooseDownloadMode(1);
  } else if (reason == 7 && Svc().mcReconnectFileMatches(guid)) {
    // Comes before the test of the logout flags, so a matching reconnect file wins over a logout.
    // The return skips the error box, as this box has its own text.
    CreateReconnect(UI_GAME_CHILD_RECONNECT_FAILED, 0, GAME_TEXT_RECONNECT_FAILED);
    return;
  } else if (s_flags & (UI_GAME_FLAG_REQUEST | UI_GAME_FLAG_LOGOUT_AFTER)) {
    // Cleared before the logout so that neither bit can steer a later disconnect.
    s_flags &= ~(UI_GAME_FLAG_REQUEST | UI_GAME_FLAG_LOGOUT_AFTER);
    LogoutToLogin();
  } else {
    BackToCharacterSelect();
  }
  // Reasons 0 and 1 show no box. It is created last because both ways back to the pregame screen
  // destroy every child: reason 7 without a matching file, for instance, first brings the
  // character list or login screen and then the box.
  if (reason != 0 && reason != 1) {
    uint32_t record[1] = {reason};
    Svc().errorBoxForError(s_gameFrame, UI_GAME_CHILD_ERROR_DISCONNECT, GAME_ERROR_DISCONNECT,
                           record, 1);
  }
}

void OnConnectResult(const MissionCliConnectResult *r) {
  DestroyChild(UI_GAME_CHILD_TRAVEL_WAIT);
  // Success takes down only the travel wait. The enter-game wait stays up, and OnCharCreate
  // removes it.
  if (r->result == 0)
    return;
  DestroyChild(UI_GAME_CHILD_NET_WAIT);
  // The map server could not be reached (its connect failed with no retry
  // left, or it refused): the loading screen would wait for a map that
  // never comes. The character list takes its place under the answer.
  if (Child(UI_GAME_CHILD_LOADING) && !Child(UI_GAME_CHILD_GAME_VIEW))
    BackToCharacterSelect();
  // These two results can be retried if the reconnect file belongs to this character. The return
  // inside keeps the file, which the retry reads; without a match they go on as ordinary failures.
  if (r->result == 5 || r->result == 187) {
    const uint8_t *guid = Svc().mcGetCharacterGuid();
    if (guid && Svc().mcReconnectFileMatches(guid)) {
      CreateReconnect(UI_GAME_CHILD_RECONNECT_FAILED, 1, GAME_TEXT_RECONNECT_RESULT);
      return;
    }
  }
  // Past this point the failure is final for the old session, so its file must not be offered
  // again.
  Svc().mcDeleteReconnectFile();
  if (r->result == 1) {
    // During an enter-game request, result 1 changes nothing more and shows no box.
    if (!(s_flags & UI_GAME_FLAG_REQUEST))
      LogoutToLogin();
  } else if (r->result == 106 || r->result == 116) {
    // The box is created after the account screen it explains.
    CreateScreen(UI_GAME_CHILD_ACT_EDIT, s_actEditProc, 0x4000, nullptr);
    Svc().errorBox(s_gameFrame, UI_GAME_CHILD_ERROR_RESULT, GAME_TEXT_ACCOUNT_EDIT, 0);
  } else {
    // Word 0 holds the result, word 3 the value and words 14 to 19 the six extra words (14 + 5 =
    // 19). The others, including the last, word 20, stay zero.
    uint32_t record[GAME_ERROR_RECORD_WORDS] = {};
    record[0] = r->result;
    record[3] = r->value;
    for (uint32_t i = 0; i < 6; ++i)
      record[14 + i] = r->words[i];
    Svc().errorBoxForError(s_gameFrame, UI_GAME_CHILD_ERROR_CONNECT, GAME_ERROR_CONNECT, record,
                           GAME_ERROR_RECORD_WORDS);
  }
}

void OnCharCreate() {
  DestroyChild(UI_GAME_CHILD_NET_WAIT);
  // Without a marked request the offer is not an answer to anything the player asked, so only the
  // wait box is taken down.
  if (!(s_flags & UI_GAME_FLAG_REQUEST))
    return;
  Svc().dnCancelAll();
  ChooseDownloadMode(2);
  uint32_t pregame = Child(UI_GAME_CHILD_PREGAME);
  // Sent before the checks below: the state test asks the pregame screen which screen it is on,
  // and only its answer 3 lets creation open.
  FrameSendMessage(pregame, UI_SCREEN_MSG_CREATE_PREP, nullptr, nullptr);
  // The server's word: a second offer, or one that finds the player on
  // another screen, opens nothing.
  if (Child(UI_GAME_CHILD_CHAR_CREATE)) {
    LogMsgA(2, "Character creation offered while its window is open");
    return;
  }
  if (uint32_t state = UiGameGetState(); state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
    LogMsgA(2, "Character creation offered in UI state %u", state);
    return;
  }
  // Tells the creation screen whether a character was asked for by the request, and which frame is
  // the pregame screen.
  uint32_t param[2] = {(s_flags & UI_GAME_FLAG_REQUEST_CHARACTER) ? 1u : 0u, pregame};
  uint32_t create = CreateScreen(UI_GAME_CHILD_CHAR_CREATE, s_charCreateProc, 0x80, param);
  FrameSetZOrder(create, 1);
}

// Word 0 says whether the player is leaving at all; word 1 chooses between the character list
// (non-zero) and the login screen (zero). {1, 1} clears LOGOUT_AFTER, so OnDisconnect normally
// ends in BackToCharacterSelect; {1, 0} sets it, leading to LogoutToLogin. {0, 0}, as cancelled
// character creation broadcasts, does nothing here.
void OnLeaveGame(const uint32_t *words) {
  if (!words[0])
    return;
  if (words[1])
    s_flags = (s_flags & ~UI_GAME_FLAG_LOGOUT_AFTER) | UI_GAME_FLAG_LEAVING;
  else
    s_flags |= UI_GAME_FLAG_LOGOUT_AFTER | UI_GAME_FLAG_LEAVING;
  // The player chose to leave the world: the game server is left, and its
  // connection's end brings the character list or the login screen back
  // (the disconnect, by the flags just set).
  if (Child(UI_GAME_CHILD_GAME_VIEW))
    Svc().gcLeaveGame();
}

void EnterWithLogin() {
  const char16_t *account = Svc().loginAccount();
  Svc().mcSetAccountText(account);
  // The character is known by name only at this point, so no GUID is given.
  Svc().mcSetCharacter(nullptr, Svc().loginCharacter());
  Svc().errSetAccountName(account);
  uint8_t zero[16] = {};
  // With no map, a zeroed key and no summary, UiGameEnterMap ends up at its default, map 0.
  UiGameEnterMap(s_gameFrame, GAME_MAP_NONE, zero, 4, 0, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Screens' notifications

void OnLoginCompleted(const UiLoginResult *login) {
  if (!login)
    return;
  Svc().uiContextSetAccount(login->accountKey);
  Svc().guildClear();
  Svc().mcSetAccountText(login->name);
  Svc().errSetAccountName(login->name);
  Svc().accountPrefsLoad();
  // The account's context, name and preferences are in place before the pregame screen hears that
  // the login is done.
  FrameSendMessage(Child(UI_GAME_CHILD_PREGAME), UI_SCREEN_MSG_LOGIN_DONE, (void *)login,
                   nullptr);
  uint32_t territory = Svc().gcGetAccountTerritory();
  // The account screen opens only if the territory is unknown (-1) and all four account words are
  // zero; one non-zero word is enough to keep it closed.
  if (territory == (uint32_t)-1 && !login->accountWords[0] && !login->accountWords[1] &&
      !login->accountWords[2] && !login->accountWords[3])
    CreateScreen(UI_GAME_CHILD_ACT_EDIT, s_actEditProc, 0x4000, nullptr);
  Svc().installSetTerritory((int32_t)territory);
  Svc().prefSetValue(GAME_PREF_TERRITORY, territory);
  uint32_t reason = 0, nameTextId = 0;
  // Of the possible refusals only reason 1 is shown to the player.
  if (!Svc().languageCheck(&reason, &nameTextId) && reason == 1)
    Svc().errorBox(0, 0, GAME_TEXT_LANGUAGE_REFUSED, nameTextId);
  if (Svc().mcReconnectFileMatches(login->accountKey))
    CreateReconnect(UI_GAME_CHILD_RECONNECT_LOGIN, 0, GAME_TEXT_RECONNECT_LOGIN);
  if (Svc().accountFlag(GAME_ACCOUNT_FLAG_SKILL_TEXT))
    CreateScreen(UI_GAME_CHILD_SKILL_TEXT_OFFER, s_skillTextOfferProc, 0, nullptr);
}

void EnterWithRecord(const UiCharacterRecord *c, uint32_t mapId, uint32_t status) {
  if (!c)
    return;
  Svc().mcSetCharacter(c->guid, c->name);
  uint8_t zero[16] = {};
  // The key is zeroed, so with GAME_MAP_NONE as the map the character's summary decides where to
  // go.
  UiGameEnterMap(s_gameFrame, mapId, zero, status, c->summaryKind, c->summary, c->summaryBytes);
}

void ReconnectFailed() {
  Svc().chatClear();
  Svc().friendSetMyStatus(0);
  Svc().gcLogout();
  BroadcastPlayState(0, 0);
  ShowPregame();
  // Has to follow ShowPregame, which would destroy the box together with the other children.
  Svc().errorBox(s_gameFrame, UI_GAME_CHILD_ERROR_DISCONNECT, GAME_TEXT_RECONNECT_ERROR, 0);
}

// Notification ids have a meaning only together with the child's code: 6 from character creation
// logs out, while 6 from the store returns to the pregame screen.
void OnChildNotify(const FrameNotifyRec *n) {
  uint32_t id = n->notifyId;
  switch (n->childCode) {
    case UI_GAME_CHILD_ACT_CREATE:
    case UI_GAME_CHILD_ACT_EDIT:
      if (id == 6) {
        uint32_t one = 1;
        FrameSendMessage(Child(UI_GAME_CHILD_PREGAME), UI_SCREEN_MSG_ACTIVE, &one, nullptr);
      } else if (id == 7 && n->childCode == UI_GAME_CHILD_ACT_EDIT) {
        Svc().openUrlId(GAME_URL_ACCOUNT);
      }
      break;
    case UI_GAME_CHILD_CHAR_CREATE:
      if (id == 6) {
        LogoutToLogin();
      } else if (id == 7) {
        // Creation was cancelled: with the flag gone, later redirects and disconnects are handled
        // as usual again.
        s_flags &= ~UI_GAME_FLAG_REQUEST;
        uint32_t words[2] = {0, 0};
        FrameBroadcastMessage(UI_MSG_LEAVE_GAME, words, nullptr);
      } else if (id == 8) {
        const UiCharacterRecord *c = (const UiCharacterRecord *)n->a;
        // Must be cleared before UiGameEnterMap, since OnRedirect would otherwise ignore the
        // redirect that leads to the new character's map.
        s_flags &= ~UI_GAME_FLAG_REQUEST;
        if (c) {
          Svc().mcSetCharacter(c->guid, c->name);
          uint8_t zero[16] = {};
          UiGameEnterMap(s_gameFrame, c->mapId, zero, 4, c->summaryKind, c->summary,
                         c->summaryBytes);
        }
      }
      break;
    case UI_GAME_CHILD_STORE:
      if (id == 6) {
        // Undoes what opening the store did: the pregame screen is enabled, marked active and then
        // refreshed.
        uint32_t pregame = Child(UI_GAME_CHILD_PREGAME);
        FrameEnable(pregame, true);
        uint32_t one = 1;
        FrameSendMessage(pregame, UI_SCREEN_MSG_ACTIVE, &one, nullptr);
        FrameSendMessage(pregame, UI_SCREEN_MSG_REFRESH, nullptr, nullptr);
      }
      break;
    case UI_GAME_CHILD_PREGAME:
      switch (id) {
        case 6:
          CreateScreen(UI_GAME_CHILD_ACT_CREATE, s_actCreateProc, 0, n->a);
          break;
        case 7:
          CreateScreen(UI_GAME_CHILD_ACT_EDIT, s_actEditProc, 0, nullptr);
          break;
        case 8:
          CreateScreen(UI_GAME_CHILD_ACT_CREATE, s_actCreateProc, 0x8000, nullptr);
          break;
        case 9:
          CreateScreen(UI_GAME_CHILD_ACT_EDIT, s_actEditProc, 0x2000, nullptr);
          break;
        case 10: {
          Svc().dnCancelAll();
          ChooseDownloadMode(2);
          uint32_t pregame = Child(UI_GAME_CHILD_PREGAME);
          // The pregame screen stays alive under the store but is disabled and told it is
          // inactive; closing the store reverses both.
          FrameEnable(pregame, false);
          uint32_t zero = 0;
          FrameSendMessage(pregame, UI_SCREEN_MSG_ACTIVE, &zero, nullptr);
          // Zeroed, so the store opens with empty parameters when the pregame screen sends none.
          UiStoreParam store = {};
          if (n->a)
            store = *(const UiStoreParam *)n->a;
          CreateScreen(UI_GAME_CHILD_STORE, s_storeProc, 0x40, &store);
          break;
        }
        case 11:
          OnLoginCompleted((const UiLoginResult *)n->a);
          break;
        case 12: {
          const UiCharacterRecord *c = (const UiCharacterRecord *)n->a;
          if (c)
            EnterWithRecord(c, GAME_MAP_NONE, c->friendStatus);
          break;
        }
        case 13:
          Svc().mcSetAccountText((const char16_t *)n->a);
          Svc().errSetAccountName((const char16_t *)n->a);
          break;
        case 14: {
          // The wait box and flags are set before the request goes out. OnCharCreate acts only
          // with REQUEST set, and passes on whether the notification carried a character.
          CreateScreen(UI_GAME_CHILD_NET_WAIT, s_netCancelProc, 0, nullptr);
          EnableScreens(false);
          if (n->a)
            s_flags |= UI_GAME_FLAG_REQUEST | UI_GAME_FLAG_REQUEST_CHARACTER;
          else
            s_flags = (s_flags | UI_GAME_FLAG_REQUEST) & ~UI_GAME_FLAG_REQUEST_CHARACTER;
          Svc().mcRequestEnterGame(n->a);
          break;
        }
      }
      break;
    case UI_GAME_CHILD_NET_WAIT:
    case UI_GAME_CHILD_TRAVEL_WAIT:
      // Whatever destroys the wait box, the screens are usable again; this notification is what
      // saves other handlers from enabling them.
      if (id == FRAME_NOTIFY_CHILD_DESTROYING) {
        EnableScreens(true);
      } else if (id == 7) {
        // The player cancelled. Enabling twice, here and through the destruction notice, does no
        // harm. Only a travel wait tells the other screens that the travel is off.
        Svc().mcDisconnectPending();
        EnableScreens(true);
        FrameDestroy(n->childId);
        if (n->childCode == UI_GAME_CHILD_TRAVEL_WAIT)
          FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
      }
      break;
    case UI_GAME_CHILD_RECONNECT_FAILED:
      if (id == 7) {
        // Declining deletes the file, so the same session is not offered again at the next login.
        Svc().mcDeleteReconnectFile();
        LogoutToLogin();
      } else if (id == 6) {
        // The box closes first; if the attempt cannot even start, ReconnectFailed logs out and
        // shows the login screen with an error.
        FrameDestroy(n->childId);
        if (!Svc().mcReconnectFromFile())
          ReconnectFailed();
      }
      break;
    case UI_GAME_CHILD_RECONNECT_LOGIN:
      if (id == 7) {
        // Declining here leaves the player logged in on the current screen, unlike the box after a
        // failed connection.
        FrameDestroy(n->childId);
        Svc().mcDeleteReconnectFile();
      } else if (id == 6) {
        FrameDestroy(n->childId);
        // The same play state and status steps that UiGameEnterMap takes, since a reconnect does
        // not pass through it.
        BroadcastPlayState(1, 0);
        Svc().friendSetMyStatus(1);
        if (!Svc().mcReconnectFromFile())
          Svc().errorBox(s_gameFrame, UI_GAME_CHILD_ERROR_DISCONNECT, GAME_TEXT_RECONNECT_ERROR,
                         0);
      }
      break;
    case UI_GAME_CHILD_PARTY_QUESTION:
      if (id == 11) {
        // Repeats the travel that raised the question, now with option 0, where UI_MSG_TRAVEL_KEY,
        // for one, first sent it with 1.
        ConnectOrTravel(s_lastTravel, 0);
      } else if (id == 9) {
        FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
      }
      break;
    case UI_GAME_CHILD_ERROR_CONNECT:
      if (id == 6) {
        LogoutToLogin();
        FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
      } else if (id == 7) {
        // Retrying brings back the wait screen and blocks the others, as in ConnectOrTravel,
        // because OnConnectResult had removed it.
        CreateScreen(UI_GAME_CHILD_TRAVEL_WAIT, s_netCancelProc, 0, nullptr);
        EnableScreens(false);
        Svc().mcRetryConnect();
      }
      break;
  }
}

// ---------------------------------------------------------------------------
// Creation

const uint32_t GAME_MESSAGES[] = {
    UI_MSG_GAME_VIEW_START,
    UI_MSG_AGENT_INIT_REPORTING,
    UI_MSG_LOADING_DISMISS,
    UI_MSG_CHECK_DISCONNECT,
    UI_MSG_MISSION_CHAR_CREATE,
    UI_MSG_MISSION_LOAD_MAP,
    0x10000099,
    UI_MSG_LEAVE_GAME,
    0x100000a8,
    UI_MSG_MISSION_DISCONNECTED,
    UI_MSG_MISSION_REDIRECT,
    UI_MSG_MISSION_CONNECT_RESULT,
    UI_MSG_MISSION_SKILL_FILES,
    UI_MSG_PARTY_QUESTION,
    UI_MSG_ENTER_WITH_LOGIN,
    UI_MSG_GAME_GET_STATE,
    UI_MSG_TRAVEL_549,
    UI_MSG_TRAVEL_KEY,
    UI_MSG_TRAVEL_HOME,
    UI_MSG_TRAVEL_SIMPLE,
    UI_MSG_TRAVEL_DISTRICT,
};

void OnCreate(uint32_t frame) {
  ASSERT_MSG(!s_instance++, "!s_instance++");
  s_gameFrame = frame;
  s_flags = 0;
  s_tickSubscribed = false;
  Svc().friendListInit();
  Svc().mcRegisterEvents();
  ASSERT_MSG(!Svc().mapIsCreated(), "!MapIsCreated()");
  // A new broadcast handled in UiGameProc also needs an entry in this table. The tick is left out
  // because ChooseDownloadMode registers it on demand.
  for (uint32_t message : GAME_MESSAGES)
    FrameRegisterMessage(frame, message);
  const char16_t *account = Svc().loginAccount();
  Svc().mcSetAccountText(account);
  Svc().errSetAccountName(account);
  Svc().skillIconCache(1, 0);
  // Comes last: it creates children under s_gameFrame, registers the tick and may start an
  // automatic login at once.
  ShowPregame();
}

void OnDestroy() {
  ASSERT_MSG(!--s_instance, "!--s_instance");
  // The map is left before the mission client leaves the game, as LeaveMap may still send the
  // character summary.
  LeaveMap();
  Svc().mcLeaveGame();
  Svc().friendListShutdown();
  Svc().skillIconCache(-1, 0);
  s_gameFrame = 0;
  s_tickSubscribed = false;
}

}  // namespace

// The order of the tests is the priority when several children are alive. Character creation, the
// store and the account screen can lie over the pregame screen, so they are asked first; a game
// view likewise wins over a loading screen not yet gone.
uint32_t UiGameGetState() {
  uint32_t frame = s_gameFrame;
  if (!frame || !FrameIsValid(frame))
    return UI_STATE_NONE;
  if (LiveChild(frame, UI_GAME_CHILD_CHAR_CREATE))
    return UI_STATE_CHAR_CREATE;
  if (LiveChild(frame, UI_GAME_CHILD_STORE))
    return UI_STATE_STORE;
  if (LiveChild(frame, UI_GAME_CHILD_GAME_VIEW))
    return (s_flags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
  if (LiveChild(frame, UI_GAME_CHILD_LOADING))
    return UI_STATE_LOADING;
  if (LiveChild(frame, UI_GAME_CHILD_ACT_EDIT))
    return UI_STATE_ACCOUNT_EDIT;
  if (uint32_t pregame = LiveChild(frame, UI_GAME_CHILD_PREGAME)) {
    // The pregame screen itself reports which of its pages is showing; an unknown answer gives the
    // general pregame state.
    switch (FrameSendMessage(pregame, UI_SCREEN_MSG_PREGAME_SCREEN, nullptr, nullptr)) {
      case 3:
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
      case 2:
        return UI_STATE_PREGAME_CHAR_SELECT;
      case 1:
        return UI_STATE_PREGAME_LOGIN;
      default:
        return UI_STATE_PREGAME;
    }
  }
  return UI_STATE_NONE;
}

// Refers to the live record, so its contents change with the next travel.
const UiConnectRecord &UiGameLastTravel() {
  return s_lastTravel;
}

uint32_t UiGameFlags() {
  return s_flags;
}

// Picks the destination in a fixed order: an explicit map, a non-zero key, map 0 if the reset
// option is on, then the decoded summary, and map 0 when nothing else applies. A map id of 900 in
// the summary, being above 876, also falls back to map 0.
void UiGameEnterMap(uint32_t frame, uint32_t mapId, const uint8_t key[16], uint32_t friendStatus,
                    uint32_t summaryKind, const uint8_t *summary, uint32_t summaryBytes) {
  ASSERT(frame == s_gameFrame);
  BroadcastPlayState(1, 0);
  // Status 4 is turned into 1; other values pass through unchanged.
  Svc().friendSetMyStatus(friendStatus == 4 ? 1 : friendStatus);
  bool decoded = summary && Svc().summaryDecode(summaryKind, summary, summaryBytes);

  UiConnectRecord record = MapRecord(0);
  if (mapId != GAME_MAP_NONE) {
    record = MapRecord(mapId);
  } else if (key && !KeyIsZero(key)) {
    record = KeyRecord(key);
  } else if (Svc().optionResetMap()) {
    record = MapRecord(0);
  } else if (decoded) {
    uint8_t instance[16];
    Svc().summaryInstanceKey(instance);
    uint32_t lastMap = Svc().summaryLastMap();
    // Without an instance key the summary leads to the last map, in the preferred district if the
    // account's territory can reach it and with default district values if not.
    if (KeyIsZero(instance)) {
      int32_t territory = -3, language = -1;
      Svc().getPreferredDistrict(lastMap, &territory, &language);
      if (Svc().territoryIsReachable(Svc().gcGetAccountTerritory(), territory))
        record = MapRecord(lastMap, 0, language, territory);
      else
        record = MapRecord(lastMap);
    } else {
      record = KeyRecord(instance);
    }
  }
  // A map the table does not hold, or one no character may enter directly.
  if (record.kind == 1 && (record.mapId >= GAME_MAP_NONE || Svc().mapGetType(record.mapId) == 21))
    record = MapRecord(0);
  // Key records also hold GAME_MAP_NONE, which is why the check above looks at the kind first:
  // otherwise every key would turn into map 0.
  ConnectOrTravel(record, 0);
}

// Each message, handled or not, is passed on to FrameDefProc at the end, so the cases use break
// and do not return.
int32_t UiGameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      OnCreate(hdr->frameId);
      break;
    case FRAME_MSG_DESTROY:
      OnDestroy();
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_TICK:
      OnTick();
      break;
    case UI_MSG_GAME_VIEW_START:
      OnGameViewStart();
      break;
    case UI_MSG_AGENT_INIT_REPORTING:
      if (!Child(UI_GAME_CHILD_GAME_VIEW))
        OnGameViewStart();
      break;
    case UI_MSG_LOADING_DISMISS:
      // The counterpart of the test in OnGameViewStart: with bit 0 clear that function has already
      // dismissed the loading screen.
      if ((s_missionConnectFlags & 1) && Child(UI_GAME_CHILD_LOADING))
        FrameSendMessage(Child(UI_GAME_CHILD_LOADING), UI_SCREEN_MSG_DISMISS, nullptr, nullptr);
      break;
    case UI_MSG_CHECK_DISCONNECT:
      Svc().mcCheckDisconnect();
      break;
    case UI_MSG_MISSION_CHAR_CREATE:
      OnCharCreate();
      break;
    case UI_MSG_MISSION_LOAD_MAP:
      OnLoadMap((const MissionCliLoadMapNotice *)param);
      break;
    case 0x10000099: {
      const uint32_t *v = (const uint32_t *)param;
      Svc().sendCharacterSummary(v[0], v[1], v[2]);
      break;
    }
    case UI_MSG_LEAVE_GAME:
      OnLeaveGame((const uint32_t *)param);
      break;
    case 0x100000a8: {
      // The parameter points to a text pointer, not to the text itself; a null text opens no box.
      const char16_t *text = *(const char16_t *const *)param;
      if (text)
        CreateMsgBox(UI_GAME_CHILD_SERVER_TEXT, 0x288000, text, 0, 0, GAME_TEXT_OK);
      break;
    }
    case UI_MSG_MISSION_DISCONNECTED:
      OnDisconnect(*(const uint32_t *)param);
      break;
    case UI_MSG_MISSION_REDIRECT:
      OnRedirect((const MissionCliRedirectNotice *)param);
      break;
    case UI_MSG_MISSION_CONNECT_RESULT:
      OnConnectResult((const MissionCliConnectResult *)param);
      break;
    case UI_MSG_MISSION_SKILL_FILES: {
      // As the mission client lays it out.
      const struct {
        uint32_t count;
        const uint32_t *ids;
      } *files = (decltype(files))param;
      Svc().skillIconPrefetch(files->count, files->ids);
      break;
    }
    case UI_MSG_PARTY_QUESTION: {
      const UiPartyQuestion *q = (const UiPartyQuestion *)param;
      if (q->text)
        CreateMsgBox(UI_GAME_CHILD_PARTY_QUESTION, 0x294000, q->text, GAME_TEXT_YES, GAME_TEXT_NO,
                     0);
      break;
    }
    case UI_MSG_ENTER_WITH_LOGIN:
      EnterWithLogin();
      break;
    case UI_MSG_GAME_GET_STATE:
      // The answer is written through extra, so the sender has to supply room for one 32-bit word.
      ASSERT_MSG(extra, "state");
      *(uint32_t *)extra = UiGameGetState();
      break;
    case UI_MSG_TRAVEL_549:
      Travel(MapRecord(GAME_MAP_TRAVEL_549), 1);
      break;
    case UI_MSG_TRAVEL_KEY:
      // The parameter is the 16-byte key itself and must not be null.
      Travel(KeyRecord((const uint8_t *)param), 1);
      break;
    case UI_MSG_TRAVEL_HOME: {
      uint32_t home = Svc().mcGetLocalMissionId();
      if (home != GAME_MAP_NONE)
        Travel(MapRecord(home), 0);
      break;
    }
    case UI_MSG_TRAVEL_SIMPLE: {
      // Kind 2 sends no destination, so the map value is only a placeholder.
      UiConnectRecord r = MapRecord(GAME_MAP_NONE);
      r.kind = 2;
      Travel(r, 1);
      break;
    }
    case UI_MSG_TRAVEL_DISTRICT: {
      const UiDistrictTravel *d = (const UiDistrictTravel *)param;
      Travel(MapRecord(d->mapId, d->district, d->language, d->territory), 1);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// Like the setters below, returns the earlier procedure so that a caller can put it back. A screen
// already open is not changed; the new procedure counts from the next CreateScreen, which insists
// on one being installed.
FrameProc UiGameSetLoadingProc(FrameProc proc) {
  FrameProc previous = s_loadingProc;
  s_loadingProc = proc;
  return previous;
}

FrameProc UiGameSetGameViewProc(FrameProc proc) {
  FrameProc previous = s_gameViewProc;
  s_gameViewProc = proc;
  return previous;
}

FrameProc UiGameSetPregameProc(FrameProc proc) {
  FrameProc previous = s_pregameProc;
  s_pregameProc = proc;
  return previous;
}

FrameProc UiGameSetSkillTextOfferProc(FrameProc proc) {
  FrameProc previous = s_skillTextOfferProc;
  s_skillTextOfferProc = proc;
  return previous;
}

FrameProc UiGameSetCharCreateProc(FrameProc proc) {
  FrameProc previous = s_charCreateProc;
  s_charCreateProc = proc;
  return previous;
}

FrameProc UiGameSetStoreProc(FrameProc proc) {
  FrameProc previous = s_storeProc;
  s_storeProc = proc;
  return previous;
}

FrameProc UiGameSetActCreateProc(FrameProc proc) {
  FrameProc previous = s_actCreateProc;
  s_actCreateProc = proc;
  return previous;
}

FrameProc UiGameSetActEditProc(FrameProc proc) {
  FrameProc previous = s_actEditProc;
  s_actEditProc = proc;
  return previous;
}

FrameProc UiGameSetNetCancelProc(FrameProc proc) {
  FrameProc previous = s_netCancelProc;
  s_netCancelProc = proc;
  return previous;
}

// Only the pointer is kept, so the structure must outlive its use here. Null selects the defaults.
const UiMsgBoxProcs *UiGameSetMsgBoxProcs(const UiMsgBoxProcs *procs) {
  const UiMsgBoxProcs *previous = s_msgBoxProcs;
  s_msgBoxProcs = procs ? procs : &DEFAULT_MSG_BOX_PROCS;
  return previous;
}

// Callers must accept 0 if the frame cannot be created. The text is given both at creation and as
// a message afterwards; a null text sends no message.
uint32_t UiGameCreateMsgBox(uint32_t parent, int32_t code, uint32_t style, const char16_t *text) {
  uint32_t box = FrameCreate(parent, style, code, s_msgBoxProcs->box, (void *)text, nullptr);
  if (box && s_msgBoxProcs->skin)
    FrameAddClass(box, s_msgBoxProcs->skin, 0);
  if (box && text)
    FrameSendMessage(box, UI_MSGBOX_TEXT, (void *)text, nullptr);
  return box;
}

void UiGameMsgBoxLabel(uint32_t box, uint32_t message, uint32_t textId) {
  // The box takes coded text, which it copies.
  FrameSendMessage(box, message, (void *)TextEncodeId(textId), nullptr);
}
