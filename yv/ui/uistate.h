// What the root frame and the game frame reach outside the frame system:
// the downloader, sound, text, the login and mission clients, the map and
// the agents, chat and friends, the graphics device and the preferences.
// One table, so tests replace any entry and so a neighbour not in this
// build stays a harmless no-op until it is. UI thread only.
#pragma once

#include <cstdint>

// The UI states, which the game frame derives from the screens that exist.
enum : uint32_t {
  UI_STATE_ACCOUNT_EDIT = 0,
  UI_STATE_PREGAME_LOGIN = 1,
  UI_STATE_PREGAME_CHAR_SELECT = 2,
  UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
  UI_STATE_CHAR_CREATE = 4,
  UI_STATE_PREGAME = 5,
  UI_STATE_STORE = 6,
  UI_STATE_LOADING = 7,
  UI_STATE_GAME = 8,
  UI_STATE_GAME_LEAVING = 9,
  UI_STATE_NONE = 10,
};

struct UiShellServices {
  // Downloader.
  void (*dnUpdate)();
  void (*dnSetMode)(uint32_t mode);
  void (*dnRequestPregameFiles)();
  void (*dnCancelAll)();
  void (*dnStatEnable)(bool enable);

  // Per pass.
  void (*textUpdate)(uint32_t elapsedMs);
  void (*setSendQueueFlushInterval)(uint32_t ms);
  void (*sndUpdate)();

  // Login client and installation.
  void (*gcLogout)();
  void (*gcLeaveGame)();
  uint32_t (*gcGetAccountTerritory)();
  uint32_t (*gcGetLoginReplyWord)();
  bool (*territoryIsReachable)(uint32_t accountTerritory, int32_t territory);
  void (*installSetTerritory)(int32_t territory);
  // The login block the client was started with; the password is wiped
  // once the automatic login has used it.
  const char16_t *(*loginAccount)();
  const char16_t *(*loginPassword)();
  const char16_t *(*loginCharacter)();
  void (*loginWipePassword)();
  void (*errSetAccountName)(const char16_t *name);
  bool (*optionResetMap)();

  // Mission client.
  void (*mcRegisterEvents)();
  void (*mcSetAccountText)(const char16_t *text);
  const char16_t *(*mcGetAccountText)();
  void (*mcSetCharacter)(const uint8_t guid[16], const char16_t *name);
  const uint8_t *(*mcGetCharacterGuid)();
  void (*mcLeaveGame)();
  int32_t (*mcCheckDisconnect)();
  bool (*mcIsPlayerConnected)();
  bool (*mcIsObserver)();
  bool (*mcIsGameMaster)();
  bool (*mcIsMaplessEntry)();
  bool (*mcIsConnectPending)();
  int32_t (*mcRequestEnterGame)(const void *character);
  int32_t (*mcRequestJoinGame)(uint32_t gameType, const uint8_t key[16]);
  int32_t (*mcRequestRedirect)(uint32_t gameType, uint32_t mapId, int32_t territory,
                               uint32_t district, int32_t language);
  uint32_t (*mcGetGameType)(uint32_t mapId, bool flag);
  void (*mcDisconnectPending)();
  int32_t (*mcRetryConnect)();
  bool (*mcReconnectFileMatches)(const uint8_t guid[16]);
  bool (*mcReconnectFromFile)();
  void (*mcDeleteReconnectFile)();
  uint32_t (*mcGetLocalMissionId)();
  uint32_t (*mcGetMap)();
  uint32_t (*mcGetDistrictLanguage)();
  int32_t (*mcGetCurrentTerritory)();
  // A map's type column of the mission table; 0 for an id beyond it.
  uint32_t (*mapGetType)(uint32_t mapId);

  // Party travel while connected.
  void (*partyTravelByKey)(const uint8_t key[16], uint32_t option);
  void (*partyTravelToMap)(uint32_t mapId, int32_t territory, uint32_t district,
                           int32_t language, uint32_t option);
  void (*partyTravelSimple)(uint32_t option);

  // The selected character's summary.
  bool (*summaryDecode)(uint32_t kind, const uint8_t *bytes, uint32_t count);
  uint32_t (*summaryLastMap)();
  void (*summaryInstanceKey)(uint8_t key[16]);
  void (*sendCharacterSummary)(uint32_t mapId, uint32_t ignored, uint32_t value);
  void (*getPreferredDistrict)(uint32_t mapId, int32_t *territory, int32_t *language);

