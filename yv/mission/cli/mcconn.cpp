/*
 * Takes the player from a play request to a loaded map and out again. A request is recorded in the
 * context and handed to the host; its answer arrives as a network event and becomes a redirect to
 * a map server, whose connection notice clears the pending flags. Map messages then store where
 * the player is, and the languages are reported once both the connection and the map are known. A
 * disconnect or leaving the game resets the clients and settles the reconnect file. All this state
 * sits in one context per property context, and the host must be set before it is used.
 */
#include "yv/mission/cli/mcconn.h"

#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/net/cli/gcapi.h"

namespace {

// Only the pointer is kept, so the host table must stay alive for as long as mission calls are
// made.
const MissionCliHost *s_host;

// Asserts the host as well as the context, which is why some functions below call it and drop the
// result before they use s_host.
MissionCliContext *Context() {
  MissionCliContext *context = (MissionCliContext *)PropContextGetSlot(PROP_SLOT_MISSION);
  ASSERT(context && s_host);
  return context;
}

void *CreateSlot() {
  return MissionCliContextCreate();
}

void DestroySlot(void *object) {
  MissionCliContextDestroy((MissionCliContext *)object);
}

// MissionCliRegisterContext: the context of slot 17 comes and goes with
// each property context.
struct MissionCliRegisterContext {
  // Runs while the program's statics are built, so both procs are in place before main starts.
  MissionCliRegisterContext() {
    PropSetCreateProc(PROP_SLOT_MISSION, CreateSlot);
    PropSetDestroyProc(PROP_SLOT_MISSION, DestroySlot);
  }
} s_registerContext;

// Where the mission client reads the login client's notices (the game
// server request block and the game connect block).
enum : uint32_t {
  // Byte offsets into the notices. Those of the answer come from the login client's own layout, so
  // the two sides cannot drift apart.
  ANSWER_SERVER_A = GC_GAME_SERVER_TYPE,
  ANSWER_MISSION = GC_GAME_SERVER_MISSION,
  ANSWER_VALUE = GC_GAME_SERVER_TERRITORY,
  ANSWER_KEY = GC_GAME_SERVER_ADDRESS,
  ANSWER_SERVER_D = GC_GAME_SERVER_VALUE,
  CONNECTED_ADDRESS = 12,
};
// The length check in MissionCliOnGameConnEvent uses the mission client's size, while the offsets
// belong to the login client's block; the check covers them only if both sizes agree.
static_assert((uint32_t)MISSION_NOTICE_ANSWER_BYTES == (uint32_t)GC_GAME_SERVER_BYTES);

// Game types by mission type, searched from the top; the flag is set for
// mission types 2, 14 and 18.
struct GameTypeRow {
  uint8_t gameType;
  bool flag;
  uint8_t missionType;
};
constexpr GameTypeRow GAME_TYPE_ROWS[] = {
    {5, false, 1},  {5, false, 0},  {5, false, 6},  {5, false, 7},  {5, false, 15},
    {15, false, 19}, {0, false, 13}, {3, false, 5},  {3, false, 8},  {3, false, 9},
    {3, false, 10}, {3, false, 11}, {3, false, 13}, {2, false, 4},  {7, false, 12},
    {16, true, 20}, {6, true, 16},  {6, true, 1},   {6, true, 0},   {6, true, 6},
    {6, true, 7},   {4, true, 5},   {4, true, 8},   {4, true, 9},   {4, true, 11},
    {1, true, 2},   {1, true, 14},  {1, true, 18},  {10, true, 3},  {8, true, 12},
};

// An id out of range, including the MISSIONS that stands for no mission, reads as 0. A caller that
// must tell this from a real 0 has to test the id itself.
uint32_t MissionWord(uint32_t missionId, uint32_t word) {
  return missionId < MISSIONS ? s_host->missionWord(missionId, word) : 0;
}

bool IsKindFlagType(uint32_t missionType) {
  return missionType == 2 || missionType == 14 || missionType == 18;
}

void Log(uint32_t severity, const char *text) {
  if (s_host->log)
    s_host->log(severity, text);
}

void Send(uint32_t messageId, const uint32_t *fields = nullptr, uint32_t count = 0) {
  s_host->send(messageId, fields, count);
}

// A handle of 0 means no timer. It is cleared here so that a later removal cannot hit the same
// handle twice.
void StopReconnectTimer(MissionCliContext *c) {
  c->stateFlags &= ~MISSION_STATE_RECONNECT_TIMER;
  if (c->reconnectTimer)
    s_host->timerRemove(c->reconnectTimer);
  c->reconnectTimer = 0;
}

// Cuts the text to chars - 1 and always terminates it: a size of 20 keeps at most 19 characters. A
// null source gives an empty text. The size must be at least 1, because the terminator is written
// in any case.
void CopyText(char16_t *dest, uint32_t chars, const char16_t *source) {
  uint32_t i = 0;
  for (; source && i + 1 < chars && source[i]; ++i)
    dest[i] = source[i];
  dest[i] = 0;
}

}  // namespace

