// The guild roster page: the guild's members grouped in one collapsible
// category per rank (leader, officers, members, invited, guests), each
// showing how many of its members are online, each member as a member
// entry. A 60-second timer keeps the last-online texts current. UI thread.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct GuildCliMember;

enum : uint32_t {
  GUILD_RANK_INVITED = 1,
  GUILD_RANK_GUEST = 2,
  GUILD_RANK_MEMBER = 3,
  // 4 officer and 5 leader are the guild client's.

  // Member list messages.
  GUILD_LIST_MSG_ADD = 70,        // param: member
  GUILD_LIST_MSG_ADD_QUIET = 71,  // param: member; no header refresh
  GUILD_LIST_MSG_HEADERS = 72,
  GUILD_LIST_MSG_REMOVE = 73,     // param: key
  GUILD_LIST_MSG_UPDATE = 74,     // param: member
  GUILD_LIST_MSG_CLEAR_SEL = 75,
  GUILD_LIST_MSG_OFFICER = 76,    // param: flag
  GUILD_LIST_MSG_FIRST = 77,      // param: uint32_t *key out
  GUILD_LIST_MSG_TICK = 78,
  // Member list notifications.
  GUILD_LIST_NOTIFY_ACTIVATE = 6,
  GUILD_LIST_NOTIFY_SELECT = 7,   // a: key or 0

  // Member category messages.
  GUILD_CAT_MSG_CLEAR_SEL = 70,
  GUILD_CAT_MSG_EMPTY = 72,       // param: bool * out
  GUILD_CAT_MSG_ADD = 73,         // param: member
  GUILD_CAT_MSG_ADD_QUIET = 74,   // param: member
  GUILD_CAT_MSG_HEADER = 75,
  GUILD_CAT_MSG_REMOVE = 76,      // param: GuildCatRemove *
  GUILD_CAT_MSG_UPDATE = 77,      // param: GuildCatUpdate *
  GUILD_CAT_MSG_FIRST = 78,       // param: uint32_t *key out
  GUILD_CAT_MSG_TICK = 79,        // param: millisecond time
  GUILD_CAT_MSG_COUNTS = 80,      // param: GuildCatCounts * out

  // Roster page children.
  GUILD_ROSTER_CHILD_MEMBERS = 0,
  GUILD_ROSTER_CHILD_TABARD = 1,
  GUILD_ROSTER_TIMER_MS = 60000,
};

struct GuildCatRemove {
  uint32_t key;
  bool removed;
};
struct GuildCatUpdate {
  const GuildCliMember *member;
  bool updated;
};

int32_t GuildRosterPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildMemberListProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildMemberCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The sort key of a rank's category: leader 0, officers 1, members 2,
// invited 3, guests 4, anything else 5.
uint32_t GuildRankCategoryKey(uint32_t rank);
// Whether member a goes after member b in a category (online first, then
// the more recently seen, then the names by StrCmp). A null member, one
// the guild client no longer knows, goes last.
bool GuildMemberGoesAfter(const GuildCliMember *a, const GuildCliMember *b, uint32_t nowMs);
// The player sees the officer view: not observing and rank 4 or more.
bool GuildRosterOfficerView();

// A category's counts of its members, kept by add, remove and update.
// Server data may break them (an update of a member the counts never saw);
// then they are counted again from the entries, with a log line.
struct GuildCatCounts {
  uint32_t total;
  uint32_t online;
};
