// Guild invitations: the lists of received invitations with Accept and
// Decline, one entry per invitation, and the invitations page that holds
// the lists. Kinds: 0 a guild invited into an alliance, 1 a guest
// invitation to visit a guild hall (timed), 2 a membership. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GUILD_INVITE_KIND_ALLIANCE = 0,
  GUILD_INVITE_KIND_GUEST = 1,
  GUILD_INVITE_KIND_MEMBER = 2,
  GUILD_INVITE_KINDS = 3,

  // A guest invitation lasts eight hours.
  GUILD_GUEST_MINUTES = 480,
  GUILD_TEXT_HOURS_LEFT = 519,
  GUILD_TEXT_MINUTES_LEFT = 520,

  // An invitation list's children.
  GUILD_INVITE_LIST_CHILD_HEADER = 0,
  GUILD_INVITE_LIST_CHILD_LIST = 1,
  GUILD_INVITE_LIST_CHILD_ACCEPT = 2,
  GUILD_INVITE_LIST_CHILD_DECLINE = 3,
  // An entry's children.
  GUILD_INVITE_CHILD_GUILD = 0,
  GUILD_INVITE_CHILD_INVITER = 1,
  GUILD_INVITE_CHILD_TIME = 2,
  GUILD_INVITE_CHILD_SELECT = 3,
  // The invitations page's children.
  GUILD_INVITE_PAGE_CHILD_CREATE_TITLE = 0,
  GUILD_INVITE_PAGE_CHILD_CREATE = 1,
  GUILD_INVITE_PAGE_CHILD_MEMBER = 2,
  GUILD_INVITE_PAGE_CHILD_GUEST = 3,

  // To an entry: the transaction its accept or decline waits for.
  GUILD_INVITE_MSG_SET_PENDING = 80,  // param: transaction id
  GUILD_INVITE_MSG_GET_PENDING = 81,  // extra: uint32_t *
  // From an entry to its list: pressed (7) or double-clicked (8).
  GUILD_INVITE_NOTIFY_PRESSED = 7,
  GUILD_INVITE_NOTIFY_DOUBLE = 8,
};

// What a guest invitation shows: the text and its number, from the
// minutes that have passed since it was sent.
struct GuildGuestTime {
  uint32_t textId;
  uint32_t value;
};
GuildGuestTime GuildGuestTimeLeft(uint32_t elapsedMinutes);

// The invite editor's rows: type a name, see the cost, confirm.
enum : uint32_t {
  GUILD_INVITE_TYPE_GUILD = 0,   // a guild into the alliance
  GUILD_INVITE_TYPE_GUEST = 1,
  GUILD_INVITE_TYPE_MEMBER = 2,
  GUILD_INVITE_TYPES = 3,
  GUILD_INVITE_EDIT_CHILD_BUTTON = 0,
  GUILD_INVITE_EDIT_CHILD_EDIT = 1,
  GUILD_INVITE_EDIT_CHILD_GOLD = 2,
  GUILD_INVITE_EDIT_CHILD_ERROR = 3,
  GUILD_INVITE_EDIT_CHILD_QUESTION = 4,
};
struct GuildInviteDef {
  uint32_t inviteType;
  uint32_t goldCost;
  uint32_t goldShortText;
  uint32_t maxNameChars;
  uint32_t hintText;  // 100298: none
  uint32_t transaction;
  uint32_t confirmText;
};
const GuildInviteDef &GuildInviteGetDef(uint32_t inviteType);
// The carried gold: ItemCliGetGold by default. Null restores it; returns
// the previous proc.
typedef uint32_t (*GuildGoldProc)();
GuildGoldProc GuildInviteSetGoldProc(GuildGoldProc gold);
// Create argument: the invite type (value).
int32_t GuildInviteEditProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Create argument: the list kind (value).
int32_t GuildInvitationListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const GuildCliInvitation *.
int32_t GuildInvitationProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The guild window's page of received invitations.
int32_t GuildInvitationsPageProc(const FrameMsgHdr *hdr, void *param, void *extra);
