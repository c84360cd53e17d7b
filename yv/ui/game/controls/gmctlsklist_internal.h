// The skill list's groups and entries, for the list itself and its tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "yv/ui/game/controls/gmctlsklist.h"

struct ConstSkill;

// The services in force.
const GmCtlSkillListServices *GmCtlSkillListSvc();

// The group key, sort code and coded title a skill has under a sort method
// (for the profession method, relative to the agent's professions). The
// title is a scratch coded string.
struct SkillListGrouping {
  uint32_t key;
  uint32_t sortCode;
  const char16_t *title;
};
SkillListGrouping SkillListGroupOf(uint32_t sortMethod, const ConstSkill *skill, uint32_t agent);

// ---- Groups ---------------------------------------------------------------------------

// Create argument of a group.
struct SkillListGroupCreate {
  uint32_t sortCode;
  const char16_t *title;  // coded; null or empty: no header
  CtlFrameListSortFunc compare;
};

enum : uint32_t {
  SKILL_LIST_GROUP_MSG_CLEAR_SELECTION = 70,
  SKILL_LIST_GROUP_MSG_SELECT_FIRST = 71,
  SKILL_LIST_GROUP_MSG_ADD_ENTRY = 72,       // param: const SkillListEntry *
  SKILL_LIST_GROUP_MSG_REMOVE_SKILL = 73,    // param: skill id
  SKILL_LIST_GROUP_MSG_IS_EMPTY = 74,        // extra: uint32_t *
  SKILL_LIST_GROUP_MSG_GET_TITLE = 75,       // param: TArray<char16_t> *
  SKILL_LIST_GROUP_MSG_GET_SELECTION = 76,   // extra: SkillListEntry *
  SKILL_LIST_GROUP_MSG_GET_COPY_COUNT = 77,  // param: skill id; extra: uint32_t *
  SKILL_LIST_GROUP_MSG_GET_ENTRIES = 78,     // extra: std::vector<SkillListEntry> *
  SKILL_LIST_GROUP_MSG_GET_SORT_CODE = 79,   // extra: uint32_t *
  SKILL_LIST_GROUP_MSG_SELECT_SKILL = 80,    // param: skill id
  SKILL_LIST_GROUP_MSG_SET_AGENT = 81,
  SKILL_LIST_GROUP_MSG_SET_VIEW_MODE = 82,
  SKILL_LIST_GROUP_MSG_SET_EXPANDED = 83,
};

// Notifications of a group to the list (beside the frame list's 7).
enum : uint32_t {
  SKILL_LIST_GROUP_NOTIFY_CLEARED = 8,
  SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE = 9,
  SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOWED = 10,
  SKILL_LIST_GROUP_NOTIFY_TOGGLE = 11,
  SKILL_LIST_GROUP_NOTIFY_RESORT = 12,
  SKILL_LIST_GROUP_NOTIFY_SELECTED = 13,  // a: const SkillListEntry *
};

enum : int32_t {
  SKILL_LIST_GROUP_CHILD_HEADER = 0,
  SKILL_LIST_GROUP_CHILD_ENTRIES = 1,
};

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The item code of a skill's copy.
constexpr uint32_t SkillListEntryCode(uint32_t skillId, uint32_t copyIndex) {
  return skillId + copyIndex * 65536;
}

// ---- Entries --------------------------------------------------------------------------

enum : uint32_t {
  SKILL_LIST_ENTRY_MSG_DESELECT = 70,
  SKILL_LIST_ENTRY_MSG_SELECT = 71,
  SKILL_LIST_ENTRY_MSG_GET_NAME = 72,     // param: TArray<char16_t> *
  SKILL_LIST_ENTRY_MSG_GET_ENTRY = 73,    // extra: SkillListEntry *
  SKILL_LIST_ENTRY_MSG_SET_AGENT = 74,
  SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE = 75,
};

enum : uint32_t {
  SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE = 8,
  SKILL_LIST_ENTRY_NOTIFY_DRAG_ALLOWED = 9,
  SKILL_LIST_ENTRY_NOTIFY_NAME = 10,
};

// Children of an entry.
enum : int32_t {
  SKILL_LIST_ENTRY_CHILD_SELECTION = 0,
  SKILL_LIST_ENTRY_CHILD_ICON = 1,
  SKILL_LIST_ENTRY_CHILD_COST = 2,
  SKILL_LIST_ENTRY_CHILD_ACTIVATION = 3,
  SKILL_LIST_ENTRY_CHILD_RECHARGE = 4,
  SKILL_LIST_ENTRY_CHILD_UPKEEP = 5,
  SKILL_LIST_ENTRY_CHILD_NAME = 6,
  SKILL_LIST_ENTRY_CHILD_TAG = 7,
};

// Stat types of the skill stat control.
enum : uint32_t {
  SKILL_STAT_ADRENALINE = 1,
  SKILL_STAT_ENERGY = 3,
  SKILL_STAT_HEALTH_SACRIFICE = 4,
  SKILL_STAT_ACTIVATION = 5,
  SKILL_STAT_RECHARGE = 6,
  SKILL_STAT_UPKEEP = 7,
  SKILL_STAT_OVERCAST = 9,
};
struct SkillListStatCreate {
  uint32_t skillId;
  uint32_t statType;
};

// The skill tooltip's create record.
struct SkillListTipRecord {
  uint32_t skillId;
  uint32_t tipSkillFlags;
  uint32_t powerType;  // 1 without an agent
  uint32_t agentId;
  uint32_t rank;
};

// The payload of a skill dragged out (drag type 8).
struct SkillListDragData {
  uint32_t skillId;
  uint32_t agent;
  uint32_t kind;  // 8
};
constexpr uint32_t SKILL_LIST_DRAG_TYPE = 8;

int32_t GmCtlSkillListEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);


// ---- Menu buttons ---------------------------------------------------------------------

enum : uint32_t {
  SKILL_LIST_MENU_SORT = 3,
  SKILL_LIST_MENU_VIEW = 4,
  SKILL_LIST_MENU_DECK = 5,
  SKILL_LIST_MENU_MSG_SET_SORT = 72,
  SKILL_LIST_MENU_MSG_SET_VIEW = 73,
  SKILL_LIST_MENU_MSG_SET_DECK = 74,
  SKILL_LIST_MENU_NOTIFY_SORT = 8,
  SKILL_LIST_MENU_NOTIFY_CHOICE = 9,
};
int32_t GmCtlSkillListMenuButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmCtlSkillListMenuItemProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The image a menu part draws; -1 for none. Disabled icon indexes past 4
// assert.
int32_t GmCtlSkillListMenuImage(uint32_t part, uint32_t iconIndex, bool enabled);
