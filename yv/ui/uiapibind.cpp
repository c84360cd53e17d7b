// The shell's table members that call the mission client.
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcmanifest.h"
#include "yv/ui/uiapi_internal.h"

void UiBindMissionServices(UiServices *s) {
  s->mcIsGameMaster = MissionCliIsGameMaster;
  s->mcIsTerritoryType56 = MissionCliIsTerritoryType56;
  s->mcGetDistrictLanguage = MissionCliGetDistrictLanguage;
  s->mcGetGameType = [](uint32_t mapId) { return MissionCliGetGameType(mapId, false); };
  s->mcSetPrimaryLanguage = MissionCliSetPrimaryLanguage;
  s->mcSetAlternateLanguage = MissionCliSetAlternateLanguage;
}
