/*
 * Turns ranking messages into the list of teams to show and works out how many rosters fit and how
 * wide the HUD wants to be.
 */
#include "yv/ui/game/observe/obhud.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "yv/ui/game/observe/obcontext.h"

bool ObHudRankingUpdate(CObHudRanking *hud, uint32_t count, const uint32_t *tokens) {
  if (hud->mouseInside)
    return false;
  ASSERT_MSG(!count || tokens, "msg.teamToken");
  if (!tokens)
    count = 0;
  TArray<uint32_t> teams{64};
  for (uint32_t i = 0; i < count; ++i)
    if (uint32_t team = ObSvc().findTeam(tokens[i], 0))
      teams.Add(team);
  hud->shown = teams.Count() != 0;
  // The order counts as well as the set, so a mere swap is a change; two empty lists skip memcmp.
  if (teams.Count() == hud->teams.Count() &&
      (!teams.Count() || !memcmp(teams.Ptr(), hud->teams.Ptr(), teams.Bytes())))
    return false;
  hud->teams.Take(&teams);
  return true;
}

uint32_t ObHudVisibleCount(const CObHudRanking &hud, int32_t width) {
  // Rounds up: 441 gives 660 / 220 = 3, while 440 gives 659 / 220 = 2.
  uint32_t columns = width > 0 ? ((uint32_t)width + OB_HUD_COLUMN_WIDTH - 1) / OB_HUD_COLUMN_WIDTH : 0;
  return std::min(hud.teams.Count(), columns);
}

int32_t ObHudDesiredWidth(const CObHudRanking &hud, int32_t available) {
  int64_t wanted = (int64_t)hud.teams.Count() * OB_HUD_TEAM_WIDTH;
  return (int32_t)std::min<int64_t>(wanted, available);
}