void MissionCliSetHost(const MissionCliHost *host) {
  s_host = host;
}

void MissionCliSetContext(MissionCliContext *context) {
  PropContextSetSlot(PROP_SLOT_MISSION, context);
}

MissionCliContext *MissionCliCurrentContext() {
  return Context();
}

const MissionCliHost *MissionCliHostOf() {
  ASSERT(s_host);
  return s_host;
}

MissionCliContext *MissionCliContextCreate() {
  MissionCliContext *c = new MissionCliContext();  // zeroes the plain members
  MissionCliManifestReset(&c->download);
  // Where zero could be taken for a real value, "none" is -1 or the count, one past the last valid
  // id, so range tests such as missionId < MISSIONS fail until a map is entered.
  c->district = -1;
  c->districtLanguage = LANGUAGES;
  c->missionId = MISSIONS;
  c->localMissionId = MISSIONS;
  c->map = MISSION_MAPS;
  c->localMap = MISSION_MAPS;
  return c;
}

void MissionCliContextDestroy(MissionCliContext *context) {
  if (!context)
    return;
  // The property context may be destroyed when no host is set, so the host is tested here instead
  // of asserted.
  if (context->reconnectTimer && s_host)
    s_host->timerRemove(context->reconnectTimer);
  MissionCliObserveClear(&context->observe);
  MissionCliClockFreeTables(context);
  MissionCliGameFreeTables(context);
  delete context;  // the arrays free themselves
}

// ---------------------------------------------------------------------------
// Where the player is

uint32_t MissionCliGetMap() { return Context()->map; }
uint32_t MissionCliGetMissionId() { return Context()->missionId; }
uint32_t MissionCliGetLocalMissionId() { return Context()->localMissionId; }
int32_t MissionCliGetDistrict() { return Context()->district; }
uint32_t MissionCliGetDistrictLanguage() { return Context()->districtLanguage; }
uint32_t MissionCliGetPlayerId() { return Context()->playerId; }
uint32_t MissionCliGetMissionType() { return MissionWord(Context()->missionId, MISSION_WORD_TYPE); }
uint32_t MissionCliGetMissionFlags() {
  return MissionWord(Context()->missionId, MISSION_WORD_FLAGS);
}
uint32_t MissionCliGetWorld() { return MissionWord(Context()->missionId, MISSION_WORD_WORLD); }
bool MissionCliIsChapter5Mission() {
  MissionCliContext *c = Context();
  return c->missionId < MISSIONS && MissionWord(c->missionId, MISSION_WORD_CHAPTER) == 5;
}

uint32_t MissionCliGameTypeOf(uint32_t missionType, bool flag) {
  // The first match wins, so the order of the rows counts. Mission type 13 without the flag stands
  // in two rows, and the earlier one gives game type 0.
  for (const GameTypeRow &row : GAME_TYPE_ROWS) {
    if (row.flag == flag && row.missionType == missionType)
      return row.gameType;
  }
  return GAME_TYPES;
}

uint32_t MissionCliGetGameType(uint32_t missionId, bool flag) {
  // Must come before the lookup: MissionWord would turn an invalid id into mission type 0, and the
  // table would answer with game type 5.
  if (missionId >= MISSIONS)
    return GAME_TYPES;
  return MissionCliGameTypeOf(MissionWord(missionId, MISSION_WORD_TYPE), flag);
}

bool MissionCliIsPlayerConnected() { return Context()->playerFlags & PLAYER_FLAG_CONNECTED; }
bool MissionCliIsPrivileged() { return Context()->playerFlags & PLAYER_FLAG_PRIVILEGED; }
bool MissionCliIsGameMaster() { return Context()->playerFlags & PLAYER_FLAG_GAME_MASTER; }
bool MissionCliIsObserver() { return Context()->playerFlags & PLAYER_FLAG_OBSERVER; }
bool MissionCliIsMaplessEntry() { return Context()->stateFlags & MISSION_STATE_MAPLESS; }
bool MissionCliIsConnectPending() {
  return Context()->stateFlags & (MISSION_STATE_REQUEST_PENDING | MISSION_STATE_REDIRECT_PENDING);
}
bool MissionCliIsTerritoryType56() {
  Context();
  int32_t territory = s_host->accountTerritory();
  return territory == 5 || territory == 6;
}

