// Heroes and morale. The server says which heroes are in the player's hero
// pool and which of them walk in the map as agents (activated); the client
// keeps both lists for the party and hero windows and for naming hero
// agents. Morale is one number per agent. UI and game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"  // HEROES

enum : uint32_t {
  HERO_UNUSED = 0,
  CHAR_AI_MODES = 3,
  CHAR_HERO_VALUES = 5,
  CHAR_HERO_LOOK_SLOTS = 5,
  CHAR_HERO_NAME_CHARS = 20,  // terminator included
  CHAR_HERO_FLAG_DISABLED = 1u << 0,
};

// UI messages (the payload a pointer to the record unless said otherwise).
enum : uint32_t {
  UI_MSG_CHAR_HERO_ACTIVATED = 0x10000038,
  UI_MSG_CHAR_HERO_ADDED = 0x10000039,
  UI_MSG_CHAR_HERO_AI_MODE = 0x1000003a,
  UI_MSG_CHAR_HERO_DEACTIVATED = 0x1000003b,  // a copy of the removed record
  UI_MSG_CHAR_HERO_DISABLED = 0x1000003c,
  UI_MSG_CHAR_HERO_ENABLED = 0x1000003d,
  UI_MSG_CHAR_HERO_POOL_VALUE = 0x1000003e,
  UI_MSG_CHAR_HERO_TARGET = 0x1000003f,
  UI_MSG_CHAR_MORALE = 0x10000047,        // CharCliMoraleNotice
  UI_MSG_CHAR_HERO_FLAG = 0x1000009e,     // CharCliHeroFlagNotice
  UI_MSG_CHAR_HERO_FLAG_ALL = 0x1000009f,  // CharCliPosition
};

// An activated hero.
struct CharCliHero {
  uint32_t hero;
  uint32_t agent;
  uint32_t inventoryId;
  uint32_t aiMode;            // below CHAR_AI_MODES
  CharCliPosition flagPoint;  // x and y +infinity when unset
  uint32_t target;            // agent to attack; 0 for none
};

// A hero of the pool.
struct CharCliHeroPoolEntry {
  uint32_t hero;
  uint32_t agent;  // while activated, else 0
  uint32_t level;
  uint32_t values[CHAR_HERO_VALUES];  // the server's, kept for the UI
  uint32_t flags;                     // CHAR_HERO_FLAG_*
  uint32_t appearance;                // a hero wearing the player's look, else 0
  uint32_t equipment[CHAR_HERO_LOOK_SLOTS];  // model file id | item byte 5 << 16
  uint32_t dyes[CHAR_HERO_LOOK_SLOTS];
  char16_t name[CHAR_HERO_NAME_CHARS];  // empty without an appearance
};

struct CharCliMorale {
  uint32_t agent;
  uint32_t value;
};

struct CharCliHeroFlagNotice {
  uint32_t agent;
  CharCliPosition point;
};
struct CharCliMoraleNotice {
  uint32_t agent;
  uint32_t value;
};

// An item the local player has equipped, as a hero's look takes it.
struct CharCliLookItem {
  uint32_t modelFileId;  // 0: the slot is empty
  uint32_t dataByte5;
  uint32_t dye;  // 16 bits
};
enum : uint32_t {
  CHAR_LOOK_ITEM_SLOTS = 9,
  CHAR_LOOK_SLOT_ARMOUR_FIRST = 2,  // slots 2..6: the five armour pieces
  CHAR_LOOK_SLOT_BODY_COSTUME = 7,
  CHAR_LOOK_SLOT_HAT_COSTUME = 8,
  CHAR_STAT_VIS_BODY_COSTUME = 0x10,
  CHAR_STAT_VIS_HAT_COSTUME = 0x40,
};

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliHeroHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // Fills the local player's equipped items by slot; false when the player
  // has no inventory.
  bool (*playerItems)(CharCliLookItem items[CHAR_LOOK_ITEM_SLOTS]);
};
// Kept by pointer; null restores the character client's own (no UI, no
// inventory).
void CharCliHeroSetHost(const CharCliHeroHost *host);

// ---------------------------------------------------------------------------
// Queries

// Start with *cursor = 0; null at the end. Activated heroes by agent, the
// pool by hero id.
const CharCliHero *CharCliHeroEnumActive(uint32_t *cursor);
const CharCliHeroPoolEntry *CharCliHeroEnumPool(uint32_t *cursor);
uint32_t CharCliHeroGetActiveCount();
uint32_t CharCliHeroGetPoolCount();
const CharCliHeroPoolEntry *CharCliHeroGetData(uint32_t hero);
const CharCliHero *CharCliHeroGetActiveByAgent(uint32_t agent);
// 0 for a hero not in the pool.
bool CharCliHeroIsDisabled(uint32_t hero);
// 0 for an agent never reported.
uint32_t CharCliMoraleGet(uint32_t agent);

// ---------------------------------------------------------------------------
// From the server's messages; inconsistent data is logged and ignored.

// The name is kept only with a non-zero appearance.
void HeroDataAdd(uint32_t hero, uint32_t level, const uint32_t values[CHAR_HERO_VALUES],
                 bool disabled, uint32_t appearance,
                 const uint32_t equipment[CHAR_HERO_LOOK_SLOTS],
                 const uint32_t dyes[CHAR_HERO_LOOK_SLOTS], const char16_t *name);
void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode);
void HeroDeactivate(uint32_t agent);
// The agent left the map: as HeroDeactivate, silent for an agent that is
// no activated hero.
void HeroAgentGone(uint32_t agent);
// A character's level (character event 37): an activated hero's pool
// record takes it; any other agent is no hero of the table.
void HeroSetLevel(uint32_t agent, uint32_t level);
void HeroDisable(uint32_t hero);
void HeroEnable(uint32_t hero);
void HeroPoolSetValue(uint32_t hero, uint32_t value);
void HeroSetAiMode(uint32_t agent, uint32_t mode);
void HeroSetTarget(uint32_t agent, uint32_t target);
void CommandMoveToPoint(uint32_t agent, const CharCliPosition &point);
void HeroSetFlagAll(const CharCliPosition &point);
// Appearance 0 clears the look; any other gives the hero the local
// player's armour, costumes (by statVisibility) and name.
void HeroSetAppearance(uint32_t hero, uint32_t appearance);
void MoraleSet(uint32_t agent, uint32_t value);

struct CharRecvCall;
// Takes the hero and morale messages (98, 99, 102, 103, 114 to 119, 121,
// 157); false for any other. 98 and 99 (pets hear them too) and the
// agent's leaving (249) return false after the heroes have taken them.
bool CharCliHeroRecv(const CharRecvCall *call);

// Frees both hero lists and the morale table (reset and destruction).
void CharCliHeroStoreClear(CharCliContext *context);
