/*
 * Sorts observable games into categories, orders them by minutes and picks an icon index from
 * event type and map. Ordering works on game keys alone: the comparison looks both up through the
 * service table on each call, so the result depends on the games held at that moment.
 */
#include "yv/ui/game/observe/obgame.h"

#include <algorithm>

#include "yv/const/const.h"
#include "yv/mission/cli/mcobserve.h"
#include "yv/ui/game/observe/obcontext.h"

uint32_t ObGameField(const MissionCliObservableGame &game, uint32_t field) {
  return field < sizeof(game.values) / sizeof(game.values[0]) ? game.values[field] : 0;
}

uint32_t ObGameGetCategory(uint32_t kind, uint32_t eventType) {
  // Kinds 1 to 9 in category order.
  static const uint8_t BY_KIND[] = {7, 3, 4, 5, 8, 9, 6, 2, 1};
  if (kind == 0) {
    if (eventType == 0)
      return CATEGORY_MAPPED_TERM;
    return eventType <= OB_SPECIAL_EVENT_LAST ? OB_CATEGORY_SPECIAL_EVENT : OB_CATEGORY_LAST_EVENT;
  }
  // Kind 2 reads BY_KIND[1] and gives 3; kinds from 10 up fall through.
  if (kind <= sizeof(BY_KIND))
    return BY_KIND[kind - 1];
  return OB_CATEGORY_OTHER;
}

uint32_t ObGameGetCategory(const MissionCliObservableGame &game) {
  return ObGameGetCategory(ObGameField(game, OB_GAME_KIND), ObGameField(game, OB_GAME_EVENT_TYPE));
}

uint32_t ObCategoryGetPrefFlag(uint32_t category) {
  // Categories above 8, such as the 9 that kind 6 maps to, yield 0.
  return category <= 8 ? OB_PREF_FLAG_FIRST_COLLAPSED + category : 0;
}

// True means lhs belongs after rhs, so it is true for 12 minutes against 5.
bool ObGameCompare(uint32_t lhsKey, uint32_t rhsKey) {
  const MissionCliObservableGame *lhs = ObSvc().findGame(lhsKey);
  const MissionCliObservableGame *rhs = ObSvc().findGame(rhsKey);
  // The list drops a vanished game at its next refresh; until then it sorts
  // last instead of taking the client down.
  if (!lhs || !rhs) {
    ObSvc().log("sorting a game the mission client no longer holds");
    return !lhs && rhs;
  }
  return ObGameField(*lhs, OB_GAME_MINUTES) > ObGameField(*rhs, OB_GAME_MINUTES);
}

void ObGameSortKeys(uint32_t *keys, uint32_t count) {
  // Swapping the arguments gives the sort its less-than: 5 minutes precedes 12, and ties keep
  // their incoming order.
  std::stable_sort(keys, keys + count, [](uint32_t a, uint32_t b) { return ObGameCompare(b, a); });
}

int32_t ObGameIconIndex(uint32_t eventType, uint32_t mapId) {
  enum : uint32_t { MAP_TYPE_WORD = 3, MAP_SIZE_WORD = 28, MAP_HALL = 75 };
  // The event type wins over the map; 0 and types above 14 leave the choice to the map.
  switch (eventType) {
    case 1:
      return 22;
    case 2:
      return 23;
    case 3:
      return 24;
    case 13:
      return 29;
    case 14:
      return 28;
    default:
      if (eventType >= 4 && eventType <= 12)
        return (int32_t)eventType;
      break;
  }
  if (mapId >= MISSIONS)
    return -1;
  const ConstMissionClientData *map = ConstMissionGetClientData(mapId);
  if (!map)
    return -1;
  if (map->words[MAP_TYPE_WORD] == 3)
    return 0;
  if (map->words[MAP_TYPE_WORD] == 16)
    return 30;
  if (mapId == MAP_HALL)
    return 3;
  uint32_t size = map->words[MAP_SIZE_WORD];
  return size >= 7 ? 2 : size >= 1 ? 1 : -1;
}
