// The party client: the parties the game server tells the client about (the
// player's own, observed ones, those of invitations), their players,
// heroes, henchmen and minions, the combined member list, the membership
// lock, the battle guide and the party search table, and the player's party
// requests with their single-flight groups. Context in property slot 19;
// everything runs on the UI thread.
//
// Party arguments: 0 names the own party, any other id the slot of that id.
// Reads never fail; an unknown party or an index past a count reads none.
// Server messages never assert: one that names a record that must exist
// and does not ends the connection with a log line.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "net/msg/msgcodec.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  PARTY_FLAG_PENDING_QUEUE = 0x01,  // 151, 152
  PARTY_FLAG_PENDING_CANCEL = 0x02, // 162
  PARTY_FLAG_PENDING_ENTRY = 0x04,  // 163 to 166
  PARTY_FLAG_PENDING = 0x07,
  PARTY_FLAG_08 = 0x08,
  PARTY_FLAG_MODE = 0x10,
  PARTY_FLAG_OBSERVE_ALLOWED = 0x20,
  PARTY_FLAG_ACTIVE = 0x40,
  PARTY_FLAG_LEADER = 0x80,
  PARTY_FLAG_OBSERVED_READY = 0x100,

  PARTY_PLAYER_FLAG_01 = 0x01,
  PARTY_PLAYER_FLAG_READY = 0x02,
  PARTY_PLAYER_FLAG_04 = 0x04,

  PARTY_MEMBER_PLAYER = 0,
  PARTY_MEMBER_AGENT = 1,

  PARTY_HENCHMAN_NAME_CHARS = 20,
  PARTY_BATTLE_NAME_CHARS = 32,
  PARTY_SEARCH_COMMENT_CHARS = 32,
  PARTY_SEARCH_NAME_CHARS = 20,
  PARTY_INVITE_NAME_CHARS = 20,
  PARTY_JOIN_TEXT_CHARS = 64,
  PARTY_TEXT_CHARS = 122,

  // What the server may make one party hold; past it the message ends the
  // connection. Minions come from the character client and stop there.
  PARTY_ENTRIES_MAX = 256,
  PARTY_MISSION_LIST_MAX = 16,

  // Result codes of the request rules.
  PARTY_RESULT_PENDING = 2,
  PARTY_RESULT_NOT_NOW = 42,
  PARTY_RESULT_NOT_LEADER = 55,
  PARTY_RESULT_SEND = 80,
  PARTY_RESULT_CODES = 80,
  PARTY_RESULT_KIND_TEXT = 8,
  PARTY_RESULT_INDEXES = 8,
  PARTY_TEXT_NO_RESULT = 2599,

  PARTY_COMM_TYPE = 10,
  PARTY_NO_MISSION = 877,

  PARTY_SEND_FIRST = 151,
  PARTY_SEND_LAST = 177,
  PARTY_SEND_MESSAGES = 27,
  PARTY_RECV_FIRST = 440,
  PARTY_RECV_LAST = 492,
  PARTY_RECV_MESSAGES = 52,  // no 487
};

