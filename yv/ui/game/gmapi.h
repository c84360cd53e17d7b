// Free functions the game windows share: reading times of on-screen texts,
// slot names of item types, whether a selection may be reported to the
// server, and adding recently met players to the friend list. UI thread.
#pragma once

#include <cstdint>

enum : uint32_t {
  TEXT_ID_NONE = 100298,
  GM_SLOT_FLAG_FIRST = 0x10000,
  GM_SLOT_FLAG_SECOND = 0x100000,
  GM_SLOT_FLAG_OVERRIDE = 0x4000000,
  GM_FRIEND_CATEGORY_PARTY = 3,
  GM_FRIEND_CATEGORY_TRADE = 4,
};

// Seconds to leave a text on screen: 1 + 0.075 per character.
float GmTextGetReadSeconds(const char16_t *text);
// Text id naming a slot variant of an item type; TEXT_ID_NONE for none.
uint32_t GmItemTypeGetSlotTextId(uint32_t itemType, uint32_t flags);
bool GmCanReportPlayerSelection(uint32_t playerId);
bool GmCanReportAgentSelection(uint32_t agentId);
// Adds a player by the name received for it; false when it is unknown.
bool GmFriendAddRecent(uint32_t playerId, uint32_t category);
// A player's name without its decorations: up to the first "(" or "[",
// trimmed. Writes at most capacity units including the terminator.
void GmGetPlainName(const char16_t *name, char16_t *out, uint32_t capacity);

// ---- Seams ------------------------------------------------------------------
// The neighbours these functions ask. A null member keeps the default: the
// mission client, the agent view and the character client for the first
// five, the friend list for the adds (a name left empty adds nothing); the
// party entries answer "not found".
struct GmApiServices {
  bool (*isObserving)();
  uint32_t (*localPlayerId)();
  uint32_t (*controlledAgent)();
  uint32_t (*charFlags)(uint32_t agent);
  uint32_t (*agentPlayerId)(uint32_t agent);
  const char16_t *(*playerGetNameRaw)(uint32_t playerId);
  bool (*partyFindPlayer)(uint32_t playerId);
  bool (*partyFindHenchman)(uint32_t agent);
  bool (*partyFindHero)(uint32_t agent);
  bool (*friendAdd)(const char16_t *charName, const char16_t *friendName, uint32_t category);
};
const GmApiServices &GmApiSvc();
// null puts the defaults back; returns the previous services.
GmApiServices GmApiSetServices(const GmApiServices *services);
// The real entries, which null restores (start-up installs them).
const GmApiServices *GmApiDefaultServices();
