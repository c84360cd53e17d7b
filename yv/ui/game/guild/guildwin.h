// The guild window, the floating dialog "Guild": for a player in a guild
// the navigation page with its four tabs (roster, status, invitations,
// alliance); for a player without one the incoming invitations page;
// nothing while the guild client is not ready. It owns the transaction
// manager and routes the guild client's results to it. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GUILD_WIN_CHILD_PAGE = 0,
  GUILD_PAGE_STYLE = 128,

  // Navigation page children.
  GUILD_NAV_CHILD_TITLE = 0,
  GUILD_NAV_CHILD_STATUS = 1,
  GUILD_NAV_CHILD_TRAVEL = 2,
  GUILD_NAV_CHILD_PAGES = 3,
  GUILD_NAV_PAGE_ROSTER = 0,
  GUILD_NAV_PAGE_STATUS = 1,
  GUILD_NAV_PAGE_INVITATIONS = 2,
  GUILD_NAV_PAGE_ALLIANCE = 3,
  GUILD_NAV_PAGES = 4,
};

int32_t GuildWindowProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GuildNavPageProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The pages the window and its tabs create; each is the frame procedure of
// a page, null for a page this build does not have yet (the tab is left
// out or, for the unguilded page, the window stays empty). The pages of
// the invitations, the status and the alliance fill these in.
struct GuildPageProcs {
  FrameProc unguildedInvitations;  // the window's page without a guild
  FrameProc status;                // tab 1: message of the day and history
  FrameProc invitations;           // tab 2: the guilded variant
  FrameProc alliance;              // tab 3
};
GuildPageProcs &GuildWindowPages();