// UI messages; the payloads are given beside each.
enum : uint32_t {
  UI_MSG_PARTY_OWN = 0x10000112,              // {party id as received, leader}
  UI_MSG_PARTY_MARK = 0x10000113,             // {player id, mark, cleared player id}
  UI_MSG_PARTY_BATTLES = 0x10000114,
  UI_MSG_PARTY_QUEUE_RESULT = 0x10000115,     // {code, coded text}
  UI_MSG_PARTY_ACTIVE = 0x10000116,           // {active}
  UI_MSG_PARTY_REFUSED = 0x10000117,          // {code, coded text}
  UI_MSG_PARTY_MODE = 0x10000118,             // {mode flag}
  UI_MSG_PARTY_HENCHMAN_ADDED = 0x10000119,   // {party, entry}
  UI_MSG_PARTY_HENCHMAN_REMOVED = 0x1000011a, // {party, agent}
  UI_MSG_PARTY_HENCHMEN_CLEARED = 0x1000011b, // {party}
  UI_MSG_PARTY_HERO_ADDED = 0x1000011c,       // {party, entry}
  UI_MSG_PARTY_HERO_REMOVED = 0x1000011d,     // {party, agent, field 2, owner}
  UI_MSG_PARTY_INVITE_RECEIVED = 0x1000011e,  // {party}
  UI_MSG_PARTY_INVITE_SENT = 0x1000011f,      // {party}
  UI_MSG_PARTY_LEADER = 0x10000120,
  UI_MSG_PARTY_PLAYER_ADDED = 0x10000121,     // {party, entry}
  UI_MSG_PARTY_PLAYER_01_SET = 0x10000122,    // {party, entry}
  UI_MSG_PARTY_PLAYER_04_CLEARED = 0x10000123,
  UI_MSG_PARTY_PLAYER_01_CLEARED = 0x10000124,
  UI_MSG_PARTY_PLAYER_04_SET = 0x10000125,
  UI_MSG_PARTY_PLAYER_REMOVED = 0x10000126,   // {party, player id}
  UI_MSG_PARTY_PLAYER_READY = 0x10000127,     // {party, entry}
  UI_MSG_PARTY_LOCK = 0x10000128,             // {locked}
  UI_MSG_PARTY_OBSERVED_READY = 0x10000129,
  UI_MSG_PARTY_CANCEL_RESULT = 0x1000012a,    // {code, coded text}
  UI_MSG_PARTY_TEXT = 0x1000012b,             // {text, flag, value}
  UI_MSG_PARTY_MISSION_LIST = 0x1000012c,     // {mission list}
  UI_MSG_PARTY_OBSERVE_ALLOWED = 0x1000012d,
  UI_MSG_PARTY_ENTERING = 0x1000012e,         // {entering}
  UI_MSG_PARTY_UNLINKED = 0x1000012f,         // {party, reason}
  UI_MSG_PARTY_EXTRA_SIZE = 0x10000130,       // {party, size}
  UI_MSG_PARTY_SEARCH_ADDED = 0x10000131,     // {entry}
  UI_MSG_PARTY_SEARCH_OWN = 0x10000132,       // {own search id}
  UI_MSG_PARTY_SEARCH_DELETED = 0x10000133,   // {search id}
  UI_MSG_PARTY_SEARCH_CHANGED = 0x10000134,   // {entry, mask}
  UI_MSG_PARTY_SEARCH_FROM = 0x10000135,      // {search id}
  UI_MSG_PARTY_SEARCH_CLEARED = 0x10000136,   // {search id}
  UI_MSG_PARTY_SEARCH_TO = 0x10000137,        // {search id}
  UI_MSG_PARTY_ENTRY_RESULT = 0x10000138,     // {code, kind, coded text}
  UI_MSG_PARTY_MINION_ADDED = 0x10000139,     // {party, agent id pointer}
  UI_MSG_PARTY_MINION_REMOVED = 0x1000013a,   // {party, agent}
  UI_MSG_PARTY_INDEX_TEXT = 0x1000013c,       // {index, coded text}
  UI_MSG_PARTY_DIALOG_TEXT = 0x100000a8,      // {text}
};

// ---------------------------------------------------------------------------
// Records

struct PartyCliPlayer {
  uint32_t playerId;
  uint32_t mark;  // the agent the player has marked, 0 none
  uint32_t flags;
};
struct PartyCliHenchman {
  uint32_t agentId;
  char16_t name[PARTY_HENCHMAN_NAME_CHARS];
  uint32_t value1, value2;
};
struct PartyCliHero {
  uint32_t agentId;
  uint32_t ownerId;
  uint32_t heroId;
  uint32_t zero[2];
  uint32_t value;
};
struct PartyCliMember {
  uint32_t position;
  uint32_t kind;  // PARTY_MEMBER_PLAYER or PARTY_MEMBER_AGENT
  uint32_t id;    // player id or agent id
};
struct PartyCliIndexPair {
  uint32_t key;
  uint32_t position;
};

struct PartyCliParty;
// The links of an invitation list; a party is in at most one.
struct PartyCliLink {
  PartyCliParty *prev = nullptr, *next = nullptr;
  void *list = nullptr;  // the list holding the party, null when unlinked
  bool IsLinked() const { return list != nullptr; }
};

struct PartyCliParty {
  uint32_t partyId = 0;
  TArray<PartyCliPlayer> players{21};
  TArray<PartyCliHenchman> henchmen{4};
  TArray<PartyCliHero> heroes{10};
  TArray<uint32_t> minions{64};
  TArray<PartyCliMember> members{21};
  TArray<PartyCliIndexPair> byAgent{32};
  TArray<PartyCliIndexPair> byPlayer{32};
  uint32_t extraSize = 0;
  uint32_t dirty = 1;
  PartyCliLink link;
};

