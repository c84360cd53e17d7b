// The quest log: a floating game window ("Quest" of the game view's
// dialogs) that lists the character's quests in collapsible groups, shows
// the details page of the selected one, picks the active quest and
// abandons a quest after the player confirms.
//
// The log owns no quest data: it reads the character client's challenge
// records and quest-info list, and hears of changes through the character
// client's UI messages (0x10000149 added, 0x1000014a description,
// 0x1000014d removed, 0x1000014e made active, 0x1000014f marker moved,
// 0x10000155 to 0x10000157 mission objectives).
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"

// ---- Tags ---------------------------------------------------------------------------

enum : uint32_t {
  QUEST_TYPE_CHALLENGE = 0,  // a quest of the character; the code is its challenge id
  QUEST_TYPE_MISSION = 1,    // the objectives of the current mission
  QUEST_TYPE_NONE = 2,       // nothing; the code is -1
};

// One line of the log, handed by pointer between its classes.
struct QuestTag {
  uint32_t questType;
  uint32_t challengeCode;
};

enum : uint32_t {
  // Challenge flag bits the log reads.
  QUEST_FLAG_NAME_WRAPPED = 0x02,  // the name is shown through text 1121
  QUEST_FLAG_GUIDE = 0x04,         // sorted first in its group
  QUEST_FLAG_NO_ABANDON = 0x08,
  QUEST_FLAG_CURRENT_MAP = 0x10,   // the group of the current map; no abandon button
  QUEST_FLAG_GROUP_1 = 0x20,
  QUEST_FLAG_GROUP_2 = 0x40,

  // An entry's code in its group's list: the challenge id past this, 0 for
  // the mission quest.
  QUEST_ITEM_CODE_CHALLENGE_FIRST = 0x80000000u,
  QUEST_ITEM_CODE_CHALLENGE_TERM = 0xFFFFFFFFu,
  // Ids at or past this have no entry code; the log leaves them out.
  QUEST_CHALLENGE_ID_LIMIT = QUEST_ITEM_CODE_CHALLENGE_TERM - QUEST_ITEM_CODE_CHALLENGE_FIRST,

  QUEST_NO_MAP = 877,
};

// The entry code of a tag (challenge or mission quest).
uint32_t QuestEntryCode(const QuestTag &tag);
// The tag of an entry code.
QuestTag QuestTagOfEntryCode(uint32_t code);

// ---- Groups -------------------------------------------------------------------------

// Where a quest is listed: the group code the list finds groups by, the
// sort code that orders groups, and the group's coded name.
struct QuestGroupInfo {
  uint32_t groupCode;
  uint32_t sortCode;  // 0 to 3
  TextWordArray name;
};
// flags and groupText (coded; null or invalid counts as empty) of a
// challenge, or of the mission quest when mission is set; missionName is
// the coded name of the current mission, null when there is none.
void QuestGroupOf(bool mission, uint32_t flags, const char16_t *groupText,
                  const char16_t *missionName, QuestGroupInfo *out);

// A group's open state for the rest of the session, by its coded name;
// new names start open.
bool QuestGroupIsOpen(const char16_t *codedName);
void QuestGroupSetOpen(const char16_t *codedName, bool open);

// ---- Objectives and location ---------------------------------------------------------

// One task of an objectives text: chars characters from start.
struct QuestObjective {
  uint32_t start;
  uint32_t chars;
  bool completed;
};
// Splits a decoded objectives text at its "{s}" (open) and "{sc}"
// (completed) markers, matched ignoring case. Text before the first marker
// is an open task of its own; a text without markers is one open task.
void QuestSplitObjectives(const char16_t *text, TArray<QuestObjective> *out);

// The coded location line of a quest: its location text (coded, may be
// empty or null) and the coded name of its map (null for none). Null when
// there is neither.
const char16_t *QuestLocationLine(TextWordArray *out, const char16_t *locationText,
                                  const char16_t *mapName);

// ---- Abandon button -----------------------------------------------------------------

struct QuestAbandonState {
  bool shown;
  bool enabled;
  uint32_t tooltip;  // text id, 0 for none
};
// For the selected tag, the challenge's flags and the current map (0: an
// outpost).
QuestAbandonState QuestAbandonStateOf(const QuestTag &selected, uint32_t flags, uint32_t map);

// ---- Window classes -----------------------------------------------------------------

enum : int32_t {
  QUEST_LOG_CHILD_ABANDON = 0,
  QUEST_LOG_CHILD_CONFIRM = 1,
  QUEST_LOG_CHILD_LIST = 3,
  QUEST_LOG_CHILD_LIST_CAPTION = 4,
  QUEST_LOG_CHILD_DETAILS_CAPTION = 5,
  QUEST_LOG_CHILD_DETAILS = 6,

  QUEST_GROUP_CHILD_HEADER = 0,
  QUEST_GROUP_CHILD_ENTRIES = 1,

  QUEST_ENTRY_CHILD_SELECTION = 0,
  QUEST_ENTRY_CHILD_NAME = 1,

  QUEST_CHALLENGE_CHILD_TASKS = 0,
  QUEST_CHALLENGE_CHILD_DESCRIPTION = 1,
  QUEST_CHALLENGE_CHILD_LOCATION = 2,

  QUEST_MISSION_CHILD_VIEW = 0,

  QUEST_TASK_CHILD_BULLET = 0,
  QUEST_TASK_CHILD_TEXT = 1,
};

