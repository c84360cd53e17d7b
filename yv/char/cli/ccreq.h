// Requests of the character client: each checks what the local player may
// do right now (the map kind, the controlled character being there and
// alive) and hands one message to the character protocol's builder. UI and
// game thread only.
//
// Requests that return a code return, when refused, the map kind, 1 when
// there is no controlled character, or CharCliDeadCode of the controlled
// character's status when it is dead; 0 when the message went out.
#pragma once

#include <cstdint>

#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charmsg.h"

enum : uint32_t {
  CHAR_VOTES = 6,
};

// UI messages of the requests and the exploration map.
enum : uint32_t {
  UI_MSG_CHAR_STAT_CHANGED = 0x10000066,      // {stat}
  UI_MSG_CHAR_MAP_EXPLORED = 0x1000008e,      // no payload
  UI_MSG_CHAR_CHALLENGE_CLEARED = 0x1000014b,  // no payload
  UI_MSG_CHAR_CHALLENGE_ACTIVE = 0x1000014c,   // {id, x, y, plane, word, map, flags}
};

// ---------------------------------------------------------------------------
// Services of the world around the character client

struct CharCliWorldHost {
  // The mission client's map kind (CHAR_MAP_KIND_*).
  uint32_t (*mapKind)();
  // The map's {x0, y0, x1, y1}; all zero without a map.
  void (*mapRect)(float rect[4]);
  // Whether the local party holds the player (playerId non-zero) or else
  // the agent.
  bool (*partyHasMember)(uint32_t playerId, uint32_t agent);
  // The current quantity of one of the local player's items.
  uint32_t (*itemQuantity)(uint32_t item);
  // A UI message to every frame, with its payload words (none: null).
  void (*broadcast)(uint32_t uiMessage, const uint32_t *payload, uint32_t words);
  // The agent that owns the pet agent; 0 when it is no pet.
  uint32_t (*petOwner)(uint32_t agent);
  // A coded text on a chat channel.
  void (*chatShow)(const char16_t *coded, uint32_t channel);
};
// Kept by pointer; null restores the default (no map, no party, no UI).
// Returns the previous host.
const CharCliWorldHost *CharCliSetWorldHost(const CharCliWorldHost *host);
const CharCliWorldHost *CharCliWorldGetHost();

// The code a refused request returns for a dead controlled character.
int32_t CharCliDeadCode(uint32_t status);
// Whether a point lies in the map's rectangle (minimum in, maximum out).
bool CharCliInsideMap(float x, float y);

// ---------------------------------------------------------------------------
// Requests without a guard of their own

