// The mission client's context and map connection: where the player is,
// the connection requests, the redirect to a map server, the map-entry
// messages and the leave sequence. Everything runs on the UI thread.
//
// The game connection, the UI broadcast, the preferences, the mission table
// and the other service clients are reached through MissionCliHost, which the
// client installs at start-up and tests fill with fakes.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/mission/cli/mcmanifest.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/mission/cli/mcrecord.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  GAME_TYPES = 17,

  MISSION_MAP_OUTPOST = 0,
  MISSION_MAP_GAME = 1,
  MISSION_MAPS = 2,

  MISSION_REQUEST_ENTER = 1,
  MISSION_REQUEST_JOIN = 2,
  MISSION_REQUEST_REDIRECT = 3,

  MISSION_STATE_MAPLESS = 0x1,
  MISSION_STATE_DISCONNECT_SENT = 0x2,
  MISSION_STATE_CANCEL_SENT = 0x4,
  MISSION_STATE_RECONNECT_TIMER = 0x8,
  MISSION_STATE_REDIRECT_DEFERRED = 0x10,
  MISSION_STATE_REDIRECT_PENDING = 0x20,
  MISSION_STATE_CONN_SETTLED = 0x40,
  MISSION_STATE_MAP_INFO = 0x80,
  MISSION_STATE_REQUEST_PENDING = 0x200,

  PLAYER_FLAG_SERVER = 0x1,
  PLAYER_FLAG_CONNECTED = 0x2,
  PLAYER_FLAG_PRIVILEGED = 0x4,
  PLAYER_FLAG_GAME_MASTER = 0x8,
  PLAYER_FLAG_OBSERVER = 0x10,

  // Game connection notices of network event 35.
  MISSION_NOTICE_CONNECT_ANSWER = 29,
  MISSION_NOTICE_MAP_CONNECTED = 30,
  MISSION_NOTICE_DISCONNECTED = 31,

  // Notice data: a play answer is the login client's game server request
  // block, a map connection its connect block.
  MISSION_NOTICE_ANSWER_BYTES = 84,
  MISSION_NOTICE_CONNECTED_BYTES = 48,

  // Transaction codes the mission client cancels.
  MISSION_CANCEL_REQUEST = 15,
  MISSION_CANCEL_REDIRECT = 16,

  // Messages to the server.
  MISSION_SEND_MAPLESS_LANGUAGES = 136,
  MISSION_SEND_CHAR_CREATE_ACK = 137,
  MISSION_SEND_NEW_CHARACTER = 138,
  MISSION_SEND_MAP_LOAD_FAILED = 139,
  MISSION_SEND_INSTALLATION = 143,
  MISSION_SEND_LANGUAGES = 144,

  // UI messages.
  UI_MSG_MISSION_CHAR_CREATE = 0x10000093,
  UI_MSG_MISSION_LOAD_MAP = 0x10000096,
  UI_MSG_MISSION_DISCONNECTED = 0x1000010e,
  UI_MSG_MISSION_REDIRECT = 0x1000010f,
  UI_MSG_MISSION_CONNECT_RESULT = 0x10000110,
  UI_MSG_MISSION_SKILL_FILES = 0x10000111,

  // Preferences holding the languages.
  MISSION_PREF_LANGUAGE = 10,
  MISSION_PREF_LANGUAGE_AUDIO = 11,

  // Columns of the mission table the client reads.
  MISSION_WORD_CHAPTER = 0,
  MISSION_WORD_WORLD = 1,
  MISSION_WORD_TYPE = 3,
  MISSION_WORD_FLAGS = 4,

  MISSION_RECONNECT_TICK_MS = 60000,
};

// Clients reset by the leave sequence, in its order.
enum MissionCliResetStep : uint32_t {
  MISSION_RESET_MANIFESTS,
  MISSION_RESET_ACCOUNT,
  MISSION_RESET_CINEMATIC,
  MISSION_RESET_COMM,
  MISSION_RESET_PARTY,
  MISSION_RESET_CHAR,
  MISSION_RESET_ITEM,
  MISSION_RESET_GUILDS,
  MISSION_RESET_TRADE,
  MISSION_RESET_STEPS,
};

// ---------------------------------------------------------------------------
// Records

struct MissionCliConnectRequest {
  uint32_t kind;
  uint32_t gameType;
  uint32_t missionId;
  uint8_t joinKey[16];
  int32_t territory;  // -3: the current territory
  uint32_t district;
  int32_t language;  // -1: any
  uint32_t hasCharacter;
};

// Payloads of the UI messages.
struct MissionCliRedirectNotice {
  uint32_t missionId;
  uint32_t sameMap;
  uint32_t report;
};
struct MissionCliConnectResult {
  uint32_t result;
  uint32_t words[6];
  uint32_t value;
};
struct MissionCliLoadMapNotice {
  const char16_t *path;
  uint32_t missionId;
  uint32_t map;
  float x, y;
  float angle;
  uint32_t extra;
  uint32_t *result;  // the receiver sets non-zero when the map loaded
};

