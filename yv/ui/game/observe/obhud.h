// The observed-parties HUD's ranking: which teams it shows, best-ranked
// first, and how many rosters fit its width.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  OB_HUD_COLUMN_WIDTH = 220,  // a roster column, for how many fit
  OB_HUD_TEAM_WIDTH = 280,    // what one roster asks for
};

struct CObHudRanking {
  TArray<uint32_t> teams{64};  // team ids, best-ranked first
  bool mouseInside = false;    // the pointer rests on the HUD
  bool shown = false;
};

// Applies a ranking message {count, team tokens}. Ignored while the mouse
// is inside, so the rosters never move under the pointer. Tokens without a
// team are dropped. Returns true when the shown teams changed and the
// layout must be redone.
bool ObHudRankingUpdate(CObHudRanking *hud, uint32_t count, const uint32_t *tokens);
// How many rosters a HUD this wide shows: one per started column.
uint32_t ObHudVisibleCount(const CObHudRanking &hud, int32_t width);
// The width the HUD asks for within the available one.
int32_t ObHudDesiredWidth(const CObHudRanking &hud, int32_t available);