void CharCliAgentSetAiMode(uint32_t agent, uint32_t mode);
void CharCliHeroSetTarget(uint32_t heroAgent, uint32_t target);
void CharCliHeroDropBundle(uint32_t agent);
void CharCliHeroToggleSkill(uint32_t heroAgent, uint32_t hotKey);
void CharCliObserveSelect(uint32_t id);
void CharCliEffectDrop(uint32_t value1, uint32_t value2);
void CharCliEffectDropOnAgent(uint32_t agent, uint32_t value);
void CharCliCallTarget(uint32_t kind, uint32_t agent);
void CharCliSkillMonitorRequest(uint32_t agent, uint32_t value);
void CharCliWeaponSetSwap(uint32_t agent, uint32_t value1, uint32_t value2);
void CharCliDrawMinimapPath(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]);
void CharCliSendCommand46(uint32_t value);
void CharCliItemEquip(uint32_t item);
void CharCliHeroItemEquip(uint32_t heroAgent, uint32_t item);
void CharCliWeaponSetSelect(uint32_t slot);
void CharCliSetSecondaryProfession(uint32_t agent, uint32_t profession);
void CharCliChangeTarget(uint32_t agent);
void CharCliMapTravel(uint32_t value);
void CharCliSendCommand67(uint32_t player);
void CharCliItemUnequip(uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliHeroItemUnequip(uint32_t heroAgent, uint32_t slot, uint32_t bag, uint32_t bagSlot);
void CharCliRequestHairstyle(uint32_t packedAppearance);
void CharCliSetEquipmentVisibility(uint32_t mask, uint32_t slot);
void CharCliSetDisplayedTitle(uint32_t title);
void CharCliHideTitle();
void CharCliSkillCaptureCancel();
void CharCliSkillCapture(uint32_t skill);
void CharCliCharCreateRequest(uint32_t value1, uint32_t value2);
// A hero leaves the player's look behind (release) or takes it on (set);
// in an outpost it also leaves the party.
void CharCliMercenaryRelease(uint32_t hero);
void CharCliMercenarySet(uint32_t hero, uint32_t chatter);
void CharCliVote(const char16_t *name, uint32_t vote);

// ---------------------------------------------------------------------------
// Requests by map kind

// Explorable maps only.
void CharCliHeroFlagMove(uint32_t heroAgent, const CharCliPosition &point);
void CharCliHeroFlagAll(const CharCliPosition &point);
uint32_t CharCliUseItemSlot(uint32_t item);
void CharCliUseItemSlotEx(uint32_t item, uint32_t value);
// Outposts only; hero 1 to 37 (add) or 38 (kick).
uint32_t CharCliHeroAddToParty(uint32_t hero);
uint32_t CharCliHeroKickFromParty(uint32_t hero);

// ---------------------------------------------------------------------------
// Requests of the controlled character

void CharCliActionAttack(uint32_t agent, bool callOut);
// See the header comment; a recharging slot returns its remaining ms.
int32_t CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target, uint32_t flag);
void CharCliActionCancel();
void CharCliEffectCancel(uint32_t value);
void CharCliDropBundle();
void CharCliActionInteract(uint32_t agent);
void CharCliTransactGuildService(uint32_t gold, uint32_t selection, uint32_t itemCount,
                                 const uint32_t *items);
void CharCliTransactGuildFaction(uint32_t value1, uint32_t value2, uint32_t value3);
void CharCliTransactGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag);
void CharCliTransactGuildTabard(uint32_t value, const CharGuildTabard &tabard);
void CharCliActionWorld2(uint32_t agent, bool flag);
void CharCliDialogSendChoice(uint32_t choice);
void CharCliSkillPlaceSelect(uint32_t value);
void CharCliActionWorld3(uint32_t agent, bool flag);
void CharCliSendPreferences(uint32_t bytes, const uint8_t *data);
// Keyboard turning of the living controlled character, -1 to 1.
void CharCliSetRotation(float rotation);
// Sends the controlled character's position when it moved a unit or more
// (or changed plane) since the last one sent.
int32_t CharCliSyncPosition();
void CharCliMapPing(const CharCliPosition &point);
void CharCliSendCommand72(uint32_t targetAgent);
void CharCliTransactCancel(uint32_t type);
void CharCliTransactRequestQuote(uint32_t type, bool flag, const CharTransactSide &give,
                                 const CharTransactSide &recv);
// The sides' item counts are the quoted quantities. They travel only when
// one given item's current quantity no longer matches its quote.
int32_t CharCliTransactExecute(uint32_t type, const CharTransactSide &give,
                               const CharTransactSide &recv);
void CharCliSetAccountName(uint32_t kind, const char16_t *name);
void CharCliActionWorld5(uint32_t agent, uint32_t flag);
void CharCliDialogSendValue(uint32_t agent, uint32_t value);
void CharCliDialogSendButton(uint32_t value);

// ---------------------------------------------------------------------------
// Challenges

// Sets the active challenge and tells the server whether it has a marker.
void CharCliChallengeSetActive(uint32_t id);
void CharCliChallengeClearActive();
void CharCliChallengeAbandon(uint32_t id);
void CharCliChallengeRequestDescription(uint32_t id);