// Three tests in turn: mission type 4 on any map, territory -2 whatever the mission, and on a game
// map either flag 0x40000 or mission type 6.
bool MissionCliIsChatLimitedMap() {
  MissionCliContext *c = Context();
  uint32_t type = MissionWord(c->missionId, MISSION_WORD_TYPE);
  if (c->missionId < MISSIONS && type == 4)
    return true;
  if (s_host->currentTerritory() == -2)
    return true;
  return c->map == MISSION_MAP_GAME && c->missionId < MISSIONS &&
         ((MissionWord(c->missionId, MISSION_WORD_FLAGS) & 0x40000) || type == 6);
}

// The offset is signed and may be negative. If the server said 900 when the local clock read 1000,
// the offset is -100, and at local 1050 the answer is 950; the unsigned addition wraps to the
// right result.
uint64_t MissionCliGetServerTime() {
  return TimeGetFileTime() + (uint64_t)Context()->serverTimeOffset;
}
uint32_t MissionCliGetLocationCode() { return Context()->locationCode; }

void MissionCliSetCharacterGuid(const uint8_t guid[16]) {
  memcpy(Context()->characterGuid, guid, 16);
}
void MissionCliSetCharacterName(const char16_t *name) {
  CopyText(Context()->characterName, 20, name);
}
void MissionCliSetAccountText(const char16_t *text) {
  CopyText(Context()->accountText, 64, text);
}
const uint8_t *MissionCliGetCharacterGuid() { return Context()->characterGuid; }
const char16_t *MissionCliGetCharacterName() { return Context()->characterName; }
const char16_t *MissionCliGetAccountText() { return Context()->accountText; }

void MissionCliNotifyNewCharacter(const char16_t *name, const uint8_t value[8]) {
  Context();
  s_host->sendNewCharacter(name, value);
}

// ---------------------------------------------------------------------------
// Connection requests

namespace {

// Clears the whole request record, so anything a caller still needs from it must be copied out
// before. The pending flag stays up until OnConnectAnswer takes it down.
void BeginRequest(MissionCliContext *c, uint32_t kind) {
  c->stateFlags |= MISSION_STATE_REQUEST_PENDING;
  memset(&c->request, 0, sizeof(c->request));
  c->request.kind = kind;
}

// The character word is kept in the request because the answer does not carry it; OnConnectAnswer
// copies it into the redirect.
int32_t Enter(MissionCliContext *c, uint32_t hasCharacter) {
  BeginRequest(c, MISSION_REQUEST_ENTER);
  c->request.hasCharacter = hasCharacter;
  return s_host->requestPlayDefault();
}

int32_t Join(MissionCliContext *c, uint32_t gameType, const uint8_t joinKey[16]) {
  uint8_t key[16];
  memcpy(key, joinKey, 16);  // the key may live in the request record
  BeginRequest(c, MISSION_REQUEST_JOIN);
  c->request.gameType = gameType;
  memcpy(c->request.joinKey, key, 16);
  return s_host->requestPlay(gameType, 0, 0, -3, c->characterName, c->characterGuid, key, -1);
}

}  // namespace

int32_t MissionCliRequestEnterGame(const void *character) {
  return Enter(Context(), character ? 1 : 0);
}

int32_t MissionCliRequestJoinGame(uint32_t gameType, const uint8_t joinKey[16]) {
  return Join(Context(), gameType, joinKey);
}

int32_t MissionCliRequestRedirect(uint32_t gameType, uint32_t missionId, int32_t territory,
                                  uint32_t district, int32_t language) {
  return RedirectMission(Context(), gameType, missionId, territory, district, language);
}

int32_t RedirectMission(MissionCliContext *c, uint32_t gameType, uint32_t missionId,
                        int32_t territory, uint32_t district, int32_t language) {
  if ((gameType & 0x1f) >= GAME_TYPES) {
    char line[64];
    snprintf(line, sizeof(line), "RedirectMission: %d %08x", (int)missionId, gameType);
    Log(2, line);
  }
  // GAME_TYPES is also what the game type lookup gives for "no match", so callers have to sort
  // that value out first, as MissionCliOnErrorRedirect does.
  ASSERT(gameType < GAME_TYPES);
  BeginRequest(c, MISSION_REQUEST_REDIRECT);
  c->request.gameType = gameType;
  c->request.missionId = missionId;
  c->request.territory = territory;
  c->request.district = district;
  c->request.language = language;
  static const uint8_t NO_KEY[16] = {};
  return s_host->requestPlay(gameType, missionId, district, territory, c->characterName,
                             c->characterGuid, NO_KEY, language);
}

