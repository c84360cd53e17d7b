// The shell's table members that call the mission client. The mission
// client works only once its host is installed, which the client's start
// does not do yet: until it says so, the shell leaves the mission client
// alone and answers as a client with no map would.
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcmanifest.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"

namespace {

bool s_missionReady;

}  // namespace

void UiSetMissionClientReady(bool ready) {
  s_missionReady = ready;
}

void UiBindMissionServices(UiServices *s) {
  s->mcIsGameMaster = [] { return s_missionReady && MissionCliIsGameMaster(); };
  s->mcIsTerritoryType56 = [] { return s_missionReady && MissionCliIsTerritoryType56(); };
  s->mcGetDistrictLanguage = [] { return s_missionReady ? MissionCliGetDistrictLanguage() : 0u; };
  s->mcGetMissionId = [] { return s_missionReady ? MissionCliGetMissionId() : 877u; };
  s->mcGetDistrict = [] { return s_missionReady ? MissionCliGetDistrict() : 0; };
  s->mcGetGameType = [](uint32_t mapId) {
    return s_missionReady ? MissionCliGetGameType(mapId, false) : 0u;
  };
  s->mcSetPrimaryLanguage = [](uint32_t language) {
    if (s_missionReady)
      MissionCliSetPrimaryLanguage(language);
  };
  s->mcSetAlternateLanguage = [](uint32_t language) {
    if (s_missionReady)
      MissionCliSetAlternateLanguage(language);
  };
}
