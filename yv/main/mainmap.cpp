// The game UI's map services at start-up: the shell loads and enters the
// map the mission client names and leaves it when the connection ends. The
// shell sits below the map, agent and agent-view modules, so they are bound
// here, with the archive names the agent views load their art by.
#include "base/rtl/file.h"
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "engine/sound/sound.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avcomposite.h"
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

// The name lasts until the next call; callers open the file at once.
const char16_t *ArchiveFileName(uint32_t fileId) {
  static char16_t name[FILE_ID_PATH_CHARS];
  if (!fileId)
    return nullptr;
  FileIdToPath(fileId, name);
  return name[0] ? name : nullptr;
}

}  // namespace

void MainCliInstallMapServices() {
  static AvCompositeApi art;
  art = AvComposite();
  art.archiveFileId = [](const char16_t *file) { return ExtractArchiveFileId(file, nullptr); };
  art.archiveFileName = ArchiveFileName;
  AvSetCompositeApi(&art);

  UiShellServices *s = UiShellServicesEdit();
  s->mapIsCreated = MapIsCreated;
  s->mapLoad = LoadMap;
  s->mapEnter = EnterMap;
  s->mapLeave = LeaveMap;
}
