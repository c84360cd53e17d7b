// The game UI's per-character state: one record that outlives every game
// window and map change, created and destroyed with the UI context and reset
// when another character enters play. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  DLG_AGENT_COMMANDERS = 7,
  GM_DECK_STATES = 8,  // the controlled character and up to 7 activated heroes
};

struct GmHeroCommander {
  uint32_t heroId;
  uint32_t commandState;  // -1 while new
  uint32_t slot;          // below DLG_AGENT_COMMANDERS
};

struct GmContext {
  uint32_t deckState[GM_DECK_STATES];
  TArray<GmHeroCommander> heroCommanders{21};
  uint32_t heroCommanderSlot[DLG_AGENT_COMMANDERS];  // hero id; 0 free
  float mapZoom;
  int32_t partyBattleType;
  TArray<uint16_t> battleName15{128};  // zero-terminated UTF-16
  TArray<uint16_t> battleName4{128};
  uint32_t partySearchTab;
};

// Only one; asserts "!s_context".
void GmContextCreate();
// Safe with nothing created.
void GmContextDestroy();
void GmContextReset();
GmContext *GmContextGet();

// ---- Seams ------------------------------------------------------------------
// The sibling contexts of the game UI (auto-tournament, guild, help guide,
// observer, person windows), each created, destroyed and reset in that
// order with this one, and the skill-list control's shared state. Null
// members do nothing.
struct GmSiblingContext {
  void (*create)();
  void (*destroy)();
  void (*reset)();
};
enum : uint32_t {
  GM_SIBLING_AUTO_TOURNAMENT,
  GM_SIBLING_GUILD,
  GM_SIBLING_HELP_GUIDE,
  GM_SIBLING_OBSERVER,
  GM_SIBLING_PERSON,
  GM_SIBLINGS,
};
// Returns the previous one.
GmSiblingContext GmContextSetSibling(uint32_t sibling, const GmSiblingContext &context);
void GmContextSetSkillListReset(void (*reset)());