// Every kind returns the transaction's result, so that a failed retry is
// never taken for a started one.
int32_t MissionCliRetryConnect() {
  MissionCliContext *c = Context();
  // A copy is needed because each branch goes through BeginRequest, which zeroes the record before
  // the new values are stored.
  MissionCliConnectRequest r = c->request;
  switch (r.kind) {
  case MISSION_REQUEST_ENTER:
    return Enter(c, r.hasCharacter);
  case MISSION_REQUEST_JOIN:
    return Join(c, r.gameType, r.joinKey);
  case MISSION_REQUEST_REDIRECT:
    return RedirectMission(c, r.gameType, r.missionId, r.territory, r.district, r.language);
  default:
    return (int32_t)r.kind;
  }
}

namespace {

// The sent flag limits this to one cancel per redirect, however often it is called. The pending
// flag stays set; OnMapConnected clears both.
void GiveUpRedirect(MissionCliContext *c) {
  if ((c->stateFlags & MISSION_STATE_REDIRECT_PENDING) &&
      !(c->stateFlags & MISSION_STATE_DISCONNECT_SENT)) {
    c->stateFlags |= MISSION_STATE_DISCONNECT_SENT;
    s_host->cancel(MISSION_CANCEL_REDIRECT);
  }
}

}  // namespace

// The request and the redirect are cancelled separately, each at most once while it is pending, so
// repeated calls are harmless.
void MissionCliDisconnectPending() {
  MissionCliContext *c = Context();
  if ((c->stateFlags & MISSION_STATE_REQUEST_PENDING) &&
      !(c->stateFlags & MISSION_STATE_CANCEL_SENT)) {
    c->stateFlags |= MISSION_STATE_CANCEL_SENT;
    s_host->cancel(MISSION_CANCEL_REQUEST);
  }
  GiveUpRedirect(c);
}

// Gives up only the redirect, never a play request, and can be called again and again while the
// host is polled.
int32_t MissionCliCheckDisconnect() {
  GiveUpRedirect(Context());
  return s_host->poll();
}

// ---------------------------------------------------------------------------
// Game connection events

void MissionCliStartRedirect(MissionCliContext *c, const MissionCliRedirect &redirect,
                             uint32_t report) {
  MissionCliRedirect r = redirect;  // may be the deferred record
  MissionCliRedirectNotice notice;
  notice.missionId = r.missionId;
  // True only if a map already exists, the redirect names the current mission, the player stands
  // in an outpost and the redirect's kind is 1.
  notice.sameMap = s_host->mapIsCreated() && r.missionId == c->missionId &&
                   c->map == MISSION_MAP_OUTPOST && r.missionKind == 1;
  notice.report = report;
  s_host->broadcast(UI_MSG_MISSION_REDIRECT, &notice);
  c->stateFlags |= MISSION_STATE_REDIRECT_PENDING;
  r.guildWord = s_host->guildRedirectWord();
  c->redirect = r;
  s_host->setNextMap(r.missionId);
  // Passes the context's copy and not the local one, so the reference stays valid after this
  // function returns. The reconnect file and MissionCliGetRedirectKey read the same copy.
  s_host->requestRedirect(c->redirect);
}

