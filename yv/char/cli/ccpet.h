// The character client's small per-map tables: the map's pets, the
// observer-mode ranking of teams around the observed point, the links
// between players and the agents' professions. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/agent/agent_internal.h"

struct CharCliContext;
struct CharRecvCall;

enum : uint32_t {
  UI_MSG_CHAR_PLAYER_LINKS = 0x10000048,      // the player id as the argument
  UI_MSG_CHAR_PET_ADDED = 0x10000049,         // {agent, AI mode}
  UI_MSG_CHAR_PET_REMOVED = 0x1000004a,       // the agent as the argument
  UI_MSG_CHAR_PET_AI_MODE = 0x1000004b,       // {agent, AI mode}
  UI_MSG_CHAR_PET_TARGET = 0x1000004c,        // {agent, target}
  UI_MSG_CHAR_SECONDARY_BITS = 0x1000004d,    // {agent, bits}
  UI_MSG_CHAR_PROFESSIONS_SET = 0x1000004e,   // {agent, primary, secondary}
  UI_MSG_CHAR_PET_RENAMED = 0x100000ab,       // the agent as the argument
  UI_MSG_CHAR_OBSERVER_PARTIES = 0x1000010c,  // CharCliObserverNotice
};

// The ranking refreshes itself this often while something is observed.
constexpr uint32_t CHAR_OBSERVER_REFRESH_MS = 5000;

struct CharCliPet {
  uint32_t agent;
  uint32_t owner;  // an agent id
  char16_t *name;  // owned
  uint32_t valueA;
  uint32_t valueB;
  uint32_t aiMode;
  uint32_t target;
};

struct CharCliObserverEntry {
  float weight;
  uint32_t teamToken;
};

// Team tokens, the most weighted team first.
struct CharCliObserverNotice {
  uint32_t count;
  const uint32_t *tokens;
};

struct CharCliObserver : public CAgentTimer {
  enum : uint32_t { FLAG_SCHEDULED = 1u << 0 };

  void TimerProc() override;

  TArray<CharCliObserverEntry> entries{8};  // sorted by team token
  uint32_t flags = 0;                       // FLAG_*
  uint32_t scheduledMs = 0;                 // agent clock
  uint32_t agent = 0;                       // observed agent; 0 for none
  uint32_t marker = 0;                      // observed marker; 0 for none
};

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliPetHost {
  // A UI message; one sent with a value carries the value as its argument.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  bool (*agentExists)(uint32_t agent);
  uint32_t (*teamToken)(uint32_t agent);
  void (*position)(float out[2], uint32_t agent);
  uint32_t (*manualTarget)();
  void (*setControlledAgent)(uint32_t agent);
  void (*setMarker)(uint32_t marker);
  void (*setTarget)(uint32_t agent);
  uint32_t (*now)();  // the agent clock
  void (*schedule)(CAgentTimer *timer, uint32_t targetMs);
  void (*attribRefresh)(uint32_t agent);
};
// Kept by pointer; null restores the default (the agent engine and agent
// view, no UI).
void CharCliPetSetHost(const CharCliPetHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliPetHost *CharCliPetDefaultHost();
const CharCliPetHost *CharCliPetHostGet();

// ---------------------------------------------------------------------------
// Queries

// Copies the pet record at *cursor (start with 0) and advances; returns the
// pet's agent, 0 past the end.
uint32_t CharCliPetEnum(uint32_t *cursor, CharCliPet *out);
// Copies the agent's pet record; false when it has none.
bool CharCliPetGet(uint32_t agent, CharCliPet *out);
// The owner agent of a pet agent; 0 for an agent that is no pet.
uint32_t CharCliPetGetOwner(uint32_t agent);
// The profession record's flag; 0 without a record.
uint32_t CharCliAgentGetProfessionFlag(uint32_t agent);
// Whether the profession is the agent's primary or secondary one.
bool CharCliAgentHasProfession(uint32_t agent, uint32_t profession);
// Recomputes the order of the observed teams now.
void CharCliObserverRefreshParties();

// ---------------------------------------------------------------------------
// From the server's messages; inconsistent data is logged and ignored.

void PetAdd(uint32_t agent, uint32_t owner, const char16_t *name, uint32_t valueA, uint32_t valueB,
            uint32_t aiMode);
void PetRemove(uint32_t agent);
void PetRename(uint32_t agent, const char16_t *name);
void PetSetAiMode(uint32_t agent, uint32_t mode);
void PetSetTarget(uint32_t agent, uint32_t target);
void CharCliObserveAgent(uint32_t agent, uint32_t flag);
void CharCliObserveMarker(uint32_t marker, uint32_t flag);
void CharCliPlayerPartyValue(uint32_t player, uint32_t value);
void CharCliPlayerLink(uint32_t player, uint32_t linkedPlayer);
void CharCliSecondaryProfessionBits(uint32_t agent, uint32_t bits);
void CharCliProfessions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flag);

// Takes messages 98, 99, 173, 174, 177 to 181, 183, 184 and the agent's
// leaving (249); false for any other. 249 still returns false.
bool CharCliPetRecv(const CharRecvCall *call);

// Empties the pets (freeing their names), the professions and the ranking
// (the character client's reset); Free also deletes the ranking's timer.
void CharCliPetTablesReset(CharCliContext *context);
void CharCliPetTablesFree(CharCliContext *context);
// The ranking alone: emptied, or with destroy also deleted.
void CharCliObserverClear(CharCliContext *context, bool destroy);