struct PartyCliList {
  PartyCliParty *head = nullptr, *tail = nullptr;
  uint32_t count = 0;
};

struct PartyCliBattle {
  uint32_t index;
  uint32_t kind;
  char16_t name[PARTY_BATTLE_NAME_CHARS];
  uint32_t value1;
  uint32_t value2;
  uint32_t tournamentId;
};

struct PartyCliSearchEntry {
  uint32_t searchId;
  uint32_t kind;
  uint32_t value3;  // the second value 488 changes
  uint32_t value16;
  uint32_t value;
  uint32_t value6, value7;  // changed by 486
  char16_t comment[PARTY_SEARCH_COMMENT_CHARS];
  char16_t name[PARTY_SEARCH_NAME_CHARS];
  uint32_t values[3];
  uint32_t value32;
};

struct PartyCliSearchState {
  uint32_t ownSearchId = 0;
  TArray<uint32_t> requestTo{64};
  TArray<uint32_t> requestFrom{64};
  TArray<PartyCliSearchEntry *> entries{64};
};

struct PartyCliState {
  TArray<PartyCliBattle *> battles{64};
  uint32_t flags = 0;
  uint32_t tournamentWord = 0;
  PartyCliList invitesReceived;
  PartyCliList invitesSent;
  uint32_t membershipLockRefCount = 0;
  TArray<PartyCliParty *> parties{64};
  PartyCliParty *partyBuilding = nullptr;
  PartyCliParty *partyClient = nullptr;
  uint32_t entryState = 0;
  TArray<uint32_t> markOrder{64};
};

struct PartyCliMissionDetail {
  uint32_t values[3];
};

struct PartyCliContext {
  uint32_t flags = 0;  // 1: the mission list arrived
  PartyCliState party;
  TArray<uint32_t> missionList{64};
  TArray<PartyCliMissionDetail> missionDetails{21};
  PartyCliSearchState search;
};

// ---------------------------------------------------------------------------
// Context (slot 19)

void *PartyCliContextCreate();
void PartyCliContextDestroy(void *context);  // null is fine
// The current property context's; asserts that there is one.
PartyCliContext *PartyCliGetContext();
// Forgets every party, battle-guide and search entry and the mission list
// without notices. The mission client's leave sequence calls it.
void PartyCliClear();

// ---------------------------------------------------------------------------
// Reads

uint32_t PartyCliGetPlayerPartyId();
uint32_t PartyCliGetPlayerCount(uint32_t party);
PartyCliPlayer *PartyCliGetPlayer(uint32_t party, uint32_t index);
bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t *position);
uint32_t PartyCliGetHenchmanCount(uint32_t party);
PartyCliHenchman *PartyCliGetHenchman(uint32_t party, uint32_t index);
bool PartyCliFindHenchman(uint32_t party, uint32_t agentId, uint32_t *position);
uint32_t PartyCliGetHeroCount(uint32_t party);
PartyCliHero *PartyCliGetHero(uint32_t party, uint32_t index);
bool PartyCliFindHero(uint32_t party, uint32_t agentId, uint32_t *owner);
uint32_t PartyCliGetMinionCount(uint32_t party);
uint32_t *PartyCliGetMinion(uint32_t party, uint32_t index);
uint32_t PartyCliGetExtraSize(uint32_t party);
// The combined list: each player followed by his heroes, then henchmen, then
// minions; rebuilt when a change made it stale.
const PartyCliMember *PartyCliGetMember(uint32_t party, uint32_t position);
const PartyCliMember *PartyCliFindMemberByAgent(uint32_t party, uint32_t agentId);
const PartyCliMember *PartyCliFindMemberByPlayer(uint32_t party, uint32_t playerId);
// n = 0 is the most recently marked player of the own party.
PartyCliPlayer *PartyCliGetMarkedPlayer(uint32_t n);
// True for an unknown party; false for a player not in a known one.
bool PartyCliIsPlayerReady(uint32_t party, uint32_t playerId);
void PartyCliEnumReceivedInvites(TArray<uint32_t> *partyIds);
void PartyCliEnumSentInvites(TArray<uint32_t> *partyIds);
bool PartyCliIsPlayerInvited(uint32_t playerId);
bool PartyCliIsLeader();
bool PartyCliIsPartyActive();
bool PartyCliIsModeFlagSet();
bool PartyCliIsObservedReady();
bool PartyCliIsMembershipLocked();
bool PartyCliIsEntering();
bool PartyCliIsEntryBlocked();