namespace {

// Result 0 starts the redirect, 1 ends quietly, 20 may fall back to another request, and
// everything else goes to the UI. The caller has already checked the block's length.
void OnConnectAnswer(MissionCliContext *c, const uint8_t *d) {
  // Cleared before the result is looked at, because the fallback below begins a new request and
  // sets the pending flag again.
  c->stateFlags &= ~(MISSION_STATE_REQUEST_PENDING | MISSION_STATE_CANCEL_SENT);
  uint32_t result = ByteGetLe32(d);
  if (result == 0) {
    MissionCliRedirect r = {};
    r.serverA = ByteGetLe32(d + ANSWER_SERVER_A);
    r.missionId = ByteGetLe32(d + ANSWER_MISSION);
    // Becomes 1 for mission types 2, 14 and 18 and 0 for the others. MissionCliReconnectWrite
    // keeps a file only for a kind other than 0.
    r.missionKind = IsKindFlagType(MissionWord(r.missionId, MISSION_WORD_TYPE));
    memcpy(r.serverKey, d + ANSWER_KEY, 24);
    r.serverD = ByteGetLe32(d + ANSWER_SERVER_D);
    r.characterE = c->request.hasCharacter;
    MissionCliStartRedirect(c, r, 1);
    return;
  }
  if (result == 1)
    return;
  // The fallback asks for game type 1 with mission id 0. If that is answered with 20 as well, the
  // request is neither a join nor has a mission id, so the failure is reported and the fallback
  // cannot repeat forever.
  if (result == 20 && (c->request.kind == MISSION_REQUEST_JOIN || c->request.missionId != 0)) {
    RedirectMission(c, 1, 0, -3, 0, -1);
    return;
  }
  MissionCliConnectResult notice;
  notice.result = result;
  // The same 24 bytes that a successful answer copies as the server key, read here as six
  // little-endian words.
  for (uint32_t i = 0; i < 6; ++i)
    notice.words[i] = ByteGetLe32(d + ANSWER_KEY + 4 * i);
  notice.value = ByteGetLe32(d + ANSWER_VALUE);
  s_host->broadcast(UI_MSG_MISSION_CONNECT_RESULT, &notice);
}

void OnMapConnected(MissionCliContext *c, const uint8_t *d) {
  c->stateFlags &= ~(MISSION_STATE_REDIRECT_PENDING | MISSION_STATE_DISCONNECT_SENT);
  uint32_t result = ByteGetLe32(d);
  if (result == 0) {
    // The connection layer sends one such notice per connection; a second
    // one is logged and changes nothing.
    if (c->playerFlags & PLAYER_FLAG_CONNECTED) {
      Log(2, "MissionCli: map connection notice while connected");
    } else {
      // MissionCliResetAllClients does nothing without this flag, so it has to be set before there
      // is anything to undo at the disconnect.
      c->playerFlags |= PLAYER_FLAG_CONNECTED;
      s_host->accountMapConnected();
      s_host->guildClearMembership();
      MissionCliBuildSkillEffectFiles(c);
    }
  }
  // The six words are the map server's address, as for a play answer.
  MissionCliConnectResult notice;
  notice.result = result;
  for (uint32_t i = 0; i < 6; ++i)
    notice.words[i] = ByteGetLe32(d + CONNECTED_ADDRESS + 4 * i);
  notice.value = 0;
  s_host->broadcast(UI_MSG_MISSION_CONNECT_RESULT, &notice);
  // A redirect that came in while this one was under way starts now, whatever the result was. The
  // connection is then not marked as settled and no languages are reported, since the player is
  // moving on.
  if (c->stateFlags & MISSION_STATE_REDIRECT_DEFERRED) {
    c->stateFlags &= ~MISSION_STATE_REDIRECT_DEFERRED;
    MissionCliStartRedirect(c, c->deferred, 1);
  } else {
    c->stateFlags |= MISSION_STATE_CONN_SETTLED;
    MissionCliReportLanguages(c);
  }
}

void OnDisconnected(MissionCliContext *c, uint32_t reason) {
  c->stateFlags |= MISSION_STATE_CONN_SETTLED;
  // The file is written only for reason 7 and only after a map was in play, which is when the
  // timer flag is set. It must happen before the reset below, which clears the state the write
  // looks at.
  if (reason == 7 && (c->stateFlags & MISSION_STATE_RECONNECT_TIMER))
    MissionCliReconnectWrite(c);
  else
    MissionCliReconnectDeleteFile();
  if (c->stateFlags & MISSION_STATE_RECONNECT_TIMER)
    StopReconnectTimer(c);
  // Broadcast before the reset, so listeners can still ask which mission and map were lost.
  s_host->broadcast(UI_MSG_MISSION_DISCONNECTED, &reason);
  MissionCliResetAllClients(c);
}

}  // namespace

void MissionCliOnGameConnEvent(uint32_t code, const void *data, uint32_t bytes) {
  MissionCliContext *c = Context();
  // Indexed by the code's distance from the first notice, so the order must match the codes. The
  // range test below has to come before the lookup.
  static const uint32_t NEED[] = {MISSION_NOTICE_ANSWER_BYTES, MISSION_NOTICE_CONNECTED_BYTES, 4};
  if (code < MISSION_NOTICE_CONNECT_ANSWER || code > MISSION_NOTICE_DISCONNECTED)
    return;
  if (!data || bytes < NEED[code - MISSION_NOTICE_CONNECT_ANSWER]) {
    Log(2, "MissionCli: short connection notice");
    return;
  }
  const uint8_t *d = (const uint8_t *)data;
  if (code == MISSION_NOTICE_CONNECT_ANSWER)
    OnConnectAnswer(c, d);
  else if (code == MISSION_NOTICE_MAP_CONNECTED)
    OnMapConnected(c, d);
  else
    OnDisconnected(c, ByteGetLe32(d));
}

