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

int32_t GuildAlliancePageProc(const FrameMsgHdr *hdr, void *param, void *extra);