enum : uint32_t {
  // To the quest list (the log's child 3). param: const QuestTag *; for 71
  // extra: QuestTag * out.
  QUEST_LIST_MSG_ADD = 70,
  QUEST_LIST_MSG_GET_SELECTED = 71,
  QUEST_LIST_MSG_REMOVE = 72,
  QUEST_LIST_MSG_SELECT = 73,
  // From the list: a: const QuestTag *.
  QUEST_LIST_NOTIFY_DESELECTED = 6,
  QUEST_LIST_NOTIFY_SELECTED = 7,

  // To a group.
  QUEST_GROUP_MSG_CLEAR_SELECTION = 70,
  QUEST_GROUP_MSG_SELECT_FIRST = 71,
  QUEST_GROUP_MSG_ADD = 72,            // param: const QuestTag *
  QUEST_GROUP_MSG_IS_EMPTY = 73,       // extra: uint32_t *
  QUEST_GROUP_MSG_GET_NAME = 74,       // extra: TArray<char16_t> *, decoded
  QUEST_GROUP_MSG_GET_SELECTED = 75,   // extra: QuestTag *
  QUEST_GROUP_MSG_GET_SORT = 76,       // extra: uint32_t *
  QUEST_GROUP_MSG_REMOVE = 77,         // param: const QuestTag *
  QUEST_GROUP_MSG_SELECT = 78,         // param: const QuestTag *
  QUEST_GROUP_NOTIFY_SELECT_ME = 7,
  QUEST_GROUP_NOTIFY_DESELECTED = 8,   // a: const QuestTag *
  QUEST_GROUP_NOTIFY_SELECTED = 9,     // a: const QuestTag *
  QUEST_GROUP_NOTIFY_NAME_CHANGED = 10,

  // To an entry.
  QUEST_ENTRY_MSG_DESELECT = 70,
  QUEST_ENTRY_MSG_SELECT = 71,
  QUEST_ENTRY_MSG_IS_GUIDE = 72,       // extra: uint32_t *
  QUEST_ENTRY_MSG_GET_NAME = 73,       // extra: TArray<char16_t> *, decoded
  QUEST_ENTRY_MSG_GET_TAG = 74,        // extra: QuestTag *
  QUEST_ENTRY_MSG_REFRESH = 75,
  QUEST_ENTRY_MSG_GET_CODED_NAME = 76, // extra: const char16_t ** (the subclass's)
  QUEST_ENTRY_MSG_GET_GUIDE = 77,      // extra: uint32_t * (the subclass's)
  QUEST_ENTRY_NOTIFY_SELECT_ME = 7,
  QUEST_ENTRY_NOTIFY_NAME_CHANGED = 8,

  // To a details page: extra: QuestTag *.
  QUEST_PAGE_MSG_GET_TAG = 70,

  // To a task line.
  QUEST_TASK_MSG_SET_COMPLETED = 70,  // param: the flag
  QUEST_TASK_MSG_SET_TEXT = 71,       // param: coded text
  QUEST_TASK_STYLE_NO_BULLET = 0x1000,
  QUEST_TASK_MSG_GET_LOOK = 0x7ffffff0,  // extra: uint32_t[2] {colour, format} (tests)

  // To the abandon confirmation.
  QUEST_ABANDON_MSG_GET_TAG = 80,  // extra: QuestTag *
  QUEST_ABANDON_MSG_SET_TAG = 81,  // param: const QuestTag *

  // Colours.
  QUEST_COLOR_CAPTION = 0xFFFFEAB8,
  QUEST_COLOR_NAME = 0xFFF0F0F0,
  QUEST_COLOR_NAME_SELECTED = 0xFFFFEAB8,
  QUEST_COLOR_TASK_OPEN = 0xFFF0F0F0,
  QUEST_COLOR_TASK_DONE = 0xFFA0A0A0,
  QUEST_FORMAT_TASK_DONE = 128,
};

// The log ("Quest"): no create argument.
int32_t QuestLogProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t QuestListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const QuestGroupCreate *.
struct QuestGroupCreate {
  const char16_t *codedName;
  uint32_t sortCode;
};
int32_t QuestEntryGroupProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Entries: create argument const QuestTag *.
int32_t QuestEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t QuestChallengeEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t QuestMissionEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Details pages: create argument const QuestTag *.
int32_t QuestChallengePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t QuestMissionPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
// A task line: create argument const QuestTaskCreate *.
struct QuestTaskCreate {
  const char16_t *codedText;
  uint32_t completed;
};
int32_t QuestTaskProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t QuestAbandonDialogProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ---------------------------------------------------------------------------
// The character and mission clients the log reads and calls. A null member
// keeps the default (the real call).
struct QuestServices {
  uint32_t (*challengeEnum)(uint32_t *cursor);  // CHAR_CHALLENGE_NONE at the end
  void (*challengeGetText)(uint32_t id, CharCliChallengeText *out);
  bool (*challengeGetDescription)(uint32_t id, CharCliChallengeDesc *out);
  bool (*challengeGetActive)(uint32_t *id, CharCliPosition *position, uint32_t *map);
  void (*challengeSetActive)(uint32_t id);
  void (*challengeClearActive)();
  void (*challengeAbandon)(uint32_t id);
  void (*challengeRequestDescription)(uint32_t id);
  uint32_t (*questInfoEnum)(uint32_t *cursor);  // CHAR_CHALLENGE_NONE at the end
  void (*questInfoGet)(uint32_t id, const char16_t **text, uint32_t *value);
  uint32_t (*missionMap)();  // 0: an outpost
  uint32_t (*missionId)();
  // The coded name of a map, null when it has none.
  const char16_t *(*mapName)(uint32_t map);
};
const QuestServices &QuestSvc();
// Null puts the defaults back; returns the table installed before.
QuestServices QuestSetServices(const QuestServices *services);