namespace {

void OnNetworkEvent(const EventRecord *event, const void *payload) {
  EventNetworkHead head;
  // Must come first: with fewer bytes than a head, the subtraction in the next test would wrap to
  // a huge number and let a false length through.
  if (event->bytes < sizeof(head))
    return;
  // Copied out because the payload need not be aligned for the head's type.
  memcpy(&head, payload, sizeof(head));
  if (head.bytes > event->bytes - sizeof(head))
    return;
  MissionCliOnGameConnEvent(head.kind, (const uint8_t *)payload + sizeof(head), head.bytes);
}

}  // namespace

void MissionCliRegisterEvents() {
  MissionCliContext *c = Context();
  // Keeps the handler from being registered twice, which would handle every notice twice.
  // MissionCliLeaveGame clears the flag, so registering works again afterwards.
  if (c->eventsRegistered)
    return;
  c->eventsRegistered = true;
  s_host->eventRegister(OnNetworkEvent);
}

// ---------------------------------------------------------------------------
// Redirects and map entry

void MissionCliOnServerRedirect(const uint8_t key[24], uint32_t serverA, int8_t territory,
                                uint32_t missionId, uint32_t missionKind, uint32_t serverD) {
  MissionCliContext *c = Context();
  // Takes effect at once, even when the redirect itself has to wait.
  s_host->setTerritory(territory);
  MissionCliRedirect r = {};
  r.serverA = serverA;
  r.missionId = missionId;
  r.missionKind = missionKind;
  memcpy(r.serverKey, key, 24);
  r.serverD = serverD;
  // Only one redirect runs at a time. There is a single waiting place, so a later redirect
  // replaces an earlier one that still waits; OnMapConnected starts whichever is left.
  if (c->stateFlags & MISSION_STATE_REDIRECT_PENDING) {
    c->deferred = r;
    c->stateFlags |= MISSION_STATE_REDIRECT_DEFERRED;
  } else {
    MissionCliStartRedirect(c, r, 1);
  }
}

void MissionCliOnErrorRedirect(uint32_t missionId) {
  MissionCliContext *c = Context();
  // Mission type 2 sets the flag and gives game type 1; mission type 4 leaves it clear and gives
  // game type 2.
  bool flag = IsKindFlagType(MissionWord(missionId, MISSION_WORD_TYPE));
  uint32_t gameType = MissionCliGetGameType(missionId, flag);
  if (gameType >= GAME_TYPES) {
    // No game to go to: the server's request is dropped.
    char line[64];
    snprintf(line, sizeof(line), "OnErrorRedirect: ms%d mp%d", (int)missionId, (int)flag);
    Log(2, line);
    return;
  }
  RedirectMission(c, gameType, missionId, -3, 0, -1);
}

namespace {

void StoreMap(MissionCliContext *c, uint32_t playerId, uint32_t missionId, uint32_t map,
              int32_t district, uint32_t districtLanguage, bool observing) {
  c->playerId = playerId;
  c->missionId = missionId;
  c->map = map;
  c->district = district;
  c->districtLanguage = districtLanguage;
  // An observer watches someone else's map, so the local mission and map keep their former values.
  // The observer flag is never cleared here; it stays until MissionCliReset.
  if (observing) {
    c->playerFlags |= PLAYER_FLAG_OBSERVER;
  } else {
    c->localMissionId = missionId;
    c->localMap = map;
  }
}

}  // namespace

void MissionCliOnMapInfo(uint32_t playerId, uint32_t missionId, uint32_t map, int32_t district,
                         uint32_t districtLanguage, bool observing) {
  MissionCliContext *c = Context();
  StoreMap(c, playerId, missionId, map, district, districtLanguage, observing);
  // The second of the two conditions for the language report; the connection may settle before or
  // after this.
  c->stateFlags |= MISSION_STATE_MAP_INFO;
  MissionCliReportLanguages(c);
}

void MissionCliOnMapEntry(uint32_t playerId, uint32_t missionId, uint32_t map, int32_t district,
                          uint32_t districtLanguage, bool observing, uint32_t mapFileId, float x,
                          float y, uint8_t angle, uint32_t extra, const char16_t *name,
                          uint64_t serverTime) {
  MissionCliContext *c = Context();
  // Must come before MissionCliLoadMap, which takes the mission and the map for its notice from
  // the context.
  StoreMap(c, playerId, missionId, map, district, districtLanguage, observing);
  c->serverTimeOffset = (int64_t)(serverTime - TimeGetFileTime());
  CopyText(c->characterName, 20, name);
  MissionCliLoadMap(c, mapFileId, x, y, angle, extra, 0);
}

