// The character client's context: everything the game server tells the
// client about characters while the player is in a map, kept in property
// slot 11 of the interactive context. The message receivers write it; the
// client's queries read it. UI and game thread only; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "yv/char/cli/ccdata.h"

// ---------------------------------------------------------------------------
// Ids and limits

enum : uint32_t {
  CHAR_CLASS_BASE_MASK = 0xF0000000,
  CHAR_CLASS_MONSTER_BASE = 0x20000000,
  CHAR_CLASS_PLAYER_BASE = 0x30000000,
  CHAR_STATS = 15,
  CHAR_STATS_VIS = 8,
  CHAR_CLIENT_FLAG_SYNTH = 1u << 1,
  CHAR_CHALLENGE_FLAG_DESC_FILLED = 1u << 0,
  CHAR_CHALLENGE_FLAG_POSITION = 1u << 1,
  CHAR_CHALLENGE_NO_MAP = 877,
  CHAR_AGENT_DISPLAY_SLOTS = 5,
  MONSTER_COMPOSITE_MAX_DWORDS = 8,
  CHAR_PLAYER_INFO_WORDS = 8,
  CHAR_PLAYER_INFO_APPEARANCE = 3,
  CHAR_PLAYER_INFO_FLAGS = 4,
  CHAR_PLAYER_INFO_PROFESSION = 5,
  CHAR_PLAYER_INFO_MODEL = 7,
  CHAR_PLAYER_FLAG_FILLED = 1u << 3,
  CHAR_PLAYER_FLAG_PVP = 1u << 11,
};

// Ids and indexes the server sends are checked against these before any
// table grows to hold them; a message naming one beyond is dropped.
enum : uint32_t {
  CHAR_MAX_AGENT_ID = 0xFFFF,
  CHAR_MAX_PLAYER_COUNT = 0x10000,
  CHAR_MAX_MONSTER_CLASS_COUNT = 0x10000,
  CHAR_MAX_MARKER_COUNT = 0x10000,
  CHAR_MAX_TITLE_COUNT = 0x10000,
  CHAR_MAX_TITLE_TIER_COUNT = 0x10000,
};

// ---------------------------------------------------------------------------
// Records

// A point of the map with its walkable layer.
struct CharCliPosition {
  float x;
  float y;
  uint32_t plane;
  uint32_t reserved;
};

struct CharCliAcctNameData {
  char16_t *name;  // owned
  uint32_t values[6];
  uint32_t word;
};

struct CharCliRecord4 {
  uint32_t words[4];
};

struct CharCliMinionDisplay {
  uint32_t agent;
  uint32_t group;
  uint32_t monsterClass;
};

struct CharCliAnim {
  uint32_t value;
  char16_t *text;  // owned
};

struct CharCliChallenge {
  uint32_t id;
  uint32_t flags;  // CHAR_CHALLENGE_FLAG_*
  char16_t *name;
  char16_t *text2;
  char16_t *text3;
  uint32_t word;
  CharCliPosition marker;  // x and y +infinity without a marker
  uint32_t map;            // CHAR_CHALLENGE_NO_MAP when none
  char16_t *description;
  char16_t *description2;
};

struct CharCliQuestInfo {
  uint32_t id;
  char16_t *text;  // owned
  uint32_t value;
};

struct CharCliEffectAgent {
  uint32_t agent;
  uint32_t value;
};

struct CharCliProfession {
  uint32_t agent;
  uint32_t primary;
  uint32_t secondary;
  uint32_t secondaryBits;
  uint32_t flags;
};

struct CharCliPlayer {
  uint32_t agent;  // 0 when the player has no character in the map
  uint32_t info[CHAR_PLAYER_INFO_WORDS];
  char16_t *displayName;  // owned
  char16_t *name;         // owned
  uint32_t linkedPlayer;
  uint32_t title;
  uint32_t followerValues[2];
  TArray<uint32_t> *followers;  // player ids; owned, none while empty
};

struct CharCliAgentDisplay {
  uint32_t composite;
  uint32_t equipment[CHAR_AGENT_DISPLAY_SLOTS];
  uint32_t dyes[CHAR_AGENT_DISPLAY_SLOTS];
  uint32_t model;
  uint32_t flags;
  char16_t *name;  // owned
};

struct CharCliMonsterClass {
  uint32_t words[8];
  char16_t *name;                  // owned
  TArray<uint32_t> *composites;    // owned; at most MONSTER_COMPOSITE_MAX_DWORDS
};

struct CharCliMarker {
  uint32_t id;  // 0: an empty slot
  CharCliPosition position;
  uint32_t kind;
  uint32_t values[2];
  uint32_t spare;
  char16_t *name;  // owned
};

struct CharCliTitle {
  uint32_t words[8];  // words[1]: the title's points
  char16_t *name;     // owned
  char16_t *description;
};

struct CharCliTitleTier {
  uint32_t word;
  uint32_t rank;
  char16_t *name;  // owned
};

// An unlocked skill the player owns more than once.
struct CharCliSkillCopies {
  uint32_t skill;
  uint32_t copies;
};

struct CharCliStat {
  uint32_t pending;
  uint32_t current;
};

// Records kept by the client's state modules, which own their layout.
struct AttribState;
struct BuffState;
struct HotKeyState;
struct CharCliCharacter;
struct CharCliHero;
struct CharCliHeroPoolEntry;
struct CharCliPet;
struct CharCliObserver;
struct CharCliMorale;
struct CharCliScoreSlice;

