// The guild window's alliance page: the guilds of the alliance by their
// standing in it (leader, members, invited), the requests the player's rank
// allows on the selected guild, travel to its hall, and the incoming
// alliance invitations while there are any. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GUILD_ALLIANCE_KIND_INVITED = 1,
  GUILD_ALLIANCE_KIND_MEMBER = 2,
  GUILD_ALLIANCE_KIND_LEADER = 3,

  GUILD_ALLIANCE_CHILD_LIST = 0,
  GUILD_ALLIANCE_CHILD_TABARD = 1,   // the leading guild's cape
  GUILD_ALLIANCE_CHILD_INVITES = 2,
  GUILD_ALLIANCE_CHILD_KICK = 3,       // transaction 12
  GUILD_ALLIANCE_CHILD_LEAVE = 4,      // transaction 14
  GUILD_ALLIANCE_CHILD_LEAVE_HALL = 5,
  GUILD_ALLIANCE_CHILD_CANCEL = 6,     // transaction 17
  GUILD_ALLIANCE_CHILD_TRAVEL = 7,
  GUILD_ALLIANCE_CHILD_QUESTION = 8,
  GUILD_ALLIANCE_BUTTONS = 8,          // indexed by child code
};

// What decides the request buttons.
struct GuildAllianceState {
  bool leader;         // the player leads the alliance
  bool own;            // the selected guild is the player's
  bool leaveHallExists;  // the player stands in another guild's hall
  bool active;         // a guild is selected and nothing is pending
  uint32_t kind;       // the selected guild's standing in the alliance
  uint32_t level;      // the selected guild's level
  uint32_t rank;       // the player's rank
};
struct GuildAllianceButtons {
  bool shown[GUILD_ALLIANCE_BUTTONS];
  bool enabled[GUILD_ALLIANCE_BUTTONS];
};
GuildAllianceButtons GuildAllianceGetButtons(const GuildAllianceState &state);

// The invited category's note (0 for none) and whether it holds the
// alliance invite editor, by the player's standing: observers get neither;
// only the alliance's leader may invite, from guild level 20 and with a
// faction.
struct GuildAllianceInvitedView {
  uint32_t noteText;
  bool inviteEditor;
};
GuildAllianceInvitedView GuildAllianceGetInvitedView();

enum : uint32_t {
  // Alliance list messages.
  GUILD_ALLIANCE_LIST_MSG_ADD = 70,        // param: entry
  GUILD_ALLIANCE_LIST_MSG_UPDATE = 71,     // param: entry; moves it when its kind changed
  GUILD_ALLIANCE_LIST_MSG_REMOVE = 72,     // param: guild id
  GUILD_ALLIANCE_LIST_MSG_CLEAR_SEL = 73,
  GUILD_ALLIANCE_LIST_MSG_GUILD_VIEW = 74, // param: flag; keeps the invited category
  GUILD_ALLIANCE_LIST_MSG_FIRST = 75,      // param: uint32_t * out guild id
  GUILD_ALLIANCE_LIST_MSG_CLEAR = 76,
  // Alliance category messages; the category's code is its kind.
  GUILD_ALLIANCE_CAT_MSG_CLEAR_SEL = 70,
  GUILD_ALLIANCE_CAT_MSG_ADD = 72,         // param: entry
  GUILD_ALLIANCE_CAT_MSG_REMOVE = 74,      // param: guild id; extra: bool * removed
  GUILD_ALLIANCE_CAT_MSG_FIRST = 75,       // param: uint32_t * out guild id
  GUILD_ALLIANCE_CAT_MSG_UPDATE = 76,      // param: entry; extra: bool * updated
  GUILD_ALLIANCE_CAT_MSG_COUNT = 77,       // param: uint32_t * out
  GUILD_ALLIANCE_CAT_CHILD_HEADER = 0,
  GUILD_ALLIANCE_CAT_CHILD_INVITE = 1,
  GUILD_ALLIANCE_CAT_CHILD_LIST = 2,
  GUILD_ALLIANCE_CAT_CHILD_NOTE = 3,
  // An entry refills from the entry (param).
  GUILD_ALLIANCE_ENTRY_MSG_FILL = 72,
  GUILD_ALLIANCE_ENTRY_CHILD_SELECTION = 0,
  GUILD_ALLIANCE_ENTRY_CHILD_TABARD = 1,
  GUILD_ALLIANCE_ENTRY_CHILD_FACTION = 2,
  GUILD_ALLIANCE_ENTRY_CHILD_TITLE = 3,
  GUILD_ALLIANCE_ENTRY_CHILD_DATE = 4,
  // Notifications of entries and categories.
  GUILD_ALLIANCE_NOTIFY_CLEAR_OTHERS = 7,
  GUILD_ALLIANCE_NOTIFY_ACTIVATE = 8,      // a double click
  GUILD_ALLIANCE_NOTIFY_SELECTED = 9,      // a: guild id
  // The list's to the page.
  GUILD_ALLIANCE_LIST_NOTIFY_ACTIVATE = 6,
  GUILD_ALLIANCE_LIST_NOTIFY_SELECT = 7,   // a: guild id or 0
};

// The list of the alliance's guilds by standing, its categories and the
// guild entries (create argument: const GuildCliAllianceEntry *).
int32_t GuildAllianceListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildAllianceCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildAllianceMemberProc(const FrameMsgHdr *hdr, void *param, void *extra);

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