void MissionCliOnMapReload(uint32_t mapFileId, float x, float y, uint8_t angle, uint32_t extra,
                           uint64_t serverTime) {
  MissionCliContext *c = Context();
  c->serverTimeOffset = (int64_t)(serverTime - TimeGetFileTime());
  // The mission and map stay as stored. The final 1 makes a successful load send the installation
  // id, which a first entry does not do.
  MissionCliLoadMap(c, mapFileId, x, y, angle, extra, 1);
}

void MissionCliOnMaplessEntry() {
  MissionCliContext *c = Context();
  // Entering without a map counts as map information too; otherwise the language report would wait
  // forever.
  c->stateFlags |= MISSION_STATE_MAPLESS | MISSION_STATE_MAP_INFO;
  MissionCliReportLanguages(c);
}

void MissionCliOnMapInPlay() {
  MissionCliContext *c = Context();
  // Downloads are moved on only in an outpost, and not while observing.
  if (c->map == MISSION_MAP_OUTPOST && !(c->playerFlags & PLAYER_FLAG_OBSERVER))
    MissionCliManifestQueueStep();
  // A second map can come into play on the same connection, and without this the old timer would
  // keep ticking beside the new one.
  if (c->reconnectTimer)
    s_host->timerRemove(c->reconnectTimer);
  c->stateFlags |= MISSION_STATE_RECONNECT_TIMER;
  // Written at once, so a connection lost before the first tick already finds a record.
  MissionCliReconnectWrite(c);
  c->reconnectTimer = s_host->timerAdd(MISSION_RECONNECT_TICK_MS);
}

void MissionCliOnCharCreate() {
  Send(MISSION_SEND_CHAR_CREATE_ACK);
  s_host->broadcast(UI_MSG_MISSION_CHAR_CREATE, nullptr);
}

void MissionCliReportLanguages(MissionCliContext *c) {
  const uint32_t both = MISSION_STATE_CONN_SETTLED | MISSION_STATE_MAP_INFO;
  // Called from both sides, the settled connection and the map information. Whichever comes second
  // gets past this test.
  if ((c->stateFlags & both) != both)
    return;
  if (c->stateFlags & MISSION_STATE_MAPLESS) {
    Send(MISSION_SEND_MAPLESS_LANGUAGES);
    return;
  }
  uint32_t text = s_host->prefGetValue(MISSION_PREF_LANGUAGE);
  uint32_t audio = s_host->prefGetValue(MISSION_PREF_LANGUAGE_AUDIO);
  // Text languages are 0 to 10 without 7, audio languages 0 to 7 without 6. Anything else falls
  // back to 0, so a text value of 10 is kept while 7 and 11 become 0.
  if (text > 10 || text == 7)
    text = 0;
  if (audio > 7 || audio == 6)
    audio = 0;
  uint32_t fields[2] = {text, audio};
  Send(MISSION_SEND_LANGUAGES, fields, 2);
}

void MissionCliLoadMap(MissionCliContext *c, uint32_t mapFileId, float x, float y, uint8_t angle,
                       uint32_t extra, uint32_t report) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(mapFileId, path);
  // Stays 0 unless a listener writes to it, so a load that nobody handles counts as failed. The
  // path and the result live on this stack, and listeners must be done with both when the
  // broadcast returns.
  uint32_t result = 0;
  MissionCliLoadMapNotice notice;
  notice.path = path;
  notice.missionId = c->missionId;
  notice.map = c->map;
  notice.x = x;
  notice.y = y;
  // Maps the byte to radians with 255 as the full turn: 0 gives 0, 64 gives about 1.577 and 255
  // gives two pi.
  notice.angle = (float)angle * 2.0f * 3.1415927f / 255.0f;
  notice.extra = extra;
  notice.result = &result;
  s_host->broadcast(UI_MSG_MISSION_LOAD_MAP, &notice);
  if (!result) {
    // Only a map file of the mission table is dropped: the id comes from the
    // server and could otherwise name any file of the archive.
    uint32_t lowest = 0, highest = 0;
    if (s_host->isMissionMapFile(mapFileId) &&
        FileArchiveGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
      // An id of 0 is skipped, and a range of a single file has equal ends, so the second test
      // avoids deleting it twice.
      if (lowest)
        FileArchiveDelete(nullptr, lowest);
      if (highest && highest != lowest)
        FileArchiveDelete(nullptr, highest);
    }
    // Sent whether or not any file was deleted: the server learns of every failed load.
    Send(MISSION_SEND_MAP_LOAD_FAILED);
    return;
  }
  if (report) {
    uint8_t guid[16];
    s_host->getInstallationGuid(guid);
    s_host->sendBytes(MISSION_SEND_INSTALLATION, guid, 16);
  }
}

