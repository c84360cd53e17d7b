// The game UI's map services at start-up: the shell loads and enters the
// map the mission client names and leaves it when the connection ends. The
// shell sits below the map, agent and agent-view modules, so they are bound
// here.
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/sound/sound.h"
#include "yv/agentview/avapi.h"
#include "yv/composite/cpsapi.h"
#include "yv/main/maincli_internal.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uistate.h"

namespace {

bool LoadMap(const char16_t *path) {
  return MapLoad(path, 0, nullptr, nullptr);
}

void EnterMap(uint32_t mapId, uint32_t mapKind, float, float, float) {
  MapSetId((int32_t)mapId);
  SndSetMusicContext((int32_t)mapId);
  SndSetMusic(mapKind == MISSION_MAP_OUTPOST ? 1 : 0, 0);
  float rect[4];
  MapGetRect(rect);
  AgentSetWorldRect(rect[0], rect[1], rect[2], rect[3]);
  AvLoadMap();
}

void LeaveMap() {
  CompositeSetControlledPlayer(nullptr);
  if (!MapIsCreated())
    return;
  AvUnloadMap();
  MapUnload();
}

}  // namespace

void MainCliInstallMapServices() {
  UiShellServices *s = UiShellServicesEdit();
  s->mapIsCreated = MapIsCreated;
  s->mapLoad = LoadMap;
  s->mapEnter = EnterMap;
  s->mapLeave = LeaveMap;
}