struct MissionCliContext {
  uint8_t characterGuid[16];
  uint32_t outcomeCount;
  MissionCliDownload download;
  char16_t characterName[20];
  uint32_t stateFlags;
  MissionCliRedirect redirect;
  MissionCliRedirect deferred;
  MissionCliConnectRequest request;
  int32_t district;
  uint32_t districtLanguage;
  uint32_t missionId;
  uint32_t localMissionId;
  uint32_t map;
  uint32_t localMap;
  uint32_t playerFlags;
  uint32_t playerId;
  int64_t serverTimeOffset;
  uint32_t locationCode;
  char16_t accountText[64];
  uint32_t reconnectTimer;  // the host's timer id, 0 when none
  MissionCliObserveTable observe;
  TArray<char16_t> noticeText{128};
  MissionCliManifestCache manifestCache;
  MissionCliManifestQueue manifestQueue;
  // Sorted, without zeros; filled once on the first map connection.
  TArray<uint32_t> skillEffectFiles{64};
  bool eventsRegistered;
  MissionCliClockTables *clockTables;  // mcclock.h; made on first use
  MissionCliGameTables *gameTables;    // mcgame.h; made on first use
};

// ---------------------------------------------------------------------------
// Seams

struct MissionCliHost {
  // Game connection transactions; each returns the transaction's result.
  int32_t (*requestPlayDefault)();
  int32_t (*requestPlay)(uint32_t gameType, uint32_t missionId, uint32_t district,
                         int32_t territory, const char16_t *name, const uint8_t guid[16],
                         const uint8_t joinKey[16], int32_t language);
  int32_t (*requestRedirect)(const MissionCliRedirect &redirect);
  void (*cancel)(uint32_t transactionCode);
  int32_t (*poll)();
  void (*setTerritory)(int32_t territory);
  void (*getInstallationGuid)(uint8_t guid[16]);
  // A message to the server with up to four 32-bit fields.
  void (*send)(uint32_t messageId, const uint32_t *fields, uint32_t count);
  // A message whose one field is a counted run of bytes.
  void (*sendBytes)(uint32_t messageId, const void *bytes, uint32_t count);
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  uint32_t (*prefGetValue)(uint32_t pref);
  bool (*mapIsCreated)();
  void (*setNextMap)(uint32_t missionId);
  // One word of a mission's record; missionId is below MISSIONS.
  uint32_t (*missionWord)(uint32_t missionId, uint32_t word);
  // True when fileId is the map file of some mission of the table.
  bool (*isMissionMapFile)(uint32_t fileId);
  uint32_t (*guildRedirectWord)();
  void (*guildClear)();
  void (*guildClearMembership)();
  void (*accountMapConnected)();
  void (*resetClient)(MissionCliResetStep step);
  // A repeating timer calling MissionCliReconnectTick; ids are non-zero.
  uint32_t (*timerAdd)(uint32_t ms);
  void (*timerRemove)(uint32_t id);
  void (*log)(uint32_t severity, const char *text);
  // The login's account territory and the game connection's current one.
  int32_t (*accountTerritory)();
  int32_t (*currentTerritory)();
  // Message 138 {character name, 8 bytes}.
  void (*sendNewCharacter)(const char16_t *name, const uint8_t value[8]);

  // The download module.
  uint32_t (*dnRequestFiles)(uint32_t count, const uint32_t *fileIds, uint32_t flags);
  // proc runs when the downloads of list 0 or 1 are done, at once when none
  // is pending.
  void (*dnAddCompletion)(void (*proc)(), uint32_t list);
  void (*dnRemoveCompletion)(void (*proc)());
  void (*dnCancelAll)();
  bool (*dnIsLowPriorityHeld)();
  // The composite module's base model files, and one composite's files.
  void (*compositeBaseFiles)(TArray<uint32_t> *files);
  void (*compositeFiles)(uint32_t compositeId, TArray<uint32_t> *files);
  // One word of a skill record; skill is below MISSION_SKILLS.
  uint32_t (*skillWord)(uint32_t skill, uint32_t word);

  // What the protocol's messages change elsewhere.
  void (*broadcastValue)(uint32_t uiMessage, uint32_t value);  // argument, no payload
  bool (*mapPathMismatch)();
  void (*agentSetPathMismatch)();
  void (*mapFadeEnvironment)(uint32_t from, uint32_t to, float seconds);
  void (*musicSelect)(uint32_t index);  // index at most 22
  // Six effect files and the value; value 2 stops them.
  void (*mapFireworks)(const char16_t *const paths[6], uint32_t value);
  void (*itemEnableFileRequests)();
  void (*setServerFloat)(float value);
  void (*prefSetString)(uint32_t pref, const char16_t *text);

  // Handlers of network event 35 on the interactive event context.
  void (*eventRegister)(EventProc handler);
  void (*eventUnregister)(EventProc handler);
};

// Installs the host (kept by pointer). The context lives in property slot
// 17; MissionCliSetContext puts one there by hand.
void MissionCliSetHost(const MissionCliHost *host);
void MissionCliSetContext(MissionCliContext *context);
MissionCliContext *MissionCliContextCreate();
void MissionCliContextDestroy(MissionCliContext *context);  // null is fine