  // Map, world and sound around a map load.
  bool (*mapIsCreated)();
  bool (*mapLoad)(const char16_t *path);
  void (*mapEnter)(uint32_t mapId, uint32_t mapKind, float x, float y, float angle);
  void (*mapLeave)();  // controlled player, agents, map, font cache
  void (*sndStopAll)(uint32_t fadeMs);

  // Friends, chat, the screens' helpers.
  void (*friendListInit)();
  void (*friendListShutdown)();
  void (*friendSetMyStatus)(uint32_t status);
  void (*chatClear)();
  void (*chatStart)();
  void (*chatLogEnable)(bool enable);
  void (*chatLogAdd)(const char16_t *coded, uint32_t channel);
  void (*chatEditRefreshNames)();
  void (*commCliShutdown)();
  void (*commDisplayCodedText)(const char16_t *coded, uint32_t channel);
  const char16_t *(*playerDisplayName)(uint32_t playerId);
  void (*skillIconCache)(int32_t op, uint32_t value);  // +1 add, -1 release, 0 trim
  void (*skillIconPrefetch)(uint32_t count, const uint32_t *fileIds);
  void (*frameModelReleaseAll)();
  void (*districtCountsExpire)();
  void (*uiContextSetAccount)(const uint8_t key[16]);
  void (*accountPrefsLoad)();  // locations reset, auth data as the account blob
  void (*guildClear)();
  // The text language check after login: false when it was replaced; the
  // reason of the refusal in *reason.
  bool (*languageCheck)(uint32_t *reason, uint32_t *nameTextId);
  void (*languageBeginTemporary)();
  void (*languageEndTemporary)();
  void (*errorBox)(uint32_t parent, int32_t childCode, uint32_t textId, uint32_t argTextId);
  void (*errorBoxForError)(uint32_t parent, int32_t childCode, uint32_t kind,
                           const uint32_t *record, uint32_t words);
  void (*openUrlId)(uint32_t urlId);

  // Preferences.
  uint32_t (*prefGetFlag)(uint32_t pref);
  void (*prefSetFlag)(uint32_t pref, uint32_t value);
  uint32_t (*prefGetValue)(uint32_t pref);
  void (*prefSetValue)(uint32_t pref, uint32_t value);
  int32_t (*prefGetUiScale)();
  uint32_t (*accountFlag)(uint32_t pref);

  // Graphics device and window.
  uint32_t (*deviceGetMode)();  // 0 full screen, 2 windowed; 3 no device
  uint32_t (*deviceGetMetric)(uint32_t mode, uint32_t metric);
  void (*deviceSetMetric)(uint32_t mode, uint32_t metric, uint32_t value);
  void (*deviceSetMode)(uint32_t mode);
  void (*deviceSetDebugMode)(bool on);
  void (*windowMinimize)();
  int32_t (*uiScaleGet)();
  void (*uiScaleSet)(int32_t scale);

  // Root frame's own neighbours.
  void (*rootStartUp)();  // app name, message-box and cursor art
  void (*eventQuit)();
  bool (*urlLaunch)(const char *url);  // http and https only
  void (*frameShowUi)(bool show);
  void (*agentsShow)(bool show);
  void (*screenshotPrepare)(bool keepUi);
  void (*screenshotTake)();
  // The folder the player's screenshots go under.
  void (*userDataPath)(char16_t *dst, uint32_t chars);
  // The network graphs: open (ping for a game master, server CPU when the
  // login reply word is 1), feed once a second, close.
  void (*netGraphOpen)(bool ping, bool cpu);
  void (*netGraphFeed)();
  void (*netGraphClose)();
  void (*netGraphTimer)(bool start);  // arms the one-second feed, or removes it
  const char16_t *(*keyName)(uint32_t osKey);
  uint32_t (*timeMinutes)();
  // The UI context's play-time record.
  bool (*playTime)(uint32_t **lastNotice, uint32_t *start);
};

// The table in use; tests edit it and put it back with UiShellResetServices.
UiShellServices *UiShellServicesEdit();
const UiShellServices &UiShell();
void UiShellResetServices();
