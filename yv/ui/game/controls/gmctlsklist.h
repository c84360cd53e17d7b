// The skill list: one character's skills, grouped and sorted by one of
// eight sort methods (the preference SkillListSortMethod, shared by every
// list), shown as large icons, small icons or rows (SkillListViewMode),
// with a skill card below and menu buttons for the sort method and view
// mode above. Windows that list skills (deck builder, skill capture, tome,
// trainer, unlock window) create one, give it an agent, a kind of list and
// the entries, and react to its notifications.
//
// Which groups are expanded is kept per character, kind of list, sort
// method and group in the skill list context, one store for the whole run:
// every open list of that character and kind follows a change at once.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CTL_SKILL_LIST_PREF_TYPES = 5,  // kinds of list; 5: a list without kind
  SKILL_LIST_SORT_METHODS = 8,
  SKILL_LIST_VIEW_MODES = 3,
  SKILL_LIST_USERS = 39,             // the controlled character and 38 heroes
  CHAPTER_GROUPING_CHAPTER_TERM = 6,
};

// Sort methods, the grouping they give.
enum : uint32_t {
  SKILL_LIST_SORT_ATTRIBUTE = 0,
  SKILL_LIST_SORT_CHAPTER = 1,
  SKILL_LIST_SORT_COST = 2,
  SKILL_LIST_SORT_ELITE = 3,
  SKILL_LIST_SORT_PROFESSION = 4,
  SKILL_LIST_SORT_RECHARGE = 5,
  SKILL_LIST_SORT_TYPE = 6,
  SKILL_LIST_SORT_ACTIVATION = 7,
};

// View modes: 84 x 84 icons, 44 x 44 icons, rows.
enum : uint32_t {
  SKILL_LIST_VIEW_LARGE = 0,
  SKILL_LIST_VIEW_SMALL = 1,
  SKILL_LIST_VIEW_ROWS = 2,
};

// One listed skill copy. Flag 0x1 shows it desaturated; 0x2 and 0x4 tag it.
struct SkillListEntry {
  uint32_t skillId;
  uint32_t flags;
};
enum : uint32_t {
  SKILL_LIST_ENTRY_DESATURATED = 0x1,
  SKILL_LIST_ENTRY_TAG_A = 0x2,  // text 903
  SKILL_LIST_ENTRY_TAG_B = 0x4,  // text 904
};

// ---- The list control ---------------------------------------------------------------

// Without a card.
constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;

enum : uint32_t {
  GM_CTL_SKILL_LIST_MSG_CLEAR = 70,
  GM_CTL_SKILL_LIST_MSG_ADD_ENTRY = 71,           // param: const SkillListEntry *
  GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL = 72,        // param: skill id; the last copy goes
  GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73,            // extra: uint32_t * (required)
  GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74,       // extra: SkillListEntry * (required)
  GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT = 75,      // param: const SkillListEntry *; extra: uint32_t *
  GM_CTL_SKILL_LIST_MSG_SELECT_SKILL = 76,        // param: skill id
  GM_CTL_SKILL_LIST_MSG_SET_AGENT = 77,           // param: agent
  GM_CTL_SKILL_LIST_MSG_SET_ENTRY_MASK = 78,      // param: mask
  GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79,       // param: kind of list
  GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION = 80,     // param: coded text
};

// Notifications to the parent.
enum : uint32_t {
  // b: FramePoint * drag image size, preset 56 x 56.
  GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6,
  // b: uint32_t * preset 0; set it to let a skill be dragged out.
  GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOWED = 7,
  // a: const SkillListEntry *, {0, 0} when the selection was cleared.
  GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8,
};

// UI messages.
enum : uint32_t {
  UI_MSG_SKILL_LIST_GROUP_CHANGED = 0x100001B3,  // const SkillListGroupChange *
  UI_MSG_SEALED_DECK_REQUEST = 0x1000018F,       // const SkillListSealedDeckRequest *
};

struct SkillListGroupChange {
  uint32_t agent;
  uint32_t prefType;
  uint32_t sortMethod;
  uint32_t groupKey;
  uint32_t expanded;
};

struct SkillListSealedDeckRequest {
  uint32_t seed;
  uint32_t count;
  uint32_t chapters[5];
  uint32_t choice;
};

struct GmCtlSkillListAgentRecord {
  uint32_t agent;
  uint32_t playerId;
};

int32_t GmCtlSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- The shared expanded states ----------------------------------------------------

// 1 for agent 0 and for lists without kind; otherwise the stored state, or
// the default: attribute groups of kind 1 sorted by attribute start
// collapsed, every other group expanded. The agent must be the controlled
// character or an active hero.
uint32_t SkillListContextIsGroupExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod,
                                         uint32_t groupKey);
// Inverts the state and broadcasts UI_MSG_SKILL_LIST_GROUP_CHANGED;
// nothing for agent 0 and lists without kind, which stay expanded.
void SkillListContextToggleGroup(uint32_t agent, uint32_t prefType, uint32_t sortMethod,
                                 uint32_t groupKey);
// Follows whether the agent has ranks in the attribute: its attribute
// group (kind 1, by attribute) opens when ranks come and closes when they
// go. Agents that are neither the controlled character nor an active hero,
// and attributes past CHAR_ATTRIBS, are ignored.
void SkillListContextSyncAttribute(uint32_t agent, uint32_t attribute);
void SkillListContextSyncAgent(uint32_t agent);
// The controlled character and every active hero; the game view calls it
// when it is set up.
void GmCtlSkillListSyncAll();
// For the game view's agent records {agent, player id}: only the local
// player's agents.
void GmCtlSkillListSyncAgentRecord(const GmCtlSkillListAgentRecord *record);
// Forgets every stored state (another character is played now).
void GmCtlSkillListResetContext();

// ---- Seams --------------------------------------------------------------------------

// The skill answers of the HUD, the controls the list builds from, and
// the characters. A null table puts the defaults back; a null proc leaves
// that child out.
struct CharCliHero;
struct CharCliAttrib;
struct GmCtlSkillListServices {
  bool (*isAvailable)(uint32_t skillId);              // GmSkillIsAvailable
  const char16_t *(*typeText)(uint32_t skillId);      // GmSkillGetTypeText
  const char16_t *(*formatSeconds)(float seconds);    // GmSkillFormatSeconds
  FrameProc cardProc;       // the skill card: 70 agent, 71 flags, 72 skill
  FrameProc statProc;       // a skill stat, created with {skill id, stat type}
  FrameProc selectionProc;  // the selection background: 70 hover, 71 selected
  // The skill tooltip, created with {skill id, 0, power type, agent, 0}.
  FrameProc tipSkillProc;
  uint32_t (*controlledAgent)();                                  // CharCliAgentGetControlled
  const CharCliHero *(*activeHeroByAgent)(uint32_t agent);        // CharCliHeroGetActiveByAgent
  const CharCliHero *(*enumActiveHeroes)(uint32_t *cursor);       // CharCliHeroEnumActive
  const CharCliAttrib *(*attribGet)(uint32_t agent, uint32_t attrib);  // CharCliAttribGet
  uint32_t (*primaryProfession)(uint32_t agent);    // CharCliAgentGetPrimaryProfession
  uint32_t (*secondaryProfession)(uint32_t agent);  // CharCliAgentGetSecondaryProfession
  uint32_t (*missionId)();                          // MissionCliGetMissionId
  uint32_t (*playerId)();                           // MissionCliGetPlayerId
};
const GmCtlSkillListServices *GmCtlSkillListSetServices(const GmCtlSkillListServices *services);
