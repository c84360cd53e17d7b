// A member of the guild roster: name and online state or the time since the
// member was last online, coloured by state; a drop-down menu of what the
// player may do to the member (whisper, and guild requests by the two
// ranks), each request confirmed by a question and carried out as a guild
// transaction; a tooltip with the member's details. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct GuildCliMember;

enum : uint32_t {
  // Entry messages (from its category).
  GUILD_MEMBER_MSG_STATUS = 72,  // param: uint32_t * out shown status
  GUILD_MEMBER_MSG_FILL = 73,    // param: member
  GUILD_MEMBER_MSG_TICK = 74,    // param: millisecond time

  GUILD_MEMBER_CHILD_MENU = 0,
  GUILD_MEMBER_CHILD_NAME = 1,
  GUILD_MEMBER_CHILD_STATUS = 2,
  GUILD_MEMBER_CHILD_QUESTION = 3,

  // Menu items (the code is the transaction type, 19 the whisper).
  GUILD_MEMBER_ITEM_WHISPER = 19,
  GUILD_MEMBER_GROUP_WHISPER = 0,
  GUILD_MEMBER_GROUP_INVITED = 1,
  GUILD_MEMBER_GROUP_OTHER = 2,
  GUILD_MEMBER_GROUP_OWN = 3,
  GUILD_MEMBER_GROUP_NONE = 4,

  GUILD_COLOR_ONLINE = 0xFFFFEAB8,
  GUILD_COLOR_OFFLINE = 0xFFA0A0A0,
};

// One menu item.
struct GuildMenuItem {
  uint32_t code;
  uint32_t text;
  uint32_t group;
  bool enabled;
};
// The items the player's menu on a member holds, in order; returns the
// count (at most max). Item texts take the member's character name, those
// of codes 3 and 15 the own guild's name.
uint32_t GuildMemberMenuItems(const GuildCliMember &member, GuildMenuItem *items, uint32_t max);
// Whether the entry's menu opens at all.
bool GuildMemberMenuEnabled(const GuildCliMember &member);
// The question asked before a menu code is carried out; 0 for none.
uint32_t GuildMemberQuestionText(uint32_t code);
// The online status text (0 offline, 1 to 3 online states).
uint32_t GuildMemberStatusText(uint32_t status);
// The elapsed description {unit, count} of a last-online value at nowMs;
// {1, 0} when there is none.
void GuildMemberElapsed(const GuildCliMember &member, uint32_t nowMs, uint32_t *unit,
                        uint32_t *count);

int32_t GuildMemberProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildMemberTipProc(const FrameMsgHdr *hdr, void *param, void *extra);
