// Hero and pet commanders: the small floating panels of the game view that
// show one of the player's heroes (or a pet) with its doll, skills, effects
// and health and let the player set its AI mode and target.
//
// The hero-commander slots give each of the player's heroes one of the
// seven panel slots ("AgentCommander0" to "AgentCommander6"); their records
// live in the game UI context (GmContext::heroCommanders, sorted by hero
// id, and heroCommanderSlot). The game view keeps them in step with the
// party's hero list. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/char/cli/cchero.h"

struct CharCliPet;

// UI messages of the commanders (the view's own are in gmviewdlg.h).
enum : uint32_t {
  UI_MSG_AGENT_COMMANDER_CLOSED = 0x10000181,  // agent
  UI_MSG_AGENT_COMMANDER_OPEN_QUERY = 0x10000182,  // agent; extra: bool * set by its panel
  UI_MSG_AGENT_COMMANDER_AGENT = 0x10000183,   // agent
  UI_MSG_AGENT_COMMANDER_TITLE = 0x10000184,   // agent: its title number changed
  UI_MSG_PET_COMMANDER_CLOSED = 0x100001ab,    // pet agent
  UI_MSG_PET_COMMANDER_TITLE = 0x100000ab,     // pet agent: title again
  UI_MSG_PET_TITLE_NUMBER = 0x100001a4,        // pet agent; extra: uint32_t * number
  UI_MSG_PET_COMMANDER_OPENED = 0x100001ae,    // pet agent
};

// ---- Hero-commander slots ------------------------------------------------------------

// The hero's record; a new one takes the lowest free slot with no roster
// index (-1). Null when all seven slots are taken (a failed assertion).
GmHeroCommander *HeroCommanderAcquire(uint32_t hero);
// As HeroCommanderAcquire, the roster index being the hero's place among
// the player's heroes in the party (-1 and a failed assertion when absent).
GmHeroCommander *HeroCommanderAcquireFromParty(uint32_t hero);
GmHeroCommander *HeroCommanderFind(uint32_t hero);
// Null for a free slot or one past 6.
GmHeroCommander *HeroCommanderGetBySlot(uint32_t slot);
// The next used slot's record from *cursor on; null at the end.
GmHeroCommander *HeroCommanderEnum(uint32_t *cursor);
// Takes the party's hero list as it is now: records of heroes that left go,
// every hero of the player gets its roster index, and the view is asked to
// open the panels whose window preference is visible.
void HeroCommanderSync();
// Frees the hero's slot; later heroes' title numbers move down by one.
void HeroCommanderRelease(uint32_t hero);

// ---- Panels ----------------------------------------------------------------------------

enum : uint32_t {
  CHAR_AI_MODE_AGGRESSIVE = 0,
  AI_MODE_ICONS = 3,
  COMMANDER_MSG_SET_AGENT = 70,  // panel: param the agent; pet panel: answers its pet
  COMMANDER_MSG_SET_MODE = 71,   // AI-mode button: param the mode
  // The pet panel's answers to its buttons (notifications 6 to 9).
  PET_NOTIFY_PET = 6,
  PET_NOTIFY_MODE = 7,    // a: const uint32_t * {lock taken into account}
  PET_NOTIFY_LOCKED = 8,
  PET_NOTIFY_LOCK = 9,    // a: the new locked target
  COMMANDER_ART_AI_MODES = 265563,      // 128 x 64, six 32 x 32 images
  COMMANDER_ART_TARGET = 265564,        // 128 x 32, four 32 x 32 images
  COMMANDER_ART_PET_AI_MODES = 283999,  // 128 x 64, six 32 x 32 images
  COMMANDER_ART_HIGHLIGHT = 152636,     // one 32 x 32 image
};

// Children of the agent commander.
enum : int32_t {
  AGENT_CMD_CHILD_MODE_FIRST = 0,  // modes 0, 1, 2
  AGENT_CMD_CHILD_DOLL = 3,
  AGENT_CMD_CHILD_EFFECTS = 4,
  AGENT_CMD_CHILD_SKILLS = 5,
  AGENT_CMD_CHILD_HEALTH = 6,
  AGENT_CMD_CHILD_ENERGY = 7,
  AGENT_CMD_CHILD_TARGET = 8,
  AGENT_CMD_CHILD_UPKEEP = 9,
  PET_CMD_CHILD_MODE_FIRST = 0,
  PET_CMD_CHILD_DOLL = 4,
  PET_CMD_CHILD_EFFECTS = 5,
  PET_CMD_CHILD_HEALTH = 6,
  PET_CMD_CHILD_UPKEEP = 7,
};

int32_t AgentCommanderFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AgentAiModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t AgentTargetButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create param: a const uint32_t * whose first word is the pet.
int32_t PetCommanderFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create param: the mode (a plain value).
int32_t PetAiModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Whether the agent is a character of allegiance 2 or 3.
bool HeroCommanderIsAttackable(uint32_t agent);

// ---- Seam ------------------------------------------------------------------------------
// The neighbours the commanders ask and drive; a null member keeps the
// default (the party, mission, character and agent-view clients, the
// preferences, the agent status control).
struct GmCommanderServices {
  uint32_t (*partyHeroCount)();
  bool (*partyHero)(uint32_t index, uint32_t *owner, uint32_t *hero);
  uint32_t (*localPlayerId)();
  bool (*windowVisible)(uint32_t pref);
  uint32_t (*heroAgent)(uint32_t hero);           // 0: no data or no agent
  const CharCliHero *(*activeHero)(uint32_t agent);
  bool (*petGet)(uint32_t pet, CharCliPet *out);
  bool (*agentValid)(uint32_t agent);
  bool (*agentExists)(uint32_t agent);
  uint32_t (*agentType)(uint32_t agent);
  uint32_t (*allegiance)(uint32_t agent);
  const char16_t *(*agentName)(uint32_t agent);   // coded
  const char16_t *(*professionText)(uint32_t agent);  // coded, with the level
  uint32_t (*currentTarget)();
  uint32_t (*controlledAgent)();
  uint32_t (*bundle)(uint32_t agent);             // the carried item, 0: none
  const char16_t *(*itemName)(uint32_t item);     // coded
  uint32_t (*mapKind)();                          // 0 outpost, 1 game map
  void (*setAiMode)(uint32_t agent, uint32_t mode);
  void (*heroSetTarget)(uint32_t agent, uint32_t target);
  void (*heroDropBundle)(uint32_t agent);
  void (*dropBundle)();
  FrameProc statusBarProc;
};
const GmCommanderServices &GmCommanderSvc();
// null puts the defaults back.
void GmCommanderSetServices(const GmCommanderServices *services);
// The real entries, which null restores (start-up installs them).
const GmCommanderServices *GmCommanderDefaultServices();

// ---- The game view's side --------------------------------------------------------------

// A hero of the player joined the party: its commander takes its place.
void HeroCommanderOnHeroAdded(uint32_t hero);
// A hero agent of the player left the party: its panel closes (0x10000197)
// and its slot is released.
void HeroCommanderOnHeroRemoved(uint32_t agent);