// ---------------------------------------------------------------------------
// Called by the character client

void PartyCliSetPlayerMark(uint32_t playerId, uint32_t value);
void PartyCliAddMinion(uint32_t party, uint32_t agentId);
void PartyCliRemoveMinion(uint32_t party, uint32_t agentId);

// ---------------------------------------------------------------------------
// Requests (the rules that decide whether each goes out are the server's
// own: single-flight groups, leader only, refusals reported with a text)

void PartyCliQueueBegin();
void PartyCliQueueCancel();
void PartyCliRequestMissionList();
void PartyCliSetModeFlag(bool set);
void PartyCliAcceptInvite(uint32_t party);
void PartyCliCancelInvite(uint32_t party);
void PartyCliDeclineInvite(uint32_t party);
void PartyCliInviteAgent(uint32_t agentId);
void PartyCliInvitePlayer(uint32_t playerId);
void PartyCliInviteByName(const char16_t *name);
void PartyCliLeave();
void PartyCliCancelEntry();
void PartyCliEnterMission(uint32_t option);
void PartyCliEnterMissionById(uint32_t missionId, uint32_t value, uint32_t option);
void PartyCliObserveRequest();
void PartyCliKickHenchman(uint32_t agentId);
void PartyCliKickPlayer(uint32_t playerId);
void PartyCliSetReady(bool ready);
void PartyCliTravelByKey(const uint8_t key[16], uint32_t option);
void PartyCliTravelToMap(uint32_t mapId, uint32_t territory, uint32_t district,
                         uint32_t language, uint32_t option);
void PartyCliTravelSimple(uint32_t option);

// The coded text of a result code: text 2599 for a code without its own
// text and for one past the table. Scratch text.
const char16_t *PartyCliResultText(uint32_t code);

// ---------------------------------------------------------------------------
// Battle guide

PartyCliBattle *PartyCliGetPartyBattle(uint32_t index);
// The next entry at or after *position that the tournament filter lets
// through; *position moves past it. Null at the end.
PartyCliBattle *PartyCliFindPartyBattle(uint32_t *position);
void PartyCliJoinBattle(uint32_t index, const char16_t *text);
void PartyCliJoinBattleByTournament(uint32_t tournamentId);

// ---------------------------------------------------------------------------
// Party search

PartyCliSearchEntry *PartyCliGetSearchEntry(uint32_t searchId);
PartyCliSearchEntry *PartyCliEnumSearchEntries(uint32_t *position);
uint32_t PartyCliGetOwnSearchId();
bool PartyCliIsSearchRequestFrom(uint32_t searchId);
bool PartyCliIsSearchRequestTo(uint32_t searchId);
void PartyCliSetSearchEntry(uint32_t kind, const char16_t *comment, uint32_t searchId);
void PartyCliRemoveSearchEntry();
void PartyCliSearchRequest(uint32_t searchId);
void PartyCliSearchCancel(uint32_t searchId);
void PartyCliSetSearchOption(uint32_t value);

// ---------------------------------------------------------------------------
// Messages

// Files the tables with the game channel of owner (null: the game
// connection's). Run once before main by a static initialiser; tests may
// run it again after the channel was shut down, and the fuzz target takes a
// channel of its own.
void PartyCliRegisterMessages(void *owner = nullptr);
typedef uint32_t (*PartyCliRecvProc)(const void *record, void *param);
PartyCliRecvProc PartyCliGetRecvProc(uint32_t messageId);

// ---------------------------------------------------------------------------
// Seams

struct PartyCliServices {
  // {message id, fields} on the game connection; nothing without one.
  void (*send)(const MsgFieldValue *fields, uint32_t count);
  // FrameBroadcastMessage; the payload is null or an array of words and
  // pointers (MsgFieldValue).
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // CommCliDisplayCodedText.
  void (*displayCodedText)(uint32_t commType, const char16_t *codedText);
  // CharCliPlayerGetAgent.
  uint32_t (*playerGetAgent)(uint32_t playerId);
  // The agent views of characters.
  void (*refreshCharView)(uint32_t agentId);
  void (*refreshCharViews)();
  void (*log)(uint32_t severity, const char *text);
};
// Null restores the defaults; returns the previous services.
const PartyCliServices *PartyCliSetServices(const PartyCliServices *services);
// The real entries, which null restores (start-up installs them).
const PartyCliServices *PartyCliDefaultServices();
const PartyCliServices *PartyCliGetServices();