// ---------------------------------------------------------------------------
// Reconnect record

void MissionCliReconnectWrite(MissionCliContext *c) {
  // Without a mission kind, or without a map, there is nothing to return to. The file is then
  // deleted and not just left alone, so an older record cannot survive.
  if (!c->redirect.missionKind || (c->stateFlags & MISSION_STATE_MAPLESS)) {
    MissionCliReconnectDeleteFile();
    return;
  }
  MissionCliReconnectWriteFile(c->redirect, c->characterGuid);
}

void MissionCliReconnectTick() {
  MissionCliReconnectWrite(Context());
}

bool MissionCliReconnectFromFile() {
  MissionCliContext *c = Context();
  uint8_t record[MISSION_RECONNECT_BYTES];
  if (!MissionCliReconnectRead(record))
    return false;
  MissionCliRedirect r;
  MissionCliReconnectFields(record, &r, nullptr);
  // Must come before the redirect starts, because MissionCliStartRedirect asks the host for the
  // guild word and sends it along.
  s_host->guildClear();
  MissionCliStartRedirect(c, r, 0);
  return true;
}

bool MissionCliReconnectFileMatches(const uint8_t characterGuid[16]) {
  uint8_t record[MISSION_RECONNECT_BYTES];
  MissionCliRedirect r;
  uint8_t guid[16];
  if (!MissionCliReconnectRead(record))
    return false;
  MissionCliReconnectFields(record, &r, guid);
  // Compares with the character that was current when the file was written, so a caller can avoid
  // resuming as somebody else.
  return memcmp(guid, characterGuid, 16) == 0;
}

void MissionCliGetReconnectKey(uint8_t key[24]) {
  uint8_t record[MISSION_RECONNECT_BYTES];
  MissionCliReconnectRead(record);  // zeros when refused
  // The key takes up bytes 17 to 40 of the record.
  memcpy(key, record + 17, 24);
}

void MissionCliDeleteReconnectFile() {
  MissionCliReconnectDeleteFile();
}

void MissionCliGetRedirectKey(uint8_t key[24]) {
  // The key of the redirect last started, not of one still waiting. It outlives MissionCliReset.
  memcpy(key, Context()->redirect.serverKey, 24);
}

// ---------------------------------------------------------------------------
// Reset and leaving

void MissionCliReset(MissionCliContext *c) {
  // Not everything goes: the last request and redirect, the character id, the account text and the
  // local mission and map stay, so a retry after a disconnect still has its values.
  c->characterName[0] = 0;
  // Drops the timer flag but not the timer itself, which is why OnDisconnected stops the timer
  // before it gets here.
  c->stateFlags = 0;
  c->district = -1;
  c->districtLanguage = LANGUAGES;
  c->missionId = MISSIONS;
  c->map = MISSION_MAPS;
  c->playerFlags = 0;
  c->serverTimeOffset = 0;
  c->locationCode = 0;
  MissionCliManifestReset(&c->download);
  c->noticeText.Clear();
  MissionCliObserveClear(&c->observe);
  MissionCliClockReset(c);
  MissionCliGameReset(c);
}

void MissionCliResetAllClients(MissionCliContext *c) {
  // Makes a second call do nothing: the first one leaves the connected flag clear.
  if (!(c->playerFlags & PLAYER_FLAG_CONNECTED))
    return;
  // Has to run before MissionCliReset, which empties the download state.
  MissionCliManifestStopAndSave();
  s_host->resetClient(MISSION_RESET_MANIFESTS);
  MissionCliReset(c);
  // The remaining clients are reset in the order of the enum, after the mission's own state is
  // gone.
  for (uint32_t step = MISSION_RESET_ACCOUNT; step < MISSION_RESET_STEPS; ++step)
    s_host->resetClient((MissionCliResetStep)step);
  c->playerFlags &= ~PLAYER_FLAG_CONNECTED;
}

void MissionCliLeaveGame() {
  MissionCliContext *c = Context();
  // The handler goes first, so no connection notice reaches the context while it is being reset.
  if (c->eventsRegistered) {
    c->eventsRegistered = false;
    s_host->eventUnregister(OnNetworkEvent);
  }
  MissionCliResetAllClients(c);
  // Deleted even if no map was connected: a player who leaves on purpose is not offered the old
  // mission again.
  MissionCliReconnectDeleteFile();
}