struct CharCliContext {
  CharCliAcctNameData *acctNameData = nullptr;
  TArray<char16_t> chatText{128};
  TArray<char16_t> dialogText{128};
  TArray<uint32_t> accumIntList[2] = {TArray<uint32_t>(64), TArray<uint32_t>(64)};
  TArray<uint8_t> accumMapInitData;
  uint32_t accumMapInitDims[2] = {};
  uint32_t accumMapInitOffset = 0;
  TArray<CharCliRecord4> accumRecordList{8};
  TArray<uint32_t> accumScoreList{64};
  TArray<CharCliAgentPools> agentPools{4};  // indexed by agent id
  TArray<CharCliMinionDisplay> minionDisplays{21};
  CharCliPosition heroFlagAllPoint;
  TArray<AttribState *> attribStates{1};
  TArray<CharCliCharacter *> characterList{16};
  TArray<CharCliAnim> animList{32};
  TArray<BuffState *> buffStates{7};
  CBitArray flagBits;
  uint32_t activeChallenge = 0;
  TArray<CharCliChallenge> challengeSortArray{4};
  uint32_t clientFlags = 0;
  TArray<uint32_t> requestedFileIds{64};
  TArray<CharCliQuestInfo> questInfoTable{21};
  TArray<uint32_t> trackedAgents{64};
  TArray<CharCliHero *> heroStoreActive{7};
  TArray<CharCliHeroPoolEntry *> heroStorePool{2};
  CBitArray mapBits;
  uint32_t mapDims[2] = {};
  TArray<CharCliEffectAgent> effectAgents{32};
  CBitArray missionBits[5];
  TArray<CharCliMorale *> moraleTable{8};
  uint32_t statAnimValue = 0;
  uint32_t eventArgs[5] = {};  // the words of events 23 to 27
  uint32_t pendingStat = 0;
  uint32_t playerId = 0;
  CharCliCharacter *playerControlledChar = nullptr;
  uint32_t partyFormationValue = 0;
  uint32_t summaryValue = 0;
  char16_t *ownDisplayName = nullptr;
  CharCliPosition syncedPosition;
  uint32_t createValue = 0;
  uint32_t playerTeamToken = 0;
  TArray<CharCliPet *> petTable{9};
  CharCliObserver *observerParties = nullptr;  // made on first use
  TArray<CharCliProfession> professionTable{12};
  TArray<CharCliScoreSlice *> scoreState{16};
  uint32_t scoreStateWord = 0;
  TArray<uint32_t> skillAdrenalineUpdateArray{64};
  TArray<HotKeyState *> hotKeyStates{1};
  CBitArray skillInventoryBits;
  CBitArray skillUnlockedBits;
  TArray<CharCliSkillCopies> skillCopyTable{32};  // sorted by skill
  TArray<uint32_t> ambientSounds{64};  // sound handles
  CharCliStat stat[CHAR_STATS] = {};
  uint32_t factionMax[4] = {};  // A, B, C, D
  uint32_t statVisibility = 0;
  TArray<CharCliAgentDisplay> agentDisplays{4};    // indexed by agent id
  TArray<CharCliMarker> markerTable{6};            // indexed by marker id
  TArray<CharCliMonsterClass> monsterClasses{5};   // indexed by class index
  TArray<CharCliPlayer> players{3};                // indexed by player id
  TArray<CharCliTitle> titleTable{6};              // indexed by title id
  TArray<CharCliTitleTier> titleTierTable{21};     // indexed by tier id
  CBitArray missionBitsC;
  uint32_t effectValueB = 0;
  uint32_t effectValueA = 0;
};

// ---------------------------------------------------------------------------
// Context

// Slot creator and destroyer (registered for slot 11 at start-up); a null
// context is not destroyed.
void *CharCliContextCreate();
void CharCliContextDestroy(void *context);
// The calling thread's context; asserts that there is one.
CharCliContext *CharCliGetContext();
// Clears the state of the current map, keeping what outlives it (the
// character objects, flag bits, map and mission bits, score state, title
// tiers and the fourth faction maximum).
void CharCliReset();

// ---------------------------------------------------------------------------
// Players and classes. Player ids never carry class bits (asserted).

// The controlled character's agent: 0 when the mission client knows no
// player id yet.
uint32_t CharCliAgentGetControlled();
// These grow `players` to hold the id.
uint32_t CharCliPlayerGetAgent(uint32_t playerId);
const uint32_t *CharCliPlayerGetInfo(uint32_t playerId);
CharCliPlayer *CharCliPlayerGet(uint32_t playerId);
// Null or 0 for an id past the end.
const char16_t *CharCliPlayerGetName(uint32_t playerId);
const char16_t *CharCliPlayerGetDisplayName(uint32_t playerId);
uint32_t CharCliPlayerGetTitle(uint32_t playerId);
// A monster class id gives its class's words, a player class id the
// player's info block; any other class id is an assertion.
const uint32_t *CharCliGetClassData(uint32_t classId);

// ---------------------------------------------------------------------------
// Seams

// What the context needs of the mission client and the sound system.
struct CharCliServices {
  uint32_t (*missionPlayerId)();  // 0 before the map entry
  void (*soundStop)(uint32_t handle, uint32_t fadeMs);
  void (*soundClose)(uint32_t handle);
  uint32_t (*missionMapKind)();  // CHAR_MAP_KIND_* of the current map
};
// Null restores the default (no player id, no sounds, no map); returns the
// previous.
const CharCliServices *CharCliSetServices(const CharCliServices *services);

// A notice to every frame that registered for the UI message: the default
// broadcast of every host of the client.
void CharCliBroadcast(uint32_t uiMessage, const void *payload);
// The mission client's kind of the current map, through the services.
uint32_t CharCliGetMapKind();

// ---------------------------------------------------------------------------
// Queries and requests of the UI

#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
