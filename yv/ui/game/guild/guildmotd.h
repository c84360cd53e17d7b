// The guild window's status page: the message of the day, which officers
// and the leader edit in place, above the guild's history. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GUILD_MOTD_MIN_RANK = 4,  // officers and the leader

  GUILD_STATUS_CHILD_MOTD = 0,
  GUILD_STATUS_CHILD_HISTORY = 1,

  GUILD_MOTD_CHILD_TITLE = 0,
  GUILD_MOTD_CHILD_AUTHOR = 1,
  GUILD_MOTD_CHILD_EDIT = 2,
  GUILD_MOTD_CHILD_BTN_EDIT = 3,
  GUILD_MOTD_CHILD_BTN_CANCEL = 4,
  GUILD_MOTD_CHILD_BTN_SUBMIT = 5,

  GUILD_HISTORY_CHILD_TITLE = 0,
  GUILD_HISTORY_CHILD_LIST = 1,

  // Refused: the rank is too low.
  GUILD_MOTD_REFUSED_RANK = 25,
};

int32_t GuildStatusPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildMotdProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildHistoryProc(const FrameMsgHdr *hdr, void *param, void *extra);
