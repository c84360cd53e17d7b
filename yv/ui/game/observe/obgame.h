// Observable games as the observer windows read them: their fields, the
// category a game is listed under and the order of a category's games.
#pragma once

#include <cstdint>

struct MissionCliObservableGame;

enum : uint32_t {
  OB_GAME_MAP_ID,
  OB_GAME_MINUTES,
  OB_GAME_KIND,
  OB_GAME_EVENT_TYPE,

  OB_CATEGORY_SPECIAL_EVENT = 0,
  OB_CATEGORY_UNMAPPED_TERM = 9,  // kind 6
  CATEGORY_MAPPED_TERM = 10,
  OB_CATEGORY_LAST_EVENT = 12,
  OB_CATEGORY_OTHER = 13,
  OB_CATEGORY_NONE = 14,

  OB_SPECIAL_EVENT_FIRST = 1,
  OB_SPECIAL_EVENT_LAST = 24,
  OB_PREF_FLAG_FIRST_COLLAPSED = 27,  // category c keeps flag 27 + c
};

uint32_t ObGameField(const MissionCliObservableGame &game, uint32_t field);
uint32_t ObGameGetCategory(uint32_t kind, uint32_t eventType);
uint32_t ObGameGetCategory(const MissionCliObservableGame &game);
// The index of a game entry's icon in the entry icon list, -1 for none:
// special events have their own, other games the kind of their map.
int32_t ObGameIconIndex(uint32_t eventType, uint32_t mapId);
// The flag preference that keeps a category's collapsed state, or 0 for a
// category that always opens expanded.
uint32_t ObCategoryGetPrefFlag(uint32_t category);
// Whether the game lhsKey goes after rhsKey: the most recently started game
// comes first. A game the mission client no longer holds goes last.
bool ObGameCompare(uint32_t lhsKey, uint32_t rhsKey);
// Sorts keys in the order ObGameCompare gives, keeping equals in place.
void ObGameSortKeys(uint32_t *keys, uint32_t count);