// Fills the host's send members with sends on the game connection, and its
// transaction members with the login client's.
void MissionCliBindGameConnection(MissionCliHost *host);
void MissionCliBindLoginClient(MissionCliHost *host);

// The event 35 handler; the game frame registers it when it is created.
void MissionCliRegisterEvents();

// ---------------------------------------------------------------------------
// Where the player is

uint32_t MissionCliGetMap();
uint32_t MissionCliGetMissionId();
uint32_t MissionCliGetLocalMissionId();
int32_t MissionCliGetDistrict();
uint32_t MissionCliGetDistrictLanguage();
uint32_t MissionCliGetPlayerId();
uint32_t MissionCliGetMissionType();
uint32_t MissionCliGetMissionFlags();
uint32_t MissionCliGetWorld();
bool MissionCliIsChapter5Mission();
// The game type of a mission type, GAME_TYPES when it has none.
uint32_t MissionCliGameTypeOf(uint32_t missionType, bool flag);
uint32_t MissionCliGetGameType(uint32_t missionId, bool flag);
bool MissionCliIsPlayerConnected();
bool MissionCliIsPrivileged();
bool MissionCliIsGameMaster();
bool MissionCliIsObserver();
bool MissionCliIsMaplessEntry();
bool MissionCliIsConnectPending();
bool MissionCliIsTerritoryType56();
bool MissionCliIsChatLimitedMap();
uint64_t MissionCliGetServerTime();
uint32_t MissionCliGetLocationCode();

// Selected character.
void MissionCliSetCharacterGuid(const uint8_t guid[16]);
void MissionCliSetCharacterName(const char16_t *name);
void MissionCliSetAccountText(const char16_t *text);
const uint8_t *MissionCliGetCharacterGuid();
const char16_t *MissionCliGetCharacterName();
const char16_t *MissionCliGetAccountText();
// Tells the server that character creation finished.
void MissionCliNotifyNewCharacter(const char16_t *name, const uint8_t value[8]);

// ---------------------------------------------------------------------------
// Connection requests; each returns the transaction call's result.

int32_t MissionCliRequestEnterGame(const void *character);
int32_t MissionCliRequestJoinGame(uint32_t gameType, const uint8_t joinKey[16]);
int32_t MissionCliRequestRedirect(uint32_t gameType, uint32_t missionId, int32_t territory,
                                  uint32_t district, int32_t language);
int32_t RedirectMission(MissionCliContext *context, uint32_t gameType, uint32_t missionId,
                        int32_t territory, uint32_t district, int32_t language);
int32_t MissionCliRetryConnect();
void MissionCliDisconnectPending();
int32_t MissionCliCheckDisconnect();

// ---------------------------------------------------------------------------
// Game connection and map entry

// A notice of network event 35: {code, two words, data}; codes 29 to 31 are
// the mission client's. Short data is logged and ignored.
void MissionCliOnGameConnEvent(uint32_t code, const void *data, uint32_t bytes);
void MissionCliStartRedirect(MissionCliContext *context, const MissionCliRedirect &redirect,
                             uint32_t report);

// Message handlers (decoded fields).
void MissionCliOnServerRedirect(const uint8_t key[24], uint32_t serverA, int8_t territory,
                                uint32_t missionId, uint32_t missionKind, uint32_t serverD);
void MissionCliOnErrorRedirect(uint32_t missionId);
void MissionCliOnMapInfo(uint32_t playerId, uint32_t missionId, uint32_t map, int32_t district,
                         uint32_t districtLanguage, bool observing);
void MissionCliOnMapEntry(uint32_t playerId, uint32_t missionId, uint32_t map, int32_t district,
                          uint32_t districtLanguage, bool observing, uint32_t mapFileId, float x,
                          float y, uint8_t angle, uint32_t extra, const char16_t *name,
                          uint64_t serverTime);
void MissionCliOnMapReload(uint32_t mapFileId, float x, float y, uint8_t angle, uint32_t extra,
                           uint64_t serverTime);
void MissionCliOnMaplessEntry();
void MissionCliOnMapInPlay();
// Builds the skill-effect file set once per context.
void MissionCliBuildSkillEffectFiles(MissionCliContext *context);
void MissionCliOnCharCreate();
void MissionCliReportLanguages(MissionCliContext *context);
void MissionCliLoadMap(MissionCliContext *context, uint32_t mapFileId, float x, float y,
                       uint8_t angle, uint32_t extra, uint32_t report);

// ---------------------------------------------------------------------------
// Reconnect record and leaving

void MissionCliReconnectWrite(MissionCliContext *context);
void MissionCliReconnectTick();
bool MissionCliReconnectFromFile();
bool MissionCliReconnectFileMatches(const uint8_t characterGuid[16]);
void MissionCliGetReconnectKey(uint8_t key[24]);
void MissionCliDeleteReconnectFile();
void MissionCliGetRedirectKey(uint8_t key[24]);

void MissionCliReset(MissionCliContext *context);
void MissionCliResetAllClients(MissionCliContext *context);
void MissionCliLeaveGame();
